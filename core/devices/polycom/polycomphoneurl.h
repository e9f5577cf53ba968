#pragma once

// Qt
#include <QString>
#include <QUrl>

/// The address of a page of the Polycom phone's web server: the scheme, the
/// phone address as given and the path. The phone serves http on port 80 and
/// https on 443; the global settings "polycom_http_port" and
/// "polycom_https_port" name other ports (a port written in the address wins).
QUrl PolycomPhoneUrl(const QString &scheme, const QString &address, const QString &path);

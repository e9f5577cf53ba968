/*
 * Builds the URL of a phone page, adding the configured port only when the address names none and
 * the port differs from the scheme's default: http with 80 stays bare.
 */
#include "core/devices/polycom/polycomphoneurl.h"

#include "core/base/settings.h"

QUrl PolycomPhoneUrl(const QString &scheme, const QString &address, const QString &path)
{
    QUrl url(QStringLiteral("%1://%2%3").arg(scheme, address, path));
    if (url.port() == -1) {
        const bool https = scheme == QLatin1String("https");
        const int port = https ? GetSettingsValue(QStringLiteral("polycom_https_port"), 443).toInt()
                               : GetSettingsValue(QStringLiteral("polycom_http_port"), 80).toInt();
        if (port != (https ? 443 : 80))
            url.setPort(port);
    }
    return url;
}

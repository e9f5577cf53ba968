#pragma once

// Qt
#include <QJsonObject>
#include <QString>

/// What the PBX makes of two requests between colleagues: a "user_event"
/// (a contact card, a nudge ...) is delivered to the addressee with the
/// sender stamped by the PBX, and an uploaded avatar ("cmd_set_avatar") is
/// announced to everyone with its new file name.
namespace usermessages {

/// The event delivered to the sessions of the request's "to": "user_event"
/// holds the request's "event", "from" the sender's tenant code and
/// extension (never a "from" of the request), "to" and "data" as sent.
QJsonObject UserEvent(const QJsonObject &request, const QString &senderTenant, const QString &senderExtension);

/// The file name of an uploaded avatar: the MD5 hex of the user name (tenant
/// code and extension) followed by the MD5 hex of the picture, then ".jpg".
QString UploadedAvatarFileName(const QJsonObject &request, const QString &tenant, const QString &extension);

/// "event_avatar_changed" for the uploader with the new file name.
QJsonObject AvatarChanged(const QJsonObject &request, const QString &tenant, const QString &extension);

} // namespace usermessages

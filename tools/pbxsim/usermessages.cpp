/*
 * Builds the JSON events that result from a user event and from an avatar upload. The functions
 * keep no state: the sender's identity comes from the arguments, and AvatarChanged takes its file
 * name from UploadedAvatarFileName.
 */
#include "tools/pbxsim/usermessages.h"

// Qt
#include <QCryptographicHash>

namespace usermessages {

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

QByteArray Md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

} // namespace

QJsonObject UserEvent(const QJsonObject &request, const QString &senderTenant, const QString &senderExtension)
{
    // "to" goes through QVariant so that a numeric 101 becomes "101"; "event" and "data" become
    // empty when they are not JSON strings.
    return QJsonObject{{str("type"), str("event")},
                       {str("event"), str("user_event")},
                       {str("user_event"), request.value(str("event")).toString()},
                       {str("from"), senderTenant + senderExtension},
                       {str("to"), request.value(str("to")).toVariant().toString()},
                       {str("data"), request.value(str("data")).toString()}};
}

QString UploadedAvatarFileName(const QJsonObject &request, const QString &tenant, const QString &extension)
{
    const QByteArray picture = QByteArray::fromBase64(request.value(str("data")).toString().toLatin1());
    // The picture's digest enters the outer hash as 32 hex characters, not 16 raw bytes, so the
    // name is 32 hex digits plus ".jpg".
    return QString::fromLatin1(Md5Hex((tenant + extension).toLatin1() + Md5Hex(picture))) + str(".jpg");
}

QJsonObject AvatarChanged(const QJsonObject &request, const QString &tenant, const QString &extension)
{
    return QJsonObject{{str("event"), str("event_avatar_changed")},
                       {str("from"), extension},
                       {str("file_name"), UploadedAvatarFileName(request, tenant, extension)}};
}

} // namespace usermessages

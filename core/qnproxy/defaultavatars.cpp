/*
 * Holds the shared fallback images as statics and builds the path of a user's avatar file under
 * the settings folder. The images are null until Load has run, so it must come before their first
 * use.
 */
#include "core/qnproxy/defaultavatars.h"

#include "core/base/globals.h"

QImage DefaultAvatars::Unknown;
QImage DefaultAvatars::Unknown26;
QImage DefaultAvatars::Unknown20;
QImage DefaultAvatars::UnknownOffline64;
QImage DefaultAvatars::Offline26;
QImage DefaultAvatars::Offline;
QImage DefaultAvatars::Blocked26;
QImage DefaultAvatars::Blocked;

QString DefaultAvatars::AvatarPath(const QString &name)
{
    // The name goes in unchanged: "201" gives "/avatars/201.qz" below the settings folder.
    return g_AppSettingsFolderPath + QStringLiteral("/avatars/") + name + QStringLiteral(".qz");
}

void DefaultAvatars::Load()
{
    // An image whose resource cannot be read is left null; the rest are still loaded.
    Unknown.load(QStringLiteral(":/images2/default_avatar.png"));
    Unknown26.load(QStringLiteral(":/images/avatar_unavailable_26.png"));
    Unknown20.load(QStringLiteral(":/images/avatar_unavailable_20.png"));
    UnknownOffline64.load(QStringLiteral(":/images2/default_avatar_offline.png"));
    Offline26.load(QStringLiteral(":/images/offline_26.png"));
    Offline.load(QStringLiteral(":/images/offline_20.png"));
    Blocked26.load(QStringLiteral(":/images3/blocked5.png"));
    Blocked.load(QStringLiteral(":/images/blocked_20.png"));
}

#pragma once

// Qt
#include <QImage>
#include <QString>

/// The default, offline and blocked avatars of directory users and the place
/// of downloaded avatar files. The images are loaded with the shared icons at
/// start-up (ImageLoader::LoadImages).
class DefaultAvatars final
{
public:
    /// The local avatar file for a name: "<data>/avatars/<name>.qz".
    static QString AvatarPath(const QString &name);
    /// Loads the images below from the resources.
    static void Load();

    static QImage Unknown;
    static QImage Unknown26;
    static QImage Unknown20;
    static QImage UnknownOffline64;
    static QImage Offline26;
    static QImage Offline;
    static QImage Blocked26;
    static QImage Blocked;
};

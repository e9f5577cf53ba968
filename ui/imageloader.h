#pragma once

// Qt
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

/// Process-wide cache of the shared icons and default avatars.
class ImageLoader final
{
public:
    /// The cache, created on first use.
    static ImageLoader *getInstance();
    /// Loads the shared icons from the resources.
    void LoadImages();
    /// Frees the cached images (after the event loop, before the singletons go).
    void FreeResources();
    /// The local avatar file for a name: "<data>/avatars/<name>.qz".
    static QString GetAvatarPath(const QString &name);

    /// Default, offline and blocked avatars of directory users (loaded by LoadImages).
    static QImage &ImageAvatarUnknown;
    static QImage &ImageAvatarUnknown26;
    static QImage &ImageAvatarUnknown20;
    static QImage &ImageAvatarUnknownOffline64;
    static QImage &ImageOffline26;
    static QImage &ImageOffline;
    static QImage &ImageBlocked26;
    static QImage &ImageBlocked;

private:
    ImageLoader() = default;
    QHash<QString, QPixmap> m_images;
};

extern ImageLoader *g_pImageLoader;

#pragma once

// Qt
#include <QHash>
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

private:
    ImageLoader() = default;
    QHash<QString, QPixmap> m_images;
};

extern ImageLoader *g_pImageLoader;

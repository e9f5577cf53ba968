#include "ui/imageloader.h"

#include "core/globals.h"

ImageLoader *g_pImageLoader = nullptr;

QImage ImageLoader::ImageAvatarUnknown;
QImage ImageLoader::ImageAvatarUnknown26;
QImage ImageLoader::ImageAvatarUnknown20;
QImage ImageLoader::ImageAvatarUnknownOffline64;
QImage ImageLoader::ImageOffline26;
QImage ImageLoader::ImageOffline;
QImage ImageLoader::ImageBlocked26;
QImage ImageLoader::ImageBlocked;

ImageLoader *ImageLoader::getInstance()
{
    static ImageLoader instance;
    g_pImageLoader = &instance;
    return &instance;
}

void ImageLoader::LoadImages()
{
    ImageAvatarUnknown.load(QStringLiteral(":/images2/default_avatar.png"));
    ImageAvatarUnknown26.load(QStringLiteral(":/images/avatar_unavailable_26.png"));
    ImageAvatarUnknown20.load(QStringLiteral(":/images/avatar_unavailable_20.png"));
    ImageAvatarUnknownOffline64.load(QStringLiteral(":/images2/default_avatar_offline.png"));
    ImageOffline26.load(QStringLiteral(":/images/offline_26.png"));
    ImageOffline.load(QStringLiteral(":/images/offline_20.png"));
    ImageBlocked26.load(QStringLiteral(":/images3/blocked5.png"));
    ImageBlocked.load(QStringLiteral(":/images/blocked_20.png"));
}

void ImageLoader::FreeResources()
{
    m_images.clear();
}

QString ImageLoader::GetAvatarPath(const QString &name)
{
    return g_AppSettingsFolderPath + QStringLiteral("/avatars/") + name + QStringLiteral(".qz");
}

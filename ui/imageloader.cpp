#include "ui/imageloader.h"

#include "core/globals.h"

ImageLoader *g_pImageLoader = nullptr;

ImageLoader *ImageLoader::getInstance()
{
    static ImageLoader instance;
    g_pImageLoader = &instance;
    return &instance;
}

void ImageLoader::LoadImages()
{
}

void ImageLoader::FreeResources()
{
    m_images.clear();
}

QString ImageLoader::GetAvatarPath(const QString &name)
{
    return g_AppSettingsFolderPath + QStringLiteral("/avatars/") + name + QStringLiteral(".qz");
}

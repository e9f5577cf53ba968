/*
 * Offers one process-wide loader whose image members are references to the DefaultAvatars images,
 * so both names show the same objects. LoadImages fills them there, while FreeResources empties
 * only the loader's own pixmap table.
 */
#include "ui/imageloader.h"

#include "core/qnproxy/defaultavatars.h"

ImageLoader *g_pImageLoader = nullptr;

// The directory's users show the same images: the session's records own them.
QImage &ImageLoader::ImageAvatarUnknown = DefaultAvatars::Unknown;
QImage &ImageLoader::ImageAvatarUnknown26 = DefaultAvatars::Unknown26;
QImage &ImageLoader::ImageAvatarUnknown20 = DefaultAvatars::Unknown20;
QImage &ImageLoader::ImageAvatarUnknownOffline64 = DefaultAvatars::UnknownOffline64;
QImage &ImageLoader::ImageOffline26 = DefaultAvatars::Offline26;
QImage &ImageLoader::ImageOffline = DefaultAvatars::Offline;
QImage &ImageLoader::ImageBlocked26 = DefaultAvatars::Blocked26;
QImage &ImageLoader::ImageBlocked = DefaultAvatars::Blocked;

ImageLoader *ImageLoader::getInstance()
{
    static ImageLoader instance;
    // The global is set here, so code that uses it directly needs an earlier getInstance call.
    g_pImageLoader = &instance;
    return &instance;
}

void ImageLoader::LoadImages()
{
    DefaultAvatars::Load();
}

void ImageLoader::FreeResources()
{
    m_images.clear();
}

QString ImageLoader::GetAvatarPath(const QString &name)
{
    return DefaultAvatars::AvatarPath(name);
}

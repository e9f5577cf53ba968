/*
 * Fills the static images and icons that the user interface paints from, out of the compiled-in
 * resources. Loading comes in two halves, one for the start and one for the session's rows, which
 * can run at different times; LoadImages runs both. The images belong to the class and not to the
 * instance, so creating or freeing the instance does not touch them. The tray icons can be loaded
 * again on their own when the desktop's appearance changes.
 */
#include "ui/common/imageloader.h"

#include "core/desktop/desktopintegration.h"
#include "core/qnproxy/defaultavatars.h"

ImageLoader *g_pImageLoader = nullptr;
ImageLoader *ImageLoader::m_pInstance = nullptr;

// These are references to the DefaultAvatars images, not copies: both names show the same picture,
// and whatever DefaultAvatars puts there is seen here at once.
QImage &ImageLoader::ImageAvatarUnknown = DefaultAvatars::Unknown;
QImage &ImageLoader::ImageAvatarUnknown26 = DefaultAvatars::Unknown26;
QImage &ImageLoader::ImageAvatarUnknown20 = DefaultAvatars::Unknown20;
QImage &ImageLoader::ImageAvatarUnknownOffline64 = DefaultAvatars::UnknownOffline64;
QImage &ImageLoader::ImageOffline26 = DefaultAvatars::Offline26;
QImage &ImageLoader::ImageOffline = DefaultAvatars::Offline;
QImage &ImageLoader::ImageBlocked26 = DefaultAvatars::Blocked26;
QImage &ImageLoader::ImageBlocked = DefaultAvatars::Blocked;

QImage ImageLoader::ImagePhoneOnline;
QImage ImageLoader::ImagePhoneBusy;
QImage ImageLoader::ImagePhoneOffline;
QImage ImageLoader::ImageFavorite;
QImage ImageLoader::ImageAttendedTransfer;
QImage ImageLoader::ImageMobilePhone;
QImage ImageLoader::ImageMobilePhone14;
QImage ImageLoader::ImageChat;
QImage ImageLoader::ImageChatBold;
QImage ImageLoader::ImageConference26;
QImage ImageLoader::ImageIMOnline;
QImage ImageLoader::ImageIMBusy;
QImage ImageLoader::ImageIMDnd;
QImage ImageLoader::ImageIMOffline;
QImage ImageLoader::ImageIMAway;
QImage ImageLoader::ImageAvatarDefault;
QImage ImageLoader::ImageCustomCRMContact;
QIcon ImageLoader::IconApplication;
QIcon ImageLoader::TrayIconOnline;
QIcon ImageLoader::TrayIconBusy;
QIcon ImageLoader::TrayIconDND;
QIcon ImageLoader::TrayIconAway;
QIcon ImageLoader::TrayIconOffline;
QIcon ImageLoader::TrayIconNotification;

ImageLoader *ImageLoader::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ImageLoader;
    // Set on each call, so that the global and m_pInstance name the same object.
    g_pImageLoader = m_pInstance;
    return m_pInstance;
}

void ImageLoader::LoadImages()
{
    LoadRowImages();
    LoadStartImages();
}

namespace {

// Pairs a static image with its resource path. The image is held by address, so loading fills the
// static itself.
struct ImageResource {
    QImage *image;
    const char *resource;
};

// A resource that cannot be loaded leaves its image empty; painting it draws nothing.
template <size_t N>
void LoadEach(const ImageResource (&images)[N])
{
    for (const ImageResource &entry : images)
        entry.image->load(QString::fromLatin1(entry.resource));
}

} // namespace

void ImageLoader::LoadStartImages()
{
    // The SVG entry is read through Qt's SVG image plugin; without that plugin its image stays
    // empty while the PNG entries still load.
    const ImageResource images[] = {
        {&ImageIMOnline, ":/images2/online_im_new.png"},
        {&ImageIMBusy, ":/images2/busy_im_new.png"},
        {&ImageIMDnd, ":/images2/phone_im_dnd.png"},
        {&ImageIMOffline, ":/images2/offline_im_new.png"},
        {&ImageIMAway, ":/images3/away_im_3.svg"},
        {&ImageAvatarDefault, ":/images2/default_avatar.png"},
    };
    LoadEach(images);
    IconApplication = QIcon(QStringLiteral(":/app/app.png"));
    LoadTrayImages();
}

void ImageLoader::LoadRowImages()
{
    // Fills the images behind the references above, which are therefore missing from the table
    // below.
    DefaultAvatars::Load();
    const ImageResource images[] = {
        {&ImagePhoneOnline, ":/images3/handset.png"},
        {&ImagePhoneBusy, ":/images3/phone_busy.png"},
        {&ImagePhoneOffline, ":/images3/phone_offline.png"},
        {&ImageFavorite, ":/images3/favourite.png"},
        {&ImageAttendedTransfer, ":/images2/attended_transfer_new.png"},
        {&ImageMobilePhone, ":/images/mobile_phone.png"},
        {&ImageMobilePhone14, ":/images/mobile_phone_14.png"},
        {&ImageChat, ":/images2/osc_new.png"},
        {&ImageChatBold, ":/images2/osc_bold_new.png"},
        {&ImageConference26, ":/images2/audioconf.png"},
        {&ImageCustomCRMContact, ":/images2/crm32x32_bold_new.png"},
    };
    LoadEach(images);
}

QString ImageLoader::TrayColourSet(bool darkMode)
{
    return darkMode ? QStringLiteral("white") : QStringLiteral("black");
}

void ImageLoader::LoadTrayImages()
{
    const DesktopIntegration *desktop = DesktopIntegration::instance();
    // A missing desktop integration counts as a light desktop. On a dark one the online icon comes
    // from ":/app/tray/white/16/online.png", otherwise from ":/app/tray/black/16/online.png".
    const QString folder =
        QStringLiteral(":/app/tray/") + TrayColourSet(desktop && desktop->IsDarkModeOn()) + QStringLiteral("/16/");
    const struct {
        QIcon *icon;
        const char *file;
    } icons[] = {
        {&TrayIconOnline, "online.png"}, {&TrayIconBusy, "busy.png"},       {&TrayIconDND, "dnd.png"},
        {&TrayIconAway, "away.png"},     {&TrayIconOffline, "offline.png"}, {&TrayIconNotification, "notification.png"},
    };
    for (const auto &entry : icons) {
        // A fresh icon replaces the old one, since addFile on the existing icon would add to the
        // pictures of the former colour set. Copies of the icon taken earlier keep the old
        // picture, so their holders must set it again after a reload.
        QIcon icon;
        icon.addFile(folder + QString::fromLatin1(entry.file), QSize(), QIcon::Normal, QIcon::Off);
        *entry.icon = icon;
    }
}

void ImageLoader::FreeResources()
{
    // Both pointers are cleared before the object goes, and no member may be touched after the
    // delete. A later getInstance makes a new instance.
    if (m_pInstance == this) {
        m_pInstance = nullptr;
        g_pImageLoader = nullptr;
        delete this;
    }
}

QString ImageLoader::GetAvatarPath(const QString &name)
{
    return DefaultAvatars::AvatarPath(name);
}

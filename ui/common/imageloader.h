#pragma once

// Qt
#include <QIcon>
#include <QImage>
#include <QString>

/// The process-wide images and icons of the people lists, the panel header,
/// the tray and several dialogs, loaded once from the compiled-in resources,
/// and the rule that turns an avatar name into the path of its cached file.
class ImageLoader final
{
public:
    /// The instance, created on the first call.
    static ImageLoader *getInstance();
    /// Loads every image from its resource, then the tray icons.
    void LoadImages();
    /// The part the login window and the contacts page's construction read:
    /// the application icon, the own default avatar, the chat-status icons
    /// and the tray icons.
    void LoadStartImages();
    /// The rest, which only the session's rows and records read (the
    /// directory's default, offline and blocked avatars, the row icons).
    void LoadRowImages();
    /// Chooses the colour set ("white" on a dark desktop, else "black") and loads the six tray icons.
    static void LoadTrayImages();
    /// Deletes the instance (the images stay valid until the process ends).
    void FreeResources();
    /// The local avatar file for a name: "<data>/avatars/<name>.qz" (the disk is not looked at).
    static QString GetAvatarPath(const QString &name);
    /// The tray colour set for a desktop appearance.
    static QString TrayColourSet(bool darkMode);

    // Default, offline and blocked avatars of directory users: the session's records read them.
    static QImage &ImageAvatarUnknown;
    static QImage &ImageAvatarUnknown26;
    static QImage &ImageAvatarUnknown20;
    static QImage &ImageAvatarUnknownOffline64;
    static QImage &ImageOffline26;
    static QImage &ImageOffline;
    static QImage &ImageBlocked26;
    static QImage &ImageBlocked;

    static QImage ImagePhoneOnline;
    static QImage ImagePhoneBusy;
    static QImage ImagePhoneOffline;
    static QImage ImageFavorite;
    static QImage ImageAttendedTransfer;
    static QImage ImageMobilePhone;
    static QImage ImageMobilePhone14;
    static QImage ImageChat;
    static QImage ImageChatBold;
    static QImage ImageConference26;
    static QImage ImageIMOnline;
    static QImage ImageIMBusy;
    static QImage ImageIMDnd;
    static QImage ImageIMOffline;
    static QImage ImageIMAway;
    static QImage ImageAvatarDefault;
    static QImage ImageCustomCRMContact;
    static QIcon IconApplication;
    static QIcon TrayIconOnline;
    static QIcon TrayIconBusy;
    static QIcon TrayIconDND;
    static QIcon TrayIconAway;
    static QIcon TrayIconOffline;
    static QIcon TrayIconNotification;

    static ImageLoader *m_pInstance;

private:
    ImageLoader() = default;
};

/// The instance (set by getInstance, cleared by FreeResources).
extern ImageLoader *g_pImageLoader;

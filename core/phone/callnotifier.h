#pragma once

// Qt
#include <QString>

/// What the call model asks of the main window: desktop notifications,
/// bringing the application forward and the phone window's redial entry.
/// The main window implements it and start-up installs it in `Phone` and
/// in the call-event handler.
class CallNotifier
{
public:
    /// Notification icons (the values of QSystemTrayIcon::MessageIcon).
    enum Icon : int { NoIcon = 0, Information = 1, Warning = 2, Critical = 3 };

    virtual ~CallNotifier() = default;

    /// Whether the desktop shows tray messages.
    virtual bool SupportsMessages() const = 0;
    /// A desktop notification; the extension's avatar is shown with it when it is a directory user.
    virtual void ShowTrayIconMessage(const QString &title, const QString &message, const QString &extension,
                                     int msecs, Icon icon) = 0;
    /// A notification with the system's default duration and no icon, only where tray messages are supported.
    virtual void ShowPopupNotification(const QString &title, const QString &message, const QString &extension) = 0;
    /// Shows the main window and brings the application to the front.
    virtual void ShowApplication() = 0;
    /// Asks for the user's attention until the application is activated.
    virtual void AlertApplication() = 0;
    /// Keeps the number and name as the phone window's last call (for redial).
    virtual void SetLastCallInfo(const QString &number, const QString &name) = 0;
};

#pragma once

// Qt
#include <QString>

/// Desktop notices of the chat windows and the SMS announcement: a desktop
/// notification with the person's avatar where the desktop shows one, else
/// the main window's tray message.
class SysNotification final
{
public:
    /// The text before the first LF is the title, the rest the body.
    static void showInformation(const QString &text, const QString &ext);
    /// One notice for 10000 ms; a click on it opens ext's conversation when
    /// it has a tab.
    static void Show(const QString &title, const QString &body, const QString &ext);
};

#pragma once

// Qt
#include <QImage>
#include <QString>

// C++
#include <functional>
#include <optional>

/// The desktop operations behind CocoaInitializer: application badge, URL
/// handler, module-window levels and the dark appearance. The process uses
/// the Linux implementation unless another one is installed (tests).
class DesktopIntegration
{
public:
    virtual ~DesktopIntegration();

    /// Shows the badge text on the application's icon; empty removes the badge.
    virtual void SetBadge(const QString &text) = 0;
    /// Makes the program the handler of its URL schemes.
    virtual void InstallUrlHandler() = 0;
    /// Re-applies the always-on-top level of the visible module windows,
    /// raising them first when raise is true.
    virtual void ApplyModuleWindowLevels(bool raise) = 0;
    /// Whether the desktop uses a dark appearance.
    virtual bool IsDarkModeOn() const = 0;
    /// Pauses (true) a playing music player or resumes (false) a paused one;
    /// true only when the command was sent. No player is driven by default.
    virtual bool PauseMusicPlayer(bool pause);
    /// Seconds since the user last used the keyboard or the mouse; nothing
    /// when the desktop does not tell (then no auto-away happens). Nothing by default.
    virtual std::optional<quint64> IdleSeconds() const;
    /// Shows a desktop notification with an optional picture; onClicked runs
    /// on the GUI thread when the user clicks it. False when none could be
    /// shown (the caller may fall back to the tray). None is shown by default.
    virtual bool ShowNotification(const QString &title, const QString &text, const QImage &image,
                                  std::function<void()> onClicked);
    /// Whether the desktop offers its notification service (ShowNotification
    /// can show something without a tray). No by default.
    virtual bool CanShowNotifications() const;

    /// The integration in use: the installed one, else the Linux one.
    static DesktopIntegration *instance();
    /// Installs an integration (not owned); nullptr restores the Linux one.
    static void setInstance(DesktopIntegration *integration);
};

#pragma once

#include "core/desktop/desktopintegration.h"

// Qt
#include <QDBusConnection>

// Qt
#include <QPointer>
#include <QString>
#include <QStringList>

class FreedesktopNotifier;

/// The desktop operations on a freedesktop desktop. The badge goes to the
/// launcher as a "com.canonical.Unity.LauncherEntry" count (when a bus is
/// reachable); the URL schemes are registered by the .desktop file; window
/// levels are left to the windows themselves; dark mode follows the palette;
/// notifications go to "org.freedesktop.Notifications"; the idle time comes
/// from the X server's screen-saver extension; media players are paused over MPRIS.
class LinuxDesktopIntegration final : public DesktopIntegration
{
public:
    /// busAddress empty = the session bus; otherwise a private bus (tests).
    explicit LinuxDesktopIntegration(const QString &busAddress = QString());
    ~LinuxDesktopIntegration() override;

    /// Keeps the text and sends the launcher-entry update with its count.
    void SetBadge(const QString &text) override;
    /// Nothing to register at run time: records that it was asked for.
    void InstallUrlHandler() override;
    /// Once the phone exists: hands the visible module windows to the windows'
    /// hook (raise them when raise is true, re-apply their always-on-top
    /// level, then raise the main window). Nothing before the phone exists.
    void ApplyModuleWindowLevels(bool raise) override;
    /// The windows' side of ApplyModuleWindowLevels (start-up installs it); empty removes it.
    void SetModuleWindowsHook(std::function<void(bool raise)> hook) { m_moduleWindowsHook = std::move(hook); }
    /// True when the application palette's window colour is dark (lightness < 128).
    bool IsDarkModeOn() const override;
    /// Pauses every playing MPRIS player of the session bus, or resumes those
    /// it paused that are still paused; true when a command was sent.
    bool PauseMusicPlayer(bool pause) override;
    /// The X server's idle time (XScreenSaver extension); nothing without an
    /// X display (offscreen, Wayland without XWayland) or the extension.
    std::optional<quint64> IdleSeconds() const override;
    /// A freedesktop notification with the picture; a click runs onClicked
    /// on the GUI thread. False when no notification service answers.
    bool ShowNotification(const QString &title, const QString &text, const QImage &image,
                          std::function<void()> onClicked) override;
    /// The session bus has (or can start) "org.freedesktop.Notifications".
    bool CanShowNotifications() const override;

    /// The last badge text set.
    QString Badge() const { return m_badge; }
    bool IsUrlHandlerInstalled() const { return m_urlHandlerInstalled; }

private:
    QDBusConnection bus() const;

    QString m_busAddress;
    std::function<void(bool)> m_moduleWindowsHook;
    /// A child of the application object, made on first use.
    QPointer<FreedesktopNotifier> m_notifier;
    /// The X display of the idle query, opened on first use.
    mutable void *m_display = nullptr;
    mutable bool m_displayTried = false;
    /// Bus names of the players this integration paused.
    QStringList m_pausedPlayers;
    QString m_connectionName;
    QString m_badge;
    bool m_urlHandlerInstalled = false;
};

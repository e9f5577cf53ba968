#pragma once

#include "core/mac/desktopintegration.h"

// Qt
#include <QString>

/// The desktop operations on a freedesktop desktop. The badge goes to the
/// launcher as a "com.canonical.Unity.LauncherEntry" count (when a bus is
/// reachable); the URL schemes are registered by the .desktop file; window
/// levels are left to the windows themselves; dark mode follows the palette.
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
    void ApplyModuleWindowLevels(bool raise) override;
    /// True when the application palette's window colour is dark (lightness < 128).
    bool IsDarkModeOn() const override;

    /// The last badge text set.
    QString Badge() const { return m_badge; }
    bool IsUrlHandlerInstalled() const { return m_urlHandlerInstalled; }

private:
    QString m_busAddress;
    QString m_connectionName;
    QString m_badge;
    bool m_urlHandlerInstalled = false;
};

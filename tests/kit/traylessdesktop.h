#pragma once

#include "core/desktop/desktopintegration.h"

// Qt
#include <QImage>
#include <QString>
#include <QStringList>

// std
#include <functional>

namespace testkit {

/// A desktop with neither a tray nor a notification service (a bare window
/// manager, a desktop without its notification extension): nothing it is
/// asked to show as a notice reaches the screen. It records what it was
/// asked. Installed for its lifetime (the offscreen platform has no tray).
class TraylessDesktop final : public DesktopIntegration
{
public:
    TraylessDesktop() { DesktopIntegration::setInstance(this); }
    ~TraylessDesktop() override { DesktopIntegration::setInstance(nullptr); }

    void SetBadge(const QString &) override {}
    void InstallUrlHandler() override {}
    void ApplyModuleWindowLevels(bool) override {}
    bool IsDarkModeOn() const override { return false; }
    bool CanShowNotifications() const override { return false; }
    bool ShowNotification(const QString &title, const QString &text, const QImage &, std::function<void()>) override
    {
        asked << title + QLatin1Char('|') + text;
        return false;
    }

    /// The notices asked for, as "title|text".
    QStringList asked;
};

} // namespace testkit

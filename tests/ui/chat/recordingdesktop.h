#pragma once

// A desktop integration that records the notifications it is asked to show
// (title, "|", text) and keeps the last click action; it shows nothing.

#include "core/desktop/desktopintegration.h"

// Qt
#include <QStringList>

// std
#include <functional>

namespace chattest {

class RecordingDesktop final : public DesktopIntegration
{
public:
    void SetBadge(const QString &) override {}
    void InstallUrlHandler() override {}
    void ApplyModuleWindowLevels(bool) override {}
    bool IsDarkModeOn() const override { return false; }
    bool ShowNotification(const QString &title, const QString &text, const QImage &,
                          std::function<void()> onClicked) override
    {
        shown << title + QLatin1Char('|') + text;
        click = std::move(onClicked);
        return true;
    }

    QStringList shown;
    std::function<void()> click;
};

} // namespace chattest

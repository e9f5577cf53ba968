#pragma once

// A desktop layer for tests whose music player always obeys: it records
// "pause" and "play" and reports each command as sent.

#include "core/desktop/desktopintegration.h"

// Qt
#include <QStringList>

namespace callmodel {

class FakeMusicPlayer final : public DesktopIntegration
{
public:
    void SetBadge(const QString &) override {}
    void InstallUrlHandler() override {}
    void ApplyModuleWindowLevels(bool) override {}
    bool IsDarkModeOn() const override { return false; }
    bool PauseMusicPlayer(bool pause) override
    {
        commands << (pause ? QStringLiteral("pause") : QStringLiteral("play"));
        return answer;
    }

    /// Whether a command counts as sent (a player was running in that state).
    bool answer = true;
    QStringList commands;
};

} // namespace callmodel

#pragma once

// Qt
#include <QObject>

/// The supervisor console's preferences.
class SupervisorSettingsManager final : public QObject
{
    Q_OBJECT

public:
    explicit SupervisorSettingsManager(QObject *parent = nullptr);
    ~SupervisorSettingsManager() override;

    /// Reloads the console's settings from the current session group.
    void LoadSettings();
};

extern SupervisorSettingsManager *g_pSupervisorSettingsManager;

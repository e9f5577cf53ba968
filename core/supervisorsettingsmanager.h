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
};

extern SupervisorSettingsManager *g_pSupervisorSettingsManager;

/*
 * Constructing the manager publishes it in the global pointer, so the one constructed last is
 * found there.
 */
#include "core/supervisorsettingsmanager.h"

SupervisorSettingsManager *g_pSupervisorSettingsManager = nullptr;

SupervisorSettingsManager::SupervisorSettingsManager(QObject *parent)
    : QObject(parent)
{
    g_pSupervisorSettingsManager = this;
}

SupervisorSettingsManager::~SupervisorSettingsManager() = default;

void SupervisorSettingsManager::LoadSettings()
{
}

#include "core/base/settingsmanager.h"

#include "core/base/settings.h"

SettingsManager *g_pSettingsManager = nullptr;
bool SettingsManager::bSortContactsByStatus = true;

SettingsManager::SettingsManager(QObject *parent)
    : QObject(parent)
{
    g_pSettingsManager = this;
    LoadSettings();
}

SettingsManager::~SettingsManager() = default;

void SettingsManager::LoadSettings()
{
    bSortContactsByStatus = GetSettingsValue(QStringLiteral("sort_contacts_by_status"), 1).toInt() != 0;
}

/*
 * Holds the process-wide variables and the small functions that read or update them. The role
 * checks compare gEdition afresh at each call, so they follow a role change at once. The PBX facts
 * live both in g_PbxInfo and in the settings: setPbxInfo writes the two together, and loadPbxInfo
 * fills the first from the second.
 */
#include "core/base/globals.h"

#include "core/base/settings.h"

QString g_AppSettingsFolderPath;
QString g_LanguagesPath;
QString g_UserLanguagesPath;
char *g_DumploaderClientPath = nullptr;
PbxInfo g_PbxInfo;
int gEdition = EditionOffice;
bool g_bDeveloperMode = false;
bool gRestartApp = false;
bool g_bChangeEditionAfterLogin = false;
bool g_bLeastFormsRecord = false;
QString URL_CHROME;
QString URL_FIREFOX;
QString URL_SAFARI;
QString URL_EDGE;

bool IsCallCenterEdition() { return gEdition == EditionAgent; }
bool IsOperatorEdition() { return gEdition == EditionReceptionist; }
bool IsSupervisorEdition() { return gEdition == EditionSupervisor; }
// Wider than IsCallCenterEdition(): a supervisor counts here too.
bool isCallCenter() { return gEdition == EditionAgent || gEdition == EditionSupervisor; }

QString GetEditionName(int edition)
{
    // No Edition has the value -1. While gEdition still holds its initial EditionOffice, -1 gives
    // "Office".
    if (edition == -1)
        edition = gEdition;
    switch (edition) {
    case EditionAgent: return QStringLiteral("Agent");
    case EditionReceptionist: return QStringLiteral("Receptionist");
    case EditionSupervisor: return QStringLiteral("Supervisor");
    case EditionOffice: return QStringLiteral("Office");
    // Any other number, such as 5, gives a null string.
    default: return QString();
    }
}

bool IsDeveloperMode() { return g_bDeveloperMode; }

void setPbxInfo(const QString &pbxVersion, const QString &apiVersion, const QString &tenant)
{
    g_PbxInfo.apiVersion = apiVersion;
    g_PbxInfo.tenant = tenant;
    g_PbxInfo.pbxVersion = pbxVersion;
    SetSettingsValue(QStringLiteral("qnproxy_api_version"), apiVersion);
    SetSettingsValue(QStringLiteral("quarnex_tenant"), tenant);
    SetSettingsValue(QStringLiteral("quarnex_version"), pbxVersion);
}

void loadPbxInfo()
{
    // These keys must stay the same as those in setPbxInfo, or stored facts are not found again.
    g_PbxInfo.pbxVersion = GetSettingsValue(QStringLiteral("quarnex_version"), QString()).toString();
    g_PbxInfo.apiVersion = GetSettingsValue(QStringLiteral("qnproxy_api_version"), QString()).toString();
    g_PbxInfo.tenant = GetSettingsValue(QStringLiteral("quarnex_tenant"), QString()).toString();
}

#pragma once

// Process-wide values of the application shell: paths, build identity, the
// working role and what the PBX said about itself at the last login.

// Qt
#include <QString>

namespace tavelo {
/// Display name used in window titles and message boxes.
inline const char *const kDisplayName = "Vantory";
/// Application name given to QCoreApplication.
inline const char *const kApplicationName = "Tavelo";
inline const char *const kOrganizationName = "Drevo Systems";
inline const char *const kVersion = "5.3.7";
/// The source revision the program was built from (the configure option
/// TAVELO_REVISION, else the git commit when the build was configured).
extern const char *const kRevision;
/// When the build was configured, UTC, as "yyyy-MM-ddTHH:mm:ssZ" (honours
/// SOURCE_DATE_EPOCH for reproducible builds).
extern const char *const kBuildTime;
} // namespace tavelo

constexpr int BUILD_NUMBER = 207;

/// What the PBX reported about itself: proxy API version, tenant, PBX version.
struct PbxInfo final {
    QString apiVersion;
    QString tenant;
    QString pbxVersion;
};

extern QString g_AppSettingsFolderPath;
/// The program's own translations (beside the program, read-only when installed).
extern QString g_LanguagesPath;
/// The translations the user added ("Add language"): "lang" in the data folder.
extern QString g_UserLanguagesPath;
extern char *g_DumploaderClientPath;
extern PbxInfo g_PbxInfo;
extern int gEdition;
extern bool g_bDeveloperMode;
extern bool gRestartApp;
/// Set at the start of a login that only asks the PBX for the roles the account
/// is granted; the proxy client clears it once the roles have arrived.
extern bool g_bChangeEditionAfterLogin;
/// The engines whose own work is not built yet keep what they were asked to do
/// only while this is set. The test kit sets it; the program never does.
extern bool g_bLeastFormsRecord;
extern QString URL_CHROME;
extern QString URL_FIREFOX;
extern QString URL_SAFARI;
extern QString URL_EDGE;

/// Working roles kept in gEdition.
enum Edition : int {
    EditionAgent = 2,
    EditionReceptionist = 3,
    EditionSupervisor = 4,
    EditionOffice = 6,
};

bool IsCallCenterEdition();
bool IsOperatorEdition();
bool IsSupervisorEdition();
bool isCallCenter();
/// Name of a role ("Agent", "Receptionist", "Supervisor", "Office"); -1 = the current role.
QString GetEditionName(int edition = -1);
bool IsDeveloperMode();

/// Stores the PBX facts in g_PbxInfo and in the settings store.
void setPbxInfo(const QString &pbxVersion, const QString &apiVersion, const QString &tenant);
/// Loads g_PbxInfo from the settings store (start-up).
void loadPbxInfo();

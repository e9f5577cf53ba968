#pragma once

#include "core/base/localserver.h"

// The program's start-up and shut-down, split into steps that can run alone.

// Qt
#include <QString>
#include <QStringList>

#include <functional>

namespace startup {

/// The command-line switches of one run.
struct CommandLine final {
    bool developer = false;
    bool nativeCrashHandler = false;
    /// Role for this run only (1 to 6), or -1.
    int edition = -1;
    /// Second-instance mode: "send_fax <document name> <file path>".
    bool sendFax = false;
    QString faxDocumentName;
    QString faxFilePath;
    /// Second-instance hand-off of a plug-in request or a URL: the command word
    /// and its two arguments ("outlook_call <name> <items>", or "open_url <url>"
    /// for a lone argument with one of the program's URL schemes); empty otherwise.
    QStringList handOff;
};

/// Starts the headset integrations switched on in their settings, in the
/// order Jabra ("JabraSupport"), Plantronics ("PlantronicsSupport"),
/// Sennheiser ("SennheiserSupport"); each only when its setting is 1.
void StartHeadsetIntegrations();

/// Reads the arguments after the program path.
CommandLine ParseCommandLine(const QStringList &arguments);

/// The data folder (user's data location + "/Tavelo").
QString DataFolderPath();
/// Sets g_AppSettingsFolderPath, stores "tavelo_config_path", creates the
/// folder and its sub-folders.
void PrepareDataFolder();

/// "app_info": display name | version | build | revision | 2.
QString AppInfo();

/// The stored working role as the role decision reads it: absent, -1 and 0
/// count as the standard user (6). Changes nothing.
int StoredEdition();

/// Decides the working role: stores 6 when none is stored, then the run's
/// "--edition=" or the stored role (0 counts as 6).
int DecideEdition(const CommandLine &commandLine);

/// Shows the agreement unless it was accepted; false when it was refused.
bool EnsureEulaAccepted(const std::function<bool()> &showAgreement);
/// Shows the end-user agreement modally; true when the user accepts it.
bool ShowAgreement();

/// Moves every secret the settings file still holds into the keyring and
/// removes it from the file: the login secrets of every group (scrambled),
/// the Polycom push credential and the Google refresh token (plain). Runs at
/// start-up, whoever reads them later. Without a keyring nothing changes.
void MoveSecretsIntoKeyring();

/// The dialogs the profile check may run.
struct ProfileCheckHooks final {
    std::function<bool()> migrationPossible;
    /// Runs the migration assistant modally.
    std::function<void()> runMigration;
    /// Runs the profile wizard modally (profiles mode); true when accepted.
    std::function<bool(bool profilesMode)> runWizard;
    /// Whether the login inside the wizard found that an update is required.
    std::function<bool()> updateRequired;
    /// Shows the "complete the wizard" message.
    std::function<void(const QString &)> showMessage;
};
/// Makes sure a login profile exists; false when the program must end.
bool RunProfileCheck(const ProfileCheckHooks &hooks);
/// The hooks that show the real dialogs.
ProfileCheckHooks DefaultProfileCheckHooks();
/// The checks before the singletons, in the start-up's order: the agreement,
/// the shared configuration, the windows the profile check reaches
/// (ConnectSetupWindows) and the profile check. False when the program must end.
bool RunStartChecks(const std::function<bool()> &showAgreement, const ProfileCheckHooks &hooks);

/// The second-instance client: hands a fax request to the running copy.
/// Returns the process's exit code.
int SendFaxToRunningInstance(const QString &documentName, const QString &filePath);
/// The second-instance client for any request: shows what went wrong (unless
/// quiet) and returns whether the running copy received the request.
bool SendToRunningInstance(const QString &command, const QString &first, const QString &second, bool quiet = false);

/// What a start that has a link to hand over, or none (a plain start), does.
enum class HandOverOutcome {
    /// The running copy has it, or the start that waits for the copy on
    /// behalf of the others: this start ends.
    Delivered,
    /// No copy runs: this start becomes the client (and handles the links).
    BecomeClient,
    /// A copy runs but did not take it in time (the user was told and closed
    /// the box), or a termination signal came: this start ends.
    End,
};
/// How long a start gives the running copy before it hands its link to the
/// start that waits for the copy (or becomes that start itself).
constexpr int kQuickHandOverMs = 2000;
/// Hands the running copy the link (empty: "show_app", for a plain start).
/// A copy that does not take it within kQuickHandOverMs is waited for by one
/// start only (LinkCourier): a start hands its link to that one and ends, or
/// becomes it, waits up to patienceMs and then tells the user in one box
/// (while it goes on trying). A start never becomes a second client beside a
/// running copy. linksToHandle: for BecomeClient, the links the new client
/// handles (this one's, and those the waiting start carried for others).
HandOverOutcome HandOverToRunningCopy(const QString &link, int patienceMs = LocalServer::kHandOverPatienceMs,
                                      QStringList *linksToHandle = nullptr);

/// The whole program: start-up, event loop, shut-down. Returns the exit code.
int Run(int argc, char **argv);

} // namespace startup

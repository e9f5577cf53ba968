#include "app/startup.h"

#include "app/singletons.h"
#include "app/windowwiring.h"

#include "core/base/application.h"
#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/contacts/googlecontactsmanager.h"
#include "core/base/crashhandler.h"
#include "core/crm/crm.h"
#include "core/base/diagnosticlog.h"
#include "core/base/envvars.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/base/kvt.h"
#include "core/base/linkcourier.h"
#include "core/base/localserver.h"
#include "core/base/log.h"
#include "core/desktop/audiodevicewatcher.h"
#include "core/desktop/cocoainitializer.h"
#include "core/desktop/linuxdesktopintegration.h"
#include "core/base/modulebarmanager.h"
#include "core/base/msgbox.h"
#include "core/base/networkaccessmanager.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/devices/polycom/polycomcredential.h"
#include "core/base/privatefiles.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/sessionprompts.h"
#include "core/base/reportservice.h"
#include "core/base/secretstore.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "core/base/settingsmanager.h"
#include "core/base/sharedconfig.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "core/base/soundplayer.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/texthelpers.h"
#include "core/base/unixsignalwatcher.h"
#include "core/base/updater.h"
#include "core/xmpp/jabberclient.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/videodialog.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/emojidialog.h"
#include "ui/common/imageloader.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/webenginegraphics.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/treeitemdelegate.h"
#include "ui/mainwindow/debuginfodialog.h"
#include "ui/mainwindow/googlepermissionswindows.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/preferences/languagesettings.h"
#include "ui/mainwindow/sessiondialogs.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemail/voicemaildialog.h"
#include "ui/wizard/euladialog.h"
#include "ui/wizard/migrationdialog.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>

#include <cstring>
#include <memory>

// POSIX
#include <unistd.h>

namespace startup {

namespace {

/// The web engine refuses to run as root with its sandbox on (it ends the
/// program at its first page). As browsers built on the same engine do, the
/// sandbox is switched off for root only; true when this run did so.
bool DisableWebEngineSandboxForRoot()
{
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

const char *const kSubFolders[] = {"/chat_history", "/avatars", "/file_transfers", "/minidumps", "/tmp"};

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// Qt's own current choice of the system proxy configuration.
bool qtUsesSystemProxy()
{
    // Qt has no getter; its default is off, and only step 4 below changes it.
    return false;
}

void applyProxyChoice()
{
    const bool current = qtUsesSystemProxy();
    const bool wanted = GetSettingsValue(QStringLiteral("use_os_proxy_settings"), current).toBool();
    if (wanted != current)
        QNetworkProxyFactory::setUseSystemConfiguration(wanted);
}

void applyStyleSheet(QApplication &app)
{
    QFile css(QStringLiteral(":/styles.css"));
    if (!css.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(css.readAll());
    if (!text.isEmpty())
        app.setStyleSheet(text);
}

void loadTranslation(QTranslator &translator, QApplication &app)
{
    const QString language = GetSettingsValue(QStringLiteral("language"), QString()).toString();
    if (language.isEmpty())
        return;
    if (translator.load(LanguageSettings::LanguageFile(language)))
        app.installTranslator(&translator);
    else
        SetSettingsValue(QStringLiteral("language"), QString());
}

// The print-to-fax entry belongs to the macOS PDF services; Linux desktops have
// no such folder, so the fax path is reached through "send_fax" only.
void installFaxPrinterEntry()
{
}

void storeUploaderPath()
{
    const QByteArray path =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/QtDumploaderClient")).toLocal8Bit();
    g_DumploaderClientPath = new char[static_cast<size_t>(path.size()) + 1];
    std::memcpy(g_DumploaderClientPath, path.constData(), static_cast<size_t>(path.size()) + 1);
}

void freeUploaderPath()
{
    delete[] g_DumploaderClientPath;
    g_DumploaderClientPath = nullptr;
}

// Starts the enabled headset integrations. (The voicemail indicator starts
// cleared as the contacts page is made, after the first paint.)
void doStartupInitialization()
{
    StartHeadsetIntegrations();
}

} // namespace

void StartHeadsetIntegrations()
{
    if (g_pJabra && GetSettingsValue(QStringLiteral("JabraSupport"), 0).toInt() == 1)
        g_pJabra->Start();
    if (g_pPlantronics && GetSettingsValue(QStringLiteral("PlantronicsSupport"), 0).toInt() == 1)
        g_pPlantronics->Start();
    if (g_pSennheiser && GetSettingsValue(QStringLiteral("SennheiserSupport"), 0).toInt() == 1)
        g_pSennheiser->Start();
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--developer")) {
            result.developer = true;
        } else if (arg == QLatin1String("--nativecrashhandler")) {
            result.nativeCrashHandler = true;
        } else if (arg.startsWith(QLatin1String("--edition="))) {
            bool ok = false;
            const int edition = arg.mid(10).toInt(&ok);
            if (ok && edition >= 1 && edition <= 6)
                result.edition = edition;
        }
    }
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("send_fax")) {
        result.sendFax = true;
        result.faxDocumentName = arguments.at(1);
        result.faxFilePath = arguments.at(2);
    }
    // Requests of the browser add-ons and the mail-client plug-in, and the URLs
    // the desktop opens with the program, go to the running copy.
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("outlook_call"))
        result.handOff = arguments;
    else if (arguments.size() == 1 && HasSupportedURLProtocol(arguments.at(0)))
        result.handOff = QStringList{QStringLiteral("open_url"), arguments.at(0), QString()};
    return result;
}

QString DataFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tavelo");
}

void PrepareDataFolder()
{
    // The settings file exists for the user alone before anything is written
    // to it; later writes keep its mode.
    const QString settingsFile = SettingsFileName();
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    EnsurePrivateFile(settingsFile);

    g_AppSettingsFolderPath = DataFolderPath();
    SetSettingsValue(QStringLiteral("tavelo_config_path"), g_AppSettingsFolderPath);
    MakePrivateFolder(g_AppSettingsFolderPath);
    for (const char *sub : kSubFolders)
        MakePrivateFolder(g_AppSettingsFolderPath + QLatin1String(sub));
}

QString AppInfo()
{
    return QStringList{displayName(), QString::fromLatin1(tavelo::kVersion), QString::number(BUILD_NUMBER),
                       QString::fromLatin1(tavelo::kRevision), QStringLiteral("2")}
        .join(QStringLiteral(" | "));
}

int StoredEdition()
{
    const int edition = GetSettingsValue(QStringLiteral("edition"), -1).toInt();
    return edition == -1 || edition == 0 ? int(EditionOffice) : edition;
}

int DecideEdition(const CommandLine &commandLine)
{
    const QVariant stored = GetSettingsValue(QStringLiteral("edition"));
    if (!stored.isValid() || stored.toInt() == -1)
        SetSettingsValue(QStringLiteral("edition"), int(EditionOffice));
    if (commandLine.edition != -1)
        return commandLine.edition;
    return StoredEdition();
}

bool EnsureEulaAccepted(const std::function<bool()> &showAgreement)
{
    if (GetSettingsValue(QStringLiteral("eula_accepted"), 0).toInt() == 1)
        return true;
    if (!showAgreement())
        return false;
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    return true;
}

bool ShowAgreement()
{
    EULADialog dialog;
    return dialog.exec() == QDialog::Accepted;
}

void MoveSecretsIntoKeyring()
{
    if (!SecretStore::instance()->IsAvailable())
        return;
    MoveLoginSecretsIntoKeyring();
    // Kept plain by earlier versions; reading the credential moves it.
    PolycomApiCredential();
    const QString refreshToken = QLatin1String(GoogleContactsManager::RefreshTokenKey);
    const QString legacy = GetSettingsValue(refreshToken).toString();
    if (!legacy.isEmpty() && SecretStore::instance()->Write(refreshToken, legacy))
        RemoveSettingsKey(refreshToken);
}

bool RunProfileCheck(const ProfileCheckHooks &hooks)
{
    // The check runs before the working role is decided (gEdition still holds
    // its initial value), so the login mode is that of the stored role.
    const bool simple = IsSimpleLoginModeForRole(StoredEdition());
    if (simple) {
        if (!GetSettingsValue(QStringLiteral("login_email"), QString()).toString().isEmpty())
            return true;
        if (hooks.migrationPossible()) {
            hooks.runMigration();
            if (!GetSettingsValue(QStringLiteral("login_email"), QString()).toString().isEmpty())
                return true;
        }
    } else {
        if (!SettingsChildGroups(QStringLiteral("profiles")).isEmpty())
            return true;
    }

    const QVariant storedEdition = GetSettingsValue(QStringLiteral("edition"));
    const auto restoreEdition = [&storedEdition] {
        SetSettingsValue(QStringLiteral("edition"), storedEdition.isValid() ? storedEdition : QVariant(-1));
    };
    SetSettingsValue(QStringLiteral("edition"), -1);
    if (hooks.runWizard(!simple) || hooks.updateRequired()) {
        // A wizard that chose no role leaves the stored one in force.
        if (GetSettingsValue(QStringLiteral("edition"), -1).toInt() == -1)
            restoreEdition();
        return true;
    }
    restoreEdition();
    hooks.showMessage(QCoreApplication::translate("main", "You need to complete Profile Wizard in order to use "
                                                          "%1. Application will now exit.")
                          .arg(displayName()));
    return false;
}

ProfileCheckHooks DefaultProfileCheckHooks()
{
    // The migration assistant is built when the check first asks for it (a
    // user who has a profile never needs it).
    auto holder = std::make_shared<std::unique_ptr<MigrationDialog>>();
    const auto migration = [holder]() -> MigrationDialog & {
        if (!*holder)
            *holder = std::make_unique<MigrationDialog>();
        return **holder;
    };
    ProfileCheckHooks hooks;
    hooks.migrationPossible = [migration] { return migration().isMigrationPossible(); };
    hooks.runMigration = [migration] { migration().exec(); };
    hooks.runWizard = [](bool profilesMode) {
        ProfileWizard wizard(profilesMode, nullptr, true);
        return wizard.exec() == QDialog::Accepted;
    };
    hooks.updateRequired = [] { return QNClient::UpdateRequired; };
    hooks.showMessage = [](const QString &text) {
        MsgBoxInformation(text, QMessageBox::Ok, displayName());
    };
    return hooks;
}

bool RunStartChecks(const std::function<bool()> &showAgreement, const ProfileCheckHooks &hooks)
{
    if (!EnsureEulaAccepted(showAgreement))
        return false;
    SharedConfig::LoadSharedConfig();
    // The wizard's and the migration's Polycom step need their dialog already.
    ConnectSetupWindows();
    return RunProfileCheck(hooks);
}

int SendFaxToRunningInstance(const QString &documentName, const QString &filePath)
{
    SendToRunningInstance(QStringLiteral("send_fax"), documentName, filePath);
    return 0;
}

bool SendToRunningInstance(const QString &command, const QString &first, const QString &second, bool quiet)
{
    const LocalServer::SendResult result = LocalServer::SendRequest(LocalServerPath(), command, first, second);
    if (quiet)
        return result == LocalServer::Sent;
    switch (result) {
    case LocalServer::Sent: break;
    case LocalServer::NotRunning:
        MsgBoxInformation(QCoreApplication::translate("main", "It appears that %1 is not running.").arg(displayName()),
                          QMessageBox::Ok, displayName());
        break;
    case LocalServer::NoGreeting:
        MsgBoxInformation(
            QCoreApplication::translate("main", "Timeout on local socket. Maybe %1 is not running?").arg(displayName()),
            QMessageBox::Ok, displayName());
        break;
    case LocalServer::WriteFailed:
        MsgBoxError(QCoreApplication::translate("main", "Failed local socket write()."), QMessageBox::Ok,
                    displayName());
        break;
    }
    return result == LocalServer::Sent;
}

HandOverOutcome HandOverToRunningCopy(const QString &link, int patienceMs, QStringList *linksToHandle)
{
    Log(link.isEmpty() ? QStringLiteral("Second start: asking a running copy to come to the front.")
                       : QStringLiteral("Second start: handing the link to a running copy."),
        LogInfo);
    const QString path = LocalServerPath();
    const QString command = link.isEmpty() ? QStringLiteral("show_app") : QStringLiteral("open_url");
    const std::function<bool()> stop = &UnixSignalWatcher::TerminationSignalled;
    QElapsedTimer clock;
    clock.start();
    const auto becomeClient = [&] {
        if (linksToHandle)
            *linksToHandle = link.isEmpty() ? QStringList() : QStringList{link};
        return HandOverOutcome::BecomeClient;
    };
    // A copy that answers takes it at once.
    int quickMs = qMin(kQuickHandOverMs, patienceMs);
    for (;;) {
        switch (LocalServer::HandOver(path, command, link, QString(), quickMs, stop)) {
        case LocalServer::Sent: return HandOverOutcome::Delivered;
        case LocalServer::NotRunning: return becomeClient();
        case LocalServer::Stopped: return HandOverOutcome::End;
        case LocalServer::NoGreeting:
        case LocalServer::WriteFailed: break;
        }
        // The copy does not answer: one start waits for it, for all of them.
        if (LinkCourier::HandTo(path, command, link, QString()) == LocalServer::Sent) {
            Log(QStringLiteral("Second start: the %1 went to the start that waits for the running copy.")
                    .arg(link.isEmpty() ? QStringLiteral("request") : QStringLiteral("link")),
                LogInfo);
            return HandOverOutcome::Delivered;
        }
        LinkCourier courier(path);
        if (courier.Claim()) {
            courier.Add(command, link, QString());
            switch (courier.Run(int(qMax<qint64>(0, patienceMs - clock.elapsed())), stop)) {
            case LinkCourier::Outcome::Delivered: return HandOverOutcome::Delivered;
            case LinkCourier::Outcome::CopyGone:
                if (linksToHandle)
                    *linksToHandle = courier.Links();
                return HandOverOutcome::BecomeClient;
            case LinkCourier::Outcome::GivenUp:
            case LinkCourier::Outcome::Stopped: return HandOverOutcome::End;
            }
        }
        if (stop())
            return HandOverOutcome::End;
        if (clock.elapsed() >= patienceMs)
            break;
        // Another start is about to wait for the copy, or has just handed
        // everything over: the copy may answer again.
        quickMs = 200;
    }
    Log(QStringLiteral("The running copy did not take the %1 in time.")
            .arg(link.isEmpty() ? QStringLiteral("request to come to the front") : QStringLiteral("link")),
        LogWarning);
    MsgBoxInformation(link.isEmpty()
                          ? QCoreApplication::translate("main", "%1 is running but does not answer.").arg(displayName())
                          : QCoreApplication::translate("main", "%1 is running but does not answer: the link was "
                                                                "not handed over to it.")
                                .arg(displayName()),
                      QMessageBox::Ok, displayName());
    return HandOverOutcome::End;
}

int Run(int argc, char **argv)
{
    // Before the web engine can start.
    const bool sandboxOff = DisableWebEngineSandboxForRoot();
    // 1-3: the application object and the desktop layer.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // The web engine's graphics context is made with the first page, not in
    // the application object's constructor (it loads the GL driver).
    WebEngineGraphics::Defer();
    auto cocoa = std::make_unique<CocoaInitializer>();
    auto app = std::make_unique<Application>(argc, argv);
    // A termination signal ends the program the way the Quit action does,
    // also one that arrives while the program is still starting: it is kept
    // and acted on once the event loop runs.
    bool terminationRequested = false;
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, app.get(), [&terminationRequested] {
        terminationRequested = true;
        if (g_pMainWindow)
            g_pMainWindow->onExitAppClicked();
        else
            QCoreApplication::quit();
    });

    // 4-7: proxy, names, style sheet, last PBX facts.
    applyProxyChoice();
    QCoreApplication::setApplicationName(QString::fromLatin1(tavelo::kApplicationName));
    applyStyleSheet(*app);
    loadPbxInfo();

    // 8-9: data folder and switches.
    PrepareDataFolder();
    const CommandLine commandLine = ParseCommandLine(QCoreApplication::arguments().mid(1));
    if (commandLine.developer)
        g_bDeveloperMode = true;

    // 10-11: translation and the print-to-fax entry.
    g_LanguagesPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavelo/lang");
    g_UserLanguagesPath = g_AppSettingsFolderPath + QStringLiteral("/lang");
    auto translator = std::make_unique<QTranslator>();
    loadTranslation(*translator, *app);
    installFaxPrinterEntry();

    // 12: second-instance mode.
    if (commandLine.sendFax)
        return SendFaxToRunningInstance(commandLine.faxDocumentName, commandLine.faxFilePath);
    // A plug-in request goes to the running copy; a URL too, and when no copy
    // runs, this one starts and handles the URL itself. Started again while a
    // copy runs, the running copy's window comes to the front (also from a
    // minimised or hidden state), and this one ends. A copy that is busy gets
    // the link or the request once it is free; this start never becomes a
    // second client beside it.
    QStringList startUrls;
    if (commandLine.handOff.value(0) == QLatin1String("outlook_call")) {
        SendToRunningInstance(commandLine.handOff.at(0), commandLine.handOff.at(1), commandLine.handOff.at(2));
        return 0;
    }
    const QString link = commandLine.handOff.isEmpty() ? QString() : commandLine.handOff.at(1);
    switch (HandOverToRunningCopy(link, LocalServer::kHandOverPatienceMs, &startUrls)) {
    case HandOverOutcome::Delivered:
    case HandOverOutcome::End: return 0;
    case HandOverOutcome::BecomeClient: break;
    }

    // 13-18.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(static_cast<uint>(QDateTime::currentSecsSinceEpoch()));
    QT_WARNING_POP
    SetSettingsValue(QStringLiteral("app_info"), AppInfo());
    storeUploaderPath();
    if (!commandLine.nativeCrashHandler)
        CrashHandler::instance()->Init(g_AppSettingsFolderPath + QStringLiteral("/minidumps"));
    SetSettingsValue(QStringLiteral("InstallDir"), QCoreApplication::applicationDirPath());
    SetSettingsValue(QStringLiteral("binary_name"), displayName());
    SetSettingsValue(QStringLiteral("app_name"), displayName());
    Log(QStringLiteral("Tavelo started. Version: %1, Build: %2, Rev: %3")
            .arg(QString::fromLatin1(tavelo::kVersion), QString::number(BUILD_NUMBER),
                 QString::fromLatin1(tavelo::kRevision)),
        LogInfo);
    if (sandboxOff)
        Log(QStringLiteral("Running as root: the web engine's sandbox is switched off."), LogWarning);

    // 19: the diagnostic log and its window, so every later step can trace to it.
    // The window itself is made when it is first opened (DebugInfoDialog::Shared):
    // the hub keeps every channel meanwhile.
    auto diagnosticLog = std::make_unique<DiagnosticLog>();

    // Secrets an earlier version left in the settings file go into the
    // keyring now, not only when something happens to read them.
    MoveSecretsIntoKeyring();

    // 20-22: agreement, shared configuration, profile check.
    if (!RunStartChecks(ShowAgreement, DefaultProfileCheckHooks())) {
        freeUploaderPath();
        return 0;
    }

    // 23-24: role and static tables.
    gEdition = DecideEdition(commandLine);
    qnpapi::init();
    EnvVars::init();
    KVT::init();
    PhoneUtils::init();

    int exitCode = 0;
    {
        // 25: the singletons, then what connects the windows to the engines
        // built after them, and the windows that answer the session's questions.
        Singletons singletons;
        ConnectWindows();
        SessionDialogs sessionDialogs;
        SessionPrompts::Install(&sessionDialogs);
        GooglePermissionsWindows googlePermissions;
        singletons.contacts.SetPermissionsPrompt(&googlePermissions);
        // The windows' side of the call model: notifications (the dialling
        // prompts are the phone window's, see the singletons).
        singletons.phone.SetNotifier(&singletons.mainWindow);
        singletons.callEvents.SetNotifier(&singletons.mainWindow);
        // The softphone's video goes to the video window.
        singletons.softphone.SetVideoPresenter(&singletons.video);

        // 26-31.
        // (SDL, for video, is opened when video is first needed.)
        singletons.server.jabberClient()->ConnectDiagnosticLog(diagnosticLog.get());
        // The local server's calls and contact look-ups reach the call model and the contact store.
        const LocalServer::Hooks localHooks = singletons.LocalServerHooks();
        LocalServer localServer(LocalServerPath(), localHooks);
        // Another copy that came up while this one was starting has the
        // socket: this start hands it over and ends, rather than run beside it.
        bool handedOver = false;
        if (localServer.AnotherCopyAnswers()) {
            handedOver = true;
            const QStringList requests = startUrls.isEmpty() ? QStringList{QString()} : startUrls;
            for (const QString &url : requests)
                handedOver = HandOverToRunningCopy(url) != HandOverOutcome::BecomeClient && handedOver;
        }
        ConnectLocalServer(localServer);
        for (const QString &url : qAsConst(startUrls))
            QTimer::singleShot(0, &localServer, [&localServer, url] { localServer.HandleUrl(url); });
        // The modules follow the PBX's feature switches, known once a log-in is complete.
        QObject::connect(&singletons.server, &Server::loginFinished, &singletons.moduleBar,
                         [&singletons] { singletons.moduleBar.updateModules(); });
        // The module windows' levels, which the desktop layer re-applies when the application is activated.
        auto *desktop = dynamic_cast<LinuxDesktopIntegration *>(DesktopIntegration::instance());
        if (desktop)
            desktop->SetModuleWindowsHook([](bool raise) {
                for (QTaveloDialog *dialog : gModuleWindowManager->GetVisibleModuleDialogs()) {
                    if (raise)
                        dialog->raise();
                    dialog->UpdateAlwaysOnTop();
                }
                if (raise)
                    g_pMainWindow->raise();
            });
        const auto dropModuleWindowsHook = qScopeGuard([desktop] {
            if (desktop)
                desktop->SetModuleWindowsHook({});
        });
        // The desktop's audio devices come and go: the softphone's list follows.
        AudioDeviceWatcher audioDevices;
        QObject::connect(&audioDevices, &AudioDeviceWatcher::audioDevicesChanged, g_pMainWindow,
                         &MainWindow::onAudioDevicesChanged);
        if (!handedOver) {
            g_pChatWindow->onStartup();
            g_pMainWindow->show();
            g_pMainWindow->RepositionModuleWindows();
            g_pMainWindow->UpdateApplicationIcon();
            doStartupInitialization();
        }

        // The libraries started since may have set handlers of their own.
        signalWatcher.Reinstall();

        // 32: the event loop (not entered when a termination signal came
        // while starting: a quit before the loop runs would be lost).
        exitCode = terminationRequested || handedOver ? 0 : app->exec();

        // Shut-down.
        CocoaInitializer::Uninitialize();
        g_pMainWindow->onExitAppClicked();
        g_pMainWindow->onLogoutTimer();
        if (gRestartApp)
            QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
        freeUploaderPath();
        if (g_pImageLoader)
            g_pImageLoader->FreeResources();
        SessionPrompts::Install(nullptr);
        singletons.softphone.SetVideoPresenter(nullptr);
    }
    delete g_pDebugInfoDialog;
    diagnosticLog.reset();
    translator.reset();
    app.reset();
    cocoa.reset();
    return exitCode;
}

} // namespace startup

/*
 * Runs the main window: one stacked widget switches between the login page and the contacts page,
 * and which page is current decides whether the user counts as logged in. Signals of the PBX
 * client bring the contacts page up after a login and take the session down on a log-out, which
 * may start the login page's re-login series. Menu and tray actions store a setting first and then
 * pass the change to the panel or chat window through the small panel functions, which do nothing
 * while those windows do not exist. Whatever changes a count or a state ends in
 * UpdateApplicationIcon(), which gathers a snapshot, has the tray state computed from it and
 * applies the result to the summary line, menus, badge and icon. Module windows follow this window
 * when it moves, hides or is minimised.
 */
#include "ui/mainwindow/mainwindow.h"

#include "core/base/application.h"
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/desktophelpers.h"
#include "core/base/diagnosticlog.h"
#include "core/base/envvars.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/desktop/cocoainitializer.h"
#include "core/desktop/desktopintegration.h"
#include "core/base/msgbox.h"
#include "core/base/networkaccessmanager.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "core/base/settingsmanager.h"
#include "core/sip/softphone.h"
#include "core/base/sharedconfig.h"
#include "core/sms/sms.h"
#include "core/base/updater.h"
#include "core/base/placedmessagebox.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/phonedialog.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/privacydialog.h"
#include "ui/common/laterwindows.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/refusallines.h"
#include "ui/common/webview.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/browseraddonsdialog.h"
#include "ui/mainwindow/debuginfodialog.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/updatedialog.h"
#include "ui/modules/oscdialog.h"
#include "ui/modules/personaldialer.h"
#include "ui/modules/videophonedialog.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/wizard/editiondialog.h"
#include "ui/wizard/sharedconfigdialog.h"
// The voicemail and fax windows the panel opens.
#include "ui/fax/faxviewdialog.h"
#include "ui/voicemail/voicemaildialog.h"
#include "ui/preferences/aboutdialog.h"
#include "ui/preferences/preferencesdialog.h"

// Qt
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaType>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>
#include <QVariant>

// Set at the start of the constructor and cleared by the destructor of the same window, so code
// that runs outside that span must expect null.
MainWindow *g_pMainWindow = nullptr;

namespace {

// Holds the replacement tray test in a function-local static, so it exists from the first use
// whatever the order of static initialisation. An empty function means that no replacement was
// set.
std::function<bool()> &TrayCheck()
{
    static std::function<bool()> check;
    return check;
}

// The replacement test wins when one is set, otherwise Qt is asked. The answer is taken anew on
// each call because a tray can appear or vanish while the program runs; closeEvent() depends on
// the current answer.
bool HasSystemTray()
{
    return TrayCheck() ? TrayCheck()() : QSystemTrayIcon::isSystemTrayAvailable();
}

// The application signal, a click on the tray icon and a click on a notification all end in
// macApplicationActivated(); calls closer together than this count as one.
constexpr int kActivationDebounceMs = 500;
// Waiting time after the last accepted device notification before the softphone refreshes its
// devices.
constexpr int kAudioDevicesDebounceMs = 1500;
// OnBlinkTrayIconTimer() counts two ticks as one second, so this value and that division belong
// together. With 250 ms here a blink set to 2 minutes would end after 1.
constexpr int kBlinkIntervalMs = 500;
// Call::state of an incoming call that rings.
constexpr int kCallStateRingIn = 1;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// The application icon.
QIcon applicationIcon()
{
    return QIcon(QStringLiteral(":/app/app.png"));
}

} // namespace

// Builds the window in an order that later steps depend on: pages before the signals that watch
// them, the window level before the geometry, and the tray icon before its menu is attached. With
// ContactsPage::WithWindow the contacts page is made here; otherwise BuildContactsView() makes it
// when it is first needed.
MainWindow::MainWindow(QWidget *parent, ContactsPage contactsPage)
    : QMainWindow(parent)
{
    // The global comes first: the pages wire the window's actions while they are built.
    g_pMainWindow = this;
    ui.setupUi(this);

    // The menu bar stays in the window: Linux desktops have no global
    // application menu bar to hand it to.

    setWindowTitle(tr("%1 - %2 edition").arg(displayName(), GetEditionName(-1)));
    setWindowIcon(applicationIcon());

    // The overload without arguments is chosen on purpose: triggered carries a checked flag, and
    // the other overload would take it as its manual argument.
    connect(ui.actionLogOut, &QAction::triggered, this, qOverload<>(&MainWindow::LogOut));
    connect(ui.actionExit, &QAction::triggered, this, &MainWindow::onExitAppClicked);
    connect(ui.actionExitTray, &QAction::triggered, this, &MainWindow::onExitAppClicked);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &MainWindow::onAboutToQuit);
    connect(ui.actionDebugInfo, &QAction::triggered, this, &MainWindow::onDebugInfoClicked);
    connect(ui.actionPrivacyList, &QAction::triggered, this, &MainWindow::onShowPrivacyList);
    // History > Chat: the chat-history window, its list refreshed for this opening.
    connect(ui.actionChatHistory, &QAction::triggered, this, [] {
        // The chat-history window belongs to the windows built late, so it is built now if that
        // has not happened yet. The pointer is still tested afterwards.
        laterwindows::BuildNow();
        if (!g_pChatHistoryWindow)
            return;
        g_pChatHistoryWindow->LoadUsers(true);
        g_pChatHistoryWindow->show();
        g_pChatHistoryWindow->activateWindow();
    });
    connect(ui.actionSharedConfiguration, &QAction::triggered, this, &MainWindow::onSharedConfigurationClicked);
    connect(ui.actionGetBrowserAddons, &QAction::triggered, this, &MainWindow::getBrowserAddons);
    connect(ui.actionSetupEdition, &QAction::triggered, this, &MainWindow::OnSetupEditionClicked);
    connect(ui.actionPreferences, &QAction::triggered, this, &MainWindow::onPreferencesClicked);
    connect(ui.actionPreferences_2, &QAction::triggered, this, &MainWindow::onPreferencesClicked);
    connect(ui.actionHelp, &QAction::triggered, this, &MainWindow::onHelpClicked);
    connect(ui.actionCheckForUpdates, &QAction::triggered, this, &MainWindow::onCheckForUpdates);
    connect(ui.actionSubmitFeedback, &QAction::triggered, this, &MainWindow::onSendFeedback);
    connect(ui.actionAbout, &QAction::triggered, this, &MainWindow::onAboutclicked);
    connect(ui.actionCallTray, &QAction::triggered, this, &MainWindow::onCallClicked);
    connect(ui.actionShowOnlyOnlineUsers, &QAction::triggered, this, &MainWindow::onShowOnlineUsersClicked);
    connect(ui.actionDisplayNumbersInListView, &QAction::triggered, this, &MainWindow::onDisplayNumbersInListView);
    connect(ui.actionListView, &QAction::triggered, this, &MainWindow::OnViewModeClicked);
    connect(ui.actionGridView, &QAction::triggered, this, &MainWindow::OnViewModeClicked);
    connect(ui.actionSortContactsByStatus, &QAction::triggered, this, &MainWindow::OnSortContactsClicked);
    connect(ui.actionSortContactsAlphabetically, &QAction::triggered, this, &MainWindow::OnSortContactsClicked);

    // Clears out the pages that came with the form. removeWidget() only takes a page out of the
    // stack without deleting it, and the next page moves to index 0, so the loop ends when the
    // count reaches 0.
    while (ui.stackedWidget->count() > 0)
        ui.stackedWidget->removeWidget(ui.stackedWidget->widget(0));
    m_loginView = new LoginView(ui.stackedWidget);
    ui.stackedWidget->addWidget(m_loginView);
    if (contactsPage == ContactsPage::WithWindow)
        BuildContactsView();
    // The engines ask whether the user is logged in: they learn it from the page shown.
    connect(ui.stackedWidget, &QStackedWidget::currentChanged, this, [this] { SetLoggedIn(IsLoggedIn()); });

    // The check marks are set from the settings with setChecked(), which does not emit triggered.
    // The handlers connected above therefore do not run and nothing is written back during
    // start-up.
    ui.actionSortContactsByStatus->setChecked(SettingsManager::bSortContactsByStatus);
    ui.actionSortContactsAlphabetically->setChecked(!SettingsManager::bSortContactsByStatus);
    ui.actionShowOnlyOnlineUsers->setChecked(
        GetSettingsValue(QStringLiteral("show_only_online_users"), 1).toInt() == 1);
    ui.actionDisplayNumbersInListView->setChecked(
        GetSettingsValue(QStringLiteral("display_user_numbers_in_listview"), 0).toInt() != 0);
    // The window filters its own events; eventFilter() lets events of other objects pass.
    installEventFilter(this);

    // The level before the first show, so that bringing the window to the front
    // later changes nothing (a change of its level makes its native window
    // again, and a click on it in that moment is lost); and before the place is
    // restored, which a change of the window's flags would shift by its frame.
    UpdateAlwaysOnTop();

    // The size is applied before the position because centring reads width() and height(). Without
    // a stored geometry the window is centred, otherwise restoreGeometry() overrides the size set
    // here. An invalid stored size falls back to 430 by 730.
    const QSize size = GetSettingsValue(QStringLiteral("app_size_2"), QSize(430, 730)).toSize();
    resize(size.isValid() ? size : QSize(430, 730));
    const QByteArray geometry = GetSettingsValue(QStringLiteral("geometry")).toByteArray();
    const QByteArray state = GetSettingsValue(QStringLiteral("windowState")).toByteArray();
    if (geometry.isEmpty()) {
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            move((area.width() - width()) / 2, (area.height() - height()) / 2);
        }
    } else {
        restoreGeometry(geometry);
        if (!state.isEmpty())
            restoreState(state);
    }

    // The icon object is made even on a desktop without a tray and is then left hidden, so that
    // closeEvent() can show it if a tray turns up later.
    m_trayIcon = new QSystemTrayIcon(applicationIcon(), this);
    if (HasSystemTray())
        m_trayIcon->setVisible(true);
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &MainWindow::trayMessageClicked);
    // A click on the tray icon reopens the program, as a click on its Dock icon does.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click reopens the window. The context menu reports a different activation
        // reason and must not bring the window up as a side effect.
        if (reason == QSystemTrayIcon::Trigger)
            macApplicationActivated();
    });
    // The blink keeps its state as properties of the timer: "notifications" is the total seen at
    // the last update, "counter" the ticks of the running blink and "duration" its length in
    // seconds.
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    m_blinkTimer.setProperty("notifications", 0);
    m_blinkTimer.setProperty("counter", 0);
    m_blinkTimer.setProperty("duration", 0);
    connect(&m_blinkTimer, &QTimer::timeout, this, &MainWindow::OnBlinkTrayIconTimer);

    // The login page is put in front through the same path a log-out uses, so the actions that
    // need a session start out disabled.
    ShowLoginView();

    ui.menuTray->setDefaultAction(ui.actionShowApp);
    // The tray menu is designed as part of the menu bar but serves only as the tray icon's context
    // menu, so its menu bar entry is taken out. The menu itself stays alive.
    ui.menubar->removeAction(ui.menuTray->menuAction());
    m_trayIcon->setContextMenu(ui.menuTray);
    m_trayIcon->setToolTip(displayName());
    if (gApp)
        connect(gApp, &Application::macApplicationActivated, this, &MainWindow::macApplicationActivated);
    connect(ui.actionShowApp, &QAction::triggered, this, &MainWindow::OnShowHideApplication);
    ui.actionShowApp->setText(tr("Hide"));

    ui.menuAgent->menuAction()->setVisible(IsCallCenterEdition());

    // Registers the pointer type under its name so that signals carrying a QImage* can also be
    // delivered through queued connections.
    qRegisterMetaType<QImage *>("QImage*");
    // This property says who asked for a log-out: 1 means the user. onLogoutTimer() reads it and
    // sets it back to 0.
    ui.actionLogOut->setProperty("manual_logout", 0);
    // The exclusive group makes grid and list view alternatives. Both actions must be in it before
    // UpdateViewModeActions() ticks the stored one.
    auto *viewModes = new QActionGroup(this);
    viewModes->setExclusive(true);
    viewModes->addAction(ui.actionGridView);
    viewModes->addAction(ui.actionListView);
    UpdateViewModeActions();

    // Single shot, so that a restart by each accepted notification pushes the one refresh further
    // back.
    m_audioDevicesTimer.setSingleShot(true);
    m_audioDevicesTimer.setInterval(kAudioDevicesDebounceMs);
    connect(&m_audioDevicesTimer, &QTimer::timeout, this, &MainWindow::RefreshAudioDevices);
    ui.menubar->removeAction(ui.menuDots->menuAction());
}

// Only the window the global points to clears it and reports the user as logged out. Destroying
// another instance leaves the registered window's state alone.
MainWindow::~MainWindow()
{
    if (g_pMainWindow == this) {
        g_pMainWindow = nullptr;
        SetLoggedIn(false);
    }
}

// Makes the contacts page at most once and returns it. A page built after ConnectSignals() has run
// is wired here, and a page built before is wired by ConnectSignals(), so either order ends with a
// connected page.
ContactsView *MainWindow::BuildContactsView()
{
    if (m_contactsView)
        return m_contactsView;
    m_contactsView = new ContactsView(ui.stackedWidget);
    ui.stackedWidget->addWidget(m_contactsView);
    if (m_signalsConnected)
        m_contactsView->ConnectSignals();
    return m_contactsView;
}

// Links the window with the engines once they exist. Each engine is tested for null, and without a
// PBX client the method stops after the pages, the SMS core and the updater are linked.
void MainWindow::ConnectSignals()
{
    // The pages first: the contacts page is filled before it is shown.
    m_signalsConnected = true;
    m_loginView->ConnectSignals();
    if (m_contactsView)
        m_contactsView->ConnectSignals();
    // The SMS core's unread conversations and notices.
    if (g_pSMS) {
        connect(g_pSMS, &SMS::unreadChanged, this, &MainWindow::UpdateApplicationIcon, Qt::UniqueConnection);
        connect(g_pSMS, &SMS::notificationRequested, this, &MainWindow::showTrayIconMessage, Qt::UniqueConnection);
    }
    // A version the user asked for opens the update window.
    if (gUpdater)
        connect(gUpdater, &Updater::updateWindowRequested, this, &UpdateDialog::Offer);
    if (!g_pServer)
        return;
    // These signals drive the session: loginFinished brings up the contacts page, logOutRequired
    // and loggedOutRemotely take it down. Qt::UniqueConnection keeps a second call from adding
    // another link, which would run each handler twice per signal.
    connect(g_pServer, &Server::logOutRequired, this, qOverload<>(&MainWindow::LogOut), Qt::UniqueConnection);
    connect(g_pServer, &Server::loggedOutRemotely, this, &MainWindow::OnLoggedOutRemotely, Qt::UniqueConnection);
    connect(g_pServer, &Server::loginFinished, this, &MainWindow::ShowContactsView, Qt::UniqueConnection);
    connect(g_pServer, &Server::browserAddonsRequested, this, &MainWindow::getBrowserAddons, Qt::UniqueConnection);
    connect(g_pServer, &Server::showApplicationRequested, this, &MainWindow::OnShowApplicationRequested,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::notificationRequested, this, &MainWindow::showTrayIconMessage, Qt::UniqueConnection);
    connect(g_pServer, &Server::commandRefused, this, &MainWindow::ShowCommandRefusal, Qt::UniqueConnection);
    connect(g_pServer, &Server::chatLinkChanged, this, &MainWindow::UpdateApplicationIcon, Qt::UniqueConnection);
}

// Takes the log-out as one the user asked for, so a session ended from elsewhere does not start a
// re-login series. The message is set after the log-out because that is what brings the login form
// back to the front.
void MainWindow::OnLoggedOutRemotely(const QString &message)
{
    LogOut(true);
    m_loginView->ShowErrorMessage(message, false);
}

void MainWindow::OnShowApplicationRequested()
{
    ShowApplication(true, true);
}

// The presence entries as one list, so that showing, enabling and unticking treat them alike. A
// new presence action must be added here to be covered by the login and log-out paths.
QList<QAction *> MainWindow::PresenceActions() const
{
    return {ui.actionOnlineTray, ui.actionBusyTray, ui.actionDNDTray, ui.actionAwayTray, ui.actionOfflineTray};
}

// There is no separate flag: the state is the page in front. Code that needs the state from before
// a page switch must read it before switching, as onLogoutTimer() does.
bool MainWindow::IsLoggedIn() const
{
    return m_contactsView && ui.stackedWidget->currentWidget() == m_contactsView;
}

// ---------------------------------------------------------------------------
// Page switching

void MainWindow::ShowContactsView()
{
    // The connecting animation and a running re-login series end here. A series left running would
    // go on ticking although the session is up.
    m_loginView->StopConnectingAnimation();
    m_loginView->StopReconnectTimer();
    ui.actionLogOut->setEnabled(true);
    if (!m_contactsView) {
        // Start-up makes it with the windows left for later, and wires it.
        laterwindows::BuildNow();
        BuildContactsView();
    }
    // From here on IsLoggedIn() is true; the page change also emits currentChanged, which passes
    // the new state on through SetLoggedIn(). Steps that ask for the login state must come after
    // this line.
    ui.stackedWidget->setCurrentWidget(m_contactsView);
    m_contactsView->disableFeaturesOnLogin();
    // A feature counts as available unless a PBX client exists and reports it disabled, so without
    // a client nothing is hidden. Both branches set visibility, which brings entries back when the
    // next account has the feature.
    const bool chatOff = g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat);
    ui.actionPauseAgent->setVisible(!(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureAgentPause)));
    for (QAction *action : PresenceActions())
        action->setVisible(!chatOff);
    ui.actionPhoneDNDTray->setVisible(!(g_pServer && g_pServer->isFeatureDisabled(Server::FeaturePhoneDND)));
    ui.actionChatHistory->setVisible(!chatOff);
    const bool directoryOff = g_pServer && g_pServer->isFeatureDisabled(Server::FeatureDirectory);
    ui.actionListView->setVisible(!directoryOff);
    ui.actionGridView->setVisible(!directoryOff);
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
    for (QAction *action : PresenceActions())
        action->setEnabled(true);
    ui.actionCallTray->setEnabled(true);
    // Runs after the page switch because the tray snapshot includes IsLoggedIn(). Called earlier
    // it would still compute the logged-out state.
    UpdateApplicationIcon();
    if (g_pSennheiser)
        g_pSennheiser->SoftphoneLogin();
}

// Puts the window into its logged-out form. Besides being disabled, the presence entries are
// unticked, because CollectTrayInput() reads their check marks and a leftover tick would count for
// the next session.
void MainWindow::ShowLoginView()
{
    ui.actionLogOut->setEnabled(false);
    m_loginView->ShowLoginScreen();
    ui.stackedWidget->setCurrentWidget(m_loginView);
    ui.actionDebugInfo->setEnabled(true);
    for (QAction *action : PresenceActions()) {
        action->setEnabled(false);
        action->setChecked(false);
    }
    ui.actionCallTray->setEnabled(false);
    if (g_pSennheiser)
        g_pSennheiser->SoftphoneLogout();
}

// Ending the progress state returns to the form only when the login did not succeed. After a
// success the contacts page is already in front and is left there.
void MainWindow::SetLoginInProgress(bool inProgress)
{
    if (inProgress)
        m_loginView->ShowConnectingPage();
    else if (!IsLoggedIn())
        m_loginView->ShowLoginScreen();
}

// ---------------------------------------------------------------------------
// Log-out

void MainWindow::LogOut()
{
    // The personal dialer is told of every request.
    if (g_pPersonalDialer)
        g_pPersonalDialer->OnLogout();
    if (m_logOutRunning)
        return;
    m_logOutRunning = true;
    // The log-out runs through other objects and may end with this window destroyed. The guarded
    // pointer turns null in that case, and the flag is then not written.
    QPointer<MainWindow> self(this);
    if (IsLoggedIn() || m_loginView->IsConnecting()) {
        // The user's action is recognised by the sender: whether it was clicked or triggered from
        // LogOut(true), sender() is the action. When the PBX client's signal calls this slot, the
        // property stays as it was and the log-out counts as a connection error.
        if (sender() == ui.actionLogOut)
            ui.actionLogOut->setProperty("manual_logout", 1);
        onLogoutTimer();
    }
    if (self)
        m_logOutRunning = false;
}

// A manual log-out goes through the action instead of calling LogOut() directly, since only with
// the action as sender does LogOut() mark the request as the user's.
void MainWindow::LogOut(bool manual)
{
    if (manual)
        ui.actionLogOut->trigger();
    else
        LogOut();
}

// Takes the session down in a fixed order: module windows, phone, contacts page, PBX connection,
// then the page switch. It does nothing unless a session or a login attempt exists, and the
// running flag makes a nested call return at once.
void MainWindow::onLogoutTimer()
{
    if (!IsLoggedIn() && !m_loginView->IsConnecting())
        return;
    if (m_logoutTimerRunning)
        return;
    m_logoutTimerRunning = true;
    QPointer<MainWindow> self(this);
    // Both values are read before the teardown: the page switch below makes IsLoggedIn() false,
    // and the property is reset a few lines on.
    const bool wasLoggedIn = IsLoggedIn();
    const bool manual = ui.actionLogOut->property("manual_logout").toInt() == 1;
    const QString text =
        manual ? QStringLiteral("Logged out. User requested.") : QStringLiteral("Logged out due to connection error.");
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogGeneral(text, LogInfo);
    else
        Log(text, LogInfo);
    // Reset as soon as it was read. If it stayed 1, a later connection loss would pass for a
    // log-out by the user and no re-login series would start.
    ui.actionLogOut->setProperty("manual_logout", 0);
    if (gModuleWindowManager)
        gModuleWindowManager->CloseModuleDialogs();
    if (gPhone)
        gPhone->Uninitialize();
    if (m_contactsView)
        m_contactsView->OnLogout();
    if (g_pServer)
        g_pServer->Disconnect();
    // Destroyed during the teardown: no member may be touched any more, not even the running flag.
    if (!self)
        return;
    ShowLoginView();
    UpdateApplicationIcon();
    // A re-login series starts only for a session that was up and was lost. A log-out by the user,
    // or one that breaks off a login still connecting, starts none. The 0 asks for a random
    // period, 20 to 79 seconds.
    if (wasLoggedIn && !manual)
        m_loginView->StartReconnectTimer(0);
    m_logoutTimerRunning = false;
    // After a log-out by the user the password field is emptied unless the password is to be
    // remembered. After a lost connection it is kept, as the re-login needs it.
    if (manual)
        m_loginView->ResetPassword();
}

// ---------------------------------------------------------------------------
// Showing, hiding, activation

void MainWindow::ShowApplication(bool show, bool activate)
{
    if (show) {
        // The level is applied before the window is shown, since changing it on a visible window
        // makes the native window again.
        UpdateAlwaysOnTop();
        // showNormal() also brings back a minimised window, which show() alone would leave
        // minimised.
        showNormal();
        this->show();
        if (activate)
            QTaveloDialog::BringWindowToForeground(this);
        // Module windows return only for a logged-in user; the login page has none to show.
        if (IsLoggedIn() && gModuleWindowManager)
            gModuleWindowManager->ShowModuleDialogs(true);
        if (activate && gModuleWindowManager)
            gModuleWindowManager->ActivateFirstCallDialog();
        ui.actionShowApp->setText(tr("Hide"));
    } else {
        hide();
        if (gModuleWindowManager)
            gModuleWindowManager->ShowModuleDialogs(false);
        ui.actionShowApp->setText(tr("Show"));
    }
}

void MainWindow::OnShowHideApplication()
{
    ShowApplication(isHidden(), true);
}

void MainWindow::RepositionModuleWindows()
{
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

// Brings the program to the front and decides which window gets the focus: this one, or the chat
// window when that is open and no call needs attention.
void MainWindow::macApplicationActivated()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The absolute value matters when the system clock is set back. An hour back gives -3600000
    // ms, which without qAbs() would be below 500 and block activations until the clock had caught
    // up.
    if (m_lastActivation.isValid() && qAbs(m_lastActivation.msecsTo(now)) < kActivationDebounceMs)
        return;
    m_lastActivation = now;
    const bool chatVisible = g_pChatWindow && g_pChatWindow->isVisible();
    bool ringing = false;
    if (gPhone) {
        for (const Call *call : gPhone->callMap())
            ringing = ringing || call->state == kCallStateRingIn;
    }
    // True when there are calls and no chat message is waiting, so that calls come before a chat
    // window that has nothing new.
    const bool callsWithoutChat = gPhone && !gPhone->callMap().isEmpty() &&
                                  !(g_pChatWindow && g_pChatWindow->GetPendingNotifications() > 0);
    // The chat window keeps the front only if it is visible, nothing rings, and there is either no
    // call or a waiting message. Example: chat open, one established call, 2 messages pending:
    // ringing and callsWithoutChat are both false, so activate is false and the chat window comes
    // forward.
    const bool activate = !chatVisible || ringing || callsWithoutChat;
    ShowApplication(true, activate);
    if (!activate && IsLoggedIn() && g_pChatWindow) {
        g_pChatWindow->BringToFront();
        g_pChatWindow->ShowFirstPendingNotification();
        QPointer<ChatWindow> chat(g_pChatWindow);
        // Raised once more after 50 ms, when the showing of the main window has had time to
        // finish. The guarded pointer covers a chat window deleted in between, and the context
        // object drops the call if this window is gone.
        QTimer::singleShot(50, this, [chat]() {
            if (chat)
                chat->raise();
        });
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers are tested with a mask, so further keys held with Control do not matter.
        // close() leads to closeEvent(), which hides or minimises; returning true keeps the key
        // from being handled again.
        if (key->key() == Qt::Key_W && (key->modifiers() & Qt::ControlModifier)) {
            close();
            return true;
        }
        break;
    }
    // The call windows are placed relative to this window and have to be moved along with it.
    case QEvent::Move:
        if (gModuleWindowManager)
            gModuleWindowManager->PositionCallDialogs(false);
        break;
    case QEvent::WindowActivate: CocoaInitializer::SetModuleDialogNSWindowLevels(true); break;
    // Minimising hides the module windows and restoring shows them. closeEvent() relies on this on
    // a desktop without a tray, where it only minimises.
    case QEvent::WindowStateChange:
        if (gPhone && gModuleWindowManager)
            gModuleWindowManager->ShowModuleDialogs(!isMinimized());
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Replaces the tray test used by HasSystemTray(). An empty function brings back Qt's own answer.
// The replacement is shared by all windows, since it is not a member.
void MainWindow::SetTrayCheck(std::function<bool()> check)
{
    TrayCheck() = std::move(check);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignored in both cases, so that Qt does not close the window itself after this handler has
    // hidden or minimised it.
    event->ignore();
    // Closing only hides the window with its module windows, and the tray
    // icon brings it back; Quit ends the program. A desktop without a tray
    // would leave no way back to a hidden window: there closing minimises
    // it (the module windows follow the state change), and starting the
    // program again brings it to the front.
    if (HasSystemTray()) {
        m_trayIcon->setVisible(true);
        ShowApplication(false, true);
    } else {
        showMinimized();
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show starts a login. The window is shown again each time it comes back from
    // the tray, and that must not log a user in who has logged out.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    // When the PBX client requires an update, the update check takes the place of the automatic
    // login.
    if (QNClient::UpdateRequired) {
        if (gUpdater)
            gUpdater->checkForUpdates(true);
    } else {
        m_loginView->tryAutoLogin();
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; the form's texts are then set
    // again in the new language.
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Quitting, audio devices

void MainWindow::onExitAppClicked()
{
    // Marks any log-out that runs while the program ends as the user's, so that it is logged as
    // requested and starts no re-login series.
    ui.actionLogOut->setProperty("manual_logout", 1);
    QCoreApplication::quit();
}

void MainWindow::onAboutToQuit()
{
    // Read back by the constructor. The plain size is stored beside the geometry because it is
    // applied on its own when no geometry is available.
    SetSettingsValue(QStringLiteral("app_size_2"), size());
    SetSettingsValue(QStringLiteral("geometry"), saveGeometry());
    SetSettingsValue(QStringLiteral("windowState"), saveState());
    // The free-standing module windows: the camera window keeps its place;
    // the event loop that would delete them later is ending.
    if (g_pVideoPhoneDialog) {
        // Closed before it is deleted so that its close handling still runs; deleting alone would
        // send no close event.
        g_pVideoPhoneDialog->close();
        delete g_pVideoPhoneDialog;
    }
    delete g_pOSCDialog;
}

// Notes a possible change only. The refresh itself waits for the timer, and without a login or an
// initialised softphone there is nothing to refresh.
void MainWindow::onAudioDevicesChanged()
{
    // Bursts of device notifications end in one refresh 1.5 s after the
    // last; only a change in the number of devices the softphone set up with counts.
    if (!IsLoggedIn() || !gSoftphone || !gSoftphone->IsInitialized())
        return;
    if (PhoneUtils::GetAudioDeviceCount() == gSoftphone->m_nAudioDeviceCount)
        return;
    // Restarts the waiting time. Accepted notifications at 0, 400 and 900 ms lead to one refresh
    // at 2400 ms.
    m_audioDevicesTimer.stop();
    m_audioDevicesTimer.start();
}

void MainWindow::RefreshAudioDevices()
{
    m_audioDevicesTimer.stop();
    // Checked again because the user may have logged out, or the softphone may have been shut
    // down, while the timer was waiting.
    if (!IsLoggedIn() || !gSoftphone || !gSoftphone->IsInitialized())
        return;
    Log(QStringLiteral("Audio devices changed."), LogInfo);
    gSoftphone->RefreshAudioDevices();
}


// ---------------------------------------------------------------------------
// Contacts panel and chat window calls of the menus and the tray. The panel
// and the chat window do not offer these operations yet; each is reached from
// here only, so that it is connected in one place.

namespace panel {

/// Brings the users list to the front (the directory navigation label).
void SelectDirectory()
{
    if (g_pContactsView)
        g_pContactsView->showDirectory();
}
/// Applies "show_only_online_users" to the users list.
void HideOfflineUsers()
{
    if (g_pContactsView && IsLoggedIn())
        g_pContactsView->UpdateUsers();
}
/// The row painter shows the users' numbers.
void SetDisplayNumbers(bool show)
{
    if (g_pContactsView)
        g_pContactsView->SetDisplayNumbers(show);
}
/// Repaints the users list (the row painter's number setting changed).
void RepaintUsers()
{
    if (g_pContactsView)
        g_pContactsView->RepaintLists();
}
// Called when the list view is chosen, after "grid_view3" was written as 0 and before
// UpdateGridModeSettings() applies the new mode.
void UpdateListViewSize()
{
    if (g_pContactsView)
        g_pContactsView->UpdateListViewSize();
}
/// Applies "grid_view3" to the panel and its grid page.
void UpdateGridModeSettings()
{
    if (g_pContactsView)
        g_pContactsView->UpdateGridModeSettings();
}
/// Sorts the users and favourites lists by the current order.
void SortUsersAndFavorites()
{
    if (!g_pContactsView)
        return;
    g_pContactsView->UpdateUsers();
    g_pContactsView->UpdateFavorites();
}
// Opens nothing by itself when the panel has not been built; onShowMissedCallsClicked() brings the
// window forward first.
void ShowMissedCalls()
{
    if (g_pContactsView)
        g_pContactsView->ShowMissedCalls();
}
// Reached from the voicemail entry of the notifications menu, without bringing the main window
// forward.
void ShowVoicemailDialog()
{
    if (g_pContactsView)
        g_pContactsView->showVoicemailDialog();
}
// Reached from the fax entry of the notifications menu, likewise without showing the main window.
void ShowFaxHistoryDialog()
{
    if (g_pContactsView)
        g_pContactsView->showFaxHistoryDialog();
}
// The SMS window is separate from the panel, so this one depends on the SMS module's own pointer.
void ShowSmsWindow()
{
    if (g_pSmsModuleWidget)
        g_pSmsModuleWidget->Show();
}
/// The panel's summary line.
void SetNotificationLabel(const QString &text, int total, int kind)
{
    if (g_pContactsView)
        g_pContactsView->SetNotificationLabel(text, total, kind);
}
/// Whether a fax arrived that was not looked at yet.
bool NewFaxReceived()
{
    return g_pContactsView && g_pContactsView->IsNewFaxReceived();
}
/// The panel's pause-reason menu, when it has one.
QMenu *PauseReasonsMenu()
{
    return g_pContactsView ? g_pContactsView->GetPauseReasonsMenu() : nullptr;
}
/// One entry per unread chat message: the sender's extension or the room's name.
QStringList PendingChatSenders()
{
    return g_pChatWindow ? g_pChatWindow->GetPendingUsersNotifications() : QStringList();
}
/// Opens the conversation of a notifications-menu entry.
void SelectConversation(const QString &extensionOrRoom)
{
    if (g_pChatWindow)
        g_pChatWindow->SelectConversation(extensionOrRoom, false);
}
/// Unread SMS conversations, 0 while SMS is off.
int UnreadSms()
{
    return g_pSMS && g_pSMS->isEnabled() ? g_pSMS->getUnreadCount() : 0;
}
/// Whether the own agent is paused.
bool AgentPaused(const Agent *agent)
{
    return agent && agent->paused;
}
/// The licence number the PBX reported at log-in.
QString PbxLicence()
{
    return GetSettingsValue(QStringLiteral("pbx_license")).toString();
}

} // namespace panel

// ---------------------------------------------------------------------------
// View options and commands

void MainWindow::UpdateViewModeActions()
{
    const bool grid = GetSettingsValue(QStringLiteral("grid_view3"), 0).toInt() != 0;
    ui.actionGridView->setChecked(grid);
    ui.actionListView->setChecked(!grid);
}

// Only level 2 keeps the main window itself on top. The visible module windows are asked to apply
// the setting on their own terms, so other levels can still matter to them.
void MainWindow::UpdateAlwaysOnTop()
{
    const int level = GetSettingsValue(QStringLiteral("always_on_top"), 0).toInt();
    QTaveloDialog::SetAlwaysOnTop(this, level == 2);
    if (gPhone && gModuleWindowManager) {
        for (QTaveloDialog *dialog : gModuleWindowManager->GetVisibleModuleDialogs())
            dialog->UpdateAlwaysOnTop();
    }
}

// For callers other than the menu. setChecked() does not emit triggered, so the handler is called
// by hand, and the early return avoids a needless write and refresh when nothing changes.
void MainWindow::UpdateOnlineUsersOption(bool onlyOnline)
{
    if (ui.actionShowOnlyOnlineUsers->isChecked() == onlyOnline)
        return;
    ui.actionShowOnlyOnlineUsers->setChecked(onlyOnline);
    onShowOnlineUsersClicked();
}

void MainWindow::setDebugInfoVisible(bool visible)
{
    Q_UNUSED(visible)
}

void MainWindow::onShowOnlineUsersClicked()
{
    SetSettingsValue(QStringLiteral("show_only_online_users"), ui.actionShowOnlyOnlineUsers->isChecked() ? 1 : 0);
    panel::HideOfflineUsers();
    // The users list comes to the front only when the user clicked the menu entry, not when
    // UpdateOnlineUsersOption() changed the option.
    if (sender() == ui.actionShowOnlyOnlineUsers)
        panel::SelectDirectory();
}

void MainWindow::onDisplayNumbersInListView()
{
    const bool show = ui.actionDisplayNumbersInListView->isChecked();
    SetSettingsValue(QStringLiteral("display_user_numbers_in_listview"), show ? 1 : 0);
    // The painter gets the new value before the lists are repainted; the other way round the
    // repaint would still use the old one.
    panel::SetDisplayNumbers(show);
    panel::SelectDirectory();
    panel::RepaintUsers();
}

// Any sender other than the grid action selects the list view. The setting is written first
// because UpdateGridModeSettings() applies what is stored.
void MainWindow::OnViewModeClicked()
{
    QObject *from = sender();
    if (from == ui.actionGridView) {
        SetSettingsValue(QStringLiteral("grid_view3"), 1);
    } else {
        SetSettingsValue(QStringLiteral("grid_view3"), 0);
        panel::UpdateListViewSize();
    }
    panel::UpdateGridModeSettings();
    if (from == ui.actionGridView || from == ui.actionListView)
        panel::SelectDirectory();
}

void MainWindow::OnSortContactsClicked()
{
    QObject *from = sender();
    SettingsManager::bSortContactsByStatus = from == ui.actionSortContactsByStatus;
    SetSettingsValue(QStringLiteral("sort_contacts_by_status"), SettingsManager::bSortContactsByStatus ? 1 : 0);
    // Both marks are set explicitly, so exactly one is ticked afterwards. A click on the entry
    // that is already ticked could otherwise untick it.
    ui.actionSortContactsByStatus->setChecked(SettingsManager::bSortContactsByStatus);
    ui.actionSortContactsAlphabetically->setChecked(!SettingsManager::bSortContactsByStatus);
    // Without a login there are no lists to sort; the stored order is used when they are filled.
    if (IsLoggedIn())
        panel::SortUsersAndFavorites();
    if (from == ui.actionSortContactsByStatus || from == ui.actionSortContactsAlphabetically)
        panel::SelectDirectory();
}

void MainWindow::onDebugInfoClicked()
{
    if (!DebugInfoDialog::bGenerateDebugInfo) {
        MsgBoxInformation(tr("Diagnostic Logs are disabled. You can enable this option in Settings dialog."),
                          QMessageBox::Ok, displayName());
        return;
    }
    // One shared window is used for every opening, so a window that is already open is raised
    // instead of a second one being made.
    DebugInfoDialog *window = DebugInfoDialog::Shared();
    window->show();
    window->raise();
}

// Three cases in order: with shared configuration the edition cannot be changed, a logged-in user
// gets the dialog at once, and otherwise a login is started that only fetches the roles.
void MainWindow::OnSetupEditionClicked()
{
    if (SharedConfig::IsEnabled()) {
        MsgBoxInformation(tr("This option is not accessible in Shared Configuration mode. For more information "
                             "please contact your Administrator."),
                          QMessageBox::Ok, displayName());
        return;
    }
    if (IsLoggedIn()) {
        EditionDialog dialog(false, this);
        dialog.exec();
        return;
    }
    MsgBoxInformation(tr("Application needs to login to your account in order to change edition. Press OK to "
                         "continue."),
                      QMessageBox::Ok, displayName());
    // Must be set before OnLogin(), which takes over the request when the login starts. Set
    // afterwards, it would miss this login and apply to the next one.
    LoginView::m_bChangeEditionLoginRequest = true;
    m_loginView->OnLogin();
}

void MainWindow::onHelpClicked()
{
    // The support page is a setting of the installation; without one (or
    // with something that is no web page) the user is told why nothing opens.
    const QUrl page(GetSettingsValue(QStringLiteral("support_page_url"), QString()).toString().trimmed());
    const QString scheme = page.scheme().toLower();
    // An address typed without a scheme is read as a path and has an empty host, so it ends in the
    // message too, as do an empty setting and schemes other than http and https.
    if (!page.isValid() || page.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        MsgBoxInformation(tr("No support page is set up for this installation of %1.").arg(displayName()),
                          QMessageBox::Ok, displayName());
        return;
    }
    OpenLinkInDefaultApplication(page.toString(QUrl::FullyEncoded), true);
}

void MainWindow::onCheckForUpdates()
{
    if (gUpdater)
        gUpdater->checkForUpdates(true);
}

void MainWindow::onAboutclicked()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::onPreferencesClicked()
{
    PreferencesDialog::Open(PreferencesDialog::OpenGeneral);
}

void MainWindow::onSharedConfigurationClicked()
{
    SharedConfigDialog dialog(this);
    dialog.exec();
}

void MainWindow::onShowPrivacyList()
{
    // The block and hide lists, reviewed in a dialog made for this opening.
    PrivacyDialog dialog(this);
    dialog.exec();
}

// The window comes forward before the dial window opens, because the module windows are shown and
// placed along with it.
void MainWindow::onCallClicked()
{
    ShowApplication(true, true);
    if (gModuleWindowManager)
        gModuleWindowManager->ShowPhoneDialog(true);
}

// ---------------------------------------------------------------------------
// Tray, application icon and notifications

namespace {

// The colours are indexed by the numeric value of TrayIcon, so the array needs one entry per value
// in the order of the enumeration. A new state without a colour would read past the end.
QIcon trayIconImage(TrayIcon icon)
{
    // The tray pictures are drawn: a coloured disc per state.
    static const QColor colours[] = {QColor(0x3C, 0xB3, 0x71), QColor(0xE0, 0x8E, 0x0B), QColor(0xC0, 0x39, 0x2B),
                                     QColor(0xF1, 0xC4, 0x0F), QColor(0x95, 0xA5, 0xA6), QColor(0x15, 0x88, 0xC9)};
    QPixmap drawn(16, 16);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[int(icon)]);
    painter.drawEllipse(1, 1, 14, 14);
    // Painting has to end before the pixmap is handed to the icon, as a pixmap must not be copied
    // while a painter is active on it.
    painter.end();
    return QIcon(drawn);
}

} // namespace

// Gathers everything the tray state depends on into one value, so that ComputeTrayState() can work
// from it without asking the windows. Whatever does not exist yet keeps the default of TrayInput.
TrayInput MainWindow::CollectTrayInput() const
{
    TrayInput in;
    // The count and the menu's chat entries come from the same list.
    in.chatSenders = panel::PendingChatSenders();
    in.chat = in.chatSenders.size();
    if (m_contactsView) {
        in.missed = m_contactsView->GetMissedCalls();
        in.voicemail = m_contactsView->GetVoicemailCount();
    }
    in.fax = panel::NewFaxReceived();
    in.sms = panel::UnreadSms();
    in.loggedIn = IsLoggedIn();
    in.chatDisconnected = g_pServer && g_pServer->IsJabberDisconnected();
    in.dndChecked = ui.actionDNDTray->isChecked();
    in.awayChecked = ui.actionAwayTray->isChecked();
    in.busyChecked = ui.actionBusyTray->isChecked();
    in.phoneDND = gPhone && gPhone->IsPhoneDND();
    in.agentRole = IsCallCenterEdition();
    if (in.agentRole && g_CallCenterManager) {
        // Agents are looked up by the prefix and the stored number: number 1001 becomes
        // Agent/1001. If no such agent is found, the agent fields keep their defaults.
        const QString ownId = QStringLiteral("Agent/") + GetSettingsValue(QStringLiteral("agent_number")).toString();
        if (const Agent *agent = g_CallCenterManager->FindAgent(ownId)) {
            in.agentKnown = true;
            in.agentLoggedIn = agent->login_type != qnpapi::AgentLoggedOff;
            in.agentPaused = panel::AgentPaused(agent);
        }
    }
    QMenu *reasons = panel::PauseReasonsMenu();
    in.pauseReasons = reasons && !reasons->actions().isEmpty();
    // Passed as a function so that a name is looked up only for an entry that needs it. An unknown
    // extension, or no PBX client, gives an empty name.
    in.userName = [](const QString &extension) {
        const User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
        return user ? user->GetName(false) : QString();
    };
    return in;
}

// The state is recorded even while there is no icon object, so m_trayIconShown tells what should
// be visible.
void MainWindow::SetTrayIcon(TrayIcon icon)
{
    m_trayIconShown = icon;
    if (m_trayIcon)
        m_trayIcon->setIcon(trayIconImage(icon));
}

// The one place where counts and states become visible. It can be called at any time and as often
// as wanted, because it works out everything anew; only the blink depends on the previous call,
// through the stored total.
void MainWindow::UpdateApplicationIcon()
{
    const TrayState state = ComputeTrayState(CollectTrayInput());
    m_trayState = state;

    // The summary line and the menu's title.
    panel::SetNotificationLabel(state.summary, state.total, state.kind);
    ui.menuNotifications->setTitle(state.summary);
    RebuildNotificationsMenu(state);

    // Agent entries.
    if (IsCallCenterEdition()) {
        ui.menuAgent->setEnabled(state.agentMenuEnabled);
        ui.actionPauseAgent->setText(state.pauseText);
        // The reasons menu is attached only when the state asks for it. Null detaches it, and the
        // entry then acts as a plain command.
        ui.actionPauseAgent->setMenu(state.pauseSubmenu ? panel::PauseReasonsMenu() : nullptr);
        ui.actionPauseAgent->setEnabled(state.pauseEnabled);
    }

    DesktopIntegration::instance()->SetBadge(state.badge);
    if (m_trayIcon)
        m_trayIcon->setToolTip(state.toolTip);
    ui.menuNotifications->setEnabled(state.notificationsEnabled);

    // Example with a stored total of 2: a new total of 3 starts the blink from the beginning, even
    // if one is running. A total of 2 or 1 starts none and shows the notification icon unless a
    // blink is running; an agent note sets that icon in any case.
    if (state.pending) {
        // Blink when the total rose; a running blink is left alone.
        if (state.total > m_blinkTimer.property("notifications").toInt()) {
            m_blinkTimer.setProperty("counter", 0);
            const int minutes = GetSettingsValue(QStringLiteral("blink_duration"), QStringLiteral("2")).toInt();
            m_blinkTimer.setProperty("duration", minutes * 60);
            m_blinkTimer.start(kBlinkIntervalMs);
            SetTrayIcon(TrayIcon::Notification);
        } else if (!m_blinkTimer.isActive() || !state.agentNote.isEmpty()) {
            SetTrayIcon(TrayIcon::Notification);
        }
        // Stored when the total falls as well. After 2, 1, 2 the last step counts as a rise and
        // blinks again.
        m_blinkTimer.setProperty("notifications", state.total);
    } else {
        // Nothing pending, or logged out.
        m_blinkTimer.stop();
        // Back to 0, so that the first notice after a quiet time or a new login counts as a rise.
        m_blinkTimer.setProperty("notifications", 0);
        SetTrayIcon(state.icon);
    }
}

// Builds the menu from nothing on each update. clear() deletes the old entries along with their
// connections, so no pointer to an entry may be kept across updates.
void MainWindow::RebuildNotificationsMenu(const TrayState &state)
{
    ui.menuNotifications->clear();
    for (const TrayMenuEntry &entry : state.entries) {
        if (entry.kind == TrayMenuEntry::Separator) {
            ui.menuNotifications->addSeparator();
            continue;
        }
        QAction *action = ui.menuNotifications->addAction(entry.text);
        action->setShortcut(QKeySequence());
        switch (entry.kind) {
        case TrayMenuEntry::MissedCalls:
            connect(action, &QAction::triggered, this, &MainWindow::onShowMissedCallsClicked);
            break;
        case TrayMenuEntry::Voicemail:
            connect(action, &QAction::triggered, this, [] { panel::ShowVoicemailDialog(); });
            break;
        case TrayMenuEntry::Fax:
            connect(action, &QAction::triggered, this, [] { panel::ShowFaxHistoryDialog(); });
            break;
        case TrayMenuEntry::Sms:
            connect(action, &QAction::triggered, this, [] { panel::ShowSmsWindow(); });
            break;
        case TrayMenuEntry::Chat:
            // The handler is shared by all chat entries and finds the extension or room name in
            // this property of its sender.
            action->setProperty("ext", entry.ext);
            connect(action, &QAction::triggered, this, &MainWindow::onShowIMConversation);
            break;
        // Not reached, since separators are dealt with before the switch.
        case TrayMenuEntry::Separator: break;
        }
    }
}

// Alternates the two icons, starting with the online one. With a blink duration of 2 minutes the
// property is 120, and the tick that makes counter + 1 equal to 240 ends the blink after 240 times
// 500 ms, that is 120 seconds.
void MainWindow::OnBlinkTrayIconTimer()
{
    const int counter = m_blinkTimer.property("counter").toInt();
    SetTrayIcon(counter % 2 == 1 ? TrayIcon::Notification : TrayIcon::Online);
    m_blinkTimer.setProperty("counter", counter + 1);
    if ((counter + 1) / 2 >= m_blinkTimer.property("duration").toInt()) {
        m_blinkTimer.stop();
        // The timer is already stopped and the total has not risen, so this update leaves the
        // notification icon standing while something is pending instead of starting a new blink.
        UpdateApplicationIcon();
    }
}

void MainWindow::showTrayIconMessage(const QString &title, const QString &text, const QString &extension, int msecs,
                                     QSystemTrayIcon::MessageIcon icon)
{
    // Keeps the last message as title, text and milliseconds joined by bars, for example
    // Title|Text|5000. It is recorded before anything is shown, so also when no message can
    // appear.
    m_lastTrayMessage = QStringLiteral("%1|%2|%3").arg(title, text).arg(msecs);
    // With "use_growl" the notification carries the user's picture (or the
    // application's); otherwise it goes without one.
    QImage picture;
    if (GetSettingsValue(QStringLiteral("use_growl"), 0).toInt() != 0) {
        const User *user = (!extension.isEmpty() && g_pServer) ? g_pServer->FindUser(extension) : nullptr;
        // The user's own picture is used only while that user is online in chat and has one; in
        // all other cases the application icon takes its place.
        if (user && user->IsJabberOnline() && !user->GetAvatar().isNull())
            picture = user->GetAvatar().scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else
            picture = applicationIcon().pixmap(48, 48).toImage();
    }
    QPointer<MainWindow> self(this);
    // The desktop's notification can be clicked long after this call, so the callback holds a
    // guarded pointer and does nothing once the window is gone.
    const bool shown = DesktopIntegration::instance()->ShowNotification(title, text, picture, [self] {
        if (self)
            self->macApplicationActivated();
    });
    // The tray message is the second choice, used only when the desktop did not show the
    // notification; otherwise the user would see it twice.
    if (!shown && m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        m_trayIcon->showMessage(title, text, icon, msecs);
}

// Shows a refused command in one place only: in the call window that belongs to the request, else
// as a further line of the open message box, else in a new box.
void MainWindow::ShowCommandRefusal(const QVariantMap &request, const QString &message)
{
    if (gModuleWindowManager) {
        const QList<CallWindow *> windows = gModuleWindowManager->GetCallWindows();
        for (const CallWindow *window : windows) {
            if (window && window->ShowsRefusalOf(request))
                return;
        }
    }
    if (RefusalLines::AddTo(m_refusalBox, message))
        return;
    // No line could be added, so a box that still exists is replaced. Deleting null does nothing
    // when there is none.
    delete m_refusalBox.data();
    // A window of its own, placed over the active one when it shows.
    auto *box = new PlacedMessageBox(QMessageBox::Warning, QString::fromLatin1(tavelo::kDisplayName), QString(),
                                     QMessageBox::Ok);
    box->setObjectName(QStringLiteral("commandRefusal"));
    // No window waits for its OK.
    box->setWindowModality(Qt::NonModal);
    // Plain text, so that characters in the message that look like markup are shown as they are.
    box->setTextFormat(Qt::PlainText);
    // The box deletes itself when closed, which is why m_refusalBox has to be a guarded pointer:
    // it turns null and the next refusal opens a new box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_refusalBox = box;
    RefusalLines::Open(box, message);
}

void MainWindow::trayMessageClicked()
{
    ShowApplication(true, true);
}

void MainWindow::onShowMissedCallsClicked()
{
    ShowApplication(true, true);
    raise();
    panel::ShowMissedCalls();
}

void MainWindow::onShowIMConversation()
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The name is taken out of the entry as a string before the call, since a rebuild of the menu
    // deletes the entry.
    panel::SelectConversation(action->property("ext").toString());
}

bool MainWindow::SupportsMessages() const
{
    // The desktop's notification service first; the tray's messages where there is none.
    return DesktopIntegration::instance()->CanShowNotifications() ||
           (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages());
}

// The cast carries the number over unchanged, so the values of CallNotifier::Icon have to match
// those of QSystemTrayIcon::MessageIcon.
void MainWindow::ShowTrayIconMessage(const QString &title, const QString &message, const QString &extension,
                                     int msecs, CallNotifier::Icon icon)
{
    showTrayIconMessage(title, message, extension, msecs, static_cast<QSystemTrayIcon::MessageIcon>(icon));
}

void MainWindow::ShowPopupNotification(const QString &title, const QString &message, const QString &extension)
{
    if (SupportsMessages())
        showTrayIconMessage(title, message, extension, 0, QSystemTrayIcon::NoIcon);
}

void MainWindow::ShowApplication()
{
    ShowApplication(true, true);
}

// A duration of 0 keeps the alert going until the window becomes active.
void MainWindow::AlertApplication()
{
    QApplication::alert(this, 0);
}

void MainWindow::SetLastCallInfo(const QString &number, const QString &name)
{
    if (g_pPhoneDialog)
        g_pPhoneDialog->SetLastCallInfo(number, name);
}

// ---------------------------------------------------------------------------
// Feedback link and browser add-ons

namespace {

/// Only web pages are handed to the desktop: a link from a service reply
/// with another scheme (file:, a custom handler) could start a program.
bool isWebLink(const QString &link)
{
    // Strict parsing rejects malformed addresses instead of correcting them, so what is checked is
    // what was received.
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && WebView::IsExternalScheme(url);
}

// Removes a single slash, so that the paths appended by the callers, which start with one, do not
// produce a double slash.
QString withoutTrailingSlash(QString address)
{
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

// The environment variable comes before the setting, and the setting before the built-in address.
// An empty variable counts as not set.
QString MainWindow::FeedbackUrl()
{
    QString base = qEnvironmentVariable("TAVELO_KVT_SERVER");
    if (base.isEmpty())
        base = GetSettingsValue(QStringLiteral("kvt_server"), QStringLiteral("https://kvt.vantory.com")).toString();
    return withoutTrailingSlash(base) + QStringLiteral("/feedbackurl");
}

QString MainWindow::BrowserAddonsUrl()
{
    const QString server =
        GetSettingsValue(QStringLiteral("download_server"), QStringLiteral("https://download.vantory.com")).toString();
    return withoutTrailingSlash(server) + QStringLiteral("/desktop/tavelo/browser_addons.json");
}

// Only asks the service for the address of the feedback page. The page opens when the reply
// arrives in onFeedbackLinkReceived(); without a network manager the click has no effect.
void MainWindow::onSendFeedback()
{
    if (!g_pNetworkAccessManager)
        return;
    QNetworkRequest request{QUrl(FeedbackUrl())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("User-Agent", "Tavelo-desktop");
    QVariantMap body;
    body.insert(QStringLiteral("license"), panel::PbxLicence());
    body.insert(QStringLiteral("brand"), QStringLiteral("4"));
    body.insert(QStringLiteral("platform"), QStringLiteral("desktop"));
    QNetworkReply *reply = g_pNetworkAccessManager->post(request, json_serialize(body));
    connect(reply, &QNetworkReply::finished, this, &MainWindow::onFeedbackLinkReceived);
}

void MainWindow::onFeedbackLinkReceived()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deleted later and not at once, because this slot runs inside a signal of the reply. The data
    // can still be read until control returns to the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        MsgBoxWarning(tr("Failed to get feedback URL: %1").arg(reply->errorString()), QMessageBox::Ok, displayName());
        return;
    }
    const QByteArray body = reply->readAll();
    if (EnvVars::DevMode)
        LogGeneral(QStringLiteral("RECV: feedback url from KVT. %1").arg(QString::fromUtf8(body)), LogInfo);
    bool ok = false;
    // Valid JSON that is no object gives an empty map. That passes the check of ok and ends below
    // as an address that is not available.
    const QVariantMap answer = json_parse(body, &ok).toMap();
    if (!ok) {
        MsgBoxWarning(tr("Failed to parse feedback URL."), QMessageBox::Ok, displayName());
        return;
    }
    const QString url = answer.value(QStringLiteral("url")).toString();
    // A missing address and one that is no web link give the user the same message; only the
    // second leaves a line in the log, without the address itself.
    if (url.isEmpty() || !isWebLink(url)) {
        if (!url.isEmpty())
            LogGeneral(QStringLiteral("Feedback URL refused: not a web address."), LogWarning);
        MsgBoxWarning(tr("Feedback URL is not available."), QMessageBox::Ok, displayName());
        return;
    }
    OpenLinkInDefaultApplication(url, true);
}

void MainWindow::getBrowserAddons()
{
    if (!g_pNetworkAccessManager)
        return;
    QNetworkRequest request{QUrl(BrowserAddonsUrl())};
    request.setRawHeader("User-Agent",
                         QStringLiteral("%1 v%2").arg(displayName(), QString::fromLatin1(tavelo::kVersion)).toUtf8());
    QNetworkReply *reply = g_pNetworkAccessManager->get(request);
    connect(reply, &QNetworkReply::finished, this, &MainWindow::onBrowserAddonsLinksDownloaded);
}

// Takes the links from the reply, or from the copy built into the program when the request failed.
// A reply that arrived but does not parse ends with a message and does not fall back to that copy.
void MainWindow::onBrowserAddonsLinksDownloaded()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    QByteArray text;
    const bool downloaded = reply->error() == QNetworkReply::NoError;
    if (downloaded) {
        text = reply->readAll();
    } else {
        QFile resource(QStringLiteral(":/browser_addons.json"));
        if (!resource.open(QIODevice::ReadOnly)) {
            MsgBoxError(tr("Failed to read browser addon links from resources. Please contact your Administrator."),
                        QMessageBox::Ok, displayName());
            return;
        }
        text = resource.readAll();
    }
    bool ok = false;
    // Empty text is not given to the parser; ok stays false and the parse message follows.
    const QVariant parsed = text.trimmed().isEmpty() ? QVariant() : json_parse(text, &ok);
    if (!ok) {
        MsgBoxError(tr("Failed to parse browser addons json file."), QMessageBox::Ok, displayName());
        return;
    }
    const QVariantMap links = parsed.toMap().value(QStringLiteral("vantory")).toMap();
    if (links.isEmpty()) {
        MsgBoxError(tr("Browser addons links are not available. Please contact your Administrator."), QMessageBox::Ok,
                    displayName());
        return;
    }
    // The four addresses are set before the dialog is made. A browser missing from the list gets
    // an empty string, which also replaces a value from an earlier opening.
    URL_CHROME = links.value(QStringLiteral("chrome")).toString();
    URL_SAFARI = links.value(QStringLiteral("safari")).toString();
    URL_FIREFOX = links.value(QStringLiteral("firefox")).toString();
    URL_EDGE = links.value(QStringLiteral("edge")).toString();
    // Said only once the built-in list has proved usable, so a user whose list cannot be shown
    // sees just the error.
    if (!downloaded)
        MsgBoxInformation(tr("It is possible that you open an invalid Browser Store item, because application failed "
                             "to download latest link and will use default."),
                          QMessageBox::Ok, displayName());
    BrowserAddonsDialog dialog(this);
    dialog.exec();
}

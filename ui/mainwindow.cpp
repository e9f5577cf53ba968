/*
 * Runs the main window as a two-state machine whose state is the current page of the stack. A page
 * change passes through currentChanged into SetLoggedIn, so other code learns of it from the same
 * switch the user sees. ConnectSignals brings in the session's signals: loginFinished leads to
 * ShowContactsView, and log-outs lead through LogOut to onLogoutTimer, which stops the engines
 * before ShowLoginView switches back. The manual_logout property of the Log Out action carries the
 * cause of a log-out between these methods and decides whether a reconnect follows.
 */
#include "ui/mainwindow.h"

#include "core/application.h"
#include "core/diagnosticlog.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/mac/cocoainitializer.h"
#include "core/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnclient.h"
#include "core/sennheiser/sennheiserintegration.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"
#include "core/settingsmanager.h"
#include "core/updater.h"
#include "ui/chatwindow.h"
#include "ui/contactsview.h"
#include "ui/debuginfodialog.h"
#include "ui/loginview.h"
#include "ui/modulewindowmanager.h"
#include "ui/personaldialer.h"
#include "ui/phonedialog.h"
#include "ui/qtavelodialog.h"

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
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QVariant>

MainWindow *g_pMainWindow = nullptr;

namespace {

constexpr int kActivationDebounceMs = 500;
constexpr int kAudioDevicesDebounceMs = 1500;
// Call::state of an incoming call that rings.
constexpr int kCallStateRingIn = 1;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// The application icon; a drawn stand-in while the image is not part of the resources.
QIcon applicationIcon()
{
    // A pixmap whose resource is missing loads as null instead of failing, which selects the drawn
    // icon below.
    const QPixmap image(QStringLiteral(":/app/app.png"));
    if (!image.isNull())
        return QIcon(image);
    QPixmap drawn(64, 64);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x15, 0x88, 0xC9));
    painter.setPen(Qt::NoPen);
    // A 60 pixel disc at offset 2 leaves a 2 pixel margin on each side of the 64 pixel square, so
    // its smoothed edge is not cut off.
    painter.drawEllipse(2, 2, 60, 60);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(38);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(drawn.rect(), Qt::AlignCenter, QStringLiteral("V"));
    // Painting ends before the pixmap is handed on, so the icon takes the finished drawing.
    painter.end();
    return QIcon(drawn);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // 1. The global comes first: the pages wire the window's actions while they are built.
    g_pMainWindow = this;
    // Creates the actions, menus and page stack that every later step uses through ui.
    ui.setupUi(this);

    // 2. The menu bar stays in the window: Linux desktops have no global
    // application menu bar to hand it to.

    // 3.
    setWindowTitle(tr("%1 - %2 edition").arg(displayName(), GetEditionName(-1)));
    setWindowIcon(applicationIcon());

    // 4.
    connect(ui.actionLogOut, &QAction::triggered, this, qOverload<>(&MainWindow::LogOut));
    connect(ui.actionExit, &QAction::triggered, this, &MainWindow::onExitAppClicked);
    connect(ui.actionExitTray, &QAction::triggered, this, &MainWindow::onExitAppClicked);
    // Geometry is saved on aboutToQuit and not on close, because closing only hides the window.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &MainWindow::onAboutToQuit);
    connect(ui.actionDebugInfo, &QAction::triggered, this, []() {
        DebugInfoDialog *window = DebugInfoDialog::Shared();
        window->show();
        window->raise();
    });

    // 5.
    while (ui.stackedWidget->count() > 0)
        ui.stackedWidget->removeWidget(ui.stackedWidget->widget(0));
    // The loop above takes out whatever pages setupUi left in the stack; removeWidget does not
    // delete them. The login page is added first and so becomes current, which makes IsLoggedIn()
    // false from the start.
    m_loginView = new LoginView(ui.stackedWidget);
    m_contactsView = new ContactsView(ui.stackedWidget);
    ui.stackedWidget->addWidget(m_loginView);
    ui.stackedWidget->addWidget(m_contactsView);
    // The engines ask whether the user is logged in: they learn it from the page shown.
    connect(ui.stackedWidget, &QStackedWidget::currentChanged, this, [this] { SetLoggedIn(IsLoggedIn()); });

    // 6.
    ui.actionSortContactsByStatus->setChecked(SettingsManager::bSortContactsByStatus);
    // The two sort entries mirror one setting, so exactly one of them starts out checked.
    ui.actionSortContactsAlphabetically->setChecked(!SettingsManager::bSortContactsByStatus);
    // The window filters its own events: eventFilter sees them before the normal handlers do.
    installEventFilter(this);

    // 7.
    const QSize size = GetSettingsValue(QStringLiteral("app_size_2"), QSize(430, 730)).toSize();
    // A stored value that is not a size converts to an invalid QSize, and the default of 430 x 730
    // is used again.
    resize(size.isValid() ? size : QSize(430, 730));
    const QByteArray geometry = GetSettingsValue(QStringLiteral("geometry")).toByteArray();
    const QByteArray state = GetSettingsValue(QStringLiteral("windowState")).toByteArray();
    if (geometry.isEmpty()) {
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            // Without saved geometry the window is centred by size: 430 x 730 on a 1920 x 1080
            // screen goes to (745, 175).
            move((area.width() - width()) / 2, (area.height() - height()) / 2);
        }
    } else {
        // Saved geometry also holds the size, so it overrides the resize above. The state follows
        // only if one was stored.
        restoreGeometry(geometry);
        if (!state.isEmpty())
            restoreState(state);
    }

    // 8.
    m_trayIcon = new QSystemTrayIcon(applicationIcon(), this);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->setVisible(true);

    // 9.
    ShowLoginView();

    // 10.
    ui.menuTray->setDefaultAction(ui.actionShowApp);
    // Taking the menu's action off the bar does not delete the menu, which lives on as the context
    // menu of the tray icon.
    ui.menubar->removeAction(ui.menuTray->menuAction());
    m_trayIcon->setContextMenu(ui.menuTray);
    m_trayIcon->setToolTip(displayName());
    if (gApp)
        connect(gApp, &Application::macApplicationActivated, this, &MainWindow::macApplicationActivated);
    connect(ui.actionShowApp, &QAction::triggered, this, &MainWindow::OnShowHideApplication);
    ui.actionShowApp->setText(tr("Hide"));

    // 12.
    ui.menuAgent->menuAction()->setVisible(IsCallCenterEdition());

    // 13.
    qRegisterMetaType<QImage *>("QImage*");
    // 1 marks the next log-out as asked for by the user, 0 as caused by the connection.
    // onLogoutTimer reads the mark and resets it.
    ui.actionLogOut->setProperty("manual_logout", 0);
    auto *viewModes = new QActionGroup(this);
    viewModes->setExclusive(true);
    viewModes->addAction(ui.actionGridView);
    viewModes->addAction(ui.actionListView);
    const bool grid = GetSettingsValue(QStringLiteral("grid_view3"), 0).toInt() == 1;
    // The group is exclusive, so the two view modes are set as opposites; a missing setting or a
    // value other than 1 gives the list.
    ui.actionGridView->setChecked(grid);
    ui.actionListView->setChecked(!grid);

    // 14.
    m_audioDevicesTimer.setSingleShot(true);
    m_audioDevicesTimer.setInterval(kAudioDevicesDebounceMs);
    connect(&m_audioDevicesTimer, &QTimer::timeout, this, &MainWindow::RefreshAudioDevices);
    ui.menubar->removeAction(ui.menuDots->menuAction());
}

MainWindow::~MainWindow()
{
    // A window that is no longer the registered one leaves the global and the logged-in flag
    // alone, since both then belong to another window.
    if (g_pMainWindow == this) {
        g_pMainWindow = nullptr;
        SetLoggedIn(false);
    }
}

void MainWindow::ConnectSignals()
{
    // The pages first: the contacts page is filled before it is shown.
    m_loginView->ConnectSignals();
    m_contactsView->ConnectSignals();
    // Without a session only the pages are connected. The window's own connections need another
    // call once g_pServer is set.
    if (!g_pServer)
        return;
    // UniqueConnection lets this method run again without a signal firing its slot twice. Qt
    // supports that check for member functions but not for lambdas, so the targets here have to be
    // real methods.
    connect(g_pServer, &Server::logOutRequired, this, qOverload<>(&MainWindow::LogOut), Qt::UniqueConnection);
    connect(g_pServer, &Server::loggedOutRemotely, this, &MainWindow::OnLoggedOutRemotely, Qt::UniqueConnection);
    connect(g_pServer, &Server::loginFinished, this, &MainWindow::ShowContactsView, Qt::UniqueConnection);
    connect(g_pServer, &Server::browserAddonsRequested, this, &MainWindow::getBrowserAddons, Qt::UniqueConnection);
    connect(g_pServer, &Server::showApplicationRequested, this, &MainWindow::OnShowApplicationRequested,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::notificationRequested, this, &MainWindow::showTrayIconMessage, Qt::UniqueConnection);
    connect(g_pServer, &Server::chatLinkChanged, this, &MainWindow::UpdateApplicationIcon, Qt::UniqueConnection);
}

void MainWindow::OnLoggedOutRemotely(const QString &message)
{
    // The log-out takes the manual path, so no reconnect timer starts against a session that was
    // ended from outside. The message is set last, when that sequence has finished with the login
    // page.
    LogOut(true);
    m_loginView->ShowErrorMessage(message, false);
}

void MainWindow::OnShowApplicationRequested()
{
    ShowApplication(true, true);
}

QList<QAction *> MainWindow::PresenceActions() const
{
    return {ui.actionOnlineTray, ui.actionBusyTray, ui.actionDNDTray, ui.actionAwayTray, ui.actionOfflineTray};
}

bool MainWindow::IsLoggedIn() const
{
    // Compares pages instead of keeping a flag, so the answer cannot drift from what is displayed.
    // During a log-out it stays true until ShowLoginView switches the page.
    return ui.stackedWidget->currentWidget() == m_contactsView;
}

// ---------------------------------------------------------------------------
// Page switching

void MainWindow::ShowContactsView()
{
    // 1.
    m_loginView->StopConnectingAnimation();
    // A reconnect timer left running could start another login on top of the one that has just
    // finished.
    m_loginView->StopReconnectTimer();
    // 2.
    ui.actionLogOut->setEnabled(true);
    // Switching the page emits currentChanged and so reports the logged-in state; the steps below
    // already run with IsLoggedIn() true.
    ui.stackedWidget->setCurrentWidget(m_contactsView);
    // 3.
    m_contactsView->disableFeaturesOnLogin();
    // 4.
    const bool chatOff = g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat);
    // With no session object, features count as enabled: the entry is hidden only when the server
    // says the feature is off.
    ui.actionPauseAgent->setVisible(!(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureAgentPause)));
    for (QAction *action : PresenceActions())
        action->setVisible(!chatOff);
    // Visibility follows the account's features, while the enabled state follows the login.
    // ShowLoginView therefore changes only the latter and leaves hidden entries hidden.
    ui.actionPhoneDNDTray->setVisible(!(g_pServer && g_pServer->isFeatureDisabled(Server::FeaturePhoneDND)));
    // 5.
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
    // 6.
    for (QAction *action : PresenceActions())
        action->setEnabled(true);
    ui.actionCallTray->setEnabled(true);
    // 7.
    UpdateApplicationIcon();
    // 8.
    if (g_pSennheiser)
        g_pSennheiser->SoftphoneLogin();
}

void MainWindow::ShowLoginView()
{
    ui.actionLogOut->setEnabled(false);
    m_loginView->ShowLoginScreen();
    ui.stackedWidget->setCurrentWidget(m_loginView);
    ui.actionDebugInfo->setEnabled(true);
    for (QAction *action : PresenceActions()) {
        action->setEnabled(false);
        // Unchecking clears the presence mark, so the tray menu does not keep showing the last
        // session's choice.
        action->setChecked(false);
    }
    ui.actionCallTray->setEnabled(false);
    if (g_pSennheiser)
        g_pSennheiser->SoftphoneLogout();
}

void MainWindow::SetLoginInProgress(bool inProgress)
{
    // Passing false matters only on the login page; a logged-in window keeps its contacts page.
    if (inProgress)
        m_loginView->ShowConnectingPage();
    else if (!IsLoggedIn())
        m_loginView->ShowLoginScreen();
}

// ---------------------------------------------------------------------------
// Log-out

void MainWindow::LogOut()
{
    // 1. The personal dialer is told of every request.
    if (g_pPersonalDialer)
        g_pPersonalDialer->OnLogout();
    // 2.
    if (m_logOutRunning)
        return;
    // Set before the stop sequence so that a log-out request raised by one of its steps returns at
    // the check above instead of starting the sequence again.
    m_logOutRunning = true;
    // The sequence calls into many other objects. If the window is destroyed meanwhile, the
    // pointer turns null and the members are left untouched afterwards.
    QPointer<MainWindow> self(this);
    // 3.
    if (IsLoggedIn() || m_loginView->IsConnecting()) {
        // sender() is the Log Out action only when its triggered signal called this slot. A call
        // from the session's logOutRequired has another sender and counts as a connection loss
        // unless the mark was already set.
        if (sender() == ui.actionLogOut)
            ui.actionLogOut->setProperty("manual_logout", 1);
        onLogoutTimer();
    }
    // 4.
    if (self)
        m_logOutRunning = false;
}

void MainWindow::LogOut(bool manual)
{
    // Going through the action makes it the sender in LogOut(), which is how the log-out gets its
    // manual mark.
    if (manual)
        ui.actionLogOut->trigger();
    else
        LogOut();
}

// Runs synchronously despite its name: it stops the engines, switches the page, then decides about
// reconnecting. It does nothing when neither logged in nor connecting, or while an earlier run is
// still active.
void MainWindow::onLogoutTimer()
{
    // 1.
    if (!IsLoggedIn() && !m_loginView->IsConnecting())
        return;
    if (m_logoutTimerRunning)
        return;
    m_logoutTimerRunning = true;
    QPointer<MainWindow> self(this);
    // 2.
    const bool wasLoggedIn = IsLoggedIn();
    // Both facts are read up front because the steps below destroy them: the mark is reset, and
    // the page switch makes IsLoggedIn() false.
    const bool manual = ui.actionLogOut->property("manual_logout").toInt() == 1;
    // 3.
    const QString text =
        manual ? QStringLiteral("Logged out. User requested.") : QStringLiteral("Logged out due to connection error.");
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogGeneral(text, LogInfo);
    else
        Log(text, LogInfo);
    // 4.
    ui.actionLogOut->setProperty("manual_logout", 0);
    // 5.
    if (gModuleWindowManager)
        gModuleWindowManager->CloseModuleDialogs();
    // The phone and the contacts page are wound down before Disconnect, while the session is still
    // there for them.
    if (gPhone)
        gPhone->Uninitialize();
    m_contactsView->OnLogout();
    if (g_pServer)
        g_pServer->Disconnect();
    if (!self)
        return;
    // 6.
    ShowLoginView();
    UpdateApplicationIcon();
    // 7.
    if (wasLoggedIn && !manual)
        m_loginView->StartReconnectTimer(0);
    // 8.
    m_logoutTimerRunning = false;
    // 9.
    if (manual)
        m_loginView->ResetPassword();
}

// ---------------------------------------------------------------------------
// Showing, hiding, activation

void MainWindow::ShowApplication(bool show, bool activate)
{
    if (show) {
        // showNormal() also brings the window back from the minimized state, which show() alone
        // would keep.
        showNormal();
        this->show();
        if (activate)
            QTaveloDialog::BringWindowToForeground(this);
        // Module windows come back only for a logged-in user, but the hide branch hides them
        // regardless of the login.
        if (IsLoggedIn() && gModuleWindowManager)
            gModuleWindowManager->ShowModuleDialogs(true);
        if (activate && gModuleWindowManager)
            gModuleWindowManager->ActivateFirstCallDialog();
        // The entry names what the next click does, so it has to change together with the window.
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
    // A minimized window does not count as hidden, so the toggle hides it instead of restoring it.
    ShowApplication(isHidden(), true);
}

void MainWindow::RepositionModuleWindows()
{
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

void MainWindow::macApplicationActivated()
{
    // 1.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Activations less than 500 ms after the last accepted one are dropped, and dropped ones do
    // not move the mark: of events at 0, 300 and 600 ms the first and third pass. The absolute
    // value keeps a clock set back by hours from blocking activations until it catches up.
    if (m_lastActivation.isValid() && qAbs(m_lastActivation.msecsTo(now)) < kActivationDebounceMs)
        return;
    m_lastActivation = now;
    // 2.
    const bool chatVisible = g_pChatWindow && g_pChatWindow->isVisible();
    bool ringing = false;
    if (gPhone) {
        for (const Call *call : gPhone->callMap())
            ringing = ringing || call->state == kCallStateRingIn;
    }
    const bool callsWithoutChat = gPhone && !gPhone->callMap().isEmpty() &&
                                  !(g_pChatWindow && g_pChatWindow->GetPendingNotifications() > 0);
    // The main window gets the focus unless the chat window is the better target. With chat
    // visible and one answered call, two pending notifications give false and chat comes forward;
    // with none pending the result is true. A ringing call gives true in either case.
    const bool activate = !chatVisible || ringing || callsWithoutChat;
    // 3.
    ShowApplication(true, activate);
    // 4.
    if (!activate && IsLoggedIn() && g_pChatWindow) {
        g_pChatWindow->showNormal();
        g_pChatWindow->activateWindow();
        g_pChatWindow->raise();
        g_pChatWindow->ShowFirstPendingNotification();
        QPointer<ChatWindow> chat(g_pChatWindow);
        // Raises the chat window again after the pending window events have had time to run. It
        // may be deleted within those 50 ms, hence the guarded pointer; the timer itself is
        // dropped if the main window goes first.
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
        if (key->key() == Qt::Key_W && (key->modifiers() & Qt::ControlModifier)) {
            // Ends in closeEvent, so Ctrl+W hides the window. Returning true keeps the key from
            // being handled further.
            close();
            return true;
        }
        break;
    }
    case QEvent::Move:
        // Module windows do not follow the main window by themselves, so each move places them
        // again.
        if (gModuleWindowManager)
            gModuleWindowManager->PositionCallDialogs(false);
        break;
    case QEvent::WindowActivate: CocoaInitializer::SetModuleDialogNSWindowLevels(true); break;
    case QEvent::WindowStateChange:
        // Minimizing hides the module windows and restoring shows them; other state changes, such
        // as maximizing, also arrive here and show them.
        if (gPhone && gModuleWindowManager)
            gModuleWindowManager->ShowModuleDialogs(!isMinimized());
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window with its module windows; Quit ends the program.
    ShowApplication(false, true);
    // An accepted close could make Qt quit the program, as it does by default when the last window
    // closes.
    event->ignore();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShowDone)
        return;
    // Show events repeat each time the window returns from hiding, but the automatic login or
    // update check must run once per window. The flag is set first so that a show event raised by
    // those calls does not repeat them.
    m_firstShowDone = true;
    if (QNClient::UpdateRequired) {
        if (gUpdater)
            gUpdater->checkForUpdates(true);
    } else {
        m_loginView->tryAutoLogin();
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    // Texts set by setupUi do not follow a new translator by themselves and are written again
    // here.
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Quitting, audio devices

void MainWindow::onExitAppClicked()
{
    // Marks the cause before the event loop ends, so a log-out that runs during shutdown is taken
    // as the user's and starts no reconnect.
    ui.actionLogOut->setProperty("manual_logout", 1);
    QCoreApplication::quit();
}

void MainWindow::onAboutToQuit()
{
    SetSettingsValue(QStringLiteral("app_size_2"), size());
    SetSettingsValue(QStringLiteral("geometry"), saveGeometry());
    SetSettingsValue(QStringLiteral("windowState"), saveState());
}

void MainWindow::onAudioDevicesChanged()
{
    // Bursts of device notifications end in one refresh 1.5 s after the last.
    if (!IsLoggedIn())
        return;
    m_audioDevicesTimer.stop();
    // Each notification restarts the single-shot wait: changes at 0, 1 and 2 s give one refresh at
    // 3.5 s.
    m_audioDevicesTimer.start();
}

void MainWindow::RefreshAudioDevices()
{
    m_audioDevicesTimer.stop();
    // Checked again because the user may have logged out during the wait.
    if (!IsLoggedIn())
        return;
    Log(QStringLiteral("Audio devices changed."), LogInfo);
}

// ---------------------------------------------------------------------------
// Tray, icons, add-ons

void MainWindow::UpdateApplicationIcon()
{
}

void MainWindow::showTrayIconMessage(const QString &title, const QString &text, const QString &extension, int msecs,
                                     QSystemTrayIcon::MessageIcon icon)
{
    Q_UNUSED(extension)
    m_lastTrayMessage = QStringLiteral("%1|%2|%3").arg(title, text).arg(msecs);
    // The text is recorded before this check, so LastTrayMessage() changes even on a desktop that
    // cannot show messages.
    if (m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        m_trayIcon->showMessage(title, text, icon, msecs);
}

bool MainWindow::SupportsMessages() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void MainWindow::ShowTrayIconMessage(const QString &title, const QString &message, const QString &extension,
                                     int msecs, CallNotifier::Icon icon)
{
    // The cast relies on both icon enumerations using the same numbers; a change to
    // CallNotifier::Icon must keep them aligned.
    showTrayIconMessage(title, message, extension, msecs, static_cast<QSystemTrayIcon::MessageIcon>(icon));
}

void MainWindow::ShowPopupNotification(const QString &title, const QString &message, const QString &extension)
{
    // Checking first leaves the recorded last message unchanged when nothing can be shown.
    if (SupportsMessages())
        showTrayIconMessage(title, message, extension, 0, QSystemTrayIcon::NoIcon);
}

void MainWindow::ShowApplication()
{
    ShowApplication(true, true);
}

void MainWindow::AlertApplication()
{
    // A duration of 0 keeps the alert going until the window becomes active.
    QApplication::alert(this, 0);
}

void MainWindow::SetLastCallInfo(const QString &number, const QString &name)
{
    if (g_pPhoneDialog)
        g_pPhoneDialog->SetLastCallInfo(number, name);
}

void MainWindow::getBrowserAddons()
{
}

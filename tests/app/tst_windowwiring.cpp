/*
 * Emits the server object's signals by hand and checks what the windows show, log or type in
 * response, so it exercises the connections between session and user interface. Each test works on
 * a freshly built fixture that holds the server, the main window and the module windows, while the
 * phone and parking dialogs are reached through global pointers. Most checks follow an emit
 * directly and rely on slots having run by then. The last test goes through a real local socket
 * instead and has to wait on the event loop.
 */
#include "core/base/localserver.h"
#include "core/desktop/keyinjection.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/phonedialog.h"
#include "ui/modules/parkingdialog.h"

// Qt
#include <QComboBox>
#include <QSystemTrayIcon>

#include <chrono>
#include <future>
#include <memory>

/// The windows follow what the session announces once start-up has connected
/// them: the signals reach the windows the running program has.
class TestWindowWiring final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginPageFollowsTheSession();
    void finishedLoginShowsContactsPageAndLogOutLeavesIt();
    void remoteLogOutShowsItsReason();
    void noticesReachTheMainWindow();
    void phoneWindowTakesCallerIds();
    void parkingWindowsFollowParkedCalls();
    // Qt Test pairs a table with its test by the _data suffix, so both names must change together
    // or the QFETCH calls find no rows.
    void remoteDtmfTypesOnlyForItsCall_data();
    void remoteDtmfTypesOnlyForItsCall();
    void closedWindowComesBackOnASecondStart_data();
    void closedWindowComesBackOnASecondStart();

private:
    // Rebuilt by init() and destroyed by cleanup() around every test and every data row, so no
    // window or session state carries over.
    std::unique_ptr<logintest::LoginFixture> m_fx;
};

void TestWindowWiring::initTestCase()
{
    // Remote DTMF must never type into a real desktop from a test.
    qunsetenv("DISPLAY");
}

void TestWindowWiring::init()
{
    // Must come before the fixture is built, so that its windows cannot pick up settings stored by
    // an earlier test.
    testkit::TestEnvironment::ClearSettings();
    m_fx = std::make_unique<logintest::LoginFixture>();
    m_fx->mainWindow->show();
}

void TestWindowWiring::cleanup()
{
    m_fx.reset();
    // The tray check is static and outlives the fixture. Qt Test runs cleanup() even after a
    // failed check, so one row's override cannot reach the next.
    MainWindow::SetTrayCheck({});
}

void TestWindowWiring::loginPageFollowsTheSession()
{
    Server &server = *m_fx->server;
    // Nothing is waited for between emit and check: the slots must run inside the emit, and a
    // queued connection would fail here.
    emit server.connectionStatusChanged(QStringLiteral("Loading configuration from server..."));
    QCOMPARE(m_fx->login()->StatusText(), QStringLiteral("Loading configuration from server..."));
    emit server.loginFailed(QStringLiteral("Login Failed: Username or Password is incorrect."), false);
    QCOMPARE(m_fx->login()->ErrorText(), QStringLiteral("Login Failed: Username or Password is incorrect."));
}

void TestWindowWiring::finishedLoginShowsContactsPageAndLogOutLeavesIt()
{
    Server &server = *m_fx->server;
    QVERIFY(!IsLoggedIn());
    // No login was started in this test, so the in-progress state is set by hand before the server
    // announces the end of one.
    m_fx->mainWindow->SetLoginInProgress(true);
    emit server.loginFinished();
    QVERIFY(m_fx->mainWindow->IsLoggedIn());
    // The engines learn the page from the main window.
    QVERIFY(IsLoggedIn());

    emit server.logOutRequired();
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!IsLoggedIn());
    QVERIFY(m_fx->logText().contains(QStringLiteral("Logged out due to connection error.")));
}

void TestWindowWiring::remoteLogOutShowsItsReason()
{
    Server &server = *m_fx->server;
    m_fx->mainWindow->SetLoginInProgress(true);
    emit server.loginFinished();
    QVERIFY(m_fx->mainWindow->IsLoggedIn());
    emit server.loggedOutRemotely(QStringLiteral("You have Logged In from another computer."));
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QCOMPARE(m_fx->login()->ErrorText(), QStringLiteral("You have Logged In from another computer."));
    // The log records a different text from the reason given to the login page, so both are
    // checked.
    QVERIFY(m_fx->logText().contains(QStringLiteral("Logged out. User requested.")));
}

void TestWindowWiring::noticesReachTheMainWindow()
{
    emit m_fx->server->notificationRequested(QStringLiteral("Fax received"), QStringLiteral("From 5550123"),
                                             QString(), 10000, QSystemTrayIcon::Information);
    // Title, text and the 10000 timeout are joined with bars; the empty string and the icon passed
    // along do not appear.
    QCOMPARE(m_fx->mainWindow->LastTrayMessage(), QStringLiteral("Fax received|From 5550123|10000"));
}

void TestWindowWiring::phoneWindowTakesCallerIds()
{
    QVERIFY(g_pPhoneDialog);
    emit m_fx->server->callerIdNumbersChanged({QStringLiteral("5550100"), QStringLiteral("5550199")});
    // The extra parentheses keep the macro from splitting the braced list at its comma. The order
    // of the numbers counts too.
    QCOMPARE(g_pPhoneDialog->CallerIDs(), (QVariantList{"5550100", "5550199"}));
    // The list says what a click does.
    QCOMPARE(g_pPhoneDialog->findChild<QComboBox *>(QStringLiteral("cboCallerID"))->toolTip(),
             QStringLiteral("Click to change your Caller ID"));
}

void TestWindowWiring::parkingWindowsFollowParkedCalls()
{
    Server &server = *m_fx->server;
    QVERIFY(g_pParkingDialog);
    // An open call window rebuilds its park menu on every parking change.
    m_fx->moduleWindows->addCall(QStringLiteral("window-1"));
    CallWindow *window = m_fx->moduleWindows->getCallWindow(QStringLiteral("window-1"));
    QVERIFY(window);
    window->show();
    // Adding and showing the window may already have refreshed the menu, so later counts are taken
    // relative to this one.
    const int refreshes = window->ParkingRefreshCount();

    emit server.callParked({{"uid", "call-7"}, {"slot", "705"}});
    emit server.parkingsChanged();
    QCOMPARE(g_pParkingDialog->ParkedCalls().value("call-7").slot, QStringLiteral("705"));
    // Two signals were emitted but exactly one refresh is allowed, so callParked must not cause a
    // rebuild of its own.
    QCOMPARE(window->ParkingRefreshCount(), refreshes + 1);

    emit server.callUnparked({{"uid", "call-7"}});
    emit server.parkingsChanged();
    QVERIFY(!g_pParkingDialog->ParkedCalls().contains("call-7"));
    QCOMPARE(window->ParkingRefreshCount(), refreshes + 2);

    // A new login starts with an empty list.
    emit server.callParked({{"uid", "call-8"}, {"slot", "706"}});
    emit server.loginStarted();
    QVERIFY(g_pParkingDialog->ParkedCalls().isEmpty());
}

void TestWindowWiring::remoteDtmfTypesOnlyForItsCall_data()
{
    QTest::addColumn<QString>("activeCall");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<QString>("typed");
    QTest::newRow("digit for the active call") << "call-1" << "call-1" << "5" << "5";
    QTest::newRow("hash for the active call") << "call-1" << "call-1" << "#" << "#";
    QTest::newRow("another call") << "call-1" << "call-2" << "5" << "";
    // Both ids are empty here: an empty uid equal to the empty active call must still type
    // nothing.
    QTest::newRow("remote input off") << "" << "" << "5" << "";
}

void TestWindowWiring::remoteDtmfTypesOnlyForItsCall()
{
    QFETCH(QString, activeCall);
    QFETCH(QString, uid);
    QFETCH(QString, digit);
    QFETCH(QString, typed);

    DTMFRemoteInput input;
    input.ConnectSignals();
    if (!activeCall.isEmpty())
        input.startRemoteDTMFInput(activeCall);
    // Plants a marker as the last injected key. For "another call" the 5 must be ignored, so
    // "none" is still there afterwards; for the first row it is replaced by "5".
    processKeyEventMac(QStringLiteral("none"));
    emit m_fx->server->remoteDtmfReceived(uid, digit);
    QCOMPARE(LastInjectedKey(), typed.isEmpty() ? QStringLiteral("none") : typed);
}

void TestWindowWiring::closedWindowComesBackOnASecondStart_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("desktop with a tray: closing hides") << true;
    QTest::newRow("desktop without a tray: closing minimises") << false;
}

void TestWindowWiring::closedWindowComesBackOnASecondStart()
{
    QFETCH(bool, tray);
    // The flag is captured by value because the check stays installed until cleanup(), when this
    // function's locals are gone.
    MainWindow::SetTrayCheck([tray] { return tray; });
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("run")) + QStringLiteral("/ipc");
    LocalServer localServer(path, LocalServer::DefaultHooks());
    QVERIFY(localServer.isListening());
    startup::ConnectLocalServer(localServer);
    MainWindow *window = m_fx->mainWindow.get();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The title bar's close: hidden with a tray icon to bring it back,
    // minimised where there is none; the program runs on either way.
    QVERIFY(!window->close());
    // close() returned false because the window ignored the close event. Qt counts a minimised
    // window as visible, hence the two checks in the second branch.
    if (tray) {
        QVERIFY(window->isHidden());
    } else {
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
    }

    // Another window of the desktop has the focus meanwhile.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    // Without this starting point, the final check for an active window would prove nothing.
    QVERIFY(!window->isActiveWindow());

    // Started again, the program hands the running copy "show_app" over the
    // local socket (the client half waits for the server's greeting, so it
    // runs beside this thread's event loop).
    std::future<LocalServer::SendResult> sent = std::async(std::launch::async, [path] {
        return LocalServer::SendRequest(path, QStringLiteral("show_app"), QString(), QString());
    });
    // Polling with a zero wait keeps the event loop running so that localServer can answer;
    // blocking on the future here would stall the greeting the client waits for. The async launch
    // policy matters as well, since a deferred task would never report ready.
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    QCOMPARE(sent.get(), LocalServer::Sent);
    // A sent request does not mean the window has reacted yet, so its return is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && !window->isMinimized(), 30000);
    // In front and taking the keys: the user sees the second start answered.
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(!other.isActiveWindow());
    QVERIFY(m_fx->logText().contains(QStringLiteral("Local server request: show_app")));
}

// The .moc include below is needed because the Q_OBJECT class is defined in a source file, not a
// header.
TAVELO_TEST_MAIN(TestWindowWiring)
#include "tst_windowwiring.moc"

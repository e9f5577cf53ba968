// The login page against the PBX simulator: typed and profile logins up to
// the contacts page, log-out, automatic re-login after a lost connection,
// login failures, login-server discovery by DNS SRV, remembered passwords
// in the keyring, and the login profile dialog.

#include "core/qnproxy/dnsthread.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/memorysecretstore.h"
#include "core/base/password.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/secretstore.h"
#include "tests/kit/nokeyring.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/closedport.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/forgotpassworddialog.h"
#include "ui/mainwindow/profiledialog.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QTabWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>

// std
#include <memory>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

// Lets a list of SRV targets be held in a QVariant, which the data tables of the lookup tests need
// for their columns.
Q_DECLARE_METATYPE(QList<SrvTarget>)

namespace {

const QString kAlice = QStringLiteral("alice@example.com");
const QString kAlicePassword = QStringLiteral("alice-pw");
const QString kUpdateBox =
    QStringLiteral("Your version of Vantory is not supported. Press OK to download latest updates.");

// Reads the settings file as raw text, so a search finds a password under whatever key or group it
// was written. sync() first brings the file up to date with what the program has set. A file that
// cannot be opened gives an empty string, in which nothing is found, so a check for absence means
// something only when the text is not empty.
QString settingsFileText()
{
    QSettings settings(QString::fromLatin1(tavelo::kOrganizationName), QString::fromLatin1(tavelo::kApplicationName));
    settings.sync();
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

int countOf(const QString &text, const QString &part)
{
    return text.count(part);
}

// Picks the "auth" commands out of all that the simulator received and returns their e-mails in
// order of arrival. Repeated logins stay as repeated entries, so the size of the list is the
// number of login requests that reached the PBX.
QStringList authRequests(PbxSimulator &sim)
{
    QStringList emails;
    const QVariantList all = sim.ReceivedCommands();
    for (const QVariant &item : all) {
        const QVariantMap map = item.toMap();
        if (map.value(QStringLiteral("action")).toString() == QLatin1String("auth"))
            emails << map.value(QStringLiteral("email")).toString();
    }
    return emails;
}

// Counts the notices on screen by object name among the top-level windows. One that was closed or
// hidden is not counted, so the tests can tell "shown once" from "shown again".
int keyringNotices()
{
    int count = 0;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *widget : tops) {
        if (widget->objectName() == QLatin1String("keyringNotice") && widget->isVisible())
            ++count;
    }
    return count;
}

} // namespace

// The tests follow one pattern: settings and simulator are prepared first, then makeWindow()
// builds the program, because the login page takes its initial state from the settings.
// typeAndLogin() or a click starts the login and waitLoggedIn() runs the event loop until it ends.
// The resolver and the simulator object serve all tests, while the secret store and the program's
// objects are made anew for each one.
class TestLogin final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsSimpleForm();
    void typedLoginReachesContactsPageAndLogsOut();
    void loginWithChatDomainAndNoChatServer();
    void autoLoginAtFirstShow();
    void profileLoginMovesScrambledPasswordToKeyring();
    void lostConnectionReloginsAutomatically();
    void overlongLineStartsRelogin();
    void connectionLostWhileConfigurationLoads();
    void reloginSeriesEndsAfterFiftyAttempts();
    void reloginPeriodIsRandomWithinRange();
    void loginFailuresShowTheirMessages_data();
    void loginFailuresShowTheirMessages();
    void cancelWhileConnectingReturnsToForm();
    void logOutWhileLoggedOutStopsNothing();
    void srvDiscoveryFindsLoginServer();
    void srvDiscoveryFailures_data();
    void srvDiscoveryFailures();
    void selectLoginServer_data();
    void selectLoginServer();
    void dnsThreadDeletesItselfOnce_data();
    void dnsThreadDeletesItselfOnce();
    void withoutKeyringPasswordIsNotRemembered();
    void profileDialogAcceptRules_data();
    void profileDialogAcceptRules();
    void profileDialogChecksThePhones();
    void createdProfileLogsIn_data();
    void createdProfileLogsIn();
    void forgotPasswordOpensRecovery();

private:
    /// Builds the program's objects and shows the main window.
    void makeWindow();
    /// Types e-mail and password into the form and presses Login.
    void typeAndLogin(const QString &email, const QString &password);
    bool waitLoggedIn(int timeoutMs = 20000);

    FakeSrvResolver m_resolver;
    // SecretStore keeps a plain pointer to this object from init() to cleanup(), so it must not be
    // replaced or destroyed in between without setting the instance again.
    std::unique_ptr<MemorySecretStore> m_secrets;
    // Empty until a test builds the window. Every helper that uses it, such as waitLoggedIn(),
    // needs makeWindow() or a direct construction first.
    std::unique_ptr<LoginFixture> m_fx;
    PbxSimulator m_sim;
};

void TestLogin::initTestCase()
{
    qRegisterMetaType<QList<SrvTarget>>();
    // No test asks the machine's resolver.
    SrvResolver::setInstance(&m_resolver);
}

void TestLogin::init()
{
    // Settings and the static flags below outlive a test, so each is put back here. The "update
    // required" row, for example, ends with QNClient::UpdateRequired set, which the next test must
    // not inherit.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    LoginView::m_bChangeEditionAfterLogin = false;
    qnpapi::init();
    m_resolver.Reset();
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    // The keyring notice appears once per run of the program. Without the reset, a test that
    // expects one notice would find none after an earlier test had caused it.
    ResetKeyringNotice();
}

void TestLogin::cleanup()
{
    // A lookup that was told to hang is let go first, since its thread cannot end before that and
    // the wait below would time out.
    m_resolver.Release();
    m_fx.reset();
    m_sim.Kill();
    // The lookup threads the login gave up end and delete themselves.
    QTRY_VERIFY(m_resolver.LookupThreadsGone());
    // The pointer is withdrawn before the store is destroyed, so that nobody can reach it through
    // SecretStore afterwards.
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    // Notices are top-level windows that can outlast the main window. One left open would be
    // counted by keyringNotices() in the next test.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("keyringNotice"))
            widget->close();
    }
}

void TestLogin::makeWindow()
{
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    // A failed QVERIFY leaves only the function it stands in. The failure is recorded, but the
    // calling test goes on with its next line; the same holds for typeAndLogin().
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
}

void TestLogin::typeAndLogin(const QString &email, const QString &password)
{
    QVERIFY(m_fx->TypeAndLogIn(email, password));
}

// Polls instead of waiting for a signal. Each 20 ms wait runs the event loop, without which
// neither the sockets nor the timers of the login would move on. The state is read once more at
// the end, so a login that completes during the last wait still counts.
bool TestLogin::waitLoggedIn(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_fx->mainWindow->IsLoggedIn() && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return m_fx->mainWindow->IsLoggedIn();
}

void TestLogin::firstStartShowsSimpleForm()
{
    makeWindow();
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!m_fx->login()->IsConnecting());
    // The settings were just cleared, so this is the form with all defaults: e-mail and password,
    // with neither the profile list nor the agent fields.
    QVERIFY(m_fx->field<QComboBox>("cboProfile")->isHidden());
    QVERIFY(m_fx->field<QWidget>("widgetEmailFields")->isVisible());
    QVERIFY(m_fx->field<QWidget>("widgetAgentFields")->isHidden());
    QVERIFY(m_fx->field<QCheckBox>("chkRememberPassword")->isChecked());
    QVERIFY(!m_fx->field<QCheckBox>("chkAutoLogin")->isChecked());
    // QWidget::focusWidget() names the child that last took the focus within the page, so the
    // check holds even when the window system did not activate the window.
    QCOMPARE(m_fx->login()->focusWidget(), m_fx->field<QLineEdit>("txtPassword"));
    QCOMPARE(m_fx->field<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!m_fx->mainWindow->form().actionLogOut->isEnabled());
    QVERIFY(!m_fx->mainWindow->form().actionOnlineTray->isEnabled());
    QCOMPARE(m_fx->mainWindow->windowTitle(), QStringLiteral("Vantory - Office edition"));
    QCOMPARE(m_fx->mainWindow->size(), QSize(430, 730));
}

void TestLogin::typedLoginReachesContactsPageAndLogsOut()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    makeWindow();

    typeAndLogin(kAlice, kAlicePassword);
    QVERIFY(waitLoggedIn());
    // A typed login gets a settings group made from the login server and the e-mail, under
    // "profiles2". A login by named profile uses "profiles/<name>" instead, as the profile test
    // below shows.
    QCOMPARE(LoginView::Profile, QStringLiteral("profiles2/localhost/alice@example.com"));
    QCOMPARE(GetSettingsValue(QStringLiteral("login_email")).toString(), kAlice);
    QCOMPARE(GetSettingsValue(QStringLiteral("LastLoginServer")).toString(), QStringLiteral("localhost"));
    // One entry only: a login must not send its credentials twice.
    QCOMPARE(authRequests(m_sim), QStringList{kAlice});
    QVERIFY(m_fx->mainWindow->form().actionLogOut->isEnabled());
    QVERIFY(m_fx->mainWindow->form().actionOnlineTray->isEnabled());

    // The remembered password is in the keyring only: not in the settings
    // (neither plain nor scrambled) and not in the log.
    QCOMPARE(m_secrets->Read(QStringLiteral("global/login_password")), kAlicePassword);
    const QString settings = settingsFileText();
    QVERIFY(!settings.isEmpty());
    QVERIFY(!settings.contains(QStringLiteral("login_password")));
    QVERIFY(!settings.contains(kAlicePassword));
    QVERIFY(!settings.contains(EncodePassword(kAlicePassword)));
    QVERIFY(!m_fx->logText().contains(kAlicePassword));

    // The user's log-out: login page, no re-login, the remembered password stays.
    m_fx->mainWindow->form().actionLogOut->trigger();
    // Checked with no wait in between, so the whole log-out has to be done by the time trigger()
    // returns.
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!m_fx->login()->IsConnecting());
    QVERIFY(LoginView::Profile.isEmpty());
    // A user's log-out must leave this timer at rest, or the program would log in again against
    // the user's wish. Compare lostConnectionReloginsAutomatically(), where the same timer has to
    // run.
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
    QVERIFY(m_fx->logText().contains(QStringLiteral("Logged out. User requested.")));
    QCOMPARE(m_fx->login()->Password(), kAlicePassword);
    QVERIFY(!m_fx->mainWindow->form().actionLogOut->isEnabled());

    // Return in the password field logs in again.
    QTest::keyClick(m_fx->field<QLineEdit>("txtPassword"), Qt::Key_Return);
    QVERIFY(waitLoggedIn());
    // The first login and this one. The log-out between them did not stop the simulator, so both
    // requests are in its record.
    QCOMPARE(authRequests(m_sim).size(), 2);

    // Without "Remember password" the user's log-out empties the field.
    m_fx->field<QCheckBox>("chkRememberPassword")->setChecked(false);
    // Clearing the box removes the password from the keyring at once, before any log-out. The
    // field keeps its text until the log-out below.
    QVERIFY(m_secrets->Read(QStringLiteral("global/login_password")).isEmpty());
    m_fx->mainWindow->LogOut(true);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(m_fx->login()->Password().isEmpty());
}

void TestLogin::loginWithChatDomainAndNoChatServer()
{
    // The demo company configures chat as a real PBX does ("jabberid", and
    // its own host in the login reply); no chat server runs behind it: its
    // port on the loopback refuses.
    const QString demo = QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR"))
                         + QStringLiteral("/tools/pbxsim/companies/demo.json");
    QVERIFY(m_sim.Start(demo));
    m_sim.ConfigureClient();
    testkit::ClosedPort closed;
    QVERIFY(closed.port() > 0);
    // Uses a port that refuses, so the chat connection fails quickly and for a known reason, and
    // the status text below can be compared word for word.
    SetSettingsValue(QStringLiteral("chat_server_port"), closed.port());
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    makeWindow();

    typeAndLogin(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    QVERIFY(waitLoggedIn());
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    // Domain and server are separate values: the domain comes from the company's chat
    // configuration, while the client connects to the host it was told, here the loopback address.
    QCOMPARE(server.GetJabberDomain(), QStringLiteral("tavelo.test"));
    QCOMPARE(chat->GetDomain(), QStringLiteral("tavelo.test"));
    QCOMPARE(chat->GetServer(), QStringLiteral("127.0.0.1"));
    const QString log = m_fx->logText();
    QVERIFY(log.contains(QStringLiteral("Starting chat server thread...")));
    // The chat failure also leads to the end of the login, so the count guards against completing
    // it twice.
    QCOMPARE(countOf(log, QStringLiteral("Login completed, application is ready.")), 1);
    // The login finished on the chat-loss path: chat offline with the
    // failure, a retry scheduled, the directory on the contacts page.
    ContactsView *contacts = m_fx->mainWindow->contactsView();
    QCOMPARE(contacts->GetOurJabberStatus(), 5);
    QCOMPARE(contacts->JabberStatusText(), QStringLiteral("Chat server connection refused."));
    QVERIFY(server.IsChatReconnecting());
    bool withError = false;
    // The result says that chat is disconnected, and the out-parameter says whether an error was
    // the cause. It starts as false, so the check after it shows that the call set it.
    QVERIFY(server.IsJabberDisconnected(&withError));
    QVERIFY(withError);
    QVERIFY(server.FindUser(QStringLiteral("101")));
    QVERIFY(server.GetUsers().size() > 10);
    QVERIFY(m_fx->mainWindow->form().actionLogOut->isEnabled());

    // The session goes on after the login with its post-login requests.
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_get_callerid_numbers")));
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_get_sms")));
    // The log-out also has to cancel the chat retry that was pending above, or it would go on with
    // no session behind it.
    m_fx->mainWindow->LogOut(true);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!server.IsChatReconnecting());
}

void TestLogin::autoLoginAtFirstShow()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    SetSettingsValue(QStringLiteral("login_email"), kAlice);
    QVERIFY(StoreLoginSecret(QString(), QStringLiteral("login_password"), kAlicePassword));

    // Built directly, not with makeWindow(), because showing the window is what starts the
    // automatic login. This way the filled form can be checked before that happens.
    m_fx = std::make_unique<LoginFixture>();
    // No AutoLogin value was stored. The box is ticked here, with an e-mail and a password
    // remembered, and unticked on a first start, where there is neither.
    QVERIFY(m_fx->field<QCheckBox>("chkAutoLogin")->isChecked());
    QCOMPARE(m_fx->login()->Password(), kAlicePassword);
    // With the password already filled in, the focus goes to the Login button and not to the
    // password field.
    QCOMPARE(m_fx->login()->focusWidget(), m_fx->field<QPushButton>("btnLogin"));
    QVERIFY(!m_fx->login()->IsConnecting());
    m_fx->mainWindow->show();
    QVERIFY(waitLoggedIn());
    QCOMPARE(authRequests(m_sim), QStringList{kAlice});

    // Later shows do not log in again.
    m_fx->mainWindow->LogOut(true);
    m_fx->mainWindow->hide();
    m_fx->mainWindow->show();
    // A login started by the second show would appear within this time. The request count then
    // confirms that the PBX saw only the first one.
    QTest::qWait(200);
    QVERIFY(!m_fx->login()->IsConnecting());
    QCOMPARE(authRequests(m_sim).size(), 1);
}

void TestLogin::profileLoginMovesScrambledPasswordToKeyring()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    SetSettingsValue(QStringLiteral("server"), QStringLiteral("localhost"), QStringLiteral("profiles/Work"));
    // Stored with blanks around it on purpose: the request that reaches the PBX must carry the
    // trimmed address, which the comparison with kAlice checks further down.
    SetSettingsValue(QStringLiteral("email"), QStringLiteral(" alice@example.com "), QStringLiteral("profiles/Work"));
    SetSettingsValue(QStringLiteral("login_password"), EncodePassword(kAlicePassword), QStringLiteral("profiles/Work"));
    SetSettingsValue(QStringLiteral("server"), QStringLiteral("localhost"), QStringLiteral("profiles/Home"));
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("bob@example.com"), QStringLiteral("profiles/Home"));
    SetSettingsValue(QStringLiteral("LastLoginProfile"), QStringLiteral("Work"));
    // Keeps the window from logging in as soon as it is shown, since the agent fields have to be
    // filled in first.
    SetSettingsValue(QStringLiteral("AutoLogin"), 0);
    // Login profiles are offered to the roles other than the standard user;
    // the agent also enters agent number, PIN and type.
    gEdition = EditionAgent;
    makeWindow();

    auto *profiles = m_fx->field<QComboBox>("cboProfile");
    QVERIFY(profiles->isVisible());
    QVERIFY(m_fx->field<QWidget>("widgetEmailFields")->isHidden());
    QVERIFY(m_fx->field<QWidget>("widgetAgentFields")->isVisible());
    QCOMPARE(profiles->count(), 2);
    QCOMPARE(profiles->currentText(), QStringLiteral("Work"));
    QVERIFY(!m_fx->field<QCheckBox>("chkAutoLogin")->isChecked());

    // Typed with blanks and expected back as "7001", so the agent number is trimmed before it is
    // saved.
    QTest::keyClicks(m_fx->field<QLineEdit>("txtAgentNumber"), QStringLiteral(" 7001 "));
    QTest::keyClicks(m_fx->field<QLineEdit>("txtAgentPIN"), QStringLiteral("4321"));
    m_fx->field<QComboBox>("cboAgentType")->setCurrentIndex(1);
    QTest::mouseClick(m_fx->field<QPushButton>("btnLogin"), Qt::LeftButton);
    QVERIFY(waitLoggedIn());
    QCOMPARE(LoginView::Profile, QStringLiteral("profiles/Work"));
    QCOMPARE(GetSettingsValue(QStringLiteral("agent_number")).toString(), QStringLiteral("7001"));
    QCOMPARE(GetSettingsValue(QStringLiteral("agent_type")).toInt(), 1);
    // The PIN is handled like a password: it goes to the keyring, and the settings must not hold
    // it. Agent number and type are plain settings.
    QCOMPARE(m_secrets->Read(QStringLiteral("global/agent_pin")), QStringLiteral("4321"));
    QVERIFY(!GetSettingsValue(QStringLiteral("agent_pin")).isValid());
    QCOMPARE(GetSettingsValue(QStringLiteral("LastLoginProfile")).toString(), QStringLiteral("Work"));
    QCOMPARE(authRequests(m_sim), QStringList{kAlice});
    // The scrambled value was read once, moved into the keyring and removed.
    QVERIFY(!GetSettingsValue(QStringLiteral("login_password"), QVariant(), QStringLiteral("profiles/Work")).isValid());
    // The keyring entry carries the profile's group in its name, so the passwords of "Work" and
    // "Home" cannot overwrite each other.
    QCOMPARE(m_secrets->Read(QStringLiteral("profiles/Work/login_password")), kAlicePassword);
    QVERIFY(!settingsFileText().contains(EncodePassword(kAlicePassword)));
}

void TestLogin::lostConnectionReloginsAutomatically()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    // Replaces the random period of 20 to 79 seconds, so that several attempts fit into the time
    // limits below.
    SetSettingsValue(QStringLiteral("relogin_interval_ms"), 300);
    makeWindow();
    typeAndLogin(kAlice, kAlicePassword);
    QVERIFY(waitLoggedIn());

    m_sim.Kill();
    // The window has to notice the loss by itself, as nobody calls LogOut() here.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->mainWindow->IsLoggedIn(), 15000);
    QVERIFY(m_fx->logText().contains(QStringLiteral("Logged out due to connection error.")));
    QVERIFY(m_fx->login()->ReconnectTimer().isActive());
    QCOMPARE(m_fx->login()->ReconnectTimer().interval(), 300);
    // Attempts against the absent PBX fail and are counted.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->login()->ReconnectTicks() >= 2, 10000);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());

    QVERIFY(m_sim.Restart());
    QVERIFY(waitLoggedIn(20000));
    // A successful login has to stop the series. Otherwise the next tick would start a login in
    // the middle of the session.
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
    QCOMPARE(authRequests(m_sim), QStringList{kAlice});
    QCOMPARE(LoginView::Profile, QStringLiteral("profiles2/localhost/alice@example.com"));
}

void TestLogin::connectionLostWhileConfigurationLoads()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    // The simulator takes the "init" command but does not answer it. The login thus passes "auth"
    // and then stays at loading the configuration, which is the moment this test needs.
    m_sim.SetSilent({QStringLiteral("init")});
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    SetSettingsValue(QStringLiteral("relogin_interval_ms"), 300);
    makeWindow();
    typeAndLogin(kAlice, kAlicePassword);
    // Waiting for the command to arrive makes sure that the connection is cut after the
    // authentication and not before it.
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("init"), 10000));
    QVERIFY(m_fx->login()->IsConnecting());
    QCOMPARE(authRequests(m_sim), QStringList{kAlice});

    // Only a connection lost on the contacts page starts a re-login series:
    // this one ends on the login page, and the next login is the user's.
    m_sim.Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->login()->IsConnecting(), 15000);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(m_fx->field<QPushButton>("btnLogin")->isVisible());
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
    // More than three periods of 300 ms, so a series started by mistake would have ticked by now.
    QTest::qWait(1000);
    QCOMPARE(m_fx->login()->ReconnectTicks(), 0);
    QVERIFY(!m_fx->login()->IsConnecting());
}

void TestLogin::overlongLineStartsRelogin()
{
    // A line past the cap ends the session as a lost connection.
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    makeWindow();
    // The limit is set on the client that makeWindow() has just created, and before the login, so
    // it is in force for the whole session.
    m_fx->server->GetQNClient()->SetLineLimit(64 * 1024);
    typeAndLogin(kAlice, kAlicePassword);
    QVERIFY(waitLoggedIn());
    // The 100000 bytes hold no line end and exceed the limit of 65536, while none of the sizes of
    // 30000 does so alone. The client therefore has to judge the unfinished line as it grows,
    // without waiting for its end.
    m_sim.PushRaw(QByteArray(100000, 'x'), {30000, 30000, 30000});
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->mainWindow->IsLoggedIn(), 15000);
    QVERIFY(m_fx->logText().contains(QStringLiteral("Logged out due to connection error.")));
    QVERIFY(m_fx->login()->ReconnectTimer().isActive());
}

void TestLogin::reloginSeriesEndsAfterFiftyAttempts()
{
    // A port nobody listens on.
    testkit::ClosedPort closed;
    QVERIFY(closed.port() > 0);
    SetSettingsValue(QStringLiteral("qnproxy_port"), closed.port());
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("127.0.0.1"));
    // At 20 ms per period the fifty attempts take seconds, not the better part of an hour.
    SetSettingsValue(QStringLiteral("relogin_interval_ms"), 20);
    // With the password not remembered, the end of the series has to empty the field, which the
    // last checks rely on.
    SetSettingsValue(QStringLiteral("RememberLoginPassword"), 0);
    makeWindow();
    // The fields are filled but Login is not pressed. The series is started directly and each
    // attempt takes what stands in the form.
    m_fx->field<QLineEdit>("txtEmail")->setText(kAlice);
    m_fx->field<QLineEdit>("txtPassword")->setText(kAlicePassword);

    m_fx->login()->StartReconnectTimer(0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->login()->ReconnectTimer().isActive(), 60000);
    // Waited for separately, because the timer stops with the last attempt while that attempt may
    // still be connecting.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->login()->IsConnecting(), 10000);
    QCOMPARE(m_fx->login()->ReconnectTicks(), LoginView::kReloginAttempts);
    // The log is counted as a second proof: the tick counter could reach the limit without a login
    // behind each tick. The literal 50 also pins the value of kReloginAttempts.
    QCOMPARE(countOf(m_fx->logText(), QStringLiteral("Logging in: alice@example.com")), 50);
    // After the last attempt the password is forgotten (not remembered).
    QVERIFY(m_fx->login()->Password().isEmpty());
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
}

void TestLogin::reloginPeriodIsRandomWithinRange()
{
    // A fixed seed makes the run repeatable, so the test cannot fail by chance.
    QRandomGenerator first(1);
    QSet<int> seen;
    for (int i = 0; i < 5000; ++i) {
        const int seconds = LoginView::RandomReloginSeconds(first);
        // Both ends belong to the range, which gives 79 - 20 + 1 = 60 different values. The count
        // after the loop shows that each of them turns up in the 5000 draws.
        QVERIFY2(seconds >= 20 && seconds <= 79, qPrintable(QString::number(seconds)));
        seen.insert(seconds);
    }
    QCOMPARE(seen.size(), 60);

    // Differently seeded generators do not retry in lock-step.
    QRandomGenerator a(7);
    QRandomGenerator b(8);
    QList<int> fromA;
    QList<int> fromB;
    for (int i = 0; i < 10; ++i) {
        fromA << LoginView::RandomReloginSeconds(a);
        fromB << LoginView::RandomReloginSeconds(b);
    }
    QVERIFY(fromA != fromB);

    makeWindow();
    // The argument 0 asks for the program's own period, and as no relogin_interval_ms is set in
    // this test, that is the random one. In milliseconds it is a whole number of seconds from
    // 20000 to 79000.
    m_fx->login()->StartReconnectTimer(0);
    const int period = m_fx->login()->ReconnectTimer().interval();
    QVERIFY2(period >= 20000 && period <= 79000 && period % 1000 == 0, qPrintable(QString::number(period)));
    // Any other argument is taken as seconds, so 3 becomes 3000 ms. Starting again replaces the
    // running period, and no tick has been counted yet.
    m_fx->login()->StartReconnectTimer(3);
    QCOMPARE(m_fx->login()->ReconnectTimer().interval(), 3000);
    QCOMPARE(m_fx->login()->ReconnectTicks(), 0);
    m_fx->login()->StopReconnectTimer();
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
}

// Each row gives the typed values, changes to the simulated account, the text expected on the
// login page, the message boxes in the order they appear, and whether an "auth" request may reach
// the PBX. The last column separates errors found by the form from those the PBX reports.
void TestLogin::loginFailuresShowTheirMessages_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVariantMap>("account");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("reachesPbx");

    QTest::newRow("wrong password") << kAlice << QStringLiteral("wrong") << QVariantMap()
                                    << QStringLiteral("Login Failed: Username or Password is incorrect.")
                                    << QStringList() << true;
    // Only a truly empty password is refused by the form, as a later row shows. Blanks may be a
    // real password, so they are sent unchanged and the PBX decides.
    QTest::newRow("blank password is sent as typed")
        << kAlice << QStringLiteral("   ") << QVariantMap()
        << QStringLiteral("Login Failed: Username or Password is incorrect.") << QStringList() << true;
    QTest::newRow("update required") << kAlice << kAlicePassword << QVariantMap{{"update_required", true}}
                                     << QStringLiteral("Please update your client.")
                                     // The update check it asks for says why it cannot ask (no release service here).
                                     << QStringList{kUpdateBox, QStringLiteral("Vantory cannot check for updates: no "
                                                                               "release service is set up for this "
                                                                               "installation.")}
                                     << true;
    // The form asks for an "@" and a dot, and this address lacks the dot. It is refused before any
    // connection is made.
    QTest::newRow("e-mail without dot") << QStringLiteral("alice@localhost") << kAlicePassword << QVariantMap()
                                        << QStringLiteral("Invalid email address.") << QStringList() << false;
    QTest::newRow("e-mail without at") << QStringLiteral("alice.example.com") << kAlicePassword << QVariantMap()
                                       << QStringLiteral("Invalid email address.") << QStringList() << false;
    // The dot may stand anywhere, even before the "@", so this address passes the form. The wrong
    // password then makes the PBX refuse it, which proves that the request got there.
    QTest::newRow("dot only before the at") << QStringLiteral("alice.smith@localhost") << QStringLiteral("wrong")
                                            << QVariantMap()
                                            << QStringLiteral("Login Failed: Username or Password is incorrect.")
                                            << QStringList() << true;
    QTest::newRow("empty password") << kAlice << QString() << QVariantMap()
                                    << QStringLiteral("Please enter your password.") << QStringList() << false;
    // A tenant code no SIP address can carry ends the login before the phone starts.
    QTest::newRow("tenant code of 20,000 characters")
        << kAlice << kAlicePassword << QVariantMap{{"tenant", QString(20000, QLatin1Char('t'))}}
        << QStringLiteral("Login failed: the PBX sent an invalid tenant code. Please contact your Administrator.")
        << QStringList() << true;
}

void TestLogin::loginFailuresShowTheirMessages()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QVariantMap, account);
    QFETCH(QString, error);
    QFETCH(QStringList, boxes);
    QFETCH(bool, reachesPbx);

    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    // An empty map leaves the simulator's account as it is. The rows that change it all log in as
    // kAlice.
    if (!account.isEmpty())
        m_sim.SetAccount(kAlice, account);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    makeWindow();
    // Set up before the login, because a message box blocks in its own loop until somebody presses
    // its button.
    MessageBoxDriver ok;
    ok.pressAlways(QStringLiteral("OK"));

    typeAndLogin(email, password);
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->login()->ErrorText(), error, 15000);
    // Tried repeatedly like the error text: a box may come up after the text is already set, and
    // the "update required" row has two of them, one after the other.
    QTRY_COMPARE(ok.texts(), boxes);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!m_fx->login()->IsConnecting());
    QVERIFY(LoginView::Profile.isEmpty());
    // A failed login while not logged in starts no re-login series.
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
    // Compares two truth values: an empty record must go with a row that stops at the form, and a
    // filled one with a row that goes through to the PBX.
    QCOMPARE(!authRequests(m_sim).isEmpty(), reachesPbx);
    // The update check belongs to the first of the two boxes, so it runs once in that row and not
    // at all in the others.
    QCOMPARE(m_fx->updater->CheckCount(), boxes.contains(kUpdateBox) ? 1 : 0);
    if (boxes.contains(kUpdateBox))
        QVERIFY(QNClient::UpdateRequired);
}

void TestLogin::cancelWhileConnectingReturnsToForm()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    // With "auth" left unanswered, the login stays in its connecting state until the test cancels
    // it.
    m_sim.SetSilent({QStringLiteral("auth")});
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    makeWindow();
    typeAndLogin(kAlice, kAlicePassword);
    QVERIFY(m_fx->login()->IsConnecting());
    QCOMPARE(m_fx->login()->StatusText(), QStringLiteral("Connecting, please wait..."));
    // The cancel is meant to meet a request already sent, so the test waits until the simulator
    // has it.
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("auth"), 10000));

    QTest::mouseClick(m_fx->field<QPushButton>("btnCancel"), Qt::LeftButton);
    QVERIFY(!m_fx->login()->IsConnecting());
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
    // The connection itself must be closed as well; otherwise a late answer to "auth" could still
    // arrive at a form the user has returned to.
    QVERIFY(!m_fx->server->GetQNClient()->IsConnected());
    // A cancelled login is logged with the same words as a lost connection. This line alone
    // therefore does not tell the two apart; the idle reconnect timer checked above does.
    QVERIFY(m_fx->logText().contains(QStringLiteral("Logged out due to connection error.")));
    QVERIFY(m_fx->field<QPushButton>("btnLogin")->isVisible());
}

void TestLogin::logOutWhileLoggedOutStopsNothing()
{
    makeWindow();
    // Tries the automatic log-out, the user's log-out and the timer's handler. With no session,
    // none may write a log line or start the reconnect timer.
    m_fx->mainWindow->LogOut();
    m_fx->mainWindow->LogOut(true);
    m_fx->mainWindow->onLogoutTimer();
    QVERIFY(!m_fx->logText().contains(QStringLiteral("Logged out")));
    QVERIFY(!m_fx->login()->ReconnectTimer().isActive());
    // A log-out asked for now is not taken for the user's later on.
    QCOMPARE(m_fx->mainWindow->form().actionLogOut->property("manual_logout").toInt(), 0);
}

void TestLogin::srvDiscoveryFindsLoginServer()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    // The choice needs both rules at once. "alpha.invalid" comes first by name but has port 5060
    // and is skipped; of the two on the simulator's port, "localhost" comes before "zeta.invalid".
    // Taking the first record given, or the first name whatever its port, would lead to a host
    // that does not exist.
    m_resolver.SetRecords(QStringLiteral("_qnproxy._tcp.example.com"),
                          {SrvTarget{QStringLiteral("zeta.invalid"), m_sim.port()},
                           SrvTarget{QStringLiteral("localhost"), m_sim.port()},
                           SrvTarget{QStringLiteral("alpha.invalid"), 5060}});
    makeWindow();
    typeAndLogin(kAlice, kAlicePassword);
    QVERIFY(waitLoggedIn());
    // The name asked for is built from the domain of the typed e-mail, and it is asked for once.
    QCOMPARE(m_resolver.Asked(), QStringList{QStringLiteral("_qnproxy._tcp.example.com")});
    QCOMPARE(LoginView::Profile, QStringLiteral("profiles2/localhost/alice@example.com"));
    QCOMPARE(GetSettingsValue(QStringLiteral("LastLoginServer")).toString(), QStringLiteral("localhost"));
    // The login server setting stays empty: the next login looks it up again.
    QVERIFY(GetSettingsValue(QStringLiteral("login_server"), QString()).toString().isEmpty());
}

void TestLogin::srvDiscoveryFailures_data()
{
    QTest::addColumn<QList<SrvTarget>>("records");
    QTest::addColumn<bool>("hang");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("no record") << QList<SrvTarget>() << false << false;
    // Records do exist here, but neither 5061 nor 10006 is the login port. The outcome has to be
    // the same as with no record at all.
    QTest::newRow("other ports only") << QList<SrvTarget>{{QStringLiteral("localhost"), 5061},
                                                         {QStringLiteral("a.invalid"), 10006}}
                                      << false << false;
    QTest::newRow("resolver hangs") << QList<SrvTarget>() << true << false;
    QTest::newRow("cancel during the lookup") << QList<SrvTarget>() << true << true;
}

void TestLogin::srvDiscoveryFailures()
{
    QFETCH(QList<SrvTarget>, records);
    QFETCH(bool, hang);
    QFETCH(bool, cancel);
    // Shortens the lookup's time limit, so the hanging rows end soon and the cancel row has a
    // known limit to be compared with.
    SetSettingsValue(QStringLiteral("dns_lookup_timeout_ms"), 300);
    m_resolver.SetRecords(QStringLiteral("_qnproxy._tcp.example.com"), records);
    if (hang)
        m_resolver.Hang();
    makeWindow();

    QString statusDuringLookup;
    if (cancel) {
        // Armed before the login starts, so it fires even if the login call does not return during
        // the lookup. At 200 ms it comes ahead of the limit of 300 ms. The status text is kept in
        // a variable because a failed QCOMPARE in here would leave only the lambda.
        QTimer::singleShot(200, this, [&]() {
            statusDuringLookup = m_fx->login()->StatusText();
            QTest::mouseClick(m_fx->field<QPushButton>("btnCancel"), Qt::LeftButton);
        });
    }
    QElapsedTimer timer;
    timer.start();
    typeAndLogin(kAlice, kAlicePassword);
    // The login gives up on its own even when the resolver never answers.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->login()->ErrorText(), QStringLiteral("Login server could not be resolved."), 8000);
    // The clock was started before typing, so this limits the whole path from the form to the
    // error, including a resolver that never answers.
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    if (cancel) {
        QCOMPARE(statusDuringLookup, QStringLiteral("Looking up DNS, please wait..."));
        QVERIFY(timer.elapsed() < 2000);
    }
    QVERIFY(!m_fx->login()->IsConnecting());
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(LoginView::Profile.isEmpty());
    QCOMPARE(m_resolver.Asked(), QStringList{QStringLiteral("_qnproxy._tcp.example.com")});
    // Lets the hanging lookup return, so that its thread, which the login has already given up,
    // can come to its end.
    m_resolver.Release();
}

void TestLogin::selectLoginServer_data()
{
    QTest::addColumn<QList<SrvTarget>>("targets");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("none") << QList<SrvTarget>() << QString();
    QTest::newRow("one on the port") << QList<SrvTarget>{{"pbx.example.com", 10005}} << "pbx.example.com";
    // The smallest host name among the matching targets is taken. The resolver may return records
    // in any order, and this way the same set leads to the same server every time.
    QTest::newRow("first host name wins, whatever the order")
        << QList<SrvTarget>{{"b.example.com", 10005}, {"a.example.com", 10005}} << "a.example.com";
    QTest::newRow("other ports are skipped")
        << QList<SrvTarget>{{"a.example.com", 5060}, {"b.example.com", 10005}} << "b.example.com";
    QTest::newRow("only other ports") << QList<SrvTarget>{{"a.example.com", 5060}, {"b.example.com", 10006}}
                                      << QString();
    // The port is judged per target, not per host: "a.example.com" stays eligible through its
    // entry on 10005, although another of its entries has port 5060.
    QTest::newRow("a host with several targets")
        << QList<SrvTarget>{{"a.example.com", 10005}, {"a.example.com", 5060}, {"b.example.com", 10005}}
        << "a.example.com";
}

void TestLogin::selectLoginServer()
{
    QFETCH(QList<SrvTarget>, targets);
    QFETCH(QString, chosen);
    // The choice is a static function of the targets and the port, so these rows need neither a
    // thread nor a resolver.
    QCOMPARE(DNSThread::SelectLoginServer(targets, 10005), chosen);
}

void TestLogin::dnsThreadDeletesItselfOnce_data()
{
    QTest::addColumn<bool>("givenUpBeforeEnd");
    QTest::newRow("given up while the lookup runs") << true;
    QTest::newRow("given up after the lookup ended") << false;
}

// The thread object may go only when two things have happened: its user has given it up and its
// run has ended. The two rows bring these about in either order, and each has to end in exactly
// one deletion.
void TestLogin::dnsThreadDeletesItselfOnce()
{
    QFETCH(bool, givenUpBeforeEnd);
    SetSettingsValue(QStringLiteral("qnproxy_port"), 4444);
    m_resolver.SetRecords(QStringLiteral("_qnproxy._tcp.example.org"),
                          {SrvTarget{QStringLiteral("pbx.example.org"), 4444}});
    if (givenUpBeforeEnd)
        m_resolver.Hang();
    // No owner holds this pointer, since the object deletes itself. After DestroyThread() the test
    // must not touch it and watches the spy instead.
    auto *thread = new DNSThread(QStringLiteral("example.org"));
    QSignalSpy destroyed(thread, &QObject::destroyed);
    // Queued after the thread's own handler of its end: once this has run, so has that.
    bool endHandled = false;
    connect(thread, &QThread::finished, this, [&endHandled] { endHandled = true; }, Qt::QueuedConnection);
    thread->start();
    if (givenUpBeforeEnd) {
        // Once the resolver has been asked, the thread is known to be inside the lookup, so giving
        // it up now really happens while it runs.
        QTRY_COMPARE(m_resolver.Asked().size(), 1);
        thread->DestroyThread();
        QTest::qWait(50);
        // Still alive after 50 ms, because deleting a QThread that is running would abort the
        // program. The deletion has to wait for the release on the next line.
        QCOMPARE(destroyed.count(), 0);
        m_resolver.Release();
    } else {
        QTRY_VERIFY(thread->isFinished());
        // After the run GetDomain() returns the server that was found, no longer the domain
        // "example.org" that was passed in.
        QCOMPARE(thread->GetDomain(), QStringLiteral("pbx.example.org"));
        // onFinished runs on this thread's event loop.
        QTRY_VERIFY(endHandled);
        thread->DestroyThread();
    }
    QTRY_COMPARE(destroyed.count(), 1);
    // A second deletion request would take effect here, after the first one has been seen.
    QTest::qWait(50);
    QCOMPARE(destroyed.count(), 1);
}

void TestLogin::withoutKeyringPasswordIsNotRemembered()
{
    testkit::NoKeyring noKeyring;
    // Takes the place of the store set in init(), and has to do so before the window is built,
    // because the login page reads the password when it is made.
    SecretStore::setInstance(&noKeyring);
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    SetSettingsValue(QStringLiteral("login_email"), kAlice);
    // A password an earlier version kept scrambled in the settings.
    SetSettingsValue(QStringLiteral("login_password"), EncodePassword(kAlicePassword));
    makeWindow();

    // Read once for this run, then removed; the user is told.
    QCOMPARE(m_fx->login()->Password(), kAlicePassword);
    // The scrambled value is removed even though no keyring could take it over. From here on the
    // password exists in memory only.
    QVERIFY(!GetSettingsValue(QStringLiteral("login_password")).isValid());
    QVERIFY(KeyringNoticeShown());
    QCOMPARE(keyringNotices(), 1);

    QTest::mouseClick(m_fx->field<QPushButton>("btnLogin"), Qt::LeftButton);
    QVERIFY(waitLoggedIn());
    m_fx->mainWindow->LogOut(true);
    // Logs in a second time with the password typed by hand, as this is another occasion on which
    // the program would want to store it and might repeat the notice.
    typeAndLogin(kAlice, kAlicePassword);
    QVERIFY(waitLoggedIn());
    // Told once only; nothing of the password reached the settings.
    QCOMPARE(keyringNotices(), 1);
    const QString settings = settingsFileText();
    QVERIFY(!settings.contains(QStringLiteral("login_password")));
    QVERIFY(!settings.contains(kAlicePassword));
    QVERIFY(!settings.contains(EncodePassword(kAlicePassword)));
    // The program's objects go while noKeyring still exists, and the regular store is put back
    // before this function ends and destroys noKeyring.
    m_fx.reset();
    SecretStore::setInstance(m_secrets.get());
}

// "previous" is the profile being edited, and an empty one means a new profile. An empty "message"
// stands for a dialog that is accepted. "profiles" is the list of names expected afterwards, which
// for refused input is the unchanged list.
void TestLogin::profileDialogAcceptRules_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("profiles");

    const QStringList before{"A", "B"};
    QTest::newRow("empty name") << "A" << "   " << "a@example.com" << "pw" << "Profile name must be specified."
                                << before;
    QTest::newRow("empty e-mail") << "A" << "A" << " " << "pw" << "E-mail must be specified." << before;
    QTest::newRow("blank password") << "A" << "A" << "a@example.com" << "   " << "Password must be specified."
                                    << before;
    QTest::newRow("name of another profile")
        << "A" << "B" << "a@example.com" << "pw"
        << "Profile with the same name already exists. Please specify another one." << before;
    // A slash separates groups in the settings keys, so a name such as "A/B" would end up as a
    // group "B" inside "A" and not as a profile of its own.
    QTest::newRow("name with a separator")
        << "A" << "A/B" << "a@example.com" << "pw" << "Profile name cannot contain the characters \"/\" and \"\\\"."
        << before;
    QTest::newRow("unchanged name") << "A" << "A" << "a@example.com" << "pw" << QString() << before;
    // A name that differs from the old one only in case is not a clash with another profile. The
    // result is trimmed, and "B" is listed before "a" because capitals sort ahead of small
    // letters.
    QTest::newRow("rename, other case") << "A" << " a " << "a@example.com" << "pw" << QString()
                                        << QStringList{"B", "a"};
    // Only the outer blanks go: " p w " is stored as "p w".
    QTest::newRow("password stored trimmed") << "A" << "A" << "a@example.com" << " p w " << QString() << before;
    QTest::newRow("new profile") << "" << "C" << "c@example.com" << "pw" << QString()
                                 << QStringList{"A", "B", "C"};
}

void TestLogin::profileDialogAcceptRules()
{
    QFETCH(QString, previous);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QStringList, profiles);

    SetSettingsValue(QStringLiteral("server"), QStringLiteral("pbx.example.com"), QStringLiteral("profiles/A"));
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("old@example.com"), QStringLiteral("profiles/A"));
    // Keys the test does not enter in the dialog. They are here to show that a rename carries the
    // whole group along and not just the fields on the form.
    SetSettingsValue(QStringLiteral("recents"), QStringLiteral("kept"), QStringLiteral("profiles/A"));
    SetSettingsValue(QStringLiteral("softphone_enabled"), 0, QStringLiteral("profiles/A"));
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("b@example.com"), QStringLiteral("profiles/B"));
    QVERIFY(StoreLoginSecret(QStringLiteral("profiles/A"), QStringLiteral("login_password"), QStringLiteral("old")));

    ProfileDialog dialog(previous);
    QCOMPARE(dialog.windowTitle(),
             previous.isEmpty() ? QStringLiteral("Create profile") : QStringLiteral("Edit profile"));
    if (!previous.isEmpty()) {
        QCOMPARE(dialog.findChild<QLineEdit *>("txtEmail")->text(), QStringLiteral("old@example.com"));
        QCOMPARE(dialog.findChild<QLineEdit *>("txtPassword")->text(), QStringLiteral("old"));
        QCOMPARE(dialog.findChild<QLineEdit *>("txtServer")->text(), QStringLiteral("pbx.example.com"));
    }
    dialog.findChild<QLineEdit *>("txtProfile")->setText(name);
    dialog.findChild<QLineEdit *>("txtEmail")->setText(email);
    dialog.findChild<QLineEdit *>("txtPassword")->setText(password);
    dialog.findChild<QLineEdit *>("txtSIPProxy")->setText(QStringLiteral(" sip.example.com "));

    MessageBoxDriver ok;
    ok.pressAlways(QStringLiteral("OK"));
    // Called directly without running the dialog, so result() tells whether the input was taken: a
    // refusal returns before the dialog is finished and leaves the result at its initial value.
    dialog.accept();
    QCOMPARE(ok.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(dialog.result() == QDialog::Accepted, message.isEmpty());
    QCOMPARE(LoginView::ProfileNames(), profiles);
    if (!message.isEmpty()) {
        // Nothing was written.
        QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), QStringLiteral("profiles/A")).toString(),
                 QStringLiteral("old@example.com"));
        return;
    }
    const QString saved = dialog.GetProfileName();
    QCOMPARE(saved, name.trimmed());
    const QString group = LoginView::ProfileGroup(saved);
    QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), group).toString(), email.trimmed());
    QCOMPARE(GetSettingsValue(QStringLiteral("sip_proxy"), QString(), group).toString(),
             QStringLiteral("sip.example.com"));
    QCOMPARE(ReadLoginSecret(group, QStringLiteral("login_password")), password.trimmed());
    QVERIFY(!GetSettingsValue(QStringLiteral("login_password"), QVariant(), group).isValid());
    // The comparison respects case, so the row that renames "A" to "a" comes in here, while a new
    // profile and an unchanged name do not.
    if (!previous.isEmpty() && saved != previous) {
        // The rename keeps the profile's other data and its password moves along.
        QCOMPARE(GetSettingsValue(QStringLiteral("recents"), QString(), group).toString(), QStringLiteral("kept"));
        // The fallback is 1, so a value lost in the rename would show up as 1 and could not pass
        // for the stored 0.
        QCOMPARE(GetSettingsValue(QStringLiteral("softphone_enabled"), 1, group).toInt(), 0);
        QCOMPARE(GetSettingsValue(QStringLiteral("server"), QString(), group).toString(),
                 QStringLiteral("pbx.example.com"));
        QVERIFY(!GetSettingsValue(QStringLiteral("email"), QVariant(), QStringLiteral("profiles/A")).isValid());
        // The keyring is separate from the settings, so the password has to be moved by its own
        // step; left behind, it would remain under a name no profile uses.
        QVERIFY(ReadLoginSecret(QStringLiteral("profiles/A"), QStringLiteral("login_password")).isEmpty());
    }
}

void TestLogin::profileDialogChecksThePhones()
{
    const QString group = QStringLiteral("profiles/A");
    SetSettingsValue(QStringLiteral("server"), QStringLiteral("pbx.example.com"), group);
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("old@example.com"), group);
    SetSettingsValue(QStringLiteral("deskphone_enabled"), 1, group);
    SetSettingsValue(QStringLiteral("polycom_enabled"), 0, group);
    QVERIFY(StoreLoginSecret(group, QStringLiteral("login_password"), QStringLiteral("old")));

    ProfileDialog dialog(QStringLiteral("A"));
    // Shown without exec(), so that the test keeps control and isVisible() can later tell a dialog
    // that stayed open from one that closed.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit *>("txtEmail")->setText(QStringLiteral("new@example.com"));
    // The user ticks the Polycom phone and gives it no address.
    auto *phones = dialog.findChild<QWidget *>("widgetPhones");
    auto *polycom = phones->findChild<QCheckBox *>("chkPolycom");
    QVERIFY(polycom->isEnabled());
    polycom->setChecked(true);
    // Blanks count as no address, so the check has to trim before it looks.
    phones->findChild<QLineEdit *>("txtIP")->setText(QStringLiteral("  "));

    MessageBoxDriver ok;
    ok.pressAlways(QStringLiteral("OK"));
    dialog.accept();
    // A clear error on the phones' tab; the dialog stays with what was typed, and nothing is written.
    QCOMPARE(ok.texts(), QStringList{"Please specify Polycom IP address and configure the phone."});
    QVERIFY(dialog.isVisible());
    // The fault lies on a tab the user may not be looking at, so the refusal also has to bring
    // that tab to the front.
    QCOMPARE(dialog.findChild<QTabWidget *>()->currentWidget()->objectName(), QStringLiteral("tabPhones"));
    QCOMPARE(dialog.findChild<QLineEdit *>("txtEmail")->text(), QStringLiteral("new@example.com"));
    QCOMPARE(GetSettingsValue(QStringLiteral("polycom_enabled"), QVariant(), group).toInt(), 0);
    QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), group).toString(), QStringLiteral("old@example.com"));

    // With the address the profile is saved, the phone enabled.
    phones->findChild<QLineEdit *>("txtIP")->setText(QStringLiteral("10.0.0.7"));
    dialog.accept();
    // Still the one box from the first try, which means that the second accept() raised no
    // complaint.
    QCOMPARE(ok.texts().size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(GetSettingsValue(QStringLiteral("polycom_enabled"), QVariant(), group).toInt(), 1);
    QCOMPARE(GetSettingsValue(QStringLiteral("polycom_ip"), QString(), group).toString(), QStringLiteral("10.0.0.7"));
    QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), group).toString(), QStringLiteral("new@example.com"));
}

void TestLogin::createdProfileLogsIn_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("keyring");
    QTest::newRow("agent") << int(EditionAgent) << true;
    QTest::newRow("supervisor") << int(EditionSupervisor) << true;
    QTest::newRow("agent without a keyring") << int(EditionAgent) << false;
}

void TestLogin::createdProfileLogsIn()
{
    QFETCH(int, role);
    QFETCH(bool, keyring);
    // Without a keyring the password is kept for this run only.
    testkit::NoKeyring noKeyring;
    if (!keyring)
        SecretStore::setInstance(&noKeyring);
    // Runs on every way out, including a failed check. As it is declared after noKeyring, it is
    // executed before that object is destroyed, so SecretStore does not keep a pointer to it.
    const auto restoreKeyring = qScopeGuard([this] { SecretStore::setInstance(m_secrets.get()); });
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    SetSettingsValue(QStringLiteral("AutoLogin"), 0);
    // The role is set both in the settings and in the running program, so that the checks after
    // the wizard can show it changed neither.
    SetSettingsValue(QStringLiteral("edition"), role);
    gEdition = role;
    makeWindow();
    QCOMPARE(m_fx->field<QComboBox>("cboProfile")->count(), 0);

    // "Create profile" in the options menu runs the wizard: the profile's
    // name, the account proved by a test login, the phones, Finish.
    bool filled = false;
    // Registered before the menu action is triggered, because trigger() runs the wizard in a modal
    // loop and returns only after this handler has closed it.
    testkit::OnNextModal<ProfileWizard>([&filled](ProfileWizard *wizard) {
        const auto onPage = [wizard](int page, const char *name) {
            return wizard->page(page)->findChild<QLineEdit *>(QString::fromLatin1(name));
        };
        wizard->next();
        onPage(ProfileWizard::PageProfileName, "txtProfile")->setText(kAlice);
        wizard->next();
        onPage(ProfileWizard::PageAccount, "txtExtension")->setText(kAlice);
        onPage(ProfileWizard::PageAccount, "txtSecret")->setText(kAlicePassword);
        onPage(ProfileWizard::PageAccount, "txtServer")->setText(QStringLiteral(" localhost "));
        wizard->next();
        // Leaving the account page starts a test login, so the next page comes up only when the
        // PBX has answered. If that takes more than 20 seconds the wizard is rejected, which ends
        // the modal loop and leaves "filled" false, so the test fails and does not hang.
        if (!QTest::qWaitFor([wizard] { return wizard->currentId() == ProfileWizard::PagePhones; }, 20000)) {
            wizard->reject();
            return;
        }
        wizard->next();
        // Noted before accept(), as the wizard's current page says nothing reliable once it is
        // closed.
        filled = wizard->currentId() == ProfileWizard::PageSummary;
        wizard->accept();
    });
    m_fx->login()->OptionsMenu()->findChild<QAction *>(QStringLiteral("actionCreateProfile"))->trigger();
    QVERIFY(filled);

    // The profile's own keys: server and e-mail in its group, the password in
    // the keyring; the role is left as it was.
    const QString group = LoginView::ProfileGroup(kAlice);
    QCOMPARE(LoginView::ProfileNames(), QStringList{kAlice});
    QCOMPARE(GetSettingsValue(QStringLiteral("server"), QString(), group).toString(), QStringLiteral("localhost"));
    QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), group).toString(), kAlice);
    // "login_email" and "login_server" are the keys of the typed login. Under a profile the same
    // data is called "email" and "server", and the wizard must not leave both kinds behind.
    QVERIFY(!GetSettingsValue(QStringLiteral("login_email"), QVariant(), group).isValid());
    QVERIFY(!GetSettingsValue(QStringLiteral("login_server"), QVariant(), group).isValid());
    QVERIFY(!GetSettingsValue(QStringLiteral("login_password"), QVariant(), group).isValid());
    if (keyring) {
        QCOMPARE(m_secrets->Read(group + QStringLiteral("/login_password")), kAlicePassword);
        QCOMPARE(keyringNotices(), 0);
    } else {
        // The user is told once, and nothing of the password is written.
        QVERIFY(m_secrets->Read(group + QStringLiteral("/login_password")).isEmpty());
        // The count is taken again after the login below and must still be 1, since the notice is
        // not repeated within a run.
        QCOMPARE(keyringNotices(), 1);
        QVERIFY(!settingsFileText().contains(kAlicePassword));
        QVERIFY(!settingsFileText().contains(EncodePassword(kAlicePassword)));
    }
    QCOMPARE(GetSettingsValue(QStringLiteral("edition")).toInt(), role);
    QCOMPARE(gEdition, role);
    auto *profiles = m_fx->field<QComboBox>("cboProfile");
    // The list was empty before the wizard, and the new profile is now also the selected one, so
    // the Login button can be used straight away.
    QCOMPARE(profiles->currentText(), kAlice);

    // The new profile logs in.
    if (role == EditionAgent) {
        m_fx->field<QLineEdit>("txtAgentNumber")->setText(QStringLiteral("7001"));
        m_fx->field<QLineEdit>("txtAgentPIN")->setText(QStringLiteral("4321"));
    }
    QTest::mouseClick(m_fx->field<QPushButton>("btnLogin"), Qt::LeftButton);
    QVERIFY(waitLoggedIn());
    QCOMPARE(LoginView::Profile, group);
    // The wizard's test login, then the profile's own.
    QCOMPARE(authRequests(m_sim), (QStringList{kAlice, kAlice}));
    if (!keyring) {
        QCOMPARE(keyringNotices(), 1);
        QVERIFY(!settingsFileText().contains(kAlicePassword));
        // After a restart the password is gone.
        ForgetSecretsInMemory();
        QVERIFY(ReadLoginSecret(group, QStringLiteral("login_password")).isEmpty());
    }
}

void TestLogin::forgotPasswordOpensRecovery()
{
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("pbx.example.com"));
    makeWindow();
    // The blanks are there to show that the recovery window receives the trimmed address.
    m_fx->field<QLineEdit>("txtEmail")->setText(QStringLiteral(" ann@example.com "));
    auto *link = m_fx->field<QTaveloLabel>("lblForgotPassword");
    QVERIFY(link->isVisible());
    QVERIFY(link->isEnabled());
    // The recovery window starts with the form's e-mail and the stored login server.
    QString email;
    QString server;
    // The handler has to be in place before the click, which opens the window modally. It copies
    // the values out and rejects the dialog, so the click returns and no recovery request is sent.
    testkit::OnNextModal<ForgotPasswordDialog>([&](ForgotPasswordDialog *dialog) {
        email = dialog->txtEmail->text();
        server = dialog->server();
        dialog->reject();
    });
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(email, QStringLiteral("ann@example.com"));
    QCOMPARE(server, QStringLiteral("pbx.example.com"));
}

TAVELO_TEST_MAIN(TestLogin)
#include "tst_login.moc"

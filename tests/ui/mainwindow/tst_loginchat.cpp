// A login of the demo company with its chat server (a real prosody on the
// loopback): the login completes and the contacts page shows whether the
// chat server answers, refuses, stays silent, shows an untrusted certificate
// or refuses the password; the chat retries where it should, and presence
// reaches the directory users once the chat is up.
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/closedport.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testmain.h"
#include "tests/kit/tlsabortingchatserver.h"
#include "tests/ui/loginfixture.h"

// Qt
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

// std
#include <memory>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::PbxSimulator;
using testkit::ProsodyServer;

namespace {

// Prosody serves this domain, the colleague's client signs in to it, and the address typed in
// logIn() ends in it, so the three must stay equal.
const QString kDomain = QStringLiteral("tavelo.test");

// Reads the source root from the environment. With TAVELO_SOURCE_DIR unset the path starts at
// "/tools", so the company file is looked up from the file system root.
QString DemoCompany()
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
}

} // namespace

class TestLoginChat final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginCompletesWhateverTheChatDoes_data();
    void loginCompletesWhateverTheChatDoes();
    void presenceReachesDirectoryUsers();

private:
    void logIn();
    bool waitLoggedIn(int timeoutMs);

    FakeSrvResolver m_resolver;
    PbxSimulator m_sim;
    std::unique_ptr<MemorySecretStore> m_secrets;
    // Declared last and so destroyed first, while the secret store, the simulator and the resolver
    // still exist.
    std::unique_ptr<LoginFixture> m_fx;
};

void TestLoginChat::initTestCase()
{
    // Only the address is registered, and the resolver and the simulator are shared by every test;
    // init() resets the resolver between them.
    SrvResolver::setInstance(&m_resolver);
    QVERIFY(m_sim.Start(DemoCompany()));
}

// Runs before each data row too. Clearing the settings comes first, so that a chat_server_port
// written by one row can't reach the next, and everything written below survives.
void TestLoginChat::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    QNClient::UpdateRequired = false;
    qnpapi::init();
    m_resolver.Reset();
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
}

void TestLoginChat::cleanup()
{
    m_resolver.Release();
    // The window and its session go before the store they were given, and the store is
    // unregistered before it is freed, so the global pointer never dangles. After a test that
    // failed before logIn() the reset does nothing.
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

// Polls every 20 ms with qWait(), which keeps the event loop turning so the login can progress.
// The state is read once more at the end, so a login that completes during the last wait still
// counts.
bool TestLoginChat::waitLoggedIn(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_fx->mainWindow->IsLoggedIn() && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return m_fx->mainWindow->IsLoggedIn();
}

// Only starts the login; callers follow it with waitLoggedIn(). The fixture is built here and not
// in init(), so that a test can first store its chat settings. A failing QVERIFY leaves just this
// function, and the caller carries on.
void TestLoginChat::logIn()
{
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
    auto *email = m_fx->field<QLineEdit>("txtEmail");
    auto *password = m_fx->field<QLineEdit>("txtPassword");
    QVERIFY(email && password);
    QTest::keyClicks(email, QStringLiteral("demo@tavelo.test"));
    QTest::keyClicks(password, QStringLiteral("demo"));
    QTest::mouseClick(m_fx->field<QPushButton>("btnLogin"), Qt::LeftButton);
}

// Presence 0 goes with a working chat and 5 with a disconnected one. The server names must match
// the strings compared in the test: a name it doesn't know is run as "closed".
void TestLoginChat::loginCompletesWhateverTheChatDoes_data()
{
    QTest::addColumn<QString>("server"); // "prosody", "untrusted", "aborts TLS", "closed", "silent"
    QTest::addColumn<QString>("secret"); // the chat account's password in prosody
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("retrying");

    QTest::newRow("answers") << "prosody" << "demo-sip-100" << 0 << "" << false;
    QTest::newRow("refuses the connection") << "closed" << "" << 5 << "Chat server connection refused." << true;
    QTest::newRow("silent") << "silent" << "" << 5 << "Connection timeout" << true;
    QTest::newRow("untrusted certificate") << "untrusted" << "demo-sip-100" << 5 << "Chat server TLS failed."
                                           << true;
    QTest::newRow("aborts the TLS handshake") << "aborts TLS" << "" << 5 << "Chat server TLS failed." << true;
    // Same server as the first row, but prosody holds another password than the company file gives
    // extension 100, so only the authentication can fail.
    QTest::newRow("refuses the password")
        << "prosody" << "another-secret" << 5
        << "Chat server auhtentication failed. Please try to re-save your extension on Quarnex, or contact your "
           "Administrator."
        << true;
}

void TestLoginChat::loginCompletesWhateverTheChatDoes()
{
    QFETCH(QString, server);
    QFETCH(QString, secret);
    QFETCH(int, presence);
    QFETCH(QString, statusText);
    QFETCH(bool, retrying);

    ProsodyServer prosody;
    QTcpServer silent;
    testkit::TlsAbortingChatServer aborting;
    testkit::ClosedPort closed;
    if (server == QLatin1String("aborts TLS")) {
        QVERIFY(aborting.Start());
        SetSettingsValue(QStringLiteral("chat_server_port"), aborting.port());
    } else if (server == QLatin1String("prosody") || server == QLatin1String("untrusted")) {
        // The last argument is true for "prosody" and false for "untrusted"; it is all that
        // separates those two rows here.
        QVERIFY(prosody.Start(kDomain, {{QStringLiteral("100"), secret}}, server == QLatin1String("prosody")));
        prosody.ConfigureClient();
        m_sim.ConfigureClient();
    } else if (server == QLatin1String("silent")) {
        // Port 0 lets the system pick a free one. Connections succeed, but nothing here ever
        // writes to them, so the client has to run into its own time-out.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        SetSettingsValue(QStringLiteral("chat_server_port"), silent.serverPort());
    } else {
        QVERIFY(closed.port() > 0);
        SetSettingsValue(QStringLiteral("chat_server_port"), closed.port());
    }

    logIn();
    // The silent server holds the login for the chat's connection time-out.
    QVERIFY(waitLoggedIn(server == QLatin1String("silent") ? 45000 : 15000));
    Server &session = *m_fx->server;
    ContactsView *contacts = m_fx->mainWindow->contactsView();
    QVERIFY(contacts->isVisible());
    QVERIFY(session.GetUsers().size() > 10);
    // Compared at once, without retrying: the chat's outcome must be settled by the time the
    // window reports the login as complete.
    QCOMPARE(contacts->GetOurJabberStatus(), presence);
    QCOMPARE(contacts->JabberStatusText(), statusText);
    QCOMPARE(session.IsChatReconnecting(), retrying);
    QCOMPARE(session.IsJabberDisconnected(), presence == 5);
    // Whatever the chat did, the PBX session lives on and answers.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_callerid_numbers")}};
    // A reply without "success" converts to 0 and fails here as well.
    QCOMPARE(session.SendSyncCommand(request, 10).value(QStringLiteral("success")).toInt(), 1);
    // Shows that the client got as far as the handshake, and didn't fail earlier with the same
    // status.
    if (server == QLatin1String("aborts TLS"))
        QVERIFY(aborting.hellos() >= 1);

    // The checks below don't wait, so LogOut() must have ended the retries and the chat thread
    // before it returns. The session stays valid because the fixture lives until cleanup().
    m_fx->mainWindow->LogOut(true);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!session.IsChatReconnecting());
    QVERIFY(!session.jabberClient()->isRunning());
}

void TestLoginChat::presenceReachesDirectoryUsers()
{
    ProsodyServer prosody;
    QMap<QString, QString> accounts = ProsodyServer::CompanyAccounts(DemoCompany());
    // Pins the password that the data rows above rely on.
    QCOMPARE(accounts.value(QStringLiteral("100")), QStringLiteral("demo-sip-100"));
    accounts.insert(QStringLiteral("101"), QStringLiteral("sip-101"));
    QVERIFY(prosody.Start(kDomain, accounts));
    prosody.ConfigureClient();
    m_sim.ConfigureClient();

    // A colleague is online already.
    JabberClient colleague;
    colleague.Initialize(QStringLiteral("101"), QStringLiteral("sip-101"), QStringLiteral("127.0.0.1"), kDomain,
                         {QStringLiteral("100"), QStringLiteral("101")}, QStringLiteral("Zoë"), QString());
    // Returns before the colleague is connected, so either side may reach prosody first; hence the
    // polling for presence further down.
    colleague.start();

    logIn();
    QVERIFY(waitLoggedIn(15000));
    Server &session = *m_fx->server;
    QCOMPARE(m_fx->mainWindow->contactsView()->GetOurJabberStatus(), 0);
    User *zoe = session.FindUser(QStringLiteral("101"));
    QVERIFY(zoe);
    QTRY_VERIFY_WITH_TIMEOUT(zoe->IsJabberOnline(), 10000);
    // Nobody signs in as 102, so this catches presence being given to the wrong users.
    QVERIFY(!session.FindUser(QStringLiteral("102"))->IsJabberOnline());

    // The colleague goes away, then leaves.
    QMetaObject::invokeMethod(&colleague, "setPresence", Qt::QueuedConnection, Q_ARG(int, 2));
    QTRY_COMPARE_WITH_TIMEOUT(zoe->GetJabberPresence(), 2, 10000);
    colleague.Stop();
    // The thread has to end before the local object is destroyed.
    QVERIFY(colleague.wait(2000));
    QTRY_VERIFY_WITH_TIMEOUT(!zoe->IsJabberOnline(), 10000);
    m_fx->mainWindow->LogOut(true);
}

TAVELO_TEST_MAIN(TestLoginChat)

#include "tst_loginchat.moc"

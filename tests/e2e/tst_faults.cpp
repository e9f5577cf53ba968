// The logged-in client while its servers fail: the PBX simulator killed in
// the middle of the session (the client logs in again by itself once it is
// back, and keeps its settings), the chat server restarted (the chat comes
// back and carries messages again), the SIP registrar restarted (the
// softphone registers again and can be called), and lines from the PBX that
// are no JSON objects (a clear entry in the log; the session goes on).

#include "core/base/memorysecretstore.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"

// Qt
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

// std
#include <memory>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::KamailioRegistrar;
using testkit::PbxSimulator;
using testkit::ProsodyServer;

namespace {

QString DemoCompany()
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

} // namespace

class TestFaults final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void simulatorKilledMidSession();
    void chatServerRestarted();
    void registrarRestarted();
    void linesThatAreNoJsonObjects();

private:
    /// The simulator's configuration reply names this run's kamailio as the SIP server.
    void PointSipAtRegistrar();
    /// Logs in as the demo user through the login page; true once the
    /// contacts page shows, the softphone is registered and the chat is up.
    bool logIn();

    FakeSrvResolver m_resolver;
    PbxSimulator m_sim;
    ProsodyServer m_prosody;
    KamailioRegistrar m_kamailio;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
};

void TestFaults::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    QVERIFY(m_sim.Start(DemoCompany()));
    QVERIFY(m_prosody.Start(QStringLiteral("tavelo.test"), ProsodyServer::CompanyAccounts(DemoCompany())));
    QVERIFY(m_kamailio.Start(DemoCompany()));
}

void TestFaults::cleanupTestCase()
{
    SrvResolver::setInstance(nullptr);
}

void TestFaults::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    // A lost session is logged in again after 0.3 s instead of 20-79 s.
    SetSettingsValue(QStringLiteral("relogin_interval_ms"), 300);
    // The softphone refreshes its registration every 10 s.
    SetSettingsValue(QStringLiteral("sip_register_interval"), 10);
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();
    PointSipAtRegistrar();
    QNClient::UpdateRequired = false;
    qnpapi::init();
    m_resolver.Reset();
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
}

void TestFaults::cleanup()
{
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

void TestFaults::PointSipAtRegistrar()
{
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                   {{QStringLiteral("sip_config"), QVariantMap{{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                                                               {QStringLiteral("udp_port"), m_kamailio.port()},
                                                               {QStringLiteral("tcp_port"), m_kamailio.port()},
                                                               {QStringLiteral("tls_port"), m_kamailio.tlsPort()},
                                                               {QStringLiteral("external"), 0}}}});
}

bool TestFaults::logIn()
{
    if (!m_fx->TypeAndLogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")))
        return false;
    return WaitFor([this] {
        return m_fx->mainWindow->IsLoggedIn() && m_fx->phone->m_bRegistered && !m_fx->server->IsJabberDisconnected();
    });
}

void TestFaults::simulatorKilledMidSession()
{
    QVERIFY(logIn());
    SetProfileSettingsValue(QStringLiteral("personal_message"), QStringLiteral("Back at two"));
    QSettings settings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    settings.sync();
    const QStringList keysBefore = settings.allKeys();
    QVERIFY(keysBefore.size() > 3);

    // The PBX goes away: the login page shows and waits for it.
    m_sim.Kill();
    QVERIFY(WaitFor([this] { return !m_fx->mainWindow->IsLoggedIn(); }));
    QVERIFY(m_fx->phone->callList().isEmpty());

    // Back on the same port: the client logs in by itself, with its softphone and chat.
    QVERIFY(m_sim.Restart());
    PointSipAtRegistrar();
    QVERIFY(WaitFor([this] { return m_fx->mainWindow->IsLoggedIn(); }, 30000));
    QVERIFY(WaitFor([this] { return m_fx->phone->m_bRegistered; }));
    QVERIFY(WaitFor([this] { return !m_fx->server->IsJabberDisconnected(); }));
    QCOMPARE(m_fx->server->GetUsers().size(), 12);

    // Nothing the client had stored was lost.
    settings.sync();
    const QStringList keysAfter = settings.allKeys();
    for (const QString &key : keysBefore)
        QVERIFY2(keysAfter.contains(key), qPrintable(key));
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("personal_message"), QString()).toString(),
             QStringLiteral("Back at two"));
}

void TestFaults::chatServerRestarted()
{
    m_fx->server->SetChatReconnectInterval(500);
    QVERIFY(logIn());

    m_prosody.Restart();
    QVERIFY(WaitFor([this] { return m_fx->server->IsJabberDisconnected(); }));
    QVERIFY(m_fx->mainWindow->IsLoggedIn());
    QVERIFY(WaitFor([this] { return !m_fx->server->IsJabberDisconnected(); }, 30000));

    // The chat carries messages again: a colleague writes.
    QStringList received;
    connect(m_fx->server->jabberClient(), &JabberClient::messageReceived, this,
            [&](const QString &ext, const QString &text) { received << ext + QLatin1Char(':') + text; });
    JabberClient zoe;
    zoe.Initialize(QStringLiteral("101"), QStringLiteral("demo-sip-101"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("tavelo.test"), {QStringLiteral("100"), QStringLiteral("101")}, QStringLiteral("Zoë"),
                   QString());
    zoe.start();
    QVERIFY(WaitFor([this] {
        User *user = m_fx->server->FindUser(QStringLiteral("101"));
        return user && user->IsJabberOnline();
    }));
    QMetaObject::invokeMethod(&zoe, "startNewMessageSession", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("100")));
    QMetaObject::invokeMethod(&zoe, "sendMessage", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(QString, QStringLiteral("still there?")));
    QVERIFY(WaitFor([&] { return received.contains(QStringLiteral("101:still there?")); }));
    zoe.Stop();
    QVERIFY(zoe.wait(2000));
}

void TestFaults::registrarRestarted()
{
    QVERIFY(logIn());

    // kamailio keeps its registrations in memory: after a restart it knows
    // nobody until the softphone registers again.
    QVERIFY(m_kamailio.Restart());
    QVERIFY(WaitFor([this] { return m_kamailio.RequestCount(QStringLiteral("REGISTER")) > 0; }, 30000));
    QVERIFY(WaitFor([this] { return m_fx->phone->m_bRegistered; }));

    // Calls reach it again through the registrar.
    testkit::SipPeer zoe;
    QVERIFY(zoe.Start(QStringLiteral("101"), QStringLiteral("demo-sip-101"), m_kamailio.proxy()));
    QVERIFY(zoe.Dial(QStringLiteral("100")) >= 0);
    QVERIFY(WaitFor([this] {
        const QList<Call *> &calls = m_fx->phone->callList();
        return calls.size() == 1 && calls.constFirst()->sipCall && calls.constFirst()->state == RingIn;
    }));
    zoe.stack().Hangup(zoe.LastCall());
    QVERIFY(WaitFor([this] { return m_fx->phone->callList().isEmpty(); }));
    zoe.Stop();
}

void TestFaults::linesThatAreNoJsonObjects()
{
    QVERIFY(logIn());
    User *zoe = m_fx->server->FindUser(QStringLiteral("101"));
    QVERIFY(zoe);

    // Broken JSON, a JSON array, bytes that are no UTF-8, a lone brace.
    m_sim.PushRaw(QByteArray("{\"event\":\"extension_hint\",\"extension\":\n"
                             "[1,2,3]\n"
                             "\xff\xfe\x01garbage\n"
                             "}\n"));
    // The session goes on: the next event is applied.
    m_sim.PushEvent({{QStringLiteral("event"), QStringLiteral("extension_hint")},
                     {QStringLiteral("extension"), QStringLiteral("101")},
                     {QStringLiteral("hint"), 1}});
    QVERIFY(WaitFor([&] { return zoe->GetHint() == 1; }));
    QVERIFY(m_fx->mainWindow->IsLoggedIn());
    const QString log = m_fx->logText();
    QCOMPARE(log.count(QStringLiteral("the PBX sent a line that is not a JSON object")), 4);
}

TAVELO_TEST_MAIN(TestFaults)

#include "tst_faults.moc"

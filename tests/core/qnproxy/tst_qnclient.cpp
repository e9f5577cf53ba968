/*
 * Drives QNClient through login, loss of connection, keep-alive and synchronous requests, against
 * a PBX simulator or, where the exact bytes of the login matter, against ScriptedPeer. Probe joins
 * a client with spies on its signals; the tests log in through it and then compare the signals,
 * the general log and the commands the simulator received. The simulator, the settings, the log
 * and globals such as gEdition and g_PbxInfo are shared between tests, so init() puts them back
 * before each test and data row. Timers and limits are shortened on the client before it connects.
 */
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/fakesessionprompts.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const QString kAlice = QStringLiteral("alice@example.com");
const QString kAlicePassword = QStringLiteral("alice-pw");

// Stands for the two flags that Probe sets on the client: m_bMainSession for MainSession,
// m_bFirstRun for FirstRunSession and neither for RestrictedSession. The data tables carry the
// value as an int.
enum SessionKind : int { MainSession = 0, FirstRunSession = 1, RestrictedSession = 2 };

/// One client with spies on its three signals.
struct Probe final {
    explicit Probe(SessionKind kind = RestrictedSession)
        : client(new QNClient(QString(), QString(), QString(), QString(), QNClient::kDefaultPort))
        , states(client.get(), &QNClient::connectionStateChanged)
        , failures(client.get(), &QNClient::connectionFailed)
        , lines(client.get(), &QNClient::qnDataReceived)
    {
        // The flags are set after construction and must be in place before Connect, because they
        // decide what the login request holds and what is traced and stored.
        client->m_bMainSession = kind == MainSession;
        client->m_bFirstRun = kind == FirstRunSession;
    }

    /// Starts a login and waits until it has ended one way or the other.
    bool Login(const QString &email, const QString &password, const QVariantMap &extra = QVariantMap(),
               bool noEvents = false, int port = QNClient::ProxyPort(), int timeoutMs = 15000)
    {
        // The default port is evaluated at each call, so it follows the "qnproxy_port" setting of
        // that moment.
        client->Connect(kHost, email, password, extra, noEvents, port, QStringLiteral("test"));
        // A true result says that the attempt has ended, not that it succeeded; the caller still
        // has to look at the state. False means that the client was still connecting after
        // timeoutMs.
        return QTest::qWaitFor([this]() { return client->GetConnectionState() != QNClient::StateConnecting; },
                               timeoutMs);
    }

    QStringList Lines() const
    {
        QStringList result;
        for (const QList<QVariant> &args : lines)
            result << args.at(0).toString();
        return result;
    }

    // Declared before the spies because they are constructed on it. Members are destroyed in
    // reverse order, so the spies are gone before the client is.
    std::unique_ptr<QNClient> client;
    QSignalSpy states;
    QSignalSpy failures;
    QSignalSpy lines;
};

/// A TLS peer in this process that answers STARTTLS with a given text and the
/// login request with given bytes in one write; for what the simulator cannot
/// be made to send.
class ScriptedPeer final : public QTcpServer
{
public:
    // Sent exactly as it stands. No newline is added, which lets a row test an answer that never
    // becomes complete.
    QByteArray startTlsAnswer = "OK\n";
    // False leaves the socket unencrypted after the answer, for rows in which the client does not
    // get as far as the handshake.
    bool startEncryption = true;
    // Written in one call for an "auth" line, so that the reply and the lines behind it can arrive
    // in the same read.
    QByteArray afterLogin;
    QByteArrayList received;

    bool Start()
    {
        const QString folder = testkit::PbxSimulator::CertificateFolder();
        QFile certificate(folder + QStringLiteral("/server.crt"));
        QFile key(folder + QStringLiteral("/server.key"));
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
        m_key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
        // Port 0 lets the system pick a free port, which the tests read from serverPort(). A
        // missing or unreadable certificate or key makes Start return false instead of failing
        // later in the handshake.
        return !m_certificate.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost, 0);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Each connection has a buffer of its own, kept alive by the lambda that holds the shared
        // pointer.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            if (socket->mode() == QSslSocket::UnencryptedMode) {
                // The command can arrive in parts, so nothing is answered until its newline is
                // there.
                if (!buffer->contains("STARTTLS\n"))
                    return;
                // Emptied before encryption starts, so that no plain text is left in front of the
                // first decrypted line.
                buffer->clear();
                // The answer is written and flushed while the socket is still in plain mode. Once
                // startServerEncryption() has been called the mode is no longer UnencryptedMode,
                // and later reads go on to the line loop below.
                socket->write(startTlsAnswer);
                socket->flush();
                if (startEncryption)
                    socket->startServerEncryption();
                return;
            }
            // One read can hold several lines or part of one: complete lines are taken from the
            // front, and a rest without a newline stays for the next read.
            for (int end = buffer->indexOf('\n'); end >= 0; end = buffer->indexOf('\n')) {
                const QByteArray line = buffer->left(end);
                buffer->remove(0, end + 1);
                received << line;
                if (json_parse(line).toMap().value(QStringLiteral("action")).toString() == QLatin1String("auth")) {
                    socket->write(afterLogin);
                    socket->flush();
                }
            }
        });
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

QByteArray Line(const QVariantMap &object)
{
    return json_serialize(object) + '\n';
}

// A reply that completes a login under EditionOffice, the edition init() sets: the role list and
// the protocol version both pass the checks that loginOutcomes exercises.
QByteArray AuthSuccessLine()
{
    return Line({{QStringLiteral("type"), QStringLiteral("response")},
                 {QStringLiteral("action"), QStringLiteral("auth")},
                 {QStringLiteral("success"), 1},
                 {QStringLiteral("editions"), QStringLiteral("6")},
                 {QStringLiteral("protocol_version"), 5.2},
                 {QStringLiteral("extension"), QStringLiteral("101")},
                 {QStringLiteral("secret"), QStringLiteral("sip-101")}});
}

} // namespace

class TestQNClient final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void availableEditions_data();
    void availableEditions();
    void loginRequestKeys_data();
    void loginRequestKeys();
    void proxyPortSetting();

    void loginSuccess();
    void loginOutcomes_data();
    void loginOutcomes();
    void updateRequiredBySession_data();
    void updateRequiredBySession();
    void editionsOnlyLogin();
    void restrictedSessionRequest();
    void forcedPasswordChangeAccepted();
    void forcedPasswordChangeCancelled();
    void passwordChangeKeptWhenLoginRefusedAfterwards();
    void takeOver_data();
    void takeOver();

    void connectionRefused();
    void untrustedCertificateRefused();
    void authorizationTimeout();
    void startTlsAnswer_data();
    void startTlsAnswer();
    void linesAfterLoginReplyAreDelivered();
    void unparsedLoginLineLoggedWithoutSecrets();
    void overlongLine_data();
    void overlongLine();
    void overlongLineWhileLoggingIn();
    void defaultLimitsBoundWhatALineHolds_data();
    void defaultLimitsBoundWhatALineHolds();
    void disconnectAndReconnectRules();
    void anonymousSession();
    void lostConnection();
    void keepAlive_data();
    void keepAlive();

    void syncRequestReplyAndIds();
    void syncRequestTimeout();
    void syncRequestBusyCursorAfterOneSecond();
    void syncRequestNotConnected();
    void syncRequestEventsDeliveredAfterwards();
    void syncRequestBoundsTheLinesItHolds();
    void noEventsSessionBufferStaysBounded();
    void lineFraming_data();
    void lineFraming();
    void splitCompleteLines_data();
    void splitCompleteLines();

private:
    QVariantList CommandsSince(int count);
    QString GeneralLog() const;
    void LogIn(Probe &probe);

    testkit::PbxSimulator m_sim;
    std::unique_ptr<DiagnosticLog> m_log;
    QSslConfiguration m_pristineSsl;
};

void TestQNClient::initTestCase()
{
    // Taken before init() first configures the client, so that untrustedCertificateRefused can go
    // back to a configuration without the test CA.
    m_pristineSsl = QSslConfiguration::defaultConfiguration();
    QVERIFY2(m_sim.Start(), "the PBX simulator (tools/pbxsim) did not start");
    m_log = std::make_unique<DiagnosticLog>();
}

void TestQNClient::cleanupTestCase()
{
    m_log.reset();
}

void TestQNClient::init()
{
    // The settings are cleared first and the client is configured afterwards, because the port it
    // connects to is itself a setting, as proxyPortSetting shows.
    testkit::TestEnvironment::ClearSettings();
    m_sim.ConfigureClient();
    // SetAccount changes the keys it is given and leaves the others: tests set a single key and
    // still log in with the password. A key that a test changes must therefore be listed here, or
    // its value would stay for the tests that follow. The password is among them because an
    // accepted password change alters it.
    m_sim.SetAccount(kAlice, {{QStringLiteral("password"), kAlicePassword},
                              {QStringLiteral("update_required"), false},
                              {QStringLiteral("password_change_required"), false},
                              {QStringLiteral("logged_in_elsewhere"), 0},
                              {QStringLiteral("takeover_needs_force"), false},
                              {QStringLiteral("protocol_version"), 5.2},
                              {QStringLiteral("roles"), QVariantList{6, 2, 4}},
                              {QStringLiteral("pbx_host"), QString()},
                              {QStringLiteral("tenant"), QString()}});
    // An empty map takes away the reply that a row of loginOutcomes put in place of the
    // simulator's own.
    m_sim.SetReply(QStringLiteral("auth"), QVariantMap());
    m_sim.SetSilent({});
    gEdition = EditionOffice;
    g_bChangeEditionAfterLogin = false;
    QNClient::UpdateRequired = false;
    // The PBX details outlive a client, and updateRequiredBySession expects them empty after a
    // restricted login, so they are cleared as well.
    g_PbxInfo = PbxInfo();
    m_log->ClearChannel(DiagnosticLog::ChannelGeneral);
}

void TestQNClient::cleanup()
{
    SetLoggedIn(false);
    // Override cursors are stacked, and one restore removes one of them. The loop takes off
    // whatever a synchronous request left behind.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// The simulator serves all the tests, so its list also holds the commands of earlier ones. Callers
// note its size first and pass it here to get just what came afterwards.
QVariantList TestQNClient::CommandsSince(int count)
{
    return m_sim.ReceivedCommands().mid(count);
}

QString TestQNClient::GeneralLog() const
{
    return m_log->Entries(DiagnosticLog::ChannelGeneral).join(QString());
}

void TestQNClient::LogIn(Probe &probe)
{
    QVERIFY(probe.Login(kAlice, kAlicePassword));
    QCOMPARE(probe.client->GetConnectionStateDescription(), QStringLiteral("Connected"));
    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateConnected);
}

// ---------------------------------------------------------------- without the PBX

void TestQNClient::availableEditions_data()
{
    QTest::addColumn<QStringList>("editions");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("blanks, empty and unknown") << QStringList{QStringLiteral(" 2 "), QStringLiteral("4"), QString(),
                                                             QStringLiteral("9")}
                                               << QList<int>{2, 4};
    // With the last row this gives the accepted roles: 1, 2, 3, 4 and 6 are kept, 0 and 5 are
    // dropped, and so is the 9 of the first row.
    QTest::newRow("every valid role, order kept") << QStringList{QStringLiteral("6"), QStringLiteral("3"),
                                                                 QStringLiteral("1"), QStringLiteral("4"),
                                                                 QStringLiteral("2")}
                                                  << QList<int>{6, 3, 1, 4, 2};
    QTest::newRow("duplicates once") << QStringList{QStringLiteral("2"), QStringLiteral("6"), QStringLiteral(" 2")}
                                     << QList<int>{2, 6};
    // "0x2" and "2.0" could be read as 2 by a lenient conversion; they have to be dropped.
    QTest::newRow("not numbers, 0, 5") << QStringList{QStringLiteral("agent"), QStringLiteral("0x2"),
                                                      QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("2.0")}
                                       << QList<int>{};
}

void TestQNClient::availableEditions()
{
    QFETCH(QStringList, editions);
    QFETCH(QList<int>, kept);
    QNClient client(QString(), QString(), QString(), QString(), QNClient::kDefaultPort);
    // Filled beforehand so that the call is seen to replace the list. In the last row nothing is
    // valid, and the result must be empty and not {3}.
    client.m_AvailableUserEditions = {3};
    client.FillAvailableUserEditions(editions);
    QCOMPARE(client.m_AvailableUserEditions, kept);
}

void TestQNClient::loginRequestKeys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("changeEdition");
    QTest::addColumn<bool>("noEvents");
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QStringList optional{QStringLiteral("subscribe"), QStringLiteral("restricted_mode"),
                               QStringLiteral("editions_only"), QStringLiteral("no_events")};
    // Gives the optional keys that a row does not expect. Each row thus checks all four of them,
    // present or absent, and a key sent by mistake fails the test.
    auto without = [&](const QStringList &present) {
        QStringList absent = optional;
        for (const QString &key : present)
            absent.removeAll(key);
        return absent;
    };
    QTest::newRow("main, office") << int(MainSession) << int(EditionOffice) << false << false << QVariantMap()
                                  << QStringList() << without({});
    QTest::newRow("main, agent subscribes") << int(MainSession) << int(EditionAgent) << false << false
                                            << QVariantMap() << QStringList{QStringLiteral("subscribe")}
                                            << without({QStringLiteral("subscribe")});
    QTest::newRow("main, supervisor subscribes") << int(MainSession) << int(EditionSupervisor) << false << false
                                                 << QVariantMap() << QStringList{QStringLiteral("subscribe")}
                                                 << without({QStringLiteral("subscribe")});
    QTest::newRow("main, receptionist") << int(MainSession) << int(EditionReceptionist) << false << false
                                        << QVariantMap() << QStringList() << without({});
    QTest::newRow("main, role change") << int(MainSession) << int(EditionOffice) << true << false << QVariantMap()
                                       << QStringList{QStringLiteral("editions_only")}
                                       << without({QStringLiteral("editions_only")});
    // The row sets an agent and a pending role change, yet a first run sends neither "subscribe"
    // nor "editions_only": those belong to the main session.
    QTest::newRow("first run, agent") << int(FirstRunSession) << int(EditionAgent) << true << false
                                      << QVariantMap() << QStringList{QStringLiteral("restricted_mode")}
                                      << without({QStringLiteral("restricted_mode")});
    QTest::newRow("restricted, no events") << int(RestrictedSession) << int(EditionSupervisor) << true << true
                                           << QVariantMap()
                                           << QStringList{QStringLiteral("restricted_mode"),
                                                          QStringLiteral("no_events")}
                                           << without({QStringLiteral("restricted_mode"),
                                                       QStringLiteral("no_events")});
    // Keys in extra win over the client's own: client_name must be "Fax sender" and not the
    // default name.
    QTest::newRow("extra keys replace") << int(RestrictedSession) << int(EditionOffice) << false << false
                                        << QVariantMap{{QStringLiteral("client_name"), QStringLiteral("Fax sender")},
                                                       {QStringLiteral("edition"), 6}}
                                        << QStringList{QStringLiteral("restricted_mode"), QStringLiteral("edition")}
                                        << without({QStringLiteral("restricted_mode")});
}

void TestQNClient::loginRequestKeys()
{
    QFETCH(int, kind);
    QFETCH(int, edition);
    QFETCH(bool, changeEdition);
    QFETCH(bool, noEvents);
    QFETCH(QVariantMap, extra);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // The edition and the role change flag are globals that the request is built from, so both are
    // set before Connect and stay unchanged until BuildLoginRequest is called.
    gEdition = edition;
    g_bChangeEditionAfterLogin = changeEdition;
    Probe probe(static_cast<SessionKind>(kind));
    // Nothing listens on port 1: the attempt fails at once, the request is built from what Connect stored.
    probe.client->Connect(kHost, kAlice, kAlicePassword, extra, noEvents, 1, QStringLiteral("test"));
    QTRY_COMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
    const QVariantMap request = probe.client->BuildLoginRequest();

    QCOMPARE(request.value("action").toString(), QStringLiteral("auth"));
    QCOMPARE(request.value("email").toString(), kAlice);
    QCOMPARE(request.value("password").toString(), kAlicePassword);
    QCOMPARE(request.value("client_name").toString(),
             extra.value("client_name", QStringLiteral("Vantory v5.3.7")).toString());
    QCOMPARE(request.value("client_type").toString(), QStringLiteral("tavelo2"));
    QCOMPARE(request.value("tavelo_type").toInt(), 2);
    QCOMPARE(request.value("client_build_number").toInt(), 207);
    QCOMPARE(request.value("internal_version").toString(), QStringLiteral("5"));
    for (const QString &key : present)
        QVERIFY2(request.contains(key), qPrintable(key));
    for (const QString &key : absent)
        QVERIFY2(!request.contains(key), qPrintable(key));
    if (request.contains("subscribe"))
        QCOMPARE(request.value("subscribe").toList(), QVariantList{QStringLiteral("callcenter")});
    for (const QString &flag : {QStringLiteral("restricted_mode"), QStringLiteral("editions_only"),
                                QStringLiteral("no_events")}) {
        if (request.contains(flag))
            QCOMPARE(request.value(flag).toInt(), 1);
    }
    // The wire form is pure ASCII on one line.
    const QByteArray wire = json_serialize(request);
    // A newline ends a message on this connection, so one inside the request would cut it in two.
    QVERIFY(!wire.contains('\n'));
}

void TestQNClient::proxyPortSetting()
{
    testkit::TestEnvironment::ClearSettings();
    QCOMPARE(QNClient::ProxyPort(), 10005);
    SetSettingsValue(QStringLiteral("qnproxy_port"), 12345);
    QCOMPARE(QNClient::ProxyPort(), 12345);
    // Text that is no number counts as no setting, and the default port is used again.
    SetSettingsValue(QStringLiteral("qnproxy_port"), QStringLiteral("not a port"));
    QCOMPARE(QNClient::ProxyPort(), 10005);
}

// ---------------------------------------------------------------- login with the PBX

void TestQNClient::loginSuccess()
{
    // The code has '-', '_' and '.' in it, all of which must pass the check that refuses a blank
    // or an '@'-like stranger elsewhere in the tests.
    const QString tenant = QStringLiteral("lodz-ltd_7.a");
    m_sim.SetAccount(kAlice, {{QStringLiteral("tenant"), tenant},
                              {QStringLiteral("pbx_host"), QStringLiteral("pbx.example.com")}});
    // The destructor's body runs before the member is destroyed, also when a failed check leaves
    // the test early, so g_pServer is null before the Server goes. The slot is declared before the
    // probe and therefore outlives the client.
    struct ServerSlot {
        ~ServerSlot() { g_pServer = nullptr; }
        Server server; // receives the PIN
    } slot;
    Server &server = slot.server;
    Probe probe(MainSession);
    const int before = m_sim.ReceivedCommands().size();
    LogIn(probe);

    QNClient &client = *probe.client;
    QCOMPARE(client.GetUsername(), QStringLiteral("101"));
    QCOMPARE(client.GetPassword(), QStringLiteral("sip-101"));
    QCOMPARE(client.GetLoginPassword(), kAlicePassword);
    QCOMPARE(client.GetTenantCode(), tenant);
    QCOMPARE(client.m_ProtocolVersion, 5.2);
    QCOMPARE(client.m_PbxHost, QStringLiteral("pbx.example.com"));
    QCOMPARE(client.m_AvailableUserEditions, (QList<int>{6, 2, 4}));
    QCOMPARE(server.GetPin(), QStringLiteral("1234"));

    // A main session stores who logged in last; restrictedSessionRequest checks that the other
    // kind stores nothing.
    QCOMPARE(GetSettingsValue("last_session_email").toString(), kAlice);
    QCOMPARE(GetSettingsValue("last_session_extension").toString(), QStringLiteral("101"));
    QCOMPARE(GetSettingsValue("last_session_tenant_code").toString(), tenant);
    QCOMPARE(GetSettingsValue("last_session_qnproxy_commit").toString(), QStringLiteral("pbxsim"));
    QVERIFY(!GetSettingsValue("last_session_id").toString().isEmpty());
    QCOMPARE(g_PbxInfo.apiVersion, QStringLiteral("5.2"));
    QCOMPARE(g_PbxInfo.tenant, tenant);
    QCOMPARE(g_PbxInfo.pbxVersion, QStringLiteral("6.9.2"));

    // 0 -> 1 "Connecting...", 1 -> 2 "Connected", no failure.
    QCOMPARE(probe.states.size(), 2);
    // The arguments of connectionStateChanged are the old state, the new state, the text for the
    // user and the error code, in this order. The other tests index them in the same way.
    QCOMPARE(probe.states.at(0).at(1).value<QNClient::ConnectionState>(), QNClient::StateConnecting);
    QCOMPARE(probe.states.at(0).at(2).toString(), QStringLiteral("Connecting..."));
    QCOMPARE(probe.states.at(1).at(0).value<QNClient::ConnectionState>(), QNClient::StateConnecting);
    QCOMPARE(probe.states.at(1).at(1).value<QNClient::ConnectionState>(), QNClient::StateConnected);
    QCOMPARE(probe.failures.size(), 0);

    const QVariantList commands = CommandsSince(before);
    QCOMPARE(commands.size(), 1);
    // Without a forced password change or a take-over, one request is the whole login.
    const QVariantMap login = commands.at(0).toMap();
    QCOMPARE(login.value("action").toString(), QStringLiteral("auth"));
    QCOMPARE(login.value("client_name").toString(), QStringLiteral("Vantory v5.3.7"));
    QVERIFY(!login.contains("restricted_mode"));

    // The main session traces its steps, never the password.
    const QString log = GeneralLog();
    for (const char *step : {"STARTTLS", "Starting encryption...", "Authenticating...", "Connecting...", "Connected"})
        QVERIFY2(log.contains(QLatin1String(step)), step);
    QVERIFY(!log.contains(kAlicePassword));
    client.Disconnect();
}

void TestQNClient::loginOutcomes_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVariantMap>("account");
    QTest::addColumn<QVariantMap>("replyOverride");
    QTest::addColumn<QVariantMap>("extra");
    // The state in which the login ends, as a number: 0 is disconnected and 2 is connected.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // The code that goes with the text: 2 when the PBX refuses the login, 1 when the account lacks
    // the role, and 0 for the other endings in this table.
    QTest::addColumn<int>("error");
    QTest::addColumn<QList<int>>("editions");

    const QVariantMap none;
    const QList<int> all{6, 2, 4};
    QTest::newRow("wrong password") << int(EditionOffice) << QStringLiteral("wrong") << none << none << none
                                    << 0 << QStringLiteral("Login Failed: Username or Password is incorrect.") << 2
                                    << all;
    QTest::newRow("other refusal shows the PBX's message")
        << int(EditionOffice) << kAlicePassword << none
        << QVariantMap{{"success", 0}, {"error_code", 120}, {"message", "Account suspended."}} << none << 0
        << QStringLiteral("Account suspended.") << 2 << all;
    QTest::newRow("102 with granted roles") << int(EditionReceptionist) << kAlicePassword << none << none
                                            << QVariantMap{{"edition", 3}} << 0
                                            << QStringLiteral("Your account does not support Receptionist edition.")
                                            << 1 << all;
    // With no role granted there is no edition to name, so the text is a different one from that
    // of the row before, although the code is the same.
    QTest::newRow("102 without roles")
        << int(EditionOffice) << kAlicePassword << QVariantMap{{"roles", QVariantList()}} << none
        << QVariantMap{{"edition", 6}} << 0
        << QStringLiteral("Your account is not permitted any editions. Please contact your administrator.") << 1
        << QList<int>{};
    // The request names no edition here and the PBX accepts it. It is the client that finds its
    // running edition missing from the granted roles and ends the login.
    QTest::newRow("success without the running role") << int(EditionReceptionist) << kAlicePassword << none << none
                                                      << none << 0
                                                      << QStringLiteral("Your account does not support Receptionist edition.")
                                                      << 1 << all;
    QTest::newRow("protocol version missing")
        << int(EditionOffice) << kAlicePassword << QVariantMap{{"protocol_version", QVariant()}} << none << none << 0
        << QStringLiteral("Protocol version is missing. Please contact your Administrator.") << 0 << all;
    QTest::newRow("protocol version 3.9")
        << int(EditionOffice) << kAlicePassword << QVariantMap{{"protocol_version", 3.9}} << none << none << 0
        << QStringLiteral("Service is incompatible with your client. Please contact your Administrator.") << 0 << all;
    // Only a finite number is a protocol version ("nan" is not below 4, nor is "inf").
    for (const char *notFinite : {"nan", "NaN", "inf", "-inf", "infinity"}) {
        QTest::addRow("protocol version %s", notFinite)
            << int(EditionOffice) << kAlicePassword << QVariantMap{{"protocol_version", notFinite}} << none << none
            << 0 << QStringLiteral("Protocol version is missing. Please contact your Administrator.") << 0 << all;
    }
    // A version sent as text is accepted like a number, provided that it reads as a finite one.
    QTest::newRow("protocol version \"4.5\"") << int(EditionOffice) << kAlicePassword
                                              << QVariantMap{{"protocol_version", "4.5"}} << none << none << 2
                                              << QStringLiteral("Connected") << 0 << all;
    // The lowest version accepted; 3.9 in the row further up is refused.
    QTest::newRow("protocol version 4") << int(EditionOffice) << kAlicePassword
                                        << QVariantMap{{"protocol_version", 4}} << none << none << 2
                                        << QStringLiteral("Connected") << 0 << all;
    // The reply's list is cut at the commas: " 2 " is trimmed, the empty part and the unknown 9
    // are dropped, and {2, 4} remains.
    QTest::newRow("agent with blanks and unknown roles")
        << int(EditionAgent) << kAlicePassword << none << QVariantMap{{"editions", " 2 ,4,,9"}} << none << 2
        << QStringLiteral("Connected") << 0 << QList<int>{2, 4};
    QTest::newRow("receptionist with blanks and unknown roles")
        << int(EditionReceptionist) << kAlicePassword << none << QVariantMap{{"editions", " 2 ,4,,9"}} << none << 0
        << QStringLiteral("Your account does not support Receptionist edition.") << 1 << QList<int>{2, 4};
    // The tenant code and the extension make the user part of the SIP and chat
    // addresses: values no address can carry end the login with a clear error
    // (a tenant code of 20,000 characters froze the SIP stack for 27 s).
    const QString badTenant =
        QStringLiteral("Login failed: the PBX sent an invalid tenant code. Please contact your Administrator.");
    const QString badExtension =
        QStringLiteral("Login failed: the PBX sent an invalid extension. Please contact your Administrator.");
    QTest::newRow("tenant code of 20,000 characters") << int(EditionOffice) << kAlicePassword << none
                                                      << QVariantMap{{"tenant_code", QString(20000, 'T')}} << none
                                                      << 0 << badTenant << 0 << all;
    QTest::newRow("tenant code with a blank and letters beyond ASCII")
        << int(EditionOffice) << kAlicePassword << none << QVariantMap{{"tenant_code", QString::fromUtf8("Łódź Ltd")}}
        << none << 0 << badTenant << 0 << all;
    QTest::newRow("extension with an address in it")
        << int(EditionOffice) << kAlicePassword << none << QVariantMap{{"extension", "101@evil.example"}} << none << 0
        << badExtension << 0 << all;
    // The length 5 is given because reading up to the first zero byte would stop at "101", which
    // is a valid extension and would not test anything.
    QTest::newRow("extension with a zero character")
        << int(EditionOffice) << kAlicePassword << none << QVariantMap{{"extension", QString::fromLatin1("101\0" "9", 5)}}
        << none << 0 << badExtension << 0 << all;
    // One character past the limit; the row below shows that 64 are accepted.
    QTest::newRow("extension of 65 digits") << int(EditionOffice) << kAlicePassword << none
                                            << QVariantMap{{"extension", QString(65, '7')}} << none << 0 << badExtension
                                            << 0 << all;
    // Ten times the six characters "t-1_a." and four more make 64, the longest code accepted, with
    // all the kinds of characters allowed in it.
    QTest::newRow("tenant code and extension of 64 characters")
        << int(EditionOffice) << kAlicePassword << none
        << QVariantMap{{"tenant_code", QStringLiteral("t-1_a.").repeated(10) + QStringLiteral("Zz09")},
                       {"extension", QString(64, '1')}}
        << none << 2 << QStringLiteral("Connected") << 0 << all;
}

void TestQNClient::loginOutcomes()
{
    QFETCH(int, edition);
    QFETCH(QString, password);
    QFETCH(QVariantMap, account);
    QFETCH(QVariantMap, replyOverride);
    QFETCH(QVariantMap, extra);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(int, error);
    QFETCH(QList<int>, editions);

    gEdition = edition;
    if (!account.isEmpty())
        m_sim.SetAccount(kAlice, account);
    if (!replyOverride.isEmpty())
        m_sim.SetReply(QStringLiteral("auth"), replyOverride);
    Probe probe(MainSession);
    QVERIFY(probe.Login(kAlice, password, extra));

    QCOMPARE(int(probe.client->GetConnectionState()), state);
    QCOMPARE(probe.client->m_AvailableUserEditions, editions);
    const QList<QVariant> last = probe.states.last();
    // The last state change and connectionFailed must carry the same text and code, so an owner
    // may listen to either of them.
    QCOMPARE(last.at(2).toString(), text);
    QCOMPARE(last.at(3).toInt(), error);
    if (state == 0) {
        QCOMPARE(probe.failures.size(), 1);
        QCOMPARE(probe.failures.at(0).at(0).toString(), text);
        QCOMPARE(probe.failures.at(0).at(1).toInt(), error);
        // The reply may have brought a version already; after a refusal it must be back at 0, as
        // before the login.
        QCOMPARE(probe.client->m_ProtocolVersion, 0.0);
        // A refused login stores no session.
        QVERIFY(GetSettingsValue("last_session_extension").isNull());
    } else {
        QCOMPARE(probe.failures.size(), 0);
        QVERIFY(probe.client->m_ProtocolVersion >= 4);
    }
    QVERIFY(!QNClient::UpdateRequired);
}

void TestQNClient::updateRequiredBySession_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("updateRequired");
    QTest::newRow("main") << int(MainSession) << true;
    QTest::newRow("first run") << int(FirstRunSession) << true;
    QTest::newRow("restricted") << int(RestrictedSession) << false;
}

void TestQNClient::updateRequiredBySession()
{
    QFETCH(int, kind);
    QFETCH(bool, updateRequired);
    m_sim.SetAccount(kAlice, {{QStringLiteral("update_required"), true}});
    // The refused login does not supply the tenant that ends up in g_PbxInfo; it is taken from
    // this setting, and the distinctive value shows where it came from.
    SetSettingsValue(QStringLiteral("quarnex_tenant"), QStringLiteral("tenant-before"));
    Probe probe(static_cast<SessionKind>(kind));
    QVERIFY(probe.Login(kAlice, kAlicePassword));

    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
    QCOMPARE(probe.failures.size(), 1);
    QCOMPARE(probe.failures.at(0).at(0).toString(), QStringLiteral("Please update your client."));
    QCOMPARE(probe.failures.at(0).at(1).toInt(), 0);
    // A main and a first-run session set the static flag. A restricted session reports the same
    // failure to its owner but leaves the flag and g_PbxInfo alone.
    QCOMPARE(QNClient::UpdateRequired, updateRequired);
    QCOMPARE(g_PbxInfo.pbxVersion, updateRequired ? QStringLiteral("6.9.2") : QString());
    QCOMPARE(g_PbxInfo.tenant, updateRequired ? QStringLiteral("tenant-before") : QString());

    // Only the next main-session attempt clears the flag.
    if (updateRequired) {
        m_sim.SetAccount(kAlice, {{QStringLiteral("update_required"), false}});
        Probe restricted(RestrictedSession);
        restricted.client->Connect(kHost, kAlice, kAlicePassword, QVariantMap(), false, QNClient::ProxyPort(),
                                   QString());
        // Looked at straight after Connect, with no wait: the flag is decided when an attempt
        // starts, not when it ends, so both attempts can be dropped at once with Disconnect.
        QVERIFY(QNClient::UpdateRequired);
        restricted.client->Disconnect();
        Probe next(MainSession);
        next.client->Connect(kHost, kAlice, kAlicePassword, QVariantMap(), false, QNClient::ProxyPort(),
                             QString());
        QVERIFY(!QNClient::UpdateRequired);
        next.client->Disconnect();
    }
}

void TestQNClient::editionsOnlyLogin()
{
    // Makes the main session ask for the list of roles alone. The login then ends disconnected on
    // purpose, with an empty text and the code 3 in place of an error message.
    g_bChangeEditionAfterLogin = true;
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(MainSession);
    QVERIFY(probe.Login(kAlice, kAlicePassword));

    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
    QCOMPARE(probe.failures.size(), 1);
    QCOMPARE(probe.failures.at(0).at(0).toString(), QString());
    QCOMPARE(probe.failures.at(0).at(1).toInt(), 3);
    QCOMPARE(probe.client->m_AvailableUserEditions, (QList<int>{6, 2, 4}));
    // The attempt uses the flag up, so the next login is an ordinary one.
    QVERIFY(!g_bChangeEditionAfterLogin);
    const QVariantList commands = CommandsSince(before);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).toMap().value("editions_only").toInt(), 1);
}

void TestQNClient::restrictedSessionRequest()
{
    // Bob has only the standard-user role; a restricted session logs in whatever the client runs as.
    gEdition = EditionAgent;
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(RestrictedSession);
    QVERIFY(probe.Login(QStringLiteral("bob@example.com"), QStringLiteral("bob-pw"),
                        {{QStringLiteral("client_name"), QStringLiteral("Avatar upload")}}));
    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateConnected);
    QCOMPARE(probe.client->GetUsername(), QStringLiteral("102"));

    const QVariantMap login = CommandsSince(before).value(0).toMap();
    QCOMPARE(login.value("restricted_mode").toInt(), 1);
    // An agent's main session would subscribe, as loginRequestKeys shows; the restricted one does
    // not, whatever gEdition says.
    QVERIFY(!login.contains("subscribe"));
    QCOMPARE(login.value("client_name").toString(), QStringLiteral("Avatar upload"));
    // Restricted sessions keep nothing of the last session and do not trace.
    QVERIFY(GetSettingsValue("last_session_email").isNull());
    QVERIFY(GetSettingsValue("last_session_id").isNull());
    QVERIFY(GeneralLog().isEmpty());
    probe.client->Disconnect();
}

void TestQNClient::forcedPasswordChangeAccepted()
{
    m_sim.SetAccount(kAlice, {{QStringLiteral("password_change_required"), true}});
    const QString newPassword = QStringLiteral("brand-new-pw");
    // Answers the question for a new password for as long as it is in scope, so it has to exist
    // before the login starts.
    testkit::FakeSessionPrompts prompts;
    prompts.newPassword = newPassword;

    const int before = m_sim.ReceivedCommands().size();
    Probe probe(MainSession);
    QSignalSpy changed(probe.client.get(), &QNClient::loginPasswordChanged);
    LogIn(probe);

    // The user is asked once, with the password the login used.
    QCOMPARE(prompts.askedPasswords, QStringList{kAlicePassword});
    QCOMPARE(probe.client->GetLoginPassword(), newPassword);
    // Two different passwords: this one is the extension's secret from the login reply, and
    // changing the account's password must not touch it.
    QCOMPARE(probe.client->GetPassword(), QStringLiteral("sip-101"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), newPassword);

    const QVariantList commands = CommandsSince(before);
    QCOMPARE(commands.size(), 2);
    QVERIFY(!commands.at(0).toMap().contains("new_password"));
    const QVariantMap change = commands.at(1).toMap();
    QCOMPARE(change.value("new_password").toString(), newPassword);
    // The change is a second "auth" request that carries the old password beside the new one, and
    // it is numbered like a synchronous request, the first of this session.
    QCOMPARE(change.value("password").toString(), kAlicePassword);
    QCOMPARE(change.value("actionid").toString(), QStringLiteral("tavelo_sync_actionid_1"));
    probe.client->Disconnect();
}

void TestQNClient::forcedPasswordChangeCancelled()
{
    m_sim.SetAccount(kAlice, {{QStringLiteral("password_change_required"), true}});
    // The first round has prompts without a new password, which counts as cancelled. The second
    // has no prompts object at all. Both must end alike.
    for (bool installed : {true, false}) {
        // A cancelled question, and no one to ask at all.
        std::unique_ptr<testkit::FakeSessionPrompts> prompts;
        if (installed)
            prompts = std::make_unique<testkit::FakeSessionPrompts>();
        const int before = m_sim.ReceivedCommands().size();
        Probe probe(MainSession);
        QSignalSpy changed(probe.client.get(), &QNClient::loginPasswordChanged);
        QVERIFY(probe.Login(kAlice, kAlicePassword));

        QCOMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
        QCOMPARE(probe.failures.size(), 1);
        QCOMPARE(probe.failures.at(0).at(0).toString(), QStringLiteral("Authentication failed"));
        QCOMPARE(probe.failures.at(0).at(1).toInt(), 2);
        QCOMPARE(probe.client->GetLoginPassword(), kAlicePassword);
        // Just the first login went out: without a new password no change is requested.
        QCOMPARE(CommandsSince(before).size(), 1);
        QCOMPARE(changed.count(), 0);
        if (prompts)
            QCOMPARE(prompts->askedPasswords.size(), 1);
    }
}

void TestQNClient::passwordChangeKeptWhenLoginRefusedAfterwards()
{
    // The PBX takes the new password, then refuses the role: the next login
    // must use the new password, so the client keeps it.
    m_sim.SetAccount(kAlice, {{QStringLiteral("password_change_required"), true}});
    gEdition = EditionReceptionist;
    testkit::FakeSessionPrompts prompts;
    prompts.newPassword = QStringLiteral("brand-new-pw");
    Probe probe(MainSession);
    QSignalSpy changed(probe.client.get(), &QNClient::loginPasswordChanged);
    // The role goes with the request, as the session sends it: the PBX answers "success" 0 and "pass_updated" 1.
    QVERIFY(probe.Login(kAlice, kAlicePassword, {{QStringLiteral("edition"), int(EditionReceptionist)}}));

    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
    QCOMPARE(probe.failures.size(), 1);
    QCOMPARE(probe.failures.at(0).at(0).toString(),
             QStringLiteral("Your account does not support Receptionist edition."));
    QCOMPARE(probe.client->GetLoginPassword(), QStringLiteral("brand-new-pw"));
    // The signal comes although the login fails, so the owner learns of the password that the next
    // login needs.
    QCOMPARE(changed.count(), 1);
    gEdition = EditionOffice;
}

void TestQNClient::takeOver_data()
{
    // The number of logins elsewhere, together with needsForce, makes the simulator refuse the
    // first attempts. The sequence lists the kinds of request that follow one another, and waits
    // is the number of pauses between them.
    QTest::addColumn<int>("loggedInElsewhere");
    QTest::addColumn<bool>("needsForce");
    QTest::addColumn<QStringList>("sequence");
    QTest::addColumn<int>("waits");

    QTest::newRow("other device logged out") << 1 << false
                                             << QStringList{QStringLiteral("plain"), QStringLiteral("logout")} << 0;
    QTest::newRow("succeeds on the third attempt")
        << 2 << true
        << QStringList{QStringLiteral("plain"), QStringLiteral("logout"), QStringLiteral("plain"),
                       QStringLiteral("plain")}
        << 2;
    // When the plain attempts after the log-out are refused as well, a last request with
    // "force_login" ends the series.
    QTest::newRow("103 throughout ends with force_login")
        << 3 << true
        << QStringList{QStringLiteral("plain"), QStringLiteral("logout"), QStringLiteral("plain"),
                       QStringLiteral("plain"), QStringLiteral("force")}
        << 2;
}

void TestQNClient::takeOver()
{
    QFETCH(int, loggedInElsewhere);
    QFETCH(bool, needsForce);
    QFETCH(QStringList, sequence);
    QFETCH(int, waits);

    // Shortens the pause between two attempts. A row with two waits must take at least 800 ms,
    // which shows that the client did pause and did not send its requests in one burst.
    constexpr int kWaitMs = 400;
    m_sim.SetAccount(kAlice, {{QStringLiteral("logged_in_elsewhere"), loggedInElsewhere},
                              {QStringLiteral("takeover_needs_force"), needsForce}});
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(MainSession);
    probe.client->SetTakeOverWait(kWaitMs);
    QElapsedTimer clock;
    clock.start();
    LogIn(probe);
    QVERIFY(clock.elapsed() >= waits * kWaitMs);

    QStringList seen;
    for (const QVariant &command : CommandsSince(before)) {
        const QVariantMap request = command.toMap();
        QCOMPARE(request.value("action").toString(), QStringLiteral("auth"));
        const bool logout = request.contains("logout_user_device");
        const bool force = request.contains("force_login");
        // A request asks for the log-out of the other device or forces the login, never both.
        QVERIFY(!(logout && force));
        seen << (logout ? QStringLiteral("logout") : force ? QStringLiteral("force") : QStringLiteral("plain"));
    }
    QCOMPARE(seen, sequence);
    QCOMPARE(probe.client->GetUsername(), QStringLiteral("101"));
    probe.client->Disconnect();
}

// ---------------------------------------------------------------- connection

void TestQNClient::connectionRefused()
{
    // Listening on port 0 yields a port that was free a moment ago; after close() nothing listens
    // there, and the connection is refused at once.
    QTcpServer probePort;
    QVERIFY(probePort.listen(QHostAddress::LocalHost, 0));
    const int port = probePort.serverPort();
    probePort.close();

    Probe probe(MainSession);
    QVERIFY(probe.Login(kAlice, kAlicePassword, QVariantMap(), false, port));
    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
    QCOMPARE(probe.failures.size(), 1);
    QCOMPARE(probe.failures.at(0).at(0).toString(), QStringLiteral("Connection refused"));
    QCOMPARE(probe.failures.at(0).at(1).toInt(), 0);
    QCOMPARE(probe.states.last().at(2).toString(), QStringLiteral("Connection refused"));
    // The failed attempt is closed: the client reads "Disconnected" again.
    QCOMPARE(probe.client->GetConnectionStateDescription(), QStringLiteral("Disconnected"));
}

void TestQNClient::untrustedCertificateRefused()
{
    // Without the test CA the simulator's certificate does not verify.
    QSslConfiguration::setDefaultConfiguration(m_pristineSsl);
    RemoveSettingsKey(QStringLiteral("extra_ca_certificates"));
    const QByteArray extraCa = qgetenv("TAVELO_EXTRA_CA_FILE");
    qunsetenv("TAVELO_EXTRA_CA_FILE");
    const int before = m_sim.ReceivedCommands().size();

    Probe probe(RestrictedSession);
    // The result is kept and checked further down, because a failing QVERIFY leaves the test at
    // once and the variable would then not be put back for the tests that follow.
    const bool ended = probe.Login(kAlice, kAlicePassword);
    if (!extraCa.isEmpty())
        qputenv("TAVELO_EXTRA_CA_FILE", extraCa);
    QVERIFY(ended);
    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateDisconnected);
    QCOMPARE(probe.failures.size(), 1);
    const QString reason = probe.failures.at(0).at(0).toString();
    QVERIFY(!reason.isEmpty());
    // A timeout would also end the login, but it would say nothing about the certificate, so the
    // reason must be another one.
    QVERIFY2(reason != QLatin1String("Authorization timeout."), qPrintable(reason));
    QCOMPARE(probe.failures.at(0).at(1).toInt(), 0);
    // The password never went to the unverified peer.
    QCOMPARE(CommandsSince(before).size(), 0);
}

void TestQNClient::authorizationTimeout()
{
    m_sim.SetSilent({QStringLiteral("auth")});
    Probe probe(RestrictedSession);
    // The second interval is the time allowed for the login, one second here. The third one times
    // the pings, as keepAlive shows, and stays out of the way.
    probe.client->SetTimerIntervals(30000, 1000, 30000);
    QVERIFY(probe.Login(kAlice, kAlicePassword));
    QCOMPARE(probe.failures.size(), 1);
    QCOMPARE(probe.failures.at(0).at(0).toString(), QStringLiteral("Authorization timeout."));
    QCOMPARE(probe.failures.at(0).at(1).toInt(), 0);
}

void TestQNClient::startTlsAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("OK") << QByteArray("OK\n") << true << QStringLiteral("Connected");
    // The answer is compared without regard to case, and the next row shows that text in front of
    // the OK does no harm.
    QTest::newRow("lower case") << QByteArray("ok\n") << true << QStringLiteral("Connected");
    QTest::newRow("text before") << QByteArray("220 ready, OK\n") << true << QStringLiteral("Connected");
    // Without a newline the answer is not complete, so the client goes on waiting until the login
    // times out.
    QTest::newRow("no newline") << QByteArray("OK") << false << QStringLiteral("Authorization timeout.");
    // The answer is a few bytes: more than 1 KiB is a failed STARTTLS, at once.
    QTest::newRow("OK after 1 KiB") << QByteArray(1024, 'x') + "OK\n" << true
                                    << QStringLiteral("Failed to start TLS handshake.");
    // 1021 bytes and the three of "OK\n" make exactly 1024, which is still accepted; the row
    // before has 1027.
    QTest::newRow("OK within 1 KiB") << QByteArray(1021, 'x') + "OK\n" << true << QStringLiteral("Connected");
    QTest::newRow("endless answer") << QByteArray(4 << 20, 'x') << false
                                    << QStringLiteral("Failed to start TLS handshake.");
}

void TestQNClient::startTlsAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, encrypt);
    QFETCH(QString, outcome);
    ScriptedPeer peer;
    QVERIFY(peer.Start());
    peer.startTlsAnswer = answer;
    peer.startEncryption = encrypt;
    peer.afterLogin = AuthSuccessLine();

    Probe probe(RestrictedSession);
    probe.client->SetTimerIntervals(30000, 1500, 30000);
    // Success and failure are told apart by the text of the last state change, so the wait itself
    // only has to end within its time.
    QVERIFY(probe.Login(kAlice, kAlicePassword, QVariantMap(), false, peer.serverPort()));
    QCOMPARE(probe.states.last().at(2).toString(), outcome);
    probe.client->Disconnect();
}

void TestQNClient::linesAfterLoginReplyAreDelivered()
{
    ScriptedPeer peer;
    QVERIFY(peer.Start());
    const QByteArray event1 = R"({"type": "event", "event": "event_dnd", "extension": "102"})";
    const QByteArray event2 = QByteArray(R"({"type": "event", "event": "event_name", "name": ")") +
                              QString::fromUtf8("Łukasz").toUtf8() + "\"}";
    // Before the reply: a line that is no JSON and a reply to something else; after it, two events.
    peer.afterLogin = QByteArray("this is not json\n") + Line({{"type", "response"}, {"action", "ping"}}) +
                      AuthSuccessLine() + event1 + '\n' + event2 + '\n';

    // The peer sends all five lines in one write, so the client may read the events together with
    // the login reply. They must be delivered after the login and not be dropped with the lines it
    // consumed.
    Probe probe(MainSession);
    QVERIFY(probe.Login(kAlice, kAlicePassword, QVariantMap(), false, peer.serverPort()));
    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateConnected);
    QTRY_COMPARE(probe.lines.size(), 2);
    QCOMPARE(probe.Lines(), (QStringList{QString::fromUtf8(event1), QString::fromUtf8(event2)}));
    QVERIFY(GeneralLog().contains(QStringLiteral("JSON parsing failed. this is not json")));
    // Gives a line delivered twice, or one from before the reply, time to show up.
    QTest::qWait(200);
    QCOMPARE(probe.lines.size(), 2);
    probe.client->Disconnect();
}

void TestQNClient::unparsedLoginLineLoggedWithoutSecrets()
{
    // The simulator keeps silent so that the test can answer by itself. It waits until the request
    // has arrived, because the pushed lines must meet a client that is expecting its login reply.
    m_sim.SetSilent({QStringLiteral("auth")});
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(MainSession);
    probe.client->Connect(kHost, kAlice, kAlicePassword, QVariantMap(), false, QNClient::ProxyPort(),
                          QStringLiteral("test"));
    QTRY_VERIFY_WITH_TIMEOUT(CommandsSince(before).size() == 1, 10000);
    // A login reply cut short, then a good one.
    const QByteArray broken = R"({"type":"response","action":"auth","success":1,"secret":"sip-7301","pin":739184,)";
    m_sim.PushRaw(broken + '\n' + AuthSuccessLine(), {}, true);
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateConnected, 10000);

    // The line is logged in memory and in a file; both must have the placeholder and neither the
    // values.
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString logFile = QString::fromLatin1(file.readAll());
    // The placeholder gives the length of the line and the names of the sensitive keys in it,
    // enough to look into a fault without showing the text value "sip-7301" or the number 739184.
    const QString expected = QStringLiteral(R"(JSON parsing failed. <%1 characters not shown; they contain "secret", "pin">)")
                                 .arg(broken.size());
    QVERIFY2(GeneralLog().contains(expected), qPrintable(GeneralLog()));
    QVERIFY(logFile.contains(expected));
    for (const QString &secret : {QStringLiteral("sip-7301"), QStringLiteral("739184")}) {
        QVERIFY(!GeneralLog().contains(secret));
        QVERIFY(!logFile.contains(secret));
    }
    probe.client->Disconnect();
}

void TestQNClient::overlongLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("chunks");
    QTest::addColumn<bool>("dropped");

    const int limit = 64 * 1024;
    QList<int> pieces;
    // Twelve pieces of 16,000 bytes cover 192,000, more than the longest line below, so that line
    // is cut all the way through.
    for (int i = 0; i < 12; ++i)
        pieces << 16000;
    // The newline is not counted: 65,536 bytes and their newline are delivered, one byte more ends
    // the connection.
    QTest::newRow("line at the limit is delivered")
        << int(RestrictedSession) << QByteArray(limit, 'x') + '\n' << pieces << false;
    QTest::newRow("endless line in many reads") << int(RestrictedSession) << QByteArray(limit + 40000, 'x')
                                                << pieces << true;
    QTest::newRow("endless line, main session") << int(MainSession) << QByteArray(limit + 1, 'x') << QList<int>()
                                                << true;
    // The two complete lines take 6 + 7 = 13 bytes, so the first piece of 14 also has the first
    // byte of the long line in it.
    QTest::newRow("long line after complete ones")
        << int(RestrictedSession) << QByteArray("first\nsecond\n") + QByteArray(limit + 1, 'y') << QList<int>{14}
        << true;
}

void TestQNClient::overlongLine()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, chunks);
    QFETCH(bool, dropped);

    Probe probe(static_cast<SessionKind>(kind));
    probe.client->SetLineLimit(64 * 1024);
    LogIn(probe);
    const int statesWhenUp = probe.states.size();
    m_sim.PushRaw(bytes, chunks);
    if (!dropped) {
        QTRY_COMPARE_WITH_TIMEOUT(probe.lines.size(), 1, 10000);
        QCOMPARE(probe.lines.at(0).at(0).toString().size(), 64 * 1024);
        QCOMPARE(probe.client->GetConnectionState(), QNClient::StateConnected);
        probe.client->Disconnect();
        return;
    }
    // The connection ends as a lost connection: the owner's re-login takes over.
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateDisconnected, 10000);
    // After the login the drop is a single change to "Disconnected" and no connectionFailed, which
    // is kept for attempts that never got through.
    QCOMPARE(probe.states.size(), statesWhenUp + 1);
    QCOMPARE(probe.states.last().at(2).toString(), QStringLiteral("Disconnected"));
    QCOMPARE(probe.failures.size(), 0);
    // The part of the long line read so far must be given up too, or it would stand in front of
    // the first line of the next connection.
    QCOMPARE(probe.client->BufferedBytes(), 0);
    QVERIFY(GeneralLog().contains(
        QStringLiteral("Network error: the PBX sent a line longer than 65536 bytes. Closing the connection.")));
    // Complete lines before the long one still reached the owner.
    for (const QString &line : probe.Lines())
        QVERIFY(line == QLatin1String("first") || line == QLatin1String("second"));
}

void TestQNClient::defaultLimitsBoundWhatALineHolds_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("refusal"); // empty: the line is delivered

    const auto event = [](const QByteArray &value) {
        return QByteArray(R"({"type":"event","event":"probe","v":)") + value + "}\n";
    };
    // Builds a list of count zeros: 3 gives "[0,0,0]". The text is 2 * count + 1 bytes long, so
    // nine million zeros take about 18 MB, more than the 16,777,216 bytes allowed.
    const auto zeros = [](int count) { return '[' + QByteArray("0,").repeated(count - 1) + "0]"; };
    // A line of small values costs many times its length to parse: the byte
    // limit stays far below what a parse of such a line could hold.
    QTest::newRow("small values past 16 MiB")
        << event(zeros(9 * 1000 * 1000))
        << QStringLiteral("Network error: the PBX sent a line longer than 16777216 bytes. Closing the connection.");
    // Also when its end comes in the read that passes the limit.
    QTest::newRow("text past 16 MiB") << event('"' + QByteArray(17 * 1000 * 1000, 'x') + '"')
                                      << QStringLiteral("Network error: the PBX sent a line longer than 16777216 "
                                                        "bytes. Closing the connection.");
    // About 4 MB long, so the byte limit does not stop it; the number of values does.
    QTest::newRow("more values than the limit, within the byte limit")
        << event(zeros(2000001))
        << QStringLiteral("Network error: the PBX sent a line of more than 2000000 values. Closing the connection.");
    // Text inside strings is no value; a long text of few values passes.
    QTest::newRow("separators inside a string of 6 MB")
        << event('"' + QByteArray("0,\\\",[{:").repeated(800 * 1000) + '"') << QString();
    // With the six of the event's own keys: exactly 2,000,000.
    QTest::newRow("2,000,000 values") << event(zeros(2000000 - 6)) << QString();
}

void TestQNClient::defaultLimitsBoundWhatALineHolds()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, refusal);

    Probe probe(RestrictedSession);
    LogIn(probe);
    // The second event shows what happens behind the line under test: it is delivered after an
    // accepted line and is held back after a refused one.
    m_sim.PushRaw(line + QByteArray("{\"type\":\"event\",\"event\":\"after\"}\n"));
    if (refusal.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(probe.lines.size(), 2, 30000);
        // One less for the newline, which is not part of what is delivered. The lines are ASCII,
        // so bytes and characters agree in number.
        QCOMPARE(probe.lines.at(0).at(0).toString().size(), line.size() - 1);
        QCOMPARE(probe.client->GetConnectionState(), QNClient::StateConnected);
        probe.client->Disconnect();
        return;
    }
    // Refused as a lost connection (the owner logs in again), before the
    // line or anything after it reached the owner.
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateDisconnected, 30000);
    QVERIFY2(GeneralLog().contains(refusal), qPrintable(GeneralLog().right(2000)));
    QCOMPARE(probe.lines.size(), 0);
    QCOMPARE(probe.failures.size(), 0);
    QCOMPARE(probe.client->BufferedBytes(), 0);
}

void TestQNClient::overlongLineWhileLoggingIn()
{
    m_sim.SetSilent({QStringLiteral("auth")});
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(RestrictedSession);
    probe.client->SetLineLimit(64 * 1024);
    probe.client->Connect(kHost, kAlice, kAlicePassword, QVariantMap(), false, QNClient::ProxyPort(),
                          QStringLiteral("test"));
    QTRY_VERIFY_WITH_TIMEOUT(CommandsSince(before).size() == 1, 10000);
    QList<int> pieces;
    for (int i = 0; i < 6; ++i)
        pieces << 16000;
    m_sim.PushRaw(QByteArray(100000, 'z'), pieces, true);
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateDisconnected, 10000);
    // The same fault that counts as a lost connection after the login is a failed login here:
    // connectionFailed is sent once, with a text made for the user.
    QCOMPARE(probe.failures.size(), 1);
    QCOMPARE(probe.failures.at(0).at(0).toString(), QStringLiteral("The PBX sent a line longer than 65536 bytes."));
    QCOMPARE(probe.failures.at(0).at(1).toInt(), 0);
}

void TestQNClient::disconnectAndReconnectRules()
{
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(RestrictedSession);
    // Disconnect while connecting: quietly back to 0.
    probe.client->Connect(kHost, kAlice, kAlicePassword, QVariantMap(), false, QNClient::ProxyPort(), QString());
    QCOMPARE(probe.states.size(), 1);
    probe.client->Disconnect();
    // Leaving the connecting state by Disconnect sends no signal, so the count stays at the one
    // change that Connect made. Further down, Disconnect from the connected state does send one.
    QCOMPARE(probe.states.size(), 1);
    QCOMPARE(probe.failures.size(), 0);
    QCOMPARE(probe.client->GetConnectionStateDescription(), QStringLiteral("Disconnected"));

    LogIn(probe);
    const int statesWhenUp = probe.states.size();
    // Connect while connected is ignored.
    probe.client->Connect(kHost, QStringLiteral("bob@example.com"), QStringLiteral("bob-pw"), QVariantMap(), false,
                          QNClient::ProxyPort(), QString());
    QCOMPARE(probe.states.size(), statesWhenUp);
    QTest::qWait(200);
    // One request in all: the attempt that was dropped sent none, and the second Connect did not
    // log in as another user on the open connection.
    QCOMPARE(CommandsSince(before).size(), 1);

    probe.client->Disconnect();
    QCOMPARE(probe.states.size(), statesWhenUp + 1);
    const QList<QVariant> last = probe.states.last();
    QCOMPARE(last.at(0).value<QNClient::ConnectionState>(), QNClient::StateConnected);
    QCOMPARE(last.at(1).value<QNClient::ConnectionState>(), QNClient::StateDisconnected);
    QCOMPARE(last.at(2).toString(), QStringLiteral("Disconnected"));
    QCOMPARE(last.at(3).toInt(), 0);
    QCOMPARE(probe.failures.size(), 0);
    QCOMPARE(probe.client->m_ProtocolVersion, 0.0);
}

void TestQNClient::anonymousSession()
{
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(RestrictedSession);
    probe.client->ConnectAnonymous(kHost, QNClient::ProxyPort());
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateConnected, 10000);
    QCOMPARE(probe.states.last().at(2).toString(), QStringLiteral("Connected"));
    // The state is reached without a login, so time is given for a request sent by mistake to
    // arrive before the commands are counted.
    QTest::qWait(200);
    QCOMPARE(CommandsSince(before).size(), 0);
    probe.client->Disconnect();
}

void TestQNClient::lostConnection()
{
    Probe probe(MainSession);
    LogIn(probe);
    // The peer goes away without a word, and the client has to notice by itself; the owner sees
    // the same signal as after a Disconnect.
    m_sim.Kill();
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateDisconnected, 5000);
    const QList<QVariant> last = probe.states.last();
    QCOMPARE(last.at(0).value<QNClient::ConnectionState>(), QNClient::StateConnected);
    QCOMPARE(last.at(2).toString(), QStringLiteral("Disconnected"));
    QCOMPARE(probe.failures.size(), 0);
    QVERIFY(GeneralLog().contains(QStringLiteral("Network error: ")));
    // The tests after this one use the same simulator, so it must run again and the client must be
    // configured for it anew.
    QVERIFY2(m_sim.Restart(), "the simulator did not restart");
    m_sim.ConfigureClient();
}

void TestQNClient::keepAlive_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("pings");
    QTest::addColumn<bool>("disconnects");
    QTest::newRow("answered pings keep the session") << int(MainSession) << true << false << true << false;
    QTest::newRow("silent PBX ends the main session") << int(MainSession) << true << true << true << true;
    QTest::newRow("restricted session ignores silence") << int(RestrictedSession) << true << true << true << false;
    // Without a logged-in user no pings go out, and the silence of the PBX is not held against it.
    QTest::newRow("no pings while logged out") << int(MainSession) << false << true << false << false;
}

void TestQNClient::keepAlive()
{
    QFETCH(int, kind);
    QFETCH(bool, loggedIn);
    QFETCH(bool, silent);
    QFETCH(bool, pings);
    QFETCH(bool, disconnects);

    Probe probe(static_cast<SessionKind>(kind));
    // The pings come every 250 ms, and the other two intervals are long enough not to interfere.
    probe.client->SetTimerIntervals(30000, 30000, 250);
    probe.client->SetSilenceLimit(1);
    LogIn(probe);
    if (loggedIn)
        SetLoggedIn(true);
    // Done after the login, which needs an answer; "*" then silences the PBX for all actions,
    // pings included.
    if (silent)
        m_sim.SetSilent({QStringLiteral("*")});
    const int before = m_sim.ReceivedCommands().size();

    // Rows that must stay connected use up the whole 4 seconds, many times the interval between
    // pings, so a late disconnection would be seen.
    const bool ended = QTest::qWaitFor(
        [&]() { return probe.client->GetConnectionState() == QNClient::StateDisconnected; }, 4000);
    QCOMPARE(ended, disconnects);
    int pingCount = 0;
    for (const QVariant &command : CommandsSince(before)) {
        // The whole map is compared: a ping carries its action and nothing more, no number either,
        // and nothing else may be sent in the meantime.
        QCOMPARE(command.toMap(), (QVariantMap{{QStringLiteral("action"), QStringLiteral("ping")}}));
        ++pingCount;
    }
    QCOMPARE(pingCount > 0, pings);
    const bool noted = GeneralLog().contains(
        QStringLiteral("Connection lost, no pong response. Closing application session..."));
    QCOMPARE(noted, disconnects);
    if (disconnects) {
        QCOMPARE(probe.states.last().at(2).toString(), QStringLiteral("Disconnected"));
        QCOMPARE(probe.failures.size(), 0);
    }
    probe.client->Disconnect();
}

// ---------------------------------------------------------------- requests and lines

void TestQNClient::syncRequestReplyAndIds()
{
    Probe probe(RestrictedSession);
    LogIn(probe);
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_company_name")}};
    const QVariantMap first = probe.client->SendQNSyncCommand(request, 5);
    QCOMPARE(first.value("success").toInt(), 1);
    QCOMPARE(first.value("company_name").toString(), QStringLiteral("Example Ltd"));
    QCOMPARE(first.value("actionid").toString(), QStringLiteral("tavelo_sync_actionid_1"));
    // The number is written into the caller's map as well, so the request cannot be const or a
    // temporary.
    QCOMPARE(request.value("actionid").toString(), QStringLiteral("tavelo_sync_actionid_1"));

    QVariantMap again{{QStringLiteral("action"), QStringLiteral("cmd_company_name")}};
    QCOMPARE(probe.client->SendQNSyncCommand(again, 5).value("actionid").toString(),
             QStringLiteral("tavelo_sync_actionid_2"));

    // After the largest number the count starts again at 1.
    probe.client->SetSyncCounter(4294967295u);
    // The map still has the number 2 from the call before; it must be overwritten and not sent
    // again.
    QCOMPARE(probe.client->SendQNSyncCommand(again, 5).value("actionid").toString(),
             QStringLiteral("tavelo_sync_actionid_1"));
    QVERIFY(!QGuiApplication::overrideCursor());
    probe.client->Disconnect();

    // Every Connect starts from 1.
    LogIn(probe);
    QCOMPARE(probe.client->SendQNSyncCommand(again, 5).value("actionid").toString(),
             QStringLiteral("tavelo_sync_actionid_1"));
    probe.client->Disconnect();
}

void TestQNClient::syncRequestTimeout()
{
    Probe probe(RestrictedSession);
    LogIn(probe);
    m_sim.SetSilent({QStringLiteral("cmd_slow")});
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_slow")}};
    QElapsedTimer clock;
    clock.start();
    const QVariantMap reply = probe.client->SendQNSyncCommand(request, 2);
    // The lower bound shows that the client really waited for the 2 seconds asked for, the upper
    // one that it did not start its wait anew.
    QVERIFY(clock.elapsed() >= 2000);
    QVERIFY(clock.elapsed() < 4000);
    // A timeout is answered in the form of a refusal, "success" 0 and a message, so a caller can
    // treat both in the same way.
    QCOMPARE(reply, (QVariantMap{{QStringLiteral("success"), 0}, {QStringLiteral("message"), "Request timeout."}}));
    QVERIFY(GeneralLog().contains(QStringLiteral("Sync action failed: 'cmd_slow'. Response: Request timeout.")));
    QVERIFY(!QGuiApplication::overrideCursor());
    // The reader runs again afterwards.
    m_sim.PushEvent({{QStringLiteral("event"), QStringLiteral("event_after")}});
    QTRY_COMPARE(probe.lines.size(), 1);
    QVERIFY(probe.Lines().at(0).contains(QStringLiteral("event_after")));
    probe.client->Disconnect();
}

void TestQNClient::syncRequestBusyCursorAfterOneSecond()
{
    Probe probe(RestrictedSession);
    LogIn(probe);
    m_sim.SetSilent({QStringLiteral("cmd_slow")});
    // The request blocks the GUI thread without an event loop: the cursor is
    // sampled from beside it, before and after the first second.
    std::atomic<int> early{-1};
    std::atomic<int> late{-1};
    // The samples fall at 500 and 1,500 ms, on either side of the first second, and the later one
    // is still within the 2 seconds that the request lasts.
    std::thread sampler([&early, &late]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        early = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        late = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : -2;
    });
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_slow")}};
    probe.client->SendQNSyncCommand(request, 2);
    // Joined before the first check, because a check that fails returns from the test, and
    // destroying a thread that was not joined ends the program.
    sampler.join();
    QCOMPARE(early.load(), -2);
    QCOMPARE(late.load(), int(Qt::BusyCursor));
    QVERIFY(!QGuiApplication::overrideCursor());
    probe.client->Disconnect();
}

void TestQNClient::syncRequestNotConnected()
{
    Probe probe(RestrictedSession);
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_company_name")}};
    const QVariantMap reply = probe.client->SendQNSyncCommand(request, 5);
    QCOMPARE(reply, (QVariantMap{{QStringLiteral("success"), 0}, {QStringLiteral("message"), "Network error."}}));
    // The request is turned away before it gets a number, so the count is not used up and the map
    // stays as the caller made it.
    QVERIFY(!request.contains("actionid"));
    QVERIFY(!GeneralLog().contains(QStringLiteral("Sync action failed")));

    // Nothing was numbered: the first request of the session is still _1.
    LogIn(probe);
    QCOMPARE(probe.client->SendQNSyncCommand(request, 5).value("actionid").toString(),
             QStringLiteral("tavelo_sync_actionid_1"));
    probe.client->Disconnect();
}

void TestQNClient::syncRequestEventsDeliveredAfterwards()
{
    Probe probe(RestrictedSession);
    LogIn(probe);
    m_sim.SetSilent({QStringLiteral("cmd_wait")});
    const QByteArray event1 = R"({"type": "event", "event": "event_one"})";
    const QByteArray event2 = QByteArray(R"({"type": "event", "event": "event_two", "name": ")") +
                              QString::fromUtf8("Łukasz Nowak").toUtf8() + "\"}";
    // The number can be written down beforehand because the count starts at 1 with each Connect
    // and this is the session's first request.
    const QByteArray reply = QByteArray(R"({"type": "response", "action": "cmd_wait", "actionid": )"
                                        R"("tavelo_sync_actionid_1", "success": 1, "value": ")") +
                             QString::fromUtf8("Zoë Łódź").toUtf8() + "\"}";
    // The events and the reply reach the client in separate reads while it waits.
    m_sim.PushRaw(event1 + '\n' + event2 + '\n' + reply + '\n', {event1.size() + 1, event2.size() + 1});
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_wait")}};
    const QVariantMap answer = probe.client->SendQNSyncCommand(request, 5);
    // While the request waits, the events are held back, so the owner's slots do not run in the
    // middle of the call. They follow once the event loop runs again.
    QCOMPARE(probe.lines.size(), 0);
    QCOMPARE(answer.value("success").toInt(), 1);
    QCOMPARE(answer.value("value").toString(), QString::fromUtf8("Zoë Łódź"));

    // The reply is delivered as a line too, in its place behind the two events, although the
    // caller has already had it as the result.
    QTRY_COMPARE(probe.lines.size(), 3);
    QCOMPARE(probe.Lines(), (QStringList{QString::fromUtf8(event1), QString::fromUtf8(event2),
                                         QString::fromUtf8(reply)}));
    QTest::qWait(300);
    QCOMPARE(probe.lines.size(), 3);
    probe.client->Disconnect();
}

void TestQNClient::syncRequestBoundsTheLinesItHolds()
{
    // Events that arrive while a synchronous request waits are kept for the
    // reader; a PBX that floods short lines instead of answering ends the
    // connection once they pass twice the line limit, long before the wait ends.
    Probe probe(RestrictedSession);
    probe.client->SetLineLimit(64 * 1024);
    LogIn(probe);
    m_sim.SetSilent({QStringLiteral("cmd_slow")});
    // Each event is 947 bytes long, so none comes near the line limit. Together the 300 make
    // 284,100 bytes, more than twice 65,536, the point at which the client must give up.
    const QByteArray event = QByteArray(R"({"type": "event", "event": "flood", "pad": ")") + QByteArray(900, 'p')
                             + "\"}\n";
    QList<int> pieces;
    for (int i = 0; i < 20; ++i)
        pieces << 16000;
    m_sim.PushRaw(event.repeated(300), pieces);
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_slow")}};
    QElapsedTimer clock;
    clock.start();
    const QVariantMap reply = probe.client->SendQNSyncCommand(request, 20);
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    // "Network error." and not "Request timeout.": the wait ends with the connection, well before
    // its 20 seconds are over.
    QCOMPARE(reply, (QVariantMap{{QStringLiteral("success"), 0}, {QStringLiteral("message"), "Network error."}}));
    QTRY_COMPARE_WITH_TIMEOUT(probe.client->GetConnectionState(), QNClient::StateDisconnected, 30000);
    QCOMPARE(probe.client->BufferedBytes(), 0);
    QVERIFY(GeneralLog().contains(
        QStringLiteral("Network error: the PBX sent a line longer than 65536 bytes. Closing the connection.")));
}

void TestQNClient::noEventsSessionBufferStaysBounded()
{
    const int before = m_sim.ReceivedCommands().size();
    Probe probe(RestrictedSession);
    QVERIFY(probe.Login(kAlice, kAlicePassword, QVariantMap(), true));
    QCOMPARE(probe.client->GetConnectionState(), QNClient::StateConnected);
    QCOMPARE(CommandsSince(before).value(0).toMap().value("no_events").toInt(), 1);

    for (int i = 1; i <= 5; ++i) {
        QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_company_name")}};
        const QVariantMap reply = probe.client->SendQNSyncCommand(request, 5);
        QCOMPARE(reply.value("actionid").toString(), QStringLiteral("tavelo_sync_actionid_%1").arg(i));
        QCOMPARE(reply.value("company_name").toString(), QStringLiteral("Example Ltd"));
        // This session has nobody to take its lines, so what a reply left in the buffer would pile
        // up with each request; it must be empty every time.
        QCOMPARE(probe.client->BufferedBytes(), 0);
    }
    QTest::qWait(100);
    // In contrast to an ordinary session, the replies are not passed on as lines.
    QCOMPARE(probe.lines.size(), 0);
    probe.client->Disconnect();
}

void TestQNClient::lineFraming_data()
{
    QTest::addColumn<QByteArrayList>("pushes");
    QTest::addColumn<QList<int>>("chunks");
    QTest::addColumn<int>("linesAfterFirstPush");
    QTest::addColumn<QStringList>("lines");

    // The third line comes in two pushes: after the first push two lines are out and "thi" waits,
    // and the second push completes it to "third".
    QTest::newRow("two lines and a partial third")
        << QByteArrayList{"first\nsecond\nthi", "rd\n"} << QList<int>() << 2
        << QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    QTest::newRow("no newline, nothing yet") << QByteArrayList{"waiting", " done\n"} << QList<int>() << 0
                                             << QStringList{QStringLiteral("waiting done")};
    // An empty line is delivered as an empty text and not skipped.
    QTest::newRow("empty line") << QByteArrayList{"line\n\n"} << QList<int>() << 2
                                << QStringList{QStringLiteral("line"), QString()};
    const QByteArray utf8 = QString::fromUtf8(R"({"name": "Zoë Åkesson"})").toUtf8() + '\n';
    const int split = utf8.indexOf("\xC3\xAB") + 1; // between the two bytes of "ë"
    QTest::newRow("UTF-8 character split across reads")
        << QByteArrayList{utf8} << QList<int>{split} << 1 << QStringList{QString::fromUtf8(R"({"name": "Zoë Åkesson"})")};
    const QByteArray longLine = QByteArray(1 << 20, 'x') + "\xC5\x81" + '\n';
    QList<int> pieces;
    // The sizes differ by one from piece to piece, so the reads do not all end at multiples of the
    // same number.
    for (int i = 0; i < 40; ++i)
        pieces << 26000 + i;
    QTest::newRow("long line in many reads") << QByteArrayList{longLine} << pieces << 1
                                            << QStringList{QString(1 << 20, QLatin1Char('x')) + QChar(0x141)};
}

void TestQNClient::lineFraming()
{
    QFETCH(QByteArrayList, pushes);
    QFETCH(QList<int>, chunks);
    QFETCH(int, linesAfterFirstPush);
    QFETCH(QStringList, lines);

    Probe probe(RestrictedSession);
    LogIn(probe);
    for (int i = 0; i < pushes.size(); ++i) {
        // The pieces apply to the first push; later ones are sent whole.
        m_sim.PushRaw(pushes.at(i), i == 0 ? chunks : QList<int>());
        if (i == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(probe.lines.size(), linesAfterFirstPush, 5000);
            // Waits longer the more pieces there are, 20 * 40 + 300 = 1,100 ms for the long line,
            // and then checks that no part of an unfinished line has been delivered.
            QTest::qWait(chunks.isEmpty() ? 200 : 20 * chunks.size() + 300);
            QCOMPARE(probe.lines.size(), linesAfterFirstPush);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(probe.lines.size(), lines.size(), 5000);
    QCOMPARE(probe.Lines(), lines);
    probe.client->Disconnect();
}

void TestQNClient::splitCompleteLines_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunk");

    const QByteArray longLine = QByteArray(300000, 'd');
    // Short, empty and long lines in turn, with an "f" at the end that has no newline and must
    // stay in the buffer.
    const QByteArray mixed = "a\n\nbb\n" + longLine + "\nccc\n" + longLine + "\n" + "dd\nee\n" + longLine + "\nf";
    for (int chunk : {1 << 20, 65536, 4096, 777, 97})
        QTest::newRow(qPrintable(QStringLiteral("mixed, reads of %1").arg(chunk))) << mixed << chunk;
    QTest::newRow("one long line in one read") << longLine + '\n' << (1 << 20);
    QTest::newRow("long line and more in one read") << longLine + "\nx\ny\nz" << (1 << 20);
    QTest::newRow("short lines only") << QByteArray("1\n22\n333\n\n4444\n") << 3;
    QTest::newRow("nothing complete") << QByteArray("no end yet") << 4;
}

void TestQNClient::splitCompleteLines()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    // Whatever the reads, the lines are those of the stream and the rest waits.
    QList<QByteArray> expected = stream.split('\n');
    // split() gives what follows the last newline as its final part, an empty one when the stream
    // ends with a newline. That part is what must be left in the buffer.
    const QByteArray expectedRest = expected.takeLast();

    QByteArray buffer;
    // Says how far the buffer has been searched and is carried from call to call, so that a long
    // line arriving in many reads is not searched from its start each time.
    int scanned = 0;
    QList<QByteArray> lines;
    for (int at = 0; at < stream.size(); at += chunk) {
        // As the connection reads: bytes of their own, appended.
        buffer.append(QByteArray(stream.constData() + at, qMin(chunk, stream.size() - at)));
        // Worked out before the call, because SplitCompleteLines takes the complete lines out of
        // the buffer.
        const bool onlyOneLine = buffer.endsWith('\n') && buffer.indexOf('\n') == buffer.size() - 1;
        // The address of the bytes before the call. If a long line comes back at the same address,
        // its bytes were handed over and not copied.
        const char *storage = buffer.constData();
        const QList<QByteArray> complete = QNClient::SplitCompleteLines(buffer, scanned);
        // A read that completes a line filling the buffer hands that buffer over.
        if (onlyOneLine && complete.first().size() > 1000)
            QCOMPARE(static_cast<const void *>(complete.first().constData()), static_cast<const void *>(storage));
        lines += complete;
        // What remains has no newline in it and counts as searched to its end, so the next call
        // can begin with the newly appended bytes.
        QCOMPARE(scanned, buffer.size());
        QVERIFY(!buffer.contains('\n'));
    }
    QCOMPARE(lines, expected);
    QCOMPARE(buffer, expectedRest);
}

TAVELO_TEST_MAIN(TestQNClient)
#include "tst_qnclient.moc"

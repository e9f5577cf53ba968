// The PBX proxy simulator, driven from outside with a plain TLS client that
// trusts only the test CA: STARTTLS, login outcomes, the configuration
// multi-request, pings, pushes and the control channel.

#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

/// A bare proxy client: STARTTLS, a verified TLS handshake and JSON lines.
class RawClient final
{
public:
    /// Connects, asks for STARTTLS and finishes the handshake. With trustTestCa
    /// false only the system's CAs are trusted, so the handshake must fail.
    bool Connect(int port, const QString &caFile, bool trustTestCa = true, const QString &peerName = QStringLiteral("localhost"))
    {
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.write("STARTTLS\n");
        const QByteArray answer = ReadLine(5000);
        if (answer != "OK")
            return false;
        m_buffer.clear();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(trustTestCa ? QSslCertificate::fromPath(caFile)
                                                    : QSslConfiguration::systemCaCertificates());
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        m_socket.setSslConfiguration(configuration);
        m_socket.setPeerVerifyName(peerName);
        m_socket.startClientEncryption();
        return m_socket.waitForEncrypted(10000);
    }

    void Send(const QVariantMap &request)
    {
        QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(request)).toJson(QJsonDocument::Compact);
        line.append('\n');
        m_socket.write(line);
        m_socket.flush();
    }

    /// The next line without its "\n"; a null array on time-out. reads counts
    /// the socket reads that delivered its bytes.
    QByteArray ReadLine(int timeoutMs = 5000, int *reads = nullptr)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const int newline = m_buffer.indexOf('\n');
            if (newline >= 0) {
                const QByteArray line = m_buffer.left(newline);
                m_buffer.remove(0, newline + 1);
                return line;
            }
            if (deadline.hasExpired() || !m_socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
                return QByteArray();
            m_buffer.append(m_socket.readAll());
            if (reads)
                ++*reads;
        }
    }

    /// The next line as an object; empty on time-out.
    QVariantMap Read(int timeoutMs = 5000)
    {
        return QJsonDocument::fromJson(ReadLine(timeoutMs)).object().toVariantMap();
    }

    /// Sends a login request and returns the reply.
    QVariantMap Login(const QString &email, const QString &password, const QVariantMap &extra = QVariantMap())
    {
        QVariantMap request{{QStringLiteral("action"), QStringLiteral("auth")},
                            {QStringLiteral("email"), email},
                            {QStringLiteral("password"), password},
                            {QStringLiteral("client_name"), QStringLiteral("Vantory v5.3.7")},
                            {QStringLiteral("client_type"), QStringLiteral("tavelo2")},
                            {QStringLiteral("tavelo_type"), 2},
                            {QStringLiteral("client_build_number"), 207},
                            {QStringLiteral("internal_version"), QStringLiteral("5")}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            request.insert(it.key(), it.value());
        Send(request);
        return Read();
    }

    QSslSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    QByteArray m_buffer;
};

QVariantMap request(const QString &action)
{
    return {{QStringLiteral("action"), action}};
}

} // namespace

class TestPbxSim final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tlsIsVerified();
    void login_data();
    void login();
    void passwordChange();
    void takeover_data();
    void takeover();
    void configurationOrder_data();
    void configurationOrder();
    void silentActions();
    void otherRequests_data();
    void otherRequests();
    void dndChangesDirectory();
    void receivedCommandsRecorded();
    void pushReachesLoggedInClients();
    void pushRawSplitsCharacter();
    void controlChangesReplies();
    void dropAndRestart();
    void logMasksPasswords();
    void largeCompany();

private:
    bool loggedIn(RawClient &client, const QString &email = QStringLiteral("alice@example.com"),
                  const QString &password = QStringLiteral("alice-pw"));

    testkit::PbxSimulator m_sim;
};

void TestPbxSim::init()
{
    QVERIFY(m_sim.Start());
    QVERIFY(m_sim.port() > 0);
}

void TestPbxSim::cleanup()
{
    m_sim.Kill();
}

bool TestPbxSim::loggedIn(RawClient &client, const QString &email, const QString &password)
{
    return client.Connect(m_sim.port(), m_sim.caFile()) &&
           client.Login(email, password).value(QStringLiteral("success")).toInt() == 1;
}

void TestPbxSim::tlsIsVerified()
{
    RawClient trusted;
    QVERIFY(trusted.Connect(m_sim.port(), m_sim.caFile()));
    QVERIFY(trusted.socket().isEncrypted());
    QVERIFY(trusted.socket().sslHandshakeErrors().isEmpty());
    QCOMPARE(trusted.socket().peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0),
             QStringLiteral("localhost"));
    QVERIFY(trusted.socket().sessionProtocol() == QSsl::TlsV1_2 || trusted.socket().sessionProtocol() == QSsl::TlsV1_3);

    // The address is in the certificate too.
    RawClient byAddress;
    QVERIFY(byAddress.Connect(m_sim.port(), m_sim.caFile(), true, QStringLiteral("127.0.0.1")));

    // Without the test CA, or for another name, the certificate does not verify.
    RawClient untrusted;
    QVERIFY(!untrusted.Connect(m_sim.port(), m_sim.caFile(), false));
    QVERIFY(!untrusted.socket().sslHandshakeErrors().isEmpty());
    RawClient otherName;
    QVERIFY(!otherName.Connect(m_sim.port(), m_sim.caFile(), true, QStringLiteral("pbx.example.com")));
}

void TestPbxSim::login_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("protocolVersion");

    const QString alice = QStringLiteral("alice@example.com");
    const QString pw = QStringLiteral("alice-pw");
    const QVariant v52(5.2);
    QTest::newRow("success") << alice << pw << QVariantMap() << QVariantMap() << 1 << 0 << QString() << v52;
    QTest::newRow("e-mail in other case") << QStringLiteral("Alice@Example.com") << pw << QVariantMap() << QVariantMap() << 1
                                          << 0 << QString() << v52;
    QTest::newRow("granted role") << alice << pw << QVariantMap() << QVariantMap{{"edition", 4}} << 1 << 0 << QString() << v52;
    QTest::newRow("sync id echoed") << alice << pw << QVariantMap()
                                    << QVariantMap{{"actionid", "tavelo_sync_actionid_3"}} << 1 << 0 << QString() << v52;
    QTest::newRow("wrong password") << alice << QStringLiteral("nope") << QVariantMap() << QVariantMap() << 0 << 110
                                    << QStringLiteral("Invalid credentials.") << v52;
    QTest::newRow("unknown e-mail") << QStringLiteral("carol@example.com") << pw << QVariantMap() << QVariantMap() << 0 << 110
                                    << QStringLiteral("Invalid credentials.") << QVariant();
    QTest::newRow("update required") << alice << pw << QVariantMap{{"update_required", true}} << QVariantMap() << 0 << 163
                                     << QStringLiteral("Please update your client.") << v52;
    QTest::newRow("role not granted") << alice << pw << QVariantMap() << QVariantMap{{"edition", 3}} << 0 << 102
                                      << QStringLiteral("Role not granted.") << v52;
    QTest::newRow("editions only skips the role check")
        << alice << pw << QVariantMap() << QVariantMap{{"editions_only", 1}, {"edition", 3}} << 1 << 0 << QString() << v52;
    QTest::newRow("protocol version left out") << alice << pw << QVariantMap{{"protocol_version", QVariant()}}
                                               << QVariantMap() << 1 << 0 << QString() << QVariant();
    QTest::newRow("old protocol version") << alice << pw << QVariantMap{{"protocol_version", 3.9}} << QVariantMap() << 1 << 0
                                          << QString() << QVariant(3.9);
}

void TestPbxSim::login()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QVariantMap, fields);
    QFETCH(QVariantMap, extra);
    QFETCH(int, success);
    QFETCH(int, errorCode);
    QFETCH(QString, message);
    QFETCH(QVariant, protocolVersion);

    if (!fields.isEmpty())
        m_sim.SetAccount(QStringLiteral("alice@example.com"), fields);
    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    const QVariantMap reply = client.Login(email, password, extra);
    QCOMPARE(reply.value("type").toString(), QStringLiteral("response"));
    QCOMPARE(reply.value("action").toString(), QStringLiteral("auth"));
    QCOMPARE(reply.value("success").toInt(), success);
    QCOMPARE(reply.value("error_code").toInt(), errorCode);
    QCOMPARE(reply.value("message").toString(), message);
    QCOMPARE(reply.value("actionid"), extra.value("actionid"));
    QCOMPARE(reply.contains("protocol_version"), protocolVersion.isValid());
    if (protocolVersion.isValid())
        QCOMPARE(reply.value("protocol_version").toDouble(), protocolVersion.toDouble());
    if (errorCode != 110)
        QCOMPARE(reply.value("editions").toString(), QStringLiteral("6,2,4"));
    if (success) {
        QCOMPARE(reply.value("extension").toString(), QStringLiteral("101"));
        QCOMPARE(reply.value("secret").toString(), QStringLiteral("sip-101"));
        QCOMPARE(reply.value("pin").toString(), QStringLiteral("1234"));
        QCOMPARE(reply.value("tenant_code").toString(), QString());
        QVERIFY(!reply.value("clientuuid").toString().isEmpty());
        QVERIFY(!reply.value("quarnex_version").toString().isEmpty());
        QVERIFY(!reply.contains("pass_updated"));
    } else {
        QVERIFY(!reply.contains("secret"));
        QVERIFY(!reply.contains("extension"));
    }
    // Only a full login counts as a logged-in client.
    const bool full = success && !extra.contains("editions_only");
    QCOMPARE(m_sim.Control({{"cmd", "clients"}}).value("clients").toInt(), full ? 1 : 0);
}

void TestPbxSim::passwordChange()
{
    const QString bob = QStringLiteral("bob@example.com");
    m_sim.SetAccount(bob, {{"password_change_required", true}});

    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    QVariantMap reply = client.Login(bob, QStringLiteral("bob-pw"));
    QCOMPARE(reply.value("success").toInt(), 0);
    QCOMPARE(reply.value("error_code").toInt(), 104);
    QCOMPARE(reply.value("editions").toString(), QStringLiteral("6"));

    // A new password with a wrong current one changes nothing.
    reply = client.Login(bob, QStringLiteral("guess"), {{"new_password", "evil"}});
    QCOMPARE(reply.value("error_code").toInt(), 110);

    reply = client.Login(bob, QStringLiteral("bob-pw"), {{"new_password", "bob-new"}, {"actionid", "tavelo_sync_actionid_1"}});
    QCOMPARE(reply.value("success").toInt(), 1);
    QCOMPARE(reply.value("pass_updated").toInt(), 1);
    QCOMPARE(reply.value("actionid").toString(), QStringLiteral("tavelo_sync_actionid_1"));
    QCOMPARE(reply.value("extension").toString(), QStringLiteral("102"));

    // The new password is now the account's, and no change is asked for again.
    RawClient again;
    QVERIFY(again.Connect(m_sim.port(), m_sim.caFile()));
    QCOMPARE(again.Login(bob, QStringLiteral("bob-pw")).value("error_code").toInt(), 110);
    reply = again.Login(bob, QStringLiteral("bob-new"));
    QCOMPARE(reply.value("success").toInt(), 1);
    QVERIFY(!reply.contains("pass_updated"));
}

void TestPbxSim::takeover_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QStringList>("attempts"); // "" plain, "logout" logout_user_device, "force" force_login
    QTest::addColumn<QList<int>>("codes");      // 0 = success

    QTest::newRow("other device logged out")
        << QVariantMap{{"logged_in_elsewhere", 1}} << QStringList{"", "logout"} << QList<int>{103, 0};
    QTest::newRow("take-over needs force")
        << QVariantMap{{"logged_in_elsewhere", 3}, {"takeover_needs_force", true}}
        << QStringList{"", "logout", "", "", "force"} << QList<int>{103, 103, 103, 103, 0};
    QTest::newRow("counter runs out") << QVariantMap{{"logged_in_elsewhere", 2}} << QStringList{"", "", ""}
                                      << QList<int>{103, 103, 0};
    QTest::newRow("force ends the take-over")
        << QVariantMap{{"logged_in_elsewhere", 5}, {"takeover_needs_force", true}} << QStringList{"", "force", ""}
        << QList<int>{103, 0, 0};
}

void TestPbxSim::takeover()
{
    QFETCH(QVariantMap, fields);
    QFETCH(QStringList, attempts);
    QFETCH(QList<int>, codes);

    m_sim.SetAccount(QStringLiteral("alice@example.com"), fields);
    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    QList<int> seen;
    for (const QString &attempt : attempts) {
        QVariantMap extra;
        if (attempt == QLatin1String("logout"))
            extra.insert("logout_user_device", 1);
        else if (attempt == QLatin1String("force"))
            extra.insert("force_login", 1);
        const QVariantMap reply = client.Login(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"), extra);
        seen.append(reply.value("success").toInt() == 1 ? 0 : reply.value("error_code").toInt());
    }
    QCOMPARE(seen, codes);
}

void TestPbxSim::configurationOrder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("actionId");
    QTest::addColumn<bool>("withCalls");
    QTest::newRow("first load") << QStringLiteral("init") << QStringLiteral("tavelo_init") << true;
    QTest::newRow("reload") << QStringLiteral("multiple_requests") << QStringLiteral("tavelo_reload") << false;
}

void TestPbxSim::configurationOrder()
{
    QFETCH(QString, action);
    QFETCH(QString, actionId);
    QFETCH(bool, withCalls);

    RawClient client;
    QVERIFY(loggedIn(client));
    QCOMPARE(m_sim.Control({{"cmd", "interleave_event"}, {"event", QVariantMap{{"event", "extension_hint"}, {"extension", "102"}, {"hint", 1}}}})
                 .value("ok")
                 .toBool(),
             true);

    const QStringList subActions{"cmd_departments", "extensions",   "cmd_meetme_list", "cmd_get_enhanced_services",
                                 "cmd_company_name", "cmd_hints",   "cmd_no_such_request"};
    QVariantList subs;
    for (const QString &sub : subActions) {
        QVariantMap subRequest = request(sub);
        if (sub == QLatin1String("cmd_get_enhanced_services"))
            subRequest.insert("service", "callerid");
        subs.append(subRequest);
    }
    client.Send({{"action", action}, {"actionid", actionId}, {"actions", subs}});

    QStringList order;
    QMap<QString, QVariantMap> replies;
    QVariantMap event;
    int eventAt = -1;
    for (;;) {
        const QByteArray line = client.ReadLine();
        QVERIFY2(!line.isNull(), "the final reply did not come");
        const QVariantMap reply = QJsonDocument::fromJson(line).object().toVariantMap();
        if (reply.value("type").toString() != QLatin1String("response")) {
            event = reply;
            eventAt = order.size();
            continue;
        }
        const QString name = reply.value("action").toString();
        if (name == action) {
            QCOMPARE(reply.value("actionid").toString(), actionId);
            QCOMPARE(reply.value("success").toInt(), 1);
            order.append(name + QLatin1Char(':') + reply.value("state").toString());
            if (reply.value("state").toString() != QLatin1String("begin"))
                break;
            continue;
        }
        QCOMPARE(reply.value("success").toInt(), 1);
        QVERIFY(!reply.contains("actionid"));
        order.append(name);
        replies.insert(name, reply);
    }

    QStringList expected{action + QStringLiteral(":begin")};
    expected += subActions;
    if (withCalls)
        expected.append(QStringLiteral("cmd_calls"));
    expected.append(action + QStringLiteral(":end"));
    QCOMPARE(order, expected);

    // The event came inside the collection, with "type" filled in.
    QVERIFY(eventAt > 0 && eventAt < order.size() - 1);
    QCOMPARE(event.value("type").toString(), QStringLiteral("event"));
    QCOMPARE(event.value("event").toString(), QStringLiteral("extension_hint"));

    QCOMPARE(replies.value("cmd_departments").value("departments").toStringList(), (QStringList{"Sales", "Support"}));
    QCOMPARE(replies.value("cmd_company_name").value("company_name").toString(), QStringLiteral("Example Ltd"));
    QCOMPARE(replies.value("cmd_meetme_list").value("conferences").toList().size(), 2);
    QVERIFY(replies.value("cmd_get_enhanced_services").value("enabled").toStringList().contains("callerid"));
    QCOMPARE(replies.value("cmd_hints").value("hints").toMap().value("103").toInt(), 4);
    const QVariantList extensions = replies.value("extensions").value("extensions").toList();
    QCOMPARE(extensions.size(), 5);
    QCOMPARE(extensions.at(2).toMap().value("name").toString(), QString::fromUtf8("Zoë Åkesson"));
    QCOMPARE(extensions.at(4).toMap().value("departments").toStringList(), (QStringList{"Sales", "Support"}));
    if (withCalls) {
        const QVariantMap calls = replies.value("cmd_calls");
        QVERIFY(calls.contains("calls") && calls.contains("conferences") && calls.contains("parked_calls"));
    }

    // The interleaved event is used once.
    client.Send({{"action", action}, {"actionid", actionId}, {"actions", QVariantList{request("cmd_company_name")}}});
    for (;;) {
        const QVariantMap reply = client.Read();
        QVERIFY(!reply.isEmpty());
        QCOMPARE(reply.value("type").toString(), QStringLiteral("response"));
        if (reply.value("state").toString() == QLatin1String("end"))
            break;
    }
}

void TestPbxSim::silentActions()
{
    RawClient client;
    QVERIFY(loggedIn(client));

    // One silent sub-request leaves a gap in the sequence.
    m_sim.SetSilent({"extensions"});
    client.Send({{"action", "init"},
                 {"actionid", "tavelo_init"},
                 {"actions", QVariantList{request("cmd_departments"), request("extensions"), request("cmd_company_name")}}});
    QStringList order;
    for (;;) {
        const QVariantMap reply = client.Read();
        QVERIFY(!reply.isEmpty());
        order.append(reply.value("action").toString() + reply.value("state").toString());
        if (reply.value("state").toString() == QLatin1String("end"))
            break;
    }
    QCOMPARE(order, (QStringList{"initbegin", "cmd_departments", "cmd_company_name", "cmd_calls", "initend"}));

    // "*" answers nothing at all, not even a ping; the requests are still recorded.
    m_sim.SetSilent({"*"});
    client.Send(request("ping"));
    QVERIFY(client.ReadLine(500).isNull());
    m_sim.SetSilent({});
    client.Send(request("ping"));
    QCOMPARE(client.Read().value("action").toString(), QStringLiteral("ping"));
    int pings = 0;
    for (const QVariant &command : m_sim.ReceivedCommands())
        pings += command.toMap().value("action").toString() == QLatin1String("ping");
    QCOMPARE(pings, 2);
}

void TestPbxSim::otherRequests_data()
{
    QTest::addColumn<QVariantMap>("sent");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap base{{"type", "response"}, {"success", 1}};
    auto with = [&](QVariantMap keys) {
        for (auto it = base.begin(); it != base.end(); ++it)
            keys.insert(it.key(), it.value());
        return keys;
    };
    QTest::newRow("ping") << request("ping") << with({{"action", "ping"}});
    QTest::newRow("unknown action echoes the sync id")
        << QVariantMap{{"action", "cmd_no_such_thing"}, {"actionid", "tavelo_sync_actionid_7"}, {"x", 1}}
        << with({{"action", "cmd_no_such_thing"}, {"actionid", "tavelo_sync_actionid_7"}});
    QTest::newRow("extension hint") << QVariantMap{{"action", "cmd_ext_hint"}, {"ext", "103"}}
                                    << with({{"action", "cmd_ext_hint"}, {"ext", "103"}, {"hint", 4}});
    QTest::newRow("caller-ID numbers") << request("cmd_get_callerid_numbers")
                                       << with({{"action", "cmd_get_callerid_numbers"}, {"numbers", QVariantList()}});
    QTest::newRow("enhanced services, synchronous")
        << QVariantMap{{"action", "cmd_get_enhanced_services"}, {"service", "dnd"}, {"actionid", "tavelo_sync_actionid_2"}}
        << with({{"action", "cmd_get_enhanced_services"},
                 {"actionid", "tavelo_sync_actionid_2"},
                 {"enabled", QVariantList{"callerid", "dnd"}}});
}

void TestPbxSim::otherRequests()
{
    QFETCH(QVariantMap, sent);
    QFETCH(QVariantMap, expected);
    RawClient client;
    QVERIFY(loggedIn(client));
    client.Send(sent);
    QCOMPARE(client.Read(), expected);
}

void TestPbxSim::dndChangesDirectory()
{
    RawClient alice;
    QVERIFY(loggedIn(alice));
    RawClient bob;
    QVERIFY(loggedIn(bob, QStringLiteral("bob@example.com"), QStringLiteral("bob-pw")));

    alice.Send({{"action", "cmd_dnd"}, {"extension", "101"}, {"dnd", 1}});
    QCOMPARE(alice.Read().value("action").toString(), QStringLiteral("cmd_dnd"));
    const QVariantMap expected{{"type", "event"}, {"event", "event_dnd"}, {"extension", "101"}, {"dnd", "on"}};
    QCOMPARE(alice.Read(), expected);
    QCOMPARE(bob.Read(), expected);

    bob.Send({{"action", "multiple_requests"}, {"actionid", "tavelo_reload"}, {"actions", QVariantList{request("extensions")}}});
    QCOMPARE(bob.Read().value("state").toString(), QStringLiteral("begin"));
    const QVariantList extensions = bob.Read().value("extensions").toList();
    QCOMPARE(extensions.value(0).toMap().value("dnd").toInt(), 1);
}

void TestPbxSim::receivedCommandsRecorded()
{
    RawClient client;
    QVERIFY(loggedIn(client));
    client.Send(request("ping"));
    QVERIFY(!client.Read().isEmpty());
    client.Send({{"action", "init"}, {"actionid", "tavelo_init"}, {"actions", QVariantList{request("cmd_departments")}}});

    QVERIFY(m_sim.WaitForCommand(QStringLiteral("init")));
    QVERIFY(!m_sim.WaitForCommand(QStringLiteral("cmd_never_sent"), 200));
    const QVariantList commands = m_sim.ReceivedCommands();
    QCOMPARE(commands.size(), 3);
    const QVariantMap auth = commands.at(0).toMap();
    QCOMPARE(auth.value("action").toString(), QStringLiteral("auth"));
    QCOMPARE(auth.value("email").toString(), QStringLiteral("alice@example.com"));
    QCOMPARE(auth.value("client_type").toString(), QStringLiteral("tavelo2"));
    QCOMPARE(auth.value("client_build_number").toInt(), 207);
    QCOMPARE(commands.at(1).toMap().value("action").toString(), QStringLiteral("ping"));
    const QVariantMap init = commands.at(2).toMap();
    QCOMPARE(init.value("actionid").toString(), QStringLiteral("tavelo_init"));
    QCOMPARE(init.value("actions").toList().value(0).toMap().value("action").toString(), QStringLiteral("cmd_departments"));
}

void TestPbxSim::pushReachesLoggedInClients()
{
    RawClient member;
    QVERIFY(loggedIn(member));
    RawClient stranger; // TLS, but no login
    QVERIFY(stranger.Connect(m_sim.port(), m_sim.caFile()));
    QCOMPARE(m_sim.Control({{"cmd", "clients"}}).value("clients").toInt(), 1);

    m_sim.PushEvent({{"event", "reload"}});
    QCOMPARE(member.Read(), (QVariantMap{{"type", "event"}, {"event", "reload"}}));
    m_sim.PushEvent({{"type", "custom"}, {"event", "user_event"}, {"data", QString::fromUtf8("Grüße")}});
    const QVariantMap custom = member.Read();
    QCOMPARE(custom.value("type").toString(), QStringLiteral("custom"));
    QCOMPARE(custom.value("data").toString(), QString::fromUtf8("Grüße"));
    QVERIFY(stranger.ReadLine(300).isNull());

    // An unknown control command is refused, not ignored.
    const QVariantMap refused = m_sim.Control({{"cmd", "no_such_command"}});
    QCOMPARE(refused.value("ok").toBool(), false);
    QVERIFY(!refused.value("error").toString().isEmpty());
}

void TestPbxSim::pushRawSplitsCharacter()
{
    RawClient client;
    QVERIFY(loggedIn(client));

    const QByteArray line = QByteArray(R"({"type":"event","event":"user_event","data":"Zo)") + "\xC3\xAB" + R"(!"})" + '\n';
    const int split = line.indexOf('\xC3') + 1; // between the two bytes of "ë"
    m_sim.PushRaw(line, {split, 3});
    // An event pushed meanwhile waits for the raw bytes.
    m_sim.PushEvent({{"event", "after"}});

    int reads = 0;
    const QByteArray received = client.ReadLine(5000, &reads);
    QCOMPARE(received + '\n', line);
    QVERIFY2(reads >= 2, "the pieces arrived in one read");
    QCOMPARE(QJsonDocument::fromJson(received).object().value("data").toString(), QString::fromUtf8("Zoë!"));
    QCOMPARE(client.Read().value("event").toString(), QStringLiteral("after"));
}

void TestPbxSim::controlChangesReplies()
{
    // Reply keys are merged; null removes a key; an empty reply restores the default.
    m_sim.SetReply(QStringLiteral("cmd_company_name"), {{"company_name", "Other Ltd"}, {"extra", 7}});
    m_sim.SetReply(QStringLiteral("cmd_departments"), {{"departments", QVariant()}});
    m_sim.SetReply(QStringLiteral("auth"), {{"pbx_host", "pbx.example.com"}});
    // An account that the company did not have.
    m_sim.SetAccount(QStringLiteral("dave@example.com"),
                     {{"password", "dave-pw"}, {"extension", "109"}, {"secret", "sip-109"}, {"roles", QVariantList{2}}});

    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    const QVariantMap login = client.Login(QStringLiteral("dave@example.com"), QStringLiteral("dave-pw"));
    QCOMPARE(login.value("success").toInt(), 1);
    QCOMPARE(login.value("extension").toString(), QStringLiteral("109"));
    QCOMPARE(login.value("editions").toString(), QStringLiteral("2"));
    QCOMPARE(login.value("pbx_host").toString(), QStringLiteral("pbx.example.com"));

    client.Send(request("cmd_company_name"));
    QVariantMap reply = client.Read();
    QCOMPARE(reply.value("company_name").toString(), QStringLiteral("Other Ltd"));
    QCOMPARE(reply.value("extra").toInt(), 7);
    client.Send(request("cmd_departments"));
    reply = client.Read();
    QCOMPARE(reply.value("success").toInt(), 1);
    QVERIFY(!reply.contains("departments"));

    m_sim.SetReply(QStringLiteral("cmd_company_name"), {});
    client.Send(request("cmd_company_name"));
    QCOMPARE(client.Read().value("company_name").toString(), QStringLiteral("Example Ltd"));
}

void TestPbxSim::dropAndRestart()
{
    RawClient client;
    QVERIFY(loggedIn(client));
    QCOMPARE(m_sim.Control({{"cmd", "drop"}}).value("dropped").toInt(), 1);
    QVERIFY(client.socket().state() == QAbstractSocket::UnconnectedState || client.socket().waitForDisconnected(5000));
    QCOMPARE(m_sim.Control({{"cmd", "clients"}}).value("clients").toInt(), 0);

    // After a kill nothing listens; a restart comes back on the same port with a fresh record.
    const int port = m_sim.port();
    m_sim.Kill();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    QVERIFY(!probe.waitForConnected(2000));
    QVERIFY(m_sim.Restart());
    QCOMPARE(m_sim.port(), port);
    RawClient again;
    QVERIFY(loggedIn(again));
    QCOMPARE(m_sim.ReceivedCommands().size(), 1);
}

void TestPbxSim::logMasksPasswords()
{
    // A simulator of its own, to read its log.
    m_sim.Kill();
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("pbxsim-log"));
    QFile company(folder + QStringLiteral("/company.json"));
    QVERIFY(company.open(QIODevice::WriteOnly));
    company.write(testkit::PbxSimulator::BuiltInCompany());
    company.close();
    const QString certificates = testkit::PbxSimulator::CertificateFolder();
    QProcess process;
    process.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                  {"--port", "0", "--cert", certificates + "/server.crt", "--key", certificates + "/server.key",
                   "--company", company.fileName()});
    QVERIFY(process.waitForStarted(10000));
    QDeadlineTimer deadline(20000);
    while (!process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(100);
    const QString ready = QString::fromLatin1(process.readLine());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("port=(\\d+)")).match(ready);
    QVERIFY2(match.hasMatch(), qPrintable(ready));

    RawClient client;
    QVERIFY(client.Connect(match.captured(1).toInt(), m_sim.caFile()));
    QCOMPARE(client.Login(QStringLiteral("alice@example.com"), QStringLiteral("wrong-secret-pw")).value("error_code").toInt(), 110);
    QCOMPARE(client.Login(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"), {{"new_password", "brand-new-pw"}})
                 .value("success")
                 .toInt(),
             1);
    client.socket().disconnectFromHost();
    QTest::qWait(200);
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    const QByteArray log = process.readAllStandardError();
    QVERIFY(log.contains("\"action\":\"auth\""));
    QVERIFY(log.contains("*****"));
    for (const char *secret : {"alice-pw", "wrong-secret-pw", "brand-new-pw", "sip-101"})
        QVERIFY2(!log.contains(secret), secret);
}

void TestPbxSim::largeCompany()
{
    const QString file = testkit::TestEnvironment::NewFolder(QStringLiteral("pbxsim-large")) + QStringLiteral("/company.json");
    QProcess generator;
    generator.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                    {"--generate-company", "1000", "--out", file});
    QVERIFY(generator.waitForFinished(30000));
    QCOMPARE(generator.exitCode(), 0);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonArray generated = QJsonDocument::fromJson(written.readAll()).object().value("directory").toObject().value("extensions").toArray();
    QCOMPARE(generated.size(), 1000);

    QVERIFY(m_sim.Start(file));
    RawClient client;
    QVERIFY(loggedIn(client, QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QElapsedTimer timer;
    timer.start();
    client.Send({{"action", "init"}, {"actionid", "tavelo_init"}, {"actions", QVariantList{request("extensions")}}});
    QCOMPARE(client.Read().value("state").toString(), QStringLiteral("begin"));
    const QByteArray line = client.ReadLine(20000);
    qInfo("extensions reply of %d bytes in %lld ms", int(line.size()), timer.elapsed());
    const QJsonObject reply = QJsonDocument::fromJson(line).object();
    QCOMPARE(reply.value("action").toString(), QStringLiteral("extensions"));
    const QJsonArray extensions = reply.value("extensions").toArray();
    QCOMPARE(extensions.size(), 1000);

    int nonAscii = 0;
    QSet<QString> names;
    for (int i = 0; i < extensions.size(); ++i) {
        const QString name = extensions.at(i).toObject().value("name").toString();
        QCOMPARE(name, generated.at(i).toObject().value("name").toString());
        names.insert(name.section(QLatin1Char(' '), 0, 0));
        for (QChar c : name) {
            if (c.unicode() > 0x7f) {
                ++nonAscii;
                break;
            }
        }
    }
    QVERIFY(nonAscii > 100);
    for (const char *first : {"Zoë", "Łukasz", "José"})
        QVERIFY2(names.contains(QString::fromUtf8(first)), first);
    QCOMPARE(extensions.at(0).toObject().value("email").toString(), QStringLiteral("demo@tavelo.test"));

    // The large reply is sent again as it was while the company stays the same,
    // and follows every change of the company.
    for (QVariantMap next = client.Read(); next.value("action").toString() != QStringLiteral("init"); next = client.Read())
        QVERIFY(!next.isEmpty());
    const auto reloadExtensions = [&client] {
        client.Send({{"action", "multiple_requests"}, {"actionid", "tavelo_reload"}, {"actions", QVariantList{request("extensions")}}});
        if (client.Read().value("state").toString() != QStringLiteral("begin"))
            return QByteArray();
        const QByteArray reply = client.ReadLine(20000);
        if (client.Read().value("state").toString() != QStringLiteral("end"))
            return QByteArray();
        return reply;
    };
    const auto firstEntry = [](const QByteArray &reply) {
        return QJsonDocument::fromJson(reply).object().value("extensions").toArray().at(0).toObject();
    };
    QCOMPARE(reloadExtensions(), line);
    QCOMPARE(reloadExtensions(), line);
    const QString extension = extensions.at(0).toObject().value("extension").toString();
    const int dnd = extensions.at(0).toObject().value("dnd").toInt();
    client.Send({{"action", "cmd_dnd"}, {"extension", extension}, {"dnd", dnd ? 0 : 1}});
    QCOMPARE(client.Read().value("action").toString(), QStringLiteral("cmd_dnd"));
    QCOMPARE(client.Read().value("event").toString(), QStringLiteral("event_dnd"));
    const QByteArray afterDnd = reloadExtensions();
    QCOMPARE(firstEntry(afterDnd).value("dnd").toInt(), dnd ? 0 : 1);
    QCOMPARE(reloadExtensions(), afterDnd);
    m_sim.SetReply(QStringLiteral("extensions"), {{"extra", 7}});
    QCOMPARE(QJsonDocument::fromJson(reloadExtensions()).object().value("extra").toInt(), 7);
    m_sim.SetReply(QStringLiteral("extensions"), {});
    QCOMPARE(reloadExtensions(), afterDnd);
}

TAVELO_TEST_MAIN(TestPbxSim)
#include "tst_pbxsim.moc"

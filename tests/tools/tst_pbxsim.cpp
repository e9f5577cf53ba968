// The PBX proxy simulator, driven from outside with a plain TLS client that
// trusts only the test CA: STARTTLS, login outcomes, the configuration
// multi-request, the reply keys and the line format, pings, pushes, the
// control channel, and whole calls (commands and far ends in, events out).

#include "core/base/json.h"
#include "core/sip/sipstack.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUdpSocket>

// std
#include <memory>

namespace {

/// A bare proxy client: STARTTLS, a verified TLS handshake and JSON lines.
class RawClient final
{
public:
    /// Connects, asks for STARTTLS and finishes the handshake. With trustTestCa
    /// false only the system's CAs are trusted, so the handshake must fail.
    bool Connect(int port, const QString &caFile, bool trustTestCa = true, const QString &peerName = QStringLiteral("localhost"))
    {
        // The first exchange is plain text over TCP. The TLS handshake begins after the server has
        // answered the "STARTTLS" line with "OK"; a server that answers otherwise ends the attempt
        // with false.
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.write("STARTTLS\n");
        // On a time-out this is a null array, which differs from "OK" too, so a silent server and
        // a refusing one take the same way out.
        const QByteArray answer = ReadLine(5000);
        if (answer != "OK")
            return false;
        // Plain-text bytes that came in the same read as the "OK" line are dropped here. Otherwise
        // something sent before encryption could be returned later as the first JSON line.
        m_buffer.clear();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // The list is replaced, not extended: with the test CA chosen the system's authorities do
        // not count, and with the system's authorities the test CA does not.
        configuration.setCaCertificates(trustTestCa ? QSslCertificate::fromPath(caFile)
                                                    : QSslConfiguration::systemCaCertificates());
        // With this mode a certificate that fails the check ends the handshake, and
        // waitForEncrypted() returns false. No handler here tells the socket to ignore such
        // errors.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        m_socket.setSslConfiguration(configuration);
        // The connection goes to an IP address, so the name that the certificate must carry is
        // given separately. The default is "localhost"; tlsIsVerified() passes an address and a
        // foreign name to see one accepted and the other refused.
        m_socket.setPeerVerifyName(peerName);
        m_socket.startClientEncryption();
        return m_socket.waitForEncrypted(10000);
    }

    // Compact JSON contains no line break of its own, since one inside a string is escaped as \n.
    // The byte appended here therefore ends exactly one request, which is what the line protocol
    // relies on.
    void Send(const QVariantMap &request)
    {
        QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(request)).toJson(QJsonDocument::Compact);
        line.append('\n');
        m_socket.write(line);
        // Writes out as much as the socket takes without blocking. The tests that read with
        // ReadLine() run no event loop in between that would do it for them.
        m_socket.flush();
    }

    /// The next line without its "\n"; a null array on time-out. reads counts
    /// the socket reads that delivered its bytes.
    QByteArray ReadLine(int timeoutMs = 5000, int *reads = nullptr)
    {
        // One deadline covers the whole line, however many reads it needs. What follows the
        // newline stays in the buffer for the next call: after the bytes "a\nb" this call returns
        // "a" and "b" waits for its own newline.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // The buffer is searched before the socket is touched. A line that came together with
            // an earlier one is returned at once, even if the connection has been closed since,
            // and adds nothing to the count of reads.
            const int newline = m_buffer.indexOf('\n');
            if (newline >= 0) {
                const QByteArray line = m_buffer.left(newline);
                m_buffer.remove(0, newline + 1);
                return line;
            }
            // The deadline can run out between the two calls, so the wait gets at least 1 ms. A
            // connection closed by the server also ends here with a null array. Bytes of an
            // unfinished line stay in the buffer, and a later call can complete them.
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
        // Parsing a null array or text that is no JSON object gives an empty object. A time-out
        // and an unreadable line therefore look alike here; a test that must tell them apart calls
        // ReadLine() and asks isNull().
        return QJsonDocument::fromJson(ReadLine(timeoutMs)).object().toVariantMap();
    }

    /// Sends a login request and returns the reply.
    QVariantMap Login(const QString &email, const QString &password, const QVariantMap &extra = QVariantMap())
    {
        // The keys that a normal login of the client carries. receivedCommandsRecorded() compares
        // some of them with what the simulator stored, so a changed value here has to be changed
        // there as well.
        QVariantMap request{{QStringLiteral("action"), QStringLiteral("auth")},
                            {QStringLiteral("email"), email},
                            {QStringLiteral("password"), password},
                            {QStringLiteral("client_name"), QStringLiteral("Vantory v5.3.7")},
                            {QStringLiteral("client_type"), QStringLiteral("tavelo2")},
                            {QStringLiteral("tavelo_type"), 2},
                            {QStringLiteral("client_build_number"), 207},
                            {QStringLiteral("internal_version"), QStringLiteral("5")}};
        // insert() replaces a key that exists, so a test can override one of the defaults as well
        // as add flags such as "force_login".
        for (auto it = extra.begin(); it != extra.end(); ++it)
            request.insert(it.key(), it.value());
        // The reply is taken to be the next line, so the connection must have no unread lines when
        // a login is sent. A second login on the same connection is fine once the first reply has
        // been read.
        Send(request);
        return Read();
    }

    QSslSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    // Received bytes not yet handed out: nothing, part of a line, or several lines.
    QByteArray m_buffer;
};

// The smallest request. Callers add further keys to the returned map, as configurationOrder() does
// with "service", or place it in the "actions" of a collection.
QVariantMap request(const QString &action)
{
    return {{QStringLiteral("action"), action}};
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a function
// that has data. A password changed or an action silenced through the control channel therefore
// does not reach the next row.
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

    void replyKeys_data();
    void replyKeys();
    void demoCompanyConfiguresChat();
    void demoVoicemailIsServed();
    void smsBetweenColleagues();
    void linesArePureAscii_data();
    void linesArePureAscii();
    void callScenarios_data();
    void callScenarios();
    void callEventRecords_data();
    void callEventRecords();
    void callEventsReachEveryEventClient();
    void liveCallsInLoginSnapshot();
    void controlRefusesBadCallCommands();
    void sipServerReports();
    void sipServerReportsRefused_data();
    void sipServerReportsRefused();
    void sipServerCarriesCalls();
    void registrationsGiveExtensionStates();

private:
    bool loggedIn(RawClient &client, const QString &email = QStringLiteral("alice@example.com"),
                  const QString &password = QStringLiteral("alice-pw"));

    // Stopped and started again around the tests, so the port is asked for at each connect and not
    // kept from one test to the next.
    testkit::PbxSimulator m_sim;
};

// Runs the built-in company. Tests that need another one call Start() again with a file of their
// own. When a check fails here, Qt Test does not run the test function that was to follow.
void TestPbxSim::init()
{
    QVERIFY(m_sim.Start());
    QVERIFY(m_sim.port() > 0);
}

// Qt Test calls this after a failed check too, so a test that returns early does not leave its
// simulator running.
void TestPbxSim::cleanup()
{
    m_sim.Kill();
}

bool TestPbxSim::loggedIn(RawClient &client, const QString &email, const QString &password)
{
    // A failed connection ends the expression before the login, so nothing is written to a socket
    // without TLS. The default arguments log in Alice, whose extension is 101.
    return client.Connect(m_sim.port(), m_sim.caFile()) &&
           client.Login(email, password).value(QStringLiteral("success")).toInt() == 1;
}

void TestPbxSim::tlsIsVerified()
{
    // The accepted case comes first. Without it, a simulator that refused every handshake would
    // pass the refusals further down.
    RawClient trusted;
    QVERIFY(trusted.Connect(m_sim.port(), m_sim.caFile()));
    QVERIFY(trusted.socket().isEncrypted());
    QVERIFY(trusted.socket().sslHandshakeErrors().isEmpty());
    // value(0) gives an empty string if the certificate had no common name; the comparison then
    // fails instead of reading past the list.
    QCOMPARE(trusted.socket().peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0),
             QStringLiteral("localhost"));
    // Connect() allows TLS 1.2 or anything later, so the version agreed on depends on the TLS
    // libraries of the two sides.
    QVERIFY(trusted.socket().sessionProtocol() == QSsl::TlsV1_2 || trusted.socket().sessionProtocol() == QSsl::TlsV1_3);

    // The address is in the certificate too.
    RawClient byAddress;
    QVERIFY(byAddress.Connect(m_sim.port(), m_sim.caFile(), true, QStringLiteral("127.0.0.1")));

    // Without the test CA, or for another name, the certificate does not verify.
    RawClient untrusted;
    QVERIFY(!untrusted.Connect(m_sim.port(), m_sim.caFile(), false));
    // Connect() returns false for a refused connection or a missing "OK" as well. The recorded
    // handshake errors show that it was the certificate that failed.
    QVERIFY(!untrusted.socket().sslHandshakeErrors().isEmpty());
    // Here the authority is trusted and the name alone is wrong, so this covers the name check
    // apart from the check of the chain.
    RawClient otherName;
    QVERIFY(!otherName.Connect(m_sim.port(), m_sim.caFile(), true, QStringLiteral("pbx.example.com")));
}

// "fields" are written into Alice's account before the connection; "extra" goes into the login
// request itself. An invalid "protocolVersion" means that the reply must not have the key at all,
// which is not the same as a version of 0.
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
    // What the simulator reports for an account that it knows and whose version no row changed,
    // with a refused login too.
    const QVariant v52(5.2);
    QTest::newRow("success") << alice << pw << QVariantMap() << QVariantMap() << 1 << 0 << QString() << v52;
    QTest::newRow("e-mail in other case") << QStringLiteral("Alice@Example.com") << pw << QVariantMap() << QVariantMap() << 1
                                          << 0 << QString() << v52;
    // Role 4 is in Alice's list "6,2,4", role 3 of the refused row below is not.
    QTest::newRow("granted role") << alice << pw << QVariantMap() << QVariantMap{{"edition", 4}} << 1 << 0 << QString() << v52;
    QTest::newRow("sync id echoed") << alice << pw << QVariantMap()
                                    << QVariantMap{{"actionid", "tavelo_sync_actionid_3"}} << 1 << 0 << QString() << v52;
    QTest::newRow("wrong password") << alice << QStringLiteral("nope") << QVariantMap() << QVariantMap() << 0 << 110
                                    << QStringLiteral("Invalid credentials.") << v52;
    // Code and text equal those of a wrong password, so the message does not tell whether the
    // address exists. The one difference expected is the missing protocol version.
    QTest::newRow("unknown e-mail") << QStringLiteral("carol@example.com") << pw << QVariantMap() << QVariantMap() << 0 << 110
                                    << QStringLiteral("Invalid credentials.") << QVariant();
    QTest::newRow("update required") << alice << pw << QVariantMap{{"update_required", true}} << QVariantMap() << 0 << 163
                                     << QStringLiteral("Please update your client.") << v52;
    QTest::newRow("role not granted") << alice << pw << QVariantMap() << QVariantMap{{"edition", 3}} << 0 << 102
                                      << QStringLiteral("Role not granted.") << v52;
    // The same role 3 that is refused in the row above passes when the request asks for the roles
    // alone. login() also expects that such a session is not counted as a logged-in client.
    QTest::newRow("editions only skips the role check")
        << alice << pw << QVariantMap() << QVariantMap{{"editions_only", 1}, {"edition", 3}} << 1 << 0 << QString() << v52;
    // The invalid QVariant travels as JSON null, which takes the field out of the account instead
    // of setting it to an empty value.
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

    // This has to come before the login, since it changes what the login is answered with. It
    // names Alice whatever address the row logs in with; the rows for other addresses leave
    // "fields" empty.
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
    // When the row sends no id, both sides are invalid variants, so this line also proves that the
    // reply invents none.
    QCOMPARE(reply.value("actionid"), extra.value("actionid"));
    QCOMPARE(reply.contains("protocol_version"), protocolVersion.isValid());
    if (protocolVersion.isValid())
        QCOMPARE(reply.value("protocol_version").toDouble(), protocolVersion.toDouble());
    // With code 110 the test says nothing about the list. With the other codes, refusals included,
    // the account's roles have to be there: a client refused for role 3 can still learn that 6, 2
    // and 4 are open to it.
    if (errorCode != 110)
        QCOMPARE(reply.value("editions").toString(), QStringLiteral("6,2,4"));
    if (success) {
        // These belong to Alice in the built-in company. The tenant code is expected to be empty,
        // and value() gives the same empty text for a key that is absent.
        QCOMPARE(reply.value("extension").toString(), QStringLiteral("101"));
        QCOMPARE(reply.value("secret").toString(), QStringLiteral("sip-101"));
        QCOMPARE(reply.value("pin").toString(), QStringLiteral("1234"));
        QCOMPARE(reply.value("tenant_code").toString(), QString());
        QVERIFY(!reply.value("clientuuid").toString().isEmpty());
        QVERIFY(!reply.value("quarnex_version").toString().isEmpty());
        // The key marks a password change carried out by this very login, as passwordChange()
        // checks, so a plain login must not have it.
        QVERIFY(!reply.contains("pass_updated"));
    } else {
        // A refused login must not give away the SIP secret or the extension, whichever reason it
        // was refused for.
        QVERIFY(!reply.contains("secret"));
        QVERIFY(!reply.contains("extension"));
    }
    // Only a full login counts as a logged-in client.
    const bool full = success && !extra.contains("editions_only");
    // Expects 1 for a normal success and 0 for a refusal. The "editions only" row has success 1
    // and still expects 0. The connection is open in both cases, so the count follows the login
    // and not the socket.
    QCOMPARE(m_sim.Control({{"cmd", "clients"}}).value("clients").toInt(), full ? 1 : 0);
}

// Four stages on Bob's account: the right password is refused with 104, a wrong current password
// changes nothing, the right one with a new password succeeds, and afterwards only the new one is
// good.
void TestPbxSim::passwordChange()
{
    const QString bob = QStringLiteral("bob@example.com");
    // Set before the connection, so that the first login already meets the demand.
    m_sim.SetAccount(bob, {{"password_change_required", true}});

    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    QVariantMap reply = client.Login(bob, QStringLiteral("bob-pw"));
    QCOMPARE(reply.value("success").toInt(), 0);
    QCOMPARE(reply.value("error_code").toInt(), 104);
    // The refusal with 104 still lists Bob's roles, here the single role 6.
    QCOMPARE(reply.value("editions").toString(), QStringLiteral("6"));

    // A new password with a wrong current one changes nothing.
    reply = client.Login(bob, QStringLiteral("guess"), {{"new_password", "evil"}});
    QCOMPARE(reply.value("error_code").toInt(), 110);

    // Both passwords travel in one request. The reply has to be a complete login, with the
    // extension and the echoed id, so no further login is needed after the change.
    reply = client.Login(bob, QStringLiteral("bob-pw"), {{"new_password", "bob-new"}, {"actionid", "tavelo_sync_actionid_1"}});
    QCOMPARE(reply.value("success").toInt(), 1);
    QCOMPARE(reply.value("pass_updated").toInt(), 1);
    QCOMPARE(reply.value("actionid").toString(), QStringLiteral("tavelo_sync_actionid_1"));
    QCOMPARE(reply.value("extension").toString(), QStringLiteral("102"));

    // The new password is now the account's, and no change is asked for again.
    RawClient again;
    // A second connection shows that the change is stored in the account and not in the session
    // that made it: the old password now gives 110.
    QVERIFY(again.Connect(m_sim.port(), m_sim.caFile()));
    QCOMPARE(again.Login(bob, QStringLiteral("bob-pw")).value("error_code").toInt(), 110);
    reply = again.Login(bob, QStringLiteral("bob-new"));
    QCOMPARE(reply.value("success").toInt(), 1);
    QVERIFY(!reply.contains("pass_updated"));
}

// "logged_in_elsewhere" is a number of refusals still to come and "takeover_needs_force" decides
// what ends them early. Each row lists attempts and, at the same index, the code that each must
// get.
void TestPbxSim::takeover_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QStringList>("attempts"); // "" plain, "logout" logout_user_device, "force" force_login
    QTest::addColumn<QList<int>>("codes");      // 0 = success

    // One plain attempt is refused, then asking to log out the other device lets the user in.
    QTest::newRow("other device logged out")
        << QVariantMap{{"logged_in_elsewhere", 1}} << QStringList{"", "logout"} << QList<int>{103, 0};
    // With force demanded, the count of 3 does not run out: four attempts are refused, one of them
    // with the log-out request, and the forced one succeeds.
    QTest::newRow("take-over needs force")
        << QVariantMap{{"logged_in_elsewhere", 3}, {"takeover_needs_force", true}}
        << QStringList{"", "logout", "", "", "force"} << QList<int>{103, 103, 103, 103, 0};
    // Plain attempts use the number up: 2 gives two refusals, and the third attempt passes.
    QTest::newRow("counter runs out") << QVariantMap{{"logged_in_elsewhere", 2}} << QStringList{"", "", ""}
                                      << QList<int>{103, 103, 0};
    // Force works with 5 refusals left, and the plain attempt after it passes too, so the state is
    // cleared and not merely skipped once.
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
    // One connection serves all the attempts, in their order, because the outcome of each depends
    // on those before it.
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
        // A success is written as 0, so one list of numbers holds the whole course, for example
        // 103, 103, 0.
        seen.append(reply.value("success").toInt() == 1 ? 0 : reply.value("error_code").toInt());
    }
    QCOMPARE(seen, codes);
}

// Both actions collect several requests in one. "init" also adds a "cmd_calls" reply with the live
// calls before its end, which "multiple_requests" does not.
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
    // Arms the simulator to send this event in the midst of the next collection, so it must be
    // accepted before the collection is requested.
    QCOMPARE(m_sim.Control({{"cmd", "interleave_event"}, {"event", QVariantMap{{"event", "extension_hint"}, {"extension", "102"}, {"hint", 1}}}})
                 .value("ok")
                 .toBool(),
             true);

    // The last name is unknown to the simulator. It has to be answered in its place like the
    // others, since a missing reply would shift the order that a client counts on.
    const QStringList subActions{"cmd_departments", "extensions",   "cmd_meetme_list", "cmd_get_enhanced_services",
                                 "cmd_company_name", "cmd_hints",   "cmd_no_such_request"};
    QVariantList subs;
    for (const QString &sub : subActions) {
        QVariantMap subRequest = request(sub);
        // This request needs to say which service it is about; the other ones are complete with
        // their action.
        if (sub == QLatin1String("cmd_get_enhanced_services"))
            subRequest.insert("service", "callerid");
        subs.append(subRequest);
    }
    client.Send({{"action", action}, {"actionid", actionId}, {"actions", subs}});

    QStringList order;
    QMap<QString, QVariantMap> replies;
    QVariantMap event;
    int eventAt = -1;
    // Sorts the lines into three kinds: events, the collection's own "begin" and "end" replies,
    // and the replies to the single requests. The "end" reply leaves the loop, and a time-out
    // fails the test.
    for (;;) {
        const QByteArray line = client.ReadLine();
        QVERIFY2(!line.isNull(), "the final reply did not come");
        const QVariantMap reply = QJsonDocument::fromJson(line).object().toVariantMap();
        if (reply.value("type").toString() != QLatin1String("response")) {
            event = reply;
            // The number of replies seen before the event: 1 would mean right after "begin".
            eventAt = order.size();
            continue;
        }
        const QString name = reply.value("action").toString();
        if (name == action) {
            QCOMPARE(reply.value("actionid").toString(), actionId);
            QCOMPARE(reply.value("success").toInt(), 1);
            // The state is joined to the name, so the two replies of the same action differ in the
            // list, as in "init:begin" and "init:end".
            order.append(name + QLatin1Char(':') + reply.value("state").toString());
            if (reply.value("state").toString() != QLatin1String("begin"))
                break;
            continue;
        }
        QCOMPARE(reply.value("success").toInt(), 1);
        // The id belongs to the collection, so replies to single requests must come without one; a
        // client could otherwise take the first of them for the end.
        QVERIFY(!reply.contains("actionid"));
        order.append(name);
        replies.insert(name, reply);
    }

    // For "init" this makes ten entries: begin, seven replies, the calls, end. A reload has nine.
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

    // From here on the contents are those of the built-in company, which other tests rely on too:
    // 103 has hint 4, for instance, and "Sales" and "Support" are the two departments.
    QCOMPARE(replies.value("cmd_departments").value("departments").toStringList(), (QStringList{"Sales", "Support"}));
    QCOMPARE(replies.value("cmd_company_name").value("company_name").toString(), QStringLiteral("Example Ltd"));
    QCOMPARE(replies.value("cmd_meetme_list").value("conferences").toList().size(), 2);
    QVERIFY(replies.value("cmd_get_enhanced_services").value("enabled").toStringList().contains("callerid"));
    QCOMPARE(replies.value("cmd_hints").value("hints").toMap().value("103").toInt(), 4);
    const QVariantList extensions = replies.value("extensions").value("extensions").toList();
    QCOMPARE(extensions.size(), 5);
    // The third entry has letters outside ASCII, so this also shows that a name survives the
    // escapes on the wire.
    QCOMPARE(extensions.at(2).toMap().value("name").toString(), QString::fromUtf8("Zoë Åkesson"));
    QCOMPARE(extensions.at(4).toMap().value("departments").toStringList(), (QStringList{"Sales", "Support"}));
    if (withCalls) {
        const QVariantMap calls = replies.value("cmd_calls");
        QVERIFY(calls.contains("calls") && calls.contains("conferences") && calls.contains("parked_calls"));
    }

    // The interleaved event is used once.
    client.Send({{"action", action}, {"actionid", actionId}, {"actions", QVariantList{request("cmd_company_name")}}});
    // A second collection that gets responses alone proves it: any event in it would fail the type
    // check. Read() gives an empty map on a time-out, which the first check catches.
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
    // The client must cope with a reply that never comes: the replies around the gap keep their
    // order, and "end" is sent all the same.
    client.Send({{"action", "init"},
                 {"actionid", "tavelo_init"},
                 {"actions", QVariantList{request("cmd_departments"), request("extensions"), request("cmd_company_name")}}});
    QStringList order;
    for (;;) {
        const QVariantMap reply = client.Read();
        QVERIFY(!reply.isEmpty());
        // Name and state are joined without a separator here, hence "initbegin" and "initend" in
        // the expected list.
        order.append(reply.value("action").toString() + reply.value("state").toString());
        if (reply.value("state").toString() == QLatin1String("end"))
            break;
    }
    QCOMPARE(order, (QStringList{"initbegin", "cmd_departments", "cmd_company_name", "cmd_calls", "initend"}));

    // "*" answers nothing at all, not even a ping; the requests are still recorded.
    m_sim.SetSilent({"*"});
    client.Send(request("ping"));
    // Silence can be proved only by waiting, so this half second is spent in each passing run.
    QVERIFY(client.ReadLine(500).isNull());
    // An empty list ends the silence; the next ping is answered, and the unanswered one gets no
    // late reply.
    m_sim.SetSilent({});
    client.Send(request("ping"));
    QCOMPARE(client.Read().value("action").toString(), QStringLiteral("ping"));
    int pings = 0;
    // The comparison adds 0 or 1. Two pings are expected: the one that stayed unanswered and the
    // one after it.
    for (const QVariant &command : m_sim.ReceivedCommands())
        pings += command.toMap().value("action").toString() == QLatin1String("ping");
    QCOMPARE(pings, 2);
}

// The rows hold complete replies, since otherRequests() compares whole maps: a key too many fails
// as much as a missing one.
void TestPbxSim::otherRequests_data()
{
    QTest::addColumn<QVariantMap>("sent");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap base{{"type", "response"}, {"success", 1}};
    // Adds the two keys that a successful reply has in common. The refused row writes its map out
    // in full, because its "success" is 0.
    auto with = [&](QVariantMap keys) {
        for (auto it = base.begin(); it != base.end(); ++it)
            keys.insert(it.key(), it.value());
        return keys;
    };
    QTest::newRow("ping") << request("ping") << with({{"action", "ping"}});
    // The request also carries "x", which must not come back: the id is echoed, other unknown keys
    // are not.
    QTest::newRow("unknown action echoes the sync id")
        << QVariantMap{{"action", "cmd_no_such_thing"}, {"actionid", "tavelo_sync_actionid_7"}, {"x", 1}}
        << with({{"action", "cmd_no_such_thing"}, {"actionid", "tavelo_sync_actionid_7"}});
    QTest::newRow("extension hint") << QVariantMap{{"action", "cmd_ext_hint"}, {"ext", "103"}}
                                    << with({{"action", "cmd_ext_hint"}, {"ext", "103"}, {"hint", 4}});
    QTest::newRow("caller-ID numbers") << request("cmd_get_callerid_numbers")
                                       << with({{"action", "cmd_get_callerid_numbers"}, {"numbers", QVariantList()}});
    // Asking about "dnd" makes it appear in the list beside "callerid"; the id of a synchronous
    // request is echoed here as in other replies.
    QTest::newRow("enhanced services, synchronous")
        << QVariantMap{{"action", "cmd_get_enhanced_services"}, {"service", "dnd"}, {"actionid", "tavelo_sync_actionid_2"}}
        << with({{"action", "cmd_get_enhanced_services"},
                 {"actionid", "tavelo_sync_actionid_2"},
                 {"enabled", QVariantList{"callerid", "dnd"}}});
    // The supervisor's redirect of a queue call; a line without an action
    // gets no reply, so the ping after it is answered first.
    QTest::newRow("native transfer of no queue call")
        << QVariantMap{{"action", "cmd_native_transfer"}, {"uniqueid", "no-such-call"}, {"number", "102"}}
        << QVariantMap{{"type", "response"}, {"action", "cmd_native_transfer"}, {"success", 0},
                       {"error_code", 154}, {"message", "Call not found."}};
    QTest::newRow("line without an action")
        << QVariantMap{{"message", "aGk="}, {"from", "ext:101"}, {"to", "agent:Agent/7001"}, {"type", "Alert"}}
        << with({{"action", "ping"}});
}

void TestPbxSim::otherRequests()
{
    QFETCH(QVariantMap, sent);
    QFETCH(QVariantMap, expected);
    RawClient client;
    QVERIFY(loggedIn(client));
    client.Send(sent);
    if (!sent.contains("action"))
        client.Send(request("ping"));
    // Numbers parsed from JSON may have another type than the literals in the rows; QVariant
    // compares numbers by value, so 1 equals 1.0.
    QCOMPARE(client.Read(), expected);
}

// Two logged-in clients watch one change. It must show up in three places: the reply to the one
// who asked, the same event at both, and the directory that is fetched later.
void TestPbxSim::dndChangesDirectory()
{
    RawClient alice;
    QVERIFY(loggedIn(alice));
    RawClient bob;
    QVERIFY(loggedIn(bob, QStringLiteral("bob@example.com"), QStringLiteral("bob-pw")));

    alice.Send({{"action", "cmd_dnd"}, {"extension", "101"}, {"dnd", 1}});
    // On Alice's own connection the reply comes before the event that her request caused.
    QCOMPARE(alice.Read().value("action").toString(), QStringLiteral("cmd_dnd"));
    // The PBX's own events carry their "event_id".
    QVariantMap toAlice = alice.Read();
    const QVariantMap toBob = bob.Read();
    QVERIFY(toAlice.value("event_id").toLongLong() > 0);
    // Compared while the id is still in the map, so both clients must have been sent the same
    // event number.
    QCOMPARE(toBob, toAlice);
    // The number is not known beforehand, so it is checked for being positive above and taken out
    // before the exact comparison. The request's 1 comes back as the text "on".
    toAlice.remove("event_id");
    const QVariantMap expected{{"type", "event"}, {"event", "event_dnd"}, {"extension", "101"}, {"dnd", "on"}};
    QCOMPARE(toAlice, expected);

    bob.Send({{"action", "multiple_requests"}, {"actionid", "tavelo_reload"}, {"actions", QVariantList{request("extensions")}}});
    QCOMPARE(bob.Read().value("state").toString(), QStringLiteral("begin"));
    // The first Read() took the "begin" line, so this is the reply to "extensions". Alice's 101 is
    // its first entry.
    const QVariantList extensions = bob.Read().value("extensions").toList();
    QCOMPARE(extensions.value(0).toMap().value("dnd").toInt(), 1);
}

void TestPbxSim::receivedCommandsRecorded()
{
    RawClient client;
    QVERIFY(loggedIn(client));
    // The reply is read before the next request is sent, which proves that the ping has been
    // handled.
    client.Send(request("ping"));
    QVERIFY(!client.Read().isEmpty());
    client.Send({{"action", "init"}, {"actionid", "tavelo_init"}, {"actions", QVariantList{request("cmd_departments")}}});

    // No reply to "init" is read here, so the simulator may not have handled it yet; the wait
    // comes before the record is fetched.
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("init")));
    // The other half of the check: a command that is not sent must run into the time-out. It is
    // short, as it is used up in full.
    QVERIFY(!m_sim.WaitForCommand(QStringLiteral("cmd_never_sent"), 200));
    const QVariantList commands = m_sim.ReceivedCommands();
    // Login, ping and "init". The request inside "init" makes no entry of its own; it is found in
    // the "actions" of the third one, below.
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
    // The count is 1 with two TLS connections open, so the stranger is known to be connected but
    // not logged in before anything is pushed.
    QCOMPARE(m_sim.Control({{"cmd", "clients"}}).value("clients").toInt(), 1);

    m_sim.PushEvent({{"event", "reload"}});
    // The pushed event had no "type", which the simulator fills in. The exact comparison shows
    // that it adds nothing else, an "event_id" included.
    QCOMPARE(member.Read(), (QVariantMap{{"type", "event"}, {"event", "reload"}}));
    // A "type" that is given stays as it is, and letters outside ASCII arrive whole.
    m_sim.PushEvent({{"type", "custom"}, {"event", "user_event"}, {"data", QString::fromUtf8("Grüße")}});
    const QVariantMap custom = member.Read();
    QCOMPARE(custom.value("type").toString(), QStringLiteral("custom"));
    QCOMPARE(custom.value("data").toString(), QString::fromUtf8("Grüße"));
    // Both events have reached the member by now, so 300 ms are enough to notice one that went to
    // the stranger as well.
    QVERIFY(stranger.ReadLine(300).isNull());

    // An unknown control command is refused, not ignored.
    const QVariantMap refused = m_sim.Control({{"cmd", "no_such_command"}});
    QCOMPARE(refused.value("ok").toBool(), false);
    QVERIFY(!refused.value("error").toString().isEmpty());
}

// Sends one event in pieces, cut in the middle of a two-byte character. A client that decoded each
// read on its own would break the letter; one that collects bytes up to the newline does not.
void TestPbxSim::pushRawSplitsCharacter()
{
    RawClient client;
    QVERIFY(loggedIn(client));

    // The letter is written as its two UTF-8 bytes, so that the place between them can be found by
    // looking for the first.
    const QByteArray line = QByteArray(R"({"type":"event","event":"user_event","data":"Zo)") + "\xC3\xAB" + R"(!"})" + '\n';
    // The first byte stands at index 47, so split is 48: 47 bytes of ASCII and half of the letter.
    const int split = line.indexOf('\xC3') + 1; // between the two bytes of "ë"
    m_sim.PushRaw(line, {split, 3});
    // An event pushed meanwhile waits for the raw bytes.
    m_sim.PushEvent({{"event", "after"}});

    int reads = 0;
    const QByteArray received = client.ReadLine(5000, &reads);
    QCOMPARE(received + '\n', line);
    // Without this the test could pass with the whole line in one read, and the cut would not have
    // been exercised.
    QVERIFY2(reads >= 2, "the pieces arrived in one read");
    QCOMPARE(QJsonDocument::fromJson(received).object().value("data").toString(), QString::fromUtf8("Zoë!"));
    // Comes after the raw line was read complete, so the pushed event did not land between its
    // pieces.
    QCOMPARE(client.Read().value("event").toString(), QStringLiteral("after"));
}

void TestPbxSim::controlChangesReplies()
{
    // Reply keys are merged; null removes a key; an empty reply restores the default.
    m_sim.SetReply(QStringLiteral("cmd_company_name"), {{"company_name", "Other Ltd"}, {"extra", 7}});
    m_sim.SetReply(QStringLiteral("cmd_departments"), {{"departments", QVariant()}});
    // The login reply can be changed as well, but it has to be done before the login.
    m_sim.SetReply(QStringLiteral("auth"), {{"pbx_host", "pbx.example.com"}});
    // An account that the company did not have.
    m_sim.SetAccount(QStringLiteral("dave@example.com"),
                     {{"password", "dave-pw"}, {"extension", "109"}, {"secret", "sip-109"}, {"roles", QVariantList{2}}});

    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    const QVariantMap login = client.Login(QStringLiteral("dave@example.com"), QStringLiteral("dave-pw"));
    // Dave has role 2 alone, so the list of roles in the reply is "2" and not Alice's "6,2,4".
    QCOMPARE(login.value("success").toInt(), 1);
    QCOMPARE(login.value("extension").toString(), QStringLiteral("109"));
    QCOMPARE(login.value("editions").toString(), QStringLiteral("2"));
    QCOMPARE(login.value("pbx_host").toString(), QStringLiteral("pbx.example.com"));

    client.Send(request("cmd_company_name"));
    QVariantMap reply = client.Read();
    // The changed key has its new value and the added one is there; the reply stays a normal
    // success otherwise.
    QCOMPARE(reply.value("company_name").toString(), QStringLiteral("Other Ltd"));
    QCOMPARE(reply.value("extra").toInt(), 7);
    client.Send(request("cmd_departments"));
    reply = client.Read();
    QCOMPARE(reply.value("success").toInt(), 1);
    // Removing the key leaves the rest of the reply, "success" included, so a client can be shown
    // a reply that lacks its contents.
    QVERIFY(!reply.contains("departments"));

    m_sim.SetReply(QStringLiteral("cmd_company_name"), {});
    client.Send(request("cmd_company_name"));
    // The default name is back, and no restart was needed for it.
    QCOMPARE(client.Read().value("company_name").toString(), QStringLiteral("Example Ltd"));
}

void TestPbxSim::dropAndRestart()
{
    RawClient client;
    QVERIFY(loggedIn(client));
    QCOMPARE(m_sim.Control({{"cmd", "drop"}}).value("dropped").toInt(), 1);
    // The socket may have noticed the close already, and waitForDisconnected() returns false for a
    // socket that is not connected. The state is therefore asked first.
    QVERIFY(client.socket().state() == QAbstractSocket::UnconnectedState || client.socket().waitForDisconnected(5000));
    QCOMPARE(m_sim.Control({{"cmd", "clients"}}).value("clients").toInt(), 0);

    // After a kill nothing listens; a restart comes back on the same port with a fresh record.
    const int port = m_sim.port();
    m_sim.Kill();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // The simulator has to be really gone here. A port still open would mean that the old process,
    // with its record, answers the login below.
    QVERIFY(!probe.waitForConnected(2000));
    QVERIFY(m_sim.Restart());
    QCOMPARE(m_sim.port(), port);
    RawClient again;
    QVERIFY(loggedIn(again));
    // One entry, the login just made; the one from before the kill is gone.
    QCOMPARE(m_sim.ReceivedCommands().size(), 1);
}

void TestPbxSim::logMasksPasswords()
{
    // A simulator of its own, to read its log.
    m_sim.Kill();
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("pbxsim-log"));
    QFile company(folder + QStringLiteral("/company.json"));
    QVERIFY(company.open(QIODevice::WriteOnly));
    // The same company as in the other tests, written to a file because this process is started by
    // hand with a path on its command line.
    company.write(testkit::PbxSimulator::BuiltInCompany());
    company.close();
    const QString certificates = testkit::PbxSimulator::CertificateFolder();
    QProcess process;
    // Port 0 lets the system choose a free one. The program prints the number on its first line,
    // which is read and parsed below.
    process.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                  {"--port", "0", "--cert", certificates + "/server.crt", "--key", certificates + "/server.key",
                   "--company", company.fileName()});
    QVERIFY(process.waitForStarted(10000));
    QDeadlineTimer deadline(20000);
    // Waits in short steps under one deadline until a complete line is there. A process that dies
    // or stays silent leaves the text without a number, and the match fails with the text shown.
    while (!process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(100);
    const QString ready = QString::fromLatin1(process.readLine());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("port=(\\d+)")).match(ready);
    QVERIFY2(match.hasMatch(), qPrintable(ready));

    RawClient client;
    // The shared simulator is stopped, but its CA file still serves to check this process, whose
    // certificate comes from the simulator's own certificate folder.
    QVERIFY(client.Connect(match.captured(1).toInt(), m_sim.caFile()));
    // Two logins bring three passwords through the log: a wrong one, the current one and a new
    // one. The second reply also contains Alice's SIP secret.
    QCOMPARE(client.Login(QStringLiteral("alice@example.com"), QStringLiteral("wrong-secret-pw")).value("error_code").toInt(), 110);
    QCOMPARE(client.Login(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"), {{"new_password", "brand-new-pw"}})
                 .value("success")
                 .toInt(),
             1);
    client.socket().disconnectFromHost();
    // All it logs of the connection, up to its close.
    QByteArray log;
    // The condition is evaluated again and again until it holds, and each time it appends what has
    // arrived since. The text gathered before the last attempt is therefore not lost.
    QTRY_VERIFY((log += process.readAllStandardError()).contains("] closed"));
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    log += process.readAllStandardError();
    // This and the masked text below come first, because a log that recorded nothing would contain
    // no secrets either.
    QVERIFY(log.contains("\"action\":\"auth\""));
    QVERIFY(log.contains("*****"));
    // "sip-101" stands in the reply and the others in requests, so both directions of the log are
    // covered.
    for (const char *secret : {"alice-pw", "wrong-secret-pw", "brand-new-pw", "sip-101"})
        QVERIFY2(!log.contains(secret), secret);
}

// Generates a company of 1000 extensions and checks two things: the directory arrives complete and
// in order, and a reply asked for again is the same byte for byte until something in the company
// changes.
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
    // Read from the generated file, to be compared entry by entry with what the simulator sends.
    const QJsonArray generated = QJsonDocument::fromJson(written.readAll()).object().value("directory").toObject().value("extensions").toArray();
    QCOMPARE(generated.size(), 1000);

    // Replaces the simulator that init() started; the accounts are now those of the generated
    // file, so the login below is another one than Alice's.
    QVERIFY(m_sim.Start(file));
    RawClient client;
    QVERIFY(loggedIn(client, QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    // The time is printed for the reader of the test's output. No limit is checked, so a slow
    // machine does not fail here.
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
    // Compares by index, so the order must be that of the file. The first word of each name is
    // kept, to look for certain given names afterwards.
    for (int i = 0; i < extensions.size(); ++i) {
        const QString name = extensions.at(i).toObject().value("name").toString();
        QCOMPARE(name, generated.at(i).toObject().value("name").toString());
        names.insert(name.section(QLatin1Char(' '), 0, 0));
        // Counts names and not letters: the loop over a name ends at its first letter beyond
        // ASCII. More than 100 of the 1000 names must have one.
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
    // The account that logged in is the first extension; the do-not-disturb check below changes
    // this entry.
    QCOMPARE(extensions.at(0).toObject().value("email").toString(), QStringLiteral("demo@tavelo.test"));

    // The large reply is sent again as it was while the company stays the same,
    // and follows every change of the company.
    for (QVariantMap next = client.Read(); next.value("action").toString() != QStringLiteral("init"); next = client.Read())
        QVERIFY(!next.isEmpty());
    // Fetches the directory once more and returns the raw line. An unexpected line before or after
    // it gives an empty array, which differs from the line expected by the caller.
    const auto reloadExtensions = [&client] {
        client.Send({{"action", "multiple_requests"}, {"actionid", "tavelo_reload"}, {"actions", QVariantList{request("extensions")}}});
        if (client.Read().value("state").toString() != QStringLiteral("begin"))
            return QByteArray();
        const QByteArray reply = client.ReadLine(20000);
        if (client.Read().value("state").toString() != QStringLiteral("end"))
            return QByteArray();
        return reply;
    };
    // The first entry is the one whose do-not-disturb state is switched below.
    const auto firstEntry = [](const QByteArray &reply) {
        return QJsonDocument::fromJson(reply).object().value("extensions").toArray().at(0).toObject();
    };
    // Asked twice, so a reply that is the same once and then differs is noticed too.
    QCOMPARE(reloadExtensions(), line);
    QCOMPARE(reloadExtensions(), line);
    const QString extension = extensions.at(0).toObject().value("extension").toString();
    const int dnd = extensions.at(0).toObject().value("dnd").toInt();
    // Turns the state over, whatever the generator gave it: 0 becomes 1, and anything else becomes
    // 0. Setting a fixed value might change nothing and leave the old reply valid.
    client.Send({{"action", "cmd_dnd"}, {"extension", extension}, {"dnd", dnd ? 0 : 1}});
    // Both lines of the change, the reply and the event, have to be read before the next
    // collection starts.
    QCOMPARE(client.Read().value("action").toString(), QStringLiteral("cmd_dnd"));
    QCOMPARE(client.Read().value("event").toString(), QStringLiteral("event_dnd"));
    const QByteArray afterDnd = reloadExtensions();
    QCOMPARE(firstEntry(afterDnd).value("dnd").toInt(), dnd ? 0 : 1);
    // The new state has become the reply that is repeated now.
    QCOMPARE(reloadExtensions(), afterDnd);
    // A key added through the control channel must show at once, and taking it away again must
    // bring back the line with the changed state, not the very first one.
    m_sim.SetReply(QStringLiteral("extensions"), {{"extra", 7}});
    QCOMPARE(QJsonDocument::fromJson(reloadExtensions()).object().value("extra").toInt(), 7);
    m_sim.SetReply(QStringLiteral("extensions"), {});
    QCOMPARE(reloadExtensions(), afterDnd);
}

// ---------------------------------------------------------------------------
// The wire: reply keys, line format

namespace {

// The path depends on an environment variable naming the source tree, so the tests that use it
// cannot run without that variable.
QString demoCompany()
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
}

/// A JSON value as compact text (for comparisons with a readable failure).
QByteArray jsonText(const QJsonValue &value)
{
    // A Qt document holds an array or an object, not a single value. The value is put into an
    // array and the brackets are cut off again: 0 becomes "[0]" and then "0".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

// The values come from the demo company, which replyKeys() starts, and not from the built-in one.
// An empty "expected" asks that the key be absent, while an empty JSON list is written as "[]".
void TestPbxSim::replyKeys_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected"); // compact JSON; empty: the key is absent

    QTest::newRow("pause reasons are records with a name")
        << "agent_pause_reason_codes" << "reason_codes"
        << QByteArray(R"([{"name":"Lunch"},{"name":"Meeting"},{"name":"Training"},{"name":"Pause café"}])");
    // The list is found under "reason_codes" in the row above; the shorter name must not be used
    // beside it.
    QTest::newRow("no pause reason codes key") << "agent_pause_reason_codes" << "codes" << QByteArray();
    QTest::newRow("queue records carry their figures")
        << "queues" << "queues"
        << QByteArray(R"([{"awt":0,"busy":0,"calls":[],"loggedin":0,"members":[],"mwt_current":0,)"
                      R"("name":"Sales Queue","number":"600","paused":0,"waiting":0},)"
                      R"({"awt":0,"busy":0,"calls":[],"loggedin":0,"members":[],"mwt_current":0,)"
                      R"("name":"Support Queue","number":"601","paused":0,"waiting":0}])");
    QTest::newRow("no agents") << "agents" << "agents" << QByteArray("[]");
    QTest::newRow("caller-ID block state") << "cmd_get_block_callerid_status" << "block" << QByteArray("0");
    QTest::newRow("caller-ID block state for the next call") << "cmd_get_block_callerid_status" << "next"
                                                             << QByteArray("0");
    // Each entry is an object with a single key, the number itself, whose value is the label.
    QTest::newRow("caller IDs, each number with its label")
        << "cmd_get_callerid_numbers" << "numbers"
        << QByteArray(R"([{"38515550000":"Main line"},{"0800555000":"Free phone"}])");
    QTest::newRow("CRM call-log switches")
        << "cmd_crm_config" << "config"
        << QByteArray(R"({"apiurl":"","automatic_call_log":"no","crm":"","crm_name":"","loganswered":"yes",)"
                      R"("loginbound":"yes","logoutbound":"yes","logunanswered":"yes","upload":"no"})");
    QTest::newRow("SMS backlog") << "cmd_get_sms" << "events" << QByteArray("[]");
    QTest::newRow("received faxes") << "cmd_get_fax_list" << "faxes" << QByteArray("[]");
    QTest::newRow("sent faxes") << "cmd_get_outbound_fax_list" << "faxes" << QByteArray("[]");
    QTest::newRow("statistics") << "cmd_stats" << "stats" << QByteArray("{}");
    QTest::newRow("live calls") << "cmd_calls" << "calls" << QByteArray("[]");
    QTest::newRow("parked calls") << "cmd_calls" << "parked_calls" << QByteArray("[]");
    QTest::newRow("voicemail counts, new") << "cmd_vm_count" << "new" << QByteArray("2");
    QTest::newRow("voicemail counts, old") << "cmd_vm_count" << "old" << QByteArray("5");
}

void TestPbxSim::replyKeys()
{
    QFETCH(QString, action);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);

    // Starts the simulator again with another company. The port is asked for afterwards, within
    // loggedIn().
    QVERIFY(m_sim.Start(demoCompany()));
    RawClient client;
    QVERIFY(loggedIn(client, QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    client.Send({{"action", action}, {"actionid", "check"}});
    const QJsonObject reply = QJsonDocument::fromJson(client.ReadLine()).object();
    QCOMPARE(reply.value("action").toString(), action);
    QCOMPARE(reply.value("success").toInt(), 1);
    QCOMPARE(reply.value("actionid").toString(), QStringLiteral("check"));
    // The expected text goes through the same parser and writer as the value received, so spaces
    // and the order of keys in a row do not matter. The brackets make a document of a plain
    // number.
    if (expected.isEmpty())
        QVERIFY2(!reply.contains(key), qPrintable(key));
    else
        QCOMPARE(jsonText(reply.value(key)), jsonText(QJsonDocument::fromJson("[" + expected + "]").array().at(0)));
}

void TestPbxSim::demoCompanyConfiguresChat()
{
    QVERIFY(m_sim.Start(demoCompany()));
    RawClient client;
    QVERIFY(client.Connect(m_sim.port(), m_sim.caFile()));
    // Logs in by hand instead of with loggedIn(), as the reply itself is looked at.
    const QVariantMap login = client.Login(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    QCOMPARE(login.value("success").toInt(), 1);
    // The PBX names its host (also the chat server's) ...
    QCOMPARE(login.value("pbx_host").toString(), QStringLiteral("127.0.0.1"));

    // ... and its chat domain among the configuration fields.
    client.Send({{"action", "init"},
                 {"actionid", "tavelo_init"},
                 {"actions", QVariantList{request("cmd_quarnex_config"), request("extensions"), request("agents")}}});
    QCOMPARE(client.Read().value("state").toString(), QStringLiteral("begin"));
    // The replies come in the order of the requests in "actions", so the next lines are the
    // configuration, the directory and the agents.
    const QVariantMap config = client.Read();
    QCOMPARE(config.value("action").toString(), QStringLiteral("cmd_quarnex_config"));
    QStringList domains;
    // The fields are a list of records with a name and a value. The values found are collected in
    // a list, so a second record with this name would fail the comparison as well.
    for (const QVariant &field : config.value("fields").toList()) {
        if (field.toMap().value("name").toString() == QLatin1String("jabberid"))
            domains << field.toMap().value("value").toString();
    }
    QCOMPARE(domains, QStringList{"tavelo.test"});

    // Video support is a text, as the directory gives it.
    const QVariantList extensions = client.Read().value("extensions").toList();
    QCOMPARE(extensions.size(), 12);
    QSet<QString> support;
    for (const QVariant &extension : extensions)
        support.insert(extension.toMap().value("videosupport").toString());
    // A set comparison: both words must occur among the twelve extensions, and nothing else, such
    // as a number or an empty text.
    QCOMPARE(support, (QSet<QString>{"yes", "no"}));

    // The agents reply carries the PBX's start of the day.
    const QVariantMap agents = client.Read();
    QCOMPARE(agents.value("action").toString(), QStringLiteral("agents"));
    // Midnight in local time, as seconds since 1970.
    QCOMPARE(agents.value("midnight").toLongLong(), QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch());
}

namespace {

/// The next line that is the reply to the action or the event of that name
/// (lines in between are skipped); empty when none comes.
QVariantMap NextOf(RawClient &client, const QString &name)
{
    // Gives up after 20 lines, so a stream of other events cannot keep a test here. Lines that are
    // skipped are gone: a caller that needs two of them must ask in the order in which they come.
    for (int line = 0; line < 20; ++line) {
        const QVariantMap object = client.Read(10000);
        if (object.isEmpty())
            return {};
        // An event is known by its name, a reply by its type and its action together. An event
        // that also had an "action" key is thus not taken for a reply.
        if (object.value("event").toString() == name ||
            (object.value("type").toString() == QLatin1String("response") && object.value("action").toString() == name))
            return object;
    }
    return {};
}

} // namespace

void TestPbxSim::demoVoicemailIsServed()
{
    // The demo user's box holds the messages its count announces, each one playable.
    QVERIFY(m_sim.Start(demoCompany()));
    RawClient client;
    QVERIFY(loggedIn(client, QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    client.Send({{"action", "cmd_vm_count"}, {"actionid", "count"}});
    const QVariantMap count = client.Read();
    client.Send({{"action", "cmd_vm_list"}, {"actionid", "list"}});
    const QVariantMap list = client.Read();
    // Urgent messages are counted as new ones, so the two folders together must give the announced
    // number.
    QCOMPARE(list.value("urgent").toList().size() + list.value("new").toList().size(), count.value("new").toInt());
    QCOMPARE(list.value("old").toList().size(), count.value("old").toInt());
    QCOMPARE(count.value("new").toInt(), 2);
    QCOMPARE(count.value("old").toInt(), 5);
    // The list was fetched before this loop, so the folder named in each request is the one the
    // message was in then.
    for (const QString &folder : {QStringLiteral("urgent"), QStringLiteral("new"), QStringLiteral("old")}) {
        for (const QVariant &entry : list.value(folder).toList()) {
            const QVariantMap message = entry.toMap();
            QVERIFY(!message.value("callerid").toString().isEmpty());
            QVERIFY(message.value("timestamp").toLongLong() > 0);
            client.Send({{"action", "cmd_vm_get_file"},
                         {"actionid", "file"},
                         {"folder", folder},
                         {"file", message.value("file_name")}});
            // Other lines may come before the reply to this request, so they are passed over.
            const QVariantMap file = NextOf(client, "cmd_vm_get_file");
            QCOMPARE(file.value("success").toInt(), 1);
            // A WAV file of the message's length (8 kHz, 8-bit mono).
            const QByteArray wave = QByteArray::fromBase64(file.value("content").toByteArray());
            QVERIFY2(wave.startsWith("RIFF") && wave.mid(8, 4) == "WAVE", qPrintable(message.value("file_name").toString()));
            // A header of 44 bytes and one byte for each of 8000 samples a second: a message of 3
            // seconds has 24044 bytes.
            QCOMPARE(wave.size(), 44 + message.value("duration").toInt() * 8000);
        }
    }
    // Every message served has been heard: the new and urgent ones are old
    // now, and the count says so.
    client.Send({{"action", "cmd_vm_count"}, {"actionid", "count"}});
    // The two new ones have joined the five old ones, so 7 are old and none is new. The list
    // fetched afterwards has to agree.
    const QVariantMap heard = NextOf(client, "cmd_vm_count");
    QCOMPARE(heard.value("new").toInt(), 0);
    QCOMPARE(heard.value("old").toInt(), 7);
    client.Send({{"action", "cmd_vm_list"}, {"actionid", "list"}});
    const QVariantMap relisted = NextOf(client, "cmd_vm_list");
    QVERIFY(relisted.value("urgent").toList().isEmpty() && relisted.value("new").toList().isEmpty());
    QCOMPARE(relisted.value("old").toList().size(), 7);
}

// Follows one message from sending to delivery: the sender's confirmation, the wait in the
// receiver's backlog, her acknowledgement and the sender's notice of it. Then come an answer
// between two connected users, a number that cannot be reached, and refused requests.
void TestPbxSim::smsBetweenColleagues()
{
    m_sim.Kill();
    QVERIFY(m_sim.Start(demoCompany()));
    RawClient demo;
    QVERIFY(loggedIn(demo, QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    demo.Send(request("cmd_get_sms_permissions"));
    const QVariantMap permissions = NextOf(demo, "cmd_get_sms_permissions");
    QCOMPARE(permissions.value("permissions").toInt(), 2);
    // The number is written with spaces here, while the requests below leave them out or add
    // others; the simulator has to match them all the same.
    QCOMPARE(permissions.value("sms_number").toString(), QStringLiteral("+44 7700 900100"));

    // To Zoë, who is not logged in, her number written as the client sends it.
    const QString text = QStringLiteral("Grüße, Zoë \U0001F44B");
    demo.Send({{"action", "cmd_send_sms"}, {"tavelo_id", 7}, {"to", "+447700722388"}, {"message", text}});
    QCOMPARE(NextOf(demo, "cmd_send_sms").value("success").toInt(), 1);
    const QVariantMap sent = NextOf(demo, "event_sms_sent");
    // "tavelo_id" is the sender's own number for the message, returned so that he can match the
    // event to his request. "id" is the simulator's, and the later delivery event refers to it.
    QCOMPARE(sent.value("tavelo_id").toInt(), 7);
    const qint64 id = sent.value("id").toLongLong();
    QVERIFY(id > 0);
    // Confirms the event and not the message: the receiver has not seen anything yet.
    demo.Send({{"action", "cmd_sms_ack"}, {"event_ids", QVariantList{sent.value("event_id")}}});

    // She logs in later: the message waits in her backlog, from the demo
    // user's SMS number, until she acknowledges it; then he hears it arrived.
    RawClient zoe;
    QVERIFY(loggedIn(zoe, QStringLiteral("zoe.obrien@tavelo.test"), QStringLiteral("zoe")));
    zoe.Send(request("cmd_get_sms"));
    const QVariantList backlog = NextOf(zoe, "cmd_get_sms").value("events").toList();
    QCOMPARE(backlog.size(), 1);
    // The backlog entry holds the event as a text which is JSON itself, so it is parsed a second
    // time. That text has to be ASCII with escapes, as other letters would not survive the
    // conversion to Latin-1 here.
    const QVariantMap received =
        QJsonDocument::fromJson(backlog.value(0).toMap().value("data").toString().toLatin1()).object().toVariantMap();
    QCOMPARE(received.value("event").toString(), QStringLiteral("event_sms_received"));
    // Her copy has an id of its own.
    const qint64 copy = received.value("id").toLongLong();
    QVERIFY(copy > 0 && copy != id);
    QCOMPARE(received.value("from").toString(), QStringLiteral("+44 7700 900100"));
    QCOMPARE(received.value("message").toString(), text);
    // Ten minutes of tolerance; the check is that the value is a time in seconds near now.
    QVERIFY(qAbs(received.value("timestamp").toLongLong() - QDateTime::currentSecsSinceEpoch()) < 600);
    // Two acknowledgements with different numbers: the first names the message by the id of her
    // copy, the second the entry of the backlog.
    zoe.Send({{"action", "cmd_sms_ack"}, {"message_ids", QVariantList{copy}}});
    zoe.Send({{"action", "cmd_sms_ack"}, {"event_ids", QVariantList{backlog.value(0).toMap().value("id")}}});
    // The sender is told with the id of his own copy, although she acknowledged hers.
    QCOMPARE(NextOf(demo, "event_sms_delivered").value("id").toLongLong(), id);
    zoe.Send(request("cmd_get_sms"));
    QCOMPARE(NextOf(zoe, "cmd_get_sms").value("events").toList().size(), 0);

    // Her answer reaches him at once.
    zoe.Send({{"action", "cmd_send_sms"}, {"tavelo_id", 1}, {"to", "0044 7700 900100"}, {"message", "Thanks!"}});
    QCOMPARE(NextOf(zoe, "cmd_send_sms").value("success").toInt(), 1);
    const QVariantMap live = NextOf(demo, "event_sms_received");
    QCOMPARE(live.value("from").toString(), QStringLiteral("+44 7700 722388"));
    QCOMPARE(live.value("message").toString(), QStringLiteral("Thanks!"));
    QVERIFY(live.value("event_id").toLongLong() > 0);

    // A number outside the company fails (no gateway); bad requests are refused.
    demo.Send({{"action", "cmd_send_sms"}, {"tavelo_id", 8}, {"to", "+15550100"}, {"message", "Hello"}});
    // The request is accepted, and the failure follows as an event that carries the sender's own
    // number for the message.
    QCOMPARE(NextOf(demo, "cmd_send_sms").value("success").toInt(), 1);
    const QVariantMap failed = NextOf(demo, "event_sms_failed");
    QCOMPARE(failed.value("tavelo_id").toInt(), 8);
    // The destination is missing in the first case, the text in the second, and in the third the
    // text is too long with 1601 characters. The last two share a code.
    const struct {
        const char *to;
        QString message;
        int code;
    } refused[] = {{"", QStringLiteral("Hello"), 181},
                   {"+447700722388", QString(), 182},
                   {"+447700722388", QString(1601, QLatin1Char('x')), 182}};
    // Unlike the number outside the company, these fail in the reply itself.
    for (const auto &refusal : refused) {
        demo.Send({{"action", "cmd_send_sms"}, {"tavelo_id", 9}, {"to", refusal.to}, {"message", refusal.message}});
        const QVariantMap reply = NextOf(demo, "cmd_send_sms");
        QCOMPARE(reply.value("success").toInt(), 0);
        QCOMPARE(reply.value("error_code").toInt(), refusal.code);
    }
}

void TestPbxSim::linesArePureAscii_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("expected"); // the bytes of the line that must be there

    // The directory of the built-in company has "Zoë Åkesson", "Łukasz Nowak", "José Álvarez".
    QTest::newRow("reply") << "reply" << QByteArray(R"("name": "Zo\u00eb \u00c5kesson")");
    QTest::newRow("reply, letters outside Latin-1") << "reply" << QByteArray(R"("name": "\u0141ukasz Nowak")");
    QTest::newRow("pushed event, with a character beyond the BMP")
        << "push" << QByteArray(R"("data": "Gr\u00fc\u00dfe \ud83d\ude00")");
    QTest::newRow("the simulator's own event") << "event" << QByteArray(R"("dnd": "on", "event": "event_dnd")");
    // The one row whose bytes are sent as given, without spaces after the colons and with the
    // letter as UTF-8.
    QTest::newRow("raw bytes stay raw UTF-8") << "raw" << QString::fromUtf8(R"("data":"Zoë")").toUtf8();
}

void TestPbxSim::linesArePureAscii()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, expected);

    RawClient client;
    QVERIFY(loggedIn(client));
    // Each branch makes the simulator send one line of the kind wanted; the common code then reads
    // it and looks for the bytes.
    if (source == QLatin1String("reply")) {
        client.Send(request("extensions"));
    } else if (source == QLatin1String("push")) {
        m_sim.PushEvent({{"event", "user_event"}, {"data", QString::fromUtf8("Grüße 😀")}});
    } else if (source == QLatin1String("event")) {
        client.Send({{"action", "cmd_dnd"}, {"extension", "101"}, {"dnd", 1}});
        QVERIFY(!client.ReadLine().isNull()); // the reply, then the event
    } else {
        m_sim.PushRaw(QString::fromUtf8(R"({"type":"event","event":"user_event","data":"Zoë"})").toUtf8() + '\n');
    }
    const QByteArray line = client.ReadLine();
    QVERIFY2(line.contains(expected), line.constData());
    // The raw line is not ASCII on purpose, so the checks below do not apply to it.
    if (source == QLatin1String("raw"))
        return;
    // char can be signed, and a byte such as 0xC3 would then be negative and pass as smaller than
    // 0x80; hence the cast.
    for (const char byte : line)
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, line.constData());
    // The line is exactly what the client's writer makes of it: sorted keys, the same escapes.
    bool ok = false;
    // Parses and writes the line with the client's own functions. A difference in the order of
    // keys, the spaces or the escapes shows up here, even where the contents are equal.
    const QVariant parsed = json_parse(line, &ok);
    QVERIFY(ok);
    QCOMPARE(json_serialize(parsed), line);
}

// ---------------------------------------------------------------------------
// Calls

namespace {

/// A value of a line as text: numbers in decimal.
QString valueText(const QJsonValue &value)
{
    // Texts come back as they are, and a truth value as 1 or 0. Fifteen digits keep whole numbers
    // such as 701 or 1700000000 free of an exponent. A missing key gives an empty text.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

/// One step of a call scenario: a request of the logged-in client or a
/// control command of the far end. Text values "@N" name the newest live
/// channel of number N ("@N#k" its k-th live one), "@conf" the newest
/// conference, "@req:N" the newest asynchronous request for number N.
QVariant send(const QVariantMap &request)
{
    // Wraps the request and sends nothing. The rows are built before there is a connection or a
    // channel, so the test function fills in the "@" names and sends the request when its turn
    // comes.
    return QVariantMap{{"send", request}};
}

// Goes to the simulator's control channel, not over the client's connection. The test function
// insists on an answer with "ok", and such a step is not counted among the client's recorded
// requests.
QVariant control(const QVariantMap &command)
{
    return QVariantMap{{"control", command}};
}

/// A mark in the description, between the lines of two steps.
QVariant mark(const QString &text)
{
    // Causes no traffic. It leaves a line such as "| picked up" in the description, which shows
    // whether the lines around it came before or after the next step.
    return QVariantMap{{"mark", text}};
}

/// Follows a scenario's lines: the channels, conferences and requests they
/// name, and a short description of each line.
class CallTrace final
{
public:
    // Keeps a reference, so the client must outlive the trace. It reads from the client's
    // connection: lines that a test reads directly are missing from the trace, and so are the
    // channels they name.
    explicit CallTrace(RawClient &client)
        : m_client(client)
    {
    }

    /// Reads the lines up to the answer of a ping sent after the step: all
    /// that the step caused. False when a line does not come.
    bool Drain()
    {
        // The ping works as a fence. Its reply comes after what the step caused, so no waiting
        // time has to be guessed. The reply itself is not kept.
        m_client.Send(request("ping"));
        for (;;) {
            const QByteArray line = m_client.ReadLine();
            if (line.isNull())
                return false;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("type").toString() == QLatin1String("response")
                && object.value("action").toString() == QLatin1String("ping"))
                return true;
            // Kept whole for the tests that look at single keys, hints included; the descriptions
            // are for comparing a course of events at a glance.
            lines.append(object);
            // The extension states that follow the calls, apart.
            if (object.value("event").toString() == QLatin1String("extension_hint"))
                hints.append(QStringLiteral("hint %1 %2").arg(valueText(object.value("extension")),
                                                               valueText(object.value("hint"))));
            else
                described.append(describe(object));
        }
    }

    // Replaces the "@" names anywhere in a step, going down into maps and lists. Other values are
    // returned as they are, so numbers keep their type. It has to be called when the step is due,
    // as it looks at the channels alive at that moment.
    QVariant Resolve(const QVariant &value) const
    {
        if (value.type() == QVariant::Map) {
            QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = Resolve(it.value());
            return map;
        }
        if (value.type() == QVariant::List) {
            QVariantList list = value.toList();
            for (QVariant &item : list)
                item = Resolve(item);
            return list;
        }
        const QString text = value.toString();
        if (value.type() != QVariant::String || !text.startsWith(QLatin1Char('@')))
            return value;
        if (text == QLatin1String("@conf"))
            return m_conference;
        if (text.startsWith(QLatin1String("@req:")))
            return m_requests.value(text.mid(5));
        // "@101#2" gives the number "101" and 2; "@101" gives "101" and -1. What follows "#"
        // counts from 1.
        const QString number = text.mid(1).section(QLatin1Char('#'), 0, 0);
        const int nth = text.contains(QLatin1Char('#')) ? text.section(QLatin1Char('#'), 1).toInt() : -1;
        QStringList uids;
        for (const auto &channel : m_live) {
            if (channel.first == number)
                uids.append(channel.second);
        }
        // A text that no channel has. The simulator refuses the step with it, and the text tells
        // which number was meant.
        if (uids.isEmpty())
            return QStringLiteral("no-live-channel-%1").arg(number);
        // With two live channels a and b of 101, "@101" and "@101#2" give b and "@101#1" gives a.
        // A position beyond the end gives an empty text.
        return nth > 0 ? uids.value(nth - 1) : uids.last();
    }

    QList<QJsonObject> lines;
    QStringList described;
    QStringList hints;

private:
    // Besides making the text, this keeps the lists that Resolve() reads, so it has to see the
    // lines once each and in the order in which they came.
    QString describe(const QJsonObject &line)
    {
        auto text = [&](const char *key) { return valueText(line.value(QLatin1String(key))); };
        const QString event = line.value("event").toString();
        // Replies are settled first; a refusal adds its code, as in "reply transfer error=130".
        if (line.value("type").toString() == QLatin1String("response")) {
            QString description = QStringLiteral("reply ") + line.value("action").toString();
            if (line.value("success").toInt() != 1)
                description += QStringLiteral(" error=") + text("error_code");
            return description;
        }
        // The four events that carry a channel's record. They differ in the word used and in what
        // they do to the list of live channels.
        static const QMap<QString, QString> kCallEvents{{"event_call_started", "started"},
                                                        {"event_call_updated", "updated"},
                                                        {"event_call_connected", "connected"},
                                                        {"event_call_finished", "finished"}};
        if (kCallEvents.contains(event)) {
            const QString uid = text("uid");
            const QString number = text("number");
            // Stays after the channel has ended. Conference and recording events name a channel by
            // its uid, and this turns it back into a number.
            m_numbers.insert(uid, number);
            if (event == QLatin1String("event_call_started"))
                m_live.append({number, uid});
            QString description = kCallEvents.value(event) + QLatin1Char(' ') + number;
            if (event == QLatin1String("event_call_finished")) {
                // Removes the pair of number and uid, so another channel of the same number stays
                // alive, as when a user has two calls.
                m_live.removeAll({number, uid});
                if (line.value("answered-elsewhere").toInt() == 1)
                    description += QStringLiteral(" elsewhere");
                // The state and the other party are left out for a call that has ended.
                return description;
            }
            description += QStringLiteral(" s") + text("state");
            // A channel in a conference has no single other party, so "conf" stands in its place:
            // "connected 103 s3 conf in" against "connected 103 s3 with=101 in".
            description += line.value("ctype").toInt() == 2 ? QStringLiteral(" conf") : QStringLiteral(" with=") + text("connectedNum");
            if (line.value("incoming").toInt() == 1)
                description += QStringLiteral(" in");
            return description;
        }
        if (event == QLatin1String("event_async_req_status")) {
            // A later request for the same number replaces the one before, so "@req:103" means the
            // newest.
            m_requests.insert(text("number"), text("id"));
            QString description = QStringLiteral("async %1 %2").arg(text("number"), text("state"));
            if (line.value("async_req_type").toInt() == 1)
                description += QStringLiteral(" invite");
            // The reason is there when a request fails, as in "async 102 5 busy".
            if (line.contains("state_text"))
                description += QLatin1Char(' ') + text("state_text");
            return description;
        }
        if (event == QLatin1String("event_conf_started")) {
            // Remembered for the "@conf" of later steps; a new conference takes the place of the
            // old one.
            m_conference = text("uid");
            return QStringLiteral("conf_started %1 dynamic=%2").arg(text("number"), text("dynamic_conf"));
        }
        if (event == QLatin1String("event_conf_join"))
            return QStringLiteral("join ") + text("num");
        // The event names the participant by uid alone, while the one for joining brings the
        // number with it.
        if (event == QLatin1String("event_conf_leave"))
            return QStringLiteral("leave ") + m_numbers.value(text("participant_uid"));
        if (event == QLatin1String("event_conf_mute"))
            return QStringLiteral("mute %1 %2").arg(m_numbers.value(text("participant_uid")), text("mute"));
        if (event == QLatin1String("event_conf_finished"))
            return QStringLiteral("conf_finished");
        if (event == QLatin1String("event_call_record_status"))
            return QStringLiteral("record %1 %2").arg(m_numbers.value(text("uid")), text("state"));
        if (event == QLatin1String("event_parked_call"))
            return QStringLiteral("parked %1 at %2 by %3").arg(text("parkee_num"), text("slot"), text("parker_num"));
        if (event == QLatin1String("event_unparked_call"))
            return QStringLiteral("unparked %1 from %2").arg(text("parkee_num"), text("slot"));
        if (event == QLatin1String("event_block_callerid"))
            return QStringLiteral("block %1 %2").arg(text("extension"), text("status"));
        if (event == QLatin1String("event_block_callerid_next"))
            return QStringLiteral("block_next %1 %2").arg(text("extension"), text("status"));
        // An event with no case of its own appears under its plain name, so an unexpected one
        // makes the comparison fail instead of going unseen.
        return event;
    }

    RawClient &m_client;
    QHash<QString, QString> m_numbers;        // every channel uid seen -> its number
    QList<QPair<QString, QString>> m_live;    // (number, uid) of live channels, oldest first
    // Keeps the uid when the conference has ended, until another one starts.
    QString m_conference;
    QHash<QString, QString> m_requests;       // number -> newest request id
};

const QString kCaller = QStringLiteral("+385915550199");

} // namespace

// Each row is a list of steps and the complete list of lines they cause, in order. Pieces shared
// by several rows are built once, so a change in how a desk-phone call rings is made in one place.
void TestPbxSim::callScenarios_data()
{
    QTest::addColumn<QVariantList>("steps");
    QTest::addColumn<QStringList>("expected");

    // The user is Alice (101); 102 Bob, 103 Zoë; kCaller an outside number;
    // 800 a conference room; the default parking lot 700 has slots 701-720.
    const QVariantMap deskCall{{"action", "call"}, {"device", 1}, {"number", "102"},
                               {"user_data", QVariantMap{{"number_dialed", "102"}}}};
    // The user's phone answers the simulator by itself, which moves 101 from state 1 to 2; the
    // callee's channel starts after that.
    const QStringList deskCallRings{"reply call", "async 102 1", "started 101 s1 with=102", "updated 101 s2 with=102",
                                    "started 102 s1 with=101 in"};
    const QVariant incoming = control({{"cmd", "incoming_call"}, {"from", kCaller}, {"did", "38515550100"}});
    // The caller's channel comes first and is already in state 2 while the user's rings in state
    // 1.
    const QStringList incomingRings{"started +385915550199 s2 with=101", "started 101 s1 with=+385915550199 in"};
    // "@101" is worked out when the step runs, so this one value serves several rows, and twice
    // within one row for two different channels.
    const QVariant answerOwn = control({{"cmd", "answer"}, {"uid", "@101"}});
    const QStringList ownAnswers{"connected 101 s3 with=+385915550199 in", "connected +385915550199 s3 with=101"};

    // The request for 102 ends with state 4 when the callee answers, and not when the call ends.
    // The side that hangs up is finished first.
    QTest::newRow("desk-phone call: the callee answers and hangs up")
        << QVariantList{send(deskCall), control({{"cmd", "answer"}, {"uid", "@102"}}),
                        control({{"cmd", "hangup"}, {"uid", "@102"}})}
        << deskCallRings + QStringList{"connected 102 s3 with=101 in", "connected 101 s3 with=102", "async 102 4",
                                       "finished 102", "finished 101"};
    // The request was still open, so it is closed with state 4 before the two channels go.
    QTest::newRow("desk-phone call: the user hangs up while it rings")
        << QVariantList{send(deskCall), send({{"action", "hangup"}, {"call_id", "@101"}})}
        << deskCallRings + QStringList{"reply hangup", "async 102 4", "finished 101", "finished 102"};
    // A refusal closes the request with state 5 and the reason given to the control command.
    QTest::newRow("desk-phone call: the callee refuses it")
        << QVariantList{send(deskCall), control({{"cmd", "hangup"}, {"uid", "@102"}, {"state_text", "busy"}})}
        << deskCallRings + QStringList{"async 102 5 busy", "finished 102", "finished 101"};
    QTest::newRow("call to an outside number")
        << QVariantList{send({{"action", "call"}, {"device", 1}, {"number", kCaller}}),
                        control({{"cmd", "answer"}, {"uid", "@" + kCaller}}),
                        send({{"action", "hangup"}, {"call_id", "@101"}})}
        << QStringList{"reply call", "async +385915550199 1", "started 101 s1 with=+385915550199",
                       "updated 101 s2 with=+385915550199", "started +385915550199 s1 with=101 in",
                       "connected +385915550199 s3 with=101 in", "connected 101 s3 with=+385915550199",
                       "async +385915550199 4", "reply hangup", "finished 101", "finished +385915550199"};
    // The first channel belongs to the number given and not to extension 101, and a device is not
    // named.
    QTest::newRow("call from a call-back number")
        << QVariantList{send({{"action", "call"}, {"from_number", "+385915550101"}, {"number", "102"}})}
        << QStringList{"reply call", "async 102 1", "started +385915550101 s1 with=102",
                       "updated +385915550101 s2 with=102", "started 102 s1 with=101 in"};
    // The mark stands before the answer by hand. The callee's channel appears behind it, so the
    // callee is not called before the user has picked up.
    QTest::newRow("the user's device answers by hand when auto-answer is off")
        << QVariantList{control({{"cmd", "auto_answer"}, {"enabled", false}}), send(deskCall), mark("picked up"),
                        answerOwn}
        << QStringList{"reply call", "async 102 1", "started 101 s1 with=102", "| picked up",
                       "updated 101 s2 with=102", "started 102 s1 with=101 in"};
    // With an error code the request itself is refused and no channel appears. The same call
    // directly afterwards goes through, so the failure is used up by one request.
    QTest::newRow("the PBX refuses the call")
        << QVariantList{control({{"cmd", "fail_next"}, {"action", "call"}, {"error_code", 401}, {"message", "Not allowed"}}),
                        send(deskCall), send(deskCall)}
        << QStringList{"reply call error=401"} + deskCallRings;
    // With a reason instead of a code the request is accepted and reported, and fails a moment
    // later as an event.
    QTest::newRow("the call request fails with a code")
        << QVariantList{control({{"cmd", "fail_next"}, {"action", "call"}, {"state_text", "limit_exceeded"}}),
                        send(deskCall)}
        << QStringList{"reply call", "async 102 1", "async 102 5 limit_exceeded"};

    QTest::newRow("incoming call answered on the desk phone, the caller hangs up")
        << QVariantList{incoming, answerOwn, control({{"cmd", "hangup"}, {"uid", "@" + kCaller}})}
        << incomingRings + ownAnswers + QStringList{"finished +385915550199", "finished 101"};
    QTest::newRow("incoming call rejected by the user")
        << QVariantList{control({{"cmd", "incoming_call"}, {"from", "102"}}), send({{"action", "hangup"}, {"call_id", "@101"}})}
        << QStringList{"started 102 s2 with=101", "started 101 s1 with=102 in", "reply hangup", "finished 101",
                       "finished 102"};
    // The caller's channel stays when the user's rings out, since someone else has taken the call;
    // it needs a hang-up of its own.
    QTest::newRow("incoming call answered elsewhere")
        << QVariantList{control({{"cmd", "incoming_call"}, {"from", "102"}}),
                        control({{"cmd", "hangup"}, {"uid", "@101"}, {"answered_elsewhere", true}}),
                        control({{"cmd", "hangup"}, {"uid", "@102"}})}
        << QStringList{"started 102 s2 with=101", "started 101 s1 with=102 in", "finished 101 elsewhere",
                       "finished 102"};
    // The held events are the caller's and the user's, at positions 0 and 1. Naming position 1
    // sends the user's first, and the one not named follows.
    QTest::newRow("the legs of an incoming call in the other order")
        << QVariantList{control({{"cmd", "hold_events"}}), control({{"cmd", "incoming_call"}, {"from", "102"}}),
                        mark("released"), control({{"cmd", "release_events"}, {"order", QVariantList{1}}})}
        << QStringList{"| released", "started 101 s1 with=102 in", "started 102 s2 with=101"};
    // Writes a field of the channel directly. The simulator reports state 4 to the client, and the
    // caller's channel is not touched.
    QTest::newRow("a state the desk phone reports (hold)")
        << QVariantList{incoming, answerOwn, control({{"cmd", "update_call"}, {"uid", "@101"}, {"fields", QVariantMap{{"state", 4}}}})}
        << incomingRings + ownAnswers + QStringList{"updated 101 s4 with=+385915550199 in"};

    // The user's channel ends as soon as the transfer is accepted; the caller's lives on and rings
    // 103, which answers it.
    QTest::newRow("blind transfer")
        << QVariantList{incoming, answerOwn, send({{"action", "transfer"}, {"call_id", "@101"}, {"number", "103"}}),
                        control({{"cmd", "answer"}, {"uid", "@103"}})}
        << incomingRings + ownAnswers
               + QStringList{"reply transfer", "finished 101", "updated +385915550199 s2 with=103",
                             "started 103 s1 with=+385915550199 in", "connected 103 s3 with=+385915550199 in",
                             "connected +385915550199 s3 with=103"};
    // The user has no channel in this call. The request names the caller's, the ringing callee is
    // dropped, and the user's own phone rings instead.
    QTest::newRow("a supervisor takes a call ringing elsewhere")
        << QVariantList{control({{"cmd", "incoming_call"}, {"from", kCaller}, {"to", "102"}}),
                        send({{"action", "transfer"}, {"call_id", "@" + kCaller}, {"number", "101"}, {"self", 1}})}
        << QStringList{"started +385915550199 s2 with=102", "started 102 s1 with=+385915550199 in", "reply transfer",
                       "finished 102", "updated +385915550199 s2 with=101", "started 101 s1 with=+385915550199 in"};
    // The start that the rows about an attended transfer share. While the user talks to 103, the
    // caller's channel has no line of its own: it waits.
    const QVariantList consult{incoming, answerOwn, send({{"action", "atxfer"}, {"call_id", "@101"}, {"number", "103"}}),
                               control({{"cmd", "answer"}, {"uid", "@103"}})};
    const QStringList consulting = incomingRings + ownAnswers
                                   + QStringList{"reply atxfer", "updated 101 s2 with=103 in", "started 103 s1 with=101 in",
                                                 "connected 103 s3 with=101 in", "connected 101 s3 with=103 in"};
    // The user's channel ends, and the two that are left are updated to name each other.
    QTest::newRow("attended transfer completed")
        << consult + QVariantList{send({{"action", "atxfer_complete"}, {"call_id", "@101"}})}
        << consulting + QStringList{"reply atxfer_complete", "finished 101", "updated +385915550199 s3 with=103",
                                    "updated 103 s3 with=+385915550199 in"};
    // The consulted party is dropped, and the user's channel names the first caller again.
    QTest::newRow("attended transfer cancelled")
        << consult + QVariantList{send({{"action", "atxfer_cancel"}, {"call_id", "@101"}})}
        << consulting + QStringList{"reply atxfer_cancel", "finished 103", "updated 101 s3 with=+385915550199 in"};
    // The user's channel is the oldest here: ending it must not read its uid
    // from the channel being removed.
    QTest::newRow("attended transfer of an outgoing call completed")
        << QVariantList{send(deskCall), control({{"cmd", "answer"}, {"uid", "@102"}}),
                        send({{"action", "atxfer"}, {"call_id", "@101"}, {"number", "103"}}),
                        control({{"cmd", "answer"}, {"uid", "@103"}}),
                        send({{"action", "atxfer_complete"}, {"call_id", "@101"}})}
        << deskCallRings
               + QStringList{"connected 102 s3 with=101 in", "connected 101 s3 with=102", "async 102 4",
                             "reply atxfer", "updated 101 s2 with=103", "started 103 s1 with=101 in",
                             "connected 103 s3 with=101 in", "connected 101 s3 with=103", "reply atxfer_complete",
                             "finished 101", "updated 102 s3 with=103 in", "updated 103 s3 with=102 in"};
    // The same course as for a cancelled transfer, without a reply, since the client has asked for
    // nothing.
    QTest::newRow("the consulted party hangs up")
        << consult + QVariantList{control({{"cmd", "hangup"}, {"uid", "@103"}})}
        << consulting + QStringList{"finished 103", "updated 101 s3 with=+385915550199 in"};

    // The first slot of the lot is 701, and calling that number picks the caller up. There is no
    // channel of number 701, so the request and the user's channel are the only ones to name it
    // before the two are joined.
    QTest::newRow("park, then pick up from the slot")
        << QVariantList{incoming, answerOwn, send({{"action", "park"}, {"call_id", "@101"}, {"parkinglot", ""}}),
                        send({{"action", "call"}, {"device", 1}, {"number", "701"}})}
        << incomingRings + ownAnswers
               + QStringList{"reply park", "parked +385915550199 at 701 by 101", "finished 101",
                             "updated +385915550199 s3 with=701", "reply call", "async 701 1", "started 101 s1 with=701",
                             "updated 101 s2 with=701", "unparked +385915550199 from 701",
                             "connected 101 s3 with=+385915550199", "connected +385915550199 s3 with=101", "async 701 4"};
    // The slot is given free before the caller's channel ends, so a client can take the entry off
    // its list while it still knows the channel.
    QTest::newRow("a parked caller hangs up")
        << QVariantList{incoming, answerOwn, send({{"action", "park"}, {"call_id", "@101"}, {"parkinglot", ""}}),
                        control({{"cmd", "hangup"}, {"uid", "@" + kCaller}})}
        << incomingRings + ownAnswers
               + QStringList{"reply park", "parked +385915550199 at 701 by 101", "finished 101",
                             "updated +385915550199 s3 with=701", "unparked +385915550199 from 701",
                             "finished +385915550199"};
    // The refusal is the last line: no channel changes, so the call goes on.
    QTest::newRow("park in a lot that does not exist")
        << QVariantList{incoming, answerOwn, send({{"action", "park"}, {"call_id", "@101"}, {"parkinglot", "parkinglot_750"}})}
        << incomingRings + ownAnswers + QStringList{"reply park error=137"};

    // The recording states here are 1 while it runs, 2 while it is paused and 0 once it has
    // stopped. The last step shows that a recording already stopped cannot be paused.
    QTest::newRow("recording: start, pause, resume, stop")
        << QVariantList{incoming, answerOwn, send({{"action", "cmd_record_start"}, {"call_id", "@101"}}),
                        send({{"action", "cmd_record_pause"}, {"call_id", "@101"}}),
                        send({{"action", "cmd_record_resume"}, {"call_id", "@101"}}),
                        send({{"action", "cmd_record_stop"}, {"call_id", "@101"}}),
                        send({{"action", "cmd_record_pause"}, {"call_id", "@101"}})}
        << incomingRings + ownAnswers
               + QStringList{"reply cmd_record_start", "record 101 1", "reply cmd_record_pause", "record 101 2",
                             "reply cmd_record_resume", "record 101 1", "reply cmd_record_stop", "record 101 0",
                             "reply cmd_record_pause error=136"};
    QTest::newRow("DTMF on a call, and on no call")
        << QVariantList{incoming, answerOwn, send({{"action", "cmd_play_dtmf"}, {"call_id", "@101"}, {"digit", "12#"}}),
                        send({{"action", "cmd_play_dtmf"}, {"call_id", "1.1"}, {"digit", "5"}})}
        << incomingRings + ownAnswers + QStringList{"reply cmd_play_dtmf", "reply cmd_play_dtmf error=130"};

    // Invites 103 into the user's call. "calls" stays empty here; another row uses it to bring in
    // a call that already exists.
    const QVariant addZoe = send({{"action", "add_into_call"},
                                  {"call_id", "@101"},
                                  {"numbers", QVariantList{"103"}},
                                  {"calls", QVariantList()},
                                  {"user_data", QVariantMap{{"call_id", "{call}"}}}});
    // The call first turns into conference 9001, with both parties moved into it, and the
    // invitation goes out after that. The request passes state 1 when it is made and 2 when 103
    // rings.
    const QStringList conferenceFormed{"reply add_into_call", "conf_started 9001 dynamic=1", "updated 101 s3 conf in",
                                       "join 101", "updated +385915550199 s3 conf", "join +385915550199",
                                       "async 103 1 invite", "started 103 s1 with=9001 in", "async 103 2 invite"};
    // "@conf" and "@103" come from the events of the earlier steps. Leaving the conference is
    // reported before the end of the channel, and the conference ends when the last participant
    // has gone.
    QTest::newRow("add into call: the number joins, is muted and kicked, the conference ends")
        << QVariantList{incoming, answerOwn, addZoe, control({{"cmd", "answer"}, {"uid", "@103"}}),
                        send({{"action", "mute"}, {"bridge_uid", "@conf"}, {"participant_uid", "@103"}, {"mute", 1}}),
                        send({{"action", "kick"}, {"bridge_uid", "@conf"}, {"participant_uid", "@103"}}),
                        control({{"cmd", "hangup"}, {"uid", "@" + kCaller}}), send({{"action", "hangup"}, {"call_id", "@101"}})}
        << incomingRings + ownAnswers + conferenceFormed
               + QStringList{"async 103 3 invite", "connected 103 s3 conf in", "join 103", "async 103 4 invite",
                             "reply mute", "mute 103 1", "reply kick", "leave 103", "finished 103",
                             "leave +385915550199", "finished +385915550199", "reply hangup", "leave 101",
                             "finished 101", "conf_finished"};
    // The conference is formed all the same and stays with its two parties; 103 has no channel at
    // all.
    QTest::newRow("add into call: the invitation fails")
        << QVariantList{incoming, answerOwn,
                        control({{"cmd", "fail_next"}, {"action", "add_into_call"}, {"state_text", "insufficient_account_balance"}}),
                        addZoe}
        << incomingRings + ownAnswers
               + QStringList{"reply add_into_call", "conf_started 9001 dynamic=1", "updated 101 s3 conf in", "join 101",
                             "updated +385915550199 s3 conf", "join +385915550199", "async 103 1 invite",
                             "async 103 5 invite insufficient_account_balance"};
    // State 4 closes the request here too, and the ringing channel of 103 is ended with it.
    QTest::newRow("add into call: the invitation is cancelled")
        << QVariantList{incoming, answerOwn, addZoe, send({{"action", "cancel_async_req"}, {"id", "@req:103"}})}
        << incomingRings + ownAnswers + conferenceFormed
               + QStringList{"reply cancel_async_req", "async 103 4 invite", "finished 103"};
    // The user has two live channels, so "#1" and "#2" tell them apart. Bob is moved into the
    // conference, and the second of the user's channels ends, as it has nobody left to talk to.
    QTest::newRow("add another call of the user into the call")
        << QVariantList{incoming, answerOwn, send(deskCall), control({{"cmd", "answer"}, {"uid", "@102"}}),
                        send({{"action", "add_into_call"},
                              {"call_id", "@101#1"},
                              {"numbers", QVariantList()},
                              {"calls", QVariantList{"@101#2"}}})}
        << incomingRings + ownAnswers + deskCallRings
               + QStringList{"connected 102 s3 with=101 in", "connected 101 s3 with=102", "async 102 4",
                             "reply add_into_call", "conf_started 9001 dynamic=1", "updated 101 s3 conf in", "join 101",
                             "updated +385915550199 s3 conf", "join +385915550199", "updated 102 s3 conf in", "join 102",
                             "finished 101"};

    // The list of numbers contains the user's own 101, for which no invitation appears: 101 joins
    // from the desk phone, and 102 alone is invited.
    QTest::newRow("conference start in a room from the desk phone")
        << QVariantList{send({{"action", "start_conf"}, {"numbers", QVariantList{"102", "101"}}, {"number", "800"}, {"device", 1}})}
        << QStringList{"reply start_conf", "conf_started 800 dynamic=0", "started 101 s1 with=800",
                       "connected 101 s3 conf", "join 101", "async 102 1 invite", "started 102 s1 with=800 in",
                       "async 102 2 invite"};
    // Without a room the conference gets the number 9001 and is marked as dynamic. The call-back
    // number takes the part that the desk phone has in the row above.
    QTest::newRow("new dynamic conference from a call-back number")
        << QVariantList{send({{"action", "start_conf"},
                              {"numbers", QVariantList{"102"}},
                              {"dynamic-meetme", 1},
                              {"from_number", "+385915550101"}})}
        << QStringList{"reply start_conf", "conf_started 9001 dynamic=1", "started +385915550101 s1 with=9001",
                       "connected +385915550101 s3 conf", "join +385915550101", "async 102 1 invite",
                       "started 102 s1 with=9001 in", "async 102 2 invite"};
    QTest::newRow("conference in a room that does not exist")
        << QVariantList{send({{"action", "start_conf"}, {"numbers", QVariantList{"102"}}, {"number", "899"}, {"device", 1}})}
        << QStringList{"reply start_conf error=139"};

    // Block 2 holds for one call: it is used up when the callee's channel starts, and the callee
    // sees "anonymous". Block 1 sent twice gives two replies but one event, since the second
    // changes nothing.
    QTest::newRow("caller ID hidden for the next call, then on every call")
        << QVariantList{send({{"action", "cmd_block_callerid"}, {"block", 2}}), send(deskCall),
                        send({{"action", "cmd_block_callerid"}, {"block", 1}}),
                        send({{"action", "cmd_block_callerid"}, {"block", 1}}),
                        send({{"action", "cmd_block_callerid"}, {"block", 0}})}
        << QStringList{"reply cmd_block_callerid", "block_next 101 on", "reply call", "async 102 1",
                       "started 101 s1 with=102", "updated 101 s2 with=102", "block_next 101 off",
                       "started 102 s1 with=anonymous in", "reply cmd_block_callerid", "block 101 on",
                       "reply cmd_block_callerid", "reply cmd_block_callerid", "block 101 off"};
    // The new channel of 101 starts before the old one is finished. The second answer therefore
    // resolves to the new channel, and the caller stays connected throughout.
    QTest::newRow("switch the call to the other device")
        << QVariantList{incoming, answerOwn, send({{"action", "switch_device"}, {"call_id", "@101"}}), answerOwn,
                        control({{"cmd", "hangup"}, {"uid", "@" + kCaller}})}
        << incomingRings + ownAnswers
               + QStringList{"reply switch_device", "started 101 s1 with=+385915550199 in", "finished 101",
                             "connected 101 s3 with=+385915550199 in", "finished +385915550199", "finished 101"};
    // The codes depend on what is missing: 130 for a call, 131 for a conference, 133 for a request
    // and 140 for a block value out of range.
    QTest::newRow("commands on channels that do not exist")
        << QVariantList{send({{"action", "hangup"}, {"call_id", "1.1"}}),
                        send({{"action", "transfer"}, {"call_id", "1.1"}, {"number", "103"}}),
                        send({{"action", "atxfer_complete"}, {"call_id", "1.1"}}),
                        send({{"action", "kick"}, {"bridge_uid", "x"}, {"participant_uid", "1.1"}}),
                        send({{"action", "cancel_async_req"}, {"id", "x"}}),
                        send({{"action", "cmd_block_callerid"}, {"block", 7}})}
        << QStringList{"reply hangup error=130", "reply transfer error=130", "reply atxfer_complete error=130",
                       "reply kick error=131", "reply cancel_async_req error=133", "reply cmd_block_callerid error=140"};
}

void TestPbxSim::callScenarios()
{
    QFETCH(QVariantList, steps);
    QFETCH(QStringList, expected);

    RawClient client;
    QVERIFY(loggedIn(client));
    CallTrace trace(client);
    for (const QVariant &step : steps) {
        // Done at this point and not while the row is built, because the uids come from the lines
        // of the steps before.
        const QVariantMap map = trace.Resolve(step).toMap();
        if (map.contains("mark")) {
            trace.described.append(QStringLiteral("| ") + map.value("mark").toString());
            continue;
        }
        if (map.contains("send")) {
            client.Send(map.value("send").toMap());
        } else {
            // A control step that is refused stops the test with the simulator's own words; going
            // on would give a list of lines that is hard to understand.
            const QVariantMap answer = m_sim.Control(map.value("control").toMap());
            QVERIFY2(answer.value("ok").toBool(), qPrintable(answer.value("error").toString()));
        }
        // Each step is read to its end before the next one is sent, so the lines of two steps
        // cannot mix.
        QVERIFY(trace.Drain());
    }
    QCOMPARE(trace.described, expected);

    // Every request is recorded, the scripted ones with their channel ids.
    int sent = 0;
    // Counts the steps that went over the client's connection. Marks and control commands are left
    // out.
    for (const QVariant &step : steps)
        sent += step.toMap().contains("send");
    int recorded = 0;
    for (const QVariant &command : m_sim.ReceivedCommands()) {
        const QString action = command.toMap().value("action").toString();
        // The login and the pings that Drain() sends were not part of the row, so they are left
        // out as well.
        recorded += action != QLatin1String("auth") && action != QLatin1String("ping");
    }
    QCOMPARE(recorded, sent);
}

// Each row leads to one event of one number and lists the keys of interest. The keys not listed
// are not compared, but callEventRecords() checks what the records have in common.
void TestPbxSim::callEventRecords_data()
{
    QTest::addColumn<QVariantList>("steps");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QVariantMap>("expected");

    const QVariant deskCall = send({{"action", "call"}, {"device", 1}, {"number", "102"}});
    const QVariant incoming = control({{"cmd", "incoming_call"}, {"from", kCaller}, {"did", "38515550100"}});
    // A nested record, which has to pass unchanged from the control command to the user's channel.
    const QVariantMap agent{{"id", "Agent/7"}, {"queue", "Sales Queue"}, {"dynamic", 0}, {"on_call", 0}};

    QTest::newRow("the user's leg of a desk-phone call")
        << QVariantList{deskCall} << "event_call_started" << "101"
        << QVariantMap{{"pbx_user", 1}, {"pbx_inbound_call", 0}, {"incoming", 0}, {"ctype", 1}, {"state", 1},
                       {"connectedNum", "102"}, {"connectedName", "Bob Example"}, {"callrecord", 0},
                       {"did_called", ""}, {"queue", ""}};
    QTest::newRow("an internal callee")
        << QVariantList{deskCall} << "event_call_started" << "102"
        << QVariantMap{{"pbx_user", 1}, {"incoming", 1}, {"state", 1}, {"connectedNum", "101"},
                       {"connectedName", "Alice Example"}};
    // "call_originator" names the user behind the call. A channel outside the PBX also has a
    // trunk, which the common checks demand for "pbx_user" 0 and forbid otherwise.
    QTest::newRow("an outside callee, over a trunk")
        << QVariantList{send({{"action", "call"}, {"device", 1}, {"number", kCaller}})} << "event_call_started" << kCaller
        << QVariantMap{{"pbx_user", 0}, {"pbx_inbound_call", 0}, {"incoming", 1}, {"call_originator", "101"},
                       {"trunk", "pbxsim"}, {"connectedNum", "101"}};
    QTest::newRow("a call-back number's leg")
        << QVariantList{send({{"action", "call"}, {"from_number", "+385915550101"}, {"number", "102"}})}
        << "event_call_started" << "+385915550101"
        << QVariantMap{{"pbx_user", 0}, {"incoming", 0}, {"call_originator", "101"}, {"connectedNum", "102"}};
    // "did" is the number that was called from outside; the caller's record has it twice, also as
    // "did_called".
    QTest::newRow("an outside caller on a DID")
        << QVariantList{incoming} << "event_call_started" << kCaller
        << QVariantMap{{"pbx_user", 0}, {"pbx_inbound_call", 1}, {"did", "38515550100"}, {"did_called", "38515550100"},
                       {"incoming", 0}, {"state", 2}, {"connectedNum", "101"}, {"connectedName", "Alice Example"}};
    // The extra fields of the control command are meant for the user's channel: its record must
    // have the queue and the agent.
    QTest::newRow("the user's leg of a queue call")
        << QVariantList{control({{"cmd", "incoming_call"},
                                 {"from", kCaller},
                                 {"name", QString::fromUtf8("Zoë Caller")},
                                 {"did", "38515550100"},
                                 {"fields", QVariantMap{{"queue", "Sales Queue"}, {"agent", agent}}}})}
        << "event_call_started" << "101"
        << QVariantMap{{"pbx_user", 1}, {"incoming", 1}, {"state", 1}, {"did_called", "38515550100"},
                       {"connectedNum", kCaller}, {"connectedName", QString::fromUtf8("Zoë Caller")},
                       {"queue", "Sales Queue"}, {"agent", agent}};
    // Nobody is invited, so the user is alone in the room and the connected event is the one to
    // look at.
    QTest::newRow("the user's leg in a conference room")
        << QVariantList{send({{"action", "start_conf"}, {"numbers", QVariantList()}, {"number", "800"}, {"device", 1}})}
        << "event_call_connected" << "101" << QVariantMap{{"ctype", 2}, {"state", 3}, {"pbx_user", 1}};
    // Alice hangs up, yet the record checked is Bob's: his channel ends with hers and is not
    // marked as answered elsewhere.
    QTest::newRow("the end of a call")
        << QVariantList{deskCall, send({{"action", "hangup"}, {"call_id", "@101"}})} << "event_call_finished" << "102"
        << QVariantMap{{"answered-elsewhere", 0}, {"incoming", 1}};
}

void TestPbxSim::callEventRecords()
{
    QFETCH(QVariantList, steps);
    QFETCH(QString, event);
    QFETCH(QString, number);
    QFETCH(QVariantMap, expected);

    RawClient client;
    QVERIFY(loggedIn(client));
    CallTrace trace(client);
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    for (const QVariant &step : steps) {
        const QVariantMap map = trace.Resolve(step).toMap();
        if (map.contains("send"))
            client.Send(map.value("send").toMap());
        else
            QVERIFY(m_sim.Control(map.value("control").toMap()).value("ok").toBool());
        QVERIFY(trace.Drain());
    }

    QJsonObject record;
    QSet<QString> cdrUids;
    qint64 lastEventId = 0;
    for (const QJsonObject &line : qAsConst(trace.lines)) {
        if (line.value("type").toString() != QLatin1String("event"))
            continue;
        // Every event of the simulator has its id, growing.
        QVERIFY(line.value("event_id").toDouble() > lastEventId);
        lastEventId = qint64(line.value("event_id").toDouble());
        // Gathers the ids of the call-detail records from the call events. Equal ones count once
        // in the set.
        if (line.value("event").toString().startsWith(QLatin1String("event_call_")) && line.contains("cdr_uid"))
            cdrUids.insert(line.value("cdr_uid").toString());
        // The first match is kept, so a later event of the same kind and number does not replace
        // it.
        if (record.isEmpty() && line.value("event").toString() == event && line.value("number").toString() == number)
            record = line;
    }
    // When nothing matched, the message lists what did come.
    QVERIFY2(!record.isEmpty(), qPrintable(trace.described.join(", ")));
    // One call, one call-detail record, whatever its legs.
    QCOMPARE(cdrUids.size(), 1);

    // The channel's whole record is in every call event.
    for (const char *key : {"uid", "sip_call_id", "cdr_uid"}) {
        QVERIFY2(record.value(QLatin1String(key)).isString(), key);
        QVERIFY2(!record.value(QLatin1String(key)).toString().isEmpty(), key);
    }
    QVERIFY(record.value("sip_call_id").toString().endsWith(QLatin1String("@127.0.0.1")));
    // These have to be numbers on the wire. Comparing values alone would not notice "1" in place
    // of 1, because a variant converts between them.
    for (const char *key : {"pbx_user", "pbx_inbound_call", "incoming", "ctype", "state", "callrecord", "time"})
        QVERIFY2(record.value(QLatin1String(key)).isDouble(), key);
    QVERIFY(record.value("did_called").isString() && record.value("queue").isString());
    // Measured against the time before the first step, with five seconds to spare for a slow run.
    QVERIFY(qAbs(qint64(record.value("time").toDouble()) - start) <= 5);
    // The two kinds of channel exclude each other's keys: one in a conference has the conference's
    // id, any other one has the party it is connected to.
    if (record.value("ctype").toInt() == 2) {
        QVERIFY(!record.value("confid").toString().isEmpty());
        QVERIFY(!record.contains("connectedNum"));
    } else {
        QVERIFY(record.value("connectedNum").isString() && record.value("connectedName").isString());
        QVERIFY(!record.contains("confid"));
    }
    QCOMPARE(record.contains("trunk"), record.value("pbx_user").toInt() == 0);
    const QVariantMap actual = record.toVariantMap();
    // The key is part of each pair, so that it takes part in the comparison together with its
    // value.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(qMakePair(it.key(), actual.value(it.key())), qMakePair(it.key(), it.value()));
}

void TestPbxSim::callEventsReachEveryEventClient()
{
    RawClient alice;
    QVERIFY(loggedIn(alice));
    RawClient bob;
    QVERIFY(loggedIn(bob, QStringLiteral("bob@example.com"), QStringLiteral("bob-pw")));
    // A session that asked for no events gets none.
    RawClient quiet;
    QVERIFY(quiet.Connect(m_sim.port(), m_sim.caFile()));
    // The same user as the second client, so the difference between the two lies in the
    // "no_events" of the login and not in the account.
    QCOMPARE(quiet.Login(QStringLiteral("bob@example.com"), QStringLiteral("bob-pw"), {{"no_events", 1}})
                 .value("success")
                 .toInt(),
             1);

    // Bob calls Alice: both see both legs, Bob's request carries his extension.
    bob.Send({{"action", "call"}, {"device", 1}, {"number", "101"}});
    QCOMPARE(bob.Read().value("action").toString(), QStringLiteral("call"));
    QStringList toBob;
    // Six lines: the four that are listed below and a hint for each of the two extensions. Both
    // connections are read in step, and the maps must be equal, ids included.
    for (int i = 0; i < 6; ++i) {
        const QVariantMap b = bob.Read();
        const QVariantMap a = alice.Read();
        QCOMPARE(a, b);
        // And the extension states of caller and callee (1, 8).
        if (b.value("event").toString() != QLatin1String("extension_hint"))
            toBob << b.value("event").toString() + QLatin1Char(' ') + b.value("number").toString();
    }
    QCOMPARE(toBob, (QStringList{"event_async_req_status 101", "event_call_started 102", "event_call_updated 102",
                                 "event_call_started 101"}));
    // Both other clients have their lines by now, so 300 ms are enough to find one that went
    // astray.
    QVERIFY(quiet.ReadLine(300).isNull());
    // Pushed events follow the same rule.
    m_sim.PushEvent({{"event", "reload"}});
    QCOMPARE(alice.Read().value("event").toString(), QStringLiteral("reload"));
    QCOMPARE(bob.Read().value("event").toString(), QStringLiteral("reload"));
    QVERIFY(quiet.ReadLine(300).isNull());
}

void TestPbxSim::liveCallsInLoginSnapshot()
{
    // A call, a parked call and a conference exist before Alice logs in.
    RawClient bob;
    QVERIFY(loggedIn(bob, QStringLiteral("bob@example.com"), QStringLiteral("bob-pw")));
    // The answer names the uid of a channel, which is used first to answer the call and later to
    // park it.
    QVariantMap call = m_sim.Control({{"cmd", "incoming_call"}, {"from", kCaller}, {"to", "102"}});
    QVERIFY(call.value("ok").toBool());
    QVERIFY(m_sim.Control({{"cmd", "answer"}, {"uid", call.value("uid")}}).value("ok").toBool());
    // Sends a command of Bob's and passes over the events until the next response. True if this
    // response belongs to the command and reports success; false on a time-out.
    auto bobSends = [&bob](const QVariantMap &command) {
        bob.Send(command);
        for (QVariantMap line = bob.Read(); !line.isEmpty(); line = bob.Read()) {
            if (line.value("type").toString() == QLatin1String("response"))
                return line.value("action") == command.value("action") && line.value("success").toInt() == 1;
        }
        return false;
    };
    QVERIFY(bobSends({{"action", "park"}, {"call_id", call.value("uid")}, {"parkinglot", ""}}));
    // 104 is invited and does not answer, so it is in the snapshot as a ringing channel but not
    // among the participants.
    QVERIFY(bobSends({{"action", "start_conf"}, {"numbers", QVariantList{"104"}}, {"number", "800"}, {"device", 1}}));
    // A third call, between two users who are neither Alice nor Bob, so the snapshot is known to
    // cover the whole company.
    call = m_sim.Control({{"cmd", "incoming_call"}, {"from", "105"}, {"to", "103"}});
    QVERIFY(call.value("ok").toBool());
    QVERIFY(m_sim.Control({{"cmd", "answer"}, {"uid", call.value("uid")}}).value("ok").toBool());

    RawClient alice;
    QVERIFY(loggedIn(alice));
    // One harmless request is enough: the "cmd_calls" reply is added by "init" itself, and the
    // loop below picks it out.
    alice.Send({{"action", "init"}, {"actionid", "tavelo_init"}, {"actions", QVariantList{request("cmd_departments")}}});
    QVariantMap snapshot;
    for (;;) {
        const QVariantMap line = alice.Read();
        QVERIFY(!line.isEmpty());
        if (line.value("action").toString() == QLatin1String("cmd_calls"))
            snapshot = line;
        if (line.value("state").toString() == QLatin1String("end"))
            break;
    }
    QStringList channels;
    // Number and state joined, such as "104/1", in the order in which the channels came into
    // being.
    for (const QVariant &channel : snapshot.value("calls").toList())
        channels << channel.toMap().value("number").toString() + QLatin1Char('/') + channel.toMap().value("state").toString();
    // The parked caller, Bob in the room, the invited 104 ringing, 105 talking to 103.
    QCOMPARE(channels, (QStringList{"+385915550199/3", "102/3", "104/1", "105/3", "103/3"}));
    // The parked caller is in this list as well as among the calls: he still has a channel, but
    // nobody to talk to.
    const QVariantList parked = snapshot.value("parked_calls").toList();
    QCOMPARE(parked.size(), 1);
    QCOMPARE(parked.at(0).toMap().value("slot").toString(), QStringLiteral("701"));
    QCOMPARE(parked.at(0).toMap().value("parker_num").toString(), QStringLiteral("102"));
    const QVariantList conferences = snapshot.value("conferences").toList();
    QCOMPARE(conferences.size(), 1);
    const QVariantMap room = conferences.at(0).toMap();
    QCOMPARE(room.value("number").toString(), QStringLiteral("800"));
    QCOMPARE(room.value("dynamic_conf").toInt(), 0);
    QCOMPARE(room.value("name").toString(), QStringLiteral("Board Room"));
    const QVariantList participants = room.value("participants").toList();
    // One and not two, although 104 was invited: someone whose phone rings has not joined.
    QCOMPARE(participants.size(), 1);
    QCOMPARE(participants.at(0).toMap().value("cid").toString(), QStringLiteral("102"));
    QCOMPARE(participants.at(0).toMap().value("cid_name").toString(), QStringLiteral("Bob Example"));
    QCOMPARE(participants.at(0).toMap().value("muted").toInt(), 0);
    QVERIFY(!participants.at(0).toMap().value("uid").toString().isEmpty());

    // The control channel lists the same.
    const QVariantMap listed = m_sim.Control({{"cmd", "calls"}});
    QCOMPARE(listed.value("calls").toList().size(), 5);
    QCOMPARE(listed.value("parked_calls"), snapshot.value("parked_calls"));
}

void TestPbxSim::controlRefusesBadCallCommands()
{
    RawClient client;
    QVERIFY(loggedIn(client));
    // Each command lacks something that it needs: a live channel, a caller, an extension that
    // exists, an action that can fail in the way asked for, a way to fail at all, or held events
    // to release.
    const QList<QVariantMap> refused{
        {{"cmd", "answer"}, {"uid", "1.1"}},
        {{"cmd", "hangup"}, {"uid", "1.1"}},
        {{"cmd", "update_call"}, {"uid", "1.1"}, {"fields", QVariantMap{{"state", 3}}}},
        {{"cmd", "incoming_call"}, {"to", "101"}},
        {{"cmd", "incoming_call"}, {"from", kCaller}, {"to", "999"}},
        {{"cmd", "fail_next"}, {"action", "hangup"}, {"state_text", "busy"}},
        {{"cmd", "fail_next"}, {"action", "call"}},
        {{"cmd", "release_events"}, {"order", QVariantList{0}}},
    };
    for (const QVariantMap &command : refused) {
        const QVariantMap answer = m_sim.Control(command);
        QVERIFY2(!answer.value("ok").toBool(), qPrintable(command.value("cmd").toString()));
        // The reason has to be there, since other tests print it when a control step fails.
        QVERIFY(!answer.value("error").toString().isEmpty());
    }
    // An answered channel cannot answer again; "to" defaults to the logged-in user.
    const QVariantMap call = m_sim.Control({{"cmd", "incoming_call"}, {"from", kCaller}});
    QVERIFY(call.value("ok").toBool());
    // The uid in the answer is that of the ringing channel, so it can be answered directly. The
    // second attempt finds it connected and is refused.
    QVERIFY(m_sim.Control({{"cmd", "answer"}, {"uid", call.value("uid")}}).value("ok").toBool());
    QVERIFY(!m_sim.Control({{"cmd", "answer"}, {"uid", call.value("uid")}}).value("ok").toBool());
    const QVariantList calls = m_sim.Control({{"cmd", "calls"}}).value("calls").toList();
    // Two channels, although eight commands were refused before: none of them left a channel
    // behind.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(1).toMap().value("number").toString(), QStringLiteral("101"));
    // A reply failure works for any action, once.
    QVERIFY(m_sim.Control({{"cmd", "fail_next"}, {"action", "ping"}, {"error_code", 7}, {"message", "No"}})
                .value("ok")
                .toBool());
    // The events of the call made above are still unread on this connection, so they are passed
    // over. An empty map on a time-out ends the loop too.
    auto nextReply = [&client]() {
        QVariantMap line;
        do
            line = client.Read();
        while (!line.isEmpty() && line.value("type").toString() != QLatin1String("response"));
        return line;
    };
    client.Send(request("ping"));
    const QVariantMap refusedPing = nextReply();
    QCOMPARE(refusedPing.value("success").toInt(), 0);
    QCOMPARE(refusedPing.value("error_code").toInt(), 7);
    QCOMPARE(refusedPing.value("message").toString(), QStringLiteral("No"));
    client.Send(request("ping"));
    // The refusal was for one request, and the second ping is answered as usual.
    QCOMPARE(nextReply().value("success").toInt(), 1);
}

namespace {

/// The body of a call report as the SIP server writes it.
QByteArray SipReport(const QString &event, const QString &uid, const QString &sipCallId, const QString &extra = {})
{
    // Lines of key and value. The call id is written in hexadecimal, so its characters cannot
    // disturb the format: "c1" becomes "6331". Lines given in "extra" go to the end and have to
    // bring their own newline.
    return QStringLiteral("event=%1\nuid=%2\nfrom=101\nto=102\ncall=%3\ncseq=20\n%4")
        .arg(event, uid, QString::fromLatin1(sipCallId.toLatin1().toHex()), extra)
        .toLatin1();
}

/// Sends the report to the simulator's report port as the SIP server's
/// MESSAGE; the status line of the answer (empty when none came).
QByteArray SendSipReport(int port, const QByteArray &body, const QByteArray &method = "MESSAGE")
{
    // Bound to a port of the loopback address before the request is written, since the Via line
    // has to name the port to which the answer goes.
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return "no socket";
    // Makes the branch, the tag and the Call-ID of each message its own. With the same ones, a
    // second report could be taken for a repetition of the first and not be looked at.
    static int next = 1;
    const QByteArray number = QByteArray::number(next++);
    const QByteArray request =
        method + " sip:pbx@127.0.0.1:" + QByteArray::number(port) + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
        QByteArray::number(socket.localPort()) + ";branch=z9hG4bKreport" + number +
        "\r\nFrom: <sip:sip-server@127.0.0.1>;tag=" + number + "\r\nTo: <sip:pbx@127.0.0.1>\r\nCall-ID: report" +
        number + "@127.0.0.1\r\nCSeq: 10 " + method + "\r\nContent-Type: text/plain\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.writeDatagram(request, QHostAddress::LocalHost, static_cast<quint16>(port));
    // Two seconds without an answer give an empty array. The rows of reports that must be ignored
    // expect exactly that.
    if (!socket.waitForReadyRead(2000))
        return QByteArray();
    QByteArray answer(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(answer.data(), answer.size());
    // Keeps the text before the first line break, such as "SIP/2.0 200 OK".
    return answer.left(answer.indexOf("\r\n"));
}

/// The uid of the first "event_call_started" of the number among the lines.
QString StartedUid(const QList<QJsonObject> &lines, const QString &number)
{
    // Takes the oldest match. A test that places several calls to one number has to look for the
    // last one itself, as sipServerCarriesCalls() does.
    for (const QJsonObject &line : lines) {
        if (line.value("event").toString() == QLatin1String("event_call_started") &&
            line.value("number").toString() == number)
            return line.value("uid").toString();
    }
    return QString();
}

} // namespace

// Plays the SIP server by sending its reports by hand, and follows one call from its start over
// the answer to its end. The checks count on the lines gathered so far: two at the start, five
// more by the answer, two at the end.
void TestPbxSim::sipServerReports()
{
    QVERIFY(m_sim.sipEventsPort() > 0);
    RawClient client;
    QVERIFY(loggedIn(client));
    CallTrace trace(client);
    const QString sipCallId = QStringLiteral("c1@127.0.0.1");
    // Bob (102) is called on the SIP server: both channels, the callee's with
    // the uid the SIP server gave it, and who is ringing and busy.
    QCOMPARE(SendSipReport(m_sim.sipEventsPort(), SipReport("started", "1700000000.5", sipCallId)),
             QByteArray("SIP/2.0 200 OK"));
    QVERIFY(trace.Drain());
    // The caller's channel begins in state 2 and not in 1: on the SIP server he has dialled
    // already, and no phone has to be rung for him.
    QCOMPARE(trace.described, (QStringList{"started 101 s2 with=102", "started 102 s1 with=101 in"}));
    QCOMPARE(trace.hints, (QStringList{"hint 101 1", "hint 102 8"}));
    QCOMPARE(StartedUid(trace.lines, "102"), QStringLiteral("1700000000.5"));
    // Both channels carry the Call-ID in clear, decoded from the hexadecimal form of the report.
    for (const QJsonObject &line : qAsConst(trace.lines)) {
        if (line.value("event").toString() == QLatin1String("event_call_started"))
            QCOMPARE(line.value("sip_call_id").toString(), sipCallId);
    }
    // The same call again is no second call.
    QCOMPARE(SendSipReport(m_sim.sipEventsPort(), SipReport("started", "1700000000.6", sipCallId)),
             QByteArray("SIP/2.0 200 OK"));
    // Answered.
    QCOMPARE(SendSipReport(m_sim.sipEventsPort(), SipReport("answered", "1700000000.5", sipCallId, "dialog=3:7\n")),
             QByteArray("SIP/2.0 200 OK"));
    // Its media do not pass the PBX: it cannot move the call.
    for (const char *action : {"transfer", "park", "switch_device"})
        client.Send({{"action", action}, {"call_id", "1700000000.5"}, {"number", "103"}});
    // One reading covers the answered call and the three refusals, so their order is checked in
    // one go.
    QVERIFY(trace.Drain());
    QCOMPARE(trace.described.mid(2),
             (QStringList{"connected 101 s3 with=102", "connected 102 s3 with=101 in", "reply transfer error=142",
                          "reply park error=142", "reply switch_device error=142"}));
    // Bob goes from 8, ringing, to 1, in use. Alice was at 1 from the start, so there is no line
    // for her.
    QCOMPARE(trace.hints.mid(2), QStringList{"hint 102 1"});
    // Ended: both channels go, and the users' own states come back.
    QCOMPARE(SendSipReport(m_sim.sipEventsPort(), SipReport("ended", "1700000000.5", sipCallId, "dialog=3:7\n")),
             QByteArray("SIP/2.0 200 OK"));
    QVERIFY(trace.Drain());
    // Two lines at the start and five since then have been compared, so the end begins at index 7;
    // for the hints it is index 3.
    QCOMPARE(trace.described.mid(7), (QStringList{"finished 101", "finished 102"}));
    QCOMPARE(trace.hints.mid(3), (QStringList{"hint 101 0", "hint 102 0"}));
    QVERIFY(m_sim.Calls().value("calls").toList().isEmpty());
}

// Three outcomes: a malformed body is answered with 400; a well-formed report that fits no call or
// user is answered with 200 and has no effect; another method or a message that is too large gets
// no answer.
void TestPbxSim::sipServerReportsRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("answer");

    const QString call = QStringLiteral("c2@127.0.0.1");
    // A correct report, from which the rows are made by changing one thing each. It is copied
    // first, because replace() changes the array it is called on.
    const QByteArray started = SipReport("started", "1700000000.9", call);
    QTest::newRow("a field out of its characters")
        << QByteArray("MESSAGE") << QByteArray(started).replace("from=101", "from=101;x=\"1\"")
        << QByteArray("SIP/2.0 400 Bad Request");
    QTest::newRow("an unknown key") << QByteArray("MESSAGE") << started + "x-tavelo-id=1.1\n"
                                    << QByteArray("SIP/2.0 400 Bad Request");
    QTest::newRow("no uid") << QByteArray("MESSAGE") << QByteArray(started).replace("uid=1700000000.9\n", "")
                            << QByteArray("SIP/2.0 400 Bad Request");
    // Putting "zz" before the digits leaves a value that cannot be decoded.
    QTest::newRow("a call id that is no hex") << QByteArray("MESSAGE")
                                              << QByteArray(started).replace("call=", "call=zz")
                                              << QByteArray("SIP/2.0 400 Bad Request");
    QTest::newRow("not a MESSAGE") << QByteArray("OPTIONS") << started << QByteArray();
    QTest::newRow("larger than any report") << QByteArray("MESSAGE") << started + QByteArray(9000, '\n')
                                            << QByteArray();
    QTest::newRow("someone outside the directory")
        << QByteArray("MESSAGE") << QByteArray(started).replace("to=102", "to=999") << QByteArray("SIP/2.0 200 OK");
    QTest::newRow("an event the PBX does not know")
        << QByteArray("MESSAGE") << QByteArray(started).replace("event=started", "event=ringing")
        << QByteArray("SIP/2.0 200 OK");
    // The body is correct, but no report has started this call, so there is nothing that could be
    // answered.
    QTest::newRow("the answer of a call never started")
        << QByteArray("MESSAGE") << SipReport("answered", "1700000000.9", call, "dialog=1:1\n")
        << QByteArray("SIP/2.0 200 OK");
}

void TestPbxSim::sipServerReportsRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, answer);

    RawClient client;
    QVERIFY(loggedIn(client));
    CallTrace trace(client);
    QCOMPARE(SendSipReport(m_sim.sipEventsPort(), body, method), answer);
    // The ping makes sure that the simulator has sent whatever it had to send. The empty lists
    // below therefore mean that nothing came, and not that it was still on its way.
    QVERIFY(trace.Drain());
    QCOMPARE(trace.described, QStringList());
    QCOMPARE(trace.hints, QStringList());
    // The client's view might hide a channel that was made and not reported, so the simulator is
    // asked as well.
    QVERIFY(m_sim.Calls().value("calls").toList().isEmpty());
}

void TestPbxSim::sipServerCarriesCalls()
{
    // The simulator with kamailio as its SIP server, and two softphones.
    testkit::PbxSimulator pbx;
    // The two programs need each other's ports. This one is chosen beforehand, so the simulator
    // can start first and know it; the simulator's report port is known once it runs and is given
    // to the SIP server.
    const int rpcPort = testkit::KamailioRegistrar::FreePort();
    pbx.SetSipRpcPort(rpcPort);
    QVERIFY(pbx.Start());
    testkit::KamailioRegistrar kamailio;
    kamailio.SetPbx(pbx.sipEventsPort(), rpcPort);
    QVERIFY(kamailio.Start());
    RawClient client;
    QVERIFY(client.Connect(pbx.port(), pbx.caFile()));
    QCOMPARE(client.Login(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")).value("success").toInt(), 1);
    CallTrace trace(client);
    // Reads again and again until that many lines are there. They come from other processes, so a
    // single ping proves nothing about them: the report may not have reached the simulator yet.
    auto described = [&](int count) {
        return testkit::SipPeer::WaitFor([&] { return trace.Drain() && trace.described.size() >= count; }, 10000);
    };
    testkit::SipPeer alice;
    testkit::SipPeer bob;
    QVERIFY(alice.Start(QStringLiteral("101"), QStringLiteral("sip-101"), kamailio.proxy()));
    QVERIFY(bob.Start(QStringLiteral("102"), QStringLiteral("sip-102"), kamailio.proxy()));
    // A call is over when the stack has dropped it or when its invite state is 6.
    auto ended = [](testkit::SipPeer &peer, int call) {
        return testkit::SipPeer::WaitFor([&] { return !peer.stack().HasCall(call) || peer.stack().GetCallInfo(call).inviteState == 6; });
    };

    // Alice calls Bob (her own "x-tavelo-id:" does not pass): the PBX has the
    // call's channels, and Bob's INVITE names his.
    const int aliceCall = alice.Dial(QStringLiteral("102"), {{QStringLiteral("x-tavelo-id"), QStringLiteral("1.1")}});
    QVERIFY(aliceCall >= 0);
    // Bob's phone learns of the call by itself, through the SIP server; LastCall() is negative
    // until then.
    QVERIFY(testkit::SipPeer::WaitFor([&] { return bob.LastCall() >= 0; }));
    const int bobCall = bob.LastCall();
    QVERIFY(described(2));
    QCOMPARE(trace.described.mid(0, 2), (QStringList{"started 101 s2 with=102", "started 102 s1 with=101 in"}));
    const QString bobUid = StartedUid(trace.lines, "102");
    QVERIFY(!bobUid.isEmpty());
    // The uid from the simulator's event and the header in the INVITE are the same, which lets a
    // client match its SIP call to the channel. The value that Alice sent has been replaced.
    QCOMPARE(bob.stack().RemoteHeader(bobCall, QStringLiteral("x-tavelo-id")), bobUid);
    QCOMPARE(StartedUid(trace.lines, "101").isEmpty(), false);
    // Bob answers; the PBX hangs up: the SIP server ends the call at both ends.
    QVERIFY(bob.stack().Answer(bobCall, 200));
    QVERIFY(described(4));
    QCOMPARE(trace.described.mid(2, 2), (QStringList{"connected 101 s3 with=102", "connected 102 s3 with=101 in"}));
    // The request goes to the simulator over the client's connection, while the calls live in the
    // SIP stacks. That both ends hang up shows that it reached the SIP server.
    client.Send({{"action", "hangup"}, {"call_id", bobUid}});
    QVERIFY(ended(alice, aliceCall));
    QVERIFY(ended(bob, bobCall));
    QVERIFY(described(7));
    QCOMPARE(trace.described.mid(4, 3), (QStringList{"reply hangup", "finished 101", "finished 102"}));

    // Twice more; the PBX hangs up a channel of the ringing call, Bob's and
    // then Alice's own: the SIP server declines the call to Alice.
    int dialed = -1;
    int declined = 0;
    // The connection below lasts as long as this object. It is declared after the variables that
    // the handler refers to, so it is destroyed before them, and the handler cannot run on
    // variables that are gone.
    QObject guard;
    connect(&alice.stack(), &SipStack::callStateChanged, &guard, [&](int id) {
        // Notes a final refusal of the call that is being placed; provisional and successful
        // answers are below 300.
        const int code = alice.stack().GetCallInfo(id).lastStatusCode;
        if (id == dialed && code >= 300)
            declined = code;
    });
    QStringList uids{bobUid};
    // The lines compared so far: two for the start, two for the answer, three for the end.
    int seen = 7;
    for (const char *party : {"102", "101"}) {
        // Kept to recognise the new call: the last call of Bob's stack may still be the one
        // before.
        const int bobBefore = bob.LastCall();
        declined = 0;
        dialed = alice.Dial(QStringLiteral("102"));
        QVERIFY(dialed >= 0);
        QVERIFY(testkit::SipPeer::WaitFor([&] { return bob.LastCall() != bobBefore && bob.LastCall() >= 0; }));
        QVERIFY(described(seen + 2));
        QString uid;
        // Runs to the end of the list and keeps the last match, so it finds the channel of this
        // call and not one of an earlier round.
        for (const QJsonObject &line : qAsConst(trace.lines)) {
            if (line.value("event").toString() == QLatin1String("event_call_started") &&
                line.value("number").toString() == QLatin1String(party))
                uid = line.value("uid").toString();
        }
        // A uid that was used before would mean that the new call has not been found, and the
        // hang-up below would be sent for a channel that has ended.
        QVERIFY2(!uid.isEmpty() && !uids.contains(uid), party);
        uids << uid;
        client.Send({{"action", "hangup"}, {"call_id", uid}});
        QVERIFY2(ended(alice, dialed), party);
        // 603 is the SIP status for a declined call. It is the same whether the callee's channel
        // or the caller's own was hung up.
        QCOMPARE(declined, 603);
        QVERIFY(ended(bob, bob.LastCall()));
        QVERIFY(described(seen + 5));
        QCOMPARE(trace.described.mid(seen + 2, 3), (QStringList{"reply hangup", "finished 101", "finished 102"}));
        // A round gives five lines: two started, the reply and two finished. The count goes from 7
        // to 12 and then to 17.
        seen += 5;
    }
    QVERIFY(pbx.Calls().value("calls").toList().isEmpty());
}

void TestPbxSim::registrationsGiveExtensionStates()
{
    // The simulator follows its SIP server's registrations, as the demo runs it.
    testkit::PbxSimulator pbx;
    const int rpcPort = testkit::KamailioRegistrar::FreePort();
    pbx.SetSipRpcPort(rpcPort);
    // Set before the start, like the port of the SIP server.
    pbx.SetFollowRegistrations(true);
    QVERIFY(pbx.Start());
    testkit::KamailioRegistrar kamailio;
    kamailio.SetPbx(pbx.sipEventsPort(), rpcPort);
    QVERIFY(kamailio.Start());
    RawClient client;
    QVERIFY(client.Connect(pbx.port(), pbx.caFile()));
    QCOMPARE(client.Login(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")).value("success").toInt(), 1);
    CallTrace trace(client);
    // Asks for the states of the extensions and passes over up to 50 other lines. These lines are
    // lost to the trace, so a hint that is still to be waited for must not be due when this is
    // called.
    auto hintsOf = [&]() {
        client.Send(request("cmd_hints"));
        for (int line = 0; line < 50; ++line) {
            const QVariantMap reply = client.Read(10000);
            if (reply.value("action").toString() == QLatin1String("cmd_hints"))
                return reply.value("hints").toMap();
        }
        return QVariantMap();
    };
    // Looks through the hints gathered so far, older ones included. A state that an extension has
    // had before can be waited for only after the list has been cleared.
    auto hintEvent = [&](const QString &wanted) {
        return testkit::SipPeer::WaitFor([&] { return trace.Drain() && trace.hints.contains(wanted); }, 30000);
    };

    // Nobody registered: every extension is unavailable, whatever the company
    // file says of it.
    QVariantMap hints = hintsOf();
    for (const char *extension : {"101", "102", "103", "104", "105"})
        QCOMPARE(hints.value(QLatin1String(extension)).toInt(), 4);

    // Bob's phone registers (a short registration, which he does not renew
    // once he is gone): he is free; the others stay unavailable.
    auto bob = std::make_unique<testkit::SipPeer>();
    // Five seconds, so that a registration left behind would soon run out; it must be set before
    // the phone starts and registers.
    bob->expires = 5;
    QVERIFY(bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), kamailio.proxy()));
    QVERIFY(hintEvent(QStringLiteral("hint 102 0")));
    // The event told of the change, and this asks for the state itself. Alice is logged in to the
    // simulator but has no phone registered, so she stays at 4.
    hints = hintsOf();
    QCOMPARE(hints.value("102").toInt(), 0);
    QCOMPARE(hints.value("101").toInt(), 4);
    client.Send({{"action", "cmd_ext_hint"}, {"ext", "102"}});
    QVariantMap one;
    // The single request is checked too. Hints or other lines may come before its reply, so it
    // reads until the right action turns up.
    QVERIFY(testkit::SipPeer::WaitFor([&] {
        one = client.Read(1000);
        return one.value("action").toString() == QLatin1String("cmd_ext_hint");
    }, 30000));
    QCOMPARE(one.value("hint").toInt(), 0);

    // Alice's phone too; a call between them: ringing and in use as for any
    // call, and free again (not the company file's state) when it ends.
    testkit::SipPeer alice;
    QVERIFY(alice.Start(QStringLiteral("101"), QStringLiteral("sip-101"), kamailio.proxy()));
    QVERIFY(hintEvent(QStringLiteral("hint 101 0")));
    // "hint 102 0" is in the list from Bob's registration and would satisfy the wait after the
    // call at once.
    trace.hints.clear();
    const int call = alice.Dial(QStringLiteral("102"));
    QVERIFY(call >= 0);
    QVERIFY(testkit::SipPeer::WaitFor([&] { return bob->LastCall() >= 0; }, 30000));
    QVERIFY(hintEvent(QStringLiteral("hint 102 8")));
    QVERIFY(alice.stack().Hangup(call));
    QVERIFY(hintEvent(QStringLiteral("hint 102 0")));
    // The list covers the whole call, so Bob did not pass through "unavailable" when it ended.
    QVERIFY(!trace.hints.contains(QStringLiteral("hint 102 4")));

    // Bob's phone stops (it says good-bye to the registrar; had it not, its
    // short registration would expire): he is unavailable again.
    bob->Stop();
    bob.reset();
    // Clearing after the stop loses nothing: lines that have arrived since are still unread on the
    // connection, and Drain() will bring them into the empty list.
    trace.hints.clear();
    QVERIFY(hintEvent(QStringLiteral("hint 102 4")));
    // Asked afresh for both, so it is seen that Bob's leaving has not touched Alice's state.
    QCOMPARE(hintsOf().value("102").toInt(), 4);
    QCOMPARE(hintsOf().value("101").toInt(), 0);
}

TAVELO_TEST_MAIN(TestPbxSim)
#include "tst_pbxsim.moc"

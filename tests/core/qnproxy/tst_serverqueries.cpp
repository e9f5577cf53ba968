/*
 * Runs the look-up, command, HTTP and clean-up methods of Server and checks their results. Some
 * tests feed prepared replies and events straight into the server object, while others log in
 * against a PBX simulator and examine the commands it received. A _data method supplies rows for
 * the test of the same name, which Qt Test runs once per row with init and cleanup around it, so
 * each row starts with a new ServerFixture. The simulator is started once and shared by the whole
 * class. Where a method has no direct result, the text of the diagnostic log serves as evidence.
 */
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/serverfixture.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>

// std
#include <functional>
#include <memory>

using sessionfeed::Event;
using sessionfeed::Feed;
using sessionfeed::Reply;
using sessionfeed::UserEntry;
using testkit::PbxSimulator;

namespace {

/// A small HTTP/1.1 server on 127.0.0.1 for the silent requests:
///   /ok        200
///   /hop/N     302 to the relative address /hop/N-1; /hop/0 answers 200
///   /loop      302 to its own absolute address, for ever
///   /missing   404
///   /tofile    302 to a file: address
class RedirectServer final : public QObject
{
public:
    RedirectServer()
    {
        // One newConnection signal can stand for several waiting connections, so the handler loops
        // until nextPendingConnection returns null. Each socket deletes itself through the event
        // loop once it is disconnected.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Port 0 lets the system choose a free port, so parallel runs do not collide. The addresses
    // built by url() are usable only after this call has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QStringList paths() const { return m_paths; }
    QStringList userAgents() const { return m_userAgents; }

private:
    void onRead(QTcpSocket *socket)
    {
        // A request header may arrive in pieces, so the text is gathered per socket until the
        // blank line that ends the header. The reference points into the hash and ends with the
        // remove() below; the header lines are copied out before that.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = buffer.left(buffer.indexOf("\r\n\r\n")).split('\n');
        m_buffers.remove(socket);
        // For "GET /hop/2 HTTP/1.1" the second word is "/hop/2". value() gives an empty text for a
        // malformed first line, where at() would assert.
        const QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
        QString agent;
        for (const QByteArray &line : lines) {
            // HTTP header names ignore case, hence the lower-case comparison. The 11 is the length
            // of "user-agent:", and trimmed() also takes off the carriage return left by splitting
            // at the line feed.
            if (line.toLower().startsWith("user-agent:"))
                agent = QString::fromLatin1(line.mid(11).trimmed());
        }
        // Both lists grow by one entry per request, with an empty agent if none was sent, so equal
        // positions always belong to the same request.
        m_paths.append(path);
        m_userAgents.append(agent);

        QByteArray status = "200 OK";
        QByteArray location;
        if (path.startsWith(QLatin1String("/hop/"))) {
            // mid(5) cuts off "/hop/". A request for /hop/2 is sent on to /hop/1 and then to
            // /hop/0, which answers 200, so /hop/N costs N + 1 requests in all. Text that is not a
            // number converts to 0 and also gets 200.
            const int hops = path.mid(5).toInt();
            if (hops > 0) {
                status = "302 Found";
                location = "/hop/" + QByteArray::number(hops - 1);
            }
        } else if (path == QLatin1String("/loop")) {
            status = "302 Found";
            location = url(path).toLatin1();
        } else if (path == QLatin1String("/tofile")) {
            status = "302 Found";
            location = "file:///etc/hostname";
        } else if (path == QLatin1String("/missing")) {
            status = "404 Not Found";
        }
        // The length 2 is that of the body "ok" appended below. As every answer closes its
        // connection, each step of a redirect chain arrives on a new socket; disconnectFromHost()
        // still lets the written bytes go out first.
        QByteArray response = "HTTP/1.1 " + status + "\r\nContent-Length: 2\r\nConnection: close\r\n";
        if (!location.isEmpty())
            response += "Location: " + location + "\r\n";
        response += "\r\nok";
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_paths;
    QStringList m_userAgents;
};

// Returns the lines that contain the part, with upper and lower case kept apart, in their original
// order. Callers use both the count and the last line, so the order matters.
QStringList LinesWith(const QString &text, const QString &part)
{
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(part))
            found.append(line);
    }
    return found;
}

} // namespace

class TestServerQueries final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parkingNumbers_data();
    void parkingNumbers();
    void userByPhoneNumber_data();
    void userByPhoneNumber();
    void conferenceAndCallLookups();

    void sipProxyAddress_data();
    void sipProxyAddress();
    void commandsSendTheirRequests();
    void faxListLowerBound_data();
    void faxListLowerBound();

    void silentHttpRequests_data();
    void silentHttpRequests();

    void finishedRequestsCleanedUp_data();
    void finishedRequestsCleanedUp();

private:
    // The entries are joined without a separator, so the line-based checks made with LinesWith
    // depend on line breaks that the entries bring along themselves.
    QString panelText(int channel) const { return m_fx->log->Entries(channel).join(QString()); }

    // Holds the server, windows and log of the current run. It is null between cleanup() and the
    // next init().
    std::unique_ptr<ServerFixture> m_fx;
    // Outlives the single test. For that reason tests replace a special reply by an empty one
    // after the login, and command checks look only at what was received after a remembered count.
    PbxSimulator m_sim;
};

void TestServerQueries::initTestCase()
{
    // When initTestCase fails, Qt Test runs none of the test methods, so no test has to check
    // whether the simulator is up.
    QVERIFY(m_sim.Start());
}

void TestServerQueries::init()
{
    // Values written by an earlier row must not carry over: the default filter row of
    // faxListLowerBound, for one, needs "fax_filter" to be absent. Settings, edition and dialling
    // code are in place before the fixture is built, so its construction meets the same state in
    // every run.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_fx = std::make_unique<ServerFixture>();
    g_LoginProfile = QStringLiteral("profiles/test");
}

void TestServerQueries::cleanup()
{
    // The fixture goes first, so its destruction still meets the globals it ran with. The dialling
    // code is put back because userByPhoneNumber changes it.
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
}

// ---------------------------------------------------------------------------
// Directory look-ups

void TestServerQueries::parkingNumbers_data()
{
    // Both ends of a slot range belong to the lot: 701 and 720 are parking numbers, 721 is not.
    // The extension of the lot itself, such as 700, counts as a parking number too but has no lot
    // above it, so its expected parkingExt is empty.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("isParking");
    QTest::addColumn<QString>("parkingExt");
    // The default lot 700 / 701-720 and a second lot 800 / 801-810.
    QTest::newRow("default lot extension") << "700" << true << "";
    QTest::newRow("first slot") << "701" << true << "700";
    QTest::newRow("inner slot") << "705" << true << "700";
    QTest::newRow("last slot") << "720" << true << "700";
    QTest::newRow("after the last slot") << "721" << false << "";
    // The whole text has to be a number in range. "70a" is not cut down to its digits, and the
    // sign in "-701" is not dropped.
    QTest::newRow("text with a letter") << "70a" << false << "";
    QTest::newRow("negative") << "-701" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("second lot extension") << "800" << true << "";
    QTest::newRow("second lot slot") << "805" << true << "800";
    QTest::newRow("after the second lot") << "811" << false << "";
}

void TestServerQueries::parkingNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, isParking);
    QFETCH(QString, parkingExt);

    // The reply names only the second lot. The rows from 700 to 720 therefore also show that the
    // default lot stays in force beside the lots sent by the PBX.
    const QVariantList lots{QVariantMap{{"name", "Sales"}, {"ext", "800"}, {"start", 801}, {"end", 810}}};
    sessionfeed::LoadConfiguration(*m_fx->server,
                                   {Reply("cmd_quarnex_config", {{"fields", QVariantList{}}, {"parking_lots", lots}})});
    QCOMPARE(m_fx->server->IsParkingExt(number), isParking);
    QCOMPARE(m_fx->server->GetParkingExt(number), parkingExt);
}

void TestServerQueries::userByPhoneNumber_data()
{
    QTest::addColumn<QString>("dialingCode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("extension");
    QTest::newRow("as stored") << "00" << "+385 91 234 5678" << "101";
    QTest::newRow("blanks, brackets and dashes") << "00" << "+385 (91) 234-56 78" << "101";
    QTest::newRow("dialling code for the stored plus") << "00" << "00385912345678" << "101";
    QTest::newRow("plus for the stored dialling code") << "00" << "+44 7700 900123" << "102";
    // Stored as "(555) 010-9999": without an international prefix on either side, only the
    // formatting characters have to be ignored.
    QTest::newRow("local number") << "00" << "5550109999" << "103";
    // Dan's number is stored with the prefix 011, which equals the plus sign only while 011 is the
    // dialling code. The next row asks for the same number under "00" and must find nobody.
    QTest::newRow("other dialling code") << "011" << "+49 151 2345678" << "104";
    QTest::newRow("other dialling code not in use") << "00" << "+49 151 2345678" << "";
    // 101 is Ana's extension and none of her phone numbers, so the search must not fall back to
    // extensions.
    QTest::newRow("extension alone") << "00" << "101" << "";
    QTest::newRow("unknown number") << "00" << "+385 91 000 0000" << "";
    QTest::newRow("empty") << "00" << "" << "";
}

void TestServerQueries::userByPhoneNumber()
{
    QFETCH(QString, dialingCode);
    QFETCH(QString, number);
    QFETCH(QString, extension);

    // Set before the users are loaded, so that the stored numbers and the one searched for are
    // read under the same dialling code.
    PhoneUtils::internationalDialingCode = dialingCode;
    const QVariantList users{
        UserEntry("101", "Ana", {QVariantMap{{"+385 91 234 5678", "Mobile"}}}),
        UserEntry("102", "Ben", {QVariantMap{{"0044 7700 900123", "Mobile"}}}),
        UserEntry("103", "Cleo", {QVariantMap{{"(555) 010-9999", "Work"}}}),
        UserEntry("104", "Dan", {QVariantMap{{"011 49 151 2345678", "Mobile"}}}),
    };
    sessionfeed::LoadConfiguration(*m_fx->server, {Reply("extensions", {{"extensions", users}})});
    // Without this check the rows that expect no user would also pass with an empty directory.
    QCOMPARE(m_fx->server->GetUsers().size(), 4);

    const User *user = m_fx->server->findUserByPhoneNumber(number);
    // A null result becomes an empty text, which is how the rows write "nobody found".
    QCOMPARE(user ? user->GetExtension() : QString(), extension);
}

void TestServerQueries::conferenceAndCallLookups()
{
    Server &server = *m_fx->server;
    // The reply lists 801 before 800 while the result below must begin with 800, so the comparison
    // proves sorting and not just the order of arrival.
    const QVariantList rooms{QVariantMap{{"number", "801"}, {"name", "Stand-up"}},
                             QVariantMap{{"number", "800"}, {"name", "Board Room"}}};
    sessionfeed::LoadConfiguration(server, {Reply("cmd_meetme_list", {{"conferences", rooms}})});

    Feed(server, Event("event_conf_started", {{"uid", "conf-9"}, {"number", "9001"}, {"dynamic_conf", 1}}));
    // Number 800 already exists as a configured room. The event must give that room its id and not
    // add a second entry; the three-item list below would show a duplicate.
    Feed(server, Event("event_conf_started", {{"uid", "conf-800"}, {"number", "800"}, {"dynamic_conf", 0}}));
    Feed(server, Event("event_call_started", {{"uid", "call-1"}, {"number", "102"}, {"ctype", 1}, {"state", 1}}));

    auto numbers = [](const QList<AstConf *> &conferences) {
        QStringList list;
        for (const AstConf *conference : conferences)
            list << conference->number;
        return list;
    };
    QCOMPARE(numbers(server.GetConferences(false)), (QStringList{"800", "801"}));
    // The argument true adds the dynamic conferences to the configured rooms; with false, 9001 is
    // left out.
    QCOMPARE(numbers(server.GetConferences(true)), (QStringList{"800", "801", "9001"}));

    // These checks must come before the comparisons by uid, since two null pointers would compare
    // as equal there.
    QVERIFY(server.findAstConfByNumber("800"));
    QVERIFY(!server.findAstConfByNumber("800")->dynamic);
    QVERIFY(server.findAstConfByNumber("9001"));
    QVERIFY(server.findAstConfByNumber("9001")->dynamic);
    QVERIFY(!server.findAstConfByNumber("999"));

    // The room's id comes from its conference event; an idle room has none.
    QCOMPARE(server.findAstConfByUid("conf-800"), server.findAstConfByNumber("800"));
    QCOMPARE(server.findAstConfByUid("conf-9"), server.findAstConfByNumber("9001"));
    // Room 801 has had no event, so a plain comparison of ids would take its missing id for a
    // match with the empty text.
    QVERIFY(!server.findAstConfByUid(""));
    QVERIFY(!server.findAstConfByUid("conf-1"));

    QVERIFY(server.FindCall("call-1"));
    QVERIFY(!server.FindCall("call-2"));
}

// ---------------------------------------------------------------------------
// SIP proxy address and commands (logged in against the simulator)

void TestServerQueries::sipProxyAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("sipConfig");
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("logged");

    // The three ports differ, so the resulting address reveals which of them was used.
    const QVariantMap config{{"server", "sip.test"}, {"udp_port", 5062}, {"tcp_port", 5064}, {"tls_port", 5063},
                             {"external", 1}};
    const QVariant none; // no "sip_config" in the reply
    const QVariantList noFields;
    auto field = [](const char *name, const char *value) {
        return QVariant(QVariantMap{{"name", QString::fromLatin1(name)}, {"value", QString::fromLatin1(value)}});
    };
    const QString received = "Received following SIP server settings. Proxy: sip.test, UDP port: 5062, TCP port: "
                             "5064, TLS: 5063, External: 1";
    const QString compatible = "Using backward compatible SIP provisioning.";

    // With a configuration present, a port typed by the user wins for UDP only. With TLS, 5070
    // belongs to the other transport and is replaced by the tls_port 5063.
    QTest::newRow("typed port kept for UDP") << "proxy.test:5070" << QVariant(config) << noFields << false
                                             << "proxy.test:5070" << received;
    QTest::newRow("typed port dropped for TLS") << "proxy.test:5070" << QVariant(config) << noFields << true
                                                << "proxy.test:5063" << "SIP URI for TLS: proxy.test:5063";
    QTest::newRow("typed host, configured UDP port") << "proxy.test" << QVariant(config) << noFields << false
                                                     << "proxy.test:5062" << "SIP URI for UDP: proxy.test:5062";
    // A port that is no number is treated as if none had been typed, so the configured 5062 is
    // used.
    QTest::newRow("typed port not a number") << "proxy.test:x" << QVariant(config) << noFields << false
                                             << "proxy.test:5062" << received;
    QTest::newRow("nothing typed: configured server") << "" << QVariant(config) << noFields << false
                                                      << "sip.test:5062" << received;
    // The host is taken from the typed address first, then from the configured server, and last
    // from the host used for the login, here 127.0.0.1.
    QTest::newRow("no server anywhere: login host")
        << "" << QVariant(QVariantMap{{"server", ""}, {"udp_port", 5062}}) << noFields << false << "127.0.0.1:5062"
        << "Started SIP provisioning for UDP.";
    // A port of 0 means none: the address stays without a colon and number.
    QTest::newRow("no port anywhere: bare host")
        << "proxy.test" << QVariant(QVariantMap{{"server", "sip.test"}, {"udp_port", 0}, {"tls_port", 0}})
        << noFields << true << "proxy.test" << "SIP URI for TLS: proxy.test";
    // When the reply has no sip_config, the port comes from the "sip_port" field. 5060 is the
    // standard SIP port and is left out of the address, while 5080 in the next row is appended.
    QTest::newRow("without configuration, port 5060") << "" << none << QVariantList{field("sip_port", "5060")}
                                                      << false << "127.0.0.1" << compatible;
    QTest::newRow("without configuration, port 5080") << "" << none << QVariantList{field("sip_port", "5080")}
                                                      << false << "127.0.0.1:5080" << compatible;
    // On this path a typed address is taken whole, even for TLS: 5999 stays, whereas the TLS row
    // with a configuration drops the typed 5070.
    QTest::newRow("without configuration, typed host keeps its port")
        << "proxy.test:5999" << none << QVariantList{field("sip_port", "5080")} << true << "proxy.test:5999"
        << "SIP URI for TLS: proxy.test:5999";
    // The blanks round the field value are cut off, and this proxy takes precedence over the login
    // host.
    QTest::newRow("without configuration, configured proxy")
        << "" << none << QVariantList{field("tavelo_sip_proxy", " sip2.test "), field("sip_port", "5080")} << false
        << "sip2.test:5080" << compatible;
}

void TestServerQueries::sipProxyAddress()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, sipConfig);
    QFETCH(QVariantList, fields);
    QFETCH(bool, tls);
    QFETCH(QString, address);
    QFETCH(QString, logged);

    // Without the softphone nothing works the address out before the test does.
    PhoneUtils::SetPhoneSetting(QStringLiteral("softphone_enabled"), 0);
    // The configuration is part of the login exchange, so the reply has to be set before LogIn. It
    // is emptied afterwards because the simulator is shared with the tests that follow.
    m_sim.SetReply("cmd_quarnex_config", {{"sip_config", sipConfig}, {"fields", fields}});
    QVERIFY(sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows, QStringLiteral("alice@example.com"),
                               QStringLiteral("alice-pw"), typed));
    m_sim.SetReply("cmd_quarnex_config", {});

    Server &server = *m_fx->server;
    // An empty address at this point proves that the value compared below was worked out by
    // formatSIPUri and not left over from the login.
    QVERIFY(server.GetSIPProxy().isEmpty());
    server.formatSIPUri(tls);
    QCOMPARE(server.GetSIPProxy(), address);
    const QString trace = panelText(DiagnosticLog::ChannelSIP);
    // The text of the row tells which branch was taken; the line checked after it tells the
    // transport and the final address.
    QVERIFY2(trace.contains(logged), qPrintable(trace));
    QVERIFY(trace.contains(QStringLiteral("SIP URI for %1: %2").arg(tls ? "TLS" : "UDP", address)));
}

void TestServerQueries::commandsSendTheirRequests()
{
    // The feature and the filter value 1 are both needed for the fax commands to carry a lower
    // bound of 7 days. Without FAX_REPORT the bound would be 0.
    m_sim.SetReply("cmd_sys_features", {{"features", QStringList{"FAX_REPORT"}}});
    SetSettingsValue(QStringLiteral("fax_filter"), 1);
    QVERIFY(sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows));
    m_sim.SetReply("cmd_sys_features", {});
    Server &server = *m_fx->server;

    // The name appears in failure messages. The expected map is the complete command, not a
    // selection of its fields.
    struct Case {
        const char *name;
        std::function<void()> send;
        QVariantMap expected;
    };
    // 604800 is 7 × 86400 seconds. The value is taken once before the loop, so it may lag a little
    // behind the time used by the command; the comparison allows 5 seconds.
    const qint64 weekAgo = QDateTime::currentSecsSinceEpoch() - 604800;
    const QList<Case> cases{
        {"fax list", [&] { server.GetFaxList(); }, {{"action", "cmd_get_fax_list"}, {"from_timestamp", weekAgo}}},
        {"outbound fax list", [&] { server.GetOutboundFaxList(); },
         {{"action", "cmd_get_outbound_fax_list"}, {"from_timestamp", weekAgo}}},
        {"cancel", [&] { server.cancelAsyncRequest("req-7"); }, {{"action", "cancel_async_req"}, {"id", "req-7"}}},
        {"transfer", [&] { server.transferCall("call-3", "200", false); },
         {{"action", "transfer"}, {"call_id", "call-3"}, {"number", "200"}}},
        {"take", [&] { server.transferCall("call-4", "101", true); },
         {{"action", "transfer"}, {"call_id", "call-4"}, {"number", "101"}, {"self", 1}}},
        {"native transfer", [&] { server.transferNative("q-1", "102"); },
         {{"action", "cmd_native_transfer"}, {"uniqueid", "q-1"}, {"number", "102"}}},
        {"hang up", [&] { server.hangupCall("call-5"); }, {{"action", "hangup"}, {"call_id", "call-5"}}},
    };
    for (const Case &c : cases) {
        const QString action = c.expected.value("action").toString();
        // Two cases send the action "transfer". Searching only from this position keeps the second
        // one from being compared with the command of the first.
        const int before = m_sim.ReceivedCommands().size();
        c.send();
        QVERIFY2(m_sim.WaitForCommand(action), c.name);
        QVariantMap sent;
        const QVariantList all = m_sim.ReceivedCommands();
        for (int i = before; i < all.size(); ++i) {
            if (all.at(i).toMap().value("action").toString() == action)
                sent = all.at(i).toMap();
        }
        // Comparing the key lists makes an additional field fail as well: "self" may appear only
        // in the "take" case. Map keys are sorted, so the order of sending plays no part.
        QCOMPARE(sent.keys(), c.expected.keys());
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            if (it.key() == QLatin1String("from_timestamp"))
                QVERIFY2(qAbs(sent.value(it.key()).toLongLong() - it.value().toLongLong()) <= 5, c.name);
            else
                QVERIFY2(sent.value(it.key()).toString() == it.value().toString(), c.name);
        }
    }
}

void TestServerQueries::faxListLowerBound_data()
{
    QTest::addColumn<bool>("faxReport");
    QTest::addColumn<QVariant>("filter");
    QTest::addColumn<qint64>("span"); // -1: no lower bound (0)
    QTest::newRow("no FAX_REPORT feature") << false << QVariant(1) << qint64(-1);
    // The invalid variant makes the test leave the setting unwritten. The expected span is 30 ×
    // 86400 = 2592000 seconds.
    QTest::newRow("default filter: 30 days") << true << QVariant() << qint64(2592000);
    QTest::newRow("7 days") << true << QVariant(1) << qint64(604800);
    QTest::newRow("180 days") << true << QVariant(3) << qint64(15552000);
    QTest::newRow("365 days") << true << QVariant(4) << qint64(31536000);
    // 0 and 5 lie just outside the filter values with a span, so both give no lower bound.
    QTest::newRow("filter 0") << true << QVariant(0) << qint64(-1);
    QTest::newRow("filter 5") << true << QVariant(5) << qint64(-1);
}

void TestServerQueries::faxListLowerBound()
{
    QFETCH(bool, faxReport);
    QFETCH(QVariant, filter);
    QFETCH(qint64, span);

    if (filter.isValid())
        SetSettingsValue(QStringLiteral("fax_filter"), filter);
    const QStringList features = faxReport ? QStringList{"SMS", "FAX_REPORT"} : QStringList{"SMS"};
    // FaxFilterTimestamp is static and takes no server, so the feature list must already have been
    // loaded when it is called.
    sessionfeed::LoadConfiguration(*m_fx->server, {Reply("cmd_sys_features", {{"features", features}})});
    const qint64 bound = Server::FaxFilterTimestamp();
    if (span < 0)
        QCOMPARE(bound, qint64(0));
    else
        QVERIFY(qAbs(bound - (QDateTime::currentSecsSinceEpoch() - span)) <= 5);
}

// ---------------------------------------------------------------------------
// Silent HTTP requests

void TestServerQueries::silentHttpRequests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("redirects");
    QTest::addColumn<QString>("finalPath");
    QTest::addColumn<QString>("outcome");
    // "requests" counts what reaches the test server and "redirects" what the client followed. For
    // /hop/2 the server sees /hop/2, /hop/1 and /hop/0: three requests and two redirects.
    QTest::newRow("no redirect") << "/ok" << 1 << 0 << "/ok" << " (OK)";
    QTest::newRow("two redirects") << "/hop/2" << 3 << 2 << "/hop/0" << " (OK)";
    // The first request plus ten followed redirects make eleven. The eleventh answer is a redirect
    // as well, but it ends the chain with an error.
    QTest::newRow("redirect loop stops after 10") << "/loop" << 11 << 10 << "/loop" << " (Too many redirects";
    QTest::newRow("failure is logged with its error") << "/missing" << 1 << 0 << "/missing" << "Not Found)";
    QTest::newRow("redirect to a file is not followed") << "/tofile" << 1 << 0 << "/tofile" << "not followed";
}

void TestServerQueries::silentHttpRequests()
{
    QFETCH(QString, path);
    QFETCH(int, requests);
    QFETCH(int, redirects);
    QFETCH(QString, finalPath);
    QFETCH(QString, outcome);

    RedirectServer http;
    QVERIFY(http.listen());
    m_fx->server->SendHTTPRequest(http.url(path));

    const QString finished = QStringLiteral("Silent http request finished: ");
    // Each finished request logs one line, whether it ends in a redirect or not, so a chain with
    // two redirects gives three lines. The call returns before the answers arrive, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(LinesWith(panelText(DiagnosticLog::ChannelCRM), finished).size(), redirects + 1,
                              10000);
    QTest::qWait(100); // nothing more follows
    const QStringList lines = LinesWith(panelText(DiagnosticLog::ChannelCRM), finished);
    // The wait above ends as soon as the count fits. Counting again after the pause catches a
    // request too many.
    QCOMPARE(lines.size(), redirects + 1);
    QCOMPARE(LinesWith(lines.join('\n'), QStringLiteral(" Redirecting to: ")).size(), redirects);
    QVERIFY2(lines.last().contains(finished + http.url(finalPath)), qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(outcome), qPrintable(lines.last()));

    // The server's own count backs up the log; for /tofile it shows that the redirect led to no
    // further request here.
    QCOMPARE(http.paths().size(), requests);
    // One entry per request is expected, so the user agent must also be set on the requests that
    // follow a redirect.
    QCOMPARE(http.userAgents(), QStringList(QVector<QString>(requests, QStringLiteral("Tavelo")).toList()));
}

// ---------------------------------------------------------------------------
// Asynchronous requests

void TestServerQueries::finishedRequestsCleanedUp_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("withRunning");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("timerRuns");
    // The limit is 55 seconds: at 54 the finished entry stays, at 55 it goes. The timer stops only
    // when no entry is left, so a running request alone keeps it going.
    QTest::newRow("54 s after finishing") << 54 << true << true << true;
    QTest::newRow("55 s after finishing") << 55 << true << false << true;
    QTest::newRow("115 s after finishing") << 115 << true << false << true;
    QTest::newRow("last entry removed: timer stops") << 55 << false << false << false;
    QTest::newRow("entry left: timer keeps running") << 54 << false << true << true;
}

void TestServerQueries::finishedRequestsCleanedUp()
{
    QFETCH(int, age);
    QFETCH(bool, withRunning);
    QFETCH(bool, kept);
    QFETCH(bool, timerRuns);

    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    // The clock reads "now" through a reference, so changing the variable moves the server's time
    // without any waiting.
    server.SetClock([&now] { return now; });

    // State 4 counts as finished and state 1 as running. The event carries no time; the check
    // below shows that the server stamps completed_timestamp from its own clock.
    Feed(server, Event("event_async_req_status", {{"id", "done"}, {"state", 4}}));
    if (withRunning)
        Feed(server, Event("event_async_req_status", {{"id", "running"}, {"state", 1}}));
    QCOMPARE(server.GetAsyncRequests().value("done").value("completed_timestamp").toUInt(), 1700000000u);
    QVERIFY(server.IsAsyncCleanupRunning());

    now = now.addSecs(age);
    // Calls the timer's slot directly by name instead of waiting for the timer. invokeMethod
    // returns false if there is no such slot, so a renamed one fails here.
    QVERIFY(QMetaObject::invokeMethod(&server, "onAsyncReqCleanupTimer"));
    QCOMPARE(server.GetAsyncRequests().contains("done"), kept);
    QCOMPARE(server.GetAsyncRequests().contains("running"), withRunning);
    QCOMPARE(server.IsAsyncCleanupRunning(), timerRuns);
    const QString log = panelText(DiagnosticLog::ChannelGeneral);
    // The logged total is what remains after the removal: 1 with the running request, otherwise 0.
    // If nothing was removed, the line must be absent.
    QCOMPARE(log.contains(QStringLiteral("Async req removed. Total: %1").arg(withRunning ? 1 : 0)), !kept);

    // A running request is never removed, however old.
    now = now.addSecs(1000);
    QVERIFY(QMetaObject::invokeMethod(&server, "onAsyncReqCleanupTimer"));
    QCOMPARE(server.GetAsyncRequests().contains("running"), withRunning);
}

TAVELO_TEST_MAIN(TestServerQueries)
#include "tst_serverqueries.moc"

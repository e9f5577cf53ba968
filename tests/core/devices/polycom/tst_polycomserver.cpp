// The Polycom integration's thread against the fake desk phone
// (tools/fakephone): the connection attempt with its time-outs, the
// phone's refusal of the credential, the switch to https, the listener's
// checks of the sender, and the calls store rebuilt from the phone's events.

#include "core/devices/polycom/polycomserver.h"
#include "core/base/settings.h"
#include "core/base/tlstrust.h"
#include "tests/kit/fakepolycomphone.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/kit/threadposts.h"

// std
#include <algorithm>
#include <memory>
#include <vector>

// Qt
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

/// Listens on a port other than `other` and holds it while `holder` lives:
/// what the phone posts there is taken and never read. A port merely free
/// when asked could be the integration's own listener's (not bound yet) or
/// be taken by another program before the phone posts.
int SilentPort(QTcpServer &holder, int other)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (holder.listen(QHostAddress::LocalHost, 0) && holder.serverPort() != other)
            return holder.serverPort();
        holder.close();
    }
    return 0;
}

/// Posts raw bytes to the listener from a loopback address; the reply bytes
/// (if any) before the listener closed the connection.
QByteArray PostFrom(const QString &from, int port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(3000))
        return "no connection: " + socket.errorString().toLatin1();
    socket.write(request);
    socket.waitForBytesWritten(1000);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    return reply;
}

QByteArray HttpPost(const QByteArray &body)
{
    return "POST /notification HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray CallEvent(const QString &mac, const QString &lines)
{
    return QStringLiteral("<PolycomIPPhone><CallStateChangeEvent><MACAddress>%1</MACAddress>%2"
                          "</CallStateChangeEvent></PolycomIPPhone>")
        .arg(mac, lines)
        .toLatin1();
}

QString CallInfo(const QString &reference, const QString &index, const QString &state, const QString &remote)
{
    return QStringLiteral("<CallInfo><CallType>Outgoing</CallType><UIAppearanceIndex>%1</UIAppearanceIndex>"
                          "<CallReference>%2</CallReference><CallingPartyDirNum>sip:101@pbx</CallingPartyDirNum>"
                          "<CalledPartyDirNum>%3</CalledPartyDirNum><CallState>%4</CallState></CallInfo>")
        .arg(index, reference, remote, state);
}

QString Line(int key, const QString &account, const QString &calls)
{
    return QStringLiteral("<CallLineInfo><LineKeyNum>%1</LineKeyNum><LineDirNum>%2</LineDirNum>%3</CallLineInfo>")
        .arg(key)
        .arg(account, calls);
}

} // namespace

class TestPolycomServer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectsWithTheDeviceInformation();
    void connectAttemptsTimeOutTwiceThenStop();
    void refusedCredentialLeavesItDisconnected();
    void phoneWithoutHttpIsReachedOverHttps();
    void foreignSenderIsRefused();
    void hostileRequestsFromThePhoneAreCutShort();
    void openConnectionsAreBoundedExactly();
    void eventsRebuildTheCallsStore();
    void lateDeviceInformationStillReportsConnected();
    void repeatedActionWithinThreeSecondsIsIgnored();
    void consultationMarkOnlyForTheTargetWithinThreeSeconds();
    void stopEmptiesTheStoreSilently();

private:
    /// Starts the thread and connects it to the fake phone as account 101.
    bool Connected();
    void Connect(const QString &ip = QStringLiteral("127.0.0.1"));
    QStringList Log() const { return m_log; }
    bool LogHas(const QString &line) const { return m_log.contains(line); }

    testkit::FakePolycomPhone m_phone;
    std::unique_ptr<PolycomServer> m_server;
    /// What the integration announced, in order, delivered to this thread
    /// like to `Phone`: "name(argument)"; its log lines too.
    struct Announcements {
        QStringList all;
        int mark = 0;
        int Count(const QString &name) const { return Texts(name).size(); }
        QStringList Texts(const QString &name) const
        {
            QStringList found;
            for (const QString &text : all) {
                if (text.startsWith(name + QLatin1Char('(')))
                    found << text;
            }
            return found;
        }
        void Mark() { mark = all.size(); }
        /// Waits until what the integration's thread announced so far has come.
        static bool Settle(QObject *server) { return testkit::WaitForPostsFrom(server); }
        QStringList TextsSinceMark() const { return all.mid(mark); }
    };
    std::unique_ptr<Announcements> m_signals;
    /// The receiving end of the announcements; gone at cleanup with what is still queued.
    std::unique_ptr<QObject> m_scope;
    QStringList m_log;
    int m_port = 0;
};

void TestPolycomServer::initTestCase()
{
    QVERIFY(m_phone.Start());
}

void TestPolycomServer::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_phone.ConfigureClient();
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::PbxSimulator::CertificateFolder() + "/ca.crt");
    QVERIFY(m_phone.Control({{"cmd", "reset"}}).value("ok").toBool());
    m_port = FreePort();
    SetSettingsValue(QStringLiteral("polycom_port"), m_port);
    QVERIFY(m_phone.SetListener(m_port));
    QVERIFY(m_phone.Set({{"credential", "wendel"}, {"http", true}, {"https", true}, {"lines", "Line1:100,Line2:101"}}));
    m_server = std::make_unique<PolycomServer>();
    m_log.clear();
    m_signals = std::make_unique<Announcements>();
    m_scope = std::make_unique<QObject>();
    QObject *scope = m_scope.get();
    Announcements *seen = m_signals.get();
    PolycomServer *server = m_server.get();
    connect(server, &PolycomServer::log, scope, [this, seen](const QString &line) {
        m_log << line;
        seen->all << QStringLiteral("log(%1)").arg(line);
    });
    connect(server, &PolycomServer::connectionStarted, scope, [seen] { seen->all << "connectionStarted()"; });
    connect(server, &PolycomServer::callsChanged, scope, [seen] { seen->all << "callsChanged()"; });
    connect(server, &PolycomServer::connectionFailed, scope,
            [seen](const QString &reason) { seen->all << QStringLiteral("connectionFailed(%1)").arg(reason); });
    connect(server, &PolycomServer::authenticationSucceded, scope,
            [seen](const QString &text) { seen->all << QStringLiteral("authenticationSucceded(%1)").arg(text); });
}

void TestPolycomServer::cleanup()
{
    if (m_server) {
        m_server->quit();
        QVERIFY(m_server->wait(5000));
    }
    m_scope.reset();
    m_signals.reset();
    m_server.reset();
}

void TestPolycomServer::Connect(const QString &ip)
{
    PolycomServer *server = m_server.get();
    QMetaObject::invokeMethod(
        server, [server, ip] { server->Connect(ip, QStringLiteral("101"), QStringLiteral("sip-secret")); },
        Qt::QueuedConnection);
}

bool TestPolycomServer::Connected()
{
    m_server->start();
    Connect();
    QElapsedTimer timer;
    timer.start();
    while (!m_server->IsConnected() && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(20);
    return m_server->IsConnected();
}

void TestPolycomServer::connectsWithTheDeviceInformation()
{
    QVERIFY(Connected());
    QTRY_COMPARE(m_signals->Texts(QStringLiteral("authenticationSucceded")),
                 QStringList{"authenticationSucceded(VVX 411 (MAC: 0004F2A1B2C3))"});
    QCOMPARE(m_signals->Count(QStringLiteral("connectionStarted")), 1);
    QTRY_VERIFY(LogHas("Connected to Polycom model VVX 411. MAC address: 0004F2A1B2C3. Paired account line: 2"));
    const QStringList expected{"Connecting to Polycom on: 127.0.0.1", "Connecting...", "Get device information...",
                               "Processing device information...", "Connected"};
    QStringList seen;
    for (const QString &line : Log()) {
        if (expected.contains(line))
            seen << line;
    }
    QCOMPARE(seen, expected);
    // The credential never reaches the log; the phone asked for it (Digest).
    for (const QString &line : Log())
        QVERIFY2(!line.contains("wendel"), qPrintable(line));
    const QVariantList requests = m_phone.State().value("requests").toList();
    QVERIFY(!requests.isEmpty());
    const QVariantMap last = requests.last().toMap();
    QCOMPARE(last.value("path").toString(), QStringLiteral("/polling/deviceHandler"));
    QVERIFY(last.value("headers").toMap().value("authorization").toString().startsWith("Digest "));
    QCOMPARE(last.value("headers").toMap().value("user-agent").toString(), QStringLiteral("Tavelo"));

    // A second Connect changes nothing.
    m_signals->Mark();
    Connect(QStringLiteral("127.0.0.9"));
    QTest::qWait(200);
    QVERIFY(!LogHas("Connecting to Polycom on: 127.0.0.9"));
    QVERIFY(m_server->IsConnected());

    // Dialling goes out on the paired line.
    QMetaObject::invokeMethod(m_server.get(), "Call", Qt::QueuedConnection, Q_ARG(QString, "5550100"));
    QTRY_COMPARE(m_phone.Scripts(), QStringList{"Tel://5550100;Line2\n"});
    // A number that is not one never reaches the phone.
    QMetaObject::invokeMethod(m_server.get(), "Call", Qt::QueuedConnection, Q_ARG(QString, "555\nKey:SoftKey2"));
    QMetaObject::invokeMethod(m_server.get(), "SendDTMF", Qt::QueuedConnection, Q_ARG(QString, "1#*"));
    QTRY_COMPARE(m_phone.Scripts().size(), 2);
    QCOMPARE(m_phone.Scripts().last(), QStringLiteral("Key:DialPad1\nKey:DialPadPound\nKey:DialPadStar\n"));
}

void TestPolycomServer::connectAttemptsTimeOutTwiceThenStop()
{
    // The phone answers the request but its posts reach nobody who reads them.
    QTcpServer silent;
    const int silentPort = SilentPort(silent, m_port);
    QVERIFY(silentPort > 0);
    QVERIFY(m_phone.SetListener(silentPort));
    m_server->SetTimerIntervals(300, 600);
    m_server->start();
    Connect();
    QTRY_COMPARE_WITH_TIMEOUT(m_signals->Count(QStringLiteral("connectionFailed")), 2, 5000);
    QCOMPARE(m_signals->Texts(QStringLiteral("connectionFailed")).first(),
             QStringLiteral("connectionFailed(Connection timeout)"));
    QCOMPARE(m_signals->Count(QStringLiteral("connectionStarted")), 2);
    QTest::qWait(1500);
    QCOMPARE(m_signals->Count(QStringLiteral("connectionFailed")), 2);
    QCOMPARE(m_server->GetConnectionState(), int(PolycomServer::Disconnected));
    QCOMPARE(m_signals->Count(QStringLiteral("authenticationSucceded")), 0);
}

void TestPolycomServer::refusedCredentialLeavesItDisconnected()
{
    QVERIFY(m_phone.Set({{"credential", "other"}}));
    m_server->SetTimerIntervals(1500, 60000);
    m_server->start();
    Connect();
    // Refused over http, then over https: Disconnected at once, and the
    // attempt's time-out reports the failure.
    QTRY_VERIFY(std::any_of(m_log.begin(), m_log.end(), [](const QString &l) {
        return l.startsWith("HTTP request failed with error: ") && l.endsWith(".\nTrying HTTPS");
    }));
    QTRY_COMPARE(m_server->GetConnectionState(), int(PolycomServer::Disconnected));
    QTRY_COMPARE_WITH_TIMEOUT(m_signals->Count(QStringLiteral("connectionFailed")), 1, 5000);
    QCOMPARE(m_server->GetConnectionState(), int(PolycomServer::Disconnected));
    QCOMPARE(m_signals->Count(QStringLiteral("authenticationSucceded")), 0);
}

void TestPolycomServer::phoneWithoutHttpIsReachedOverHttps()
{
    QVERIFY(m_phone.Set({{"http", false}}));
    QVERIFY(Connected());
    QVERIFY(std::any_of(m_log.begin(), m_log.end(), [](const QString &l) {
        return l.startsWith("HTTP request failed with error: ") && l.endsWith(".\nTrying HTTPS");
    }));
    // Every later request goes over https, pushes too.
    QMetaObject::invokeMethod(m_server.get(), "SendDTMF", Qt::QueuedConnection, Q_ARG(QString, "5"));
    QTRY_COMPARE(m_phone.Scripts(), QStringList{"Key:DialPad5\n"});
    const QVariantList requests = m_phone.State().value("requests").toList();
    QCOMPARE(requests.last().toMap().value("scheme").toString(), QStringLiteral("https"));
    QCOMPARE(requests.last().toMap().value("path").toString(), QStringLiteral("/push"));
    QCOMPARE(requests.last().toMap().value("headers").toMap().value("content-type").toString(),
             QStringLiteral("application/x-com-polycom-spipx"));
    QCOMPARE(requests.last().toMap().value("body").toString(),
             QStringLiteral("<PolycomIPPhone><Data priority=\"critical\">Key:DialPad5\n</Data></PolycomIPPhone>"));
}

void TestPolycomServer::foreignSenderIsRefused()
{
    QVERIFY(Connected());
    m_phone.Ring(QStringLiteral("5550100"), QString(), 2);
    QTRY_COMPARE(m_server->GetPolycomCalls().size(), 1);

    // The same phone state posted from 127.0.0.2: closed at once, nothing kept.
    QVERIFY(m_phone.Control({{"cmd", "remote_hangup"}, {"reference", m_server->GetPolycomCalls().first().GetUID()}})
                .value("ok")
                .toBool());
    QTRY_COMPARE(m_server->GetPolycomCalls().size(), 0);
    m_phone.Ring(QStringLiteral("5550101"), QString(), 2);
    QTRY_COMPARE(m_server->GetPolycomCalls().size(), 1);
    // Its announcement is on its way to this thread.
    QVERIFY(m_signals->Settle(m_server.get()));
    const int changes = m_signals->Count(QStringLiteral("callsChanged"));
    const QByteArray empty = CallEvent(QStringLiteral("0004F2A1B2C3"), Line(2, QStringLiteral("101"), QString()));
    QCOMPARE(PostFrom(QStringLiteral("127.0.0.2"), m_port, HttpPost(empty)), QByteArray());
    QTRY_VERIFY(LogHas(QStringLiteral("WARNING: Refused a connection from 127.0.0.2: not the configured phone.")));
    QTest::qWait(100);
    QCOMPARE(m_server->GetPolycomCalls().size(), 1);
    QCOMPARE(m_signals->Count(QStringLiteral("callsChanged")), changes);

    // From the phone's address, a foreign MAC is ignored with its warning.
    PostFrom(QStringLiteral("127.0.0.1"), m_port, HttpPost(CallEvent(QStringLiteral("AABBCCDDEEFF"), QString())));
    QTRY_VERIFY(
        LogHas(QStringLiteral("WARNING: Got incoming data from non-paired device (IP: 127.0.0.1, MAC: AABBCCDDEEFF). "
                              "Ignoring...")));
    QCOMPARE(m_server->GetPolycomCalls().size(), 1);

    // A request past the size bound is cut off unprocessed.
    const QByteArray huge = "POST / HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + QByteArray(300 * 1024, 'x');
    PostFrom(QStringLiteral("127.0.0.1"), m_port, huge);
    QTRY_VERIFY(LogHas(QStringLiteral("WARNING: Request from 127.0.0.1 is too large. Closing the connection.")));

    // "Expect: 100-continue" is answered before the body; a GET never is.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    QVERIFY(socket.waitForConnected(2000));
    socket.write("POST /notification HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
                 QByteArray::number(empty.size()) + "\r\n\r\n");
    QVERIFY(socket.waitForReadyRead(2000));
    QCOMPARE(socket.readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    socket.write(empty);
    QVERIFY(socket.waitForDisconnected(2000));
    QCOMPARE(socket.readAll(), QByteArray());
    QTRY_COMPARE(m_server->GetPolycomCalls().size(), 0);
    QCOMPARE(PostFrom(QStringLiteral("127.0.0.1"), m_port, "GET /polling HTTP/1.1\r\n\r\n"), QByteArray());
}

void TestPolycomServer::hostileRequestsFromThePhoneAreCutShort()
{
    m_server->SetRequestTimeout(1500);
    QVERIFY(Connected());
    const QString refused = QStringLiteral("WARNING: Request from 127.0.0.1 holds no usable XML document. Closing the "
                                           "connection.");
    const QString slow = QStringLiteral("WARNING: Request from 127.0.0.1 took too long. Closing the connection.");

    // Nesting that would take the DOM parser's recursion off the stack, open
    // or closed, and a body whose NUL stops the text short of its length:
    // each is closed as unusable as soon as its last byte is in.
    const QList<QByteArray> bodies{
        QByteArray("<a>").repeated(25000),
        QByteArray("<a>").repeated(37000) + QByteArray("</a>").repeated(37000),
        QByteArray("<PolycomIPPhone>\0</PolycomIPPhone>", 34),
        "<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\">]><a>&x;&x;</a>",
    };
    int expected = 0;
    for (const QByteArray &body : bodies) {
        QVERIFY(body.size() < HttpMessage::kMaxBodyBytes);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(HttpPost(body));
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 30000);
        ++expected;
        QTRY_COMPARE_WITH_TIMEOUT(m_log.count(refused), expected, 30000);
        QCOMPARE(m_log.count(slow), 0);
    }

    // A connection that never finishes its headers, or its body, is given up.
    for (const QByteArray &part : {QByteArray("POST /notification HTTP/1.1\r\nContent-Le"),
                                   HttpPost("<PolycomIPPhone/>").chopped(3)}) {
        const int before = m_log.count(slow);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(part);
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_log.count(slow), before + 1, 30000);
    }

    // A crowd of open connections: past the bound they are refused at once.
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < PolycomServer::kMaxOpenRequests + 2; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(crowd.back()->waitForConnected(5000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        m_log.contains(QStringLiteral("WARNING: Refused a connection from 127.0.0.1: too many open requests.")), 30000);
    // Until the listener has let every one of them go, by refusal or time limit.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(crowd.begin(), crowd.end(),
                                         [](const std::unique_ptr<QTcpSocket> &socket) {
                                             return socket->state() == QAbstractSocket::UnconnectedState;
                                         }),
                             30000);
    crowd.clear();

    // What the phone names reaches the log escaped, in one line.
    PostFrom(QStringLiteral("127.0.0.1"), m_port,
             HttpPost(CallEvent(QStringLiteral("AA&#13;&#10;WARNING: forged"), QString())));
    QTRY_VERIFY_WITH_TIMEOUT(LogHas(QStringLiteral("WARNING: Got incoming data from non-paired device (IP: 127.0.0.1, "
                                                   "MAC: AA\\r\\nWARNING: forged). Ignoring...")),
                             30000);
    for (const QString &line : Log())
        QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));

    // The listener still serves the phone.
    m_phone.Ring(QStringLiteral("5550100"), QString(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->GetPolycomCalls().size(), 1, 30000);
}

void TestPolycomServer::openConnectionsAreBoundedExactly()
{
    // Connections that hold their place (no request yet, long before their
    // time limit): exactly the bound is taken, one more is refused at once.
    m_server->SetRequestTimeout(120000);
    QVERIFY(Connected());
    // The phone's own posts of the connection are through.
    QTRY_COMPARE(m_signals->Count(QStringLiteral("authenticationSucceded")), 1);
    QVERIFY(m_signals->Settle(m_server.get()));
    const QString refusal = QStringLiteral("WARNING: Refused a connection from 127.0.0.1: too many open requests.");
    const auto closed = [](const std::unique_ptr<QTcpSocket> &socket) {
        return socket->state() == QAbstractSocket::UnconnectedState;
    };
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < PolycomServer::kMaxOpenRequests; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(held.back()->waitForConnected(5000));
    }
    // The listener takes connections in the order they came: one more than
    // the bound is the one refused.
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    QVERIFY(extra.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(LogHas(refusal), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(extra.state(), QAbstractSocket::UnconnectedState, 30000);
    QCOMPARE(m_log.count(refusal), 1);
    QVERIFY(std::none_of(held.begin(), held.end(), closed));
}

void TestPolycomServer::eventsRebuildTheCallsStore()
{
    QVERIFY(Connected());
    bool posted = true;
    auto post = [this, &posted](const QString &lines) {
        posted = false;
        const int before = m_signals->Count(QStringLiteral("callsChanged"));
        const QByteArray reply =
            PostFrom(QStringLiteral("127.0.0.1"), m_port, HttpPost(CallEvent(QStringLiteral("0004f2a1b2c3"), lines)));
        QVERIFY2(reply.isEmpty(), reply.constData());
        QTRY_VERIFY(m_signals->Count(QStringLiteral("callsChanged")) > before);
        posted = true;
    };
    // Two calls on the paired line (MAC in lower case), the second in focus;
    // a call on another account's line is skipped.
    post(Line(1, QStringLiteral("100"), CallInfo("r9", "1", "Connected", "sip:300@pbx")) +
         Line(2, QStringLiteral("101"),
              CallInfo("r1", "1", "CallHold", "sip:201@pbx") + CallInfo("r2", "2*", "Connected", "sip:202@pbx")));
    QVERIFY(posted);
    QVERIFY2(LogHas(QStringLiteral("Skip account: 100")), qPrintable(m_log.join("|")));
    QVERIFY(LogHas(QStringLiteral("Processing account line: 101")));
    QList<PolycomCall> calls = m_server->GetPolycomCalls();
    QCOMPARE(calls.size(), 2);
    for (const PolycomCall &call : calls) {
        QCOMPARE(call.GetLineCallCount(), 2);
        QCOMPARE(call.GetLine(), 2);
        QCOMPARE(call.GetExtension(), QStringLiteral("101"));
    }
    // The focused call takes the keys: holding r2 needs no navigation.
    QMetaObject::invokeMethod(m_server.get(), "ExecutePolycomAction", Qt::QueuedConnection,
                              Q_ARG(Polycom::PolycomAction, Polycom::Hold), Q_ARG(QString, "r2"), Q_ARG(QString, ""),
                              Q_ARG(bool, false));
    QTRY_COMPARE(m_phone.Scripts(), QStringList{"Key:SoftKey1\n"});

    // A call the event no longer lists leaves the store.
    post(Line(2, QStringLiteral("101"), CallInfo("r2", "1*", "CallHold", "sip:202@pbx")));
    QVERIFY(posted);
    calls = m_server->GetPolycomCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().GetUID(), QStringLiteral("r2"));
    QCOMPARE(calls.first().getCallState(), 4);
    QCOMPARE(calls.first().GetLineCallCount(), 1);

    // Only another account's line: the store ends empty, callsChanged all the same.
    post(Line(1, QStringLiteral("100"), CallInfo("r9", "1", "Connected", "sip:300@pbx")));
    QVERIFY(posted);
    QVERIFY(m_server->GetPolycomCalls().isEmpty());
}

void TestPolycomServer::lateDeviceInformationStillReportsConnected()
{
    QTcpServer silent;
    const int silentPort = SilentPort(silent, m_port);
    QVERIFY(silentPort > 0);
    QVERIFY(m_phone.SetListener(silentPort));
    m_server->SetTimerIntervals(200, 60000);
    m_server->start();
    Connect();
    QTRY_COMPARE(m_signals->Count(QStringLiteral("connectionFailed")), 1);
    // The device information arrives after the time-out: connected, and said so.
    QVERIFY(m_phone.SetListener(m_port));
    QVERIFY(m_phone.Control({{"cmd", "device_info"}}).value("ok").toBool());
    QTRY_VERIFY(m_server->IsConnected());
    QTRY_COMPARE(m_signals->Count(QStringLiteral("authenticationSucceded")), 1);
}

void TestPolycomServer::repeatedActionWithinThreeSecondsIsIgnored()
{
    QVERIFY(Connected());
    const QString reference = m_phone.Ring(QStringLiteral("5550100"), QStringLiteral("Carol"), 2);
    QTRY_COMPARE(m_server->GetPolycomCalls().size(), 1);
    QCOMPARE(m_server->GetPolycomCalls().first().GetCallerName(), QStringLiteral("Carol"));
    const auto answer = [this, reference] {
        QMetaObject::invokeMethod(m_server.get(), "ExecutePolycomAction", Qt::QueuedConnection,
                                  Q_ARG(Polycom::PolycomAction, Polycom::Answer), Q_ARG(QString, reference),
                                  Q_ARG(QString, ""), Q_ARG(bool, false));
    };
    answer();
    QTRY_COMPARE(m_phone.Scripts(), QStringList{"Key:SoftKey1\n"});
    answer();
    QTRY_VERIFY(LogHas(
        QStringLiteral("Ignoring user action, already pending same action for call with uid %1...").arg(reference)));
    QTest::qWait(200);
    QCOMPARE(m_phone.Scripts().size(), 1);
}

void TestPolycomServer::consultationMarkOnlyForTheTargetWithinThreeSeconds()
{
    QVERIFY(Connected());
    const auto post = [this](const QString &lines) {
        const int before = m_signals->Count(QStringLiteral("callsChanged"));
        const QByteArray reply =
            PostFrom(QStringLiteral("127.0.0.1"), m_port, HttpPost(CallEvent(QStringLiteral("0004f2a1b2c3"), lines)));
        return reply.isEmpty()
               && QTest::qWaitFor([&] { return m_signals->Count(QStringLiteral("callsChanged")) > before; }, 10000);
    };
    const auto supervised = [this](const QString &reference) {
        for (const PolycomCall &call : m_server->GetPolycomCalls()) {
            if (call.GetUID() == reference)
                return call.IsSupervisedTransferCall() ? 1 : 0;
        }
        return -1;
    };
    QVERIFY(post(Line(2, QStringLiteral("101"), CallInfo("r1", "1*", "Connected", "sip:201@pbx"))));
    QCOMPARE(supervised(QStringLiteral("r1")), 0);

    // The user starts a supervised transfer to 1002 from the client.
    QMetaObject::invokeMethod(m_server.get(), "ExecutePolycomAction", Qt::QueuedConnection,
                              Q_ARG(Polycom::PolycomAction, Polycom::Transfer), Q_ARG(QString, "r1"),
                              Q_ARG(QString, "1002"), Q_ARG(bool, true));
    QTRY_COMPARE(m_phone.Scripts().size(), 1);
    const qint64 pushed = QDateTime::currentSecsSinceEpoch();
    // The fake phone knows no calls of its own: its state after the keys
    // empties the store. The test's events come after it.
    QTRY_VERIFY(m_server->GetPolycomCalls().isEmpty());
    // At once: the new call to 1002 is the consultation, one to 10021 is not.
    QVERIFY(post(Line(2, QStringLiteral("101"),
                      CallInfo("r1", "1", "CallHold", "sip:201@pbx") + CallInfo("r2", "2*", "Setup", "sip:1002@pbx")
                          + CallInfo("r3", "3", "Setup", "sip:10021@pbx"))));
    if (QDateTime::currentSecsSinceEpoch() - pushed <= 2) {
        QCOMPARE(supervised(QStringLiteral("r2")), 1);
        QCOMPARE(supervised(QStringLiteral("r3")), 0);
    }
    // Four seconds after the push a new call to 1002 is an ordinary call.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= pushed + 4, 10000);
    QVERIFY(post(Line(2, QStringLiteral("101"),
                      CallInfo("r1", "1", "CallHold", "sip:201@pbx") + CallInfo("r4", "2*", "Setup", "sip:1002@pbx"))));
    QCOMPARE(supervised(QStringLiteral("r4")), 0);
}

void TestPolycomServer::stopEmptiesTheStoreSilently()
{
    QVERIFY(Connected());
    m_phone.Ring(QStringLiteral("5550100"), QString(), 2);
    QTRY_COMPARE(m_server->GetPolycomCalls().size(), 1);
    QVERIFY(m_signals->Settle(m_server.get()));
    m_signals->Mark();
    m_server->quit();
    QVERIFY(m_server->wait(5000));
    QVERIFY(m_server->GetPolycomCalls().isEmpty());
    QCOMPARE(m_server->GetConnectionState(), int(PolycomServer::Disconnected));
    // What the ended thread sent is all posted by now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(LogHas(QStringLiteral("Disconnected")));
    QCOMPARE(m_signals->TextsSinceMark(), QStringList{"log(Disconnected)"});
    // Started again, it stays disconnected until the next Connect.
    m_server->start();
    QTest::qWait(200);
    QCOMPARE(m_server->GetConnectionState(), int(PolycomServer::Disconnected));
}

TAVELO_TEST_MAIN(TestPolycomServer)
#include "tst_polycomserver.moc"

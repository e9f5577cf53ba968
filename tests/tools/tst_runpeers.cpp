// tools/setup/run-peers.sh: the demo company's three servers (PBX simulator,
// prosody, kamailio) started for a company file on loopback ports, each
// answering in its own protocol, the company's SIP server pointed at the
// run's kamailio, a preferred port in use replaced by a free one, and every
// server stopped again when the script is ended.

#include "core/sip/sipstack.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

// POSIX
#include <signal.h>

using testkit::PeersScript;
using testkit::TestEnvironment;

namespace {

/// What the server on the port answers to the opening of an XMPP stream
/// (a chat server that has just started, on a loaded machine, may take long).
QByteArray XmppGreeting(int port, const QString &domain)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(30000))
        return {};
    socket.write(QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                                "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
                     .arg(domain)
                     .toUtf8());
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.contains("</stream:features>") && timer.elapsed() < 30000) {
        if (socket.waitForReadyRead(500))
            answer += socket.readAll();
    }
    return answer;
}

/// The status line a SIP server answers an OPTIONS request over UDP with.
QByteArray SipStatusLine(int port)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return {};
    const QByteArray request = QStringLiteral("OPTIONS sip:127.0.0.1:%1 SIP/2.0\r\n"
                                              "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bK-peers-1;rport\r\n"
                                              "Max-Forwards: 70\r\n"
                                              "From: <sip:probe@127.0.0.1>;tag=probe\r\n"
                                              "To: <sip:127.0.0.1:%1>\r\n"
                                              "Call-ID: peers-probe-1@127.0.0.1\r\n"
                                              "CSeq: 1 OPTIONS\r\n"
                                              "Content-Length: 0\r\n\r\n")
                                   .arg(port)
                                   .arg(socket.localPort())
                                   .toLatin1();
    for (int attempt = 0; attempt < 3; ++attempt) {
        socket.writeDatagram(request, QHostAddress::LocalHost, static_cast<quint16>(port));
        if (socket.waitForReadyRead(2000)) {
            QByteArray datagram(static_cast<int>(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(datagram.data(), datagram.size());
            return datagram.left(datagram.indexOf("\r\n"));
        }
    }
    return {};
}

} // namespace

class TestRunPeers : public QObject
{
    Q_OBJECT

private slots:
    void serversAnswerAndStop_data();
    void serversAnswerAndStop();
    void portInUseIsReplaced();
    void portTakenAfterItWasFoundFreeIsReplaced_data();
    void portTakenAfterItWasFoundFreeIsReplaced();
    void portInTimeWaitIsTaken();
    void roomAnswersAsThePbxDoes();
    void phoneGoneWithoutAWordIsUnavailable();
    void missingCompanyIsReported();

};

void TestRunPeers::serversAnswerAndStop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("Ctrl-C") << int(SIGINT);
}

void TestRunPeers::serversAnswerAndStop()
{
    QFETCH(int, signal);
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-%1").arg(signal));
    PeersScript peers;
    QVERIFY(peers.Start(state, PeersScript::FreePort(), PeersScript::FreePort(), PeersScript::FreePort()));
    QProcess &script = peers.process();

    const int pbx = peers.Port(QStringLiteral("PBX_PORT"));
    const int chat = peers.Port(QStringLiteral("CHAT_PORT"));
    const int sip = peers.Port(QStringLiteral("SIP_PORT"));
    const int sipTls = peers.Port(QStringLiteral("SIP_TLS_PORT"));
    QVERIFY(pbx > 0 && chat > 0 && sip > 0 && sipTls > 0);
    QCOMPARE(QSet<int>({pbx, chat, sip, sipTls}).size(), 4);
    QVERIFY(QFile::exists(peers.Value(QStringLiteral("CA_FILE"))));

    // Each server speaks its protocol: the simulator accepts the proxy
    // connection, prosody opens a stream for the company's chat domain,
    // kamailio answers SIP.
    QVERIFY(PeersScript::Accepts(pbx));
    QCOMPARE(peers.Value(QStringLiteral("CHAT_DOMAIN")), QStringLiteral("tavelo.test"));
    const QByteArray greeting = XmppGreeting(chat, peers.Value(QStringLiteral("CHAT_DOMAIN")));
    QVERIFY2(greeting.contains("starttls"), greeting.constData());
    QVERIFY2(SipStatusLine(sip).startsWith("SIP/2.0 "), "no SIP answer");
    QVERIFY(PeersScript::Accepts(sipTls));

    // The simulator's company sends the client to this run's registrar.
    QFile company(peers.Value(QStringLiteral("COMPANY_FILE")));
    QVERIFY(company.open(QIODevice::ReadOnly));
    const QJsonObject sipConfig = QJsonDocument::fromJson(company.readAll())
                                      .object()
                                      .value(QStringLiteral("directory"))
                                      .toObject()
                                      .value(QStringLiteral("config"))
                                      .toObject()
                                      .value(QStringLiteral("sip_config"))
                                      .toObject();
    QCOMPARE(sipConfig.value(QStringLiteral("server")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(sipConfig.value(QStringLiteral("udp_port")).toInt(), sip);
    QCOMPARE(sipConfig.value(QStringLiteral("tls_port")).toInt(), sipTls);

    // Ending the script ends all three.
    ::kill(static_cast<pid_t>(script.processId()), signal);
    QVERIFY(script.waitForFinished(20000));
    QVERIFY(!QFile::exists(state + QStringLiteral("/peers.env")));
    // Nothing of the run is left running (a port that still answers could be
    // another program's by now: the run's ports are free for anybody).
    QCOMPARE(peers.ProcessesOfRun(), QStringList());
}

void TestRunPeers::portInUseIsReplaced()
{
    // Something else already listens on the preferred PBX port.
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-busy"));
    PeersScript peers;
    QVERIFY(peers.Start(state, squatter.serverPort(), PeersScript::FreePort(), PeersScript::FreePort()));
    const int pbx = peers.Port(QStringLiteral("PBX_PORT"));
    QVERIFY(pbx > 0);
    QVERIFY(pbx != squatter.serverPort());
    QVERIFY(PeersScript::Accepts(pbx));
    peers.Stop();
    QCOMPARE(peers.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(peers.ProcessesOfRun(), QStringList());
}

namespace {

/// Writes a stand-in for a server's program: its first run takes the port
/// that run is given (a listening TCP or a bound UDP socket, in a process of
/// its own, as another program does between the moment run-peers.sh found the
/// port free and the server's bind), then runs the real program, which finds
/// the port in use. Later runs are the real program's. The port is read from
/// what the script hands the server (the simulator's "--port", prosody's
/// "c2s_ports", kamailio's first UDP "listen"), so a port another program took
/// before the script looked, which the script replaced, is not the one taken.
/// That first run of the server holds a UDP socket of its own besides: a
/// server that went on without its port is still no server on it, though it
/// has a socket and somebody listens on the port.
/// The taking process writes "taken PORT" to `pidFile`.out, or "busy PORT"
/// when another program holds that port for longer than a few seconds (the
/// server then finds it in use as well); its id goes to `pidFile`. It is
/// nobody's child here (a server waits for its children as it ends), and it
/// ends with the test program, however that ends (at the latest after 600 s).
bool WriteTaker(const QString &path, const QString &real, const char *proto, const QString &pidFile)
{
    QFile file(path);
    if (real.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("#!/bin/bash\n"
                              "if [ ! -e '%1' ]; then\n"
                              // The server's arguments in a file: a process of the run is one
                              // whose command line names the run's folder.
                              "  printf '%s\\0' \"$@\" >'%1.args'\n"
                              "  (setsid python3 -c '\n"
                              "import os, re, select, socket, sys, time\n"
                              "owner, proto = int(sys.argv[1]), sys.argv[2]\n"
                              "args = [arg.decode() for arg in sys.stdin.buffer.read().split(b\"\\0\")]\n"
                              "def given_port():\n"
                              "    if \"--port\" in args:\n"
                              "        return int(args[args.index(\"--port\") + 1])\n"
                              "    for flag, pattern in ((\"--config\", r\"c2s_ports = \\{ (\\d+) \\}\"),\n"
                              "                          (\"-f\", r\"listen=udp:127\\.0\\.0\\.1:(\\d+)\")):\n"
                              "        if flag in args:\n"
                              "            with open(args[args.index(flag) + 1]) as config:\n"
                              "                return int(re.search(pattern, config.read()).group(1))\n"
                              "    sys.exit(\"no port in the arguments\")\n"
                              "port = given_port()\n"
                              "kind = socket.SOCK_STREAM if proto == \"tcp\" else socket.SOCK_DGRAM\n"
                              "taker = socket.socket(socket.AF_INET, kind)\n"
                              "deadline = time.monotonic() + 10\n"
                              "while True:\n"
                              "    try:\n"
                              "        taker.bind((\"127.0.0.1\", port))\n"
                              "        if kind == socket.SOCK_STREAM:\n"
                              "            taker.listen(5)\n"
                              "        print(\"taken\", port, flush=True)\n"
                              "        break\n"
                              "    except OSError:\n"
                              "        if time.monotonic() > deadline:\n"
                              "            print(\"busy\", port, flush=True)\n"
                              "            sys.exit(0)\n"
                              "        time.sleep(0.05)\n"
                              "try:\n"
                              "    select.select([os.pidfd_open(owner)], [], [], 600)\n"
                              "except OSError:\n"
                              "    pass\n"
                              "' %2 %3 >'%1.out' 2>&1 <'%1.args' &\n"
                              "  echo $! >'%1')\n"
                              "  for _ in $(seq 1 600); do grep -Eqs '^(taken|busy) ' '%1.out' && break; sleep 0.1; done\n"
                              // A socket of the server's own that is on none of its ports (a
                              // server that goes on without its port may still hold others).
                              "  exec 3<>/dev/udp/127.0.0.1/9\n"
                              "fi\n"
                              "exec '%4' \"$@\"\n")
                   .arg(pidFile, QString::number(QCoreApplication::applicationPid()), QLatin1String(proto), real)
                   .toUtf8());
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

/// The port a stand-in's taker took (or found held by another program).
int TakenPort(const QString &pidFile)
{
    QFile file(pidFile + QStringLiteral(".out"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> words = file.readLine().trimmed().split(' ');
    return words.size() == 2 && (words.at(0) == "taken" || words.at(0) == "busy") ? words.at(1).toInt() : 0;
}

/// Whether the kernel's TCP table holds a row in TIME_WAIT on the local port.
bool InTimeWait(quint16 port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "06")
                return true;
        }
    }
    return false;
}

} // namespace

void TestRunPeers::portInTimeWaitIsTaken()
{
    // A connection to the preferred PBX port that its server closed first
    // leaves a TIME_WAIT row on that port, as a demo run just stopped does.
    quint16 port = 0;
    {
        QTcpServer earlier;
        QVERIFY(earlier.listen(QHostAddress::LocalHost, 0));
        port = earlier.serverPort();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(10000));
        QVERIFY(earlier.waitForNewConnection(30000));
        QTcpSocket *accepted = earlier.nextPendingConnection();
        QVERIFY(accepted);
        accepted->disconnectFromHost();
        // The client sees the server's close and closes its end too.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 30000);
        client.close();
        earlier.close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(InTimeWait(port), 30000);

    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-time-wait"));
    PeersScript peers;
    QVERIFY(peers.Start(state, port, PeersScript::FreePort(), PeersScript::FreePort()));
    QCOMPARE(peers.Port(QStringLiteral("PBX_PORT")), int(port));
    const QString said = QString::fromLocal8Bit(peers.process().readAllStandardError());
    // (Another program may have taken one of the other free ports meanwhile,
    // which the script replaces; the PBX port in TIME_WAIT is not one of them.)
    QVERIFY2(!said.contains(QStringLiteral("the PBX port %1 is in use").arg(port)), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("the PBX port %1 was taken").arg(port)), qPrintable(said));
    QVERIFY(PeersScript::Accepts(port));
    peers.Stop();
}

void TestRunPeers::portTakenAfterItWasFoundFreeIsReplaced_data()
{
    QTest::addColumn<bool>("heldBefore");
    QTest::newRow("the asked ports free") << false;
    // Another program holds the asked PBX and chat ports before the script
    // looks: the script hands out the next ones, and those are taken after.
    QTest::newRow("the asked ports held before") << true;
}

void TestRunPeers::portTakenAfterItWasFoundFreeIsReplaced()
{
    // Each server's port is taken by another program after the script found
    // it free: the simulator and kamailio end ("in use"), prosody goes on
    // without it. None of them counts as up on a port it does not hold;
    // each starts again on the next free ports.
    QFETCH(bool, heldBefore);
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-taken"));
    const QString bin = TestEnvironment::NewFolder(QStringLiteral("peers-taken-bin"));
    const QString build = TestEnvironment::NewFolder(QStringLiteral("peers-taken-build"));
    QVERIFY(QDir().mkpath(build + QStringLiteral("/tools/pbxsim")));
    const int pbx = PeersScript::FreePort();
    const int chat = PeersScript::FreePort();
    const int sip = PeersScript::FreePort();
    const QStringList takers{bin + QStringLiteral("/pbx.pid"), bin + QStringLiteral("/chat.pid"),
                             bin + QStringLiteral("/sip.pid")};
    QVERIFY(WriteTaker(build + QStringLiteral("/tools/pbxsim/pbxsim"),
                       QString::fromLocal8Bit(qgetenv("TAVELO_BUILD_DIR")) + QStringLiteral("/tools/pbxsim/pbxsim"),
                       "tcp", takers.at(0)));
    QVERIFY(WriteTaker(bin + QStringLiteral("/prosody"), QStandardPaths::findExecutable(QStringLiteral("prosody")), "tcp",
                       takers.at(1)));
    QVERIFY(WriteTaker(bin + QStringLiteral("/kamailio"), QStandardPaths::findExecutable(QStringLiteral("kamailio")),
                       "udp", takers.at(2)));
    const auto endTakers = qScopeGuard([&takers] {
        for (const QString &pidFile : takers) {
            QFile file(pidFile);
            const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
            if (pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    });

    QTcpServer heldPbx;
    QTcpServer heldChat;
    if (heldBefore) {
        // (A port another program took meanwhile is held all the same.)
        heldPbx.listen(QHostAddress::LocalHost, static_cast<quint16>(pbx));
        heldChat.listen(QHostAddress::LocalHost, static_cast<quint16>(chat));
    }
    PeersScript peers;
    peers.SetBuildDir(build);
    peers.SetEnvironment(QStringLiteral("PATH"), bin + QLatin1Char(':') + QString::fromLocal8Bit(qgetenv("PATH")));
    QVERIFY2(peers.Start(state, pbx, chat, sip), qPrintable(peers.Errors()));
    const QString said = QString::fromLocal8Bit(peers.process().readAllStandardError());
    for (const QString &pidFile : takers)
        QVERIFY2(QFile::exists(pidFile), qPrintable(pidFile + QLatin1Char('\n') + said));
    // The ports the servers were first given: the ones asked for, or the next
    // free ones where another program held those when the script looked.
    const int takenPbx = TakenPort(takers.at(0));
    const int takenChat = TakenPort(takers.at(1));
    const int takenSip = TakenPort(takers.at(2));
    QVERIFY2(takenPbx >= pbx && takenChat >= chat && takenSip >= sip, qPrintable(said));
    if (heldBefore)
        QVERIFY2(takenPbx != pbx && takenChat != chat, qPrintable(said));
    const int newPbx = peers.Port(QStringLiteral("PBX_PORT"));
    const int newChat = peers.Port(QStringLiteral("CHAT_PORT"));
    const int newSip = peers.Port(QStringLiteral("SIP_PORT"));
    QVERIFY2(newPbx > 0 && newPbx != takenPbx, qPrintable(said));
    QVERIFY2(newChat > 0 && newChat != takenChat, qPrintable(said));
    QVERIFY2(newSip > 0 && newSip != takenSip, qPrintable(said));
    // (Another program on the machine may take a next port too: that one is replaced as well.)
    QVERIFY2(said.contains(QStringLiteral("the PBX port %1 was taken meanwhile; this run takes ").arg(takenPbx)),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("the chat port %1 was taken meanwhile; this run takes ").arg(takenChat)),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("a SIP port from %1 was taken meanwhile; this run takes ").arg(takenSip)),
             qPrintable(said));

    // Each server answers in its own protocol on the port the run names; the
    // simulator's company names the SIP server's new ports.
    QVERIFY(PeersScript::Accepts(newPbx));
    const QByteArray greeting = XmppGreeting(newChat, peers.Value(QStringLiteral("CHAT_DOMAIN")));
    QVERIFY2(greeting.contains("starttls"), greeting.constData());
    QVERIFY2(SipStatusLine(newSip).startsWith("SIP/2.0 "), "no SIP answer");
    QFile company(peers.Value(QStringLiteral("COMPANY_FILE")));
    QVERIFY(company.open(QIODevice::ReadOnly));
    const QJsonObject sipConfig = QJsonDocument::fromJson(company.readAll())
                                      .object()
                                      .value(QStringLiteral("directory"))
                                      .toObject()
                                      .value(QStringLiteral("config"))
                                      .toObject()
                                      .value(QStringLiteral("sip_config"))
                                      .toObject();
    QCOMPARE(sipConfig.value(QStringLiteral("udp_port")).toInt(), newSip);
    QCOMPARE(sipConfig.value(QStringLiteral("tls_port")).toInt(), peers.Port(QStringLiteral("SIP_TLS_PORT")));

    // The servers that found their ports taken are gone with the run.
    peers.Stop();
    QCOMPARE(peers.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(peers.ProcessesOfRun(), QStringList());
}

namespace {

/// The answer to a command on the simulator's control port (default "calls":
/// the live calls and conferences).
QJsonObject LiveCalls(int controlPort, const QByteArray &command = "{\"cmd\":\"calls\"}")
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(controlPort));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(command + '\n');
    QElapsedTimer timer;
    timer.start();
    while (!socket.canReadLine() && timer.elapsed() < 10000)
        socket.waitForReadyRead(200);
    return QJsonDocument::fromJson(socket.readLine()).object();
}

/// The numbers of the members of the running conference of the room.
QStringList RoomMembers(int controlPort, const QString &room)
{
    QStringList members;
    for (const QJsonValue &conference : LiveCalls(controlPort).value(QStringLiteral("conferences")).toArray()) {
        if (conference.toObject().value(QStringLiteral("number")).toString() != room)
            continue;
        for (const QJsonValue &member : conference.toObject().value(QStringLiteral("participants")).toArray())
            members.append(member.toObject().value(QStringLiteral("cid")).toString());
    }
    return members;
}

/// What the servers of a run logged of the requests and calls (for a failure's message).
QByteArray LogTails(const QString &state)
{
    QByteArray tails;
    for (const char *name : {"kamailio.log", "pbxsim.log", "rooms.log"}) {
        QFile log(state + QLatin1Char('/') + QLatin1String(name));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.contains("REQ ") || line.contains("sip server") || line.contains("ERROR") ||
                QByteArray(name) == "rooms.log")
                tails += line.right(200) + '\n';
        }
    }
    return tails.right(6000);
}

} // namespace

void TestRunPeers::roomAnswersAsThePbxDoes()
{
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-room"));
    PeersScript peers;
    QVERIFY2(peers.Start(state, PeersScript::FreePort(), PeersScript::FreePort(), PeersScript::FreePort()),
             qPrintable(peers.Errors()));
    const int control = peers.Port(QStringLiteral("PBX_CONTROL_PORT"));
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(peers.Port(QStringLiteral("SIP_PORT")));
    // The demo user's softphone.
    testkit::SipPeer phone;
    QVERIFY(phone.Start(QStringLiteral("100"), QStringLiteral("demo-sip-100"), proxy));

    // The room "Board Room" (800) answers, its sound comes back, and the PBX
    // has the caller in the room's conference.
    const int call = phone.Dial(QStringLiteral("800"));
    QVERIFY(call >= 0);
    QVERIFY2(testkit::SipPeer::WaitFor([&] {
                 const SipStack::CallInfo info = phone.stack().GetCallInfo(call);
                 return info.inviteState == 5 && info.mediaState == 1 && info.audioPacketsReceived > 20;
             }, 30000),
             qPrintable(phone.events.join(QLatin1Char(','))));
    QVERIFY2(testkit::SipPeer::WaitFor(
                 [&] { return RoomMembers(control, QStringLiteral("800")) == QStringList{"100"}; }, 30000),
             LogTails(state).constData());

    // Leaving it: the conference has nobody left.
    QVERIFY(phone.stack().Hangup(call));
    QVERIFY2(testkit::SipPeer::WaitFor([&] { return RoomMembers(control, QStringLiteral("800")).isEmpty(); }, 30000),
             LogTails(state).constData());

    // A number that is neither a room nor a registered phone is still not found.
    const int nowhere = phone.Dial(QStringLiteral("899"));
    QVERIFY(nowhere >= 0);
    QVERIFY(testkit::SipPeer::WaitFor([&] { return phone.endCodes.value(nowhere) == 404; }, 30000));
    phone.Stop();
    peers.Stop();
}

void TestRunPeers::phoneGoneWithoutAWordIsUnavailable()
{
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-expiry"));
    PeersScript peers;
    QVERIFY2(peers.Start(state, PeersScript::FreePort(), PeersScript::FreePort(), PeersScript::FreePort()),
             qPrintable(peers.Errors()));
    const int control = peers.Port(QStringLiteral("PBX_CONTROL_PORT"));
    auto hintOf = [&](const char *extension) {
        return LiveCalls(control, "{\"cmd\":\"hints\"}").value(QStringLiteral("hints")).toObject().value(
            QLatin1String(extension)).toInt(-1);
    };
    QCOMPARE(hintOf("107"), 4);

    // Emma's phone registers for five seconds and is never heard of again
    // (a phone switched off, a client that crashed): no REGISTER ends it.
    const QString scenario = state + QStringLiteral("/register.xml");
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray request = "REGISTER sip:[remote_ip]:[remote_port] SIP/2.0\n"
                               "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
                               "From: <sip:107@[remote_ip]>;tag=[call_number]\n"
                               "To: <sip:107@[remote_ip]>\n"
                               "Call-ID: [call_id]\n"
                               "CSeq: %1 REGISTER\n"
                               "Contact: <sip:107@[local_ip]:[local_port]>\n"
                               "%2"
                               "Expires: 5\n"
                               "Max-Forwards: 70\n"
                               "Content-Length: 0\n\n";
    file.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"register\">\n"
               "<send retrans=\"500\"><![CDATA[\n" +
               QByteArray(request).replace("%1", "1").replace("%2", "") +
               "]]></send>\n<recv response=\"401\" auth=\"true\"/>\n<send retrans=\"500\"><![CDATA[\n" +
               QByteArray(request).replace("%1", "2").replace("%2",
                                                              "[authentication username=107 password=demo-sip-107]\n") +
               "]]></send>\n<recv response=\"200\"/>\n</scenario>\n");
    file.close();
    QProcess phone;
    phone.start(QStringLiteral("sipp"),
                {QStringLiteral("-sf"), scenario, QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-i"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(PeersScript::FreePort()),
                 QStringLiteral("-nostdin"), QStringLiteral("-timeout"), QStringLiteral("30s"),
                 QStringLiteral("127.0.0.1:%1").arg(peers.Port(QStringLiteral("SIP_PORT")))});
    QVERIFY(phone.waitForStarted(10000));
    QVERIFY(phone.waitForFinished(60000));
    QCOMPARE(phone.exitCode(), 0);
    QVERIFY2(testkit::SipPeer::WaitFor([&] { return hintOf("107") == 0; }, 30000), LogTails(state).constData());
    // Once the registration has expired, the PBX shows her unavailable.
    QVERIFY2(testkit::SipPeer::WaitFor([&] { return hintOf("107") == 4; }, 60000), LogTails(state).constData());
    peers.Stop();
}

void TestRunPeers::missingCompanyIsReported()
{
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-none"));
    PeersScript peers;
    QVERIFY(!peers.Start(state, PeersScript::FreePort(), PeersScript::FreePort(), PeersScript::FreePort(), state + QStringLiteral("/no-such-company.json")));
    QVERIFY(peers.process().state() == QProcess::NotRunning || peers.process().waitForFinished(10000));
    QVERIFY(peers.process().exitCode() != 0);
    QVERIFY2(peers.Errors().contains(QStringLiteral("no company file")), qPrintable(peers.Errors()));
}

TAVELO_TEST_MAIN(TestRunPeers)
#include "tst_runpeers.moc"

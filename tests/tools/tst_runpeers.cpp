// tools/setup/run-peers.sh: the demo company's three servers (PBX simulator,
// prosody, kamailio) started for a company file on loopback ports, each
// answering in its own protocol, the company's SIP server pointed at the
// run's kamailio, a preferred port in use replaced by a free one, and every
// server stopped again when the script is ended.

#include "tests/kit/peersscript.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

// POSIX
#include <signal.h>

using testkit::PeersScript;
using testkit::TestEnvironment;

namespace {

/// What the server on the port answers to the opening of an XMPP stream.
QByteArray XmppGreeting(int port, const QString &domain)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                                "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
                     .arg(domain)
                     .toUtf8());
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.contains("</stream:features>") && timer.elapsed() < 5000) {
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
    for (int port : {pbx, chat, sip, sipTls})
        QVERIFY2(!PeersScript::Accepts(port), qPrintable(QString::number(port)));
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
    QVERIFY(!PeersScript::Accepts(pbx));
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

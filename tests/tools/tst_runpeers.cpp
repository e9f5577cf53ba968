// tools/setup/run-peers.sh: the demo company's three servers (PBX simulator,
// prosody, kamailio) started for a company file on loopback ports, each
// answering in its own protocol, the company's SIP server pointed at the
// run's kamailio, a preferred port in use replaced by a free one, and every
// server stopped again when the script is ended.

#include "tests/kit/childprocess.h"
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

using testkit::TestEnvironment;

namespace {

int FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QMap<QString, QString> ReadEnvFile(const QString &path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

/// Whether something accepts TCP connections on the port.
bool Accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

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

private:
    /// Starts the script for the demo company with these preferred ports;
    /// true once it printed its ready line.
    bool Start(QProcess &script, const QString &state, int pbx, int chat, int sip,
               const QString &company = QString());

    /// What the script wrote on its error output when it did not get ready.
    QString m_errors;
};

bool TestRunPeers::Start(QProcess &script, const QString &state, int pbx, int chat, int sip, const QString &company)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVELO_DEMO_PORT"), QString::number(pbx));
    env.insert(QStringLiteral("TAVELO_DEMO_CHAT_PORT"), QString::number(chat));
    env.insert(QStringLiteral("TAVELO_DEMO_SIP_PORT"), QString::number(sip));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/setup/run-peers.sh"),
                          QString::fromLocal8Bit(qgetenv("TAVELO_BUILD_DIR")), state};
    if (!company.isEmpty())
        arguments << company;
    script.start(QStringLiteral("bash"), arguments);
    if (!script.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 60000 && script.state() == QProcess::Running) {
        script.waitForReadyRead(200);
        out += script.readAllStandardOutput();
        if (out.contains("PEERS READY\n"))
            return true;
    }
    script.waitForFinished(2000);
    m_errors = QString::fromLocal8Bit(script.readAllStandardError());
    qWarning().noquote() << "run-peers.sh did not report ready:" << m_errors;
    return false;
}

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
    QProcess script;
    QVERIFY(Start(script, state, FreePort(), FreePort(), FreePort()));

    const QMap<QString, QString> env = ReadEnvFile(state + QStringLiteral("/peers.env"));
    const int pbx = env.value(QStringLiteral("PBX_PORT")).toInt();
    const int chat = env.value(QStringLiteral("CHAT_PORT")).toInt();
    const int sip = env.value(QStringLiteral("SIP_PORT")).toInt();
    const int sipTls = env.value(QStringLiteral("SIP_TLS_PORT")).toInt();
    QVERIFY(pbx > 0 && chat > 0 && sip > 0 && sipTls > 0);
    QCOMPARE(QSet<int>({pbx, chat, sip, sipTls}).size(), 4);
    QVERIFY(QFile::exists(env.value(QStringLiteral("CA_FILE"))));

    // Each server speaks its protocol: the simulator accepts the proxy
    // connection, prosody opens a stream for the company's chat domain,
    // kamailio answers SIP.
    QVERIFY(Accepts(pbx));
    QCOMPARE(env.value(QStringLiteral("CHAT_DOMAIN")), QStringLiteral("tavelo.test"));
    const QByteArray greeting = XmppGreeting(chat, env.value(QStringLiteral("CHAT_DOMAIN")));
    QVERIFY2(greeting.contains("starttls"), greeting.constData());
    QVERIFY2(SipStatusLine(sip).startsWith("SIP/2.0 "), "no SIP answer");
    QVERIFY(Accepts(sipTls));

    // The simulator's company sends the client to this run's registrar.
    QFile company(env.value(QStringLiteral("COMPANY_FILE")));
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
        QVERIFY2(!Accepts(port), qPrintable(QString::number(port)));
}

void TestRunPeers::portInUseIsReplaced()
{
    // Something else already listens on the preferred PBX port.
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-busy"));
    QProcess script;
    QVERIFY(Start(script, state, squatter.serverPort(), FreePort(), FreePort()));
    const QMap<QString, QString> env = ReadEnvFile(state + QStringLiteral("/peers.env"));
    const int pbx = env.value(QStringLiteral("PBX_PORT")).toInt();
    QVERIFY(pbx > 0);
    QVERIFY(pbx != squatter.serverPort());
    QVERIFY(Accepts(pbx));
    testkit::StopChildProcess(script, 20000);
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QVERIFY(!Accepts(pbx));
}

void TestRunPeers::missingCompanyIsReported()
{
    const QString state = TestEnvironment::NewFolder(QStringLiteral("peers-none"));
    QProcess script;
    QVERIFY(!Start(script, state, FreePort(), FreePort(), FreePort(), state + QStringLiteral("/no-such-company.json")));
    QVERIFY(script.state() == QProcess::NotRunning || script.waitForFinished(10000));
    QVERIFY(script.exitCode() != 0);
    QVERIFY2(m_errors.contains(QStringLiteral("no company file")), qPrintable(m_errors));
}

TAVELO_TEST_MAIN(TestRunPeers)
#include "tst_runpeers.moc"

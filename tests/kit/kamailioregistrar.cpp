#include "tests/kit/kamailioregistrar.h"

#include "tests/kit/childprocess.h"

#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

namespace testkit {

namespace {

// kamailio parses its script and forks its workers before it listens: on a
// loaded machine that took more than 10 s.
constexpr int kStartTimeoutMs = 30000;

// Ports below this one belong to the machine's services.
constexpr int kFirstPort = 10000;

/// The ports the system picks from by itself (net.ipv4.ip_local_port_range).
std::pair<int, int> EphemeralPorts()
{
    std::pair<int, int> range{32768, 60999};
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!file.open(QIODevice::ReadOnly))
        return range;
    const QList<QByteArray> parts = file.read(64).simplified().split(' ');
    bool lowOk = false;
    bool highOk = false;
    const int low = parts.value(0).toInt(&lowOk);
    const int high = parts.value(1).toInt(&highOk);
    if (parts.size() == 2 && lowOk && highOk && low > 0 && high >= low && high <= 65535)
        range = {low, high};
    return range;
}

/// Whether nothing holds the loopback port for TCP or UDP (a UDP socket that
/// shares its address counts: the check itself shares nothing). A TCP
/// server already listening there may be given.
bool IsFree(int port, const QTcpServer *listening = nullptr)
{
    QTcpServer tcp;
    if (!listening && !tcp.listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
        return false;
    QUdpSocket udp;
    return udp.bind(QHostAddress::LocalHost, static_cast<quint16>(port), QAbstractSocket::DontShareAddress);
}

bool Accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

} // namespace

KamailioRegistrar::KamailioRegistrar() = default;

KamailioRegistrar::~KamailioRegistrar()
{
    Stop();
}

int KamailioRegistrar::FreePort()
{
    // Not a port of the range the system hands out by itself (to a socket
    // bound to port 0, and as the local end of a connection). A UDP socket
    // that allows its address to be reused (kamailio's, a SIP stack's
    // signalling socket) is handed a port of that range even when another
    // such socket holds it, and the newer socket then takes every datagram
    // sent to that port: a peer on such a port (kamailio's UDP) would go deaf
    // for as long as the other program's SIP stack runs.
    const std::pair<int, int> system = EphemeralPorts();
    const int below = qMax(0, system.first - kFirstPort);
    const int above = qMax(0, 65535 - system.second);
    for (int attempt = 0; attempt < 200 && below + above > 0; ++attempt) {
        const int pick = int(QRandomGenerator::global()->bounded(below + above));
        const int port = pick < below ? kFirstPort + pick : system.second + 1 + (pick - below);
        if (IsFree(port))
            return port;
    }
    // The whole range is the system's: one it would give now.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::LocalHost, 0) && IsFree(tcp.serverPort(), &tcp))
            return tcp.serverPort();
    }
    return 0;
}

bool KamailioRegistrar::Start(const QString &companyFile)
{
    Stop();
    const QString certificates = PbxSimulator::CertificateFolder();
    if (certificates.isEmpty())
        return false;
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("kamailio"));
    QString company = companyFile;
    if (company.isEmpty()) {
        company = folder + QStringLiteral("/company.json");
        QFile file(company);
        if (!file.open(QIODevice::WriteOnly) || file.write(PbxSimulator::BuiltInCompany()) < 0) {
            qWarning() << "KamailioRegistrar: cannot write" << company;
            return false;
        }
    }
    const QString script =
        QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/kamailio/run-kamailio.sh");
    m_companyFile = companyFile;
    if (!m_samePorts || m_port == 0 || m_tlsPort == 0) {
        m_port = FreePort();
        m_tlsPort = FreePort();
        while (m_tlsPort == m_port)
            m_tlsPort = FreePort();
    }
    if (m_port == 0 || m_tlsPort == 0)
        return false;
    m_output.clear();
    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{script, folder + QStringLiteral("/run"), QString::number(m_port), QString::number(m_tlsPort),
                          company, certificates};
    if (m_pbxEventsPort > 0)
        arguments << QString::number(m_pbxEventsPort) << QString::number(m_rpcPort);
    // kamailio ends the workers it forked on SIGTERM.
    StartEndingWithTest(*m_process, QStringLiteral("sh"), arguments, QStringLiteral("TERM"));
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning() << "KamailioRegistrar: cannot start" << script << m_process->errorString();
        m_process.reset();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            qWarning().noquote() << "KamailioRegistrar: kamailio stopped:" << Output();
            m_process.reset();
            return false;
        }
        if (Accepts(m_port) && Accepts(m_tlsPort))
            return true;
        QThread::msleep(50);
    }
    qWarning().noquote() << "KamailioRegistrar: kamailio does not listen:" << Output();
    Stop();
    return false;
}

void KamailioRegistrar::Stop()
{
    if (!m_process)
        return;
    // SIGTERM: the main process stops its workers before it exits.
    StopChildProcess(*m_process);
    m_output += QString::fromLocal8Bit(m_process->readAll());
    m_process.reset();
}

bool KamailioRegistrar::Restart()
{
    m_samePorts = true;
    const QString company = m_companyFile;
    const bool ok = Start(company);
    m_samePorts = false;
    return ok;
}

bool KamailioRegistrar::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString KamailioRegistrar::proxy() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString KamailioRegistrar::caFile() const
{
    return PbxSimulator::CertificateFolder() + QStringLiteral("/ca.crt");
}

QString KamailioRegistrar::Output() const
{
    if (m_process)
        m_output += QString::fromLocal8Bit(m_process->readAll());
    return m_output;
}

int KamailioRegistrar::RequestCount(const QString &method) const
{
    const QRegularExpression line(QStringLiteral("REQ %1 ").arg(QRegularExpression::escape(method)));
    return Output().count(line);
}

QList<int> KamailioRegistrar::ReplyStatuses(const QString &method) const
{
    // "REPLY <status> <method> from <address:port>", from the reply route.
    const QRegularExpression line(QStringLiteral("REPLY (\\d{3}) %1 ").arg(QRegularExpression::escape(method)));
    QList<int> statuses;
    QRegularExpressionMatchIterator it = line.globalMatch(Output());
    while (it.hasNext())
        statuses << it.next().captured(1).toInt();
    return statuses;
}

int KamailioRegistrar::UdpPortHolders() const
{
    // The system's table of UDP sockets: "sl local_address rem_address ..."
    // with addresses as hexadecimal "ADDRESS:PORT".
    QFile table(QStringLiteral("/proc/net/udp"));
    if (m_port <= 0 || !table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray loopback = QByteArray("0100007F:") + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
    const QByteArray any = QByteArray("00000000:") + loopback.mid(9);
    int holders = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && (fields.at(1) == loopback || fields.at(1) == any))
            ++holders;
    }
    return holders;
}

} // namespace testkit

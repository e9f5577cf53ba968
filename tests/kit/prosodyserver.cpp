#include "tests/kit/prosodyserver.h"

#include "tests/kit/childprocess.h"
#include "tests/kit/kamailioregistrar.h"

#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QThread>

namespace testkit {

namespace {

constexpr int kStartTimeoutMs = 30000;

QMap<QString, QString> AccountsFrom(const QByteArray &json)
{
    QMap<QString, QString> accounts;
    const QJsonArray list = QJsonDocument::fromJson(json).object().value(QStringLiteral("accounts")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject account = value.toObject();
        const QString node = account.value(QStringLiteral("tenant")).toString()
                             + account.value(QStringLiteral("extension")).toString();
        if (!node.isEmpty())
            accounts.insert(node, account.value(QStringLiteral("secret")).toString());
    }
    return accounts;
}

} // namespace

ProsodyServer::ProsodyServer() = default;

ProsodyServer::~ProsodyServer()
{
    Stop();
}

int ProsodyServer::FreePort()
{
    // Not one of the ports the system hands out as the local end of a
    // connection: a restart on the same port leaves it unbound for a moment,
    // and a connection made then (the check that the server is up among them)
    // could be given it as its own end and connect to itself.
    return KamailioRegistrar::FreePort();
}

QMap<QString, QString> ProsodyServer::CompanyAccounts(const QString &companyFile)
{
    QFile file(companyFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return AccountsFrom(file.readAll());
}

QMap<QString, QString> ProsodyServer::BuiltInAccounts()
{
    return AccountsFrom(PbxSimulator::BuiltInCompany());
}

bool ProsodyServer::Start(const QString &domain, const QMap<QString, QString> &accounts, bool trustedCertificate)
{
    Stop();
    const QString script =
        QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/prosody/run-prosody.sh");
    if (!QFile::exists(script)) {
        qWarning() << "ProsodyServer: script not found:" << script << "(is TAVELO_SOURCE_DIR set?)";
        return false;
    }
    QString authority;
    if (trustedCertificate) {
        authority = PbxSimulator::CertificateFolder();
        if (authority.isEmpty())
            return false;
    }
    m_domain = domain;
    m_accounts = accounts;
    m_trusted = trustedCertificate;
    // A port found free can be taken by another test program before prosody
    // binds it: a new port is tried then (a restart keeps its port).
    const int attempts = m_samePort && m_port != 0 ? 1 : 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!m_samePort || m_port == 0)
            m_port = FreePort();
        if (StartOnPort(script, authority))
            return true;
    }
    return false;
}

bool ProsodyServer::StartOnPort(const QString &script, const QString &authority)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("prosody"));
    QStringList arguments{script, folder + QStringLiteral("/server"), QString::number(m_port), m_domain, authority};
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it)
        arguments << it.key() + QLatin1Char('=') + it.value();
    m_dataFolder = folder + QStringLiteral("/server/data");
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVELO_CHAT_STORAGE"),
                       m_storage == Storage::Files ? QStringLiteral("internal") : QStringLiteral("sql"));
    m_process->setProcessEnvironment(environment);
    // prosody's output is the test's own: it goes at once with the test program.
    StartEndingWithTest(*m_process, QStringLiteral("bash"), arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning() << "ProsodyServer: cannot start" << script << m_process->errorString();
        m_process.reset();
        return false;
    }
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            break;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    qWarning() << "ProsodyServer: prosody did not come up on port" << m_port << "; see" << folder;
    Stop();
    return false;
}

void ProsodyServer::Stop()
{
    if (!m_process)
        return;
    StopChildProcess(*m_process);
    m_process.reset();
}

qint64 ProsodyServer::processId() const
{
    // The script becomes the server (exec): its process is prosody's.
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

bool ProsodyServer::Restart()
{
    m_samePort = true;
    const QString domain = m_domain;
    const QMap<QString, QString> accounts = m_accounts;
    const bool ok = Start(domain, accounts, m_trusted);
    m_samePort = false;
    return ok;
}

void ProsodyServer::ConfigureClient() const
{
    SetSettingsValue(QStringLiteral("chat_server_port"), m_port);
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), PbxSimulator::CertificateFolder() + QStringLiteral("/ca.crt"));
}

} // namespace testkit

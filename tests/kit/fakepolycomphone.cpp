#include "tests/kit/fakepolycomphone.h"

#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QDeadlineTimer>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

namespace testkit {

namespace {
constexpr int kStartTimeoutMs = 20000;
constexpr int kControlTimeoutMs = 5000;
} // namespace

FakePolycomPhone::FakePolycomPhone() = default;

FakePolycomPhone::~FakePolycomPhone()
{
    m_control.reset();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool FakePolycomPhone::Start()
{
    const QString certificates = PbxSimulator::CertificateFolder();
    if (certificates.isEmpty())
        return false;
    const QString program = TestEnvironment::BuiltProgram(QStringLiteral("tools/fakephone/fakephone"));
    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, {QStringLiteral("--cert"), certificates + QStringLiteral("/server.crt"),
                               QStringLiteral("--key"), certificates + QStringLiteral("/server.key")});
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning() << "FakePolycomPhone: cannot start" << program << m_process->errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("^FAKEPHONE READY http=(\\d+) https=(\\d+) control=(\\d+)"));
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        while (m_process->canReadLine()) {
            const QRegularExpressionMatch match = ready.match(QString::fromUtf8(m_process->readLine()).trimmed());
            if (match.hasMatch()) {
                m_httpPort = match.captured(1).toInt();
                m_httpsPort = match.captured(2).toInt();
                m_controlPort = match.captured(3).toInt();
                return true;
            }
        }
        m_process->waitForReadyRead(200);
    }
    qWarning() << "FakePolycomPhone: no READY line from" << program;
    return false;
}

void FakePolycomPhone::ConfigureClient() const
{
    SetSettingsValue(QStringLiteral("polycom_http_port"), m_httpPort);
    SetSettingsValue(QStringLiteral("polycom_https_port"), m_httpsPort);
}

QVariantMap FakePolycomPhone::Control(const QVariantMap &command)
{
    if (!m_process || m_process->state() != QProcess::Running) {
        qWarning() << "FakePolycomPhone: the phone is not running";
        return {};
    }
    if (!m_control) {
        m_control.reset(new QTcpSocket);
        m_control->connectToHost(QHostAddress::LocalHost, quint16(m_controlPort));
        if (!m_control->waitForConnected(kControlTimeoutMs)) {
            m_control.reset();
            return {};
        }
    }
    m_control->write(QJsonDocument::fromVariant(command).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(kControlTimeoutMs);
    while (!m_control->canReadLine() && !deadline.hasExpired() &&
           m_control->state() == QAbstractSocket::ConnectedState)
        m_control->waitForReadyRead(100);
    if (!m_control->canReadLine())
        return {};
    return QJsonDocument::fromJson(m_control->readLine()).object().toVariantMap();
}

bool FakePolycomPhone::SetListener(int port)
{
    return Control({{"cmd", "listener"}, {"url", QStringLiteral("http://127.0.0.1:%1/notification").arg(port)}})
        .value("ok")
        .toBool();
}

bool FakePolycomPhone::Set(const QVariantMap &options)
{
    QVariantMap command = options;
    command.insert(QStringLiteral("cmd"), QStringLiteral("set"));
    return Control(command).value("ok").toBool();
}

QString FakePolycomPhone::Ring(const QString &from, const QString &name, int line)
{
    return Control({{"cmd", "ring"}, {"from", from}, {"name", name}, {"line", line}}).value("reference").toString();
}

QVariantMap FakePolycomPhone::State()
{
    return Control({{"cmd", "state"}});
}

QStringList FakePolycomPhone::Scripts()
{
    return State().value("scripts").toStringList();
}

} // namespace testkit

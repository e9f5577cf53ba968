/*
 * Runs the peers shell script as a child process and hands the ports and paths it reports to a
 * test. Start() launches it, collects its standard output until the ready line is complete, then
 * loads peers.env from the state folder into m_env, which Value(), Port() and Values() look up.
 * ConfigureClient() and PrepareClient() take such a map, not the object, and change state shared
 * by the whole test program.
 */
#include "tests/kit/peersscript.h"

#include "tests/kit/childprocess.h"

#include "core/base/memorysecretstore.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtDebug>

namespace testkit {

PeersScript::~PeersScript()
{
    Stop();
}

bool PeersScript::Start(const QString &stateDir, int pbxPort, int chatPort, int sipPort, const QString &company)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVELO_DEMO_PORT"), QString::number(pbxPort));
    env.insert(QStringLiteral("TAVELO_DEMO_CHAT_PORT"), QString::number(chatPort));
    env.insert(QStringLiteral("TAVELO_DEMO_SIP_PORT"), QString::number(sipPort));
    // Inserted last, so a variable from SetEnvironment() wins over an inherited one and over the
    // three ports above.
    for (auto it = m_extraEnvironment.cbegin(); it != m_extraEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/setup/run-peers.sh"),
                          m_buildDir.isEmpty() ? QString::fromLocal8Bit(qgetenv("TAVELO_BUILD_DIR")) : m_buildDir,
                          stateDir};
    m_stateDir = stateDir;
    if (!company.isEmpty())
        arguments << company;
    // Values and errors of an earlier Start() must not be taken for those of this run.
    m_env.clear();
    m_errors.clear();
    // The script stops the servers it started on SIGTERM.
    StartEndingWithTest(m_process, QStringLiteral("bash"), arguments, QStringLiteral("TERM"));
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    // The short wait lets the loop notice within about 200 ms that the script has ended, instead
    // of sitting out the 60 s.
    while (timer.elapsed() < 60000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        // Output is gathered because a read may end in the middle of the line: "PEERS RE" and then
        // "ADY\n" match only once joined.
        out += m_process.readAllStandardOutput();
        if (out.contains("PEERS READY\n")) {
            QFile file(stateDir + QStringLiteral("/peers.env"));
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : file.readAll().split('\n')) {
                    // Only the first '=' splits, so "A=b=c" gives the key "A" and the value "b=c".
                    // Blank lines and lines that start with '=' are skipped.
                    const int eq = line.indexOf('=');
                    if (eq > 0)
                        m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
                }
            }
            return true;
        }
    }
    m_process.waitForFinished(2000);
    m_errors = QString::fromLocal8Bit(m_process.readAllStandardError());
    qWarning().noquote() << "run-peers.sh did not report ready:" << m_errors;
    return false;
}

bool PeersScript::StartOnFreePorts()
{
    return Start(TestEnvironment::NewFolder(QStringLiteral("peers")), FreePort(), FreePort(), FreePort());
}

QMap<QString, QString> PeersScript::Values(std::initializer_list<const char *> keys) const
{
    QMap<QString, QString> values;
    // A key the run did not write still gets an entry, with an empty value, so contains() is true
    // for it in the result.
    for (const char *key : keys)
        values.insert(QString::fromLatin1(key), Value(QString::fromLatin1(key)));
    return values;
}

void PeersScript::Stop(int graceMs)
{
    StopChildProcess(m_process, graceMs);
}

QStringList PeersScript::ProcessesOfRun() const
{
    // Each command line contains the empty string, so without this check an object that was never
    // started would match every process.
    if (m_stateDir.isEmpty())
        return QStringList();
    const QByteArray folder = QFile::encodeName(m_stateDir);
    return ProcessesWhere([&folder](const QString &, const QByteArray &line) { return line.contains(folder); });
}

int PeersScript::FreePort()
{
    // Port 0 lets the system choose. The probe closes on return, so the port is free but not
    // reserved; 0 is returned when listening failed.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool PeersScript::Accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

void PeersScript::ConfigureClient(const QMap<QString, QString> &env)
{
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    SetSettingsValue(QStringLiteral("qnproxy_port"), env.value(QStringLiteral("PBX_PORT")).toInt());
    SetSettingsValue(QStringLiteral("chat_server_port"), env.value(QStringLiteral("CHAT_PORT")).toInt());
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), env.value(QStringLiteral("CA_FILE")));
    // The key's presence decides, not its value: an entry with empty text sets the port to 0.
    if (env.contains(QStringLiteral("PORTAL_PORT")))
        SetSettingsValue(QStringLiteral("osc_port"), env.value(QStringLiteral("PORTAL_PORT")).toInt());
}

void PeersScript::PrepareClient(const QMap<QString, QString> &env, const QVariantMap &settings,
                                std::unique_ptr<MemorySecretStore> *secrets)
{
    TestEnvironment::ClearSettings();
    ConfigureClient(env);
    // Applied after ConfigureClient(), so a test can override the values set there.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        SetSettingsValue(it.key(), it.value());
    QNClient::UpdateRequired = false;
    qnpapi::init();
    auto store = std::make_unique<MemorySecretStore>();
    // The new store is installed before the assignment below destroys the one *secrets held, so
    // the installed instance is not left pointing at a deleted object. The caller has to keep
    // *secrets alive while the client uses the store.
    SecretStore::setInstance(store.get());
    *secrets = std::move(store);
}

} // namespace testkit

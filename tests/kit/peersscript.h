#pragma once

// Qt
#include <QMap>
#include <QVariantMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

class MemorySecretStore;

namespace testkit {

/// tools/setup/run-peers.sh run from a test: the company's PBX simulator,
/// chat server and SIP registrar on loopback, with the ports it took read
/// back from its STATE_DIR/peers.env.
class PeersScript final
{
public:
    ~PeersScript(); // stops the script and its servers

    /// Starts the script with these preferred ports (and company file, empty
    /// = the demo company) and waits for its ready line; false when it ended
    /// or did not get ready within 60 s (Errors() then holds what it said).
    bool Start(const QString &stateDir, int pbxPort, int chatPort, int sipPort, const QString &company = QString());
    /// Start() for the demo company on free ports, in a new folder "peers" of the test's HOME.
    bool StartOnFreePorts();
    /// Before Start: a variable of the script's environment (PATH, say).
    void SetEnvironment(const QString &name, const QString &value) { m_extraEnvironment.insert(name, value); }
    /// Before Start: the build folder the script takes the simulator from (default TAVELO_BUILD_DIR).
    void SetBuildDir(const QString &path) { m_buildDir = path; }
    /// Stops the script (SIGTERM), which stops its servers.
    void Stop(int graceMs = 20000);

    /// A value of this run's peers.env ("PBX_PORT", "CA_FILE" ...).
    QString Value(const QString &key) const { return m_env.value(key); }
    int Port(const QString &key) const { return m_env.value(key).toInt(); }
    /// These values of this run's peers.env, by their keys.
    QMap<QString, QString> Values(std::initializer_list<const char *> keys) const;
    QString Errors() const { return m_errors; }
    /// The processes whose command line names this run's state folder, as
    /// "PID COMMAND LINE": every server of the run names it (its
    /// configuration, certificates or log are there), the script itself too.
    /// Once the script has ended none may be left.
    QStringList ProcessesOfRun() const;
    QProcess &process() { return m_process; }

    /// Points the client's settings at the servers of a peers.env
    /// ("PBX_PORT", "CHAT_PORT", "CA_FILE", "PORTAL_PORT" when given), with the login server "localhost"
    /// and no browser add-ons offered.
    static void ConfigureClient(const QMap<QString, QString> &env);
    /// The client of a test as it logs in to the demo servers of a peers.env:
    /// a settings store cleared and pointed at them (ConfigureClient), then
    /// the test's own settings, no update demanded by the PBX, the PBX API's
    /// tables made, and a new in-memory secret store installed (kept in
    /// *secrets; the previous one goes).
    static void PrepareClient(const QMap<QString, QString> &env, const QVariantMap &settings,
                              std::unique_ptr<MemorySecretStore> *secrets);
    /// A free loopback TCP port (nothing listens on it when this returns).
    static int FreePort();
    /// Whether something accepts TCP connections on the loopback port.
    static bool Accepts(int port);

private:
    QProcess m_process;
    QMap<QString, QString> m_extraEnvironment;
    QString m_buildDir;
    QString m_stateDir;
    QMap<QString, QString> m_env;
    QString m_errors;
};

} // namespace testkit

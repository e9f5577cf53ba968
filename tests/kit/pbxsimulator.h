#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// std
#include <memory>

class QProcess;
class QTcpSocket;

namespace testkit {

/// Runs the project's PBX proxy simulator (tools/pbxsim) for a test: test
/// certificates from a test CA, a company file, an ephemeral loopback port,
/// and the simulator's control channel.
///
/// The built-in test company: "alice@example.com" / "alice-pw" (extension
/// "101", "Alice Example", roles 6, 2, 4, secret "sip-101", PIN "1234") and
/// "bob@example.com" / "bob-pw" (extension "102", role 6, secret "sip-102");
/// five users 101-105 in "Sales" and "Support" (non-ASCII names among them),
/// hints, two conference rooms (800, 801), one IVR (500), company "Example Ltd".
class PbxSimulator final
{
public:
    PbxSimulator();
    ~PbxSimulator(); // kills the process

    /// Makes the test certificates (once per test process), writes the company
    /// (a small built-in test company unless a file is given) and starts the
    /// simulator on an ephemeral loopback port; false on failure.
    bool Start(const QString &companyFile = QString());
    void Kill(); // SIGKILL, for lost-connection tests
    bool Restart(); // same port and company
    int port() const;
    QString caFile() const;
    /// Sets "qnproxy_port" and "extra_ca_certificates" in the client's settings.
    void ConfigureClient() const;
    /// One control command (JSON object) and its JSON reply; blocking, 5 s time-out.
    QVariantMap Control(const QVariantMap &command);
    /// Sends an event line to every logged-in connection.
    void PushEvent(const QVariantMap &event);
    /// Sends raw bytes, written in the given chunk sizes with a flush and a short pause between chunks;
    /// to the logged-in connections, or with `everyConnection` also to those still logging in.
    void PushRaw(const QByteArray &bytes, const QList<int> &chunkSizes = {}, bool everyConnection = false);
    /// Every JSON request the simulator received, in order (the login request included).
    QVariantList ReceivedCommands();
    /// Spins the event loop until a request with that action arrived; false on time-out.
    bool WaitForCommand(const QString &action, int timeoutMs = 5000);
    /// Changes an account of the company at run time (e.g. {"password_change_required":true}).
    void SetAccount(const QString &email, const QVariantMap &fields);
    /// Replaces the reply the simulator gives for an action (its keys are merged into the reply).
    void SetReply(const QString &action, const QVariantMap &reply);
    /// Makes the simulator stay silent for these actions (no reply at all); {"*"} = everything, {} = normal.
    void SetSilent(const QStringList &actions);

    /// The built-in test company as a JSON document.
    static QByteArray BuiltInCompany();
    /// The folder with ca.crt, server.crt and server.key (made on first use).
    static QString CertificateFolder();

private:
    bool launch(int port);

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTcpSocket> m_control;
    QString m_companyFile;
    int m_port = 0;
    int m_controlPort = 0;
};

} // namespace testkit

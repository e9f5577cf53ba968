#pragma once

#include "tests/kit/waits.h"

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
    /// The UDP port where the simulator hears its SIP server's call reports
    /// (tools/pbxsim/sipreports.h).
    int sipEventsPort() const { return m_sipEventsPort; }
    /// Before Start: the SIP server's JSON-RPC UDP port (KamailioRegistrar::SetPbx).
    void SetSipRpcPort(int port) { m_sipRpcPort = port; }
    /// Before Start: the extensions' states follow the SIP server's
    /// registrations (an extension without a registered phone is unavailable).
    void SetFollowRegistrations(bool follow) { m_followRegistrations = follow; }
    /// Before Start: the simulator serves its Online Self Care portal too
    /// (tools/pbxsim/selfcareportal.h), on portalPort().
    void SetPortal(bool serve) { m_portal = serve; }
    int portalPort() const { return m_portalPort; }
    /// The simulator's process id (0 when it does not run).
    qint64 processId() const;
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
    /// The received requests with that action, in order.
    QList<QVariantMap> ReceivedCommands(const QString &action);
    /// The last received request with that action; empty when there is none.
    QVariantMap LastCommand(const QString &action);
    /// Spins the event loop until a request with that action arrived; false on time-out.
    bool WaitForCommand(const QString &action, int timeoutMs = testkit::kWaitMs);
    /// Changes an account of the company at run time (e.g. {"password_change_required":true}).
    void SetAccount(const QString &email, const QVariantMap &fields);
    /// Replaces the reply the simulator gives for an action (its keys are merged into the reply).
    void SetReply(const QString &action, const QVariantMap &reply);
    /// Makes the simulator stay silent for these actions (no reply at all); {"*"} = everything, {} = normal.
    void SetSilent(const QStringList &actions);

    // The far ends of calls (tools/pbxsim/controlserver.h). A channel is named
    // by its PBX call id ("uid" of the call events).
    /// The live channels, conferences and parked calls, as "cmd_calls" gives them.
    QVariantMap Calls();
    /// The uid of the newest live channel of a number (an extension or an outside number); empty when none.
    QString ChannelOf(const QString &number);
    /// A call from a number to the user (options: "to", "name", "did", "fields");
    /// the answer holds "uid" (the user's channel) and "caller".
    QVariantMap IncomingCall(const QString &from, const QVariantMap &options = {});
    /// The party of the channel answers (the far end, or the user at the desk phone).
    bool AnswerCall(const QString &uid);
    /// The party of the channel hangs up (options: "answered_elsewhere", "state_text").
    bool HangUpCall(const QString &uid, const QVariantMap &options = {});
    /// Sends "event_call_updated" with these keys merged into the channel.
    bool UpdateCall(const QString &uid, const QVariantMap &fields);
    /// The next request with the action fails: {"error_code", "message"} in its
    /// reply, or {"state_text"} in its asynchronous request.
    bool FailNext(const QString &action, const QVariantMap &failure);
    /// Whether the user's device answers the PBX's own calls at once (default true).
    void SetAutoAnswer(bool enabled);
    /// Events wait from now on; HeldEvents lists them; ReleaseEvents sends
    /// those at the given positions first, then the rest (the number sent, -1 on error).
    void HoldEvents();
    QVariantList HeldEvents();
    int ReleaseEvents(const QList<int> &order);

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
    int m_sipEventsPort = 0;
    int m_sipRpcPort = 0;
    bool m_followRegistrations = false;
    bool m_portal = false;
    int m_portalPort = 0;
};

} // namespace testkit

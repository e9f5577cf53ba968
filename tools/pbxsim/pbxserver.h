#pragma once

#include "tools/pbxsim/accountsetup.h"
#include "tools/pbxsim/callcentre.h"
#include "tools/pbxsim/callengine.h"
#include "tools/pbxsim/fax.h"
#include "tools/pbxsim/loginhandler.h"
#include "tools/pbxsim/sipreports.h"
#include "tools/pbxsim/smsservice.h"
#include "tools/pbxsim/voicemail.h"

// Qt
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// std
#include <memory>

class Company;
class PbxConnection;

/// The simulated proxy service: accepts client connections (STARTTLS, then
/// TLS), answers their requests from the company and records every request.
///
/// Requests: "auth" (LoginHandler); "init" and "multiple_requests" (a "begin"
/// reply, one reply per sub-request in order, "cmd_calls" after the sub-replies
/// of "init", then the final reply); "cmd_dnd" (also changes the directory and
/// sends "event_dnd"); the call commands (CallEngine), whose events follow
/// their reply; "cmd_calls" and "cmd_get_block_callerid_status" from the live
/// calls; every other action gets the company's reply for it, which is
/// "success" 1 and the echoed "actionid" for actions it does not know.
///
/// Lines are written as the PBX writes them (PbxConnection::Line). Events go
/// to every logged-in connection that did not ask for "no_events"; the
/// simulator's own events carry an "event_id" (1, 2, ...).
class PbxServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit PbxServer(Company *company, QObject *parent = nullptr);
    ~PbxServer() override;

    /// Loads the server certificate and its private key (PEM); false with a reason.
    bool SetCredentials(const QString &certificateFile, const QString &keyFile, QString *error);
    /// Those loaded (the self-care portal serves on them too).
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }

    /// Every request received so far, in arrival order.
    QJsonArray ReceivedRequests() const;
    /// Sends an event line to every logged-in connection ("type" "event" added
    /// when missing; nothing else is added); returns how many connections get it.
    int PushEvent(QJsonObject event);
    /// The calls of the users, for the control channel.
    CallEngine *calls() { return &m_calls; }
    /// The call centre (queues, agents, agent commands and statistics).
    CallCentre *callCentre() { return &m_callCentre; }
    /// The voicemail boxes and the fax service (tools/pbxsim/voicemail.h, fax.h).
    Voicemail *voicemail() { return &m_voicemail; }
    Fax *fax() { return &m_fax; }
    /// The reports of the PBX's SIP server on the calls it carries (not listening until asked).
    SipReports *sipReports() { return &m_sipReports; }
    /// Sends the events the call engine queued, each with its "event_id"
    /// (and the SMS events to their users' sessions).
    void BroadcastCallEvents();
    /// From now on events wait instead of being sent (pushed ones too).
    void HoldEvents();
    /// The events that wait, in the order they came.
    QJsonArray HeldEvents() const;
    /// Sends the waiting events: those at the given positions first, in that
    /// order, then the others in their own order; events flow again. Returns
    /// how many were sent; false positions give -1.
    int ReleaseEvents(const QList<int> &order);
    /// Writes bytes to every logged-in connection (with `everyConnection`, to
    /// every open one, also those still logging in) in pieces of the given
    /// sizes (the rest in one last piece), flushing each and pausing about
    /// 20 ms between them. The first piece is written before this returns, the
    /// others follow from the event loop; pushes (raw or events) made
    /// meanwhile wait for the earlier ones. Returns the connections.
    int PushRaw(const QByteArray &data, const QList<int> &chunkSizes, bool everyConnection = false);
    /// Actions that get no reply at all; "*" silences everything, pings included.
    void SetSilent(const QStringList &actions);
    /// An event sent between the sub-replies of the next multi-request.
    void SetInterleaveEvent(QJsonObject event);
    /// Aborts every client connection; returns how many there were.
    int DropClients();
    /// Connections that have logged in successfully.
    int LoggedInCount() const;
    /// The extensions of those connections, in the order they connected.
    QStringList LoggedInExtensions() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private slots:
    void onRequest(PbxConnection *connection, const QJsonObject &request);
    void onClosed(PbxConnection *connection);
    /// A report of the SIP server on a call between two users.
    void onSipReport(const QMap<QString, QString> &report);

private:
    struct RawPush;

    void handleMultiRequest(PbxConnection *connection, const QJsonObject &request);
    void handleDnd(PbxConnection *connection, const QJsonObject &request);
    /// The reply to one ordinary request (also a sub-request of a multi-request).
    QJsonObject replyTo(PbxConnection *connection, const QString &action, const QJsonObject &request);
    /// Gives a simulator event its "event_id" and sends it (or holds it).
    void broadcast(QJsonObject event);
    /// Sends one event line now to the connections that take events.
    int deliver(const QJsonObject &event);
    /// Sends one event line to the user's logged-in sessions that take events.
    void deliverTo(const QString &tenant, const QString &extension, const QJsonObject &event);
    void send(PbxConnection *connection, const QJsonObject &reply);
    /// Sends the company's reply to a request (as Company::ReplyLine serialises it).
    void sendReply(PbxConnection *connection, const QString &action, const QJsonObject &request);
    bool isSilent(const QString &action) const;
    void enqueuePush(const std::shared_ptr<RawPush> &push);
    void sendNextPiece();
    QList<PbxConnection *> loggedInConnections() const;
    QList<PbxConnection *> eventConnections() const;

    Company *const m_company;
    LoginHandler m_login;
    CallEngine m_calls;
    CallCentre m_callCentre;
    Voicemail m_voicemail;
    Fax m_fax;
    SmsService m_sms;
    SipReports m_sipReports;
    AccountSetup m_accountSetup;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<PbxConnection *> m_connections;
    QList<QJsonObject> m_received;
    QSet<QString> m_silent;
    QJsonObject m_interleaveEvent;
    QList<std::shared_ptr<RawPush>> m_pushes; // the first one is being written
    bool m_holdEvents = false;
    QList<QJsonObject> m_heldEvents;
    int m_nextId = 1;
    qint64 m_nextEventId = 1;
};

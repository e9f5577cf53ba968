/*
 * Accepts the clients, routes each request to the part that answers it and sends events to the
 * logged-in connections. onRequest deals with the login and some special actions itself and leaves
 * the rest to sendReply, which uses either replyTo or the company's serialised line. Handling a
 * request can leave events waiting in the engines; BroadcastCallEvents collects them, and
 * onRequest calls it after the reply so that the client reads the reply first. Broadcast events
 * pass through PushEvent, which may hold them, and then deliver, which queues them behind an
 * unfinished raw push.
 */
#include "tools/pbxsim/pbxserver.h"
// The supervisor's commands beside the call centre.
#include "tools/pbxsim/supervisoractions.h"
#include "tools/pbxsim/usermessages.h"

#include "tools/pbxsim/company.h"
#include "tools/pbxsim/pbxconnection.h"

// Qt
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

constexpr int kLogLimit = 400;
// The gap between two pieces of the push queue, in milliseconds.
constexpr int kPiecePauseMs = 20;

// A request as it may appear in the log: secrets masked, long texts cut.
QString describe(QJsonObject request)
{
    // The request parameter is a copy, so masking does not change the request that is being
    // handled.
    for (const char *key : {"password", "new_password", "secret", "pin"}) {
        if (request.contains(str(key)))
            request.insert(str(key), str("*****"));
    }
    // The mask above reaches top-level keys only. Putting a count in place of the array keeps the
    // contents of the sub-requests out of the log as well.
    const QJsonArray actions = request.value(str("actions")).toArray();
    if (!actions.isEmpty())
        request.insert(str("actions"), QStringLiteral("<%1 sub-requests>").arg(actions.size()));
    QString text = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (text.size() > kLogLimit)
        text = text.left(kLogLimit) + QStringLiteral("...");
    return text;
}

} // namespace

// One entry of the write queue. "pieces" holds the wanted sizes, "index" the next one to use and
// "offset" the bytes already sent; with no sizes the data goes out whole. The targets are fixed
// when the entry is made, and a QPointer turns null if its connection is deleted while the entry
// waits.
struct PbxServer::RawPush
{
    QList<QPointer<PbxConnection>> targets;
    QByteArray data;
    QList<int> pieces;
    int offset = 0;
    int index = 0;
};

// The SMS and fax services draw their event numbers from the same counter as broadcast(), through
// callbacks that capture this, so two events do not get the same number.
PbxServer::PbxServer(Company *company, QObject *parent)
    : QTcpServer(parent)
    , m_company(company)
    , m_login(company)
    , m_calls(company)
    , m_callCentre(company)
    , m_voicemail(company)
    , m_fax(company)
    , m_sms(company, [this]() { return m_nextEventId++; })
    , m_accountSetup(company)
{
    // Fax progress events count with the simulator's own events.
    m_fax.SetEventIds([this]() { return m_nextEventId++; });
    connect(&m_sipReports, &SipReports::reported, this, &PbxServer::onSipReport);
    connect(&m_sipReports, &SipReports::registration, this, [this](const QString &user, bool registered) {
        // Unless the states are set to follow the phones, registration reports are dropped here
        // and change nothing.
        if (!m_calls.FollowsRegistrations())
            return;
        if (!m_calls.SipRegistration(user, registered))
            qWarning().noquote() << QStringLiteral("sip server: %1 is no extension of the directory").arg(user);
        BroadcastCallEvents();
    });
    // Through these two callbacks the call engine can refuse a ringing SIP call or end a SIP
    // dialog without holding the report object itself. The result goes back to the engine.
    m_calls.SetSipRefuser([this](const QString &sipCallId, const QString &cseq) {
        return m_sipReports.RefuseRinging(sipCallId, cseq, 603, QStringLiteral("Decline"));
    });
    m_calls.SetSipEnder([this](const QString &dialog) { return m_sipReports.EndDialog(dialog); });
}

// Turns one report of the SIP server into a step of the call engine. A key missing from the report
// reads as an empty string, and an event word not listed here leaves ok false and is logged.
// "ended" and "failed" are treated alike: both end the call.
void PbxServer::onSipReport(const QMap<QString, QString> &report)
{
    const QString event = report.value(str("event"));
    const QString call = report.value(str("call"));
    QString error;
    bool ok = false;
    if (event == str("started"))
        ok = m_calls.SipCallStarted(call, report.value(str("from")), report.value(str("to")), report.value(str("uid")),
                                    report.value(str("cseq")), &error);
    else if (event == str("answered"))
        ok = m_calls.SipCallAnswered(call, report.value(str("dialog")), &error);
    else if (event == str("ended") || event == str("failed"))
        ok = m_calls.SipCallEnded(call, &error);
    else
        error = QStringLiteral("unknown event %1").arg(event);
    if (!ok)
        qWarning().noquote() << QStringLiteral("sip server report not taken: %1").arg(error);
    // Runs for refused reports too; with no events waiting it sends nothing.
    BroadcastCallEvents();
}

// The connections are child objects, deleted by the base class after m_connections and the
// services are gone. Disconnecting them first keeps a late closed() from reaching onClosed on a
// half-destroyed server.
PbxServer::~PbxServer()
{
    for (PbxConnection *connection : qAsConst(m_connections))
        connection->disconnect(this);
}

// Has to succeed before the server listens, since incomingConnection passes both members to each
// new connection. On failure *error says which file was at fault.
bool PbxServer::SetCredentials(const QString &certificateFile, const QString &keyFile, QString *error)
{
    QFile certificate(certificateFile);
    if (!certificate.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(certificateFile, certificate.errorString());
        return false;
    }
    m_certificate = QSslCertificate(&certificate, QSsl::Pem);
    if (m_certificate.isNull()) {
        *error = QStringLiteral("%1 holds no PEM certificate").arg(certificateFile);
        return false;
    }
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(keyFile, key.errorString());
        return false;
    }
    // The key is read into memory because it may be parsed twice; a second attempt on the file
    // itself would start at its end.
    const QByteArray keyData = key.readAll();
    // QSslKey has to be told the algorithm and gives a null key when it does not match. RSA is
    // tried first, then EC, so a key of another kind is refused below.
    m_key = QSslKey(keyData, QSsl::Rsa, QSsl::Pem);
    if (m_key.isNull())
        m_key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (m_key.isNull()) {
        *error = QStringLiteral("%1 holds no usable PEM private key").arg(keyFile);
        return false;
    }
    return true;
}

void PbxServer::incomingConnection(qintptr descriptor)
{
    auto *connection = new PbxConnection(descriptor, m_certificate, m_key, m_nextId++, this);
    // A connection that could not take the descriptor does not emit closed(), so it is deleted
    // here and never enters the list.
    if (!connection->isOpen()) {
        delete connection;
        return;
    }
    m_connections.append(connection);
    connect(connection, &PbxConnection::requestReceived, this, &PbxServer::onRequest);
    connect(connection, &PbxConnection::closed, this, &PbxServer::onClosed);
}

// The signal arrives from inside the connection's own code, such as Abort(). Deleting it directly
// would free an object whose method is still running, so the deletion waits for the event loop.
// The fax service is told first, so that it can forget the pointer.
void PbxServer::onClosed(PbxConnection *connection)
{
    m_connections.removeAll(connection);
    m_fax.Forget(connection);
    connection->deleteLater();
}

// Lists top-level requests in order of arrival. Sub-requests appear inside their parent's
// "actions", not as entries of their own.
QJsonArray PbxServer::ReceivedRequests() const
{
    QJsonArray requests;
    for (const QJsonObject &request : m_received)
        requests.append(request);
    return requests;
}

// The entry "*" silences every action, "auth" included.
bool PbxServer::isSilent(const QString &action) const
{
    return m_silent.contains(str("*")) || m_silent.contains(action);
}

// Replaces the previous set instead of adding to it, so an empty list ends the silence.
void PbxServer::SetSilent(const QStringList &actions)
{
    m_silent = QSet<QString>(actions.begin(), actions.end());
    qInfo().noquote() << QStringLiteral("silent for: %1").arg(actions.isEmpty() ? str("nothing") : actions.join(str(", ")));
}

// Keeps one event for the next multi-request; a second call before that replaces the first. It is
// sent to the requesting connection alone and gets no event_id here.
void PbxServer::SetInterleaveEvent(QJsonObject event)
{
    if (!event.contains(str("type")))
        event.insert(str("type"), str("event"));
    m_interleaveEvent = event;
}

// These are the receivers of broadcasts: logged in, and not having asked for "no_events".
QList<PbxConnection *> PbxServer::eventConnections() const
{
    QList<PbxConnection *> result;
    for (PbxConnection *connection : loggedInConnections()) {
        if (!connection->noEvents())
            result.append(connection);
    }
    return result;
}

QList<PbxConnection *> PbxServer::loggedInConnections() const
{
    QList<PbxConnection *> result;
    for (PbxConnection *connection : m_connections) {
        if (connection->isOpen() && connection->isLoggedIn())
            result.append(connection);
    }
    return result;
}

int PbxServer::LoggedInCount() const
{
    return loggedInConnections().size();
}

// Gives one entry per connection, so an extension logged in twice is listed twice.
QStringList PbxServer::LoggedInExtensions() const
{
    QStringList extensions;
    for (PbxConnection *connection : loggedInConnections())
        extensions.append(connection->extension());
    return extensions;
}

// Returns the number of connections the event is meant for. While events are held, that is the
// number at this moment; the receivers are chosen again at release.
int PbxServer::PushEvent(QJsonObject event)
{
    if (!event.contains(str("type")))
        event.insert(str("type"), str("event"));
    if (m_holdEvents) {
        m_heldEvents.append(event);
        return eventConnections().size();
    }
    return deliver(event);
}

// The number is given before the event can be held, so releasing in another order also puts the
// numbers out of order. Events 7 and 8 released with order {1} arrive as 8, then 7.
void PbxServer::broadcast(QJsonObject event)
{
    event.insert(str("event_id"), m_nextEventId++);
    PushEvent(event);
}

// Sends what the services have gathered, in a fixed order: calls, call centre, voicemail, then
// SMS. Code that changes the state of one of them has to call this afterwards, or the events wait
// until the next call.
void PbxServer::BroadcastCallEvents()
{
    for (const QJsonObject &event : m_calls.TakeEvents())
        broadcast(event);
    // The call centre's events follow the same way.
    for (const QJsonObject &event : m_callCentre.TakeEvents())
        broadcast(event);
    // And the voicemail-waiting events of changed boxes.
    for (const QJsonObject &event : m_voicemail.TakeEvents())
        broadcast(event);
    // SMS events go to their user only.
    for (const SmsService::Delivery &delivery : m_sms.TakeDeliveries())
        deliverTo(delivery.tenant, delivery.extension, delivery.event);
}

// Sends to each matching login of one user. Tenant and extension must both match, so the same
// extension number in another tenant gets nothing. The events go directly to send(), so HoldEvents
// does not hold them.
void PbxServer::deliverTo(const QString &tenant, const QString &extension, const QJsonObject &event)
{
    for (PbxConnection *connection : qAsConst(m_connections)) {
        if (connection->isOpen() && connection->isLoggedIn() && !connection->noEvents() &&
            connection->tenant() == tenant && connection->extension() == extension)
            send(connection, event);
    }
}

void PbxServer::HoldEvents()
{
    m_holdEvents = true;
}

QJsonArray PbxServer::HeldEvents() const
{
    QJsonArray events;
    for (const QJsonObject &event : m_heldEvents)
        events.append(event);
    return events;
}

// Sends the held events, the listed positions first and the rest in their old order: with A, B, C
// held and order {2}, the clients get C, A, B. Returns the number of events, or -1 for a position
// that is out of range or given twice.
int PbxServer::ReleaseEvents(const QList<int> &order)
{
    QList<QJsonObject> sequence;
    QSet<int> taken;
    for (int position : order) {
        if (position < 0 || position >= m_heldEvents.size() || taken.contains(position))
            return -1;
        taken.insert(position);
        sequence.append(m_heldEvents.at(position));
    }
    for (int i = 0; i < m_heldEvents.size(); ++i) {
        if (!taken.contains(i))
            sequence.append(m_heldEvents.at(i));
    }
    // The state changes only after the whole order has been checked, so a refused order leaves the
    // events held for another try.
    m_heldEvents.clear();
    m_holdEvents = false;
    for (const QJsonObject &event : qAsConst(sequence))
        deliver(event);
    return sequence.size();
}

int PbxServer::deliver(const QJsonObject &event)
{
    const QList<PbxConnection *> targets = eventConnections();
    // With no raw push waiting, the event can be written directly. Otherwise a direct write could
    // land between two pieces and break the line they form.
    if (m_pushes.isEmpty()) {
        for (PbxConnection *connection : targets)
            send(connection, event);
        return targets.size();
    }
    // A raw push is still being written: the event line follows it.
    auto push = std::make_shared<RawPush>();
    for (PbxConnection *connection : targets)
        push->targets.append(connection);
    push->data = PbxConnection::Line(event);
    enqueuePush(push);
    return targets.size();
}

// Sends bytes exactly as given, cut into pieces of the given sizes; what the sizes do not cover
// follows as one last piece. With everyConnection, open connections that are not logged in get the
// bytes as well.
int PbxServer::PushRaw(const QByteArray &data, const QList<int> &chunkSizes, bool everyConnection)
{
    auto push = std::make_shared<RawPush>();
    for (PbxConnection *connection : everyConnection ? m_connections : eventConnections()) {
        if (connection->isOpen())
            push->targets.append(connection);
    }
    push->data = data;
    push->pieces = chunkSizes;
    qInfo().noquote() << QStringLiteral("raw push of %1 bytes in %2 piece(s) to %3 connection(s)")
                             .arg(data.size())
                             .arg(qMax(1, chunkSizes.size()))
                             .arg(push->targets.size());
    enqueuePush(push);
    return push->targets.size();
}

// Only an entry that finds the queue empty starts the writing. With earlier entries present a
// timer is already pending and will reach this one; starting again would bring the pieces too
// close together.
void PbxServer::enqueuePush(const std::shared_ptr<RawPush> &push)
{
    m_pushes.append(push);
    if (m_pushes.size() == 1)
        sendNextPiece();
}

// Writes one piece of the first entry and sets a timer if anything is left. Ten bytes with sizes
// {3, 4} go out as 3, 4 and 3 bytes, with a pause after each of the first two.
void PbxServer::sendNextPiece()
{
    while (!m_pushes.isEmpty()) {
        const std::shared_ptr<RawPush> push = m_pushes.first();
        const int left = push->data.size() - push->offset;
        int size = push->index < push->pieces.size() ? push->pieces.at(push->index) : left;
        // A size larger than the rest is cut to the rest, and a negative one becomes 0. A size of
        // 0 writes nothing but still takes its pause. As index moves on each time, the sizes run
        // out and the remainder is sent, so the entry always ends.
        size = qBound(0, size, left);
        ++push->index;
        const QByteArray piece = push->data.mid(push->offset, size);
        push->offset += size;
        if (!piece.isEmpty()) {
            for (const QPointer<PbxConnection> &connection : qAsConst(push->targets)) {
                // The connection may have closed or been deleted since the push was queued.
                if (connection && connection->isOpen())
                    connection->SendRaw(piece);
            }
        }
        if (push->offset >= push->data.size())
            m_pushes.removeFirst();
        if (!m_pushes.isEmpty()) {
            // Pause so that the next piece reaches the client in a read of its own.
            QTimer::singleShot(kPiecePauseMs, this, [this]() { sendNextPiece(); });
            return;
        }
    }
}

int PbxServer::DropClients()
{
    // Works on a copy, because Abort() emits closed() and onClosed then removes the connection
    // from m_connections during the loop.
    const QList<PbxConnection *> connections = m_connections;
    for (PbxConnection *connection : connections)
        connection->Abort();
    return connections.size();
}

// Sends one object and logs its name and size but not its content. The size is 0 when the
// connection has closed already.
void PbxServer::send(PbxConnection *connection, const QJsonObject &reply)
{
    const qint64 bytes = connection->SendObject(reply);
    const QString what = reply.value(str("type")).toString() == str("response")
                             ? reply.value(str("action")).toString()
                             : str("event ") + reply.value(str("event")).toString();
    qInfo().noquote() << QStringLiteral("[%1] -> %2 (%3 bytes)").arg(connection->id()).arg(what).arg(bytes);
}

// The order of the tests is part of the behaviour: record, silence, login, the login gate, then
// the special actions, and last the general reply. A new action that needs a login belongs below
// the gate.
void PbxServer::onRequest(PbxConnection *connection, const QJsonObject &request)
{
    // Recorded before the silence test, so a test can see a request that got no answer.
    m_received.append(request);
    const QString action = request.value(str("action")).toString();
    qInfo().noquote() << QStringLiteral("[%1] <- %2").arg(connection->id()).arg(describe(request));
    // A silenced request is dropped here, before it can have any effect.
    if (isSilent(action)) {
        qInfo().noquote() << QStringLiteral("[%1] silent for %2").arg(connection->id()).arg(action);
        return;
    }

    if (action == str("auth")) {
        bool loggedIn = false;
        const QJsonObject reply = m_login.Handle(request, &loggedIn);
        // A failed or editions-only login changes nothing on the connection, so one that was
        // logged in before stays so.
        if (loggedIn) {
            connection->SetLoggedIn(true, Company::IsTrue(request.value(str("no_events"))));
            const QJsonObject *account = m_company->FindAccount(request.value(str("email")).toString());
            // The extension is taken from the reply, where the login handler has already turned it
            // into text; toString() on a JSON number would give an empty string.
            connection->SetAccount(request.value(str("email")).toString(), reply.value(str("extension")).toString(),
                                   account ? account->value(str("tenant")).toString() : QString());
            // A restricted session (the fax connection) may send faxes.
            m_fax.NoteLogin(connection, request);
        }
        send(connection, reply);
        return;
    }
    // Before a login a connection may only log in, ping and ask for the
    // credentials of an old profile.
    if (!connection->isLoggedIn() && !AccountSetup::AllowedWithoutLogin(action)) {
        send(connection, m_accountSetup.RefuseWithoutLogin(action, request));
        return;
    }
    if (AccountSetup::Handles(action)) {
        // Some of these actions are allowed without a login; the empty extension then says that no
        // user is known.
        send(connection, m_accountSetup.Handle(action, request,
                                               connection->isLoggedIn() ? connection->extension() : QString()));
        return;
    }
    if (action == str("init") || action == str("multiple_requests")) {
        handleMultiRequest(connection, request);
        return;
    }
    QJsonObject failure;
    // A failure found here replaces the real handling, so the request goes no further. Logins,
    // account setup and multi-requests were dealt with above and are not affected.
    if (m_calls.TakeReplyFailure(action, request, &failure)) {
        send(connection, failure);
        return;
    }
    if (action == str("cmd_dnd")) {
        handleDnd(connection, request);
        return;
    }
    // The supervisor's queue-call redirect and the lines without an action word.
    if (SupervisorActions::Handles(action)) {
        const QJsonObject reply = SupervisorActions(&m_callCentre, m_company).Handle(action, request);
        // An empty reply means that the sender gets no answer; the events that the action caused
        // still go out.
        if (!reply.isEmpty())
            send(connection, reply);
        BroadcastCallEvents();
        return;
    }
    // Requests between colleagues: user events reach the addressee, avatar uploads are announced (usermessages.h).
    if (action == str("user_event")) {
        const QJsonObject event = usermessages::UserEvent(request, connection->tenant(), connection->extension());
        // The sender gets no reply. The event goes to each login of the addressee within the
        // sender's tenant.
        for (PbxConnection *other : qAsConst(m_connections)) {
            if (other->isOpen() && other->isLoggedIn() && !other->noEvents() && other->tenant() == connection->tenant()
                && other->extension() == event.value(str("to")).toString())
                send(other, event);
        }
        return;
    }
    if (action == str("cmd_set_avatar")) {
        const QJsonObject reply = m_company->Reply(action, request);
        send(connection, reply);
        // Colleagues hear of the new avatar only if the company accepted it, and after the
        // uploader has had the reply.
        if (Company::ToInt(reply.value(str("success")), 0) == 1)
            broadcast(usermessages::AvatarChanged(request, connection->tenant(), connection->extension()));
        return;
    }
    // A cancel request for a running fax; others are the call engine's.
    QJsonObject faxCancel;
    // If the fax service does not take the request, it falls through to the general reply below.
    if (action == str("cancel_async_req") && m_fax.HandleCancel(request, &faxCancel)) {
        send(connection, faxCancel);
        return;
    }
    sendReply(connection, action, request);
    BroadcastCallEvents();
}

// Builds a reply without sending it, taking the first part that handles the action and the company
// as the last resort. An action added here with live data also needs a place in sendReply's
// conditions.
QJsonObject PbxServer::replyTo(PbxConnection *connection, const QString &action, const QJsonObject &request)
{
    if (CallEngine::Handles(action)) {
        QJsonObject reply =
            m_calls.Handle(action, request, CallEngine::Requester{connection->extension(), connection->tenant()});
        // The engine makes its reply outside the company, so the company's overrides are applied
        // to it here.
        m_company->ApplyReplyOverrides(action, &reply);
        return reply;
    }
    // The call centre answers from its live state.
    if (CallCentre::Handles(action)) {
        const QJsonObject *account = m_company->FindAccount(connection->email());
        // This compares JSON values, so the role has to be stored as the number 4; the text "4"
        // does not match. An unknown account, or one without "roles", is no supervisor.
        const bool supervisor = account && account->value(str("roles")).toArray().contains(4);
        return m_callCentre.Handle(action, request, CallCentre::Requester{connection->extension(), supervisor});
    }
    // Voicemail boxes and faxes answer from their own state.
    if (Voicemail::Handles(action))
        return m_voicemail.Handle(action, request, connection->extension());
    if (SmsService::Handles(action))
        return m_sms.Handle(action, request, connection->tenant(), connection->extension());
    if (Fax::Handles(action))
        return m_fax.Handle(connection, action, request);
    if (action == str("cmd_calls"))
        return m_company->Reply(action, request, m_calls.Snapshot());
    if (action == str("cmd_hints")) {
        // The states the calls gave the users, over the company's.
        QJsonObject reply = m_company->Reply(action, request);
        QJsonObject hints = reply.value(str("hints")).toObject();
        const QJsonObject live = m_calls.LiveHints();
        // A live state replaces the company's state for the same key, and the other extensions
        // keep theirs.
        for (auto it = live.begin(); it != live.end(); ++it)
            hints.insert(it.key(), it.value());
        reply.insert(str("hints"), hints);
        return reply;
    }
    // Without followed registrations this action falls to the company's reply at the end.
    if (action == str("cmd_ext_hint") && m_calls.FollowsRegistrations()) {
        QJsonObject reply = m_company->Reply(action, request);
        reply.insert(str("hint"), m_calls.HintOf(Company::ToText(request.value(str("ext")))));
        return reply;
    }
    if (action == str("cmd_get_block_callerid_status"))
        return m_company->Reply(action, request, m_calls.BlockStatus(connection->extension()));
    return m_company->Reply(action, request);
}

void PbxServer::sendReply(PbxConnection *connection, const QString &action, const QJsonObject &request)
{
    // Replies made from the live calls are built each time; the others come
    // from the company, whose large ones it keeps serialised.
    // The call centre's replies are built from its live state too.
    if (CallCentre::Handles(action)) {
        send(connection, replyTo(connection, action, request));
        return;
    }
    if (Voicemail::Handles(action) || Fax::Handles(action) || SmsService::Handles(action)) {
        send(connection, replyTo(connection, action, request));
        return;
    }
    // These conditions mirror the live branches of replyTo. An action missing here would get the
    // company's stored line and never show the live state. "cmd_hints" may use that line while
    // there are no live hints, since merging nothing changes nothing.
    if (CallEngine::Handles(action) || action == str("cmd_calls") || action == str("cmd_get_block_callerid_status") ||
        (action == str("cmd_hints") && !m_calls.LiveHints().isEmpty()) ||
        (action == str("cmd_ext_hint") && m_calls.FollowsRegistrations())) {
        send(connection, replyTo(connection, action, request));
        return;
    }
    // The line is serialised already, so send(), which takes an object, is bypassed and the log
    // entry is written here.
    const qint64 bytes = connection->SendLine(m_company->ReplyLine(action, request));
    qInfo().noquote() << QStringLiteral("[%1] -> %2 (%3 bytes)").arg(connection->id()).arg(action).arg(bytes);
}

// Answers a bundle as a frame: a "begin" line, the replies to the sub-requests, then an "end"
// line. Both frame lines repeat the action and "actionid" of the bundle. The sub-requests go
// directly to sendReply and do not pass through onRequest again.
void PbxServer::handleMultiRequest(PbxConnection *connection, const QJsonObject &request)
{
    const QString action = request.value(str("action")).toString();
    QJsonObject frame{{str("type"), str("response")}, {str("action"), action}, {str("success"), 1}};
    if (request.contains(str("actionid")))
        frame.insert(str("actionid"), request.value(str("actionid")));

    QJsonObject begin = frame;
    begin.insert(str("state"), str("begin"));
    send(connection, begin);

    // The prepared event is taken and cleared at once, so it appears in this bundle and not in the
    // next.
    QJsonObject interleave = m_interleaveEvent;
    m_interleaveEvent = QJsonObject();
    // Sends the event the first time and empties it, so later calls do nothing. With three
    // sub-requests the client reads begin, reply 1, the event, reply 2, reply 3, end.
    auto sendInterleaved = [&]() {
        if (!interleave.isEmpty()) {
            send(connection, interleave);
            interleave = QJsonObject();
        }
    };

    // One reply per sub-request, in request order; a large one (the
    // "extensions" list of a big company) is serialised once and sent again
    // as it is while the company stays the same.
    const QJsonArray subRequests = request.value(str("actions")).toArray();
    for (const QJsonValue &value : subRequests) {
        const QJsonObject subRequest = value.toObject();
        const QString subAction = subRequest.value(str("action")).toString();
        // A silenced sub-request leaves a gap in the replies, while the frame itself is still
        // completed.
        if (isSilent(subAction))
            continue;
        sendReply(connection, subAction, subRequest);
        sendInterleaved();
    }
    // The first load also gets the calls that exist now, unasked.
    if (action == str("init") && !isSilent(str("cmd_calls")))
        sendReply(connection, str("cmd_calls"), QJsonObject());
    // Matters when no sub-request was answered: the event then still arrives inside the frame,
    // before "end".
    sendInterleaved();

    QJsonObject end = frame;
    end.insert(str("state"), str("end"));
    send(connection, end);
    // Events caused by the sub-requests wait until the frame is closed.
    BroadcastCallEvents();
}

// Sets the do-not-disturb state, answers the sender and then tells the other clients as well. A
// "dnd" value other than 1 counts as off.
void PbxServer::handleDnd(PbxConnection *connection, const QJsonObject &request)
{
    const QString extension = Company::ToText(request.value(str("extension")));
    const bool on = Company::ToInt(request.value(str("dnd")), 0) == 1;
    // The state is stored before the reply is built. For an extension the company does not know,
    // the sender still gets a reply, but no event follows.
    const bool known = m_company->SetDnd(extension, on);
    sendReply(connection, str("cmd_dnd"), request);
    // The PBX reports the new state to every client, as it does for a change made on a phone.
    if (known)
        broadcast({{str("event"), str("event_dnd")}, {str("extension"), extension}, {str("dnd"), on ? str("on") : str("off")}});
}

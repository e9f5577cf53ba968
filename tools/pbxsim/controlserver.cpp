/*
 * Takes newline-separated JSON commands from test clients and turns each into calls on the
 * simulated PBX and its company data. Bytes gather in a buffer per socket; processLines cuts whole
 * lines from it, and handle picks the action by the "cmd" name. Names it does not answer itself
 * are offered in turn to the call, call centre, and voicemail and fax handlers, where false means
 * "not mine" and true means the reply is already sent. Every path must therefore reply exactly
 * once, or a client would match later replies to the wrong commands.
 */
#include "tools/pbxsim/controlserver.h"

#include "tools/pbxsim/company.h"
#include "tools/pbxsim/pbxserver.h"
#include "tools/pbxsim/selfcareportal.h"

// Qt
#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

QJsonObject failure(const QString &error)
{
    return {{str("ok"), false}, {str("error"), error}};
}

QJsonObject success(const QJsonObject &more = QJsonObject())
{
    // "ok" goes in last, so a key of that name in the extra fields cannot override it.
    QJsonObject answer = more;
    answer.insert(str("ok"), true);
    return answer;
}

} // namespace

ControlServer::ControlServer(PbxServer *pbx, Company *company, QObject *parent)
    : QTcpServer(parent)
    , m_pbx(pbx)
    , m_company(company)
{
    connect(this, &QTcpServer::newConnection, this, &ControlServer::onNewConnection);
}

void ControlServer::onNewConnection()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is emptied
    // here. The entry in m_clients must exist before readyRead is handled, because onReadyRead
    // ignores sockets it does not find there.
    while (QTcpSocket *socket = nextPendingConnection()) {
        m_clients.insert(socket, Client());
        connect(socket, &QTcpSocket::readyRead, this, &ControlServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &ControlServer::onDisconnected);
    }
}

void ControlServer::onDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    m_clients.remove(socket);
    // The socket is still emitting its signal here, and processLines may still hold the pointer
    // further up the stack, so deletion waits for the event loop.
    socket->deleteLater();
}

void ControlServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || !m_clients.contains(socket))
        return;
    // TCP keeps no line boundaries: one read may bring half a command or several at once. The
    // bytes are appended and processLines decides what is complete.
    m_clients[socket].buffer.append(socket->readAll());
    processLines(socket);
}

void ControlServer::processLines(QTcpSocket *socket)
{
    // The entry is looked up afresh on each round, since handling a command writes to the socket,
    // and if the connection ends meanwhile onDisconnected removes the entry and with it the
    // buffer. The reference below must not be kept across a call to handle or reply.
    while (m_clients.contains(socket)) {
        QByteArray &buffer = m_clients[socket].buffer;
        // Without a newline the rest stays buffered for the next readyRead. For example,
        // {"cmd":"drop"} sent in two pieces runs once, when the piece with the newline arrives.
        const int newline = buffer.indexOf('\n');
        if (newline < 0)
            return;
        // This is a copy, so cutting the buffer on the next step leaves it intact. Trimming also
        // takes off a "\r", which lets clients end lines with CRLF; blank lines get no reply.
        const QByteArray line = buffer.left(newline).trimmed();
        buffer.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // A bad line costs only itself: the client gets an error reply and the lines after it
            // are still read.
            reply(socket, failure(str("not a JSON object")));
            continue;
        }
        handle(socket, document.object());
    }
}

void ControlServer::reply(QTcpSocket *socket, const QJsonObject &answer)
{
    QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    line.append('\n');
    socket->write(line);
    socket->flush();
}

void ControlServer::handle(QTcpSocket *socket, const QJsonObject &command)
{
    const QString name = command.value(str("cmd")).toString();
    // These three names run without a log line. Any other name is logged before it is checked, so
    // unknown commands show up as well.
    if (name != str("received") && name != str("clients") && name != str("portal"))
        qInfo().noquote() << QStringLiteral("control: %1").arg(name);

    if (name == str("received")) {
        reply(socket, success({{str("commands"), m_pbx->ReceivedRequests()}}));
    } else if (name == str("push")) {
        if (!command.value(str("event")).isObject())
            return reply(socket, failure(str("push needs an \"event\" object")));
        const int clients = m_pbx->PushEvent(command.value(str("event")).toObject());
        reply(socket, success({{str("clients"), clients}}));
    } else if (name == str("push_raw")) {
        const QByteArray data = QByteArray::fromBase64(command.value(str("data")).toString().toLatin1());
        QList<int> chunks;
        for (const QJsonValue &size : command.value(str("chunks")).toArray())
            chunks.append(Company::ToInt(size, 0));
        // Answered at once: the pieces after the first reach the client while it reads.
        const bool everyConnection = command.value(str("all")).toBool();
        // PushRaw runs while the arguments of the reply are built, so the count is known before
        // the reply is written.
        reply(socket, success({{str("clients"), m_pbx->PushRaw(data, chunks, everyConnection)}}));
    } else if (name == str("set_account")) {
        const QString email = command.value(str("email")).toString();
        if (email.isEmpty() || !command.value(str("fields")).isObject())
            return reply(socket, failure(str("set_account needs \"email\" and a \"fields\" object")));
        m_company->SetAccountFields(email, command.value(str("fields")).toObject());
        reply(socket, success());
    } else if (name == str("set_reply")) {
        const QString action = command.value(str("action")).toString();
        if (action.isEmpty() || !command.value(str("reply")).isObject())
            return reply(socket, failure(str("set_reply needs \"action\" and a \"reply\" object")));
        m_company->SetReplyOverride(action, command.value(str("reply")).toObject());
        reply(socket, success());
    } else if (name == str("silent")) {
        QStringList actions;
        for (const QJsonValue &action : command.value(str("actions")).toArray())
            actions.append(action.toString());
        m_pbx->SetSilent(actions);
        reply(socket, success());
    } else if (name == str("interleave_event")) {
        if (!command.value(str("event")).isObject())
            return reply(socket, failure(str("interleave_event needs an \"event\" object")));
        m_pbx->SetInterleaveEvent(command.value(str("event")).toObject());
        reply(socket, success());
    } else if (name == str("drop")) {
        reply(socket, success({{str("dropped"), m_pbx->DropClients()}}));
    } else if (name == str("clients")) {
        reply(socket, success({{str("clients"), m_pbx->LoggedInCount()}}));
    } else if (name == str("portal")) {
        // The portal is optional: until SetPortal has been called the pointer is null, and the
        // command gets an error reply.
        if (!m_portal)
            return reply(socket, failure(str("the self-care portal is not served (--portal-port)")));
        // From here on the conditions do the work themselves: each handler runs the command and
        // replies when it knows the name. "quit" and the unknown-command error are reached only
        // after all three have declined, so a handler that claimed "quit" would hide it.
        reply(socket, success({{str("connections"), m_portal->Connections()}}));
    } else if (handleCallCommand(socket, name, command)) {
        return;
    } else if (handleCallCentreCommand(socket, name, command)) {
        // Queue calls and the call centre's state (tools/pbxsim/callcentre.h).
        return;
    } else if (handleVoicemailFaxCommand(socket, name, command)) {
        // Voicemail boxes and faxes (tools/pbxsim/voicemail.h, fax.h).
        return;
    } else if (name == str("quit")) {
        reply(socket, success());
        // The reply has to leave before the program ends, so this waits up to 1000 ms for it. The
        // quit itself is queued and runs once control is back in the event loop, not in the middle
        // of this handler.
        socket->waitForBytesWritten(1000);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    } else {
        reply(socket, failure(QStringLiteral("unknown command \"%1\"").arg(name)));
    }
}

// Runs one command against the call engine or the event queue and collects the outcome in done,
// answer and error; the shared ending broadcasts and replies. The only early return is for an
// unknown name, which must neither broadcast nor reply, as handle goes on to ask the next handler.
bool ControlServer::handleCallCommand(QTcpSocket *socket, const QString &name, const QJsonObject &command)
{
    CallEngine *calls = m_pbx->calls();
    const QString uid = Company::ToText(command.value(str("uid")));
    QString error;
    bool done = false;
    QJsonObject answer;
    if (name == str("calls")) {
        answer = calls->Snapshot();
        done = true;
    } else if (name == str("hints")) {
        // Every extension's state as the PBX announces it now.
        QJsonObject hints;
        for (const QString &extension : m_company->Extensions())
            hints.insert(extension, calls->HintOf(extension));
        answer.insert(str("hints"), hints);
        done = true;
    } else if (name == str("incoming_call")) {
        QJsonObject call = command;
        // An explicit "to" wins. With no "to" and nobody logged in, the command goes on unchanged
        // and IncomingCall decides the outcome.
        if (!call.contains(str("to")) && !m_pbx->LoggedInExtensions().isEmpty())
            call.insert(str("to"), m_pbx->LoggedInExtensions().first());
        done = calls->IncomingCall(call, &answer, &error);
    } else if (name == str("answer")) {
        done = calls->Answer(uid, &error);
    } else if (name == str("hangup")) {
        done = calls->Hangup(uid, Company::IsTrue(command.value(str("answered_elsewhere"))),
                             command.value(str("state_text")).toString(), &error);
    } else if (name == str("update_call")) {
        done = calls->UpdateCall(uid, command.value(str("fields")).toObject(), &error);
    } else if (name == str("fail_next")) {
        done = calls->FailNext(command.value(str("action")).toString(), Company::ToInt(command.value(str("error_code"))),
                               command.value(str("message")).toString(), command.value(str("state_text")).toString(),
                               &error);
    } else if (name == str("auto_answer")) {
        calls->SetAutoAnswer(Company::IsTrue(command.value(str("enabled"))));
        done = true;
    } else if (name == str("hold_events")) {
        m_pbx->HoldEvents();
        done = true;
    } else if (name == str("held_events")) {
        answer = {{str("events"), m_pbx->HeldEvents()}};
        done = true;
    } else if (name == str("release_events")) {
        QList<int> order;
        // An entry that cannot be read as a number falls back to -1 rather than 0, since 0 would
        // name a real position.
        for (const QJsonValue &position : command.value(str("order")).toArray())
            order.append(Company::ToInt(position, -1));
        const int sent = m_pbx->ReleaseEvents(order);
        // A negative count marks a refused order. Zero is a success: releasing when nothing was
        // held answers "sent" 0.
        if (sent < 0)
            error = str("release_events: a position is out of range or given twice");
        else
            answer = {{str("sent"), sent}};
        done = sent >= 0;
    } else {
        return false;
    }
    // The events of the step go out before the answer.
    m_pbx->BroadcastCallEvents();
    reply(socket, done ? success(answer) : failure(error));
    return true;
}

// The return value of HandleControl only says whether the name was known; whether the command
// worked is read from the error text. A handler that fails must therefore set a non-empty error,
// or the client is told "ok".
bool ControlServer::handleCallCentreCommand(QTcpSocket *socket, const QString &name, const QJsonObject &command)
{
    QJsonObject answer;
    QString error;
    if (!m_pbx->callCentre()->HandleControl(name, command, &answer, &error))
        return false;
    m_pbx->BroadcastCallEvents();
    reply(socket, error.isEmpty() ? success(answer) : failure(error));
    return true;
}

bool ControlServer::handleVoicemailFaxCommand(QTcpSocket *socket, const QString &name, const QJsonObject &command)
{
    QJsonObject answer;
    QString error;
    // The fax service is asked only if voicemail does not know the name, so a name known to both
    // would go to voicemail. A known name with a failure, such as "fax_finish" with an unknown id,
    // still counts as handled and yields an error reply.
    if (!m_pbx->voicemail()->HandleControl(name, command, &answer, &error)
        && !m_pbx->fax()->HandleControl(name, command, &answer, &error))
        return false;
    m_pbx->BroadcastCallEvents();
    reply(socket, error.isEmpty() ? success(answer) : failure(error));
    return true;
}

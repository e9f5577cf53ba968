/*
 * Runs a client connection to a PBX that speaks JSON lines over TLS. Connect opens a plain socket,
 * Connected asks for STARTTLS, and QNDataReceived reads the answer, starts encryption and later
 * collects the login reply. AuthenticateOnQN sends the login and, once that reply is stored, hands
 * it to ProcessLoginReply, which reaches StateConnected or fails. From then on complete lines go
 * to the owner as signals, while SendQNSyncCommand detaches that reader and polls the same line
 * buffer. Slots may end the connection or delete the object, so code that emits checks a QPointer
 * and m_state before going on.
 */
#include "core/qnproxy/qnclient.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/jsonrepeatedkeys.h"
#include "core/base/log.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/linemasking.h"
#include "core/qnproxy/proxyline.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/sessionprompts.h"
#include "core/base/settings.h"
#include "core/base/tlstrust.h"

// Qt
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QPointer>
#include <QSslConfiguration>

// std
#include <cmath>
#include <cstring>

bool QNClient::UpdateRequired = false;

namespace {

constexpr int kDefaultTimerMs = 30000;
// Longest single wait of a blocking loop. It bounds how late SendQNSyncCommand notices its
// deadline or a lost socket, and how long one event loop of WaitWithoutInput runs.
constexpr int kSyncWaitSliceMs = 100;
constexpr int kBusyCursorAfterMs = 1000;
constexpr int kLoginSyncTimeoutSeconds = 10;
constexpr int kErrorRoleDenied = 1;
constexpr int kErrorAuthentication = 2;
constexpr int kErrorRolesOnly = 3;
/// The STARTTLS answer is a few bytes ("OK\n"); more than this is no answer.
constexpr qint64 kStartTlsAnswerLimit = 1024;
/// Most bytes taken from the socket in one read, so that what the socket
/// holds is split into lines and handed on piece by piece.
constexpr qint64 kReadSlice = 16 * 1024 * 1024;

const char kSyncIdPrefix[] = "tavelo_sync_actionid";

quint32 NowSeconds()
{
    return static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
}

/// Length of a buffer's unfinished line (`openBefore` bytes) once `bytes` are appended.
qint64 OpenLineAfter(qint64 openBefore, const QByteArray &bytes)
{
    // With 10 open bytes, appending "ab\ncd" finds the last newline at 2 and gives 5 - 2 - 1 = 2;
    // appending "abcde" gives 15. Only the new bytes are searched, so a long line is not scanned
    // again with each read.
    const int newline = bytes.lastIndexOf('\n');
    return newline < 0 ? openBefore + bytes.size() : bytes.size() - newline - 1;
}

// Has the shape of a refusal from the PBX, so callers test Success alone for local and remote
// failures. It carries no error_code, which ErrorCode reads as 0 and so matches none of the codes
// handled at login.
QVariantMap FailedReply(const QString &message)
{
    return {{QStringLiteral("success"), 0}, {QStringLiteral("message"), message}};
}

int ErrorCode(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("error_code")).toInt();
}

int Success(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("success")).toInt();
}

/// Longest tenant code or extension taken from a login reply.
constexpr int kMaxAddressUserPart = 64;

/// Whether a tenant code or an extension can stand in the user part of a SIP
/// and a chat address: at most kMaxAddressUserPart ASCII letters, digits,
/// ".", "-" and "_" (empty too: no tenant).
bool IsAddressUserPart(const QString &value)
{
    if (value.size() > kMaxAddressUserPart)
        return false;
    // Compares code units with ASCII ranges, so letters and digits of other scripts are refused.
    // QChar's own letter test would let them through.
    for (const QChar c : value) {
        const ushort unit = c.unicode();
        const bool letterOrDigit = (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z')
                                   || (unit >= '0' && unit <= '9');
        if (!letterOrDigit && unit != '.' && unit != '-' && unit != '_')
            return false;
    }
    return true;
}

} // namespace

// A setting that is no number or lies outside 1 to 65535, such as "abc" or 70000, gives the
// default port. The cast to quint16 in Connect relies on this range when the port comes from here.
int QNClient::ProxyPort()
{
    bool ok = false;
    const int port = GetSettingsValue(QStringLiteral("qnproxy_port"), kDefaultPort).toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : kDefaultPort;
}

QNClient::QNClient(const QString &name, const QString &host, const QString &email, const QString &password, int port,
                   QObject *parent)
    : QObject(parent)
    , m_LoginPassword(password)
    , m_name(name)
    , m_host(host)
    , m_username(email)
    , m_password(password)
    , m_port(port)
    , m_stateText(QStringLiteral("Disconnected"))
{
    qRegisterMetaType<QNClient::ConnectionState>("QNClient::ConnectionState");

    m_pingTimer.setInterval(kDefaultTimerMs);
    m_authTimer.setInterval(kDefaultTimerMs);
    m_authTimer.setSingleShot(true);
    m_connectionTimer.setInterval(kDefaultTimerMs);
    m_connectionTimer.setSingleShot(true);
    connect(&m_pingTimer, &QTimer::timeout, this, &QNClient::PingTimer);
    connect(&m_authTimer, &QTimer::timeout, this, &QNClient::authTimeout);
    connect(&m_connectionTimer, &QTimer::timeout, this, &QNClient::onConnectionTimeout);

    connect(&m_socket, &QAbstractSocket::connected, this, &QNClient::Connected);
    connect(&m_socket, &QAbstractSocket::disconnected, this, &QNClient::Disconnected);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &QNClient::ConnectionError);
    // Queued, so the login is written from the event loop and not from inside the socket's
    // handshake code. The attempt may have ended in between, which is why sslReady checks the
    // state again.
    connect(&m_socket, &QSslSocket::encrypted, this, &QNClient::sslReady, Qt::QueuedConnection);
    ConnectReader();
}

QNClient::~QNClient()
{
    // The signals are cut before abort(), which would otherwise emit disconnected into
    // Disconnected() and from there to owners while the object is being destroyed.
    m_socket.disconnect();
    disconnect();
    m_pingTimer.stop();
    m_authTimer.stop();
    m_connectionTimer.stop();
    m_socket.abort();
}

void QNClient::SetTimerIntervals(int connectionMs, int authMs, int pingMs)
{
    m_connectionTimer.setInterval(connectionMs);
    m_authTimer.setInterval(authMs);
    m_pingTimer.setInterval(pingMs);
}

// Does nothing unless disconnected, and tests that before it touches a field, so a running session
// keeps its own host and credentials. The fields must be set before the overload without
// arguments, which reads them.
void QNClient::Connect(const QString &host, const QString &email, const QString &password,
                       const QVariantMap &extraLoginKeys, bool noEvents, int port, const QString &name)
{
    if (m_state != StateDisconnected)
        return;
    m_host = host;
    m_username = email;
    m_password = password;
    m_LoginPassword = password;
    m_port = port;
    m_extraLoginKeys = extraLoginKeys;
    m_noEvents = noEvents;
    m_name = name;
    m_anonymous = false;
    Connect();
}

void QNClient::ConnectAnonymous(const QString &host, int port)
{
    if (m_state != StateDisconnected)
        return;
    // Makes AuthenticateOnQN go to StateConnected right after the handshake, without sending a
    // login. The other Connect overload resets it.
    m_anonymous = true;
    m_noEvents = false;
    m_host = host;
    m_port = port;
    Connect();
}

void QNClient::Connect()
{
    if (m_state != StateDisconnected)
        return;
    m_filesAwaited = 0;
    if (m_bMainSession)
        UpdateRequired = false;
    if (m_bMainSession || m_bFirstRun)
        SetSettingsValue(QStringLiteral("last_session_email"), m_username);

    // Set before the state signal, because a slot of that signal may call Disconnect(), which
    // clears it. The test after SetConnectionState then stops the attempt before the socket is
    // opened.
    m_connectionWanted = true;
    m_awaitingStartTls = false;
    m_lastReceived = 0;
    ClearLineBuffer();
    m_loginBuffer.clear();
    m_loginOpenLine = 0;
    m_loginReply.clear();
    m_syncCounter = 0;
    FillAvailableUserEditions(QStringList());

    SetConnectionState(StateConnecting, tr("Connecting..."), 0);
    if (m_state != StateConnecting || !m_connectionWanted)
        return;

    // The peer is always verified: the system CAs plus the configured extra ones.
    AddTrustedCertificatesFromSettings();
    // The configuration has to be in place before QNDataReceived calls startClientEncryption,
    // since a handshake uses the settings it finds when it starts.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    m_socket.setSslConfiguration(configuration);
    m_socket.setPeerVerifyName(m_host);
    // The socket keeps at most one read's worth: the rest of a flood waits
    // in the network until the lines before it are handled.
    m_socket.setReadBufferSize(kReadSlice);

    // Covers the name lookup and the TCP connection only. Connected stops it and starts the
    // authorization timer for the steps that follow.
    m_connectionTimer.start();
    m_socket.connectToHost(m_host, static_cast<quint16>(m_port));
}

void QNClient::Disconnect()
{
    m_filesAwaited = 0;
    m_connectionTimer.stop();
    // Cleared before abort(), whose disconnected signal leads to Disconnected(). With the flag
    // still set, that slot would take the closing for a network error and call this method again.
    m_connectionWanted = false;
    m_awaitingStartTls = false;
    m_authTimer.stop();
    m_pingTimer.stop();
    m_socket.abort();
    ClearLineBuffer();
    if (m_state == StateConnected) {
        QPointer<QNClient> self(this);
        SetConnectionState(StateDisconnected, QStringLiteral("Disconnected"), 0);
        if (!self)
            return;
    } else {
        // No signal here: either an attempt is dropped on request, or Fail has already reported
        // the end and only the cleanup is left.
        m_state = StateDisconnected;
        m_stateText = QStringLiteral("Disconnected");
    }
    m_ProtocolVersion = 0;
}

// Stores the new state before emitting, so slots that query the client see it. A failed attempt
// (connecting to disconnected) also emits connectionFailed; the loss of a running session is
// announced by the state change alone.
void QNClient::SetConnectionState(ConnectionState state, const QString &text, int error)
{
    const ConnectionState oldState = m_state;
    m_state = state;
    m_stateText = text;
    if (state == StateConnected) {
        m_lastReceived = 0;
        m_pingTimer.start();
    } else {
        m_pingTimer.stop();
    }
    Log(text);
    QPointer<QNClient> self(this);
    emit connectionStateChanged(oldState, state, text, error);
    if (self && state == StateDisconnected && oldState == StateConnecting)
        emit connectionFailed(text, error);
}

void QNClient::Log(const QString &text)
{
    if (m_bMainSession)
        LogGeneral(text, LogInfo);
}

void QNClient::Fail(const QString &text, int error)
{
    // The state change must come before Disconnect(). It still sees StateConnecting as the old
    // state and so emits connectionFailed; Disconnect() then finds the client disconnected and
    // stays quiet. The other way round, Disconnect() would reset the state silently and the
    // failure would go unreported.
    QPointer<QNClient> self(this);
    SetConnectionState(StateDisconnected, text, error);
    if (self)
        Disconnect();
}

// Queued, so a read does not run inside a blocking wait on the socket. The handle is kept because
// SendQNSyncCommand cuts this one connection while it reads by itself, then calls here to restore
// it.
void QNClient::ConnectReader()
{
    m_readerConnection = connect(&m_socket, &QIODevice::readyRead, this, &QNClient::QNDataReceived,
                                 static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

// Posted rather than called, so other events get a turn between two slices and a caller need not
// expect slots to run before it returns. Qt drops the call if the object is deleted first.
void QNClient::ScheduleRead()
{
    QMetaObject::invokeMethod(this, &QNClient::QNDataReceived, Qt::QueuedConnection);
}

void QNClient::Connected()
{
    if (sender() != &m_socket)
        return;
    m_connectionTimer.stop();
    ClearLineBuffer();
    m_loginBuffer.clear();
    m_loginOpenLine = 0;
    m_loginReply.clear();
    // One period covers the STARTTLS answer, the handshake and the login reply. It is not
    // restarted between these steps.
    m_authTimer.start();
    m_awaitingStartTls = true;
    static const QByteArray startTls("STARTTLS\n");
    if (m_socket.write(startTls) != startTls.size()) {
        Fail(tr("Failed to start TLS handshake."), 0);
        return;
    }
    Log(QStringLiteral("STARTTLS"));
}

void QNClient::Disconnected()
{
    if (!m_connectionWanted)
        return;
    Log(QStringLiteral("Network error: %1").arg(m_socket.errorString()));
    Disconnect();
}

void QNClient::ConnectionError(QAbstractSocket::SocketError socketError)
{
    // The 100-ms waits of a synchronous request end with the time-out error.
    if (m_state != StateConnecting || socketError == QAbstractSocket::SocketTimeoutError)
        return;
    Fail(m_socket.errorString(), 0);
}

void QNClient::onConnectionTimeout()
{
    Fail(QStringLiteral("Connection timeout."), 0);
}

void QNClient::authTimeout()
{
    // Once the reply is stored, ProcessLoginReply may wait for a password dialog or another
    // device, and that time must not count against the authorization limit.
    if (m_state != StateConnecting || !m_loginReply.isEmpty())
        return;
    Fail(QStringLiteral("Authorization timeout."), 0);
}

void QNClient::sslReady()
{
    if (m_state != StateConnecting || !m_connectionWanted)
        return;
    Log(QStringLiteral("Authenticating..."));
    AuthenticateOnQN();
}

// The three fields change together: m_lineScanned is an offset into the buffer and m_openLine the
// length of its unfinished tail. A stale offset would make SplitCompleteLines pass over newlines
// in new data.
void QNClient::ClearLineBuffer()
{
    m_lineBuffer.clear();
    m_lineScanned = 0;
    m_openLine = 0;
}

// False means that nothing was read. True is also returned after an overlong line has ended the
// connection, and a slot may have deleted the object by then, so callers check their QPointer and
// the state before using members.
bool QNClient::ReadIntoLineBuffer()
{
    const QByteArray bytes = m_socket.read(qMin(m_socket.bytesAvailable(), kReadSlice));
    if (bytes.isEmpty())
        return false;
    m_lineBuffer.append(bytes);
    m_openLine = OpenLineAfter(m_openLine, bytes);
    if (!WithinLineLimit(m_openLine, m_lineBuffer.size()))
        DropOverlongLine();
    return true;
}

bool QNClient::WithinLineLimit(qint64 openLine, qint64 buffered) const
{
    // Lines kept for a synchronous request wait in the buffer as well; they
    // may add up to one more limit.
    return openLine <= LineLimit() && buffered <= 2 * LineLimit();
}

void QNClient::DropOverlongLine()
{
    EndForLine(QStringLiteral("longer than %1 bytes").arg(LineLimit()),
               tr("The PBX sent a line longer than %1 bytes.").arg(LineLimit()));
}

// The cheap size tests come first, and the count stops soon after it passes the limit. With a
// limit of 100 values, for example, lines of up to 100 / 2 * 3 = 150 bytes would be accepted
// without counting.
bool QNClient::WithinLimits(const QByteArray &line) const
{
    // A line that ends in the read that passes the limit was never an open
    // line past it. JSON holds at most two values in three bytes ("[]," is
    // the densest form): a shorter line than that is not searched (one that
    // is no JSON holds nothing once its parse has failed).
    return line.size() <= LineLimit()
           && (line.size() <= kValueLimit / 2 * 3 || ProxyLine::CountValues(line, kValueLimit) <= kValueLimit);
}

// Expects a line that WithinLimits refused. The same size test tells which limit was passed; the
// number of values is not counted again.
void QNClient::DropLine(const QByteArray &line)
{
    if (line.size() > LineLimit())
        DropOverlongLine();
    else
        EndForLine(QStringLiteral("of more than %1 values").arg(kValueLimit),
                   tr("The PBX sent a line of more than %1 values.").arg(kValueLimit));
}

void QNClient::EndForLine(const QString &what, const QString &failure)
{
    // Ends the connection like a lost one: a login fails, a session is lost
    // and its owner logs in again.
    LogGeneral(QStringLiteral("Network error: the PBX sent a line %1. Closing the connection.").arg(what), LogError);
    // A login passes the failure text on through connectionFailed. A running session ends with the
    // plain "Disconnected" state, and the reason is found in the log.
    if (m_state == StateConnecting)
        Fail(failure, 0);
    else
        Disconnect();
}

namespace {

/// The position of the first byte at or after from, or -1.
int IndexOfByte(const QByteArray &bytes, char byte, int from)
{
    // Covers an empty array and a start just past the last byte, both normal when a newline ends
    // the buffer. The search works for a zero byte too, which QNDataReceived looks for.
    if (from >= bytes.size())
        return -1;
    const char *data = bytes.constData();
    const void *found = std::memchr(data + from, byte, size_t(bytes.size() - from));
    return found ? int(static_cast<const char *>(found) - data) : -1;
}

} // namespace

// Moves the complete lines out of the buffer, without their newlines, and leaves the unfinished
// rest. "a\nbc\nd" gives "a" and "bc", keeps "d" and sets scanned to 1. Bytes before scanned must
// hold no newline, or the lines they end would be joined to the next one.
QList<QByteArray> QNClient::SplitCompleteLines(QByteArray &buffer, int &scanned)
{
    // Only bytes not searched before are searched: a long line arriving in
    // many reads costs its length once, not once per read.
    QList<QByteArray> lines;
    int end = IndexOfByte(buffer, '\n', qMin(scanned, buffer.size()));
    if (end >= 0 && end >= buffer.size() / 2) {
        // A first line that fills most of the buffer (the directory) keeps the
        // buffer's storage; only the bytes after it are copied.
        const QByteArray rest = buffer.mid(end + 1);
        // The tail was copied first because this drops it. With 100 bytes and a newline at 90,
        // just 9 bytes are copied; the line shares the buffer's storage until the buffer is given
        // the rest.
        buffer.truncate(end);
        lines.append(buffer);
        buffer = rest;
        end = IndexOfByte(buffer, '\n', 0);
    }
    int start = 0;
    for (; end >= 0; end = IndexOfByte(buffer, '\n', start)) {
        lines.append(buffer.mid(start, end - start));
        start = end + 1;
    }
    // One removal after the loop moves the tail once, however many short lines came before it.
    if (start > 0)
        buffer.remove(0, start);
    scanned = buffer.size();
    return lines;
}

QList<QByteArray> QNClient::TakeCompleteLines()
{
    return SplitCompleteLines(m_lineBuffer, m_lineScanned);
}

// Called for new data and by ScheduleRead. The state picks one of three readers: lines for the
// owner when connected, the plain STARTTLS answer, or the login reply. Each call takes at most one
// slice, and a further call is posted when the socket holds more.
void QNClient::QNDataReceived()
{
    if (m_state == StateConnected) {
        m_lastReceived = NowSeconds();
        // The bytes are thrown away but still count as a sign of life for PingTimer. Replies of
        // such a session are read by SendQNSyncCommand, which detaches this reader first.
        if (m_noEvents) {
            m_socket.skip(m_socket.bytesAvailable());
            return;
        }
        QPointer<QNClient> self(this);
        ReadIntoLineBuffer();
        if (!self || m_state != StateConnected)
            return;
        // The lines leave the buffer before the first signal. A slot may therefore send a
        // synchronous request, which appends to m_lineBuffer, without disturbing this loop; what
        // it appends is handed on by a later read.
        const QList<QByteArray> lines = TakeCompleteLines();
        static const QMetaMethod textSignal = QMetaMethod::fromSignal(&QNClient::qnDataReceived);
        for (QByteArray line : lines) {
            // A line is read up to its first zero byte, in both forms.
            const int zero = IndexOfByte(line, '\0', 0);
            if (zero >= 0)
                line.truncate(zero);
            if (!WithinLimits(line)) {
                DropLine(line);
                return;
            }
            emit lineReceived(line);
            if (!self || m_state != StateConnected)
                return;
            // The text form costs a decoding of the whole line: only for owners that take it.
            if (isSignalConnected(textSignal)) {
                emit qnDataReceived(QString::fromUtf8(line));
                if (!self || m_state != StateConnected)
                    return;
            }
        }
        // A read takes a slice at a time; the socket announces no data it already holds.
        if (m_socket.bytesAvailable() > 0)
            ScheduleRead();
        return;
    }

    if (m_awaitingStartTls) {
        // The answer is searched in its first bytes only, never more.
        m_lineBuffer.append(m_socket.read(kStartTlsAnswerLimit + 1 - m_lineBuffer.size()));
        // The answer may arrive in pieces, so it gathers in the buffer, and case does not matter.
        // Each read stops one byte past the limit: with 1000 bytes held, at most 25 more are
        // taken, and a total of 1025 without an answer fails the attempt.
        if (!m_lineBuffer.toUpper().contains("OK\n")) {
            if (m_lineBuffer.size() > kStartTlsAnswerLimit)
                Fail(tr("Failed to start TLS handshake."), 0);
            return;
        }
        m_awaitingStartTls = false;
        ClearLineBuffer();
        // Nothing but the handshake may follow the answer.
        m_socket.skip(m_socket.bytesAvailable());
        Log(QStringLiteral("Starting encryption..."));
        m_socket.startClientEncryption();
        return;
    }

    // A queued read can come after the attempt has ended or while ProcessLoginReply is waiting.
    // The bytes then stay in the socket, where SendQNSyncCommand or the reader of the connected
    // session finds them.
    if (m_state != StateConnecting || !m_loginReply.isEmpty())
        return;

    // What an earlier call left here is an unfinished line without a newline, so the search starts
    // at the new bytes.
    const int searchFrom = m_loginBuffer.size();
    const QByteArray bytes = m_socket.read(qMin(m_socket.bytesAvailable(), kReadSlice));
    m_loginBuffer.append(bytes);
    m_loginOpenLine = OpenLineAfter(m_loginOpenLine, bytes);
    if (!WithinLineLimit(m_loginOpenLine, m_loginBuffer.size())) {
        DropOverlongLine();
        return;
    }
    // Posted before the loop, which may return early. The call looks at the state when it runs, so
    // it serves the login and the connected session alike.
    if (m_socket.bytesAvailable() > 0)
        ScheduleRead();
    int start = 0;
    for (int end = m_loginBuffer.indexOf('\n', searchFrom); end >= 0; end = m_loginBuffer.indexOf('\n', start)) {
        const QByteArray line = m_loginBuffer.mid(start, end - start);
        start = end + 1;
        if (!WithinLimits(line)) {
            DropLine(line);
            return;
        }
        bool ok = false;
        const QVariant parsed = json_parse(line, &ok);
        if (!ok) {
            if (m_bMainSession)
                Log(QStringLiteral("JSON parsing failed. ") + LoggableLine(QString::fromUtf8(line), nullptr));
            continue;
        }
        const QVariantMap object = parsed.toMap();
        // Other valid lines are passed over during the login, as are those that do not parse;
        // neither ends the attempt.
        if (object.value(QStringLiteral("action")).toString() != QLatin1String("auth"))
            continue;
        m_authTimer.stop();
        m_loginReply = object;
        // What followed the reply in this read stays for the reader of the
        // connected session (events the PBX sent right after the login).
        const QByteArray rest = m_loginBuffer.mid(start);
        m_lineBuffer.append(rest);
        // The rest was searched in neither buffer for all its newlines, so the connected reader
        // has to start at its first byte.
        m_lineScanned = 0;
        m_openLine = OpenLineAfter(m_openLine, rest);
        m_loginBuffer.clear();
        m_loginOpenLine = 0;
        // With m_loginReply set, this call evaluates the reply instead of sending the login again.
        // It comes last because its slots may delete the object.
        AuthenticateOnQN();
        return;
    }
    if (start > 0)
        m_loginBuffer.remove(0, start);
}

// True means that the socket has taken the whole line, not that the PBX has received it. The
// newline ends the request, as it does for the lines that come back.
bool QNClient::WriteLine(const QVariantMap &request)
{
    QByteArray bytes = json_serialize(request);
    bytes.append('\n');
    if (m_socket.write(bytes) != bytes.size())
        return false;
    m_socket.flush();
    return true;
}

bool QNClient::SendCommand(QVariantMap &request)
{
    return WriteLine(request);
}

// Blocks until the line with this request's own actionid arrives, without running the event loop.
// Lines read meanwhile stay in m_lineBuffer, and QNDataReceived delivers them afterwards in their
// order, the reply included, when the session takes events. The id also stays in the caller's map.
// A failure returns a FailedReply, never an empty map.
QVariantMap QNClient::SendQNSyncCommand(QVariantMap &request, quint64 timeoutSeconds)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return FailedReply(QStringLiteral("Network error."));

    // A request may start while another one waits. Only the outermost detaches and restores the
    // reader, changes the cursor and trims the buffer; the inner one leaves all this to it.
    const bool nested = m_syncInProgress;
    m_syncInProgress = true;
    if (!nested)
        disconnect(m_readerConnection);

    const QString action = request.value(QStringLiteral("action")).toString();
    // After 4294967295 the counter goes on at 1, so no id ends in 0.
    if (m_syncCounter == 4294967295u)
        m_syncCounter = 0;
    ++m_syncCounter;
    const QString id = QStringLiteral("%1_%2").arg(QLatin1String(kSyncIdPrefix)).arg(m_syncCounter);
    request.insert(QStringLiteral("actionid"), id);

    QPointer<QNClient> self(this);
    QVariantMap reply;
    bool found = false;
    bool cursorChanged = false;
    // Lines of the buffer this request has examined end before `examined`;
    // bytes before `searched` hold no further "\n".
    int examined = 0;
    // Two positions keep an unfinished line from being searched twice. With "A\nB" buffered,
    // examined becomes 2 and searched 3; when "\n" follows, it is found at 3 and the line is taken
    // from 2, giving "B".
    int searched = 0;
    QString failure;

    QElapsedTimer clock;
    clock.start();
    if (!WriteLine(request)) {
        failure = QStringLiteral("Network error. Write failed.");
    } else {
        failure = QStringLiteral("Request timeout.");
        // The cap keeps the product in range: 1000000000 seconds make 10^12 milliseconds, which a
        // qint64 holds, while a huge timeout would wrap around in the multiplication.
        const qint64 limitMs = static_cast<qint64>(qMin<quint64>(timeoutSeconds, 1000000000ull) * 1000);
        while (clock.elapsed() <= limitMs) {
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                failure = QStringLiteral("Network error.");
                break;
            }
            if (!nested && !cursorChanged && clock.elapsed() > kBusyCursorAfterMs) {
                QGuiApplication::setOverrideCursor(Qt::BusyCursor);
                cursorChanged = true;
            }
            // Bytes the socket already holds are tested first, because waitForReadyRead waits for
            // new ones and could sit out its time beside a reply that is already there.
            const bool readable = m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(kSyncWaitSliceMs);
            if (!self) {
                // Deleted by a slot of the socket's disconnect during the wait.
                if (cursorChanged)
                    QGuiApplication::restoreOverrideCursor();
                return FailedReply(QStringLiteral("Network error."));
            }
            if (readable && ReadIntoLineBuffer()) {
                if (!self) {
                    // Deleted by an owner's slot when an overlong line ended the connection.
                    if (cursorChanged)
                        QGuiApplication::restoreOverrideCursor();
                    return FailedReply(QStringLiteral("Network error."));
                }
                m_lastReceived = NowSeconds();
            }
            if (m_lineBuffer.size() < searched) {
                // The connection was closed meanwhile and the buffer emptied.
                examined = searched = 0;
                continue;
            }
            for (int end = m_lineBuffer.indexOf('\n', searched); end >= 0;
                 end = m_lineBuffer.indexOf('\n', examined)) {
                const QByteArray line = m_lineBuffer.mid(examined, end - examined);
                examined = end + 1;
                // Only the awaited reply is converted; the others are looked at, not copied.
                // (A line that repeats a key of a list or object is refused as json_parse refuses it;
                // one past the limits is left to the reader, which ends the connection for it.)
                if (!WithinLimits(line) || HasRepeatedContainerKey(line))
                    continue;
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(line, &error);
                if (error.error != QJsonParseError::NoError || document.isNull())
                    continue;
                const QJsonObject object = document.object();
                if (json_text(object, QLatin1String("actionid")) == id) {
                    reply = json_map(object);
                    found = true;
                    break;
                }
            }
            searched = found ? examined : m_lineBuffer.size();
            if (found)
                break;
        }
    }

    if (!nested) {
        if (cursorChanged)
            QGuiApplication::restoreOverrideCursor();
        // Restored after a failure too, since the reader is otherwise connected just once, in the
        // constructor, and a later Connect() depends on it.
        ConnectReader();
        if (m_state == StateConnected && m_socket.state() == QAbstractSocket::ConnectedState
            && !m_lineBuffer.isEmpty())
            ScheduleRead();
        // Lines nobody else reads: the login phase and sessions without events
        // keep only what this request has not examined.
        if ((m_state == StateConnecting || m_noEvents) && examined > 0 && examined <= m_lineBuffer.size()) {
            // Lines after the awaited reply stay for the connected session. The scan offset no
            // longer fits the shortened buffer and starts over; m_openLine remains right because
            // whole lines are removed and the open tail is kept.
            m_lineBuffer.remove(0, examined);
            m_lineScanned = 0;
        }
    }

    if (!found) {
        reply = FailedReply(failure);
        LogGeneral(QStringLiteral("Sync action failed: '%1'. Response: %2").arg(action, failure), LogWarning);
    }
    m_syncInProgress = nested;
    return reply;
}

void QNClient::PingTimer()
{
    if (m_state != StateConnected || !IsLoggedIn())
        return;
    const quint32 now = NowSeconds();
    // Zero means that nothing has arrived since the session began. The first tick starts the
    // clock, so silence is measured from there. With a limit of 90 seconds, a gap of 90 is still
    // accepted and 91 ends a main session.
    if (m_lastReceived == 0) {
        m_lastReceived = now;
    } else if (m_bMainSession
               && static_cast<qint64>(now) - static_cast<qint64>(m_lastReceived) > m_silenceLimitSeconds) {
        LogGeneral(m_noEvents ? QStringLiteral("Sync connection lost, no pong response. Closing application session...")
                           : QStringLiteral("Connection lost, no pong response. Closing application session..."),
                LogError);
        Disconnect();
        return;
    }
    QVariantMap ping{{QStringLiteral("action"), QStringLiteral("ping")}};
    // A session without events skips unread data, so it waits for the answer itself, for up to 10
    // seconds. Otherwise the answer arrives as an ordinary line.
    if (m_noEvents)
        SendQNSyncCommand(ping, kLoginSyncTimeoutSeconds);
    else
        SendCommand(ping);
}

// Replaces the list. Blanks around a number are accepted, while text, unknown editions and repeats
// are dropped: " 1", "x", "1" leaves a single 1.
void QNClient::FillAvailableUserEditions(const QStringList &editions)
{
    m_AvailableUserEditions.clear();
    for (const QString &element : editions) {
        bool ok = false;
        const int edition = element.trimmed().toInt(&ok, 10);
        if (!ok)
            continue;
        if (edition != 1 && edition != EditionAgent && edition != EditionReceptionist && edition != EditionSupervisor
            && edition != EditionOffice)
            continue;
        if (!m_AvailableUserEditions.contains(edition))
            m_AvailableUserEditions.append(edition);
    }
}

QVariantMap QNClient::BuildLoginRequest() const
{
    QVariantMap request;
    request.insert(QStringLiteral("action"), QStringLiteral("auth"));
    request.insert(QStringLiteral("email"), m_username);
    request.insert(QStringLiteral("password"), m_password);
    request.insert(QStringLiteral("client_name"),
                   QLatin1String(tavelo::kDisplayName) + QLatin1String(" v") + QLatin1String(tavelo::kVersion));
    request.insert(QStringLiteral("client_type"), QStringLiteral("tavelo2"));
    request.insert(QStringLiteral("tavelo_type"), 2);
    request.insert(QStringLiteral("client_build_number"), BUILD_NUMBER);
    request.insert(QStringLiteral("internal_version"), QStringLiteral("5"));
    if (m_bMainSession && (IsCallCenterEdition() || IsSupervisorEdition()))
        request.insert(QStringLiteral("subscribe"), QVariantList{QStringLiteral("callcenter")});
    if (!m_bMainSession)
        request.insert(QStringLiteral("restricted_mode"), 1);
    // Asks for the granted editions alone. ProcessLoginReply ends such a login on purpose once it
    // has the list, and clears the flag.
    if (m_bMainSession && g_bChangeEditionAfterLogin)
        request.insert(QStringLiteral("editions_only"), 1);
    if (m_noEvents)
        request.insert(QStringLiteral("no_events"), 1);
    // Inserted last, so an extra key replaces a standard one of the same name.
    for (auto it = m_extraLoginKeys.cbegin(); it != m_extraLoginKeys.cend(); ++it)
        request.insert(it.key(), it.value());
    return request;
}

// Runs twice in a normal login: after the handshake, with no reply yet, it sends the request;
// after the reply it evaluates it. The request is built anew both times, as ProcessLoginReply may
// have to send it again with added keys.
void QNClient::AuthenticateOnQN()
{
    if (m_anonymous) {
        SetConnectionState(StateConnected, tr("Connected"), 0);
        return;
    }
    m_loginRequest = BuildLoginRequest();
    if (m_loginReply.isEmpty()) {
        SendCommand(m_loginRequest);
        return;
    }
    ProcessLoginReply();
}

// Timers keep firing while user input and socket events are held back. The time left is taken from
// the clock, so late wake-ups do not add up: 250 ms run as about 100, 100 and 50. After each loop
// just local values are used, so the object may be deleted during the wait.
void QNClient::WaitWithoutInput(int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(qMin<qint64>(left, kSyncWaitSliceMs)), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    }
}

// Works on a copy of the reply that each step may replace with a newer answer: first a required
// update, then a forced password change, then the take-over. The checks of a successful login and
// the refusals at the end see the latest answer.
void QNClient::ProcessLoginReply()
{
    QPointer<QNClient> self(this);
    // The password dialog and the take-over waits run the event loop: the
    // owner may end the attempt meanwhile.
    const auto attemptEnded = [&]() { return !self || m_state != StateConnecting; };
    const bool mainOrFirstRun = m_bMainSession || m_bFirstRun;
    QVariantMap reply = m_loginReply;

    // The client must be updated.
    if (ErrorCode(reply) == 163) {
        if (mainOrFirstRun) {
            UpdateRequired = true;
            setPbxInfo(reply.value(QStringLiteral("quarnex_version")).toString(),
                       reply.value(QStringLiteral("protocol_version")).toString(),
                       GetSettingsValue(QStringLiteral("quarnex_tenant"), QString()).toString());
        }
        Fail(reply.value(QStringLiteral("message")).toString(), 0);
        return;
    }

    m_PbxHost = reply.value(QStringLiteral("pbx_host")).toString();

    // Forced password change.
    if (Success(reply) == 0 && ErrorCode(reply) == 104) {
        const QString current = m_loginRequest.value(QStringLiteral("password")).toString();
        SessionPrompts *prompts = SessionPrompts::Installed();
        const QString newPassword = prompts ? prompts->AskNewPassword(current) : QString();
        if (attemptEnded())
            return;
        if (newPassword.isEmpty()) {
            Fail(tr("Authentication failed"), kErrorAuthentication);
            return;
        }
        m_loginRequest.insert(QStringLiteral("new_password"), newPassword);
        reply = SendQNSyncCommand(m_loginRequest, kLoginSyncTimeoutSeconds);
        m_loginRequest.remove(QStringLiteral("new_password"));
        if (attemptEnded())
            return;
        // The password can be changed although the login itself is still refused, for instance
        // because another device is logged in. The requests below must then carry the new one.
        if (Success(reply) == 1 || reply.value(QStringLiteral("pass_updated")).toInt() == 1) {
            m_loginRequest.insert(QStringLiteral("password"), newPassword);
            m_LoginPassword = newPassword;
            if (m_bMainSession)
                emit loginPasswordChanged(newPassword);
        }
    }

    // Take-over from another device.
    if (ErrorCode(reply) == 103) {
        m_loginRequest.insert(QStringLiteral("logout_user_device"), 1);
        QVariantMap answer = SendQNSyncCommand(m_loginRequest, kLoginSyncTimeoutSeconds);
        m_loginRequest.remove(QStringLiteral("logout_user_device"));
        if (attemptEnded())
            return;
        // If the PBX answers 103 each time, the request with logout_user_device is followed by two
        // plain ones, each after a wait, and the fourth carries force_login. Any other answer ends
        // the retries.
        for (int retry = 0; retry < 2 && ErrorCode(answer) == 103; ++retry) {
            WaitWithoutInput(m_takeOverWaitMs);
            if (attemptEnded())
                return;
            answer = SendQNSyncCommand(m_loginRequest, kLoginSyncTimeoutSeconds);
            if (attemptEnded())
                return;
        }
        // A time-out or lost connection arrives here as well, with error code 0, and ends the
        // login with its own message instead of forcing it.
        if (Success(answer) == 0) {
            if (ErrorCode(answer) != 103) {
                Fail(answer.value(QStringLiteral("message")).toString(), 0);
                return;
            }
            m_loginRequest.insert(QStringLiteral("force_login"), 1);
            answer = SendQNSyncCommand(m_loginRequest, kLoginSyncTimeoutSeconds);
            m_loginRequest.remove(QStringLiteral("force_login"));
            if (attemptEnded())
                return;
        }
        reply = answer;
    }

    // Filled before the result is looked at, because both the edition check after a success and
    // the choice of text for refusal 102 need the list.
    FillAvailableUserEditions(
        reply.value(QStringLiteral("editions")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts));

    if (Success(reply) == 1) {
        // 6.1 A login that only asked for the granted roles.
        if (m_bMainSession && g_bChangeEditionAfterLogin) {
            // Cleared before Fail, whose slots may start the real login at once; that request must
            // not ask for the editions again.
            g_bChangeEditionAfterLogin = false;
            Fail(QString(), kErrorRolesOnly);
            return;
        }
        const QVariant versionValue = reply.value(QStringLiteral("protocol_version"));
        bool isNumber = false;
        const double version = versionValue.toDouble(&isNumber);
        // Stays 0 until the remaining checks have passed, so a refused login leaves no version
        // behind.
        m_ProtocolVersion = 0;
        // "nan" and "inf" read as numbers, but name no version.
        if (!isNumber || !std::isfinite(version)) {
            Fail(tr("Protocol version is missing. Please contact your Administrator."), 0);
            return;
        }
        if (version < 4) {
            Fail(tr("Service is incompatible with your client. Please contact your Administrator."), 0);
            return;
        }
        if (m_bMainSession) {
            if (g_pServer)
                g_pServer->SetPin(reply.value(QStringLiteral("pin")).toString());
            if (!m_AvailableUserEditions.contains(gEdition)) {
                Fail(tr("Your account does not support %1 edition.").arg(GetEditionName(gEdition)), kErrorRoleDenied);
                return;
            }
        }
        // 6.4, 6.5
        const QString tenantCode = reply.contains(QStringLiteral("tenant_code"))
                                       ? reply.value(QStringLiteral("tenant_code")).toString()
                                       : QString();
        const QString extension = reply.value(QStringLiteral("extension")).toString();
        // Both become the user part of the SIP and chat addresses: a value no
        // address can carry is refused here, before the stacks see it.
        const auto refused = [this](const char *key, const QString &value, const QString &failure) {
            if (IsAddressUserPart(value))
                return false;
            LogGeneral(QStringLiteral("Login refused: the PBX sent a \"%1\" of %2 characters; at most %3 letters, "
                                      "digits, \".\", \"-\" and \"_\" are valid.")
                           .arg(QLatin1String(key))
                           .arg(value.size())
                           .arg(kMaxAddressUserPart),
                       LogError);
            Fail(failure, 0);
            return true;
        };
        // The first refusal has already ended the attempt, and || then skips the second check, so
        // there is one Fail and no further use of the object.
        if (refused("tenant_code", tenantCode,
                    tr("Login failed: the PBX sent an invalid tenant code. Please contact your Administrator."))
            || refused("extension", extension,
                       tr("Login failed: the PBX sent an invalid extension. Please contact your Administrator.")))
            return;
        m_ProtocolVersion = version;
        m_tenantCode = tenantCode;
        // From here on the user name and password are the extension and secret of the reply, no
        // longer what the user entered. m_LoginPassword keeps the password used for the login.
        m_username = extension;
        m_password = reply.value(QStringLiteral("secret")).toString();
        if (mainOrFirstRun) {
            setPbxInfo(reply.value(QStringLiteral("quarnex_version")).toString(), versionValue.toString(),
                       m_tenantCode);
            SetSettingsValue(QStringLiteral("last_session_id"), reply.value(QStringLiteral("clientuuid")).toString());
            SetSettingsValue(QStringLiteral("last_session_extension"), m_username);
            SetSettingsValue(QStringLiteral("last_session_tenant_code"), m_tenantCode);
            SetSettingsValue(QStringLiteral("last_session_qnproxy_commit"),
                             reply.value(QStringLiteral("qnproxy_commit")).toString());
        }
        SetConnectionState(StateConnected, tr("Connected"), 0);
        // Lines that came with the reply, and what the socket holds, go to the owner now.
        if (self && m_state == StateConnected)
            ScheduleRead();
        return;
    }

    // Refused.
    if (ErrorCode(reply) == 102) {
        Fail(m_AvailableUserEditions.isEmpty()
                 ? tr("Your account is not permitted any editions. Please contact your administrator.")
                 : tr("Your account does not support %1 edition.").arg(GetEditionName(gEdition)),
             kErrorRoleDenied);
        return;
    }
    // Code 110 gets a fixed, translated text. Other refusals show the message of the reply, which
    // for a failed synchronous request is the local network or time-out text.
    Fail(ErrorCode(reply) == 110 ? tr("Login Failed: Username or Password is incorrect.")
                                 : reply.value(QStringLiteral("message")).toString(),
         kErrorAuthentication);
}

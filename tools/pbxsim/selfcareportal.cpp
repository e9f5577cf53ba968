/*
 * Serves a small HTTPS site on which a user logs in with the e-mail address and password of a
 * company account and sees the account's details. A new connection is admitted, queued as a bare
 * descriptor or closed, depending on the places left. An admitted socket feeds read(), which cuts
 * complete requests out of the connection's buffer, has answer() route them and writes the
 * responses back in order. Log-ins live in a server-side map from cookie token to e-mail address,
 * shared by all connections. Limits on head, body, unsent bytes, idle time and waiting time bound
 * what a client can hold.
 */
#include "tools/pbxsim/selfcareportal.h"

#include "tools/pbxsim/company.h"

// Qt
#include <QDebug>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

// POSIX
#include <unistd.h>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

QByteArray Html(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

/// A form value: "+" is a blank, then percent-decoding (UTF-8).
QString FormValue(const QByteArray &value)
{
    // The plus signs go first, because decoding can produce real ones: "a+b%2Bc" becomes "a b%2Bc"
    // and then "a b+c".
    QByteArray plain = value;
    plain.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(plain));
}

// Title and content are inserted as they are, so callers pass text from accounts or requests
// through Html() first.
QByteArray Page(const QByteArray &title, const QByteArray &content)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>body{font-family:sans-serif;margin:40px;color:#223}"
           "h1{font-size:22px;color:#1b5e9e}label{display:block;margin-top:10px}"
           "input{font-size:15px;padding:4px;width:260px}table td{padding:4px 12px 4px 0}"
           ".notice{color:#b00020}</style></head><body>" +
           content + "</body></html>\n";
}

} // namespace

// The company is only pointed to and is read while requests are answered, so it must outlive the
// portal. The wait timer fires once per start; admitWaiting() sets it again while clients remain
// queued.
SelfCarePortal::SelfCarePortal(const Company *company, QSslCertificate certificate, QSslKey key, QObject *parent)
    : QTcpServer(parent)
    , m_company(company)
    , m_certificate(std::move(certificate))
    , m_key(std::move(key))
    , m_waitTimer(new QTimer(this))
{
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, &SelfCarePortal::admitWaiting);
}

void SelfCarePortal::incomingConnection(qintptr descriptor)
{
    if (m_connections.size() >= kMaxConnections) {
        // A place held idle goes to the newcomer; else it waits its turn.
        if (QSslSocket *idle = longestIdle()) {
            drop(idle);
        } else if (m_waiting.size() < kMaxWaiting) {
            // The client waits as a bare descriptor: no socket object exists and no TLS handshake
            // starts until admit() takes it. A running timer is left alone, since it is set for
            // the oldest waiter, who runs out of time first.
            Waiting waiting;
            waiting.descriptor = descriptor;
            waiting.since.start();
            m_waiting.append(waiting);
            if (!m_waitTimer->isActive())
                m_waitTimer->start(kMaxWaitMs);
            return;
        } else {
            ::close(int(descriptor));
            return;
        }
    }
    admit(descriptor);
}

// Finds the connection that can be ended with the least harm: it has had an answer, and nothing is
// buffered, unread or unsent. Returns null when there is none.
QSslSocket *SelfCarePortal::longestIdle() const
{
    QSslSocket *idle = nullptr;
    qint64 longest = -1;
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it) {
        const Connection &connection = it.value();
        // The "answered" test also guards the clock below, which is started only with the first
        // answer.
        if (connection.closing || connection.answered == 0 || !connection.buffer.isEmpty() ||
            it.key()->bytesAvailable() > 0 || unsent(it.key()) > 0)
            continue;
        // Starting from -1 lets a connection that went idle within the same millisecond (elapsed
        // 0) still qualify.
        if (connection.idleSince.elapsed() > longest) {
            longest = connection.idleSince.elapsed();
            idle = it.key();
        }
    }
    return idle;
}

// Runs when the wait timer fires and, through the event loop, after a connection ended while
// clients were queued. It first closes waiters whose time is up, then fills places in order of
// arrival, then sets the timer for the oldest one left.
void SelfCarePortal::admitWaiting()
{
    // Waiters are appended on arrival, so the first is the oldest and the loop can stop at the
    // first one still within its time.
    while (!m_waiting.isEmpty() && m_waiting.first().since.elapsed() >= kMaxWaitMs)
        ::close(int(m_waiting.takeFirst().descriptor));
    while (!m_waiting.isEmpty()) {
        if (m_connections.size() >= kMaxConnections) {
            QSslSocket *idle = longestIdle();
            if (!idle)
                break;
            drop(idle);
        }
        admit(m_waiting.takeFirst().descriptor);
    }
    // The timer gets only what remains for the oldest waiter: after 400 ms in the queue,
    // kMaxWaitMs - 400. The lower bound of 0 covers a waiter whose time ran out during this call.
    if (m_waiting.isEmpty())
        m_waitTimer->stop();
    else
        m_waitTimer->start(int(qMax<qint64>(0, kMaxWaitMs - m_waiting.first().since.elapsed())));
}

// Turns a descriptor into a TLS server socket with its entry in m_connections. The entry is
// inserted before the signals are connected, because read() ignores a socket it does not find
// there.
void SelfCarePortal::admit(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The configuration has to be in place before startServerEncryption() begins the handshake.
    // Clients are not asked for a certificate; they identify themselves with the log-in form.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(m_key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    socket->setSslConfiguration(configuration);
    // Requests not read yet wait in the socket and the system's buffers, not here.
    socket->setReadBufferSize(kMaxHead + 4 + kMaxBody);
    // The timer is a child of the socket and goes away with it, so the entry's pointer to it needs
    // no clean-up of its own.
    Connection connection;
    // Set at the start and at each answer, never by a request's own bytes.
    connection.deadline = new QTimer(socket);
    connection.deadline->setSingleShot(true);
    connect(connection.deadline, &QTimer::timeout, this, [this, socket] { drop(socket); });
    connection.deadline->start(kIdleMs);
    m_connections.insert(socket, connection);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
    // Answers went out: the requests held back meanwhile are read.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] {
        if (unsent(socket) <= kMaxUnsent)
            read(socket);
    });
    // The queue is served from the event loop, not from inside this signal, so admitWaiting() is
    // not entered again while it is running.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_connections.remove(socket);
        socket->deleteLater();
        if (!m_waiting.isEmpty())
            QMetaObject::invokeMethod(this, &SelfCarePortal::admitWaiting, Qt::QueuedConnection);
    });
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            [this, socket](const QList<QSslError> &) { drop(socket); });
    socket->startServerEncryption();
}

// Ends a connection without waiting for unsent data. The entry is gone afterwards, so a caller
// holding a reference into m_connections, as read() does, must return at once. A second call for
// the same socket does nothing.
void SelfCarePortal::drop(QSslSocket *socket)
{
    // Forgotten at once: an aborted socket need not report its end.
    if (!m_connections.remove(socket))
        return;
    // The signals are cut before abort(), or its "disconnected" would run the clean-up a second
    // time. Deletion is deferred because the call may come from a signal of the socket or of its
    // own timer.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &SelfCarePortal::admitWaiting, Qt::QueuedConnection);
}

// Counts both stages of sending: plain bytes not yet encrypted and encrypted bytes not yet handed
// to the system.
qint64 SelfCarePortal::unsent(const QSslSocket *socket)
{
    return socket->bytesToWrite() + socket->encryptedBytesToWrite();
}

// Called for new data and again when answers have gone out. Each round takes one complete request
// from the buffer and answers it; an incomplete one stays there until more arrives. The loop also
// ends when too much is unsent or the connection is closing.
void SelfCarePortal::read(QSslSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->closing)
        return;
    Connection &connection = *found;
    QByteArray &buffer = connection.buffer;
    for (;;) {
        // A peer that does not take its answers gets no more of them.
        if (unsent(socket) > kMaxUnsent)
            return;
        // Room for one whole request at most; pipelined ones wait in the socket.
        buffer += socket->read(qMax(0, kMaxHead + 4 + kMaxBody - buffer.size()));
        // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the blank line is found at 23, so the body would
        // start at 27 and, without one, 27 bytes are removed below.
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxHead)
                drop(socket);
            return;
        }
        // The buffer has room for a body too, so the end of the head can turn up beyond the limit
        // for heads.
        if (end > kMaxHead) {
            drop(socket);
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        // Names are stored in lower case, which is how the lookups spell them. Lines without a
        // name before the colon are skipped, and a repeated header keeps its last value.
        QHash<QByteArray, QByteArray> headers;
        for (const QByteArray &line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A missing length counts as 0, while one that is not a number clears "ok". Bodies are
        // measured by Content-Length alone, so a request with Transfer-Encoding is refused.
        bool ok = true;
        const int length = headers.value("content-length", "0").toInt(&ok);
        if (request.size() != 3 || !request.at(2).startsWith("HTTP/1.") || !ok || length < 0 || length > kMaxBody ||
            headers.contains("transfer-encoding")) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Where the next request would start is unknown after a bad one, so the connection
            // ends here. The entry is updated before disconnectFromHost(), which can lead to its
            // removal.
            connection.closing = true;
            buffer.clear();
            socket->disconnectFromHost();
            return;
        }
        // Nothing has been removed yet, so the head is simply parsed again when the rest of the
        // body arrives.
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        const Response response = answer(request.at(0), request.at(1), headers, body);
        // The connection stays open, so the client needs Content-Length to find the end of the
        // answer. The response's own header lines must each end with a line break.
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n" +
                      response.headers + "Content-Length: " + QByteArray::number(response.body.size()) +
                      "\r\nCache-Control: no-store\r\n\r\n" + response.body);
        // From here on longestIdle() may choose this connection, and the client has another
        // kIdleMs before the deadline drops it.
        ++connection.answered;
        connection.idleSince.start();
        connection.deadline->start(kIdleMs);
        // Clients wait for a place: this one, answered and idle, is given up
        // once its answer is out.
        if (!m_waiting.isEmpty() && buffer.isEmpty() && socket->bytesAvailable() == 0) {
            connection.closing = true;
            socket->disconnectFromHost();
            return;
        }
    }
}

// A snapshot of the open connections; "unread" adds the bytes in the portal's buffer to those
// still in the socket. Queued clients are not listed.
QJsonArray SelfCarePortal::Connections() const
{
    QJsonArray connections;
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it) {
        connections.append(QJsonObject{{str("unsent"), double(unsent(it.key()))},
                                       {str("unread"), double(it->buffer.size() + it.key()->bytesAvailable())},
                                       {str("answered"), it->answered}});
    }
    return connections;
}

SelfCarePortal::Response SelfCarePortal::answer(const QByteArray &method, const QByteArray &target,
                                                const QHash<QByteArray, QByteArray> &headers, const QByteArray &body)
{
    // Routing ignores the query: "/account?x=1" is handled as "/account".
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if (method == "GET" && path == "/") {
        if (!sessionOf(headers).isEmpty())
            return redirect("/account");
        return loginPage(QString());
    }
    if (method == "POST" && path == "/login") {
        QString email;
        QString password;
        // The address is trimmed, but the password is compared exactly as typed, blanks included.
        for (const QByteArray &pair : body.split('&')) {
            const int eq = pair.indexOf('=');
            const QByteArray name = pair.left(eq);
            const QString value = eq < 0 ? QString() : FormValue(pair.mid(eq + 1));
            if (name == "username")
                email = value.trimmed();
            else if (name == "password")
                password = value;
        }
        const QJsonObject *account = nullptr;
        for (const QJsonObject &candidate : m_company->Accounts()) {
            if (candidate.value(str("email")).toString().compare(email, Qt::CaseInsensitive) == 0)
                account = &candidate;
        }
        // An empty password is refused even if the account has none stored, because a missing
        // field also reads as empty text. An unknown address and a wrong password get the same
        // notice.
        if (!account || password.isEmpty() || account->value(str("password")).toString() != password) {
            qInfo().noquote() << "self-care portal: a log-in refused";
            Response refused = loginPage(str("Wrong e-mail address or password."));
            refused.status = 401;
            refused.reason = "Unauthorized";
            return refused;
        }
        // At the limit all sessions are forgotten, so everyone logged in before has to log in
        // again.
        if (m_sessions.size() >= kMaxSessions)
            m_sessions.clear();
        QByteArray token(24, '\0');
        for (char &c : token)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        // 24 random bytes become 48 hex digits, free of the ";" and blanks at which sessionOf()
        // splits and trims the cookie header.
        token = token.toHex();
        // The session keeps the address as the account spells it, not as typed; accountPage()
        // looks it up with an exact comparison.
        m_sessions.insert(token, account->value(str("email")).toString());
        qInfo().noquote() << QStringLiteral("self-care portal: %1 logged in").arg(account->value(str("email")).toString());
        return redirect("/account", "Set-Cookie: osc_session=" + token + "; Path=/; Secure; HttpOnly; SameSite=Strict\r\n");
    }
    if (method == "GET" && path == "/account") {
        const QString email = sessionOf(headers);
        if (email.isEmpty())
            return redirect("/");
        return accountPage(email);
    }
    // Ends the session on both sides: the token leaves m_sessions, and Max-Age=0 makes the browser
    // discard its cookie.
    if (method == "GET" && path == "/logout") {
        const QByteArray cookie = headers.value("cookie");
        for (const QByteArray &part : cookie.split(';')) {
            if (part.trimmed().startsWith("osc_session="))
                m_sessions.remove(part.trimmed().mid(12));
        }
        return redirect("/", "Set-Cookie: osc_session=; Path=/; Max-Age=0; Secure; HttpOnly\r\n");
    }
    Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.headers = "Content-Type: text/html; charset=utf-8\r\n";
    missing.body = Page("Not found", "<h1>Not found</h1><p><a href=\"/\">Online Self Care</a></p>");
    return missing;
}

// Gives the e-mail address of the session named by the cookie, or an empty string without a valid
// one. The first "osc_session" cookie decides, even if its token is unknown; 12 is the length of
// "osc_session=".
QString SelfCarePortal::sessionOf(const QHash<QByteArray, QByteArray> &headers) const
{
    for (const QByteArray &part : headers.value("cookie").split(';')) {
        const QByteArray cookie = part.trimmed();
        if (cookie.startsWith("osc_session="))
            return m_sessions.value(cookie.mid(12));
    }
    return QString();
}

// The field names "username" and "password" are those answer() reads from the posted form, so they
// have to change together. An empty notice leaves its paragraph out.
SelfCarePortal::Response SelfCarePortal::loginPage(const QString &notice) const
{
    Response page;
    page.headers = "Content-Type: text/html; charset=utf-8\r\n";
    QByteArray content = "<h1>" + Html(m_company->companyName()) + " &ndash; Online Self Care</h1>";
    if (!notice.isEmpty())
        content += "<p class=\"notice\" id=\"notice\">" + Html(notice) + "</p>";
    content += "<form method=\"post\" action=\"/login\">"
               "<label>E-mail address <input name=\"username\" type=\"text\" autocomplete=\"username\"></label>"
               "<label>Password <input name=\"password\" type=\"password\" autocomplete=\"current-password\"></label>"
               "<p><input name=\"sm_int_login\" type=\"submit\" value=\"Log in\"></p></form>";
    page.body = Page("Online Self Care", content);
    return page;
}

SelfCarePortal::Response SelfCarePortal::accountPage(const QString &email) const
{
    const QJsonObject *account = nullptr;
    for (const QJsonObject &candidate : m_company->Accounts()) {
        if (candidate.value(str("email")).toString() == email)
            account = &candidate;
    }
    Response page;
    page.headers = "Content-Type: text/html; charset=utf-8\r\n";
    if (!account)
        return redirect("/");
    const QString extension = Company::ToText(account->value(str("extension")));
    // The name the company has for the extension comes first; the account's own "name" is used
    // only when that is empty.
    const QString name = m_company->ExtensionName(extension).isEmpty() ? account->value(str("name")).toString()
                                                                       : m_company->ExtensionName(extension);
    const QString sms = Company::ToText(account->value(str("sms_number")));
    QByteArray rows = "<tr><td>Name</td><td id=\"name\">" + Html(name) + "</td></tr>" +
                      "<tr><td>Extension</td><td id=\"extension\">" + Html(extension) + "</td></tr>" +
                      "<tr><td>E-mail address</td><td>" + Html(email) + "</td></tr>";
    if (!sms.isEmpty())
        rows += "<tr><td>SMS number</td><td>" + Html(sms) + "</td></tr>";
    page.body = Page("Online Self Care - " + Html(name),
                     "<h1>Online Self Care</h1><p id=\"welcome\">Welcome, " + Html(name) + ".</p><table>" + rows +
                         "</table><p><a href=\"/logout\">Log out</a></p>");
    return page;
}

// Status 303 makes the browser fetch the location with GET, also after the log-in's POST. Extra
// headers are appended unchanged and must end with their own line break, since read() writes
// Content-Length right after them.
SelfCarePortal::Response SelfCarePortal::redirect(const QByteArray &location, const QByteArray &extraHeaders)
{
    Response response;
    response.status = 303;
    response.reason = "See Other";
    response.headers = "Location: " + location + "\r\n" + extraHeaders;
    return response;
}

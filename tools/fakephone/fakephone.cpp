#include "tools/fakephone/fakephone.h"

// Qt
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

namespace {

const char *const kConfigKeys[] = {
    "apps.telNotification.URL",
    "apps.telNotification.lineRegistrationEvent",
    "apps.telNotification.incomingEvent",
    "apps.telNotification.outgoingEvent",
    "apps.telNotification.onhookEvent",
    "apps.telNotification.offhookEvent",
    "apps.telNotification.userLogInOutEvent",
    "apps.telNotification.callStateChangeEvent",
    "apps.statePolling.responseMode",
    "apps.statePolling.URL",
    "apps.statePolling.username",
    "apps.statePolling.password",
    "apps.push.messageType",
    "apps.push.serverRootURL",
    "apps.push.username",
    "apps.push.password",
};

const QByteArray kRealm = "PolycomSPIP";

void Trace(const QString &text)
{
    QTextStream(stderr) << "fakephone: " << text << '\n';
}

QByteArray Md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

/// The parameters of a "Digest a=b, c="d"" header.
QHash<QByteArray, QByteArray> DigestParameters(const QByteArray &header)
{
    QHash<QByteArray, QByteArray> values;
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(\"([^\"]*)\"|[^,\\s]*)"));
    auto it = pair.globalMatch(QString::fromLatin1(header.mid(7)));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.captured(3).isNull() ? m.captured(2) : m.captured(3);
        values.insert(m.captured(1).toLatin1().toLower(), value.toLatin1());
    }
    return values;
}

QString XmlUnescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QJsonObject HeadersJson(const QHash<QByteArray, QByteArray> &headers)
{
    QJsonObject object;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        object.insert(QString::fromLatin1(it.key()), QString::fromLatin1(it.value()));
    return object;
}

} // namespace

FakePhone::FakePhone(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
    : QObject(parent)
    , m_certificate(certificate)
    , m_key(key)
{
    m_model.SetLines(QStringLiteral("Line1:101"));
    m_nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    m_https.SetIdentity(certificate, key);
    connect(&m_http, &QTcpServer::newConnection, this, &FakePhone::onWebConnection);
    connect(&m_https, &QTcpServer::newConnection, this, &FakePhone::onWebConnection);
    connect(&m_control, &QTcpServer::newConnection, this, &FakePhone::onControlConnection);
}

bool FakePhone::Listen(quint16 httpPort, quint16 httpsPort, quint16 controlPort)
{
    if (!m_http.listen(QHostAddress::LocalHost, httpPort) || !m_https.listen(QHostAddress::LocalHost, httpsPort) ||
        !m_control.listen(QHostAddress::LocalHost, controlPort))
        return false;
    m_httpPort = m_http.serverPort();
    m_httpsPort = m_https.serverPort();
    return true;
}

quint16 FakePhone::HttpPort() const
{
    return m_httpPort;
}

quint16 FakePhone::HttpsPort() const
{
    return m_httpsPort;
}

quint16 FakePhone::ControlPort() const
{
    return m_control.serverPort();
}

bool FakePhone::SetHttp(bool on)
{
    if (!on) {
        m_http.close();
        return true;
    }
    return m_http.isListening() || m_http.listen(QHostAddress::LocalHost, m_httpPort);
}

void FakePhone::onWebConnection()
{
    auto *server = qobject_cast<QTcpServer *>(sender());
    const bool https = server == &m_https;
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, https] { ReadWeb(socket, https); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), tls,
                    [](const QList<QSslError> &errors) {
                        Trace(QStringLiteral("TLS: %1").arg(errors.value(0).errorString()));
                    });
    }
}

void FakePhone::ReadWeb(QTcpSocket *socket, bool https)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();
    m_requests.append(QJsonObject{{"scheme", https ? "https" : "http"},
                                  {"method", QString::fromLatin1(request.method)},
                                  {"path", QString::fromLatin1(request.path)},
                                  {"headers", HeadersJson(request.headers)},
                                  {"body", QString::fromLatin1(request.body)}});
    Serve(socket, request, https);
}

void FakePhone::Reply(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &extraHeaders)
{
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Not Found";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extraHeaders +
                  "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

bool FakePhone::Authorized(const Request &request, QByteArray *challenge)
{
    const QByteArray header = request.headers.value("authorization");
    if (m_auth == QLatin1String("basic")) {
        *challenge = "WWW-Authenticate: Basic realm=\"" + kRealm + "\"\r\n";
        const QByteArray expected = "Basic " + (m_credential + QLatin1Char(':') + m_credential).toLatin1().toBase64();
        return header == expected;
    }
    *challenge = "WWW-Authenticate: Digest realm=\"" + kRealm + "\", nonce=\"" + m_nonce +
                 "\", qop=\"auth\", algorithm=MD5\r\n";
    if (!header.startsWith("Digest "))
        return false;
    const QHash<QByteArray, QByteArray> p = DigestParameters(header);
    if (p.value("username") != m_credential.toLatin1() || p.value("nonce") != m_nonce)
        return false;
    const QByteArray ha1 = Md5Hex(m_credential.toLatin1() + ':' + kRealm + ':' + m_credential.toLatin1());
    const QByteArray ha2 = Md5Hex(request.method + ':' + p.value("uri"));
    const QByteArray expected =
        Md5Hex(ha1 + ':' + m_nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") + ':' + ha2);
    return p.value("response") == expected;
}

bool FakePhone::AdminCookie(const Request &request) const
{
    const QByteArray login = (m_adminUser + QLatin1Char(':') + m_adminPassword).toLatin1().toBase64();
    return request.headers.value("cookie") == "Authorization=Basic " + login;
}

void FakePhone::Serve(QTcpSocket *socket, const Request &request, bool https)
{
    Q_UNUSED(https)
    const QByteArray path = request.path.split('?').value(0);
    QByteArray challenge;
    if (path == "/polling/deviceHandler") {
        if (!Authorized(request, &challenge))
            return Reply(socket, 401, "Unauthorized", challenge);
        Reply(socket, 200, "<PolycomIPPhone><Status>OK</Status></PolycomIPPhone>");
        QTimer::singleShot(0, this, [this] { PostDeviceInformation(QString()); });
        return;
    }
    if (path == "/push") {
        if (!Authorized(request, &challenge))
            return Reply(socket, 401, "Unauthorized", challenge);
        const QString body = QString::fromLatin1(request.body);
        static const QRegularExpression data(QStringLiteral("<Data priority=\"critical\">(.*)</Data>"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const QString script = XmlUnescape(data.match(body).captured(1));
        m_scripts.append(script);
        const bool done = m_model.Execute(script);
        Reply(socket, 200, done ? "<PolycomIPPhone><Status>OK</Status></PolycomIPPhone>" : "Bad script");
        QTimer::singleShot(0, this, [this] { PostState(); });
        return;
    }
    if (path == "/applConf.htm") {
        if (!AdminCookie(request))
            return Reply(socket, 401, "Unauthorized");
        return Reply(socket, 200, ConfigurationPage());
    }
    if (path == "/form-submit") {
        const QByteArray login = (m_adminUser + QLatin1Char(':') + m_adminPassword).toLatin1().toBase64();
        if (!AdminCookie(request) || request.headers.value("authorization") != "Basic " + login)
            return Reply(socket, 401, "Unauthorized");
        TakeForm(request.body);
        return Reply(socket, 200, "<html><body>Configuration saved</body></html>");
    }
    Reply(socket, 404, "Not Found");
}

QByteArray FakePhone::ConfigurationPage() const
{
    QByteArray page = "<html><head><title>Application configuration</title></head><body>"
                      "<form method=\"post\" action=\"form-submit\" name=\"appl\"><table>";
    int i = 0;
    for (const char *key : kConfigKeys) {
        ++i;
        if (m_omitKey == QLatin1String(key))
            continue;
        page += "<tr><td class=\"label\">Setting " + QByteArray::number(i) +
                "</td><td><input type=\"text\" name=\"f" + QByteArray::number(700 - 7 * i) + "\" title=\"" + key +
                "\" value=\"\"></td></tr>";
    }
    return page + "</table><input type=\"submit\" name=\"Submit1\" value=\"Submit\"></form></body></html>";
}

void FakePhone::TakeForm(const QByteArray &body)
{
    m_config = QJsonObject();
    for (const QByteArray &pair : body.split('&')) {
        const int equals = pair.indexOf('=');
        QByteArray name = pair.left(equals);
        QByteArray value = pair.mid(equals + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        const QString field = QUrl::fromPercentEncoding(name);
        const QString text = QUrl::fromPercentEncoding(value);
        int i = 0;
        QString key = field;
        for (const char *candidate : kConfigKeys) {
            ++i;
            if (field == QStringLiteral("f%1").arg(700 - 7 * i))
                key = QLatin1String(candidate);
        }
        m_config.insert(key, text);
    }
}

void FakePhone::onControlConnection()
{
    while (QTcpSocket *socket = m_control.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QJsonObject command = QJsonDocument::fromJson(socket->readLine()).object();
                socket->write(QJsonDocument(Control(command)).toJson(QJsonDocument::Compact) + '\n');
                socket->flush();
                if (command.value("cmd").toString() == QLatin1String("quit"))
                    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakePhone::SetOption(const QJsonObject &command)
{
    if (command.contains("credential"))
        m_credential = command.value("credential").toString();
    if (command.contains("auth"))
        m_auth = command.value("auth").toString();
    if (command.contains("admin_user"))
        m_adminUser = command.value("admin_user").toString();
    if (command.contains("admin_password"))
        m_adminPassword = command.value("admin_password").toString();
    if (command.contains("mac"))
        m_mac = command.value("mac").toString();
    if (command.contains("model"))
        m_model_ = command.value("model").toString();
    if (command.contains("lines"))
        m_model.SetLines(command.value("lines").toString());
    if (command.contains("omit_key"))
        m_omitKey = command.value("omit_key").toString();
    if (command.contains("http"))
        SetHttp(command.value("http").toBool());
    if (command.contains("https")) {
        if (command.value("https").toBool()) {
            if (!m_https.isListening())
                m_https.listen(QHostAddress::LocalHost, m_httpsPort);
        }
        else {
            m_https.close();
        }
    }
}

QJsonObject FakePhone::Control(const QJsonObject &command)
{
    const QString name = command.value("cmd").toString();
    if (name == QLatin1String("listener")) {
        const QUrl url(command.value("url").toString());
        if (!QHostAddress(url.host()).isLoopback())
            return {{"ok", false}, {"error", "the listener must be on a loopback address"}};
        m_listener = url;
        return {{"ok", true}};
    }
    if (name == QLatin1String("set")) {
        SetOption(command);
        return {{"ok", true}};
    }
    if (name == QLatin1String("ring")) {
        const QString reference = m_model.Ring(command.value("line").toInt(1), command.value("from").toString(),
                                               command.value("name").toString());
        PostState();
        return {{"ok", true}, {"reference", reference}};
    }
    if (name == QLatin1String("remote_answer") || name == QLatin1String("remote_hangup")) {
        const QString reference = command.value("reference").toString();
        const bool done = name == QLatin1String("remote_answer") ? m_model.RemoteAnswer(reference)
                                                                  : m_model.RemoteHangup(reference);
        if (done)
            PostState();
        return {{"ok", done}};
    }
    if (name == QLatin1String("device_info")) {
        PostDeviceInformation(command.value("from").toString());
        return {{"ok", true}};
    }
    if (name == QLatin1String("event")) {
        Post(m_model.CallStateXml(m_mac), command.value("from").toString());
        return {{"ok", true}};
    }
    if (name == QLatin1String("state")) {
        return {{"ok", true},
                {"calls", m_model.CallsJson()},
                {"scripts", m_scripts},
                {"dtmf", m_model.dtmf},
                {"transfers", m_model.transfers},
                {"dialled", QJsonArray::fromStringList(m_model.dialled)},
                {"config", m_config},
                {"requests", m_requests}};
    }
    if (name == QLatin1String("reset")) {
        m_model = PhoneModel();
        m_model.SetLines(QStringLiteral("Line1:101"));
        m_scripts = QJsonArray();
        m_requests = QJsonArray();
        m_config = QJsonObject();
        m_listener = QUrl();
        m_credential = QStringLiteral("wendel");
        m_auth = QStringLiteral("digest");
        m_adminUser = QStringLiteral("Polycom");
        m_adminPassword = QStringLiteral("456");
        m_omitKey.clear();
        SetHttp(true);
        if (!m_https.isListening())
            m_https.listen(QHostAddress::LocalHost, m_httpsPort);
        return {{"ok", true}};
    }
    if (name == QLatin1String("quit"))
        return {{"ok", true}};
    return {{"ok", false}, {"error", QStringLiteral("unknown command %1").arg(name)}};
}

void FakePhone::PostDeviceInformation(const QString &from)
{
    Post(QStringLiteral("<?xml version=\"1.0\"?>\n<PolycomIPPhone><DeviceInformation><MACAddress>%1</MACAddress>"
                        "<PhoneDN>%2</PhoneDN><AppLoadID>5.9.5.0614</AppLoadID><ModelNumber>%3</ModelNumber>"
                        "</DeviceInformation></PolycomIPPhone>")
             .arg(m_mac, m_model.PhoneDN().toHtmlEscaped(), m_model_),
         from);
}

void FakePhone::Post(const QString &xml, const QString &from)
{
    if (!m_listener.isValid()) {
        Trace(QStringLiteral("no listener to post to"));
        return;
    }
    auto *socket = new QTcpSocket(this);
    // Loopback only, from the phone's own address unless told otherwise.
    socket->bind(QHostAddress(from.isEmpty() ? QStringLiteral("127.0.0.1") : from));
    const QByteArray body = xml.toUtf8();
    const QByteArray path = m_listener.path().isEmpty() ? "/" : m_listener.path().toLatin1();
    connect(socket, &QTcpSocket::connected, socket, [socket, body, path] {
        socket->write("POST " + path + " HTTP/1.1\r\nHost: " + socket->peerAddress().toString().toLatin1() +
                      "\r\nContent-Type: application/x-com-polycom-spipx\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError error) {
        // The listener closes the connection once it has the request.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        Trace(QStringLiteral("post failed: %1").arg(socket->errorString()));
        socket->deleteLater();
    });
    socket->connectToHost(QHostAddress(m_listener.host()), quint16(m_listener.port()));
}

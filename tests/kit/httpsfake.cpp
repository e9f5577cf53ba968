/*
 * Accepts connections, cuts the incoming bytes into requests and writes what the handler returns.
 * Start loads the certificate and key that incomingConnection gives to each TLS socket. Serve
 * collects the bytes per socket in m_pending until a request is complete, records it and calls the
 * handler. The answer goes out through Write at once, later through AnswerDeferred, or not at all.
 * This runs on socket signals, so the server's thread needs a running event loop.
 */
#include "tests/kit/httpsfake.h"

#include "tests/kit/pbxsimulator.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QSslSocket>
#include <QtDebug>

namespace testkit {

HttpsFake::HttpsFake(QObject *parent)
    : QTcpServer(parent)
{
}

QString HttpsFake::CaFile()
{
    const QString folder = PbxSimulator::CertificateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ca.crt");
}

bool HttpsFake::Start()
{
    if (plain)
        return listen(QHostAddress::LocalHost, 0);
    const QString folder = PbxSimulator::CertificateFolder();
    QFile certificate(folder + QStringLiteral("/server.crt"));
    QFile key(folder + QStringLiteral("/server.key"));
    if (folder.isEmpty() || !certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        qWarning() << "HttpsFake: no test certificate";
        return false;
    }
    m_certificate = QSslCertificate(certificate.readAll());
    const QByteArray keyText = key.readAll();
    m_key = QSslKey(keyText, QSsl::Rsa);
    // QSslKey has to be told the algorithm and is null when the text does not fit it, so EC is
    // tried after RSA.
    if (m_key.isNull())
        m_key = QSslKey(keyText, QSsl::Ec);
    return listen(QHostAddress::LocalHost, 0);
}

QString HttpsFake::Url() const
{
    // The port is the one the system picked for port 0 in Start; before that it is 0.
    return QStringLiteral("%1://127.0.0.1:%2").arg(plain ? QStringLiteral("http") : QStringLiteral("https")).arg(serverPort());
}

void HttpsFake::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = plain ? new QTcpSocket(this) : new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_pending.remove(socket);
        // Deleted later, because the socket is still emitting this signal.
        socket->deleteLater();
    });
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        tls->setLocalCertificate(m_certificate);
        tls->setPrivateKey(m_key);
        tls->startServerEncryption();
    }
}

void HttpsFake::Serve(QTcpSocket *socket)
{
    // Keeps a half-received request between two readyRead signals. One read can also bring several
    // requests, hence the loop.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        // A head of 40 bytes with a Content-Length of 10 needs 40 + 4 + 10 = 54 bytes. Without
        // that header the length is 0 and the request ends at the blank line.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        request.receivedMs = QDateTime::currentMSecsSinceEpoch();
        requests.append(request);

        Response response = handler ? handler(request) : Response{404, "{}"};
        if (response.status == 0)
            continue;
        if (response.status == kDeferred) {
            m_deferred.append({QPointer<QTcpSocket>(socket), request});
            continue;
        }
        Write(socket, request, response);
    }
}

void HttpsFake::AnswerDeferred(const std::function<Response(const Request &)> &answer)
{
    // Copied and cleared first, so that a request deferred while these answers are made waits for
    // the next call.
    const auto deferred = m_deferred;
    m_deferred.clear();
    for (const auto &waiting : deferred) {
        // Null once the socket has been deleted; its request is then dropped without asking for an
        // answer.
        if (waiting.first)
            Write(waiting.first, waiting.second, answer(waiting.second));
    }
}

void HttpsFake::Write(QTcpSocket *socket, const Request &request, const Response &response)
{
    QByteArray body = response.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (response.compress && request.headers.value("accept-encoding").contains("deflate")) {
        // qCompress puts a 4-byte length before the zlib stream, and HTTP's "deflate" is that
        // stream alone. This comes before Content-Length is written, which must count the
        // compressed bytes.
        body = qCompress(body).mid(4);
        head += "Content-Encoding: deflate\r\n";
    }
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: keep-alive\r\n\r\n";
    if (response.stall) {
        // A body of 10 bytes is announced as 10, but only 5 are sent.
        socket->write(head + body.left(body.size() / 2));
        return;
    }
    socket->write(head + body);
}

} // namespace testkit

/*
 * Takes one accepted socket from plain text through STARTTLS to TLS and then turns incoming lines
 * into requestReceived signals. onReadyRead chooses the reader for the current phase, and both
 * readers share m_buffer, which keeps an unfinished line until the rest arrives. SendObject,
 * SendLine and SendRaw write to the socket and do nothing once m_closed is set. onDisconnected
 * sets that flag and emits closed() a single time, which tells the owner to let go of the object.
 */
#include "tools/pbxsim/pbxconnection.h"

#include "core/base/json.h"

// Qt
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSslCipher>

PbxConnection::PbxConnection(qintptr descriptor, const QSslCertificate &certificate, const QSslKey &key, int id,
                             QObject *parent)
    : QObject(parent)
    , m_socket(new QSslSocket(this))
    , m_id(id)
{
    connect(m_socket, &QSslSocket::readyRead, this, &PbxConnection::onReadyRead);
    connect(m_socket, &QSslSocket::encrypted, this, &PbxConnection::onEncrypted);
    connect(m_socket, &QSslSocket::disconnected, this, &PbxConnection::onDisconnected);
    connect(m_socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            &PbxConnection::onSslErrors);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &PbxConnection::onError);

    if (!m_socket->setSocketDescriptor(descriptor)) {
        qWarning().noquote() << QStringLiteral("[%1] cannot take the connection: %2").arg(m_id).arg(m_socket->errorString());
        // No closed() is emitted here, since nobody can be connected to the signal during
        // construction. The creator has to ask isOpen() instead.
        m_closed = true;
        return;
    }
    // Small writes (the split pushes of the control channel) go out as they are written.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setLocalCertificate(certificate);
    m_socket->setPrivateKey(key);
    m_socket->setProtocol(QSsl::TlsV1_2OrLater);
    // The server asks the client for no certificate; the client verifies the server.
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    qInfo().noquote() << QStringLiteral("[%1] connection from %2:%3")
                             .arg(m_id)
                             .arg(m_socket->peerAddress().toString())
                             .arg(m_socket->peerPort());
}

PbxConnection::~PbxConnection()
{
    // The socket is a child object and is destroyed after this destructor body, when the members
    // of this class are already gone. Closing then would emit disconnected() into a half-destroyed
    // object.
    m_socket->disconnect(this);
}

void PbxConnection::SetLoggedIn(bool loggedIn, bool noEvents)
{
    m_loggedIn = loggedIn;
    m_noEvents = noEvents;
}

qint64 PbxConnection::SendObject(const QJsonObject &object)
{
    if (m_closed)
        return 0;
    const QByteArray line = Line(object);
    m_socket->write(line);
    return line.size();
}

// Static, so that the server can serialise an event once for several connections.
QByteArray PbxConnection::Line(const QJsonObject &object)
{
    // The client's own writer: the line is pure ASCII, so the client's
    // Latin-1 reading of it keeps every character.
    QByteArray line = json_serialize(object.toVariantMap());
    line.append('\n');
    return line;
}

qint64 PbxConnection::SendLine(const QByteArray &line)
{
    if (m_closed)
        return 0;
    m_socket->write(line);
    return line.size();
}

void PbxConnection::SendRaw(const QByteArray &bytes)
{
    if (m_closed)
        return;
    m_socket->write(bytes);
    // The flush starts the write now instead of leaving it to the event loop, so the pieces of a
    // split push are not gathered into one write.
    m_socket->flush();
}

void PbxConnection::Abort()
{
    if (m_closed)
        return;
    qInfo().noquote() << QStringLiteral("[%1] dropping the connection").arg(m_id);
    m_socket->abort();
    // abort() may already have reached onDisconnected through the socket's signal. The direct call
    // covers the case where it did not, and m_closed makes a second run do nothing.
    onDisconnected();
}

void PbxConnection::onReadyRead()
{
    if (m_closed)
        return;
    // Between STARTTLS and the end of the handshake neither reader runs; onEncrypted picks up what
    // has arrived by then.
    if (!m_tlsStarted)
        readPlain();
    else if (m_socket->isEncrypted())
        readLines();
}

void PbxConnection::readPlain()
{
    m_buffer.append(m_socket->readAll());
    int newline;
    while (!m_tlsStarted && (newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline).trimmed();
        m_buffer.remove(0, newline + 1);
        // Case and surrounding white space do not matter, so "starttls\r\n" is accepted too.
        if (line.toUpper() == "STARTTLS") {
            // The answer goes out in plain text; the handshake follows at once.
            m_tlsStarted = true;
            // Anything sent in plain text behind the STARTTLS line is dropped, so that it cannot
            // be taken for the start of the first JSON line under TLS. A client therefore has to
            // wait for "OK" before it begins the handshake.
            m_buffer.clear();
            m_socket->write("OK\n");
            m_socket->startServerEncryption();
            qInfo().noquote() << QStringLiteral("[%1] STARTTLS: starting TLS").arg(m_id);
        } else {
            qWarning().noquote() << QStringLiteral("[%1] plain-text line ignored before STARTTLS (%2 bytes)")
                                        .arg(m_id)
                                        .arg(line.size());
        }
    }
}

// Handles each complete line and keeps the remainder. With "{}\n{}\n{" in the buffer two requests
// are emitted, start ends at 6 and the last "{" waits for the next read. m_closed is tested on
// each round because a slot behind requestReceived may drop this connection.
void PbxConnection::readLines()
{
    m_buffer.append(m_socket->readAll());
    int start = 0;
    int newline;
    while (!m_closed && (newline = m_buffer.indexOf('\n', start)) >= 0) {
        const QByteArray line = m_buffer.mid(start, newline - start).trimmed();
        start = newline + 1;
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A broken line, or JSON that is not an object, is logged by its size and skipped; the
        // connection stays open.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning().noquote() << QStringLiteral("[%1] line is not a JSON object (%2 bytes): %3")
                                        .arg(m_id)
                                        .arg(line.size())
                                        .arg(error.errorString());
            continue;
        }
        emit requestReceived(this, document.object());
    }
    if (!m_closed)
        m_buffer.remove(0, start);
}

void PbxConnection::onEncrypted()
{
    qInfo().noquote() << QStringLiteral("[%1] TLS up (%2)").arg(m_id).arg(m_socket->sessionCipher().name());
    // Lines may have arrived together with the end of the handshake.
    if (m_socket->bytesAvailable() > 0)
        readLines();
}

void PbxConnection::onDisconnected()
{
    if (m_closed)
        return;
    m_closed = true;
    m_loggedIn = false;
    qInfo().noquote() << QStringLiteral("[%1] closed").arg(m_id);
    emit closed(this);
}

void PbxConnection::onSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qWarning().noquote() << QStringLiteral("[%1] TLS error: %2").arg(m_id).arg(error.errorString());
}

void PbxConnection::onError(QAbstractSocket::SocketError error)
{
    // A client that hangs up is the normal end of a connection, so it is not logged as an error.
    if (error != QAbstractSocket::RemoteHostClosedError)
        qWarning().noquote() << QStringLiteral("[%1] socket error: %2").arg(m_id).arg(m_socket->errorString());
}

#pragma once

// A bare SIP registrar for the softphone's tests, written from RFC 3261: it
// accepts every REGISTER (200 OK with the Contact and its expiry), over UDP
// or over TLS with a certificate the test names, and keeps the messages and
// keep-alive packets it got exactly as they arrived, so that a test can read
// the Request-URI, the From and To, the User-Agent and the keep-alive period
// the softphone really sent. Header-only.

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

// std
#include <functional>
#include <memory>
#include <vector>

namespace softphonetest {

class RawRegistrar final
{
public:
    ~RawRegistrar()
    {
        for (QSslSocket *socket : m_connections)
            delete socket;
    }

    /// UDP on 127.0.0.1, a free port.
    bool StartUdp()
    {
        m_udp = std::make_unique<QUdpSocket>();
        if (!m_udp->bind(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        QObject::connect(m_udp.get(), &QUdpSocket::readyRead, [this] {
            while (m_udp->hasPendingDatagrams()) {
                QByteArray datagram(int(m_udp->pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                m_udp->readDatagram(datagram.data(), datagram.size(), &from, &port);
                if (datagram.trimmed().isEmpty()) {
                    m_keepAlives.append(m_clock.elapsed());
                    continue;
                }
                // One answer may be several datagrams (a CANCEL's 200 and the INVITE's 487).
                const QList<QByteArray> answers = Answer(datagram).split('\x01');
                for (const QByteArray &answer : answers) {
                    if (!answer.isEmpty())
                        m_udp->writeDatagram(answer, from, port);
                }
            }
        });
        m_clock.start();
        return true;
    }

    /// TLS on 127.0.0.1, a free port, with the certificate and key files.
    bool StartTls(const QString &certificateFile, const QString &keyFile)
    {
        QFile certificate(certificateFile);
        QFile key(keyFile);
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
        m_key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
        if (m_certificate.isNull() || m_key.isNull())
            return false;
        m_tcp = std::make_unique<Listener>();
        m_tcp->onConnection = [this](qintptr descriptor) {
            auto *socket = new QSslSocket;
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            Serve(socket);
        };
        if (!m_tcp->listen(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        m_clock.start();
        return true;
    }

    int port() const { return m_udp ? m_udp->localPort() : m_tcp->serverPort(); }
    /// Sends a datagram from the registrar's UDP socket (its answers are kept with the messages).
    bool Send(const QByteArray &datagram, int toPort)
    {
        return m_udp && m_udp->writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), quint16(toPort)) ==
                            datagram.size();
    }
    /// Every message received, in order.
    const QList<QByteArray> &messages() const { return m_messages; }
    /// The REGISTER requests received.
    QList<QByteArray> Registers() const
    {
        QList<QByteArray> found;
        for (const QByteArray &message : m_messages) {
            if (message.startsWith("REGISTER "))
                found.append(message);
        }
        return found;
    }
    /// Milliseconds since the start at which each REGISTER arrived (each is answered at once).
    QList<qint64> RegisterTimes() const
    {
        QList<qint64> found;
        for (int i = 0; i < m_messages.size(); ++i) {
            if (m_messages.at(i).startsWith("REGISTER "))
                found.append(m_arrivals.at(i));
        }
        return found;
    }
    /// Milliseconds since the start (the clock of keepAlives and RegisterTimes).
    qint64 Now() const { return m_clock.elapsed(); }
    /// Milliseconds since the start at which a keep-alive packet (a bare line end) arrived.
    const QList<qint64> &keepAlives() const { return m_keepAlives; }
    /// Whether a TLS handshake failed (the client refused the certificate).
    bool handshakeFailed() const { return m_handshakeFailed; }

    /// How an INVITE is answered: with this provisional status (0: not at
    /// all), the callee's display name in its To, and nothing further until
    /// the caller cancels (200 for the CANCEL, 487 for the INVITE).
    int provisionalCode = 0;
    /// The registration's expiry granted in every 200 to a REGISTER, in seconds.
    int grantedExpires = 300;
    QByteArray provisionalReason = "Ringing";
    QByteArray calleeName;

    /// The value of the first header of that name in a message (empty when absent).
    static QString Header(const QByteArray &message, const QString &name)
    {
        const QRegularExpression line(QStringLiteral("^%1[ \\t]*:[ \\t]*(.*)$").arg(QRegularExpression::escape(name)),
                                      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(message).remove(QLatin1Char('\r')));
        return match.hasMatch() ? match.captured(1).trimmed() : QString();
    }
    /// The request line.
    static QString RequestLine(const QByteArray &message)
    {
        return QString::fromLatin1(message.left(message.indexOf("\r\n")));
    }

private:
    /// Hands each accepted connection's descriptor over before Qt wraps it.
    class Listener final : public QTcpServer
    {
    public:
        std::function<void(qintptr)> onConnection;

    protected:
        void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
    };

    void Serve(QSslSocket *socket)
    {
        m_connections.push_back(socket);
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), [socket] {
            socket->ignoreSslErrors();
        });
        QObject::connect(socket, &QAbstractSocket::disconnected, [this, socket] {
            if (!socket->isEncrypted() && !m_sawEncrypted.contains(socket))
                m_handshakeFailed = true;
        });
        QObject::connect(socket, &QSslSocket::encrypted, [this, socket] { m_sawEncrypted.append(socket); });
        QObject::connect(socket, &QIODevice::readyRead, [this, socket] {
            QByteArray &buffer = m_buffers[socket];
            buffer += socket->readAll();
            for (;;) {
                while (buffer.startsWith("\r\n")) {
                    buffer.remove(0, 2);
                    m_keepAlives.append(m_clock.elapsed());
                }
                const int end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const int length = Header(buffer.left(end), QStringLiteral("Content-Length")).toInt();
                if (buffer.size() < end + 4 + length)
                    return;
                const QByteArray message = buffer.left(end + 4 + length);
                buffer.remove(0, message.size());
                const QByteArray answer = Answer(message);
                if (!answer.isEmpty())
                    socket->write(answer);
            }
        });
        socket->startServerEncryption();
    }

    /// The status line and the transaction's headers of a response to the request.
    QByteArray Response(const QByteArray &request, const QByteArray &status, const QByteArray &displayName = {})
    {
        QByteArray answer = "SIP/2.0 " + status + "\r\n";
        const QString text = QString::fromLatin1(request).remove(QLatin1Char('\r'));
        for (const QString &line : text.left(text.indexOf(QLatin1String("\n\n"))).split(QLatin1Char('\n'))) {
            const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
            if (name == QLatin1String("via") || name == QLatin1String("from") || name == QLatin1String("call-id") ||
                name == QLatin1String("cseq")) {
                answer += line.toLatin1() + "\r\n";
            } else if (name == QLatin1String("to")) {
                QByteArray to = line.section(QLatin1Char(':'), 1).trimmed().toLatin1();
                if (!displayName.isEmpty() && !to.contains('"'))
                    to = '"' + displayName + "\" " + (to.startsWith('<') ? to : '<' + to + '>');
                answer += "To: " + to + (to.contains(";tag=") ? "" : ";tag=raw1") + "\r\n";
            }
        }
        return answer;
    }

    QByteArray Answer(const QByteArray &message)
    {
        m_messages.append(message);
        m_arrivals.append(m_clock.elapsed());
        if (message.startsWith("INVITE ") && provisionalCode > 0) {
            m_invite = message;
            return Response(message, QByteArray::number(provisionalCode) + ' ' + provisionalReason, calleeName) +
                   "Contact: <sip:102@127.0.0.1:" + QByteArray::number(port()) + ">\r\nContent-Length: 0\r\n\r\n";
        }
        if (message.startsWith("CANCEL ") && !m_invite.isEmpty()) {
            const QByteArray cancelled = Response(message, "200 OK") + "Content-Length: 0\r\n\r\n";
            const QByteArray terminated = Response(m_invite, "487 Request Terminated", calleeName) +
                                          "Content-Length: 0\r\n\r\n";
            m_invite.clear();
            return cancelled + (m_udp ? QByteArray() : terminated) + (m_udp ? "\x01" + terminated : QByteArray());
        }
        if (!message.startsWith("REGISTER "))
            return QByteArray();
        QByteArray answer = Response(message, "200 OK");
        const QString contact = Header(message, QStringLiteral("Contact"));
        if (!contact.isEmpty())
            answer += "Contact: " + contact.section(QLatin1Char(';'), 0, 0).toLatin1() + ";expires=" +
                      QByteArray::number(grantedExpires) + "\r\n";
        answer += "Expires: " + QByteArray::number(grantedExpires) + "\r\nContent-Length: 0\r\n\r\n";
        return answer;
    }

    std::unique_ptr<QUdpSocket> m_udp;
    std::unique_ptr<Listener> m_tcp;
    std::vector<QSslSocket *> m_connections;
    QList<QSslSocket *> m_sawEncrypted;
    QHash<QSslSocket *, QByteArray> m_buffers;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<QByteArray> m_messages;
    QList<qint64> m_arrivals;
    /// The INVITE still ringing.
    QByteArray m_invite;
    QList<qint64> m_keepAlives;
    QElapsedTimer m_clock;
    bool m_handshakeFailed = false;
};

} // namespace softphonetest

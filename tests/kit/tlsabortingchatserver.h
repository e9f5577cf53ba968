#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QTcpServer>

class QTcpSocket;

namespace testkit {

/// A chat server that breaks off encryption: it opens the XMPP stream,
/// offers STARTTLS as required, answers the client's request with
/// <proceed/>, and then answers the first TLS bytes (the client's hello) with
/// a fatal "handshake failure" alert and closes the connection. Listens on a
/// free loopback port in the test's thread.
class TlsAbortingChatServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit TlsAbortingChatServer(QObject *parent = nullptr);
    /// Listens on 127.0.0.1; false when no port could be had.
    bool Start();
    int port() const { return int(serverPort()); }
    /// How many clients got as far as sending their TLS hello.
    int hellos() const { return m_hellos; }

private:
    void OnConnection();
    void OnData(QTcpSocket *socket);

    struct Client {
        QByteArray received;
        bool streamOpened = false;
        bool proceeded = false;
    };
    QHash<QTcpSocket *, Client> m_clients;
    int m_hellos = 0;
};

} // namespace testkit

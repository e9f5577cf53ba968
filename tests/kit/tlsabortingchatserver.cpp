/*
 * Plays the server side of an XMPP login just far enough to reach encryption, then breaks it off.
 * Each accepted socket gets a Client entry whose two flags only move forward: stream header seen,
 * then proceed sent. OnData runs on every readyRead and decides from those flags what the bytes
 * collected so far mean.
 */
#include "tests/kit/tlsabortingchatserver.h"

// Qt
#include <QHostAddress>
#include <QTcpSocket>

namespace testkit {

namespace {

/// A TLS 1.2 record: alert, fatal (2), handshake_failure (40).
const char kFatalAlert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};

} // namespace

TlsAbortingChatServer::TlsAbortingChatServer(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &TlsAbortingChatServer::OnConnection);
}

bool TlsAbortingChatServer::Start()
{
    return listen(QHostAddress::LocalHost, 0);
}

void TlsAbortingChatServer::OnConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        m_clients.insert(socket, Client());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_clients.remove(socket);
            // Deleted later, since the socket is still emitting the signal that runs this lambda.
            socket->deleteLater();
        });
    }
}

void TlsAbortingChatServer::OnData(QTcpSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    Client &client = *it;
    // TCP may split or join what the client sends, so the checks below search everything kept so
    // far, not just this read.
    client.received += socket->readAll();
    if (client.proceeded) {
        // The client's hello (a TLS handshake record) is answered with the alert.
        if (!client.received.isEmpty() && client.received.at(0) == 0x16) {
            ++m_hellos;
            socket->write(kFatalAlert, sizeof kFatalAlert);
            socket->flush();
            socket->disconnectFromHost();
        }
        return;
    }
    // The header stays in the buffer on later reads; the flag keeps it from being answered twice.
    if (!client.streamOpened && client.received.contains("<stream:stream")) {
        client.streamOpened = true;
        socket->write("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                      "xmlns:stream='http://etherx.jabber.org/streams' id='tls-abort' from='tavelo.test' "
                      "version='1.0'><stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'>"
                      "<required/></starttls></stream:features>");
    }
    if (client.streamOpened && client.received.contains("<starttls")) {
        client.proceeded = true;
        // Drops the plain XML so that the first byte tested in the next phase is the first one of
        // the TLS record.
        client.received.clear();
        socket->write("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    }
}

} // namespace testkit

/*
 * Wraps an accepted descriptor in a QSslSocket, sets its certificate and key before encryption
 * starts, then queues it as pending.
 */
#include "tools/fakephone/tlsserver.h"

// Qt
#include <QSslSocket>

void TlsServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->startServerEncryption();
    addPendingConnection(socket);
}

#include "core/server.h"

#include "core/xmpp/jabberclient.h"

Server *g_pServer = nullptr;

Server::Server(QObject *parent)
    : QObject(parent)
    , m_jabberClient(new JabberClient(this))
{
    g_pServer = this;
}

Server::~Server()
{
    // The chat thread must have ended before its object goes.
    if (m_jabberClient->isRunning()) {
        m_jabberClient->requestInterruption();
        m_jabberClient->wait();
    }
}

void Server::Disconnect()
{
}

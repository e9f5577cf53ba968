#include "core/xmpp/streamhostconnection.h"

#include "core/xmpp/streamhostserver.h"

StreamHostConnection::StreamHostConnection(gloox::ConnectionBase *accepted, StreamHostServer *owner)
    : gloox::ConnectionBase(nullptr)
    , m_accepted(accepted)
    , m_owner(owner)
{
    m_accepted->registerConnectionDataHandler(this);
    setServer(m_accepted->server(), m_accepted->port());
    SyncState();
}

StreamHostConnection::~StreamHostConnection()
{
    if (m_owner)
        m_owner->Forget(this);
    delete m_accepted;
}

void StreamHostConnection::SyncState()
{
    m_state = m_accepted->state();
}

gloox::ConnectionError StreamHostConnection::connect()
{
    const gloox::ConnectionError result = m_accepted->connect();
    SyncState();
    return result;
}

gloox::ConnectionError StreamHostConnection::recv(int timeout)
{
    const gloox::ConnectionError result = m_accepted->recv(timeout);
    SyncState();
    return result;
}

bool StreamHostConnection::send(const std::string &data)
{
    return m_accepted->send(data);
}

gloox::ConnectionError StreamHostConnection::receive()
{
    const gloox::ConnectionError result = m_accepted->receive();
    SyncState();
    return result;
}

void StreamHostConnection::disconnect()
{
    m_accepted->disconnect();
    SyncState();
}

void StreamHostConnection::cleanup()
{
    m_accepted->cleanup();
    SyncState();
}

void StreamHostConnection::getStatistics(long int &totalIn, long int &totalOut)
{
    m_accepted->getStatistics(totalIn, totalOut);
}

gloox::ConnectionBase *StreamHostConnection::newInstance() const
{
    return m_accepted->newInstance();
}

int StreamHostConnection::localPort() const
{
    return m_accepted->localPort();
}

const std::string StreamHostConnection::localInterface() const
{
    return m_accepted->localInterface();
}

void StreamHostConnection::handleReceivedData(const gloox::ConnectionBase *, const std::string &data)
{
    if (m_handler)
        m_handler->handleReceivedData(this, data);
}

void StreamHostConnection::handleConnect(const gloox::ConnectionBase *)
{
    SyncState();
    if (m_handler)
        m_handler->handleConnect(this);
}

void StreamHostConnection::handleDisconnect(const gloox::ConnectionBase *, gloox::ConnectionError reason)
{
    SyncState();
    if (m_handler)
        m_handler->handleDisconnect(this, reason);
}

#include "core/xmpp/streamhostconnection.h"

#include "core/xmpp/streamhostserver.h"

// gloox
#include <gloox/connectiontcpbase.h>

// POSIX
#include <cerrno>
#include <poll.h>
#include <ctime>
#include <sys/socket.h>

namespace {

constexpr size_t kReadBytes = 8192;

} // namespace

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

int StreamHostConnection::Socket() const
{
    return m_closed ? -1 : static_cast<gloox::ConnectionTCPBase *>(m_accepted)->socket();
}

gloox::ConnectionError StreamHostConnection::connect()
{
    const gloox::ConnectionError result = m_accepted->connect();
    SyncState();
    return result;
}

gloox::ConnectionError StreamHostConnection::recv(int timeout)
{
    // Waits with poll(), as the chat connection does: gloox's own wait is
    // select(), which cannot take a descriptor at or above FD_SETSIZE, and
    // a connection accepted while the process holds many files gets one.
    // gloox makes the accepted connections as TCP connections.
    const int socket = static_cast<gloox::ConnectionTCPBase *>(m_accepted)->socket();
    if (m_closed || socket < 0)
        return gloox::ConnNotConnected;
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLIN;
    // gloox counts the time-out in microseconds, and the stream host polls
    // with a single one: ppoll keeps that, where poll would wait a millisecond.
    timespec wait{timeout / 1000000, long(timeout % 1000000) * 1000};
    if (::ppoll(&entry, 1, timeout < 0 ? nullptr : &wait, nullptr) <= 0
        || !(entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        return gloox::ConnNoError;
    char buffer[kReadBytes];
    const ssize_t size = ::recv(socket, buffer, sizeof buffer, 0);
    if (size < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return gloox::ConnNoError;
    if (size <= 0) {
        const gloox::ConnectionError reason = size == 0 ? gloox::ConnStreamClosed : gloox::ConnIoError;
        // Told once; what reads on gets "not connected".
        m_closed = true;
        handleDisconnect(m_accepted, reason);
        return reason;
    }
    handleReceivedData(m_accepted, std::string(buffer, size_t(size)));
    return gloox::ConnNoError;
}

bool StreamHostConnection::send(const std::string &data)
{
    return m_accepted->send(data);
}

gloox::ConnectionError StreamHostConnection::receive()
{
    gloox::ConnectionError result = gloox::ConnNoError;
    while (result == gloox::ConnNoError)
        result = recv(10000);
    return result == gloox::ConnNotConnected ? gloox::ConnUserDisconnected : result;
}

void StreamHostConnection::disconnect()
{
    m_closed = true;
    m_accepted->disconnect();
    SyncState();
}

void StreamHostConnection::cleanup()
{
    m_closed = true;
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

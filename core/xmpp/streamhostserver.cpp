#include "core/xmpp/streamhostserver.h"

#include "core/xmpp/streamhostconnection.h"

// gloox
#include <gloox/connectiontcpbase.h>
#include <gloox/logsink.h>

// POSIX
#include <sys/select.h>
#include <sys/socket.h>

// std
#include <string>
#include <vector>

namespace {

constexpr int kAcceptsPerPoll = 32;
constexpr int kBacklog = 64;
constexpr int kPollUs = 1;

/// Whether gloox's listener may wait on the descriptor: it waits with
/// select(), which takes only descriptors below FD_SETSIZE.
bool SelectCanTake(int descriptor)
{
    return descriptor >= 0 && descriptor < FD_SETSIZE;
}

} // namespace

StreamHostServer::StreamHostServer(const gloox::LogSink &log, int port, const std::string &address)
    : gloox::SOCKS5BytestreamServer(log, port, address)
    , m_log(log)
{
}

StreamHostServer::~StreamHostServer()
{
    // Connections a transfer took over live on without the server.
    for (StreamHostConnection *connection : m_connections)
        connection->ForgetOwner();
}

gloox::ConnectionError StreamHostServer::Listen()
{
    const gloox::ConnectionError result = listen();
    if (result != gloox::ConnNoError)
        return result;
    if (!SelectCanTake(serverSocket())) {
        stop();
        return gloox::ConnIoError;
    }
    // gloox queues 10; a longer queue lets a pass see (and refuse) a burst
    // at once instead of leaving the partner's connection behind it.
    ::listen(serverSocket(), kBacklog);
    return gloox::ConnNoError;
}

gloox::ConnectionError StreamHostServer::Poll()
{
    // gloox's server takes one new connection per call: a queue of them is
    // taken in one pass, as far as the bound allows.
    for (int i = 0; i < kAcceptsPerPoll; ++i) {
        const int before = m_accepted;
        const gloox::ConnectionError result = recv(kPollUs);
        if (result != gloox::ConnNoError)
            return result;
        if (m_accepted == before)
            break;
    }
    CloseOverdue();
    return gloox::ConnNoError;
}

void StreamHostServer::handleIncomingConnection(gloox::ConnectionBase *server, gloox::ConnectionBase *connection)
{
    ++m_accepted;
    // Any descriptor will do: the connection waits for its data with poll().
    if (int(m_waiting.size()) >= kMaxWaiting) {
        m_log.warn(gloox::LogAreaClassSOCKS5Bytestream, "stream host: too many waiting connections, one refused");
        delete connection; // closes it
        return;
    }
    // gloox's listener makes TCP connections.
    const int descriptor = static_cast<gloox::ConnectionTCPBase *>(connection)->socket();
    m_log.dbg(gloox::LogAreaClassSOCKS5Bytestream,
              "stream host: connection taken on descriptor " + std::to_string(descriptor));
    auto *ours = new StreamHostConnection(connection, this);
    m_connections.insert(ours);
    m_waiting[ours] = Clock::now();
    gloox::SOCKS5BytestreamServer::handleIncomingConnection(server, ours);
}

void StreamHostServer::handleDisconnect(const gloox::ConnectionBase *connection, gloox::ConnectionError reason)
{
    m_waiting.erase(static_cast<StreamHostConnection *>(const_cast<gloox::ConnectionBase *>(connection)));
    gloox::SOCKS5BytestreamServer::handleDisconnect(connection, reason);
}

void StreamHostServer::Forget(StreamHostConnection *connection)
{
    m_connections.erase(connection);
    m_waiting.erase(connection);
}

void StreamHostServer::CloseOverdue()
{
    const Clock::time_point now = Clock::now();
    std::vector<StreamHostConnection *> overdue;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // Taken over by a transfer: no longer the server's to close.
        if (!it->first->IsServedBy(this)) {
            it = m_waiting.erase(it);
            continue;
        }
        if (now - it->second > std::chrono::milliseconds(kWaitMs))
            overdue.push_back(it->first);
        ++it;
    }
    for (StreamHostConnection *connection : overdue) {
        m_log.warn(gloox::LogAreaClassSOCKS5Bytestream, "stream host: a connection waited too long, closed");
        connection->cleanup(); // the socket closes now; gloox deletes the object in its next pass
        handleDisconnect(connection, gloox::ConnUserDisconnected);
    }
}

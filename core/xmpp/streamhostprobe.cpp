/*
 * Tries several stream hosts at once without blocking and keeps the first connection that comes
 * up. The constructor starts the attempts, repeated calls to Poll() settle them until the state is
 * Connected or Failed, and TakeSocket() then hands the socket over. Sockets not handed over are
 * closed by the destructor.
 */
#include "core/xmpp/streamhostprobe.h"

// Qt
#include <QHostAddress>

// POSIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// Starts a connection to a numeric address without waiting; -1 when the
/// address is no number or the connection failed at once.
int StartConnection(const gloox::StreamHost &host)
{
    QHostAddress address;
    // setAddress() parses numeric addresses and does no name lookup, so this cannot block on DNS.
    if (host.port <= 0 || host.port > 65535 || !address.setAddress(QString::fromStdString(host.host)))
        return -1;
    sockaddr_storage target{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&target);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(quint16(host.port));
        // toIPv4Address() gives host byte order and needs htonl; the IPv6 bytes below are in
        // network order already and are copied as they are.
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&target);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(quint16(host.port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof(sockaddr_in6);
    } else {
        return -1;
    }
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // EINPROGRESS is the usual result on a non-blocking socket; Poll() finds out how the attempt
    // ended.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), length) == 0 || errno == EINPROGRESS)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

StreamHostProbe::StreamHostProbe(const QList<gloox::StreamHost> &hosts, int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
    // Started before the first attempt, so the time limit covers them all.
    m_started.start();
    for (const gloox::StreamHost &host : hosts) {
        if (int(m_attempts.size()) >= kMaxHosts)
            break;
        // A failed start is kept with a descriptor of -1, so that the first Poll() can report its
        // host.
        m_attempts.push_back(Attempt{host, StartConnection(host)});
    }
}

StreamHostProbe::~StreamHostProbe()
{
    for (const Attempt &attempt : m_attempts) {
        if (attempt.fd >= 0)
            ::close(attempt.fd);
    }
    if (m_socket >= 0)
        ::close(m_socket);
}

StreamHostProbe::State StreamHostProbe::Poll(QStringList *failed)
{
    if (m_state != Trying)
        return m_state;
    // Read once before the loop. Each open attempt is still checked after the limit, so a
    // connection that is up by then can win.
    const bool late = m_started.elapsed() >= m_timeoutMs;
    bool waiting = false;
    for (Attempt &attempt : m_attempts) {
        if (attempt.done)
            continue;
        bool up = false;
        bool down = attempt.fd < 0;
        if (!down) {
            pollfd entry{};
            entry.fd = attempt.fd;
            entry.events = POLLOUT;
            // A zero time-out just looks at the socket's state and returns.
            if (::poll(&entry, 1, 0) > 0) {
                int error = 0;
                socklen_t size = sizeof error;
                // A refused connection makes the socket ready as well, so readiness alone proves
                // nothing; SO_ERROR tells whether the connect succeeded.
                if (::getsockopt(attempt.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0
                    && (entry.revents & POLLOUT))
                    up = true;
                else
                    down = true;
            }
        }
        if (up && m_socket < 0) {
            // The first host that answers is taken; the connection goes on
            // blocking, as gloox's connections do.
            ::fcntl(attempt.fd, F_SETFL, ::fcntl(attempt.fd, F_GETFL) & ~O_NONBLOCK);
            m_socket = attempt.fd;
            // Ownership moves to m_socket; otherwise the clean-up below would close the winning
            // connection.
            attempt.fd = -1;
            attempt.done = true;
            m_host = attempt.host;
            m_state = Connected;
            continue;
        }
        if (!down && !late) {
            waiting = true;
            continue;
        }
        if (attempt.fd >= 0)
            ::close(attempt.fd);
        attempt.fd = -1;
        attempt.done = true;
        if (failed)
            *failed << QString::fromStdString(attempt.host.host);
    }
    if (m_state == Connected) {
        // The others are of no use any more.
        for (Attempt &attempt : m_attempts) {
            // Attempts still open here are closed without being added to the failed hosts.
            if (attempt.fd >= 0)
                ::close(attempt.fd);
            attempt.fd = -1;
            attempt.done = true;
        }
        return m_state;
    }
    // Nothing is left to wait for, which is also the case at once for an empty host list.
    if (!waiting)
        m_state = Failed;
    return m_state;
}

// The caller owns the returned socket and must close it. Gives -1 when there is none, or when it
// was taken before.
int StreamHostProbe::TakeSocket()
{
    const int socket = m_socket;
    m_socket = -1;
    return socket;
}

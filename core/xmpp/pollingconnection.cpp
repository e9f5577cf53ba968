/*
 * Reads a gloox TCP connection by waiting with poll() and then doing one recv() for each call.
 * Data and disconnects go to the registered handler, while a time-out or an interrupted read
 * returns ConnNoError so that the caller can simply try again.
 */
#include "core/xmpp/pollingconnection.h"

// gloox
#include <gloox/mutex.h>

// POSIX
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {

/// Waits up to timeout microseconds (-1: without end) for input, a hang-up
/// or an error on the socket.
bool Readable(int socket, int timeoutUs)
{
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLIN;
    // Rounds up to whole milliseconds so that a short wait does not become a busy loop: 1 gives 1,
    // 1500 gives 2, and 0 stays 0.
    const int timeoutMs = timeoutUs < 0 ? -1 : (timeoutUs + 999) / 1000;
    const int ready = ::poll(&entry, 1, timeoutMs);
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

PollingConnection::PollingConnection(gloox::ConnectionDataHandler *handler, const gloox::LogSink &log,
                                     const std::string &server, int port)
    : gloox::ConnectionTCPClient(handler, log, server, port)
{
}

gloox::ConnectionBase *PollingConnection::newInstance() const
{
    return new PollingConnection(m_handler, m_logInstance, m_server, m_port);
}

gloox::ConnectionError PollingConnection::recv(int timeout)
{
    m_recvMutex.lock();
    if (m_cancel || m_socket < 0) {
        m_recvMutex.unlock();
        return gloox::ConnNotConnected;
    }
    if (!Readable(m_socket, timeout)) {
        m_recvMutex.unlock();
        return gloox::ConnNoError;
    }
    const ssize_t size = ::recv(m_socket, m_buf, size_t(m_bufsize), 0);
    // Saved at once, since the calls that follow may change errno.
    const int error = errno;
    if (size > 0)
        m_totalBytesIn += size;
    // Released before the handler runs, so a handler may call back into code that takes this
    // mutex.
    m_recvMutex.unlock();
    if (size < 0 && (error == EINTR || error == EAGAIN || error == EWOULDBLOCK))
        return gloox::ConnNoError;
    if (size <= 0) {
        const gloox::ConnectionError reason = size == 0 ? gloox::ConnStreamClosed : gloox::ConnIoError;
        if (m_handler)
            m_handler->handleDisconnect(this, reason);
        return reason;
    }
    m_buf[size] = '\0';
    if (m_handler)
        m_handler->handleReceivedData(this, std::string(m_buf, size_t(size)));
    return gloox::ConnNoError;
}

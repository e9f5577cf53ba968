#pragma once

namespace testkit {

/// A loopback TCP port that refuses every connection for the object's
/// life: a socket is bound to it but never listens, so the kernel answers
/// each connection attempt with a reset, and no other test program running
/// meanwhile can take the port (a port that was merely free when it was
/// picked can be).
class ClosedPort final
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    /// The port, 0 when no socket could be bound.
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testkit

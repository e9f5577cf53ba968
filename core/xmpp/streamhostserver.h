#pragma once

// gloox
#include <gloox/socks5bytestreamserver.h>

// std
#include <chrono>
#include <map>
#include <set>
#include <string>

class StreamHostConnection;

/// The local SOCKS5 stream host of file offers: gloox's server, bound to one
/// address, that keeps what a peer on the network can make it hold small.
/// A connection counts as waiting until a transfer takes it over (the
/// partner's SOCKS5 request named an offer of ours and the partner said
/// so); at most kMaxWaiting connections wait, each for at most kWaitMs.
/// The connections wait for their data with poll() (StreamHostConnection),
/// so a descriptor of any number serves; only the listening one must be one
/// gloox's select() takes.
class StreamHostServer final : public gloox::SOCKS5BytestreamServer
{
public:
    static constexpr int kMaxWaiting = 16;
    static constexpr int kWaitMs = 10000;

    StreamHostServer(const gloox::LogSink &log, int port, const std::string &address);
    ~StreamHostServer() override;

    /// Listens on the address and port; fails as well when the listening
    /// descriptor is one select() cannot watch (gloox's listener waits with it).
    gloox::ConnectionError Listen();
    /// One pass: accepts the connections that wait in the queue (a bounded
    /// number), serves the negotiations, and closes the connections that
    /// waited too long. Any result but ConnNoError means the server is gone.
    gloox::ConnectionError Poll();
    int WaitingCount() const { return int(m_waiting.size()); }
    /// Called by a connection of this server as it goes.
    void Forget(StreamHostConnection *connection);

    void handleIncomingConnection(gloox::ConnectionBase *server, gloox::ConnectionBase *connection) override;
    void handleDisconnect(const gloox::ConnectionBase *connection, gloox::ConnectionError reason) override;

private:
    using Clock = std::chrono::steady_clock;
    void CloseOverdue();

    const gloox::LogSink &m_log;
    /// Every connection of this server still alive (served or taken over).
    std::set<StreamHostConnection *> m_connections;
    /// The ones the server still serves, with the time they came.
    std::map<StreamHostConnection *, Clock::time_point> m_waiting;
    int m_accepted = 0;
};

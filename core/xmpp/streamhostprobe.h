#pragma once

// gloox
#include <gloox/socks5bytestream.h>

// Qt
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

// std
#include <vector>

/// The receiving side's attempt to reach one of the sender's stream hosts
/// without waiting: a connection to each host (at most kMaxHosts, given as
/// numeric addresses) is started at once, each pass looks whether one has
/// come up, and the whole attempt ends after timeoutMs. Nothing here blocks
/// the thread that polls it.
class StreamHostProbe final
{
public:
    /// The hosts tried of one offer; the rest of a longer list is left out.
    static constexpr int kMaxHosts = 3;
    enum State { Trying, Connected, Failed };

    StreamHostProbe(const QList<gloox::StreamHost> &hosts, int timeoutMs);
    /// Closes every connection not handed out.
    ~StreamHostProbe();
    StreamHostProbe(const StreamHostProbe &) = delete;
    StreamHostProbe &operator=(const StreamHostProbe &) = delete;

    /// One look at the connections; never waits. Each host that failed
    /// since the last pass is added to failed.
    State Poll(QStringList *failed);
    /// The host that answered (after Connected).
    gloox::StreamHost Host() const { return m_host; }
    /// The connected socket (blocking again), once; the caller owns it.
    int TakeSocket();

private:
    struct Attempt {
        gloox::StreamHost host;
        int fd = -1;
        /// Connected, failed or given up.
        bool done = false;
    };
    std::vector<Attempt> m_attempts;
    QElapsedTimer m_started;
    int m_timeoutMs = 0;
    State m_state = Trying;
    gloox::StreamHost m_host;
    int m_socket = -1;
};

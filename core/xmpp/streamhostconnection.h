#pragma once

// gloox
#include <gloox/connectionbase.h>
#include <gloox/connectiondatahandler.h>

class StreamHostServer;

/// One connection a peer made to the local stream host, as the stream host
/// hands it to gloox: it sends through the accepted TCP connection, reads
/// its socket itself (waiting with poll(), so any descriptor number will
/// do), and tells the stream host when it goes, so the stream host can
/// follow a connection until a transfer takes it over without keeping a
/// pointer that might dangle.
class StreamHostConnection final : public gloox::ConnectionBase, public gloox::ConnectionDataHandler
{
public:
    /// Takes the accepted connection over.
    StreamHostConnection(gloox::ConnectionBase *accepted, StreamHostServer *owner);
    ~StreamHostConnection() override;

    /// The stream host is gone; nothing is told any more.
    void ForgetOwner() { m_owner = nullptr; }
    /// The accepted connection's socket (-1 once closed).
    int Socket() const;
    /// True while the stream host still serves this connection (no transfer took it).
    bool IsServedBy(const gloox::ConnectionDataHandler *handler) const { return m_handler == handler; }

    gloox::ConnectionError connect() override;
    gloox::ConnectionError recv(int timeout = -1) override;
    bool send(const std::string &data) override;
    gloox::ConnectionError receive() override;
    void disconnect() override;
    void cleanup() override;
    void getStatistics(long int &totalIn, long int &totalOut) override;
    gloox::ConnectionBase *newInstance() const override;
    int localPort() const override;
    const std::string localInterface() const override;

    void handleReceivedData(const gloox::ConnectionBase *connection, const std::string &data) override;
    void handleConnect(const gloox::ConnectionBase *connection) override;
    void handleDisconnect(const gloox::ConnectionBase *connection, gloox::ConnectionError reason) override;

private:
    void SyncState();

    gloox::ConnectionBase *m_accepted;
    StreamHostServer *m_owner;
    /// Disconnected or cleaned up: nothing more is read.
    bool m_closed = false;
};

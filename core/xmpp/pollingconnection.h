#pragma once

// gloox
#include <gloox/connectiontcpclient.h>

/// gloox's TCP client connection, waiting for input with poll() instead of
/// select(): select() cannot take a descriptor at or above FD_SETSIZE (glibc
/// aborts the program), and the process may hold thousands of descriptors.
/// A read interrupted by a signal is no lost connection either. Used for the
/// chat connection and, through newInstance, for the bytestreams gloox opens.
class PollingConnection final : public gloox::ConnectionTCPClient
{
public:
    PollingConnection(gloox::ConnectionDataHandler *handler, const gloox::LogSink &log, const std::string &server,
                      int port);

    gloox::ConnectionError recv(int timeout = -1) override;
    gloox::ConnectionBase *newInstance() const override;
    /// Takes over a socket connected elsewhere (without waiting, by the
    /// stream-host probe): connect() then only announces it to the handler.
    void Adopt(int socket)
    {
        m_socket = socket;
        m_cancel = false;
        m_state = gloox::StateDisconnected;
    }
};

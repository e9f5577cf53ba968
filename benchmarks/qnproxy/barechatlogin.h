#pragma once

// The chat part of a login done the plainest way: gloox alone, no engine of
// ours, connecting to a chat server, through TLS and SASL to a bound
// session, until the roster has arrived. The chat server's share of a login
// with chat, measured in the same run as the client's.

#include <QString>

namespace benchkit {

class BareChatLogin
{
public:
    /// Seconds from the connection's start until the roster of jid (on
    /// host:port, any certificate taken: a server on loopback) has arrived,
    /// the session closed after; 0 when it failed or took over timeoutSeconds.
    /// *rosterItems gets the roster's size.
    static double Time(const QString &jid, const QString &password, const QString &host, int port,
                       double timeoutSeconds, int *rosterItems);
};

} // namespace benchkit

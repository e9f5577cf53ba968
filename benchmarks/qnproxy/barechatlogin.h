#pragma once

// The chat part of a login done the plainest way: gloox alone, no engine of
// ours, connecting to a chat server, through TLS and SASL to a bound
// session, until the roster has arrived (and, as the client waits for them,
// the presences of the colleagues the user is subscribed to). The least a
// login with chat can take against the same server, measured in the same run
// as the client's.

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
    /// The same, then the session's initial presence sent and, as the client
    /// waits at a login, the presence of every roster item the user is
    /// subscribed to (available or not) awaited, for at most
    /// presenceCapSeconds (the client's own cap); the seconds until then.
    /// *presences gets how many of them came.
    static double TimeWithPresences(const QString &jid, const QString &password, const QString &host, int port,
                                    double timeoutSeconds, double presenceCapSeconds, int *rosterItems,
                                    int *presences);
};

} // namespace benchkit

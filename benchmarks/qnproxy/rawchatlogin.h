#pragma once

// The chat part of a login done the cheapest way, sharing no library or code
// with the client's chat engine: a plain TLS socket (QSslSocket) and Qt's
// streaming XML reader (QXmlStreamReader), writing the stanzas by hand. It
// does what the client's login waits for: the stream, STARTTLS, SASL
// (SCRAM-SHA-1 when the server offers it, as the client's library takes it,
// else PLAIN), a bound resource, the roster fetched, the initial presence
// sent and the presence of every roster item the user is subscribed to
// (available or not) counted as it comes, for at most the client's own cap.

#include <QString>

namespace benchkit {

class RawChatLogin
{
public:
    struct Result {
        /// Seconds from the connection's start until the roster and the
        /// awaited presences were in (or the presence cap ran out); 0 when
        /// the login failed or took over the timeout.
        double seconds = 0;
        int rosterItems = 0;
        /// Roster items with a subscription "to" or "both".
        int awaited = 0;
        /// Of those, how many presences came.
        int presences = 0;
        QString mechanism;
        QString error;
    };

    /// Logs in as jid (its domain is the stream's) on host:port, any
    /// certificate taken (a server on loopback), waits at most
    /// presenceCapSeconds for the presences after the roster; the session is
    /// closed after. The whole login gives up after timeoutSeconds.
    static Result Run(const QString &jid, const QString &password, const QString &host, int port,
                      double timeoutSeconds, double presenceCapSeconds);
};

} // namespace benchkit

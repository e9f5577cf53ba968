#pragma once

// Qt
#include <QMap>
#include <QString>

// std
#include <memory>

class QProcess;

namespace testkit {
class ProsodyServer;
}

namespace benchkit {

/// The colleagues of a company's chat server, as a company that uses its
/// chat has them (benchmarks/kit/chatcolleagues.py): rosters in use for a
/// while, the user and every colleague subscribed to each other both ways,
/// and a share of the colleagues online, each on a connection of its own,
/// answering what a colleague's client answers by itself (a subscription
/// request accepted and asked back, a ping). Ended with the object.
class ChatColleagues final
{
public:
    ChatColleagues();
    ~ChatColleagues();

    /// The share of the colleagues online: TAVELO_BENCH_CHAT_ONLINE_PERCENT
    /// (default 25: a working day's share of a company whose desks are not
    /// all staffed at once).
    static double OnlineShare();

    /// On a server just started with the company's accounts (node ->
    /// password), before the user's first login: with the SQL storage the
    /// rosters are written first (`prefill`: false leaves them empty, as on a
    /// server whose users never chatted), then the share of the colleagues
    /// other than `user` logs in. Waits until they are all online; false,
    /// with the reason on the error stream, on failure.
    bool Start(const testkit::ProsodyServer &server, const QString &user, const QMap<QString, QString> &accounts,
               bool prefill);
    /// The same for a server given by its SQLite store, port and domain (a
    /// chat server of tools/setup/run-peers.sh).
    bool Start(const QString &database, int port, const QString &domain, const QString &user,
               const QMap<QString, QString> &accounts, bool prefill);
    /// Logs the colleagues off (closes their connections).
    void Stop();
    int online() const { return m_online; }

private:
    std::unique_ptr<QProcess> m_process;
    int m_online = 0;
};

} // namespace benchkit

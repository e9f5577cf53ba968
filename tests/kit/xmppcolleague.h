#pragma once

// Qt
#include <QString>
#include <QStringList>

// std
#include <functional>
#include <memory>

class QProcess;

namespace testkit {

/// A colleague on a chat client nobody here wrote: tests/kit/xmppcolleague.py
/// on Debian's python3-slixmpp, logged in to the kit's prosody on loopback.
/// The test writes its commands and reads its events as lines (the script's
/// header lists them); it ends with the object.
class XmppColleague final
{
public:
    XmppColleague();
    ~XmppColleague(); // stops the client

    /// Logs in as node@domain/resource on 127.0.0.1:port (the server's
    /// certificate checked against the test CA) and waits until it is
    /// online; false on failure.
    bool Start(int port, const QString &domain, const QString &node, const QString &password,
               const QString &resource = QStringLiteral("slixmpp"));
    void Stop();
    /// The bound full address ("node@domain/resource").
    QString jid() const { return m_jid; }

    /// Sends one command line.
    void Send(const QString &command);
    /// Every event line so far, in order.
    QStringList events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    /// Waits (the event loop runs) until an event line satisfies the test and
    /// returns it; an empty string on time-out.
    QString WaitFor(const std::function<bool(const QString &)> &test, int timeoutMs = 30000);
    /// Waits for an event line that starts with the prefix.
    QString WaitForPrefix(const QString &prefix, int timeoutMs = 30000);
    bool Has(const std::function<bool(const QString &)> &test) const;

private:
    void Read();
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_events;
    QString m_jid;
};

} // namespace testkit

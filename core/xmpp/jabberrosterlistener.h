#pragma once

// gloox
#include <gloox/rosterlistener.h>

// Qt
#include <QObject>
#include <QString>

class JabberClient;

/// The chat thread's roster listener: reports the presences of the roster's
/// users and of the own account, and answers subscription requests. Its
/// callbacks run in the XMPP thread; its signals reach the GUI queued.
class JabberRosterListener final : public QObject, public gloox::RosterListener
{
    Q_OBJECT

public:
    explicit JabberRosterListener(JabberClient *client);
    ~JabberRosterListener() override;

    void handleItemAdded(const gloox::JID &jid) override;
    void handleItemSubscribed(const gloox::JID &jid) override;
    void handleItemRemoved(const gloox::JID &jid) override;
    void handleItemUpdated(const gloox::JID &jid) override;
    void handleItemUnsubscribed(const gloox::JID &jid) override;
    void handleRoster(const gloox::Roster &roster) override;
    void handleRosterPresence(const gloox::RosterItem &item, const std::string &resource,
                              gloox::Presence::PresenceType presence, const std::string &msg) override;
    void handleSelfPresence(const gloox::RosterItem &item, const std::string &resource,
                            gloox::Presence::PresenceType presence, const std::string &msg) override;
    /// Granted only for users of the company's chat domain.
    bool handleSubscriptionRequest(const gloox::JID &jid, const std::string &msg) override;
    bool handleUnsubscriptionRequest(const gloox::JID &jid, const std::string &msg) override;
    void handleNonrosterPresence(const gloox::Presence &presence) override;
    void handleRosterError(const gloox::IQ &iq) override;

signals:
    /// A user's resource changed presence (0 available ... 5 unavailable, 6-8 other).
    void rosterPresenceChanged(QString extension, QString resource, int presence, QString status);
    /// The own presence changed.
    void selfPresenceChanged(int presence);

private:
    JabberClient *m_client;
};

/*
 * Turns gloox roster callbacks into a direct call on the client and Qt signals. Contact presences
 * and subscription requests must first pass the client's company-address test; the own presence is
 * forwarded without it. The callbacks for roster edits, non-roster presences and roster errors are
 * empty.
 */
#include "core/xmpp/jabberrosterlistener.h"

#include "core/xmpp/jabberclient.h"

// gloox
#include <gloox/rosteritem.h>

// The client owns this listener, so the pointer is only borrowed; it must not be null, as
// callbacks use it unchecked.
JabberRosterListener::JabberRosterListener(JabberClient *client)
    : m_client(client)
{
}

JabberRosterListener::~JabberRosterListener() = default;

void JabberRosterListener::handleItemAdded(const gloox::JID &) {}
void JabberRosterListener::handleItemSubscribed(const gloox::JID &) {}
void JabberRosterListener::handleItemRemoved(const gloox::JID &) {}
void JabberRosterListener::handleItemUpdated(const gloox::JID &) {}
void JabberRosterListener::handleItemUnsubscribed(const gloox::JID &) {}
void JabberRosterListener::handleRoster(const gloox::Roster &) {}

void JabberRosterListener::handleRosterPresence(const gloox::RosterItem &item, const std::string &resource,
                                                gloox::Presence::PresenceType presence, const std::string &msg)
{
    const gloox::JID address(item.jidJID());
    // A roster entry outside the company's domain is nobody of the directory.
    if (!m_client->IsCompanyAddress(address))
        return;
    const QString text = QString::fromUtf8(address.full().c_str());
    const QString res = QString::fromUtf8(resource.c_str());
    // Runs directly in the XMPP thread, before the signal, and takes the whole address; the signal
    // carries just the extension: with tenant code 77, 77123@host gives 123.
    m_client->presenceReceived(text, res, int(presence));
    emit rosterPresenceChanged(JabberClient::getExt(QString::fromLatin1(address.full().c_str())), res, int(presence),
                               QString::fromUtf8(msg.c_str()));
}

void JabberRosterListener::handleSelfPresence(const gloox::RosterItem &, const std::string &,
                                              gloox::Presence::PresenceType presence, const std::string &)
{
    emit selfPresenceChanged(int(presence));
}

bool JabberRosterListener::handleSubscriptionRequest(const gloox::JID &jid, const std::string &)
{
    // The domain counts too: a colleague's node at another domain is refused.
    const bool granted = m_client->IsCompanyAddress(jid);
    if (!granted)
        m_client->LogGeneral(QStringLiteral("Subscription request from outside the company refused: %1")
                                 .arg(QString::fromUtf8(jid.bare().c_str())),
                             1);
    return granted;
}

bool JabberRosterListener::handleUnsubscriptionRequest(const gloox::JID &, const std::string &)
{
    // Answered alike for every sender, with no address test or log entry.
    return true;
}

void JabberRosterListener::handleNonrosterPresence(const gloox::Presence &) {}
void JabberRosterListener::handleRosterError(const gloox::IQ &) {}

/*
 * Times a chat login made with gloox alone. TimeWithPresences connects without blocking and then
 * drives the client by calling recv in a loop; the Listener's callbacks run inside those calls and
 * set the flags and sets that the loops test. The roster has to arrive first, since it decides
 * whose presences are awaited. Time is the same run with the presence stage turned off.
 */
#include "benchmarks/qnproxy/barechatlogin.h"

#include "benchmarks/kit/ratio.h"

// gloox
#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/rostermanager.h>
#include <gloox/rosterlistener.h>

// std
#include <set>
#include <string>

namespace benchkit {

namespace {

/// Notes the roster's arrival; takes any certificate.
class Listener final : public gloox::ConnectionListener, public gloox::RosterListener
{
public:
    bool rosterArrived = false;
    bool failed = false;
    int items = 0;
    // The roster items whose presence the user gets, and those whose came.
    std::set<std::string> awaited;
    // Holds only addresses that are also in awaited, so comparing the two sizes tells whether all
    // have come.
    std::set<std::string> arrived;

    void onConnect() override {}
    // A connection that closes once the roster is in, as at the end of each successful run, is no
    // failure.
    void onDisconnect(gloox::ConnectionError) override { failed = !rosterArrived; }
    bool onTLSConnect(const gloox::CertInfo &) override { return true; }

    void handleRoster(const gloox::Roster &roster) override
    {
        items = int(roster.size());
        for (const auto &entry : roster) {
            // Only these subscriptions let the user receive the contact's presence. Awaiting any
            // other contact would hold the login until the cap runs out.
            switch (entry.second->subscription()) {
            case gloox::S10nTo:
            case gloox::S10nToIn:
            case gloox::S10nBoth:
                awaited.insert(entry.first);
                break;
            default:
                break;
            }
        }
        rosterArrived = true;
    }
    void handleItemAdded(const gloox::JID &) override {}
    void handleItemSubscribed(const gloox::JID &) override {}
    void handleItemRemoved(const gloox::JID &) override {}
    void handleItemUpdated(const gloox::JID &) override {}
    void handleItemUnsubscribed(const gloox::JID &) override {}
    void handleRosterPresence(const gloox::RosterItem &item, const std::string &, gloox::Presence::PresenceType,
                              const std::string &) override
    {
        // Compared by bare address, so a contact online with several resources, or one that sends
        // twice, counts once.
        if (awaited.count(item.jidJID().bare()))
            arrived.insert(item.jidJID().bare());
    }
    void handleSelfPresence(const gloox::RosterItem &, const std::string &, gloox::Presence::PresenceType,
                            const std::string &) override
    {
    }
    bool handleSubscriptionRequest(const gloox::JID &, const std::string &) override { return false; }
    bool handleUnsubscriptionRequest(const gloox::JID &, const std::string &) override { return false; }
    void handleNonrosterPresence(const gloox::Presence &) override {}
    void handleRosterError(const gloox::IQ &) override { failed = true; }
};

} // namespace

double BareChatLogin::Time(const QString &jid, const QString &password, const QString &host, int port,
                           double timeoutSeconds, int *rosterItems)
{
    // The negative cap skips the presence stage.
    return TimeWithPresences(jid, password, host, port, timeoutSeconds, -1, rosterItems, nullptr);
}

double BareChatLogin::TimeWithPresences(const QString &jid, const QString &password, const QString &host, int port,
                                        double timeoutSeconds, double presenceCapSeconds, int *rosterItems,
                                        int *presences)
{
    Listener listener;
    gloox::Client client(gloox::JID(jid.toStdString()), password.toStdString(), port);
    client.setServer(host.toStdString());
    client.setTls(gloox::TLSRequired);
    client.setCompression(false);
    // No initial presence: the roster's arrival ends the measurement.
    client.setPresence(gloox::Presence::Unavailable, 0);
    client.registerConnectionListener(&listener);
    // With false, subscription requests are handled asynchronously and the handler's return value
    // does not answer them.
    client.rosterManager()->registerRosterListener(&listener, false);
    const double start = Now();
    // Returns once the connection is under way; the handshakes and the login go on inside recv.
    if (!client.connect(false))
        return 0;
    while (!listener.rosterArrived && !listener.failed && Now() - start < timeoutSeconds) {
        // The wait is in microseconds, so the flags and the timeout are looked at again about
        // every 10 ms even when nothing arrives.
        if (client.recv(10000) != gloox::ConnNoError)
            break;
    }
    if (listener.rosterArrived && presenceCapSeconds >= 0) {
        // The initial presence; the server answers with the contacts'.
        client.setPresence(gloox::Presence::Available, 0);
        // The cap counts from here, not from the start: a roster after 1.5 s and a cap of 4 s can
        // give about 5.5 s. With nobody awaited the loop ends at once.
        const double sent = Now();
        while (!listener.failed && listener.arrived.size() < listener.awaited.size()
               && Now() - sent < presenceCapSeconds) {
            if (client.recv(10000) != gloox::ConnNoError)
                break;
        }
    }
    // Taken before the disconnect, so closing the session is not part of the time.
    const double elapsed = Now() - start;
    client.disconnect();
    if (rosterItems)
        *rosterItems = listener.items;
    if (presences)
        *presences = int(listener.arrived.size());
    // Only a missing roster gives 0. Presences that did not all come still give a time, and the
    // count in *presences shows the shortfall.
    return listener.rosterArrived ? elapsed : 0;
}

} // namespace benchkit

#include "benchmarks/qnproxy/barechatlogin.h"

#include "benchmarks/kit/ratio.h"

// gloox
#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/rostermanager.h>
#include <gloox/rosterlistener.h>

namespace benchkit {

namespace {

/// Notes the roster's arrival; takes any certificate.
class Listener final : public gloox::ConnectionListener, public gloox::RosterListener
{
public:
    bool rosterArrived = false;
    bool failed = false;
    int items = 0;

    void onConnect() override {}
    void onDisconnect(gloox::ConnectionError) override { failed = !rosterArrived; }
    bool onTLSConnect(const gloox::CertInfo &) override { return true; }

    void handleRoster(const gloox::Roster &roster) override
    {
        items = int(roster.size());
        rosterArrived = true;
    }
    void handleItemAdded(const gloox::JID &) override {}
    void handleItemSubscribed(const gloox::JID &) override {}
    void handleItemRemoved(const gloox::JID &) override {}
    void handleItemUpdated(const gloox::JID &) override {}
    void handleItemUnsubscribed(const gloox::JID &) override {}
    void handleRosterPresence(const gloox::RosterItem &, const std::string &, gloox::Presence::PresenceType,
                              const std::string &) override
    {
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
    Listener listener;
    gloox::Client client(gloox::JID(jid.toStdString()), password.toStdString(), port);
    client.setServer(host.toStdString());
    client.setTls(gloox::TLSRequired);
    client.setCompression(false);
    // No initial presence: the roster's arrival ends the measurement.
    client.setPresence(gloox::Presence::Unavailable, 0);
    client.registerConnectionListener(&listener);
    client.rosterManager()->registerRosterListener(&listener, false);
    const double start = Now();
    if (!client.connect(false))
        return 0;
    while (!listener.rosterArrived && !listener.failed && Now() - start < timeoutSeconds) {
        if (client.recv(10000) != gloox::ConnNoError)
            break;
    }
    const double elapsed = Now() - start;
    client.disconnect();
    if (rosterItems)
        *rosterItems = listener.items;
    return listener.rosterArrived ? elapsed : 0;
}

} // namespace benchkit

#include "core/xmpp/mucinvitehandler.h"

#include "core/xmpp/jabberclient.h"

MUCInviteHandler::MUCInviteHandler(gloox::ClientBase *parent, JabberClient *client)
    : gloox::MUCInvitationHandler(parent)
    , m_client(client)
{
}

MUCInviteHandler::~MUCInviteHandler() = default;

void MUCInviteHandler::handleMUCInvitation(const gloox::JID &room, const gloox::JID &from, const std::string &,
                                           const std::string &, const std::string &, bool, const std::string &)
{
    // The room must be on the company's group-chat service, and the
    // invitation must come from a user of the company or, as the service
    // sends it for a room that hides real addresses, from an occupant of that
    // very room (the service admits its occupants).
    const QString service = QStringLiteral("c1.") + m_client->GetDomain();
    const bool companyRoom = QString::fromUtf8(room.server().c_str()).compare(service, Qt::CaseInsensitive) == 0;
    const bool fromOccupant = !from.resource().empty() && from.bareJID() == room.bareJID();
    if (!companyRoom || !(m_client->IsCompanyAddress(from) || fromOccupant)) {
        m_client->LogGeneral(QStringLiteral("Group-chat invitation from outside the company ignored: %1")
                                 .arg(QString::fromUtf8(from.full().c_str())),
                             1);
        return;
    }
    m_client->handleMUCInvitation(QString::fromUtf8(from.resource().c_str()),
                                  QString::fromUtf8(room.username().c_str()));
}

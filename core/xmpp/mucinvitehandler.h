#pragma once

// gloox
#include <gloox/mucinvitationhandler.h>

// Qt
#include <QObject>

class JabberClient;

/// Group-chat invitations of one run of the chat engine: only those from a
/// user of the company's chat domain, for a room of its group-chat service,
/// reach the client.
class MUCInviteHandler final : public QObject, public gloox::MUCInvitationHandler
{
    Q_OBJECT

public:
    MUCInviteHandler(gloox::ClientBase *parent, JabberClient *client);
    ~MUCInviteHandler() override;

    void handleMUCInvitation(const gloox::JID &room, const gloox::JID &from, const std::string &reason,
                             const std::string &body, const std::string &password, bool cont,
                             const std::string &thread) override;

private:
    JabberClient *m_client;
};

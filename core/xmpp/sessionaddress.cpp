#include "core/xmpp/sessionaddress.h"

// gloox
#include <gloox/jid.h>
#include <gloox/messagesession.h>

// std
#include <string>

namespace {

/// The session's partner address is a protected member; a pointer to it,
/// taken in a derived class, reaches it on any session.
struct TargetAccess : gloox::MessageSession {
    static gloox::JID gloox::MessageSession::*Target() { return &TargetAccess::m_target; }
};

} // namespace

void ResetSessionToBareAddress(gloox::MessageSession *session)
{
    if (!session)
        return;
    const std::string bare = session->target().bare();
    // Turns resource tracking on again, so the next message binds the session.
    session->resetResource();
    if (!bare.empty())
        session->*TargetAccess::Target() = gloox::JID(bare);
}

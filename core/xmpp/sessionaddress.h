#pragma once

namespace gloox {
class MessageSession;
} // namespace gloox

/// Unbinds a conversation from the partner's resource so that what it sends
/// next goes to the partner's bare address, and the session binds again to
/// the resource the partner writes from. gloox's own reset leaves the session
/// with an invalid address, and its stanzas then leave without a "to" (the
/// server hands them back to the own account).
void ResetSessionToBareAddress(gloox::MessageSession *session);

#pragma once

/// Opens the agent card whenever the call-centre core asks for it (the
/// agents page, the agent search, the agent panel): modal, no parent, with
/// the window-title and window-menu hints, destroyed when closed.
namespace agentcard {

/// Connects the opener to the call-centre core; once, after the core exists.
void ConnectSignals();

} // namespace agentcard

#pragma once

// What neither the engines nor the windows can wire themselves: the windows
// built before the engines they follow connect once all singletons exist.

class AgentModuleDialog;
class ChatHistoryDialog;
class ContactsView;
class LocalServer;
class VoicemailDialog;

namespace startup {

/// Installs what the windows of the profile check (the first-start wizard,
/// the migration) reach: it runs before that check, long before the
/// singletons, and stays for the whole run.
void ConnectSetupWindows();

/// Connects every long-lived window to the engines it follows (the windows
/// made later are connected as they are made, by the functions below).
void ConnectWindows();

/// The windows start-up makes after the login window's first paint: each is
/// connected once, as it is made.
void ConnectContactsPage(ContactsView &page);
void ConnectChatHistoryWindow(ChatHistoryDialog &window);
void ConnectVoicemailWindow(VoicemailDialog &window);
void ConnectAgentPanel(AgentModuleDialog &window);

/// Connects the local server's requests to the windows that carry them out.
void ConnectLocalServer(LocalServer &localServer);

} // namespace startup

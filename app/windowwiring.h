#pragma once

// What neither the engines nor the windows can wire themselves: the windows
// built before the engines they follow connect once all singletons exist.

class LocalServer;

namespace startup {

/// Installs what the windows of the profile check (the first-start wizard,
/// the migration) reach: it runs before that check, long before the
/// singletons, and stays for the whole run.
void ConnectSetupWindows();

/// Connects every long-lived window to the engines it follows.
void ConnectWindows();

/// Connects the local server's requests to the windows that carry them out.
void ConnectLocalServer(LocalServer &localServer);

} // namespace startup

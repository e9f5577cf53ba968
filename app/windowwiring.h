#pragma once

// What neither the engines nor the windows can wire themselves: the windows
// built before the engines they follow connect once all singletons exist.

namespace startup {

/// Connects every long-lived window to the engines it follows.
void ConnectWindows();

} // namespace startup

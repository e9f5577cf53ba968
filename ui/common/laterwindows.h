#pragma once

// Some windows are made after the login window has been painted rather than
// before it. Code that may need one of them earlier (a menu, a Preferences
// page) asks for them here first, which makes them at once.

#include <functional>

namespace laterwindows {

/// Installs what makes the windows left for later (start-up does; empty:
/// none are left).
void Install(std::function<void()> buildAll);

/// Makes every window left for later that is not made yet; does nothing once
/// they all exist.
void BuildNow();

} // namespace laterwindows

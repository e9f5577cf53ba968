#pragma once

// Qt
#include <QString>

/// Posts one key press of a digit key ("0" to "9") to the application that
/// has the keyboard focus; other key names post nothing. Without an X display
/// nothing is posted.
void processKeyEventMac(const QString &key);

/// The X keysym the key name is typed with (XK_0 to XK_9), or 0 when the key
/// has no entry ("*", "#" and every other name).
unsigned long KeysymForKey(const QString &key);

/// The last key name handed to processKeyEventMac.
QString LastInjectedKey();

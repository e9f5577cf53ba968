#pragma once

// Qt
#include <QString>

/// Posts one key press of a digit key ("0" to "9") to the application that
/// has the keyboard focus; other key names post nothing.
void processKeyEventMac(const QString &key);

/// The last key name handed to processKeyEventMac.
QString LastInjectedKey();

#pragma once

// The call centre's clock: the local time as an unsigned 32-bit Unix time.
// Tests replace it to step through waiting times and running periods.

// Qt
#include <QtGlobal>

// std
#include <functional>

/// The current local Unix time (seconds), as the call-centre records count it.
quint32 CallCenterNow();
/// Replaces the clock; an empty function restores the system clock.
void SetCallCenterClock(std::function<quint32()> clock);

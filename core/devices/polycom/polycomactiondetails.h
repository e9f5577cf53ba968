#pragma once

#include "core/devices/polycom/polycom.h"

// Qt
#include <QString>

/// The record of one action pushed to the phone. The integration keeps the
/// last one: a repeat of the same action on the same call within 3 seconds is
/// ignored, and the target of a supervised transfer marks the consultation
/// leg that the phone reports next.
struct PolycomActionDetails final {
    PolycomActionDetails() { Reset(); }

    /// No action, no time, empty texts.
    void Reset();
    /// True when an action was pushed at most `seconds` seconds before `now`
    /// (an unsigned difference: a clock that went back never matches).
    bool PushedWithin(quint32 now, quint32 seconds) const;

    /// The action pushed; 0 = none.
    int action = 0;
    /// The call reference the action was for; empty for Dial and DTMF.
    QString callUid;
    /// The number dialled, for Dial.
    QString number;
    /// The target of a supervised transfer.
    QString transferTarget;
    /// Seconds since the epoch when the push was sent; 0 = none.
    quint32 time = 0;
};

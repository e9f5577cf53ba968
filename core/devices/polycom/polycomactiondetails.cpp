/*
 * Clears and ages the record of a pushed action: pushed at 100, it matches a 3-second window until
 * 103, not at 104.
 */
#include "core/devices/polycom/polycomactiondetails.h"

void PolycomActionDetails::Reset()
{
    action = 0;
    callUid.clear();
    number.clear();
    transferTarget.clear();
    time = 0;
}

bool PolycomActionDetails::PushedWithin(quint32 now, quint32 seconds) const
{
    return action != 0 && time != 0 && quint32(now - time) <= seconds;
}

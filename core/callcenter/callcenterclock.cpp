/*
 * Hands out the current time from a replaceable function held in one static, falling back to the
 * system clock.
 */
#include "core/callcenter/callcenterclock.h"

// Qt
#include <QDateTime>

namespace {

std::function<quint32()> &Clock()
{
    static std::function<quint32()> clock;
    return clock;
}

} // namespace

quint32 CallCenterNow()
{
    if (Clock())
        return Clock()();
    return quint32(QDateTime::currentSecsSinceEpoch());
}

void SetCallCenterClock(std::function<quint32()> clock)
{
    Clock() = std::move(clock);
}

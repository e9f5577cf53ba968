/*
 * Decides per room whether a message is new, from its newest time and its latest messages. Live
 * messages skip the checks but are recorded, so that later replays match them.
 */
#include "core/xmpp/roomreplayfilter.h"

bool RoomReplayFilter::Take(const QString &room, const QString &sender, const QString &text, const QDateTime &sent)
{
    const QDateTime when = sent.isValid() ? sent.toUTC() : QDateTime::currentDateTimeUtc();
    auto it = m_rooms.find(room);
    if (it != m_rooms.end() && sent.isValid()) {
        // With the newest at 12:00:00, a replay from 11:58:59 is dropped; one from 11:59:00 is
        // compared below.
        if (when < it->newest.addSecs(-kClockSlackSecs))
            return false;
        for (const Seen &seen : qAsConst(it->latest)) {
            if (seen.sender == sender && seen.text == text.left(kTextKept) && qAbs(seen.sent.secsTo(when)) <= kClockSlackSecs)
                return false;
        }
    }
    if (it == m_rooms.end()) {
        // Makes space before inserting, because erasing or inserting may invalidate iterators.
        if (m_rooms.size() >= kRoomsKept) {
            auto oldest = m_rooms.begin();
            for (auto at = m_rooms.begin(); at != m_rooms.end(); ++at) {
                if (at->newest < oldest->newest)
                    oldest = at;
            }
            m_rooms.erase(oldest);
        }
        it = m_rooms.insert(room, Room());
    }
    if (!it->newest.isValid() || when > it->newest)
        it->newest = when;
    if (it->latest.size() >= kMessagesKept)
        it->latest.removeFirst();
    it->latest.append({sender, text.left(kTextKept), when});
    return true;
}

#pragma once

// Qt
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

/// Tells the messages a group-chat room replays to a new occupant (stamped
/// with when they were sent) that were seen already from those that are new
/// to this side: a room replays its recent messages at every join, and those
/// that came while the user was in the room come again. A message counts as
/// seen when it was sent well before the newest message seen of the room, or
/// when a message of the same sender and text was seen about when it was sent
/// (so that the server's clock and this one may differ a little).
class RoomReplayFilter final
{
public:
    /// How far the server's stamps and this side's clock may differ.
    static constexpr qint64 kClockSlackSecs = 60;
    /// The latest messages kept per room to match against.
    static constexpr int kMessagesKept = 100;
    /// The rooms followed; a flood of rooms forgets the one quiet longest.
    static constexpr int kRoomsKept = 1000;
    /// The start of a text that is kept to match against.
    static constexpr int kTextKept = 4096;

    /// A message of the room from sender; sent is its stamp (UTC) for a
    /// replayed message, invalid for one that comes as it is sent (it was
    /// sent now). True when it is new (and from now on it counts as seen),
    /// false for a replay of one seen already.
    bool Take(const QString &room, const QString &sender, const QString &text, const QDateTime &sent);

private:
    struct Seen {
        QString sender;
        QString text;
        QDateTime sent;
    };
    struct Room {
        QDateTime newest;
        QList<Seen> latest;
    };
    QHash<QString, Room> m_rooms;
};

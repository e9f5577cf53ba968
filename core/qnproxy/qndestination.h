#pragma once

// Qt
#include <QString>

/// A named dial destination of the PBX: a user, queue, IVR or conference room.
class QNDestination final
{
public:
    /// Kind of destination.
    enum DestinationType : int {
        TypeUser = 0,
        TypeQueue = 1,
        TypeIVR = 2,
        TypeConference = 3,
    };

    QNDestination(const QString &destinationName, const QString &destinationNumber, DestinationType kind);

    QString GetName() const { return name; }
    DestinationType GetType() const { return type; }
    QString GetNumber() const { return number; }

    DestinationType type = TypeUser;
    QString name;
    /// The number that reaches the destination; the key of the session's destination table.
    QString number;
};

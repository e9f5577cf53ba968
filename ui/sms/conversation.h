#pragma once

// Qt
#include <QString>

/// One conversation of the SMS window, or a search result to start one
/// with. Shared by pointer between the window's list and the model's.
class Conversation final
{
public:
    /// Looks the number up for its display name and avatar; a non-empty
    /// name given here wins over the looked-up one.
    Conversation(const QString &number, const QString &name, const QString &message, int inbound, int read,
                 int exist, uint datetime);

    /// "file:///" and the local avatar of a directory user, else a default image.
    QString avatar;
    QString name;
    QString number;
    QString message;
    uint datetime = 0;
    int inbound = 0;
    int read = 1;
    /// 1 for a conversation of the window, 0 for a search result.
    int exist = 1;
    /// The number's label for a search result.
    QString phone_type;
};

#pragma once

// Qt
#include <QCoreApplication>
#include <QString>

/// One entry of the recent-calls list: the call's two numbers, its kind,
/// start and talk time, and the caption, date and duration texts shown for it.
class Recent final
{
    Q_DECLARE_TR_FUNCTIONS(Recent)

public:
    /// Kind of entry; the remote party is `to` for Outgoing, `from` otherwise.
    enum Type : int { Incoming = 0, Missed = 1, Outgoing = 2 };

    Recent(QString from, QString to, Recent::Type type, unsigned int time, bool missed, int duration, QString name);

    /// Recomputes caption and date line from the directory, the call's name and the contact store.
    void UpdateCaptionAndDescription();
    /// Stores the talk time and recomputes the duration line.
    void updateDuration(int seconds);
    /// Re-resolves a caption that came from the contact store (after the store was reloaded).
    void UpdateCaptionWithContactInformation();

    QString from;
    QString to;
    QString name;
    Type type;
    unsigned int time;
    int duration = 0;
    bool missed = false;
    bool isConference = false;
    bool contactLookup = false;
    QString caption;
    QString description;
    QString durationText;

private:
    QString RemoteNumber() const { return type == Outgoing ? to : from; }
    /// "name (number)" of the contact with the number, or the bare number.
    static QString ContactCaption(const QString &remote);
};

#pragma once

// Qt
#include <QMap>
#include <QObject>
#include <QString>

/// One PBX conference: a static room of the PBX configuration or a dynamic
/// conference that exists only while it runs, with its participants.
class AstConf final : public QObject
{
    Q_OBJECT

public:
    /// One member of a conference (or a person being dialled into one).
    struct Participant final {
        /// Participant status values.
        enum Status { Joined = 0, Muted = 1, Calling = 2, Ringing = 3, Connected = 4, Failed = 5 };

        Participant() = default;
        /// The status as a user-visible text ("Joined", "Muted", ..., the failure text).
        QString getStatusText() const;

        QString name;
        QString number;
        QString uid;
        int status = 0;
        QString failureText;
        QString requestId;
        unsigned int speakTime = 0;
    };

    /// A dynamic conference is named "Conference Call"; a room keeps name.
    AstConf(const QString &name, const QString &number, bool dynamic);
    ~AstConf() override;

    AstConf(const AstConf &) = delete;
    AstConf &operator=(const AstConf &) = delete;

    /// Gives the record the id of a running conference (empty when it ended); drops the participants.
    void setID(const QString &id);

    QString id;
    QString name;
    QString number;
    bool dynamic = false;
    /// Participants keyed by the PBX's participant id; owned by the conference.
    QMap<QString, Participant *> participants;

public slots:
    /// Adds a participant as Joined, replacing (and freeing) one stored under the same id.
    void bridgeEnter(const QString &uid, const QString &num, const QString &name);
    /// Removes and frees the participant stored under uid.
    void bridgeLeave(const QString &uid);
    /// Sets a participant Muted (bMute) or Joined.
    void bridgeMute(const QString &uid, bool bMute);

signals:
    /// The participant list or a participant's status changed.
    void participantsUpdated();
    /// A participant started or stopped talking.
    void talkStatus(QString uid, bool bTalking);

private:
    void clearParticipants();
};

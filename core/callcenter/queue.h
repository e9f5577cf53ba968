#pragma once

// Qt
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariantMap>

/// One call-centre queue of the PBX: its real-time figures, the calls waiting
/// in it (supervisor role), the supervisor's daily statistics and the state of
/// its supervisor alerts. Owned by the call-centre manager; written only by it.
class Queue final
{
public:
    /// One call in a queue; owned by its queue.
    struct Call final {
        QString uid;
        QString callerid;
        QString queue;
        /// The id of the agent that answered; empty while the call waits.
        QString agent;
        /// When the call entered its current state (joined, or answered).
        quint32 time = 0;
        bool answered = false;
        /// 1-based place among the waiting calls; 0 answered; -1 not numbered yet.
        int position = -1;
        /// Working values of the queue-calls view; the model leaves them alone.
        int timeInState = 0;
        int estimatedAnswerTime = 0;
    };

    /// A queue built from one record of the "queues" reply.
    explicit Queue(const QVariantMap &record);
    /// A queue known by name and number only (the standard roles' form).
    Queue(const QString &queueName, const QString &queueNumber);
    ~Queue();

    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;

    /// Re-reads name, number, members and the real-time figures; the calls stay.
    void update(const QVariantMap &record);
    /// Re-reads "loggedin", "busy", "paused", "waiting", "mwt_current", "awt" (missing: 0).
    void updateRealTimeInfo(const QVariantMap &record);
    /// Numbers the waiting calls 1, 2, ... in arrival order; answered calls get 0.
    void updatePositions();
    /// The first call with this uid, or null.
    Call *findCall(const QString &uid) const;
    /// Takes the call out of the list (not deleted); false when it is not there.
    bool takeCall(Call *call);
    /// Zeroes the daily statistics; the alert flags stay.
    void resetStats();
    /// Stores one daily statistic (supervisor role only): with empty secs a
    /// field "total", "answered", "maxwt" or "awt"; else a service-level entry,
    /// set directly when absolute, through the incremental update otherwise.
    void updateDailyStats(const QString &field, int value, const QString &secs, bool absolute);
    /// Sets the entry at secs and adds one to every larger 10-second step up to
    /// 120 (nothing above 120), then evaluates the alerts.
    void updateServiceLevels(int secs, int value);
    /// Evaluates the supervisor alerts; returns the alert text raised, if any.
    QString updateAlertState();
    /// count × 100 ÷ answered; 100 when nothing was answered.
    double getServiceLevelInPercents(int count) const;
    double getAnswCallsInPercents() const;
    double getUnAnswCallsInPercents() const;

    QString name;
    /// The name escaped for a single-quoted page-script literal.
    QString escapedName;
    QString number;
    int loggedin = 0;
    int busy = 0;
    int available = 0;
    int paused = 0;
    int waiting = 0;
    quint32 mwt_current = 0;
    int awt = 0;
    int total = 0;
    int answered = 0;
    int maxwt = 0;
    int dailyAwt = 0;
    QMap<int, int> serviceLevels;
    QSet<QString> members;
    QList<Call *> calls;
    bool pausedAlertActive = false;
    bool serviceLevelAlertActive = false;
};

Q_DECLARE_METATYPE(Queue *)
Q_DECLARE_METATYPE(Queue::Call *)

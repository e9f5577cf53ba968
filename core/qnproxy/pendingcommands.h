#pragma once

// Qt
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// std
#include <functional>

/// The user's PBX commands that wait for their reply, by action: the PBX
/// answers the commands of one connection in the order they were sent, so
/// the first reply of an action belongs to the oldest command of that action
/// still waiting. Bounded by count and by age: a PBX that leaves commands
/// unanswered cannot make it grow, nor pin a late refusal on an old command.
class PendingCommands final
{
public:
    /// Commands of one action kept at most (the oldest goes first).
    static constexpr int kMaxPerAction = 32;
    /// A command waits this long for its reply at most.
    static constexpr qint64 kMaxAgeMs = 60000;

    /// A command was sent.
    void Sent(const QVariantMap &request);
    /// A reply of the action arrived: its command, the oldest still waiting;
    /// empty when none waits.
    QVariantMap Answered(const QString &action);
    void Clear();
    int Size() const;
    /// The clock the ages are read on, in ms (a steady clock by default).
    void SetClock(std::function<qint64()> nowMs);

private:
    qint64 Now();

    struct Command final {
        QVariantMap request;
        qint64 sentMs = 0;
    };

    QElapsedTimer m_clock;
    std::function<qint64()> m_now;
    QHash<QString, QList<Command>> m_waiting;
};

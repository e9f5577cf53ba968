/*
 * Matches replies to sent commands with one queue per action, oldest first; an action's queue
 * exists only while it holds commands.
 */
#include "core/qnproxy/pendingcommands.h"

qint64 PendingCommands::Now()
{
    if (m_now)
        return m_now();
    if (!m_clock.isValid())
        m_clock.start();
    return m_clock.elapsed();
}

void PendingCommands::SetClock(std::function<qint64()> nowMs)
{
    m_now = std::move(nowMs);
}

void PendingCommands::Sent(const QVariantMap &request)
{
    QList<Command> &waiting = m_waiting[request.value(QStringLiteral("action")).toString()];
    // The 33rd waiting command of an action pushes out the first.
    if (waiting.size() >= kMaxPerAction)
        waiting.removeFirst();
    waiting.append(Command{request, Now()});
}

QVariantMap PendingCommands::Answered(const QString &action)
{
    const auto it = m_waiting.find(action);
    if (it == m_waiting.end())
        return {};
    const qint64 now = Now();
    QVariantMap request;
    // Overdue commands are dropped for good until one aged at most 60000 ms turns up; if none
    // does, the request stays empty.
    while (!it->isEmpty()) {
        const Command command = it->takeFirst();
        // A command left unanswered this long gets no reply now.
        if (now - command.sentMs <= kMaxAgeMs) {
            request = command.request;
            break;
        }
    }
    if (it->isEmpty())
        m_waiting.erase(it);
    return request;
}

void PendingCommands::Clear()
{
    m_waiting.clear();
}

int PendingCommands::Size() const
{
    // Overdue commands count until a reply of their action clears them.
    int size = 0;
    for (const QList<Command> &waiting : m_waiting)
        size += waiting.size();
    return size;
}

/*
 * Keeps three maps in step: status by id, update number by id, and id by update number, whose
 * first entry is the oldest.
 */
#include "core/qnproxy/asyncrequesttable.h"

QStringList AsyncRequestTable::Insert(const QString &id, const QVariantMap &status)
{
    const auto known = m_updateOf.constFind(id);
    if (known != m_updateOf.constEnd())
        m_byUpdate.remove(*known);
    const quint64 update = m_nextUpdate++;
    m_updateOf.insert(id, update);
    m_byUpdate.insert(update, id);
    m_entries.insert(id, status);

    QStringList dropped;
    while (m_entries.size() > m_limit) {
        // A copy, since Remove erases the map's own. With limit 2, inserting a, b, a, c drops b,
        // because a was renewed.
        const QString oldest = m_byUpdate.first();
        Remove(oldest);
        dropped << oldest;
    }
    return dropped;
}

void AsyncRequestTable::Remove(const QString &id)
{
    const auto known = m_updateOf.find(id);
    if (known == m_updateOf.end())
        return;
    m_byUpdate.remove(*known);
    m_updateOf.erase(known);
    m_entries.remove(id);
}

void AsyncRequestTable::Clear()
{
    m_entries.clear();
    m_updateOf.clear();
    m_byUpdate.clear();
}

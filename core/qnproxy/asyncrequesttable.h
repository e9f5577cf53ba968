#pragma once

// Qt
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

/// The session's asynchronous requests: request id to the last status event
/// of that request, in id order. The table is bounded: when a new id would
/// pass the limit, the request whose last status is the oldest leaves it, so
/// a PBX that never finishes its requests cannot make it grow without end.
class AsyncRequestTable final
{
public:
    /// Far more requests than a user has running at once.
    static constexpr int kDefaultLimit = 1000;

    const QMap<QString, QVariantMap> &Entries() const { return m_entries; }
    bool Contains(const QString &id) const { return m_entries.contains(id); }
    int Size() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.isEmpty(); }

    /// Stores the status as the id's entry, now its most recent one; returns
    /// the ids dropped to stay within the limit, oldest first.
    QStringList Insert(const QString &id, const QVariantMap &status);
    void Remove(const QString &id);
    void Clear();
    /// At least 1; entries beyond a lowered limit leave at the next insert.
    void SetLimit(int limit) { m_limit = qMax(1, limit); }

private:
    QMap<QString, QVariantMap> m_entries;
    /// Update number of each id's last status, and the ids by that number.
    QHash<QString, quint64> m_updateOf;
    QMap<quint64, QString> m_byUpdate;
    quint64 m_nextUpdate = 0;
    int m_limit = kDefaultLimit;
};

#pragma once

// Qt
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// std
#include <map>

/// The scripts a console page is told before its first load, kept as the
/// state they leave rather than as a log: the page is empty until it loads,
/// so of the scripts for one row only the latest insertion and the latest
/// update of each kind after it matter, a script that rebuilds the table
/// makes every row script before it moot, and of a page setting only its
/// latest value. What is kept is bounded by the rows and kinds in use, not
/// by the number of updates.
class PendingPageScripts final
{
public:
    /// A page setting (a value the page keeps and applies when it builds):
    /// the latest value takes the place of the earlier one, so that whatever
    /// follows it meets the latest value.
    void Setting(const QString &key, const QString &script);
    /// A script for one row (the table's own, such as its captions, under an
    /// empty row): it replaces the earlier one of the same kind and goes last.
    void Row(const QString &row, const QString &kind, const QString &script);
    /// A script that makes the row afresh: the row's earlier scripts go.
    void NewRow(const QString &row, const QString &script);
    /// The row leaves the page: its scripts go, nothing is kept for it.
    void DropRow(const QString &row);
    /// A script that rebuilds the table: every row script before it goes.
    void NewTable(const QString &script);

    /// The kept scripts in the order they are to run; nothing is kept after.
    QStringList Take();
    int size() const { return int(m_order.size()); }

private:
    void Remove(const QString &key);
    void Append(const QString &key, const QString &row, const QString &script);

    struct Entry final {
        QString key;
        QString row;
        bool rowScript = false;
        QString script;
    };

    quint64 m_next = 0;
    /// Position -> script, in the order they run.
    std::map<quint64, Entry> m_order;
    /// Key -> position.
    QHash<QString, quint64> m_positions;
    /// Row -> the keys of its kept scripts.
    QHash<QString, QSet<QString>> m_rowKeys;
};

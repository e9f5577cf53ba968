#include "ui/supervisor/pendingpagescripts.h"

namespace {

const QChar kSeparator(0x1f);

QString SettingKey(const QString &key)
{
    return QStringLiteral("s") + kSeparator + key;
}

QString RowKey(const QString &row, const QString &kind)
{
    return QStringLiteral("r") + kSeparator + row + kSeparator + kind;
}

const QString kTableKey = QStringLiteral("t");

} // namespace

void PendingPageScripts::Setting(const QString &key, const QString &script)
{
    const QString full = SettingKey(key);
    const auto kept = m_positions.constFind(full);
    if (kept != m_positions.constEnd()) {
        m_order[*kept].script = script;
        return;
    }
    const quint64 position = m_next++;
    m_order.emplace(position, Entry{full, QString(), false, script});
    m_positions.insert(full, position);
}

void PendingPageScripts::Row(const QString &row, const QString &kind, const QString &script)
{
    const QString full = RowKey(row, kind);
    Remove(full);
    Append(full, row, script);
}

void PendingPageScripts::NewRow(const QString &row, const QString &script)
{
    DropRow(row);
    Append(RowKey(row, QString()), row, script);
}

void PendingPageScripts::DropRow(const QString &row)
{
    const QSet<QString> keys = m_rowKeys.take(row);
    for (const QString &key : keys) {
        const auto position = m_positions.constFind(key);
        if (position == m_positions.constEnd())
            continue;
        m_order.erase(*position);
        m_positions.erase(position);
    }
}

void PendingPageScripts::NewTable(const QString &script)
{
    for (auto it = m_order.begin(); it != m_order.end();) {
        if (it->second.rowScript || it->second.key == kTableKey) {
            m_positions.remove(it->second.key);
            it = m_order.erase(it);
        } else {
            ++it;
        }
    }
    m_rowKeys.clear();
    const quint64 position = m_next++;
    m_order.emplace(position, Entry{kTableKey, QString(), false, script});
    m_positions.insert(kTableKey, position);
}

QStringList PendingPageScripts::Take()
{
    QStringList scripts;
    scripts.reserve(int(m_order.size()));
    for (const auto &entry : m_order)
        scripts.append(entry.second.script);
    m_order.clear();
    m_positions.clear();
    m_rowKeys.clear();
    return scripts;
}

void PendingPageScripts::Remove(const QString &key)
{
    const auto position = m_positions.constFind(key);
    if (position == m_positions.constEnd())
        return;
    m_order.erase(*position);
    m_positions.erase(position);
}

void PendingPageScripts::Append(const QString &key, const QString &row, const QString &script)
{
    const quint64 position = m_next++;
    m_order.emplace(position, Entry{key, row, true, script});
    m_positions.insert(key, position);
    m_rowKeys[row].insert(key);
}

#pragma once

// Qt
#include <QTreeWidgetItem>

/// Which supervisor list a row belongs to; it chooses the sort rule per column.
enum TreeItemType {
    AgentStatsItem = 0,
    QueueCallItem = 1,
    QueueItem = 2,
    InboundCallItem = 3,
    OutboundCallItem = 4,
    AlertItem = 5,
};

/// A row of the supervisor console's native lists. Its less-than operator
/// carries the sort rule of its list for every column: numbers and durations
/// compare as numbers (agent figures and queue-call fields read at the moment
/// of the comparison), the other columns as text by UTF-16 code units.
class TreeItem final : public QTreeWidgetItem
{
public:
    /// Appends a new row to the list (no parent: a free row).
    TreeItem(QTreeWidget *parent, TreeItemType type);
    ~TreeItem() override;

    TreeItemType itemType() const { return m_type; }

    bool operator<(const QTreeWidgetItem &other) const override;

private:
    bool LessAgentStats(const TreeItem &other, int column) const;
    bool LessQueueCall(const TreeItem &other, int column) const;

    TreeItemType m_type;
};

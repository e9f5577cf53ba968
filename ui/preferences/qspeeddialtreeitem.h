#pragma once

// Qt
#include <QTreeWidgetItem>

/// A row of the speed-dial list: rows sort by their code (column 0) as a
/// number, so 2 comes before 10; a code that is not a whole number counts as 0.
class QSpeedDialTreeItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override;
};

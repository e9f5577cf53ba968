/*
 * Gives the tree's sort a numeric comparison in place of a textual one.
 */
#include "ui/preferences/qspeeddialtreeitem.h"

bool QSpeedDialTreeItem::operator<(const QTreeWidgetItem &other) const
{
    return text(0).toInt(nullptr, 10) < other.text(0).toInt(nullptr, 10);
}

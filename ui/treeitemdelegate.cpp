/*
 * Holds the row sizes shared by people lists, zero until init().
 */
#include "ui/treeitemdelegate.h"

int TreeItemDelegate::AvatarSize = 0;
int TreeItemDelegate::RowHeight = 0;

void TreeItemDelegate::init()
{
    AvatarSize = 34;
    RowHeight = 54;
}

#pragma once

// Qt
#include <QStyledItemDelegate>

/// Row painter of every people list.
class TreeItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Sets the static row-layout constants; runs before any people list is built.
    static void init();

    static int AvatarSize;
    static int RowHeight;
};

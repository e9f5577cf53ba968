#pragma once

#include "ui/wizard/phonemodewidget.h"

// Qt
#include <QItemDelegate>

/// The editor of the mobile list's number column: a mobile number is typed
/// as digits only. The label column keeps the plain editor.
class PhoneModeWidget::TreeItemDelegate final : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

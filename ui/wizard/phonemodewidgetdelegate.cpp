/*
 * Takes the stock item editor and, when that is a line edit without a validator, limits typing in
 * it to digits.
 */
#include "ui/wizard/phonemodewidgetdelegate.h"

// Qt
#include <QLineEdit>
#include <QRegularExpressionValidator>

QWidget *PhoneModeWidget::TreeItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                         const QModelIndex &index) const
{
    QWidget *editor = QItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // The pattern matches an empty text too, so a number can be cleared.
        if (!line->validator())
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
    }
    return editor;
}

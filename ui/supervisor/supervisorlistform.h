#pragma once

// The common parts of the supervisor console's native list pages: the list's
// settings, the white panel below it with the info icon, the count label and
// the buttons, the styles of those buttons, the check before an action on a
// call and the even column widths.

// Qt
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace supervisorlist {

/// "font-family:Helvetica Neue;font-weight:200;font-size:18px;color:#292727"
QString CountLabelStyle();

/// The list settings of the console's pages: no root decoration, alternating
/// rows, all columns show focus, no horizontal scroll bar, icon size 22,
/// header sorting, no focus, centred header sections with column 0 left.
void SetUpTree(QTreeWidget *tree, bool selectable);

/// A page of a list: a vertical layout without margins or spacing holding a
/// new list of that name; the caller adds the panel below.
QTreeWidget *MakePageList(QWidget *page, const QString &treeName, int columns);

/// The white 100-pixel panel under a list: info icon and count label at the
/// left; the caller adds its buttons to the returned row.
struct BottomPanel final {
    QWidget *panel = nullptr;
    QLabel *countLabel = nullptr;
    QHBoxLayout *row = nullptr;
};
BottomPanel MakeBottomPanel(QWidget *parent, const QString &labelName);

/// A grey rounded action button (120 x 35).
QPushButton *MakeActionButton(QWidget *parent, const QString &objectName);
/// The blue "Close" button (120 x 35) that closes the supervisor window.
QPushButton *MakeCloseButton(QWidget *parent);

/// The check before every call action: a message and true when the list is
/// empty or nothing is selected.
bool DisplayCallNotification(QTreeWidget *tree);

/// The first row whose column 0 holds the pointer under Qt::UserRole, or null.
QTreeWidgetItem *FindRowByPointer(const QTreeWidget *tree, const void *pointer);
/// The pointer a row holds under Qt::UserRole of column 0.
void *RowPointer(const QTreeWidgetItem *row);
/// Sorts by the list's current sort column in the header's current order.
void SortByCurrentColumn(QTreeWidget *tree);

/// Every column gets (list width - 4) / column count pixels.
void EvenColumnWidths(QTreeWidget *tree);

} // namespace supervisorlist

/*
 * Creates and serves the widgets common to the console's list pages, as free functions that keep
 * no state. MakePageList gives a page its layout and list, while the panel and button functions
 * return parts that the caller still has to place. The row functions share one convention: column
 * 0 carries a pointer under Qt::UserRole, which ties a row to its data.
 */
#include "ui/supervisor/supervisorlistform.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "ui/supervisor/supervisorwindow.h"

// Qt
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace supervisorlist {

QString CountLabelStyle()
{
    return QStringLiteral("font-family:%1;font-weight:200;font-size:18px;color:#292727")
        .arg(QStringLiteral("Helvetica Neue"));
}

void SetUpTree(QTreeWidget *tree, bool selectable)
{
    tree->setRootIsDecorated(false);
    tree->setAlternatingRowColors(true);
    tree->setAllColumnsShowFocus(true);
    // Columns wider than the list are cut off without a scroll bar, so their widths have to fit.
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setIconSize(QSize(22, 22));
    tree->setSelectionMode(selectable ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With sorting on, a row can move as soon as it is inserted or its sort text changes, so keep
    // the item rather than its index.
    tree->setSortingEnabled(true);
    tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->header()->setDefaultAlignment(Qt::AlignCenter);
    // The item's own alignment overrides the header default set above, for column 0 only.
    tree->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
}

QTreeWidget *MakePageList(QWidget *page, const QString &treeName, int columns)
{
    // Constructing the layout with the page installs it, so the page must not have a layout
    // already.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tree = new QTreeWidget(page);
    tree->setObjectName(treeName);
    tree->setColumnCount(columns);
    layout->addWidget(tree);
    return tree;
}

BottomPanel MakeBottomPanel(QWidget *parent, const QString &labelName)
{
    BottomPanel result;
    result.panel = new QWidget(parent);
    result.panel->setObjectName(QStringLiteral("bottomPanel"));
    // The QWidget selector also matches the panel's children; the buttons replace this background
    // with their own style sheets.
    result.panel->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    result.panel->setFixedHeight(100);
    result.row = new QHBoxLayout(result.panel);
    result.row->setSpacing(10);
    auto *icon = new QLabel(result.panel);
    icon->setPixmap(QPixmap(QStringLiteral(":/images3/info_1.png")));
    icon->setMaximumSize(20, 20);
    icon->setScaledContents(true);
    result.row->addWidget(icon);
    result.countLabel = new QLabel(result.panel);
    result.countLabel->setObjectName(labelName);
    result.row->addWidget(result.countLabel);
    // The stretch takes the spare width, which pushes widgets added later to the right edge.
    result.row->addStretch(1);
    return result;
}

QPushButton *MakeActionButton(QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(120, 35);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("border: 1px solid #CDCDCD;\nbackground-color: #E7E3E7;\ncolor: black;\n"
                                         "font-size:15px;\nborder-radius: 15px;"));
    return button;
}

QPushButton *MakeCloseButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("btnClose"));
    // The text is translated once, at creation; a later language change needs it set again.
    button->setText(QCoreApplication::translate("SupervisorWindow", "Close"));
    button->setFixedSize(120, 35);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("background-color: #1588C9;\nborder: none;\ncolor: white;\nborder-radius: 15px;\nfont-size:17px;"));
    // The window pointer is read at the click, not when the button is made, so a click without a
    // window does nothing.
    QObject::connect(button, &QPushButton::clicked, button, [] {
        if (g_pSupervisorWindow)
            g_pSupervisorWindow->close();
    });
    return button;
}

// True tells the caller to stop. With three rows and no selection it asks for a call to be
// selected, with no rows it reports that there are none, and with a selected row it returns false
// silently.
bool DisplayCallNotification(QTreeWidget *tree)
{
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    if (tree->topLevelItemCount() > 0 && tree->selectedItems().isEmpty()) {
        MsgBoxInformation(QCoreApplication::translate("SupervisorWindow", "Please select call from the list."),
                          QMessageBox::Ok, title);
        return true;
    }
    if (tree->topLevelItemCount() == 0) {
        MsgBoxInformation(QCoreApplication::translate("SupervisorWindow", "There are no calls available."),
                          QMessageBox::Ok, title);
        return true;
    }
    return false;
}

// The pointer is compared but not dereferenced. Searching for null finds the first row that has no
// pointer stored.
QTreeWidgetItem *FindRowByPointer(const QTreeWidget *tree, const void *pointer)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        if (RowPointer(row) == pointer)
            return row;
    }
    return nullptr;
}

void *RowPointer(const QTreeWidgetItem *row)
{
    // A null row and a row without a stored value both give null.
    return row ? row->data(0, Qt::UserRole).value<void *>() : nullptr;
}

void SortByCurrentColumn(QTreeWidget *tree)
{
    // Passing the header's own column and order keeps the user's chosen sorting while rows whose
    // values changed are put back in place.
    tree->sortItems(tree->sortColumn(), tree->header()->sortIndicatorOrder());
}

void EvenColumnWidths(QTreeWidget *tree)
{
    const int columns = tree->columnCount();
    // Guards the division below against zero columns.
    if (columns <= 0)
        return;
    // Integer division rounds down, so the columns never exceed the space: a width of 1000 with 7
    // columns gives 996 / 7 = 142 each, 994 in total.
    const int width = (tree->width() - 4) / columns;
    for (int i = 0; i < columns; ++i)
        tree->setColumnWidth(i, width);
}

} // namespace supervisorlist

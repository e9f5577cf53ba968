/*
 * Lists the profile's speed dials and keeps the view in step with the stored list. Adding and
 * editing are left to SpeedDialItemDialog, which writes the list itself, after which the tree is
 * refilled from the store. Removing is done here: the stored list is read again, one entry is
 * taken out, and the matching row is deleted. Rows are sorted for display only, so a row's
 * position says nothing about its entry's place in the store.
 */
#include "ui/preferences/speeddialtab.h"

#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/preferences/preferencecontrols.h"
#include "ui/preferences/qspeeddialtreeitem.h"
#include "ui/preferences/speeddialitemdialog.h"

// Qt
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

SpeedDialTab::SpeedDialTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabSpeedDial"));
    auto *layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeSpeedDial"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Code"), tr("Phone number")});
    m_tree->setRootIsDecorated(false);
    m_tree->header()->setDefaultSectionSize(50);
    layout->addWidget(m_tree);
    auto *buttons = new QHBoxLayout;
    m_add = preferences::NewButton(this, "btnAddSpeedDial", tr("Add"), ":/images2/plus_new.png");
    m_edit = preferences::NewButton(this, "btnEditSpeedDial", tr("Edit"), ":/images2/pen_new.png");
    m_remove = preferences::NewButton(this, "btnRemoveSpeedDial", tr("Remove"), ":/images2/cancel-gray_new.png");
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    UpdateSpeedDialTree();
    for (QPushButton *button : {m_add, m_remove, m_edit})
        connect(button, &QPushButton::clicked, this, &SpeedDialTab::OnButtonClicked);
}

SpeedDialTab::~SpeedDialTab() = default;

// Deletes the old rows, so item pointers held across this call become invalid.
void SpeedDialTab::UpdateSpeedDialTree()
{
    m_tree->clear();
    const QStringList entries =
        GetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList()).toStringList();
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(SpeedDialItemDialog::kSeparator, Qt::KeepEmptyParts);
        // An entry without a separator has no number to show and gets no row; it stays in the
        // store.
        if (parts.size() < 2)
            continue;
        auto *row = new QSpeedDialTreeItem;
        row->setText(0, parts.at(0).trimmed());
        row->setText(1, parts.at(1).trimmed());
        m_tree->addTopLevelItem(row);
    }
    // The tree does not sort by itself here, so this runs after all rows are in. It uses the
    // comparison of QSpeedDialTreeItem, which puts 2 before 10.
    m_tree->sortItems(0, Qt::AscendingOrder);
}

void SpeedDialTab::OnButtonClicked()
{
    if (sender() == m_add)
        EditSpeedDial(true);
    else if (sender() == m_edit)
        EditSpeedDial(false);
    else if (sender() == m_remove)
        RemoveSpeedDial();
}

// For a new entry no row is needed, and the dialog gets -1 with an empty number. For an edit the
// row's texts are turned back into code and number. A cancelled dialog has stored nothing, so the
// tree is left as it is.
void SpeedDialTab::EditSpeedDial(bool add)
{
    QTreeWidgetItem *row = add ? nullptr : m_tree->currentItem();
    if (!add && !row) {
        MsgBoxInformation(tr("Please select an item."), QMessageBox::Ok, preferences::DisplayName());
        return;
    }
    SpeedDialItemDialog dialog(window(), add ? -1 : row->text(0).toInt(nullptr, 10),
                               add ? QString() : row->text(1));
    if (dialog.exec() == QDialog::Accepted)
        UpdateSpeedDialTree();
}

void SpeedDialTab::RemoveSpeedDial()
{
    QTreeWidgetItem *row = m_tree->currentItem();
    if (!row) {
        MsgBoxInformation(tr("Please select an item."), QMessageBox::Ok, preferences::DisplayName());
        return;
    }
    if (MsgBoxInformation(tr("Are you sure you want to remove the selected item?"),
                          QMessageBox::Yes | QMessageBox::No, preferences::DisplayName()) != QMessageBox::Yes)
        return;
    // The row shows its entry's parts trimmed: the stored entry is the first
    // whose parts match them, blanks or not.
    QStringList entries = GetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList()).toStringList();
    // The entry is found by content because the tree is sorted and the store is not. It is split
    // and trimmed just as UpdateSpeedDialTree does; the two must stay alike or rows would no
    // longer find their entries. Of several equal entries one goes, just as one row does.
    for (int i = 0; i < entries.size(); ++i) {
        const QStringList parts = entries.at(i).split(SpeedDialItemDialog::kSeparator, Qt::KeepEmptyParts);
        if (parts.size() >= 2 && parts.at(0).trimmed() == row->text(0) && parts.at(1).trimmed() == row->text(1)) {
            entries.removeAt(i);
            break;
        }
    }
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), entries);
    // takeTopLevelItem hands the row over to the caller, so it must be deleted here. The other
    // rows keep their order and need no refill.
    delete m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(row));
}

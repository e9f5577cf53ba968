/*
 * Keeps an ordered list of codecs in which the ticks choose the codecs and the row order is the
 * preference. AddRow fills the tree, the user ticks and moves rows there, and CheckedNames reads
 * the result back, so the tree holds the only copy of the state. Rows are added and moved with the
 * tree's signals blocked, which is why UpdateCodecButtons has to be called afterwards.
 */
#include "ui/preferences/codeclist.h"

#include "core/base/msgbox.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

CodecList::CodecList(QWidget *parent, const char *treeName, const char *upName, const char *downName)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QLatin1String(treeName));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Enabled"), tr("Codec")});
    m_tree->setRootIsDecorated(false);
    // Rows change place through the two buttons alone, which share one slot that tells them apart
    // by sender().
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tree->headerItem()->setTextAlignment(0, Qt::AlignHCenter | Qt::AlignVCenter);
    row->addWidget(m_tree);
    auto *buttons = preferences::NewPanel(this, "widget_2");
    auto *column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    m_up = preferences::NewButton(buttons, upName, QString(), ":/images2/up_new.png");
    m_down = preferences::NewButton(buttons, downName, QString(), ":/images2/down_new.png");
    m_up->setToolTip(tr("Move up"));
    m_down->setToolTip(tr("Move down"));
    column->addWidget(m_up);
    column->addWidget(m_down);
    column->addStretch(1);
    row->addWidget(buttons);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CodecList::codecTreeItemChanged);
    connect(m_up, &QPushButton::clicked, this, &CodecList::OnCodecButtonClicked);
    connect(m_down, &QPushButton::clicked, this, &CodecList::OnCodecButtonClicked);
    connect(m_tree, &QTreeWidget::itemChanged, this, &CodecList::OnItemChanged);
    UpdateCodecButtons();
}

CodecList::~CodecList() = default;

// Fills the item before it enters the tree and blocks the signals of the insertion. The tree owns
// the returned item. Names are not checked for duplicates, so the caller passes each one once.
QTreeWidgetItem *CodecList::AddRow(const QString &name, const QString &text, bool checked)
{
    auto *item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setTextAlignment(0, Qt::AlignHCenter | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, name);
    item->setText(1, text);
    const QSignalBlocker blocker(m_tree);
    m_tree->addTopLevelItem(item);
    return item;
}

QStringList CodecList::CheckedNames() const
{
    QStringList names;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            names << item->data(0, Qt::UserRole).toString();
    }
    return names;
}

// With three rows, row 0 enables only Down, row 1 both, and row 2 only Up, because 2 < 3 - 1
// fails. No current row counts as -1 and disables both.
void CodecList::UpdateCodecButtons()
{
    const int row = m_tree->currentItem() ? m_tree->indexOfTopLevelItem(m_tree->currentItem()) : -1;
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_tree->topLevelItemCount() - 1);
}

void CodecList::codecTreeItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(current)
    Q_UNUSED(previous)
    UpdateCodecButtons();
}

void CodecList::OnCodecButtonClicked()
{
    QTreeWidgetItem *moved = m_tree->currentItem();
    if (!moved)
        return;
    const int row = m_tree->indexOfTopLevelItem(moved);
    // Any sender other than the Down button, including none on a direct call, means up.
    const int target = sender() == m_down ? row + 1 : row - 1;
    if (target < 0 || target >= m_tree->topLevelItemCount())
        return;
    // Cleared first, so that taking out the current row does not make the tree pick a neighbour as
    // current.
    m_tree->setCurrentItem(nullptr);
    const QSignalBlocker blocker(m_tree);
    // With A, B, C and B current, Down takes C from 2 and inserts it at 1, giving A, C, B; Up
    // takes B from 1 and inserts it at 0, giving B, A, C.
    if (sender() == m_down)
        m_tree->insertTopLevelItem(row, m_tree->takeTopLevelItem(target));
    else
        m_tree->insertTopLevelItem(target, m_tree->takeTopLevelItem(row));
    m_tree->setCurrentItem(moved);
    // The blocker is still active, so codecTreeItemChanged does not run for the new current row.
    UpdateCodecButtons();
}

// The item already reads as unchecked here, so an empty CheckedNames means that it was the last
// ticked row, and its tick is put back.
void CodecList::OnItemChanged(QTreeWidgetItem *item, int column)
{
    if (column != 0 || item->checkState(0) == Qt::Checked || !CheckedNames().isEmpty())
        return;
    {
        const QSignalBlocker blocker(m_tree);
        item->setCheckState(0, Qt::Checked);
    }
    // Told once the tree has finished the change.
    QTimer::singleShot(0, this, [] {
        MsgBoxInformation(tr("At least one codec must stay enabled."), QMessageBox::Ok, preferences::DisplayName());
    });
}

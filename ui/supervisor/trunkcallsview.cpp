/*
 * Keeps one row per listed trunk call in step with the server's added, updated and removed
 * signals. Each row stores its call's pointer, and findItem looks rows up by it; the subclass
 * decides which calls are listed and writes the cells. The inherited timer runs only while there
 * are rows: the first one added starts it and the last one removed stops it.
 */
#include "ui/supervisor/trunkcallsview.h"

#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QTreeWidget>

TrunkCallsView::TrunkCallsView(const QString &objectName, const QString &labelName, int columns, bool evenColumns,
                               int rowType, QWidget *parent)
    : SupervisorCallList(objectName, labelName, columns, evenColumns, parent)
    , m_rowType(rowType)
{
}

void TrunkCallsView::ConnectSignals()
{
    if (!g_pServer)
        return;
    // Unique connections let this run again without a signal being handled twice.
    connect(g_pServer, &Server::pbxCallAdded, this, &TrunkCallsView::addCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallUpdated, this, &TrunkCallsView::updateCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallRemoved, this, &TrunkCallsView::removeCall, Qt::UniqueConnection);
}

void TrunkCallsView::addCall(AstCall *call)
{
    // The lookup keeps a call that is announced twice from getting a second row.
    if (!IsSupervisorEdition() || !Listed(call) || findItem(call))
        return;
    // Created without a parent so that the row enters the tree only after its pointer and cells
    // are filled.
    auto *row = new TreeItem(nullptr, static_cast<TreeItemType>(m_rowType));
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(call));
    updateItem(row, call);
    m_tree->addTopLevelItem(row);
    if (!m_timer.isActive())
        m_timer.start();
    supervisorlist::SortByCurrentColumn(m_tree);
    updateCallsLabel();
}

void TrunkCallsView::updateCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call))
        return;
    updateItem(findItem(call), call);
    supervisorlist::SortByCurrentColumn(m_tree);
}

void TrunkCallsView::removeCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call))
        return;
    QTreeWidgetItem *row = findItem(call);
    if (!row)
        return;
    // Deleting the item also takes it out of the tree, so the count below no longer includes it.
    delete row;
    if (m_tree->topLevelItemCount() == 0)
        m_timer.stop();
    updateCallsLabel();
}

QTreeWidgetItem *TrunkCallsView::findItem(AstCall *call) const
{
    return supervisorlist::FindRowByPointer(m_tree, call);
}

#include "ui/supervisor/incomingcallsview.h"

#include "core/callcenter/callcenterclock.h"
#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/texthelpers.h"
#include "ui/supervisor/supervisordialogs.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

IncomingCallsView *g_pIncomingCallsView = nullptr;

namespace {

constexpr int kColumns = 8;

} // namespace

IncomingCallsView::IncomingCallsView(QWidget *parent)
    : TrunkCallsView(QStringLiteral("IncomingCallsView"), QStringLiteral("lblInbound"), kColumns, true,
                     InboundCallItem, parent)
{
    m_transfer = AddControl(QStringLiteral("btnTransfer"), QStringLiteral(":/images2/transfer_call_new.png"),
                            [this] { OnTransferCallClicked(); });
    FinishPanel();
    RetranslateUi();
    ApplyPermissions();
    supervisorlist::SetUpTree(m_tree, true);
    m_tree->sortByColumn(0, Qt::DescendingOrder);
    g_pIncomingCallsView = this;
    updateCallsLabel();
}

IncomingCallsView::~IncomingCallsView()
{
    if (g_pIncomingCallsView == this)
        g_pIncomingCallsView = nullptr;
}

bool IncomingCallsView::Listed(const AstCall *call) const
{
    return call && call->inboundTrunk;
}

void IncomingCallsView::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("Call ID"), tr("Trunk (DID)"), tr("Caller ID"), tr("Location"), tr("Location Name"),
                             tr("Location Number"), tr("Duration in Location"), tr("Total Call Duration")});
    SetControlText(m_transfer, tr("Transfer Call"));
    closeButton()->setText(tr("Close"));
}

void IncomingCallsView::ApplyPermissions()
{
    SetControlEnabled(m_transfer, (SupervisorSettingsManager::AllowedActions & 0x2) != 0);
}

void IncomingCallsView::WriteDurations(QTreeWidgetItem *row, const AstCall *call, qint64 now)
{
    row->setText(6, FormatTime(int(now - qint64(call->location.time))));
    row->setText(7, FormatTime(int(now - qint64(call->time))));
}

void IncomingCallsView::updateItem(QTreeWidgetItem *row, AstCall *call)
{
    if (!row || !call)
        return;
    row->setText(0, call->uid);
    row->setText(1, QStringLiteral("%1 (%2)").arg(call->getTrunk(), call->did));
    row->setText(2, call->number);
    const AstCall::Location location = call->location;
    row->setText(3, location.type);
    row->setText(4, location.name);
    row->setText(5, location.number);
    WriteDurations(row, call, CallCenterNow());
    row->setData(6, Qt::UserRole, location.time);
    row->setData(7, Qt::UserRole, call->time);
    for (int column = 1; column < kColumns; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
}

void IncomingCallsView::updateCallsLabel()
{
    m_countLabel->setText(tr("Inbound calls: %1").arg(m_tree->topLevelItemCount()));
    m_countLabel->setStyleSheet(supervisorlist::CountLabelStyle());
}

void IncomingCallsView::OnTimer()
{
    if (!IsSupervisorEdition())
        return;
    const qint64 now = CallCenterNow();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (const auto *call = static_cast<const AstCall *>(supervisorlist::RowPointer(row)))
            WriteDurations(row, call, now);
    }
}

void IncomingCallsView::OnTransferCallClicked()
{
    if (DisplayNotification())
        return;
    QTreeWidgetItem *row = m_tree->currentItem();
    if (!row)
        return;
    supervisordialogs::TransferCall(row->text(0), supervisordialogs::InboundCall);
}

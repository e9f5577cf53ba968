#include "ui/supervisor/incomingcallsview.h"

#include "core/callcenter/callcenterclock.h"
#include "core/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/supervisorsettingsmanager.h"
#include "core/texthelpers.h"
#include "ui/supervisor/supervisordialogs.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

IncomingCallsView *g_pIncomingCallsView = nullptr;

namespace {

constexpr int kColumns = 8;

bool Listed(const AstCall *call)
{
    return call && call->inboundTrunk;
}

} // namespace

IncomingCallsView::IncomingCallsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("IncomingCallsView"));
    m_tree = supervisorlist::MakePageList(this, QStringLiteral("tree"), kColumns);
    const supervisorlist::BottomPanel panel = supervisorlist::MakeBottomPanel(this, QStringLiteral("lblInbound"));
    m_lblInbound = panel.countLabel;
    m_btnTransfer = supervisorlist::MakeActionButton(panel.panel, QStringLiteral("btnTransfer"));
    m_btnClose = supervisorlist::MakeCloseButton(panel.panel);
    panel.row->addWidget(m_btnTransfer);
    panel.row->addWidget(m_btnClose);
    this->layout()->addWidget(panel.panel);

    m_tree->clear();
    m_timer.stop();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &IncomingCallsView::OnTimer);
    m_menu = new QMenu(this);
    m_actTransfer = m_menu->addAction(QIcon(QStringLiteral(":/images2/transfer_call_new.png")), QString());
    connect(m_actTransfer, &QAction::triggered, this, &IncomingCallsView::OnTransferCallClicked);
    connect(m_btnTransfer, &QPushButton::clicked, this, &IncomingCallsView::OnTransferCallClicked);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &IncomingCallsView::OnCustomContextMenuRequested);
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

void IncomingCallsView::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::pbxCallAdded, this, &IncomingCallsView::addCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallUpdated, this, &IncomingCallsView::updateCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallRemoved, this, &IncomingCallsView::removeCall, Qt::UniqueConnection);
}

void IncomingCallsView::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("Call ID"), tr("Trunk (DID)"), tr("Caller ID"), tr("Location"), tr("Location Name"),
                             tr("Location Number"), tr("Duration in Location"), tr("Total Call Duration")});
    m_btnTransfer->setText(tr("Transfer Call"));
    m_btnClose->setText(tr("Close"));
    m_actTransfer->setText(tr("Transfer Call"));
}

void IncomingCallsView::ApplyPermissions()
{
    const bool transfer = (SupervisorSettingsManager::AllowedActions & 0x2) != 0;
    m_actTransfer->setEnabled(transfer);
    m_btnTransfer->setEnabled(transfer);
}

void IncomingCallsView::addCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call) || findItem(call))
        return;
    auto *row = new TreeItem(nullptr, InboundCallItem);
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(call));
    updateItem(row, call);
    m_tree->addTopLevelItem(row);
    if (!m_timer.isActive())
        m_timer.start();
    supervisorlist::SortByCurrentColumn(m_tree);
    updateCallsLabel();
}

void IncomingCallsView::updateCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call))
        return;
    updateItem(findItem(call), call);
    supervisorlist::SortByCurrentColumn(m_tree);
}

void IncomingCallsView::removeCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call))
        return;
    QTreeWidgetItem *row = findItem(call);
    if (!row)
        return;
    delete row;
    if (m_tree->topLevelItemCount() == 0)
        m_timer.stop();
    updateCallsLabel();
}

QTreeWidgetItem *IncomingCallsView::findItem(AstCall *call) const
{
    return supervisorlist::FindRowByPointer(m_tree, call);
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
    m_lblInbound->setText(tr("Inbound calls: %1").arg(m_tree->topLevelItemCount()));
    m_lblInbound->setStyleSheet(supervisorlist::CountLabelStyle());
}

void IncomingCallsView::clearList()
{
    m_tree->clear();
    m_timer.stop();
    updateCallsLabel();
}

bool IncomingCallsView::displayNotification()
{
    return supervisorlist::DisplayCallNotification(m_tree);
}

void IncomingCallsView::updateHeaderStyle(const QString &styleSheet)
{
    m_tree->header()->setStyleSheet(styleSheet);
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
    if (displayNotification())
        return;
    QTreeWidgetItem *row = m_tree->currentItem();
    if (!row)
        return;
    supervisordialogs::TransferCall(row->text(0), supervisordialogs::InboundCall);
}

void IncomingCallsView::resizeList()
{
    supervisorlist::EvenColumnWidths(m_tree);
}

void IncomingCallsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &IncomingCallsView::resizeList);
}

void IncomingCallsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void IncomingCallsView::OnCustomContextMenuRequested(const QPoint &pos)
{
    Q_UNUSED(pos)
    ApplyPermissions();
    m_menu->exec(QCursor::pos());
}

#include "ui/supervisor/queuecallsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/texthelpers.h"
#include "ui/supervisor/supervisordialogs.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

QueueCallsView *g_pQueueCallsView = nullptr;

QueueCallsView::QueueCallsView(QWidget *parent)
    : SupervisorCallList(QStringLiteral("QueueCallsView"), QStringLiteral("lblQueueCalls"), 8, true, parent)
{
    m_transfer = AddControl(QStringLiteral("btnTransfer"), QStringLiteral(":/images2/transfer_call_new.png"),
                            [this] { OnTransferCallClicked(); });
    m_take = AddControl(QStringLiteral("bntTakeCall"), QStringLiteral(":/images2/pickup_call_new.png"),
                        [this] { OnTakeCallClicked(); });
    m_spy = AddControl(QStringLiteral("btnSpyCall"), QStringLiteral(":/images2/spy_call_new.png"),
                       [this] { OnSpyCallClicked(); });
    FinishPanel();
    RetranslateUi();
    ApplyPermissions();
    supervisorlist::SetUpTree(m_tree, true);
    m_tree->sortByColumn(0, Qt::DescendingOrder);
    g_pQueueCallsView = this;
    updateCallsLabel();
}

QueueCallsView::~QueueCallsView()
{
    if (g_pQueueCallsView == this)
        g_pQueueCallsView = nullptr;
}

void QueueCallsView::ConnectSignals()
{
    if (!g_CallCenterManager)
        return;
    CallCenterManager *manager = g_CallCenterManager;
    connect(manager, &CallCenterManager::queueCallsChanged, this, &QueueCallsView::updateCalls, Qt::UniqueConnection);
    connect(manager, &CallCenterManager::queueCallAdded, this, [this](Queue::Call *call) { addCall(call, true); });
    connect(manager, &CallCenterManager::queueCallRemoving, this, &QueueCallsView::removeCall, Qt::UniqueConnection);
    connect(manager, &CallCenterManager::queueCallAnswered, this, &QueueCallsView::answerCall, Qt::UniqueConnection);
}

void QueueCallsView::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("Call ID"), tr("Queue Name"), tr("Queue Number"), tr("Caller ID"), tr("State"),
                             tr("Time in State"), tr("Position in Queue"), tr("Estimated Answer Time")});
    SetControlText(m_transfer, tr("Transfer Call"));
    SetControlText(m_take, tr("Take Call"));
    SetControlText(m_spy, tr("Monitor Call"));
    closeButton()->setText(tr("Close"));
}

void QueueCallsView::ApplyPermissions()
{
    const int allowed = SupervisorSettingsManager::AllowedActions;
    const bool transfer = (allowed & 0x2) != 0;
    SetControlEnabled(m_transfer, transfer);
    SetControlEnabled(m_take, transfer);
    SetControlEnabled(m_spy, (allowed & 0x8) != 0);
}

void QueueCallsView::SortList()
{
    supervisorlist::SortByCurrentColumn(m_tree);
}

QString QueueCallsView::PositionText(const Queue::Call *call)
{
    return call->position == 0 ? tr("Answered") : QString::number(call->position);
}

void QueueCallsView::updateCalls()
{
    if (!IsSupervisorEdition())
        return;
    m_tree->clear();
    m_timer.stop();
    updateCallsLabel();
    if (g_CallCenterManager) {
        for (Queue *queue : g_CallCenterManager->queues()) {
            for (Queue::Call *call : qAsConst(queue->calls))
                addCall(call, false);
        }
    }
    if (m_tree->topLevelItemCount() > 0) {
        SortList();
        m_timer.start();
    }
    updateCallsLabel();
}

void QueueCallsView::addCall(Queue::Call *call, bool sort)
{
    if (!IsSupervisorEdition() || !call || !g_CallCenterManager)
        return;
    Queue *queue = g_CallCenterManager->FindQueue(call->queue);
    if (!queue)
        return;
    if (!g_pSupervisorSettingsManager || !g_pSupervisorSettingsManager->shouldQueueCallBeDisplayed(call->queue))
        return;
    auto *row = new TreeItem(nullptr, QueueCallItem);
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(call));
    row->setText(0, call->uid);
    row->setText(1, call->queue);
    row->setText(2, queue->number);
    row->setText(3, call->callerid);
    row->setText(4, call->answered ? tr("Talking") : tr("Waiting"));
    call->timeInState = int(qint64(CallCenterNow()) - qint64(call->time));
    call->estimatedAnswerTime = call->answered ? 0 : qMax(0, queue->awt - call->timeInState);
    row->setText(5, FormatTime(call->timeInState));
    row->setText(6, PositionText(call));
    if (call->answered) {
        row->setText(7, tr("Answered"));
    } else {
        for (int column = 0; column < 8; ++column)
            row->setForeground(column, Qt::red);
        row->setText(7, QStringLiteral("%1 sec").arg(call->estimatedAnswerTime));
    }
    for (int column = 1; column < 8; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
    m_tree->addTopLevelItem(row);
    if (sort) {
        SortList();
        if (!m_timer.isActive())
            m_timer.start();
        updateCallsLabel();
    }
}

QTreeWidgetItem *QueueCallsView::FindRow(const Queue::Call *call) const
{
    return supervisorlist::FindRowByPointer(m_tree, call);
}

Queue::Call *QueueCallsView::getQueueForItem(QTreeWidgetItem *row) const
{
    return static_cast<Queue::Call *>(supervisorlist::RowPointer(row));
}

void QueueCallsView::answerCall(Queue::Call *call)
{
    if (!IsSupervisorEdition() || !call)
        return;
    QTreeWidgetItem *row = FindRow(call);
    if (!row)
        return;
    row->setText(4, tr("Talking"));
    row->setText(7, tr("Answered"));
    call->timeInState = 0;
    call->estimatedAnswerTime = 0;
    for (int column = 0; column < 8; ++column)
        row->setForeground(column, Qt::black);
    updatePositions(call->queue);
    SortList();
}

void QueueCallsView::removeCall(Queue::Call *call)
{
    if (!IsSupervisorEdition() || !call)
        return;
    delete FindRow(call);
    if (m_tree->topLevelItemCount() == 0)
        m_timer.stop();
    updatePositions(call->queue);
    updateCallsLabel();
}

void QueueCallsView::updatePositions(const QString &queueName)
{
    if (!IsSupervisorEdition())
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        const Queue::Call *call = getQueueForItem(row);
        if (!call || (!queueName.isEmpty() && call->queue != queueName))
            continue;
        row->setText(6, PositionText(call));
    }
}

void QueueCallsView::updateCallsLabel()
{
    if (!IsSupervisorEdition())
        return;
    m_countLabel->setText(tr("Queue calls: %1").arg(m_tree->topLevelItemCount()));
    m_countLabel->setStyleSheet(supervisorlist::CountLabelStyle());
}

void QueueCallsView::OnTimer()
{
    if (!IsSupervisorEdition())
        return;
    // Writing cells of the sort column re-sorts; the order is the same when
    // the list is sorted once after the pass.
    const bool sorting = m_tree->isSortingEnabled();
    m_tree->setSortingEnabled(false);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        Queue::Call *call = getQueueForItem(row);
        if (!call)
            continue;
        ++call->timeInState;
        if (!call->answered) {
            if (call->estimatedAnswerTime > 0)
                --call->estimatedAnswerTime;
            row->setText(7, QStringLiteral("%1 sec").arg(call->estimatedAnswerTime));
        }
        row->setText(5, FormatTime(call->timeInState));
    }
    m_tree->setSortingEnabled(sorting);
}

void QueueCallsView::OnTransferCallClicked()
{
    if (DisplayNotification())
        return;
    const Queue::Call *call = getQueueForItem(m_tree->currentItem());
    if (!call)
        return;
    supervisordialogs::TransferCall(call->uid, supervisordialogs::QueueCall);
}

void QueueCallsView::OnTakeCallClicked()
{
    if (DisplayNotification())
        return;
    const Queue::Call *call = getQueueForItem(m_tree->currentItem());
    if (!call || !g_pServer)
        return;
    g_pServer->transferNative(call->uid, g_pServer->GetUsername(false));
}

void QueueCallsView::OnSpyCallClicked()
{
    if (DisplayNotification())
        return;
    const Queue::Call *call = getQueueForItem(m_tree->currentItem());
    if (!call)
        return;
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    if (!call->answered) {
        MsgBoxInformation(tr("You cannot spy this call because it has not been answered by the agent yet."),
                          QMessageBox::Ok, title);
        return;
    }
    Agent *agent = g_CallCenterManager ? g_CallCenterManager->FindAgent(call->agent) : nullptr;
    if (!agent) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, title);
        return;
    }
    if (gPhone && g_pServer)
        gPhone->PlaceCall(g_pServer->GetAccessCode(QStringLiteral("cmd_monitoring")) + agent->ext, -1, false, false,
                          true, false);
}

#include "ui/supervisor/outgoingcallsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/globals.h"
#include "core/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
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

OutgoingCallsView *g_pOutgoingCallsView = nullptr;

namespace {

constexpr int kColumns = 7;

bool Listed(const AstCall *call)
{
    return call && call->outboundTrunk && !call->inboundTrunk;
}

/// The call still known to the session after a question, or null.
AstCall *StillThere(const QString &uid)
{
    return g_pServer ? g_pServer->FindCall(uid) : nullptr;
}

} // namespace

OutgoingCallsView::OutgoingCallsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OutgoingCallsView"));
    m_tree = supervisorlist::MakePageList(this, QStringLiteral("tree"), kColumns);
    const supervisorlist::BottomPanel panel = supervisorlist::MakeBottomPanel(this, QStringLiteral("lblOutbound"));
    m_lblOutbound = panel.countLabel;
    m_btnTransfer = supervisorlist::MakeActionButton(panel.panel, QStringLiteral("btnTransfer"));
    m_btnTakeCall = supervisorlist::MakeActionButton(panel.panel, QStringLiteral("btnTakeCall"));
    m_btnSpyCall = supervisorlist::MakeActionButton(panel.panel, QStringLiteral("btnSpyCall"));
    m_btnHangupCall = supervisorlist::MakeActionButton(panel.panel, QStringLiteral("btnHangupCall"));
    m_btnClose = supervisorlist::MakeCloseButton(panel.panel);
    for (QPushButton *button : {m_btnTransfer, m_btnTakeCall, m_btnSpyCall, m_btnHangupCall, m_btnClose})
        panel.row->addWidget(button);
    this->layout()->addWidget(panel.panel);

    m_tree->clear();
    m_timer.stop();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &OutgoingCallsView::OnTimer);

    m_menu = new QMenu(this);
    m_actTransfer = m_menu->addAction(QIcon(QStringLiteral(":/images2/transfer_call_new.png")), QString());
    m_actTake = m_menu->addAction(QIcon(QStringLiteral(":/images2/pickup_call_new.png")), QString());
    m_actSpy = m_menu->addAction(QIcon(QStringLiteral(":/images2/spy_call_new.png")), QString());
    m_actHangup = m_menu->addAction(QIcon(QStringLiteral(":/images2/hangup_call_new.png")), QString());
    connect(m_actTransfer, &QAction::triggered, this, &OutgoingCallsView::OnTransferCallClicked);
    connect(m_actTake, &QAction::triggered, this, &OutgoingCallsView::OnTakeCallClicked);
    connect(m_actSpy, &QAction::triggered, this, &OutgoingCallsView::OnSpyCallClicked);
    connect(m_actHangup, &QAction::triggered, this, &OutgoingCallsView::OnHangupCallClicked);
    connect(m_btnTransfer, &QPushButton::clicked, this, &OutgoingCallsView::OnTransferCallClicked);
    connect(m_btnTakeCall, &QPushButton::clicked, this, &OutgoingCallsView::OnTakeCallClicked);
    connect(m_btnSpyCall, &QPushButton::clicked, this, &OutgoingCallsView::OnSpyCallClicked);
    connect(m_btnHangupCall, &QPushButton::clicked, this, &OutgoingCallsView::OnHangupCallClicked);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &OutgoingCallsView::OnCustomContextMenuRequested);
    RetranslateUi();
    for (int column = 0; column < 6; ++column)
        m_tree->setColumnWidth(column, 220);
    ApplyPermissions();
    supervisorlist::SetUpTree(m_tree, true);
    m_tree->sortByColumn(0, Qt::DescendingOrder);
    g_pOutgoingCallsView = this;
    updateCallsLabel();
}

OutgoingCallsView::~OutgoingCallsView()
{
    if (g_pOutgoingCallsView == this)
        g_pOutgoingCallsView = nullptr;
}

void OutgoingCallsView::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::pbxCallAdded, this, &OutgoingCallsView::addCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallUpdated, this, &OutgoingCallsView::updateCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallRemoved, this, &OutgoingCallsView::removeCall, Qt::UniqueConnection);
}

void OutgoingCallsView::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("Call Originator"), tr("Trunk"), tr("Destination Number"), tr("Location"),
                             tr("Location Name"), tr("Location Number"), tr("Call Duration")});
    m_btnTransfer->setText(tr("Transfer Call"));
    m_btnTakeCall->setText(tr("Take Call"));
    m_btnSpyCall->setText(tr("Monitor Call"));
    m_btnHangupCall->setText(tr("Hangup Call"));
    m_btnClose->setText(tr("Close"));
    m_actTransfer->setText(tr("Transfer Call"));
    m_actTake->setText(tr("Take Call"));
    m_actSpy->setText(tr("Monitor Call"));
    m_actHangup->setText(tr("Hangup Call"));
}

void OutgoingCallsView::ApplyPermissions()
{
    const int allowed = SupervisorSettingsManager::AllowedActions;
    const bool transfer = (allowed & 0x2) != 0;
    for (QAction *action : {m_actTransfer, m_actTake})
        action->setEnabled(transfer);
    for (QPushButton *button : {m_btnTransfer, m_btnTakeCall})
        button->setEnabled(transfer);
    m_actSpy->setEnabled((allowed & 0x8) != 0);
    m_btnSpyCall->setEnabled((allowed & 0x8) != 0);
    m_actHangup->setEnabled((allowed & 0x1) != 0);
    m_btnHangupCall->setEnabled((allowed & 0x1) != 0);
}

void OutgoingCallsView::addCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call) || findItem(call))
        return;
    auto *row = new TreeItem(nullptr, OutboundCallItem);
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(call));
    updateItem(row, call);
    m_tree->addTopLevelItem(row);
    if (!m_timer.isActive())
        m_timer.start();
    supervisorlist::SortByCurrentColumn(m_tree);
    updateCallsLabel();
}

void OutgoingCallsView::updateCall(AstCall *call)
{
    if (!IsSupervisorEdition() || !Listed(call))
        return;
    updateItem(findItem(call), call);
    supervisorlist::SortByCurrentColumn(m_tree);
}

void OutgoingCallsView::removeCall(AstCall *call)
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

QTreeWidgetItem *OutgoingCallsView::findItem(AstCall *call) const
{
    return supervisorlist::FindRowByPointer(m_tree, call);
}

QString OutgoingCallsView::OriginatorText(const AstCall *call)
{
    const QString originator = call->callOriginator;
    if (User *user = g_pServer ? g_pServer->FindUser(originator) : nullptr) {
        const Agent *agent = g_CallCenterManager ? g_CallCenterManager->findAgentByLoggedExt(originator) : nullptr;
        if (!agent)
            return QStringLiteral("%1 (%2)").arg(user->GetName(false), originator);
        if (agent->agent_type == 1 && agent->login_type == qnpapi::AgentDynamic)
            return tr("%1 (dynamic agent, ext: %2)").arg(agent->name, originator);
        if (agent->agent_type == 1 && agent->login_type == qnpapi::AgentCallback)
            return tr("%1 (callback agent, ext: %2)").arg(agent->name, originator);
        return tr("%1 (static member, ext: %2)").arg(user->GetName(false), originator);
    }
    const QString name = call->connectedName;
    if (!name.isEmpty() && !name.contains(QLatin1String("unknown"), Qt::CaseInsensitive))
        return QStringLiteral("%1 (%2)").arg(originator, name);
    return originator;
}

void OutgoingCallsView::updateItem(QTreeWidgetItem *row, AstCall *call)
{
    if (!row || !call)
        return;
    row->setText(0, OriginatorText(call));
    row->setText(1, call->getTrunk());
    row->setText(2, call->number);
    const AstCall::Location location = call->location;
    row->setText(3, location.type);
    row->setText(4, location.name);
    row->setText(5, location.number);
    row->setText(6, FormatTime(int(qint64(CallCenterNow()) - qint64(call->time))));
    row->setData(6, Qt::UserRole, call->time);
    for (int column = 1; column < kColumns; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
}

void OutgoingCallsView::updateCallsLabel()
{
    if (!IsSupervisorEdition())
        return;
    m_lblOutbound->setText(tr("Outbound calls: %1").arg(m_tree->topLevelItemCount()));
    m_lblOutbound->setStyleSheet(supervisorlist::CountLabelStyle());
}

void OutgoingCallsView::clearList()
{
    m_tree->clear();
    m_timer.stop();
    updateCallsLabel();
}

bool OutgoingCallsView::displayNotification()
{
    return supervisorlist::DisplayCallNotification(m_tree);
}

void OutgoingCallsView::updateHeaderStyle(const QString &styleSheet)
{
    m_tree->header()->setStyleSheet(styleSheet);
}

void OutgoingCallsView::OnTimer()
{
    const qint64 now = CallCenterNow();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (const auto *call = static_cast<const AstCall *>(supervisorlist::RowPointer(row)))
            row->setText(6, FormatTime(int(now - qint64(call->time))));
    }
}

void OutgoingCallsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void OutgoingCallsView::OnCustomContextMenuRequested(const QPoint &pos)
{
    Q_UNUSED(pos)
    ApplyPermissions();
    m_menu->exec(QCursor::pos());
}

AstCall *OutgoingCallsView::SelectedCall()
{
    if (displayNotification())
        return nullptr;
    return static_cast<AstCall *>(supervisorlist::RowPointer(m_tree->currentItem()));
}

void OutgoingCallsView::OnTransferCallClicked()
{
    if (const AstCall *call = SelectedCall())
        supervisordialogs::TransferCall(call->uid, supervisordialogs::OutboundCall);
}

void OutgoingCallsView::OnTakeCallClicked()
{
    const AstCall *call = SelectedCall();
    if (!call)
        return;
    // The question runs a nested loop in which the call may end: keep its id.
    const QString uid = call->uid;
    const QString number = call->number;
    const auto answer =
        MsgBoxInformation(tr("You are about to transfer %1 to yourself. Are you sure you want to continue?").arg(number),
                          QMessageBox::Yes | QMessageBox::No, QString::fromLatin1(tavelo::kDisplayName));
    if (answer != QMessageBox::Yes || !StillThere(uid))
        return;
    g_pServer->transferCall(uid, g_pServer->GetUsername(false), true);
}

void OutgoingCallsView::OnSpyCallClicked()
{
    const AstCall *call = SelectedCall();
    if (!call)
        return;
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    if (call->ctype != 1) {
        MsgBoxInformation(tr("You cannot spy conference calls."), QMessageBox::Ok, title);
        return;
    }
    User *user = g_pServer ? g_pServer->FindUser(call->connectedNum) : nullptr;
    if (!user) {
        MsgBoxInformation(tr("Seems like this call is not connected to a local user. Spy is not possible."),
                          QMessageBox::Ok, title);
        return;
    }
    const QString uid = call->uid;
    const QString extension = user->GetExtension();
    const auto answer = MsgBoxInformation(
        tr("You are about to start spying %1 (ext %2). Do you want to continue?").arg(user->GetName(false), extension),
        QMessageBox::Yes | QMessageBox::No, title);
    if (answer != QMessageBox::Yes || !StillThere(uid) || !gPhone)
        return;
    gPhone->PlaceCall(g_pServer->GetAccessCode(QStringLiteral("cmd_monitoring")) + extension, -1, false, false, true,
                      false);
}

void OutgoingCallsView::OnHangupCallClicked()
{
    const AstCall *call = SelectedCall();
    if (!call)
        return;
    const QString uid = call->uid;
    const auto answer = MsgBoxInformation(tr("Are you sure you want to hangup selected call?"),
                                          QMessageBox::Yes | QMessageBox::No, QString::fromLatin1(tavelo::kDisplayName));
    if (answer != QMessageBox::Yes || !StillThere(uid))
        return;
    g_pServer->hangupCall(uid);
}

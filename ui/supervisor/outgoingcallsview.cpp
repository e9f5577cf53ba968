#include "ui/supervisor/outgoingcallsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/texthelpers.h"
#include "ui/supervisor/supervisordialogs.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

OutgoingCallsView *g_pOutgoingCallsView = nullptr;

namespace {

constexpr int kColumns = 7;

/// The call still known to the session after a question, or null.
AstCall *StillThere(const QString &uid)
{
    return g_pServer ? g_pServer->FindCall(uid) : nullptr;
}

} // namespace

OutgoingCallsView::OutgoingCallsView(QWidget *parent)
    : TrunkCallsView(QStringLiteral("OutgoingCallsView"), QStringLiteral("lblOutbound"), kColumns, false,
                     OutboundCallItem, parent)
{
    m_transfer = AddControl(QStringLiteral("btnTransfer"), QStringLiteral(":/images2/transfer_call_new.png"),
                            [this] { OnTransferCallClicked(); });
    m_take = AddControl(QStringLiteral("btnTakeCall"), QStringLiteral(":/images2/pickup_call_new.png"),
                        [this] { OnTakeCallClicked(); });
    m_spy = AddControl(QStringLiteral("btnSpyCall"), QStringLiteral(":/images2/spy_call_new.png"),
                       [this] { OnSpyCallClicked(); });
    m_hangup = AddControl(QStringLiteral("btnHangupCall"), QStringLiteral(":/images2/hangup_call_new.png"),
                          [this] { OnHangupCallClicked(); });
    FinishPanel();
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

bool OutgoingCallsView::Listed(const AstCall *call) const
{
    return call && call->outboundTrunk && !call->inboundTrunk;
}

void OutgoingCallsView::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("Call Originator"), tr("Trunk"), tr("Destination Number"), tr("Location"),
                             tr("Location Name"), tr("Location Number"), tr("Call Duration")});
    SetControlText(m_transfer, tr("Transfer Call"));
    SetControlText(m_take, tr("Take Call"));
    SetControlText(m_spy, tr("Monitor Call"));
    SetControlText(m_hangup, tr("Hangup Call"));
    closeButton()->setText(tr("Close"));
}

void OutgoingCallsView::ApplyPermissions()
{
    const int allowed = SupervisorSettingsManager::AllowedActions;
    const bool transfer = (allowed & 0x2) != 0;
    SetControlEnabled(m_transfer, transfer);
    SetControlEnabled(m_take, transfer);
    SetControlEnabled(m_spy, (allowed & 0x8) != 0);
    SetControlEnabled(m_hangup, (allowed & 0x1) != 0);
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
    m_countLabel->setText(tr("Outbound calls: %1").arg(m_tree->topLevelItemCount()));
    m_countLabel->setStyleSheet(supervisorlist::CountLabelStyle());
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

AstCall *OutgoingCallsView::SelectedCall()
{
    if (DisplayNotification())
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

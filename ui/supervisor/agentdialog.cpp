/*
 * Shows one agent's details and turns the buttons into actions of the call-centre manager or the
 * phone. The constructor builds the widgets and Fill() copies the agent's state into them once, so
 * the card does not follow later changes. Only the agent's id is kept, since the agent can go away
 * while the card is open. Handlers that need the agent fetch it again through Find() and report
 * when it is gone.
 */
#include "ui/supervisor/agentdialog.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/supervisorsettingsmanager.h"
#include "ui/common/selectboxdialog.h"
#include "ui/supervisor/transfercalldialog.h"

// Qt
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

QString ButtonStyle(const QString &background)
{
    return QStringLiteral("QPushButton{border-radius:15px;border:none;background-color:%1;color:white;font-size:13px;}")
        .arg(background);
}

} // namespace

AgentDialog::AgentDialog(Agent *agent, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("AgentInfoUI"));
    setStyleSheet(QStringLiteral("QDialog{background-color:white;}"));
    setMaximumWidth(330);
    auto *layout = new QVBoxLayout(this);
    lblAvatar = new QLabel(this);
    lblAvatar->setObjectName(QStringLiteral("lblAvatar"));
    lblAvatar->setFixedSize(100, 100);
    lblAvatar->setScaledContents(true);
    lblAvatar->setPixmap(QPixmap(QStringLiteral(":/images2/default_avatar.png")));
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setStyleSheet(QStringLiteral("font-size:18px;color:#1588C9;"));
    lblNumber = new QLabel(this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setStyleSheet(QStringLiteral("font-size:14px;"));
    lblType = new QLabel(this);
    lblType->setObjectName(QStringLiteral("lblType"));
    lblQueues = new QLabel(this);
    lblQueues->setObjectName(QStringLiteral("lblQueues"));
    lblQueues->setWordWrap(true);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setStyleSheet(QStringLiteral("color:red;"));
    for (QLabel *l : {lblAvatar, lblName, lblNumber, lblType, lblQueues, lblStatus})
        layout->addWidget(l);

    auto *grid = new QGridLayout;
    auto makeButton = [this](const char *name, const QString &text, const QString &background) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedHeight(30);
        // Push buttons in a dialog are auto-default and would take Enter when focused; with that
        // off, Enter goes to Close, the default button set below.
        button->setAutoDefault(false);
        button->setStyleSheet(ButtonStyle(background));
        return button;
    };
    btnListen = makeButton("btnListen", tr("Listen"), QStringLiteral("#1588C9"));
    btnLogOut = makeButton("btnLogOut", tr("Logout"), QStringLiteral("rgb(252, 70, 71)"));
    btnTransfer = makeButton("btnTransfer", tr("Transfer"), QStringLiteral("#1588C9"));
    btnChat = makeButton("btnChat", tr("Chat"), QStringLiteral("#1588C9"));
    btnPause = makeButton("btnPause", tr("Pause"), QStringLiteral("rgb(253, 178, 37)"));
    btnClose = makeButton("btnClose", tr("Close"), QStringLiteral("#1588C9"));
    btnClose->setFlat(true);
    btnClose->setDefault(true);
    grid->addWidget(btnListen, 1, 1);
    grid->addWidget(btnLogOut, 1, 2);
    grid->addWidget(btnTransfer, 1, 3);
    grid->addWidget(btnChat, 2, 1);
    grid->addWidget(btnPause, 2, 2);
    grid->addWidget(btnClose, 2, 3);
    layout->addLayout(grid);
    setWindowTitle(tr("Agent Info / Actions"));

    // Without an agent the labels stay blank and m_agentId stays empty, but the buttons are still
    // connected.
    if (agent)
        Fill(agent);

    connect(btnTransfer, &QPushButton::clicked, this, &AgentDialog::OnTransferClicked);
    connect(btnListen, &QPushButton::clicked, this, &AgentDialog::OnListenClicked);
    connect(btnLogOut, &QPushButton::clicked, this, &AgentDialog::OnLogOutClicked);
    connect(btnClose, &QPushButton::clicked, this, &AgentDialog::close);
    connect(btnChat, &QPushButton::clicked, this, &AgentDialog::onChatClicked);
    connect(btnPause, &QPushButton::clicked, this, &AgentDialog::onPauseClicked);

    // The size is fixed only after Fill(), so the real texts and the hidden buttons are taken into
    // account.
    adjustSize();
    setFixedSize(size());
}

AgentDialog::~AgentDialog() = default;

void AgentDialog::Fill(Agent *agent)
{
    m_agentId = agent->id;
    lblName->setText(agent->name);
    lblNumber->setText(agent->number);

    // Only agents of type 1 log in and out, so the login type and extension are read just for
    // them; a type 1 agent with another login type shows as unavailable.
    if (agent->agent_type != 1) {
        lblType->setText(tr("Static member"));
    } else if (agent->login_type == qnpapi::AgentCallback) {
        lblType->setText(tr("Callback (logged on ext: %1)").arg(agent->ext));
    } else if (agent->login_type == qnpapi::AgentDynamic) {
        lblType->setText(tr("Dynamic (logged on ext: %1)").arg(agent->ext));
    } else {
        lblType->setText(tr("Unavailable"));
        lblType->setStyleSheet(QStringLiteral("color:red;"));
    }

    btnPause->setText(agent->paused ? tr("Un-pause") : tr("Pause"));

    QString status;
    // The order sets the priority: a pause hides a call, and a call hides the user's presence, so
    // a paused agent on a call reads "Paused". An agent who is not logged in, or has nothing to
    // report, leaves the text empty and the label hidden.
    if (agent->isLoggedIn()) {
        if (agent->paused) {
            status = agent->pausereason.isEmpty() ? tr("Paused") : tr("Paused: %1").arg(agent->pausereason);
        } else if (agent->isOnCall()) {
            status = tr("On Call");
        } else if (const User *user = agent->getUser()) {
            const int presence = user->GetJabberPresence();
            // Do not Disturb wins over the presence value; values other than 2, 3 and 4 give no
            // text.
            if (user->IsDND())
                status = tr("Do not Disturb");
            else if (presence == 3)
                status = tr("Busy");
            else if (presence == 2 || presence == 4)
                status = tr("Away");
        }
    }
    lblStatus->setText(status);
    lblStatus->setVisible(!status.isEmpty());

    // AllowedActions is a set of bits. With 0xA, bits 0x8 and 0x2 are set, so Listen and Transfer
    // are enabled, while Logout stays off because 0x4 is missing. Pause depends on the agent type
    // alone.
    const int allowed = SupervisorSettingsManager::AllowedActions;
    const bool queueAgent = agent->agent_type == 1;
    btnLogOut->setEnabled(queueAgent && (allowed & 0x4));
    btnPause->setEnabled(queueAgent);
    btnListen->setEnabled(allowed & 0x8);
    btnTransfer->setEnabled(allowed & 0x2);

    QPixmap avatar = QPixmap::fromImage(agent->getAvatar());
    // With no picture of the agent, the default avatar set in the constructor stays.
    if (!avatar.isNull()) {
        addCircleMask(avatar);
        lblAvatar->setPixmap(avatar);
    }

    // This edition shows the card for information only: just Close is left, whatever was enabled
    // above.
    if (IsCallCenterEdition()) {
        setWindowTitle(QCoreApplication::translate("AgentDialog", "Agent info"));
        for (QPushButton *b : {btnChat, btnListen, btnLogOut, btnPause, btnTransfer})
            b->hide();
        btnClose->setMaximumWidth(120);
    }

    const QStringList queues = g_CallCenterManager ? g_CallCenterManager->getQueuesForAgent(agent->id) : QStringList();
    lblQueues->setText(queues.isEmpty() ? tr("Member of: none") : tr("Member of: %1").arg(queues.join(QStringLiteral(", "))));
}

// Null when the manager is missing or the agent is gone. A found agent therefore also proves that
// the manager exists, which onPauseClicked() relies on.
Agent *AgentDialog::Find() const
{
    return g_CallCenterManager ? g_CallCenterManager->FindAgent(m_agentId) : nullptr;
}

void AgentDialog::OnTransferClicked()
{
    Agent *agent = Find();
    if (!agent) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, Title());
        return;
    }
    AstCall *call = agent->getCall();
    if (!call) {
        MsgBoxInformation(tr("This agent is not on the call currently."), QMessageBox::Ok, Title());
        return;
    }
    // The card closes only after an accepted transfer; cancelling returns to it.
    TransferCallDialog dialog(call->uid, TransferCallDialog::AgentCall, this);
    if (dialog.exec() == QDialog::Accepted)
        close();
}

void AgentDialog::OnListenClicked()
{
    Agent *agent = Find();
    if (!agent) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, Title());
        return;
    }
    // The session keeps the monitoring code with its "*" in front ("*199").
    const QString number =
        (g_pServer ? g_pServer->GetAccessCode(QStringLiteral("cmd_monitoring")) : QString()) + agent->ext;
    close();
    if (gPhone)
        gPhone->PlaceCall(number, -1, false, false, false, false);
}

void AgentDialog::OnLogOutClicked()
{
    // The id is enough here, so the agent is not looked up first.
    if (g_CallCenterManager && !m_agentId.isEmpty())
        g_CallCenterManager->logoff(true, m_agentId);
    close();
}

void AgentDialog::onChatClicked()
{
    // Closing ends the card's exec(), but the object lives until this handler returns, so
    // m_agentId can still be used below.
    close();
    if (g_CallCenterManager)
        g_CallCenterManager->startChat(m_agentId);
}

void AgentDialog::onPauseClicked()
{
    Agent *agent = Find();
    if (!agent) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, Title());
        return;
    }
    // Goes by the agent's present state and not by the button's text: if the agent was paused
    // after the card opened, a click on "Pause" ends that pause.
    if (agent->paused) {
        g_CallCenterManager->pause(false, QString(), m_agentId);
        close();
        return;
    }
    QString reason;
    const QStringList reasons = g_CallCenterManager->pauseReasons;
    // With no reasons configured the agent is paused with an empty one. Cancelling the chooser
    // changes nothing and leaves the card open.
    if (!reasons.isEmpty()) {
        SelectBoxDialog chooser(reasons, tr("Pause reason"), tr("Please select pause reason:"), this);
        if (chooser.exec() != QDialog::Accepted)
            return;
        reason = chooser.GetSelectedItem();
    }
    // The chooser ran its own loop: the agent may be gone by now.
    if (g_CallCenterManager->FindAgent(m_agentId))
        g_CallCenterManager->pause(true, reason, m_agentId);
    close();
}

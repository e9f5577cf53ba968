/*
 * Collects the target of a call transfer and checks it before the dialog closes. The caller runs
 * initTransfer with the call's id before each use; onTransferChanged then shows the controls that
 * fit the chosen kind and refills that kind's list, and OnButtonClicked validates the choice,
 * stores it and accepts. A number ends up in m_TransferNumber, while another call is read from the
 * list through GetOtherCallID. The kind is carried as item data and not as list position, because
 * the agent entry is offered only in some editions.
 */
#include "ui/calls/transferdialog.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/contacts/searchboxwidget.h"

// Qt
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TransferDialog::TransferDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TransferDialog"));
    setMinimumWidth(450);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    label_2 = new QLabel(this);
    cboTransfer = new QComboBox(this);
    cboTransfer->setObjectName(QStringLiteral("cboTransfer"));
    sbUser = new SearchBoxWidget(this);
    sbUser->setObjectName(QStringLiteral("sbUser"));
    cboCall = new QComboBox(this);
    cboCall->setObjectName(QStringLiteral("cboCall"));
    cboQueue = new QComboBox(this);
    cboQueue->setObjectName(QStringLiteral("cboQueue"));
    lblAgents = new QLabel(this);
    lblAgents->setObjectName(QStringLiteral("lblAgents"));
    cboAgent = new QComboBox(this);
    cboAgent->setObjectName(QStringLiteral("cboAgent"));
    for (QComboBox *list : {cboTransfer, cboCall, cboQueue, cboAgent}) {
        // The lists take no keyboard focus, so it stays with the search box while the user picks
        // from them with the mouse.
        list->setFocusPolicy(Qt::NoFocus);
        list->setAttribute(Qt::WA_MacShowFocusRect, false);
    }
    for (QWidget *widget : {static_cast<QWidget *>(label_2), static_cast<QWidget *>(cboTransfer),
                            static_cast<QWidget *>(sbUser), static_cast<QWidget *>(cboCall),
                            static_cast<QWidget *>(cboQueue), static_cast<QWidget *>(lblAgents),
                            static_cast<QWidget *>(cboAgent)})
        layout->addWidget(widget);

    auto *buttons = new QHBoxLayout;
    BtnBlind = new QPushButton(this);
    BtnBlind->setObjectName(QStringLiteral("BtnBlind"));
    // Enter triggers the blind transfer; Cancel below gives up autoDefault so that it cannot
    // become the default button by gaining focus.
    BtnBlind->setDefault(true);
    BtnSupervised = new QPushButton(this);
    BtnSupervised->setObjectName(QStringLiteral("BtnSupervised"));
    BtnVoicemail = new QPushButton(this);
    BtnVoicemail->setObjectName(QStringLiteral("BtnVoicemail"));
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    for (QPushButton *button : {BtnBlind, BtnSupervised, BtnVoicemail, BtnCancel}) {
        buttons->addWidget(button);
        // All four buttons share one slot, which tells them apart by sender().
        connect(button, &QPushButton::clicked, this, &TransferDialog::OnButtonClicked);
    }
    layout->addLayout(buttons);
    Retranslate();

    // The kinds, in the order they are offered.
    cboTransfer->clear();
    // The second argument is the Kind that GetTransferType reads back. "My other call" sits at
    // index 3 with the agent entry and at index 2 without it, but its data is 1 in both cases.
    cboTransfer->addItem(tr("A user or phone number"), int(UserOrNumber));
    cboTransfer->addItem(tr("Queue"), int(QueueTarget));
    if (IsCallCenterEdition() || IsSupervisorEdition())
        cboTransfer->addItem(tr("Agent"), int(AgentTarget));
    cboTransfer->addItem(tr("My other call"), int(OtherCall));
    cboTransfer->addItem(tr("All my phones"), int(AllPhones));
    // Connected only after the list is filled: the first addItem changes the current index and
    // would otherwise run the slot during construction. The first layout of the controls therefore
    // comes from initTransfer.
    connect(cboTransfer, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TransferDialog::onTransferChanged);

    // The suggestions are collected here once, from the users and contacts known when the dialog
    // is built.
    sbUser->SetData(CompletionData());
    sbUser->SetUI(tr("Search name or number"), tr("Show user list"));
    adjustSize();
}

TransferDialog::~TransferDialog() = default;

void TransferDialog::Retranslate()
{
    setWindowTitle(tr("Transfer"));
    label_2->setText(tr("Transfer call to:"));
    lblAgents->setText(tr("Logged in agents:"));
    BtnBlind->setText(tr("Blind"));
    BtnSupervised->setText(tr("Supervised"));
    BtnVoicemail->setText(tr("Voicemail"));
    BtnCancel->setText(tr("Cancel"));
}

// Builds one entry per user and one per number of each contact. A contact with the numbers work:
// 555 and home: 777 gives "Name (work: 555)" and "Name (home: 777)", each leading to its own
// number. The text is the map key, so of two entries with identical text the later one replaces
// the earlier, and contacts come after users.
QMap<QString, QVariant> TransferDialog::CompletionData()
{
    QMap<QString, QVariant> data;
    // Either source may be absent; the map then holds the other one's entries, or none at all.
    if (g_pServer) {
        const QList<User *> users = g_pServer->GetUsers();
        for (const User *user : users)
            data.insert(user->GetName(false) + QStringLiteral(" (ext: ") + user->GetExtension() + QStringLiteral(")"),
                        user->GetExtension());
    }
    if (g_pContactManager) {
        const QList<Contact *> contacts = g_pContactManager->GetContacts();
        for (const Contact *contact : contacts) {
            for (auto it = contact->numbers.constBegin(); it != contact->numbers.constEnd(); ++it)
                data.insert(contact->name + QStringLiteral(" (") + it.key() + QStringLiteral(": ") + it.value() +
                                QStringLiteral(")"),
                            it.value());
        }
    }
    return data;
}

// Resets what an earlier run left in the controls, so one dialog can serve several transfers. The
// id is kept because onTransferChanged leaves that call out of the list of other calls.
void TransferDialog::initTransfer(const QString &callId)
{
    m_CallID = callId;
    m_bSupervised = false;
    cboTransfer->setCurrentIndex(0);
    sbUser->Clear();
    cboCall->clear();
    // Called explicitly because setCurrentIndex(0) emits nothing when index 0 is already current,
    // as on the first run. If the index did change, the slot simply runs twice.
    onTransferChanged(cboTransfer->currentIndex());
    sbUser->SetFocus();
}

int TransferDialog::GetTransferType() const
{
    return cboTransfer->currentData().toInt();
}

QString TransferDialog::GetOtherCallID() const
{
    if (GetTransferType() != OtherCall || cboCall->currentIndex() < 0)
        return QString();
    // The placeholder "(no other calls)" carries no data, so it too gives an empty string.
    return cboCall->currentData().toString();
}

// Adapts the dialog to the chosen kind. The index is ignored in favour of the item data, so the
// slot can also be called directly to refresh the controls, as initTransfer and changeEvent do.
// The lists are refilled on each run, so they show the calls, queues and agents of that moment and
// lose any earlier selection.
void TransferDialog::onTransferChanged(int index)
{
    Q_UNUSED(index)
    const int kind = GetTransferType();
    const bool supervisedOffered = kind == UserOrNumber || kind == QueueTarget || kind == AgentTarget;
    // 1-2.
    sbUser->setVisible(kind == UserOrNumber);
    BtnSupervised->setVisible(supervisedOffered);
    BtnVoicemail->setVisible(kind == UserOrNumber);
    cboCall->setVisible(kind == OtherCall);
    cboQueue->setVisible(kind == QueueTarget);
    cboAgent->setVisible(kind == AgentTarget);
    lblAgents->setVisible(kind == AgentTarget);
    // Where no supervised transfer is offered there is nothing to set "Blind" against, so the same
    // button reads "Transfer".
    BtnBlind->setText(supervisedOffered ? tr("Blind") : tr("Transfer"));

    if (kind == UserOrNumber) {
        sbUser->SetFocus();
    } else if (kind == OtherCall) {
        cboCall->clear();
        if (gPhone) {
            for (const Call *call : gPhone->callList()) {
                // A call cannot be transferred to itself, so the one given to initTransfer is
                // skipped.
                if (call->uid == m_CallID)
                    continue;
                cboCall->addItem(QIcon(QStringLiteral(":/images2/phone_right_new.png")),
                                 QStringLiteral("%1 (%2)").arg(call->name, call->number), call->uid);
            }
        }
        const bool empty = cboCall->count() == 0;
        if (empty)
            cboCall->addItem(tr("(no other calls)"));
        // The placeholder makes the list's count 1, so the count no longer tells whether there is
        // a call to choose. OnButtonClicked reads this property instead.
        cboCall->setProperty("empty", empty ? 1 : 0);
    } else if (kind == QueueTarget) {
        cboQueue->clear();
        if (g_CallCenterManager) {
            QList<Queue *> queues = g_CallCenterManager->queues().values();
            // Sorted by name in the user's locale, since values() comes in the order of the
            // container's keys.
            std::sort(queues.begin(), queues.end(),
                      [](const Queue *a, const Queue *b) { return a->name.localeAwareCompare(b->name) < 0; });
            for (const Queue *queue : qAsConst(queues))
                cboQueue->addItem(queue->name + QStringLiteral(" (") + queue->number + QStringLiteral(")"),
                                  queue->number);
        }
    } else if (kind == AgentTarget) {
        // The map orders the agents by their display text, which decides the order in the list,
        // and agents with the same text share one entry. Each text leads to the number to dial.
        cboAgent->clear();
        // The logged-in agents but the user's own, by their text: a queue
        // agent is reached on the extension it is logged in on, any other
        // member on its number.
        QMap<QString, QString> agents;
        if (g_CallCenterManager) {
            const QList<Agent *> sorted = g_CallCenterManager->getAgentsSortedByName();
            for (const Agent *agent : sorted) {
                // While ownAgentId is empty nobody counts as the user's own agent, so every
                // logged-in agent is listed.
                if (!agent->isLoggedIn() ||
                    (!g_CallCenterManager->ownAgentId.isEmpty() && agent->id == g_CallCenterManager->ownAgentId))
                    continue;
                // An agent of type 1 with number 200, logged in on 105, is shown with both and
                // dialled on 105; for any other type the number itself is shown as the extension
                // and dialled.
                if (agent->agent_type == 1)
                    agents.insert(tr("%1 (number: %2, ext: %3)").arg(agent->name, agent->number, agent->ext),
                                  agent->ext);
                else
                    agents.insert(tr("%1 (ext: %2)").arg(agent->name, agent->number), agent->number);
            }
        }
        for (auto it = agents.constBegin(); it != agents.constEnd(); ++it)
            cboAgent->addItem(it.key(), it.value());
    }
    // Hidden controls take no space in the layout, so the dialog is fitted again to the visible
    // ones.
    adjustSize();
}

// Tells the user why the choice cannot be used. The caller returns without accept(), so the dialog
// stays open for another try.
void TransferDialog::Refuse(const QString &text)
{
    MsgBoxInformation(text, QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
}

// Checks the choice and accepts, or refuses and leaves the dialog open. m_TransferNumber is
// written for a user or number, a queue and an agent; for the other two kinds it keeps its former
// value, so the kind has to be read first. "All my phones" has nothing to check and goes straight
// to accept().
void TransferDialog::OnButtonClicked()
{
    // Valid only while a button's signal is being delivered; in a direct call sender() is null.
    const QObject *button = sender();
    if (button == BtnCancel) {
        reject();
        return;
    }
    const int kind = GetTransferType();
    if (kind == UserOrNumber) {
        const QString typed = sbUser->GetText();
        if (typed.trimmed().isEmpty()) {
            Refuse(tr("Please specify user name, a local extension or phone number."));
            sbUser->SetFocus();
            return;
        }
        // A chosen suggestion brings its number as data; without one the typed text itself is the
        // target.
        const QVariant completion = sbUser->GetData();
        QString target = completion.isNull() ? typed : completion.toString();
        if (button == BtnVoicemail) {
            // Voicemail needs a user the server can find, so an outside number is refused here, as
            // is any target while there is no server.
            if (!g_pServer || !g_pServer->FindUser(target)) {
                Refuse(tr("You can use Voicemail option only for local extensions."));
                return;
            }
            // The access code goes in front of the extension: with the code *5, extension 101
            // becomes *5101.
            target = g_pServer->GetAccessCode(QStringLiteral("cmd_vm_transfer")) + target;
        }
        m_TransferNumber = target;
    } else if (kind == OtherCall) {
        if (cboCall->property("empty").toInt() == 1) {
            Refuse(tr("You do not have ongoing calls currently."));
            return;
        }
    } else if (kind == QueueTarget) {
        if (cboQueue->count() == 0) {
            Refuse(tr("There are no queues on your system. Please choose another option."));
            return;
        }
        m_TransferNumber = cboQueue->currentData().toString();
    } else if (kind == AgentTarget) {
        if (cboAgent->count() == 0) {
            Refuse(QStringLiteral("There are no logged in agents."));
            return;
        }
        m_TransferNumber = cboAgent->currentData().toString();
    }
    // Any button but "Supervised", voicemail included, leaves this false.
    m_bSupervised = button == BtnSupervised;
    accept();
}

void TransferDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
        // Retranslate has just set the first button to "Blind"; this restores "Transfer" for the
        // kinds that need it and renews the translated list texts.
        onTransferChanged(cboTransfer->currentIndex());
    }
}

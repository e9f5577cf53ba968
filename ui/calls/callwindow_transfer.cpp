// The call window's transfer, drag and drop, invitations and chat with the other party.

#include "ui/calls/callwindow.h"

#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "ui/calls/transferdialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/modules/meetmeinvitedialog.h"

// Qt
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

// Hands the call over, joins it to another call or brings more people into it. Targets come from a
// dialog, from drag and drop or from a typed number, and end in transfer(), add() or
// switchDevice() on a call. Dialogs, menus and drags run nested event loops during which the call
// may end, so m_deletion accompanies them and the call is looked up again afterwards. Chat goes by
// the number shown in the window or by the conference's participants.
void CallWindow::transfer()
{
    m_transferDialog->initTransfer(m_callId);
    const ModalLoop loop(m_deletion);
    if (m_transferDialog->exec() != QDialog::Accepted || loop.ended())
        return;
    // The dialog ran its own event loop: the call is looked up again.
    const int kind = m_transferDialog->GetTransferType();
    // Kinds 0, 3 and 4 transfer to the number chosen in the dialog, kind 1 joins this call to
    // another one and kind 2 moves it to another device.
    if (kind == 0 || kind == 3 || kind == 4) {
        Call *call = FindCall();
        if (m_transferDialog->m_bSupervised) {
            if (call)
                call->transfer(m_transferDialog->m_TransferNumber, true);
        } else if (call) {
            call->transfer(m_transferDialog->m_TransferNumber, false);
        } else {
            MsgBoxError(tr("Call not found."));
        }
    } else if (kind == 1) {
        Call *other = gPhone ? gPhone->FindCall(m_transferDialog->GetOtherCallID()) : nullptr;
        // The other call does the adding and receives this call's id as the one to take in.
        if (other)
            other->add(QStringList(), QStringList{m_callId});
        else
            MsgBoxError(tr("Could not join calls. Internal error."));
    } else if (kind == 2) {
        switchDevice();
    }
}

// Uses the same "kind | id" form that CollectDrop() splits, so call "17" travels as "transfer_call
// | 17". Separator and keyword have to stay equal in both places.
QString CallWindow::DragPayload(const QString &callId)
{
    return QStringLiteral("transfer_call | %1").arg(callId);
}

void CallWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->pos();
}

// Starts dragging the call as a transfer. It goes by the transfer button, so a state in which
// UpdateButtons() disables the transfer also prevents the drag.
void CallWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!BtnTransfer->isEnabled() || !(event->buttons() & Qt::LeftButton))
        return;
    // Keeps a slightly shaky click from becoming a drag. A press at (10, 10) moved to (14, 13)
    // gives 4 + 3 = 7, which is too little if the system's distance is 10.
    if ((event->pos() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;

    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setText(DragPayload(m_callId));
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap(QStringLiteral(":/images2/transfer_call_new.png")));
    // Both flags and the hold on m_deletion have to be in place before exec(), which handles other
    // events until the drop. They are undone after it returns.
    m_bSupervisedTransferDragOperationActive = true;
    m_ownDragRunning = true;
    m_deletion.Hold();
    if (gModuleWindowManager)
        gModuleWindowManager->UpdateDropIndication(true, this);
    drag->exec(Qt::MoveAction);
    if (gModuleWindowManager)
        gModuleWindowManager->UpdateDropIndication(false, this);
    delete drag;
    m_bSupervisedTransferDragOperationActive = false;
    m_ownDragRunning = false;
    // The people lists draw transfer targets while the drag runs; they learn that it ended.
    if (g_pContactsView && g_pContactsView->metaObject()->indexOfMethod("OnDropTransferFinished()") >= 0)
        QMetaObject::invokeMethod(g_pContactsView, "OnDropTransferFinished", Qt::DirectConnection);
    // Belongs to the Hold() before the drag and stays last, after the final use of the window's
    // members.
    m_deletion.Release();
}

void CallWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Checks that someone can be added to the call and tells the user why not, returning null in that
// case. dropEvent() and OnInvite() use it only as a test: they find the call again later, after
// menus or dialogs have run.
Call *CallWindow::CallToAddInto()
{
    if (m_agentMode && !m_agentInfo.onCall) {
        MsgBoxInformation(tr("You can use this option only while you are on call with someone."));
        return nullptr;
    }
    Call *call = FindCall();
    if (!call) {
        MsgBoxInformation(tr("Call not found."));
        return nullptr;
    }
    if (call->isEnteringConference()) {
        MsgBoxInformation(tr("You can not use this option until you've joined the conference"));
        return nullptr;
    }
    return call;
}

// Sorts dropped items such as "user | 205" into numbers and call ids. False gives up the whole
// drop, including items already collected; a contact that cannot be found is merely skipped. A
// dragged call ends the loop, so items after it are not read.
bool CallWindow::CollectDrop(const QStringList &items, QStringList *numbers, QStringList *calls)
{
    for (const QString &item : items) {
        const QStringList parts = item.split(QStringLiteral(" | "));
        if (parts.size() < 2)
            return false;
        const QString &kind = parts.at(0);
        const QString &id = parts.at(1);
        if (kind == QLatin1String("user")) {
            if (!g_pServer || !g_pServer->FindUser(id))
                return false;
            numbers->append(id);
        } else if (kind == QLatin1String("contact")) {
            const Contact *contact = g_pContactManager ? g_pContactManager->FindContact(id) : nullptr;
            if (!contact)
                continue;
            if (contact->numbers.isEmpty()) {
                MsgBoxInformation(tr("Contact does not have phone numbers."));
                return false;
            }
            QString number;
            if (contact->numbers.size() == 1) {
                number = contact->numbers.first();
            } else {
                QMenu chooser(this);
                // The key is the number's label and the value the number itself, giving entries
                // such as "5551234 (Mobile)".
                for (auto it = contact->numbers.constBegin(); it != contact->numbers.constEnd(); ++it)
                    chooser.addAction(QStringLiteral("%1 (%2)").arg(it.value(), it.key()));
                const ModalLoop loop(m_deletion);
                const QAction *chosen = chooser.exec(QCursor::pos());
                // The call may have ended while the menu was open.
                if (!chosen || loop.ended())
                    return false;
                // Cuts the label off again at the last " (", so brackets inside the number
                // survive: "+1 (555) 123 (Mobile)" yields "+1 (555) 123".
                number = chosen->text().left(chosen->text().lastIndexOf(QLatin1String(" (")));
            }
            PhoneUtils::FormatNumber(number);
            numbers->append(number);
        } else if (kind == QLatin1String("transfer_call")) {
            calls->append(id);
            break;
        }
    }
    return true;
}

void CallWindow::dropEvent(QDropEvent *event)
{
    // The window is also a drag source, and a call dropped onto its own window would be added to
    // itself.
    if (event->source() == this)
        return;
    // 3-4.
    if (!CallToAddInto())
        return;
    // 5-6.
    event->acceptProposedAction();
    AddDroppedItems(GetDraggedUsers(event->mimeData()));
}

// Numbers and calls are gathered completely before the single add(), so an abandoned drop adds
// nobody.
void CallWindow::AddDroppedItems(const QStringList &items)
{
    QStringList numbers;
    QStringList calls;
    if (!CollectDrop(items, &numbers, &calls))
        return;
    // A chooser menu or a box may have run: the call is looked up again.
    if (Call *again = FindCall())
        again->add(numbers, calls);
}

// Passes the number on as given. OnInvite() formats it and rejects an empty one before calling
// here.
void CallWindow::invite(const QString &number)
{
    Call *call = FindCall();
    if (!call) {
        MsgBoxInformation(tr("Call not found."));
        return;
    }
    call->add(QStringList{number}, QStringList());
}

// Asks for a number and adds it to the call. The conditions are tested before the dialog opens, so
// the user does not type a number in vain, and invite() looks the call up once more afterwards.
void CallWindow::OnInvite()
{
    // 1-2.
    if (!CallToAddInto())
        return;
    // The window's invitation dialog, kept between uses: it shows the number
    // typed the time before.
    if (!m_inviteDialog)
        m_inviteDialog = new MeetmeInviteDialog(nullptr);
    const ModalLoop loop(m_deletion);
    const bool accepted = m_inviteDialog->exec() == QDialog::Accepted;
    // The call may have ended while the dialog was open: nothing is added then.
    if (!accepted || loop.ended())
        return;
    QString number;
    QString name;
    bool external = false;
    m_inviteDialog->GetInputFields(number, name, external);
    // Rewrites the number in place; if nothing is left of the input, it is reported as invalid.
    PhoneUtils::FormatNumber(number);
    if (number.isEmpty()) {
        MsgBoxInformation(tr("The phone number is invalid."));
        return;
    }
    invite(number);
}

// Opens a chat with the other party, or a group chat in a conference. Passing the jabber test also
// proves that g_pServer is set, which the code below relies on.
void CallWindow::OnChat()
{
    if (m_numberText.isEmpty()) {
        MsgBoxInformation(tr("Remote party is not available."));
        return;
    }
    JabberClient *jabber = g_pServer ? g_pServer->jabberClient() : nullptr;
    if (!jabber || !jabber->isRunning()) {
        MsgBoxInformation(tr("Your account is not connected to the Chat server."));
        return;
    }
    if (m_conference) {
        Call *call = FindCall();
        if (!call) {
            MsgBoxError(tr("Call not found."));
            return;
        }
        QStringList extensions;
        const QList<AstConf::Participant *> participants = call->getConfParticipants();
        for (const AstConf::Participant *participant : participants) {
            const User *user = g_pServer->FindUser(participant->number);
            // Keeps participants who are in the directory and online in chat, and leaves out the
            // user's own extension. Outside callers have no directory entry and drop out here.
            if (user && user->IsJabberOnline() && !g_pServer->IsOurUser(participant->number))
                extensions << participant->number;
        }
        if (extensions.isEmpty()) {
            MsgBoxInformation(tr("There are no users available for group chat."));
            return;
        }
        if (g_pChatWindow)
            g_pChatWindow->BringToFront();
        // Queued, so the chat client does the work later from its event loop, and a group chat
        // need not exist when this returns. The method is found by its name as text: renaming it
        // would still compile, but the call would fail at run time.
        QMetaObject::invokeMethod(jabber, "createMUC", Qt::QueuedConnection, Q_ARG(QStringList, extensions));
        return;
    }
    if (!g_pServer->FindUser(m_numberText)) {
        MsgBoxInformation(tr("User not found."));
        return;
    }
    // An open conversation comes to the front; otherwise the chat engine starts one.
    if (g_pChatWindow && g_pChatWindow->SelectConversation(m_numberText, false))
        return;
    QMetaObject::invokeMethod(jabber, "startNewMessageSession", Qt::QueuedConnection, Q_ARG(QString, m_numberText));
}

// updateCall() fills m_crmAddress for a known contact outside a conference and clears it
// otherwise, so a click on another name has no effect.
void CallWindow::OnContactNameClicked()
{
    // The CRM opens only web pages of its service.
    if (!m_crmAddress.isEmpty() && g_pCRM)
        g_pCRM->OpenContactRecord(m_crmAddress);
}

// The chat window's traffic: messages, chat states and receipts, invitations, nudges, file offers and calls.

#include "ui/chat/chatwindow.h"

#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chatwindow_shared.h"
#include "ui/chat/mucframe.h"
#include "ui/common/sysnotification.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/addusersdialog.h"
#include "ui/modules/selectconferencedialog.h"

// Qt
#include <QDateTime>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVariantMap>

namespace {

/// File offers of one colleague closer together than this are one burst.
constexpr qint64 kOfferBurstGapMs = 10000;

} // namespace

using chatwindow::kTypingIcon;
using chatwindow::kUnreadIcon;
using chatwindow::Quoted;

// ---------------------------------------------------------------------------
// Traffic

QString ChatWindow::ShortenNotice(const QString &text)
{
    // Cuts at a word boundary: if the last space within the first 100 characters is at index 95,
    // 95 characters are kept and "..." makes 98. Without a space all 100 stay, so the result has
    // at most 103.
    if (text.size() <= 100)
        return text;
    QString cut = text.left(100);
    const int space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        cut.truncate(space);
    return cut + QStringLiteral("...");
}

// Only a conversation in front of an active window stays quiet, and the notify_new_im_always
// setting, 0 by default, can override that.
bool ChatWindow::ShouldNotify(bool current) const
{
    if (IsActive() && current)
        return GetSettingsValue(QStringLiteral("notify_new_im_always"), 0).toInt() != 0;
    return true;
}

// m_pendingList gets an entry per call, so a conversation can be in it several times and has to be
// cleared with removeAll(). With typingTest set, a typing icon stays, and handleChatState() puts
// up the unread icon once the typing ends.
void ChatWindow::MarkUnread(const QString &ext, bool typingTest)
{
    m_pendingList.append(ext);
    UpdateMainWindowIcon();
    if (!typingTest || !m_typingList.contains(ext))
        SetTabIcon(ext, QLatin1String(kUnreadIcon));
}

// With another tab in front of an active window the chat is marked unread without an alert; an
// inactive window brings both; a chat in front of an active window gets neither. Call it after the
// tab is open, since opening the first tab changes which chat is current.
bool ChatWindow::MarkIncoming(const QString &ext)
{
    const bool current = CurrentChatExt() == ext;
    if (!current || !IsActive())
        MarkUnread(ext, true);
    if (!IsActive())
        Alert();
    return ShouldNotify(current);
}

void ChatWindow::newMessageSessionStarted(QString ext, bool activate)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    if (g_pServer) {
        if (User *user = g_pServer->FindUser(ext))
            UpdateSidePanelUser(user, true);
    }
    ShowSidepanelUser(ext);
    m_remoteChatStates.insert(ext, 8);
    UpdateUserState(ext, false);
    if (activate) {
        m_tabWidget->setCurrentWidget(frame);
        showNormal();
        show();
        activateWindow();
        raise();
        frame->SetFocusOnMessageField();
        // Serves the request left by SetSendFileExt(), which is cleared first so that it is used
        // once.
        if (!m_sendFileExt.isEmpty() && ext == m_sendFileExt) {
            m_sendFileExt.clear();
            frame->SendFile(QString());
        }
    }
}

void ChatWindow::messageReceived(QString ext, QString message)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    // Goes before MarkIncoming(): this call may draw the presence icon, and the unread icon has to
    // be the last one set.
    UpdateUserState(ext, false);
    ShowSidepanelUser(ext);
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside either value
    // is not taken for a placeholder.
    ExecJS(QStringLiteral("updateMessage(%1, %2)").arg(Quoted(ext), Quoted(message)));
    frame->AppendIncomingMessage(message);
    if (!MarkIncoming(ext))
        return;
    if (GetSettingsValue(QStringLiteral("notify_new_im"), 1).toInt() != 0)
        SysNotification::Show(GetName(ext), ShortenNotice(message), ext);
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_new_im")).toString());
}

void ChatWindow::mucMessageReceived(QString room, QString message, QString nick, QDateTime sent)
{
    show();
    MUCFrame *frame = OpenMUCTab(room);
    const QString own = g_pServer ? g_pServer->GetUsername(false) : QString();
    // A room echoes one's own messages. They go into the frame but not to the script, and further
    // down they raise no notice or sound.
    if (nick != own)
        ExecJS(QStringLiteral("updateMessage(%1, %2)").arg(Quoted(room), Quoted(message)));
    frame->AppendIncomingMessage(message, nick, sent);
    const bool current = CurrentRoom() == room;
    if (!current || !IsActive()) {
        m_pendingList.append(room);
        UpdateMainWindowIcon();
        SetMUCTabIcon(room, QLatin1String(kUnreadIcon));
    }
    if (!IsActive())
        Alert();
    if (nick == own || !ShouldNotify(current))
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Both times are in seconds. After a join at 1000, messages up to 1005 do not pop up and 1006
    // is the first that may, which holds back popups for history that a room can replay on
    // joining. While m_joinedAt is 0 no popup appears.
    if (frame->m_joinedAt != 0 && now - frame->m_joinedAt >= 6 &&
        GetSettingsValue(QStringLiteral("notify_new_im"), 1).toInt() != 0) {
        User *user = g_pServer ? g_pServer->FindUser(nick) : nullptr;
        SysNotification::Show(user ? user->GetName(false) : nick, ShortenNotice(message), nick);
    }
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_new_im")).toString());
}

void ChatWindow::handleChatState(QString ext, int state)
{
    // State 2 means typing and any other value ends it. The list test keeps ext in m_typingList
    // once, so repeated reports do not set the icon again.
    if (state == 2) {
        if (!m_typingList.contains(ext)) {
            m_typingList.append(ext);
            SetTabIcon(ext, QLatin1String(kTypingIcon));
        }
    } else if (m_typingList.removeAll(ext) > 0) {
        // An unread mark hidden by the typing icon comes back first; otherwise the presence icon
        // is drawn. That works only because removeAll() has already taken ext off m_typingList, or
        // UpdateUserState() would return before setting the icon.
        if (m_pendingList.contains(ext))
            SetTabIcon(ext, QLatin1String(kUnreadIcon));
        else
            UpdateUserState(ext, false);
    }
    if (ChatFrame *frame = m_chatFrames.value(ext)) {
        frame->ShowTypingWidget(state == 2);
        m_remoteChatStates.insert(ext, state);
        frame->UpdateMessageDeliveryDisplay(0);
    }
}

// A receipt for a closed chat is dropped; it does not open the tab again.
void ChatWindow::handleMessageDelivery(const QString &ext, int receipt)
{
    if (ChatFrame *frame = m_chatFrames.value(ext))
        frame->UpdateMessageDeliveryDisplay(receipt);
}

void ChatWindow::handleMessageNotDelivered(const QString &ext)
{
    if (ChatFrame *frame = m_chatFrames.value(ext))
        frame->ShowMessageNotDelivered();
}

void ChatWindow::SetChatState(const QString &ext, const int &state) const
{
    if (!IsEngineRunning())
        return;
    if (GetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), 1).toInt() == 0)
        return;
    // The slot is looked up by name at run time, so its name and argument types must match those
    // given here; a mismatch still compiles. The queued call copies its arguments and returns
    // before the client has acted.
    QMetaObject::invokeMethod(m_pJabberClient, "setChatState", Qt::QueuedConnection, Q_ARG(QString, ext),
                              Q_ARG(int, state));
}

void ChatWindow::ResetUserPresence()
{
    m_typingList.clear();
    for (ChatFrame *frame : qAsConst(m_chatFrames))
        frame->ResetUserPresence();
}

void ChatWindow::ShowFirstPendingNotification()
{
    if (m_pendingList.isEmpty())
        return;
    // New entries go to the end, so the first is the oldest unread conversation, and its key may
    // be a chat or a room. The entry is not taken off the list here.
    const QString first = m_pendingList.first();
    QWidget *frame = m_chatFrames.value(first);
    if (!frame)
        frame = m_mucFrames.value(first);
    if (!frame)
        return;
    m_tabWidget->setCurrentWidget(frame);
    showNormal();
    show();
    QTimer::singleShot(100, this, &ChatWindow::makeWindowActive);
}

// ---------------------------------------------------------------------------
// Group chats, nudges, file offers, calls

void ChatWindow::handleMucInvitation(QString nick, QString room)
{
    const QString name = JabberClient::getExt(room);
    // Department rooms are joined without a notice. The prefix has to match the one
    // DepartmentRoomName() writes, and this test works without a server; IsDepartment() is asked
    // about names that lack it.
    const bool department =
        name.startsWith(QLatin1String("dazaduduzavuz_")) || (g_pServer && g_pServer->IsDepartment(name));
    if (!department) {
        User *user = g_pServer ? g_pServer->FindUser(nick) : nullptr;
        const QString inviter = user ? user->GetName(false) : nick;
        SysNotification::Show(inviter, tr("%1 added you into group chat.").arg(inviter), inviter);
    }
    if (IsEngineRunning())
        QMetaObject::invokeMethod(m_pJabberClient, "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
}

void ChatWindow::BringToFront()
{
    showNormal();
    activateWindow();
    raise();
}

// Tenant "t1" and department "sales" give "dazaduduzavuz_t1_sales".
QString ChatWindow::DepartmentRoomName(const QString &tenantCode, const QString &department)
{
    return QStringLiteral("dazaduduzavuz_%1_%2").arg(tenantCode, department);
}

void ChatWindow::mucRoomCreated(QString name)
{
    show();
    MUCFrame *frame = OpenMUCTab(name);
    m_tabWidget->setCurrentWidget(frame);
    const int ownPresence = g_pServer ? g_pServer->GetOwnChatPresence() : 0;
    // With own presence 3 a department room still gets its tab, but the window is not activated. A
    // missing server counts as presence 0.
    if (ownPresence == 3 && g_pServer && g_pServer->IsDepartment(name))
        return;
    activateWindow();
    raise();
    frame->SetFocusOnMessageField();
}

void ChatWindow::DisableMUCWindows()
{
    for (MUCFrame *frame : qAsConst(m_mucFrames))
        frame->OnDisconnectedFromJabber();
}

void ChatWindow::onAddUsers()
{
    if (m_tabWidget->count() == 0)
        return;
    if (!IsEngineRunning()) {
        MsgBoxInformation(tr("You are not connected to Chat server."));
        return;
    }
    // The tab may close while the dialog runs (a log-out closes them all).
    const QPointer<ChatFrame> person = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget());
    const QPointer<MUCFrame> room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget());
    if (!person && !room)
        return;
    const QStringList excluded = person ? QStringList{person->GetExtension()} : room->GetParticipants();
    AddUsersDialog dialog(excluded, this);
    // exec() runs its own event loop, so both QPointers are tested again: they turn null if the
    // frame was deleted meanwhile. The engine is checked anew below for the same reason.
    if (dialog.exec() != QDialog::Accepted || (!person && !room))
        return;
    const QStringList chosen = dialog.getSelectedUsers();
    if (chosen.isEmpty() || !IsEngineRunning())
        return;
    // From a one-to-one chat a new room is made: in the chat with 101, choosing 102 and 103 sends
    // 102, 103, 101. In a room, each chosen user is invited into the existing one.
    if (person) {
        QMetaObject::invokeMethod(m_pJabberClient, "createMUC", Qt::QueuedConnection,
                                  Q_ARG(QStringList, QStringList(chosen) << person->GetExtension()));
        return;
    }
    for (const QString &ext : chosen)
        QMetaObject::invokeMethod(m_pJabberClient, "inviteUserToMUC", Qt::QueuedConnection,
                                  Q_ARG(QString, room->GetName()), Q_ARG(QString, ext));
}

// An invalid timer means that no nudge was sent yet, and must be ruled out before elapsed(). At
// 30000 ms the answer is still no, at 30001 yes. One timer serves the whole window, so a nudge to
// one colleague delays the next to anyone.
bool ChatWindow::NudgeAllowed() const
{
    return !m_nudgeTimer.isValid() || m_nudgeTimer.elapsed() >= 30001;
}

void ChatWindow::onSendNudgeClicked()
{
    if (!NudgeAllowed()) {
        MsgBoxWarning(tr("You have to wait  30 seconds if you want to nudge again."), QMessageBox::Ok, QString(),
                      this);
        return;
    }
    auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget());
    // The condition groups as (frame && g_pServer), so a user that is found also proves frame to
    // be non-null for the lines below.
    User *user = frame && g_pServer ? g_pServer->FindUser(frame->GetExtension()) : nullptr;
    if (!user)
        return;
    if (user->IsJabberOnline())
        SendNudge(frame->GetExtension());
    else
        MsgBoxInformation(tr("User is not online."));
}

void ChatWindow::SendNudge(const QString &ext)
{
    // The PBX names the sender itself; the request carries only the addressee.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("user_event")},
                        {QStringLiteral("event"), QStringLiteral("ue_nudge")},
                        {QStringLiteral("to"), ext}};
    m_nudgeTimer.start();
    if (g_pServer)
        g_pServer->SendCommand(request);
}

void ChatWindow::onNudgeReceived(QString from)
{
    if (g_pMainWindow) {
        g_pMainWindow->ShowApplication(true, true);
        g_pMainWindow->activateWindow();
        g_pMainWindow->raise();
    }
    StartChat(from, false);
    User *user = g_pServer ? g_pServer->FindUser(from) : nullptr;
    if (!user)
        return;
    const QString name = IsCallCenterEdition() ? GetName(from) : user->GetName(false);
    SysNotification::Show(tr("ATTENTION REQUIRED !!!"), tr("by %1").arg(name), from);
    MsgBoxInformation(tr("%1 wants your attention.").arg(name));
    StartChat(from, false);
    if (!IsActive())
        Alert();
}

void ChatWindow::ftRequest(QString sid, QString ext, QString file, long size)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    UpdateUserState(ext, false);
    ShowSidepanelUser(ext);
    frame->AppendFileTransfer(sid, tr("Waiting"), file, size, true);
    // Offers that follow each other within a few seconds are one burst:
    // only its first is told, however long the burst lasts.
    QElapsedTimer &heard = m_offerNotices[ext];
    const bool burst = heard.isValid() && heard.elapsed() < kOfferBurstGapMs;
    heard.start();
    // MarkIncoming() stands first so that it runs within a burst as well; with the operands
    // swapped, later offers would not mark the chat unread.
    if (!MarkIncoming(ext) || burst)
        return;
    SysNotification::Show(GetName(ext), tr("wants to send you file: %1").arg(file), ext);
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_new_im")).toString());
}

void ChatWindow::ftOfferRefused(const QString &ext, const QString &file, int reason, qint64 size)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    ShowSidepanelUser(ext);
    frame->ShowFileOfferRefused(file, reason, size);
}

void ChatWindow::ftDisplayErrorMessage(QString text)
{
    MsgBoxError(tr("File transfer failed. %1").arg(text));
}

void ChatWindow::onSendFileClicked()
{
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget()))
        frame->SendFile(QString());
    else if (qobject_cast<MUCFrame *>(m_tabWidget->currentWidget()))
        MsgBoxInformation(tr("You can only send files to one user at a time."));
}

void ChatWindow::onCallClicked()
{
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget())) {
        if (g_pMainWindow) {
            g_pMainWindow->ShowApplication(true, true);
            g_pMainWindow->activateWindow();
        }
        if (gPhone)
            gPhone->PlaceCall(frame->GetExtension(), -1, false, m_videoClick, true, false);
    } else if (auto *room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget())) {
        // An empty list and a list holding just the own name end in a message. From two up the
        // whole list, own name included if the room reports it, goes to CallParticipants().
        const QStringList participants = room->GetParticipants();
        if (participants.isEmpty())
            MsgBoxInformation(tr("There are no participants in this group chat."));
        else if (participants.size() == 1 && g_pServer && participants.first() == g_pServer->GetUsername(false))
            MsgBoxInformation(tr("You are the only participant in this conference."));
        else if (participants.size() >= 2)
            CallParticipants(participants);
    }
}

void ChatWindow::CallParticipants(const QStringList &participants)
{
    SelectConferenceDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The main window and the phone are tested only now, after the dialog, because its event loop
    // can change either while it is open.
    if (g_pMainWindow) {
        g_pMainWindow->ShowApplication(true, true);
        g_pMainWindow->activateWindow();
    }
    if (gPhone)
        gPhone->startConf(participants, dialog.GetConfNumber(), dialog.getDeviceID());
}

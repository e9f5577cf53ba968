// The chat window's tabs: finding, opening, marking, switching and closing its conversations.

#include "ui/chat/chatwindow.h"

#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chatwindow_shared.h"
#include "ui/chat/mucframe.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/gridview.h"

// Qt
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using chatwindow::kGroupIcon;
using chatwindow::Quoted;

BaseChatFrame *ChatWindow::CurrentFrame() const
{
    return qobject_cast<BaseChatFrame *>(m_tabWidget->currentWidget());
}

// Answers with a null string when a group chat is in front or no tab is open, so MarkIncoming()
// then takes a message as not current.
QString ChatWindow::CurrentChatExt() const
{
    auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget());
    return frame ? frame->GetExtension() : QString();
}

QString ChatWindow::CurrentRoom() const
{
    auto *frame = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget());
    return frame ? frame->GetName() : QString();
}

namespace {

/// The first tab whose page is a Frame with that key (case-sensitive), or -1.
template <typename Frame, typename Key>
int FindTab(const QTabWidget *tabs, const QString &key, Key keyOf)
{
    // Pages of another kind fail the cast and are skipped, so a chat and a room with equal keys
    // are not mixed up. The index holds only until the tabs change.
    for (int i = 0; i < tabs->count(); ++i) {
        auto *frame = qobject_cast<Frame *>(tabs->widget(i));
        if (frame && keyOf(frame) == key)
            return i;
    }
    return -1;
}

} // namespace

int ChatWindow::FindChatTabIndex(const QString &ext) const
{
    return FindTab<ChatFrame>(m_tabWidget, ext, [](const ChatFrame *f) { return f->GetExtension(); });
}

int ChatWindow::FindMUCTabIndex(const QString &room) const
{
    return FindTab<MUCFrame>(m_tabWidget, room, [](const MUCFrame *f) { return f->GetName(); });
}

QString ChatWindow::GetName(const QString &extension) const
{
    return g_pServer ? g_pServer->GetChatName(extension) : extension;
}

// Only the first letter is raised: the department "north team" gives "North team". at(0) needs a
// non-empty string, hence the isEmpty() test.
QString ChatWindow::GroupTitle(const QString &room) const
{
    if (g_pServer && g_pServer->IsDepartment(room) && !room.isEmpty())
        return room.at(0).toUpper() + room.mid(1);
    return tr("Group Chat");
}

// Runs after the addTab() in OpenChatTab() and OpenMUCTab(), because a new tab brings a new close
// button. The style decides which side it is on, so both are tried, and the empty side gives null.
void ChatWindow::SetCloseButtonTooltips()
{
    QTabBar *bar = m_tabWidget->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (QWidget *button = bar->tabButton(i, side))
                button->setToolTip(tr("Close Tab (Cmd+W)"));
        }
    }
}

// Returns the frame already open for ext, so calling it for each incoming message adds no second
// tab. It does not select the tab itself.
ChatFrame *ChatWindow::OpenChatTab(const QString &ext)
{
    if (ChatFrame *frame = m_chatFrames.value(ext))
        return frame;
    auto *frame = new ChatFrame(ext, this);
    // Registered before addTab(): adding the first page to an empty tab widget makes it current,
    // and code that reacts to this, such as tabChanged(), looks chats up in m_chatFrames.
    m_chatFrames.insert(ext, frame);
    m_tabWidget->addTab(frame, GetName(ext));
    SetCloseButtonTooltips();
    return frame;
}

MUCFrame *ChatWindow::OpenMUCTab(const QString &room)
{
    if (MUCFrame *frame = m_mucFrames.value(room))
        return frame;
    CreateSidePanelGroupChat(room);
    auto *frame = new MUCFrame(room, this);
    m_mucFrames.insert(room, frame);
    m_tabWidget->addTab(frame, QIcon(QLatin1String(kGroupIcon)), GroupTitle(room));
    SetCloseButtonTooltips();
    return frame;
}

// A QIcon does not tell which file it came from, so SetTabIcon() and SetMUCTabIcon() keep the path
// as tab data. Until one of them has run for a tab, the result is empty.
QString ChatWindow::TabIcon(int index) const
{
    return m_tabWidget->tabBar()->tabData(index).toString();
}

// Icon and tab data are set together so that TabIcon() matches what is drawn. The side panel is
// refreshed even if ext has no tab.
void ChatWindow::SetTabIcon(const QString &ext, const QString &iconPath)
{
    const int index = FindChatTabIndex(ext);
    if (index >= 0) {
        m_tabWidget->setTabIcon(index, QIcon(iconPath));
        m_tabWidget->tabBar()->setTabData(index, iconPath);
    }
    if (g_pServer) {
        if (User *user = g_pServer->FindUser(ext))
            UpdateSidePanelUser(user, false);
    }
}

void ChatWindow::SetMUCTabIcon(const QString &room, const QString &iconPath)
{
    const int index = FindMUCTabIndex(room);
    if (index >= 0) {
        m_tabWidget->setTabIcon(index, QIcon(iconPath));
        m_tabWidget->tabBar()->setTabData(index, iconPath);
    }
    UpdateSidePanelGroupChat(room);
}

// Shows a colleague's presence on the tab, but an unread or typing mark takes precedence: while
// ext is in m_pendingList or m_typingList the icon stays as it is. Callers that want the presence
// icon back take ext off those lists first.
void ChatWindow::UpdateUserState(const QString &extension, bool alsoGroups)
{
    if (ChatFrame *frame = m_chatFrames.value(extension))
        frame->UpdateUserState();
    if (m_pendingList.contains(extension) || m_typingList.contains(extension))
        return;
    if (User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr) {
        QString icon;
        // The phone status outranks chat presence: status 2 with presence 0 gives the busy icon,
        // while status 1 with presence 0 goes on to the switch and gives the online one. Presence
        // values outside 0 to 4 count as offline.
        const int phone = GridView::GetPhoneStatus(user);
        if (phone == 4 || phone == 2) {
            icon = QStringLiteral(":/images2/busy_im_new.png");
        } else {
            switch (user->GetJabberPresence()) {
            case 0:
            case 1:
                icon = QStringLiteral(":/images2/online_im_new.png");
                break;
            case 2:
            case 4:
                icon = QStringLiteral(":/images3/away_im_3.svg");
                break;
            case 3:
                icon = QStringLiteral(":/images2/busy_im_new.png");
                break;
            default:
                icon = QStringLiteral(":/images2/offline_im_new.png");
                break;
            }
        }
        SetTabIcon(extension, icon);
    }
    if (alsoGroups) {
        for (MUCFrame *frame : qAsConst(m_mucFrames))
            frame->UpdatePresence(extension);
    }
}

bool ChatWindow::SelectConversation(const QString &key, bool sendFile)
{
    // Chats are searched before rooms. If neither has a tab for key, the method returns false
    // before touching the window, and opens nothing.
    int index = FindChatTabIndex(key);
    if (index < 0)
        index = FindMUCTabIndex(key);
    if (index < 0)
        return false;
    m_tabWidget->setCurrentIndex(index);
    if (isMaximized())
        showMaximized();
    else
        showNormal();
    show();
    activateWindow();
    raise();
    if (sendFile) {
        if (ChatFrame *frame = m_chatFrames.value(key))
            frame->SendFile(QString());
    }
    return true;
}

// Remembers a chat that is to begin with a file, until newMessageSessionStarted() opens it with
// activate set. The mark lasts at most 3 seconds, so a session that starts later does not trigger
// SendFile().
void ChatWindow::SetSendFileExt(const QString &ext)
{
    m_sendFileExt = ext;
    QTimer::singleShot(3000, this, &ChatWindow::onSendFileTimer);
}

void ChatWindow::onSendFileTimer()
{
    m_sendFileExt.clear();
}

void ChatWindow::UpdateParticipantsLabel(MUCFrame *frame)
{
    if (frame->IsParticipantsListVisible()) {
        lblParticipants->setToolTip(tr("Hide participants"));
        lblParticipants->setPixmap(QPixmap(QStringLiteral(":/images3/hide_participants.png")));
    } else {
        lblParticipants->setToolTip(tr("Show participants"));
        lblParticipants->setPixmap(QPixmap(QStringLiteral(":/images3/show_participants.png")));
    }
}

void ChatWindow::tabChanged(int index)
{
    // Qt uses -1 for "no current tab"; there is no page to read then, so only the script calls
    // run.
    if (index < 0) {
        ExecJS(QStringLiteral("unselect()"));
        ExecJS(QStringLiteral("hideAll()"));
        return;
    }
    QWidget *page = m_tabWidget->widget(index);
    lblShareScreen->hide();
    if (auto *frame = qobject_cast<ChatFrame *>(page)) {
        const QString ext = frame->GetExtension();
        // This loop includes ext itself, so state 1 has to be sent after it; the other way round,
        // state 8 would be the last one sent for the chat now in front.
        for (const QString &other : m_chatFrames.keys())
            SetChatState(other, 8);
        // An unread chat counts as seen only while the window is active. The removal has to come
        // before UpdateUserState(), which returns early for a pending ext and would leave the
        // unread icon on the tab.
        if (IsActive()) {
            SetChatState(ext, 1);
            m_pendingList.removeAll(ext);
        }
        UpdateUserState(ext, false);
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(ext)));
        lblParticipants->hide();
        lblCall->show();
        lblCall->setToolTip(tr("Call"));
        lblSendFile->show();
        lblSendNudge->show();
        lblDragInfo->setText(tr("Drag users or files into chat"));
        frame->UpdateInputTextFieldHeight();
    } else if (auto *room = qobject_cast<MUCFrame *>(page)) {
        const QString name = room->GetName();
        if (IsActive())
            m_pendingList.removeAll(name);
        SetMUCTabIcon(name, QLatin1String(kGroupIcon));
        lblParticipants->show();
        UpdateParticipantsLabel(room);
        lblCall->show();
        lblCall->setToolTip(tr("Start voice conference"));
        lblSendFile->hide();
        lblSendNudge->hide();
        lblDragInfo->setText(tr("Drag users into chat"));
        room->UpdateInputTextFieldHeight();
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(name)));
    }
    UpdateMainWindowIcon();
    const QString text = m_tabWidget->tabText(index);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QLatin1String(tavelo::kDisplayName), text));
    lblCurrentUser->setText(text);
    if (auto *frame = qobject_cast<ChatFrame *>(page))
        frame->SetFocusOnMessageField();
    else if (auto *room = qobject_cast<MUCFrame *>(page))
        room->SetFocusOnMessageField();
}

void ChatWindow::tabCloseRequested(int index)
{
    if (index < 0 || index >= m_tabWidget->count())
        return;
    QWidget *page = m_tabWidget->widget(index);
    if (auto *frame = qobject_cast<ChatFrame *>(page)) {
        const QString ext = frame->GetExtension();
        if (IsEngineRunning())
            QMetaObject::invokeMethod(m_pJabberClient, "disposeMessageSession", Qt::QueuedConnection,
                                      Q_ARG(QString, ext));
        // Off the map before removeTab(), since removing the current tab selects another and
        // tabChanged() goes through m_chatFrames. removeTab() only detaches the page, so the frame
        // is deleted separately, after the tab is gone.
        m_chatFrames.remove(ext);
        m_remoteChatStates.remove(ext);
        m_tabWidget->removeTab(index);
        delete frame;
        m_pendingList.removeAll(ext);
        m_typingList.removeAll(ext);
        ExecJS(QStringLiteral("hide(%1)").arg(Quoted(ext)));
    } else if (auto *room = qobject_cast<MUCFrame *>(page)) {
        const QString name = room->GetName();
        if (IsEngineRunning())
            QMetaObject::invokeMethod(m_pJabberClient, "destroyMUC", Qt::QueuedConnection, Q_ARG(QString, name));
        m_mucFrames.remove(name);
        m_tabWidget->removeTab(index);
        delete room;
        m_pendingList.removeAll(name);
        ExecJS(QStringLiteral("hide(%1)").arg(Quoted(name)));
    }
    UpdateMainWindowIcon();
    if (m_tabWidget->count() == 0)
        close();
}

void ChatWindow::onCloseChatShortcutActivated()
{
    tabCloseRequested(m_tabWidget->currentIndex());
}

void ChatWindow::CloseChatWindows()
{
    ChatWindow *self = g_pChatWindow;
    if (!self)
        return;
    self->HideSidePanelUsers();
    // The copies hold the frame pointers while the members are emptied. Each removeTab() can bring
    // up the next page through tabChanged(), which calls into that page, so the frames are deleted
    // only after the last tab is gone.
    const auto chats = self->m_chatFrames;
    const auto rooms = self->m_mucFrames;
    self->m_chatFrames.clear();
    self->m_remoteChatStates.clear();
    self->m_mucFrames.clear();
    while (self->m_tabWidget->count() > 0)
        self->m_tabWidget->removeTab(0);
    qDeleteAll(chats);
    qDeleteAll(rooms);
}

// The chat window's side panel: its page, the scripts sent into it, its entries and the search.

#include "ui/chat/chatwindow.h"

#include "core/base/json.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chatwindow_shared.h"
#include "ui/common/webview.h"
#include "ui/contacts/gridview.h"

// Qt
#include <QLayoutItem>
#include <QLineEdit>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantList>

// std
#include <utility>

using chatwindow::Quoted;

namespace {

// Set by the first toggleSideBar(true) and not reset in this file, so later show events leave the
// splitter as the user arranged it. It is one flag for the process, not one per window.
bool g_startupUpdateCompleted = false;

/// The side panel's functions that set what its page shows (an entry, its
/// texts and marks, which entries show, the selection, the order): the page
/// gets the window's state as a whole once it has loaded. Other scripts act
/// (open or select the first entry).
bool SetsSidePanelState(const QString &script)
{
    // Matched as prefixes, with the opening parenthesis, against the start of the script.
    // "select('12');" counts as state; a script with anything in front of the call counts as an
    // action. A state function left out here would be kept before the load and run again on top of
    // the rendered state.
    static const char *const kStateCalls[] = {"updateUser(", "updateUsers(", "updateMessage(", "show(",
                                              "hide(", "hideAll(", "select(", "unselect(", "clear(", "sortUsers("};
    for (const char *call : kStateCalls) {
        if (script.startsWith(QLatin1String(call)))
            return true;
    }
    return false;
}

/// Actions asked for before the page had loaded that it still runs: the latest few.
constexpr int kKeptSidePanelActions = 4;

} // namespace

// The view comes back before its page has finished loading, so scripts belong in ExecJS, which
// holds or drops them until then.
WebView *ChatWindow::sidePanel()
{
    EnsureSidePanel();
    return m_webViewSidepanel;
}

void ChatWindow::EnsureSidePanel()
{
    if (m_webViewSidepanel)
        return;
    m_webViewSidepanel = new WebView(widget_3, WebView::Kind::Program, BaseChatFrame::PageProfile());
    m_webViewSidepanel->setObjectName(QStringLiteral("webViewSidepanel"));
    m_webViewSidepanel->setContextMenuPolicy(Qt::NoContextMenu);
    m_webViewSidepanel->setAcceptDrops(false);
    // In the place of the stretch that held it.
    QLayoutItem *stretch = m_sidePanelColumn->takeAt(m_sidePanelColumn->count() - 1);
    // takeAt takes the item out of the layout and hands its ownership to the caller. The stretch
    // must still be the last item of the column here, or another item would be deleted in its
    // place.
    delete stretch;
    m_sidePanelColumn->addWidget(m_webViewSidepanel, 1);
    // Connected before the load is started, so its result cannot be missed.
    connect(m_webViewSidepanel, &WebView::loadFinished, this, &ChatWindow::OnSidePanelLoaded);
    m_webViewSidepanel->LoadWithObject(QStringLiteral("qrc:/web/sidepanel/sidepanel.html"), QStringLiteral("SidePanel"),
                                       &m_sidePanelBridge);
    m_webViewSidepanel->InstallPageEventFilter(this);
}

void ChatWindow::OnSidePanelLoaded(bool ok)
{
    // Taken out before the result is looked at, so a failed load drops the waiting actions too.
    const QStringList actions = std::exchange(m_sidePanelActions, {});
    if (!ok) {
        // A page that did not load runs nothing: it gets the window's state
        // if it loads after all.
        m_sidePanelLoaded = false;
        // A flush may still be posted at this point; it finds the page not loaded, resets its own
        // flag and runs nothing.
        m_sidePanelBatch.clear();
        return;
    }
    if (m_sidePanelLoaded)
        return;
    // Must be set before rendering: while it is false, PopulateSidepanel and UpdateSidePanelUser
    // return at once and ExecJS drops state scripts. The kept actions are queued after the state,
    // so the entries they act on are already there.
    m_sidePanelLoaded = true;
    RenderSidePanel();
    for (const QString &action : actions)
        ExecJS(action);
}

void ChatWindow::RenderSidePanel()
{
    // Every entry with its presence, message and typing mark; the open
    // conversations shown, the current one selected.
    PopulateSidepanel();
    // The rows sent by PopulateSidepanel carry no unread mark, so it is added here. The pending
    // list mixes extensions and room names: a key is tried as a user first, then as an open room,
    // and skipped if it is neither.
    if (g_pServer) {
        for (const QString &key : qAsConst(m_pendingList)) {
            if (User *user = g_pServer->FindUser(key))
                UpdateSidePanelUser(user, false);
            else if (m_mucFrames.contains(key))
                UpdateSidePanelGroupChat(key);
        }
    }
    // Comes last because populating shows every open conversation; running the search again puts
    // the filter still in the box back in force.
    if (!txtUserSearch->text().isEmpty())
        SearchQueryChanged(txtUserSearch->text());
}

void ChatWindow::FlushSidePanel()
{
    // Reset before the early return; otherwise ExecJS would believe a flush was still on its way
    // and would not post another.
    m_sidePanelFlushPosted = false;
    if (!m_sidePanelLoaded || m_sidePanelBatch.isEmpty())
        return;
    // The page runs the batch as a single script, so an uncaught error in one call also stops the
    // calls after it.
    const QString script = m_sidePanelBatch.join(QLatin1Char('\n'));
    m_sidePanelBatch.clear();
    m_webViewSidepanel->runJavaScript(script);
}

void ChatWindow::ExecJS(QString script)
{
    // Ends each script as a statement of its own, since the batch joins them: "clear()" becomes
    // "clear();".
    if (!script.endsWith(QLatin1Char(';')))
        script += QLatin1Char(';');
    if (!m_sidePanelLoaded) {
        // Until the page has loaded nothing piles up: it gets the window's
        // state then (RenderSidePanel), and of the actions the latest few.
        if (!SetsSidePanelState(script)) {
            m_sidePanelActions.append(script);
            // The oldest goes first: with four kept, a fifth action pushes out the first.
            while (m_sidePanelActions.size() > kKeptSidePanelActions)
                m_sidePanelActions.removeFirst();
        }
        return;
    }
    // One call into the page per pass of the event loop, with every script
    // of that pass in order.
    m_sidePanelBatch.append(script);
    // Three ExecJS calls in one slot post one FlushSidePanel, which runs when control is back in
    // the event loop and finds all three scripts in the batch.
    if (!m_sidePanelFlushPosted) {
        m_sidePanelFlushPosted = true;
        QMetaObject::invokeMethod(this, &ChatWindow::FlushSidePanel, Qt::QueuedConnection);
    }
}

// A room is only switched to if its tab exists. For a user without a conversation to select, the
// session start is queued on the Jabber client by method name, so renaming that method fails at
// run time, not when compiling.
void ChatWindow::StartChat(QString ext, bool isMUC)
{
    txtUserSearch->clear();
    if (isMUC) {
        const int index = FindMUCTabIndex(ext);
        if (index >= 0)
            m_tabWidget->setCurrentIndex(index);
    } else if (g_pServer && g_pServer->FindUser(ext)) {
        if (!SelectConversation(ext, false)) {
            if (IsEngineRunning())
                QMetaObject::invokeMethod(m_pJabberClient, "startNewMessageSession", Qt::QueuedConnection,
                                          Q_ARG(QString, ext));
            else
                MsgBoxInformation(tr("You are not connected to Chat server."));
        }
    }
    // A session just asked for is started later, so the focus goes to whichever conversation is
    // current now.
    if (BaseChatFrame *frame = CurrentFrame())
        frame->inputTextBox()->setFocus();
}

void ChatWindow::CloseChat(QString ext, bool isMUC)
{
    // An entry can be visible without a tab, because a search shows matches among all users. Then
    // there is just the entry to hide.
    const int index = isMUC ? FindMUCTabIndex(ext) : FindChatTabIndex(ext);
    if (index >= 0)
        tabCloseRequested(index);
    else
        ExecJS(QStringLiteral("hide(%1)").arg(Quoted(ext)));
}

void ChatWindow::Navigate(QString ext, bool isMUC)
{
    const int index = isMUC ? FindMUCTabIndex(ext) : FindChatTabIndex(ext);
    if (index < 0)
        return;
    m_tabWidget->setCurrentIndex(index);
    // Keeps the keyboard in the side panel while moving between conversations, where StartChat
    // gives it to the input box.
    if (m_webViewSidepanel)
        m_webViewSidepanel->setFocus();
}

void ChatWindow::Debug(QString text)
{
    qDebug().noquote() << text;
}

namespace {

/// The group of the conversations' recent records (one sub-group per peer).
QString RecentsGroup()
{
    // Built on each call from the login profile, so each profile has its own records.
    return g_LoginProfile + QStringLiteral("/chat/recents");
}

/// The last message the peer sent, from its recent record; empty when none.
QString LastIncomingMessage(const QString &ext)
{
    // The setting holds base64 of UTF-8 text. A missing one gives empty bytes and so an empty
    // string.
    return QString::fromUtf8(QByteArray::fromBase64(
        GetSettingsValue(ext + QStringLiteral("/last_incoming_msg"), QVariant(), RecentsGroup()).toByteArray()));
}

} // namespace

// Rebuilds the page's list from nothing: clear, all users in one updateUsers call, sort, then show
// the open conversations and select the current one.
void ChatWindow::PopulateSidepanel()
{
    // A page not made or not loaded yet gets all of it when it has loaded.
    if (!g_pServer || !m_sidePanelLoaded)
        return;
    ClearSidePanelUsers();
    // The peers with a recent record, read once for the whole list.
    const QStringList recents = SettingsChildGroups(RecentsGroup());
    // Limits the settings reads to peers that have a record: with 500 users and 20 records, 20
    // messages are read, not 500.
    const QSet<QString> withRecents(recents.cbegin(), recents.cend());
    QVariantList users;
    for (User *user : g_pServer->GetUsers()) {
        if (user->IsOurUser())
            continue;
        const QString ext = user->GetExtension();
        users.append(QVariantMap{{QStringLiteral("extension"), ext},
                                 {QStringLiteral("name"), user->GetName(false)},
                                 {QStringLiteral("jabberStatus"), GridView::GetJabberStatus(user)},
                                 {QStringLiteral("phoneStatus"), GridView::GetPhoneStatus(user)},
                                 {QStringLiteral("path"), GridView::GetAvatarPath(user)},
                                 {QStringLiteral("msg"), withRecents.contains(ext) ? LastIncomingMessage(ext) : QString()},
                                 {QStringLiteral("isTyping"), m_typingList.contains(user->GetExtension()) ? 1 : 0}});
    }
    // Escaped twice on purpose: the JSON is itself put in quotes, so the page's function receives
    // it as one string.
    ExecJS(QStringLiteral("updateUsers(%1)").arg(Quoted(QString::fromUtf8(json_serialize(users)))));
    SortSidePanelUsers();
    const QString currentExt = CurrentChatExt();
    const QString currentRoom = CurrentRoom();
    // keys() is a copy, so closing a tab inside the loop may change m_chatFrames without upsetting
    // the iteration. A conversation whose user the server does not know is closed.
    for (const QString &ext : m_chatFrames.keys()) {
        if (g_pServer->FindUser(ext)) {
            ExecJS(QStringLiteral("show(%1)").arg(Quoted(ext)));
            if (ext == currentExt)
                ExecJS(QStringLiteral("select(%1)").arg(Quoted(ext)));
        } else {
            tabCloseRequested(FindChatTabIndex(ext));
        }
    }
    // Rooms are not among the server's users, so after the clear each needs its entry made again.
    for (const QString &room : m_mucFrames.keys()) {
        CreateSidePanelGroupChat(room);
        if (room == currentRoom)
            ExecJS(QStringLiteral("select(%1)").arg(Quoted(room)));
    }
    UpdateTypingIcons();
}

void ChatWindow::ClearSidePanelUsers()
{
    // What the page showed is wiped: the next update of each entry is sent.
    m_sidePanelStates.clear();
    ExecJS(QStringLiteral("clear()"));
}

void ChatWindow::SortSidePanelUsers()
{
    ExecJS(QStringLiteral("sortUsers()"));
}

void ChatWindow::HideSidePanelUsers()
{
    ExecJS(QStringLiteral("hideAll()"));
}

void ChatWindow::ShowSidepanelUser(const QString &ext)
{
    // While a filter is typed, the search is run again instead, so an entry that does not match
    // stays hidden.
    if (!txtUserSearch->text().isEmpty())
        SearchQueryChanged(txtUserSearch->text());
    else
        ExecJS(QStringLiteral("show(%1)").arg(Quoted(ext)));
}

void ChatWindow::UpdateSidePanelUser(User *user, bool full)
{
    // Returns before the state is recorded. Recording it while the page cannot show it would make
    // the next identical update look already sent.
    if (!user || user->IsOurUser() || !m_sidePanelLoaded)
        return;
    const QString ext = user->GetExtension();
    const QString typing = m_typingList.contains(ext) ? QStringLiteral("1") : QStringLiteral("0");
    const QString unread = m_pendingList.contains(ext) ? QStringLiteral("true") : QStringLiteral("false");
    const int jabber = GridView::GetJabberStatus(user);
    const int phone = GridView::GetPhoneStatus(user);
    // A burst of identical events (the same extension state again and again) sends nothing new.
    const QString state = QStringLiteral("%1 %2 %3 %4").arg(jabber).arg(phone).arg(typing, unread);
    // With statuses 1 and 2, typing and nothing unread, the state is "1 2 1 false". An extension
    // not yet recorded gives an empty string, which matches no state, so its first update is sent.
    if (!full && m_sidePanelStates.value(ext) == state)
        return;
    m_sidePanelStates.insert(ext, state);
    if (full) {
        ExecJS(QStringLiteral("updateUser(%1, %2, %3, %4, %5, %6, %7, 0, %8)")
                   .arg(Quoted(ext), Quoted(user->GetName(false)))
                   .arg(jabber)
                   .arg(phone)
                   .arg(Quoted(GridView::GetAvatarPath(user)), Quoted(LastIncomingMessage(ext)), typing, unread));
    } else {
        // Name, avatar and last message go as empty strings, which also saves the settings read
        // that a full update makes.
        ExecJS(QStringLiteral("updateUser(%1, '', %2, %3, '', '', %4, 0, %5)").arg(Quoted(ext)).arg(jabber).arg(phone).arg(typing, unread));
    }
    if (m_webViewSidepanel)
        m_webViewSidepanel->update();
}

void ChatWindow::UpdateSidePanelUsers()
{
    if (!g_pServer)
        return;
    // Full updates skip the comparison with the last state, so every open conversation is sent
    // even if nothing changed.
    for (const QString &ext : m_chatFrames.keys()) {
        if (User *user = g_pServer->FindUser(ext))
            UpdateSidePanelUser(user, true);
    }
}

void ChatWindow::CreateSidePanelGroupChat(const QString &room)
{
    // The entry starts with its unread flag false; a room with unread messages needs
    // UpdateSidePanelGroupChat afterwards, as RenderSidePanel does.
    ExecJS(QStringLiteral("updateUser(%1, %2, 5, 5, '', '', 0, 1, false)").arg(Quoted(room), Quoted(tr("Group Chat"))));
    ExecJS(QStringLiteral("show(%1)").arg(Quoted(room)));
    if (m_webViewSidepanel)
        m_webViewSidepanel->update();
}

void ChatWindow::UpdateSidePanelGroupChat(const QString &room)
{
    // Letter case is ignored here, so a pending "Sales_Room" marks the room "sales_room".
    const bool unread = m_pendingList.contains(room, Qt::CaseInsensitive);
    ExecJS(QStringLiteral("updateUser(%1, '', 0, 0, '', '', 0, 1, %2)")
               .arg(Quoted(room), unread ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_webViewSidepanel)
        m_webViewSidepanel->update();
}

void ChatWindow::UpdateSidePanelSelection()
{
    const QString ext = CurrentChatExt();
    const QString room = CurrentRoom();
    // With neither a chat nor a room current, the page's selection is left as it is.
    if (!ext.isEmpty())
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(ext)));
    else if (!room.isEmpty())
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(room)));
}

void ChatWindow::UpdateTypingIcons()
{
    // Acts on the chat tabs, not on the side panel. Frames whose extension is not in the typing
    // list get false, which ends an earlier mark.
    for (ChatFrame *frame : qAsConst(m_chatFrames))
        frame->ShowTypingWidget(m_typingList.contains(frame->GetExtension()));
}

void ChatWindow::SearchQueryChanged(QString query)
{
    query = NormalizeUnicode(query);
    // Everything is hidden first and the matches shown after. These scripts share one batch, so
    // the page goes from the old list to the new one in a single call.
    HideSidePanelUsers();
    if (!query.isEmpty()) {
        ExecJS(QStringLiteral("unselect()"));
        if (g_pServer) {
            for (User *user : g_pServer->GetUsers()) {
                if (user->IsOurUser())
                    continue;
                // A match anywhere in the name, alias or extension is enough: "10" finds extension
                // 2104. Users without an open tab are searched too, group chats are not.
                if (user->GetQuarnexName(true).contains(query, Qt::CaseInsensitive) ||
                    user->GetAlias(true).contains(query, Qt::CaseInsensitive) ||
                    user->GetExtension().contains(query, Qt::CaseInsensitive))
                    ExecJS(QStringLiteral("show(%1)").arg(Quoted(user->GetExtension())));
            }
        }
        SortSidePanelUsers();
        return;
    }
    // An empty query goes back to the open conversations and selects the current one again,
    // undoing the unselect of a search.
    for (const QString &ext : m_chatFrames.keys())
        ExecJS(QStringLiteral("show(%1)").arg(Quoted(ext)));
    for (const QString &room : m_mucFrames.keys())
        ExecJS(QStringLiteral("show(%1)").arg(Quoted(room)));
    UpdateSidePanelSelection();
}

void ChatWindow::toggleSideBar(bool bShowEvent)
{
    if (bShowEvent && g_startupUpdateCompleted)
        return;
    if (bShowEvent)
        g_startupUpdateCompleted = true;
    widget_3->show();
    const QByteArray state = GetSettingsValue(QStringLiteral("chat_spliter_size")).toByteArray();
    if (!state.isEmpty())
        m_splitter->restoreState(state);
    QList<int> sizes = m_splitter->sizes();
    // Without a saved state, a total of 900 is split into 180 and 720. A saved state with the left
    // side at 0 gives 47 and 853; one with 47 or more is kept. qMax stops the right side going
    // negative when the window is narrower than the panel.
    if (sizes.size() == 2 && (sizes.at(0) < 47 || state.isEmpty())) {
        const int total = sizes.at(0) + sizes.at(1);
        const int left = state.isEmpty() ? 180 : 47;
        m_splitter->setSizes({left, qMax(0, total - left)});
    }
    m_tabWidget->setStyleSheet(
        QStringLiteral("QTabWidget::pane { background-color: white; padding-right: 3px; padding-bottom: 1px;}\n"
                       "QTabWidget::tab-bar, QTabBar::tab { height: 0px; margin: 0px; padding: 0px; }"));
    // Must follow the sizing, because it decides by the panel's width.
    UpdateSearchWidget();
    UpdateTypingIcons();
}

void ChatWindow::splitterMoved(int pos, int index)
{
    Q_UNUSED(index)
    if (pos != 0) {
        // Saved only for positions other than 0, so dragging the panel shut does not overwrite the
        // last open size, which toggleSideBar then restores.
        SetSettingsValue(QStringLiteral("chat_spliter_size"), m_splitter->saveState());
        UpdateSearchWidget();
    } else {
        SetSettingsValue(QStringLiteral("enabled_chat_sidepanel"), 0);
        toggleSideBar(false);
    }
}

void ChatWindow::UpdateSearchWidget()
{
    // The limit is one above the narrow width of 47 that toggleSideBar sets, so at that width the
    // search box is hidden. Its text is cleared as well, since ShowSidepanelUser and
    // RenderSidePanel would otherwise go on filtering by a query nobody can see.
    if (widget_3->width() >= 48) {
        widgetSearch->show();
    } else {
        widgetSearch->hide();
        txtUserSearch->clear();
    }
}

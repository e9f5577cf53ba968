/*
 * Ties the tabbed chat window to the application and the chat server: it counts towards the badge
 * while it lives, and the server's signals are routed to its update methods. ConnectSignals needs
 * g_pServer to exist, and the presence and appearance handlers turn an extension into the matching
 * update call.
 */
#include "ui/chatwindow.h"

#include "core/application.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

ChatWindow *g_pChatWindow = nullptr;

ChatWindow::ChatWindow(QWidget *parent)
    : QWidget(parent)
{
    g_pChatWindow = this;
    if (gApp)
        gApp->AddBadgeCounter(this);
}

ChatWindow::~ChatWindow()
{
    // Pairs with AddBadgeCounter in the constructor, so the application does not keep a pointer to
    // a destroyed counter.
    if (gApp)
        gApp->RemoveBadgeCounter(this);
    if (g_pChatWindow == this)
        g_pChatWindow = nullptr;
}

void ChatWindow::ConnectSignals()
{
    // Without a server nothing is connected, so the call has to be repeated once there is one;
    // Qt::UniqueConnection keeps repeats from running a slot twice.
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::userChanged, this, &ChatWindow::OnUserChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::userAppearanceChanged, this, &ChatWindow::OnUserAppearanceChanged,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::usersChanged, this, &ChatWindow::UpdateSidePanelUsers, Qt::UniqueConnection);
    connect(g_pServer, &Server::nudgeReceived, this, &ChatWindow::onNudgeReceived, Qt::UniqueConnection);
}

void ChatWindow::OnUserChanged(const QString &extension)
{
    UpdateUserState(extension, true);
}

void ChatWindow::OnUserAppearanceChanged(const QString &extension)
{
    if (g_pServer)
        UpdateSidePanelUser(g_pServer->FindUser(extension), true);
}

void ChatWindow::ShowFirstPendingNotification()
{
}

void ChatWindow::CloseChatWindows()
{
}

void ChatWindow::onStartup()
{
    show();
    hide();
}

// The side panel and the conversation tabs come with the chat windows; until
// then the window follows the session without showing anything.
void ChatWindow::UpdateSidePanelUser(User *user, bool full)
{
    Q_UNUSED(user)
    Q_UNUSED(full)
}

void ChatWindow::UpdateSidePanelUsers()
{
}

void ChatWindow::UpdateUserState(const QString &extension, bool update)
{
    Q_UNUSED(extension)
    Q_UNUSED(update)
}

QString ChatWindow::GetName(const QString &extension) const
{
    // Without a server the bare extension serves as the name.
    return g_pServer ? g_pServer->GetChatName(extension) : extension;
}

void ChatWindow::onNudgeReceived(QString extension)
{
    Q_UNUSED(extension)
}

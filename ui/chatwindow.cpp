#include "ui/chatwindow.h"

#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"

ChatWindow *g_pChatWindow = nullptr;

ChatWindow::ChatWindow(QWidget *parent)
    : QWidget(parent)
{
    g_pChatWindow = this;
}

ChatWindow::~ChatWindow()
{
    if (g_pChatWindow == this)
        g_pChatWindow = nullptr;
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

void ChatWindow::UpdateSidePanelUser(User *user, bool full)
{
    if (!user)
        return;
    m_calls.append(QStringLiteral("UpdateSidePanelUser(%1,%2)").arg(user->GetExtension()).arg(full ? 1 : 0));
}

void ChatWindow::UpdateSidePanelUsers()
{
    m_calls.append(QStringLiteral("UpdateSidePanelUsers"));
}

void ChatWindow::UpdateUserState(const QString &extension, bool update)
{
    Q_UNUSED(update)
    m_calls.append(QStringLiteral("UpdateUserState(%1)").arg(extension));
}

QString ChatWindow::GetName(const QString &extension) const
{
    return g_pServer ? g_pServer->GetName(extension) : extension;
}

void ChatWindow::onNudgeReceived(QString extension)
{
    m_nudges.append(extension);
}

#include "ui/preferences/chatpage.h"

// Qt
#include <QVBoxLayout>

ChatPage::ChatPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_chat"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
}

ChatPage::~ChatPage() = default;

void ChatPage::SaveAutoAway()
{
}

void ChatPage::SaveChatHistory()
{
}

void ChatPage::SaveStatusAndSeenMessages()
{
}

void ChatPage::SetupIdleTimer()
{
}

void ChatPage::SaveDownloadFolder()
{
}

void ChatPage::SaveSidePanel()
{
}

#include "ui/chatwindow.h"

ChatWindow *g_pChatWindow = nullptr;

ChatWindow::ChatWindow(QWidget *parent)
    : QWidget(parent)
{
    g_pChatWindow = this;
}

ChatWindow::~ChatWindow() = default;

void ChatWindow::onStartup()
{
    show();
    hide();
}

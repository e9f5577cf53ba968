#include "ui/chathistorydialog.h"

ChatHistoryDialog *g_pChatHistoryWindow = nullptr;

ChatHistoryDialog::ChatHistoryDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pChatHistoryWindow = this;
}

ChatHistoryDialog::~ChatHistoryDialog() = default;

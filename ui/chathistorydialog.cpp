#include "ui/chathistorydialog.h"

#include "core/settings.h"

ChatHistoryDialog *g_pChatHistoryWindow = nullptr;
bool ChatHistoryDialog::bSaveChatHistory = true;

ChatHistoryDialog::ChatHistoryDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pChatHistoryWindow = this;
    bSaveChatHistory = GetSettingsValue(QStringLiteral("save_chat_history"), 1).toInt() == 1;
}

ChatHistoryDialog::~ChatHistoryDialog() = default;

// The viewer comes with the history windows; until then no history is shown.
bool ChatHistoryDialog::SelectUser(const QString &extension)
{
    Q_UNUSED(extension)
    return false;
}

bool ChatHistoryDialog::SelectMUC(const QString &historyNumber)
{
    Q_UNUSED(historyNumber)
    return false;
}

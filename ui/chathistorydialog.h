#pragma once

// Qt
#include <QDialog>

/// The chat-history window.
class ChatHistoryDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ChatHistoryDialog(QWidget *parent = nullptr);
    ~ChatHistoryDialog() override;

    /// Whether chat history is recorded: the global "save_chat_history" (default 1) is 1.
    static bool bSaveChatHistory;
    /// Shows the history of the extension; false when it has none.
    bool SelectUser(const QString &extension);
    /// Shows the group-chat history file of the number; false when there is none.
    bool SelectMUC(const QString &historyNumber);
};

extern ChatHistoryDialog *g_pChatHistoryWindow;

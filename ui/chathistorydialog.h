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
};

extern ChatHistoryDialog *g_pChatHistoryWindow;

#pragma once

// Qt
#include <QWidget>

/// The tabbed chat window.
class ChatWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit ChatWindow(QWidget *parent = nullptr);
    ~ChatWindow() override;

    /// Shows and hides the window at once, so its native window exists early.
    void onStartup();
    /// Chat notifications not yet seen.
    int GetPendingNotifications() const { return m_pendingNotifications; }

private:
    int m_pendingNotifications = 0;
};

extern ChatWindow *g_pChatWindow;

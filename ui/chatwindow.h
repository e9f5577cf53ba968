#pragma once

#include "core/badgecounter.h"

// Qt
#include <QString>
#include <QWidget>

class User;

/// The tabbed chat window.
class ChatWindow final : public QWidget, public BadgeCounter
{
    Q_OBJECT

public:
    explicit ChatWindow(QWidget *parent = nullptr);
    ~ChatWindow() override;

    /// Shows and hides the window at once, so its native window exists early.
    void onStartup();
    /// Chat notifications not yet seen.
    int GetPendingNotifications() const { return m_pendingNotifications; }
    /// The unseen chat notifications on the application's badge.
    int BadgeCount() const override { return m_pendingNotifications; }
    /// Opens the first conversation with unread messages; nothing when there is none.
    void ShowFirstPendingNotification();
    /// Removes every conversation tab (a login with another server or e-mail).
    static void CloseChatWindows();

    /// Pushes one user into the side panel: with full the whole row, else the presence only.
    void UpdateSidePanelUser(User *user, bool full);
    /// Refreshes the side-panel entries of all users with chats.
    void UpdateSidePanelUsers();
    /// Refreshes the user's presence icon on its chat tab.
    void UpdateUserState(const QString &extension, bool update);
    /// Display name of an extension for chat texts (with the agent's name for the agent role).
    QString GetName(const QString &extension) const;

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    /// A chat nudge from a user.
    void onNudgeReceived(QString extension);

private:
    void OnUserChanged(const QString &extension);
    void OnUserAppearanceChanged(const QString &extension);

    int m_pendingNotifications = 0;
};

extern ChatWindow *g_pChatWindow;

#pragma once

// Qt
#include <QWidget>

/// The Chat page: auto-away, history, status and seen messages, the chat font, the download folder and the side panel.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class ChatPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit ChatPage(QWidget *parent = nullptr);
    ~ChatPage() override;

    /// Writes "auto_away_in".
    void SaveAutoAway();
    /// Writes "save_chat_history", with the question the dialog may ask while saving.
    void SaveChatHistory();
    /// Writes "show_status_messages_in_chat" and "send_seen_messages_in_chat".
    void SaveStatusAndSeenMessages();
    /// The contacts panel's idle timer.
    void SetupIdleTimer();
    /// Writes "download_folder".
    void SaveDownloadFolder();
    /// Writes "enabled_chat_sidepanel".
    void SaveSidePanel();

private:
};

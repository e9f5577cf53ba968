#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

/// The Chat page: automatic Away after idle minutes, status and "seen"
/// messages in chats, the folder for received files, the chat font, and
/// whether chat history is saved. The preferences dialog runs its saving
/// steps in the dialog's fixed order.
class ChatPage final : public QWidget
{
    Q_OBJECT

public:
    explicit ChatPage(QWidget *parent = nullptr);
    ~ChatPage() override;

    /// Writes "auto_away_in": the minutes, or the text "0" when switched off.
    void SaveAutoAway();
    /// Writes "save_chat_history" and its mirrors; switching saving off while
    /// logged in offers to delete the stored history.
    void SaveChatHistory();
    /// Writes "show_status_messages_in_chat" and "send_seen_messages_in_chat".
    void SaveStatusAndSeenMessages();
    /// Restarts the contacts panel's idle check with the stored minutes.
    void SetupIdleTimer();
    /// Writes "download_folder".
    void SaveDownloadFolder();
    /// Writes "enabled_chat_sidepanel" back.
    void SaveSidePanel();

public slots:
    void onAutoAwayClicked();
    void onAutoAwayMinutesChange(int minutes);
    void onSaveFilesFolderClicked(int index);
    void onChangeChatFont();

private:
    QCheckBox *m_autoAway = nullptr;
    QSpinBox *m_autoAwayMinutes = nullptr;
    QLabel *m_minuteLabel = nullptr;
    QCheckBox *m_statusMessages = nullptr;
    QCheckBox *m_seenMessages = nullptr;
    QComboBox *m_saveFolder = nullptr;
    QPushButton *m_changeFont = nullptr;
    QComboBox *m_tabsDisplay = nullptr;
    QCheckBox *m_saveHistory = nullptr;
};

#pragma once

#include "core/xmpp/roomreplayfilter.h"
#include "ui/chat/basechatframe.h"

// Qt
#include <QDateTime>
#include <QStringList>

class JabberClient;
class QAction;
class QDropEvent;
class QLabel;
class QMenu;
class QSplitter;
class QTaveloLabel;
class WebView;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

/// The form of a group-chat tab: participants above the conversation, the
/// message input below it.
struct Ui_MUCFrame {
    QSplitter *splitter = nullptr;
    QWidget *widgetParticipants = nullptr;
    QLabel *label = nullptr;
    QWidget *line = nullptr;
    QTreeWidget *treeParticipants = nullptr;
    QWidget *widgetConversation = nullptr;
    WebView *webView = nullptr;
    QWidget *widgetInput = nullptr;
    QTextEdit *txtMessage = nullptr;
    QTaveloLabel *lblEmoji = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};

/// A group-chat tab of the chat window: one room of the group-chat service.
/// It shows the room's participants (kept from the room's presences and
/// lists), the conversation grouped by sender with status lines for joins,
/// departures, kicks, bans and refusals, and sends what the user types to the
/// room. Every message and status line goes to the tab's history file, every
/// message to the search table. The tab reaches the chat engine only by
/// queued invocations and hears the room through the engine's handlers.
class MUCFrame final : public BaseChatFrame
{
    Q_OBJECT

public:
    /// Participant flags of a room presence.
    enum ParticipantFlag : int {
        FlagSelf = 0x10000,
        FlagNickChanged = 0x20000,
        FlagKicked = 0x40000,
        FlagBanned = 0x80000,
    };
    /// Room roles as the chat engine reports them.
    enum Role : int { RoleNone = 0, RoleVisitor = 1, RoleParticipant = 2, RoleModerator = 3 };
    /// The presence value of an occupant who left.
    static constexpr int kPresenceUnavailable = 5;

    explicit MUCFrame(const QString &room, QWidget *parent = nullptr);
    ~MUCFrame() override;

    /// The room name, the chat window's key for the tab.
    QString GetName() const { return m_room; }
    void SetFocusOnMessageField();
    /// A message of the room from the occupant with this nickname; sent is
    /// when it was sent (UTC) for a message the room replays at a join,
    /// invalid for one that comes as it is sent. A replay shows the time it
    /// was sent, and one this tab showed already is not shown again.
    void AppendIncomingMessage(const QString &message, const QString &sender, const QDateTime &sent = QDateTime());
    /// Adds the text (an emoji picked) to the end of the message field; sends nothing.
    void AppendOutgoingMessage(const QString &text);
    /// Applies the chat font settings and the style variant to the page.
    void UpdateStyle();
    QTextEdit *inputTextBox() override;

    /// The directory user's presence changed: refreshes the participant's icon.
    void UpdatePresence(const QString &ext);
    bool IsParticipantsListVisible() const;
    void ShowParticipantsList(bool show);
    /// The participant keys (nicknames) in list order.
    QStringList GetParticipants() const;
    /// The chat connection was lost: field disabled, out of the room, icons offline.
    void OnDisconnectedFromJabber();

    /// The directory name of the extension, or the identifier itself.
    static QString GetNickname(const QString &id);

    bool IsPageReady() const { return m_pageLoaded; }
    bool IsModerator() const { return m_moderator; }
    WebView *webView() const { return ui.webView; }
    QTreeWidget *participantsList() const { return ui.treeParticipants; }
    QMenu *participantMenu() const { return m_menu; }
    QString historyFile() const { return m_historyFile; }

    /// When the user's own participant entry was first written (seconds since
    /// 1970); 0 while the user is not in the room.
    uint m_joinedAt = 0;
    /// When the tab was built (seconds since 1970); names its history file.
    uint m_historyNumber = 0;

public slots:
    void UpdateInputTextFieldHeight();
    void handleMucParticipantPresence(QString room, QString nick, QString newNick, QString actor, int flags, int role,
                                      int presence);
    void handleMucInviteDeclined(QString room, QString user);
    void handleMucParticipants(QString room, QStringList participants, int role);
    void handleMucStatusMessage(QString room, QString text);
    void handleMucModeratorsList(QString room, QStringList moderators);
    void sendMessage();
    void webViewLayoutCompleted(bool ok);
    void customContextMenuRequested(QPoint pos);
    void onKickUser();
    void onBanUser();
    void onCallUser();
    void refreshParticipants();
    void onEmoji();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// Shows a message (kind 0 incoming, 1 outgoing) with its time; the
    /// chat history writer has it already.
    void ShowMessage(const QString &sender, const QString &message, int kind, QString time);
    /// Fills a message fragment's time and text and adds it to the page (to
    /// the last block when next).
    void RunBlock(QString block, bool next, const QString &time, const QString &message);
    /// Records a status line and shows it (once the page is ready).
    void AppendStatusMessage(const QString &text);
    void ShowStatusMessage(const QString &text, const QString &time);
    void RunScript(const QString &script);
    bool ChatRunning() const;
    void Invoke(const char *slot, const QString &first, const QString &second = QString());

    QTreeWidgetItem *FindParticipant(const QString &key) const;
    QString FindSelectedParticipant() const;
    QString FindSelectedExtension() const;
    QTreeWidgetItem *UpdateParticipant(QString key, int presence, int role, const QString &newKey);
    void RemoveParticipant(const QString &key);
    void KickOrBan(const char *slot);
    void DropUsers(QDropEvent *event);

    Ui_MUCFrame ui;
    QString m_room;
    QString m_ownName;
    QString m_ownExtension;
    JabberClient *m_pJabberClient = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actionKick = nullptr;
    QAction *m_actionBan = nullptr;
    QAction *m_actionCall = nullptr;
    bool m_moderator = false;
    QString m_lastIncomingSender;
    /// What came before the page was ready, in order, with its time.
    struct Pending {
        bool status;
        QString sender;
        QString text;
        QString time;
    };
    QList<Pending> m_waiting;
    static constexpr int kMaxWaiting = 500;
    /// The messages this tab showed, for the room's replays.
    RoomReplayFilter m_replays;
    void Wait(const Pending &entry);
};

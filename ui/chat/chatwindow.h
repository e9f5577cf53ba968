#pragma once

#include "core/base/badgecounter.h"
#include "ui/common/webchannelwrapper.h"

// Qt
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// std
#include <functional>

class ChatFrame;
class JabberClient;
class MUCFrame;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTaveloLabel;
class WebView;
class QVBoxLayout;
class QWidget;
class User;
class BaseChatFrame;

/// The program's one chat window: a tab per one-to-one conversation and per
/// group chat, a header of actions, and at its left the side panel page that
/// lists the conversations in place of the tab bar. It turns the chat
/// engine's reports into tabs, page content, unread marks and notices.
class ChatWindow final : public QDialog, public BadgeCounter
{
    Q_OBJECT

public:
    explicit ChatWindow(QWidget *parent = nullptr);
    ~ChatWindow() override;

    /// Emoji codes and emoticons to image paths relative to the chat style.
    static QHash<QString, QString> m_emoticons;
    static QHash<QString, QString> m_emoji;
    static void SetupEmoticons();

    /// Shows and hides the window at once, so its native window exists early.
    void onStartup();
    int chatWindows() const;
    /// Chat notifications not yet seen.
    int GetPendingNotifications() const { return m_pendingList.size(); }
    QStringList GetPendingUsersNotifications() const { return m_pendingList; }
    int BadgeCount() const override { return m_pendingList.size(); }
    QStringList GetTypingList() const { return m_typingList; }
    /// Opens the first conversation with unread messages; nothing when there is none.
    void ShowFirstPendingNotification();
    /// Shows the window restored from a minimised state, activated and on top.
    void BringToFront();
    /// The group-chat room of a department: "dazaduduzavuz_<tenant code>_<department>".
    static QString DepartmentRoomName(const QString &tenantCode, const QString &department);
    /// Removes every conversation tab (a login with another server or e-mail).
    static void CloseChatWindows();

    bool SelectConversation(const QString &key, bool sendFile);
    int FindChatTabIndex(const QString &ext) const;
    int FindMUCTabIndex(const QString &room) const;
    ChatFrame *FindChatFrame(const QString &ext) const { return m_chatFrames.value(ext); }
    MUCFrame *FindMUCFrame(const QString &room) const { return m_mucFrames.value(room); }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    /// The side panel's web view, made (and its page loaded) when the window
    /// is first shown, or now.
    WebView *sidePanel();
    void SetCloseButtonTooltips();
    /// Display name of an extension for chat texts (with the agent's name for the agent role).
    QString GetName(const QString &extension) const;

    /// Refreshes the user's presence icon on its chat tab (and in group participant lists).
    void UpdateUserState(const QString &extension, bool alsoGroups);
    void SetTabIcon(const QString &ext, const QString &iconPath);
    void SetMUCTabIcon(const QString &room, const QString &iconPath);
    QString TabIcon(int index) const;

    void SetSendFileExt(const QString &ext);
    void SetChatState(const QString &ext, const int &state) const;
    int GetChatState(const QString &ext) const { return m_remoteChatStates.value(ext, 0); }
    void ResetUserPresence();
    void SendNudge(const QString &ext);
    void DisableMUCWindows();
    /// The nudge limit's clock, shared with the contacts panel.
    QElapsedTimer &NudgeTimer() { return m_nudgeTimer; }
    /// Whether a nudge may go now (none sent yet, or 30 001 ms since the last).
    bool NudgeAllowed() const;

    // Side panel.
    /// Runs a script in the side panel's page: the scripts of one pass of the
    /// event loop go in one call. Before the page has loaded, the state
    /// scripts are dropped (the page gets the whole state once loaded) and
    /// the latest few actions kept.
    void ExecJS(QString script);
    void PopulateSidepanel();
    void ClearSidePanelUsers();
    void SortSidePanelUsers();
    void HideSidePanelUsers();
    void ShowSidepanelUser(const QString &ext);
    /// Pushes one user into the side panel: with full the whole row, else the presence only.
    void UpdateSidePanelUser(User *user, bool full);
    /// Refreshes the side-panel entries of all users with chats.
    void UpdateSidePanelUsers();
    void UpdateSidePanelGroupChat(const QString &room);
    void CreateSidePanelGroupChat(const QString &room);
    void UpdateSidePanelSelection();
    void UpdateTypingIcons();
    void toggleSideBar(bool bShowEvent);

    /// "..." shortening of a notice text (at most 100 characters, cut at a blank).
    static QString ShortenNotice(const QString &text);
    /// Whether this window is the active one (tests replace the test).
    static void SetActiveTest(std::function<bool(const ChatWindow *)> test);
    bool IsActive() const;

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    void tabChanged(int index);
    void tabCloseRequested(int index);
    void onCloseChatShortcutActivated();
    void onHistoryClicked();
    void onParticipantsClicked();
    void onDirectoryClicked();
    void onEmojiClicked(QString text);
    void onWindowActivateTimer();
    void updateFonts();
    void onSendFileTimer();
    void makeWindowActive();

    // Chat traffic.
    void newMessageSessionStarted(QString ext, bool activate);
    void messageReceived(QString ext, QString message);
    void mucMessageReceived(QString room, QString message, QString nick, QDateTime sent = QDateTime());
    void handleChatState(QString ext, int state);
    void handleMessageDelivery(const QString &ext, int receipt);
    void handleMessageNotDelivered(const QString &ext);

    // Group chats, nudges, file offers, calls.
    void handleMucInvitation(QString nick, QString room);
    void mucRoomCreated(QString name);
    void ftRequest(QString sid, QString ext, QString file, long size);
    void ftDisplayErrorMessage(QString text);
    void ftOfferRefused(const QString &ext, const QString &file, int reason, qint64 size);
    /// A chat nudge from a user.
    void onNudgeReceived(QString from);
    void onCallClicked();
    void onAddUsers();
    void onSendFileClicked();
    void onSendNudgeClicked();

    // Side panel bridge.
    void StartChat(QString ext, bool isMUC);
    void CloseChat(QString ext, bool isMUC);
    void Navigate(QString ext, bool isMUC);
    void Debug(QString text);
    void SearchQueryChanged(QString query);
    void splitterMoved(int pos, int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();
    /// Makes the side panel's web view and loads its page (once).
    void EnsureSidePanel();
    /// The page has loaded (or failed): it gets the window's state, then the kept actions.
    void OnSidePanelLoaded(bool ok);
    /// Puts the window's state into the side panel's page as a whole.
    void RenderSidePanel();
    /// Runs the scripts of this pass of the event loop in one call.
    void FlushSidePanel();
    void ConnectEngine();
    bool IsEngineRunning() const;
    BaseChatFrame *CurrentFrame() const;
    QString CurrentChatExt() const;
    QString CurrentRoom() const;
    ChatFrame *OpenChatTab(const QString &ext);
    MUCFrame *OpenMUCTab(const QString &room);
    /// Calls a group chat's participants together, in the room and on the phone the user picks.
    void CallParticipants(const QStringList &participants);
    QString GroupTitle(const QString &room) const;
    void MarkUnread(const QString &ext, bool typingTest);
    /// Unread mark and dock alert of something that came from ext; whether to notify.
    bool MarkIncoming(const QString &ext);
    bool ShouldNotify(bool current) const;
    void UpdateMainWindowIcon();
    void UpdateSearchWidget();
    void UpdateParticipantsLabel(MUCFrame *frame);
    void Alert();

    // Form.
    QWidget *widget = nullptr;
    QLabel *lblChat = nullptr;
    QLabel *lblCurrentUser = nullptr;
    QTaveloLabel *lblCall = nullptr;
    QTaveloLabel *lblAddUsers = nullptr;
    QTaveloLabel *lblSendFile = nullptr;
    QTaveloLabel *lblSendNudge = nullptr;
    QTaveloLabel *lblHistory = nullptr;
    QTaveloLabel *lblParticipants = nullptr;
    QTaveloLabel *lblVideoCall = nullptr;
    QList<QLabel *> m_hiddenLabels;
    QLabel *lblShareScreen = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *widget_3 = nullptr;
    QWidget *widgetSearch = nullptr;
    QLineEdit *txtUserSearch = nullptr;
    WebView *m_webViewSidepanel = nullptr;
    QWidget *widget_2 = nullptr;
    QLabel *lblDragInfo = nullptr;
    QTabWidget *m_tabWidget = nullptr;

    QHash<QString, ChatFrame *> m_chatFrames;
    QHash<QString, MUCFrame *> m_mucFrames;
    QHash<QString, int> m_remoteChatStates;
    JabberClient *m_pJabberClient = nullptr;
    QStringList m_pendingList;
    QStringList m_typingList;
    QString m_sendFileExt;
    QElapsedTimer m_nudgeTimer;
    /// When each colleague's file offers were last heard: a burst of offers
    /// is told once (a notification and a sound for the first).
    QHash<QString, QElapsedTimer> m_offerNotices;
    WebChannelWrapper m_sidePanelBridge;
    bool m_videoClick = false;
    // The side panel: where its view goes, the scripts of this pass, the
    // actions asked for before its page had loaded.
    QVBoxLayout *m_sidePanelColumn = nullptr;
    QStringList m_sidePanelBatch;
    bool m_sidePanelFlushPosted = false;
    QStringList m_sidePanelActions;
    bool m_sidePanelLoaded = false;
    /// What the side panel last showed of each person's presence, phone,
    /// typing and unread marks: an update that changes none of them is not sent.
    QHash<QString, QString> m_sidePanelStates;
    bool m_sessionConnected = false;
};

extern ChatWindow *g_pChatWindow;

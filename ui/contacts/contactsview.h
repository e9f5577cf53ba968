#pragma once

#include "core/base/badgecounter.h"
#include "core/qnproxy/recent.h"
#include "ui/contacts/contactsviewform.h"

// Qt
#include <QHash>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

// std
#include <memory>
#include <vector>

class QAction;
class QElapsedTimer;
class QLabel;
class QActionGroup;
class QMovie;
class QPushButton;
class GridView;
class QTaveloTreeItem;
class WebView;
class QTaveloTreeWidget;
class QTreeWidget;
class QTreeWidgetItem;
class User;
struct Contact;

/// The contacts page: the directory, favourites, contacts and recent calls
/// with live presence, the search and the filters, the own presence, and
/// the actions on a person.
class ContactsView final : public QWidget, public BadgeCounter
{
    Q_OBJECT

public:
    explicit ContactsView(QWidget *parent = nullptr);
    ~ContactsView() override;

    const ContactsViewForm &form() const { return *ui; }

    // Frame
    /// Prepares the panel for the logged-in user.
    void OnLoginFinished();
    /// Empties what the log-in filled.
    void OnLogout();
    /// Applies changed preferences.
    void OnSettingsChanged();
    /// The camera module and an open camera window follow "videophone_camera_url".
    void UpdateCameraModule();
    void UpdateListViewSize();
    /// The row painter shows or hides the users' numbers ("display_user_numbers_in_listview").
    void SetDisplayNumbers(bool show);
    void RepaintLists();
    void UpdateGridModeSettings();
    void UpdateViewModeActions() {}
    void unfocusSearchBox();
    /// Shows or hides the controls of features the PBX switched off.
    void disableFeaturesOnLogin();
    /// Connects the page to the engines it shows (start-up calls it once they all exist).
    void ConnectSignals();

    // Users, favourites and departments
    void HideOfflineUsers();
    void UpdateUsers();
    void UpdateFavorites();
    void UpdateUser(const QString &extension, bool resort);
    void InsertUser(const QString &extension, bool favorites);
    void RemoveUser(const QString &extension);
    void UpdateUserTooltip(QTaveloTreeItem *item, User *user);
    void SortUsers();
    void SortFavorites();
    void ShowUsersView(bool show);
    void UpdateDepartments(bool reload);
    bool IsGridViewActive() const;
    QTreeWidget *FindSelectedTree() const;
    QTaveloTreeItem *FindSelectedTreeItem(bool first) const;
    User *FindSelectedUser() const;
    void showDirectory();
    /// Whether a user passes the filters of a list (the department filter only in the users list).
    bool PassesFilters(const User *user, bool usersList) const;
    /// The normalised search text; empty while the search strip is hidden.
    QString SearchText() const;

    // Contact lists
    /// The contact lists and the favourites.
    void UpdateContacts();
    /// The contact lists alone.
    void UpdateContactLists();
    /// A store of more contacts than this fills its lists in steps: the
    /// search waits for a pause in the typing and the lists out of view
    /// follow later (see FillContactLists).
    static constexpr int kContactRowsFilledAtOnce = 5000;
    static constexpr int kContactSearchDelayMs = 150;
    /// Runs a search that waits for the typing to pause now.
    void FlushContactSearch();

    // Own presence
    void SetJabberStatus(int status, const QString &text);
    int GetOurJabberStatus() const;
    QString JabberStatusText() const { return m_jabberStatusText; }
    void SetName();
    void UpdatePersonalMessage();
    void SetAvatar(QPixmap &picture);
    void SetupIdleTimer();
    QMenu &statusMenu() { return m_statusMenu; }
    QTimer &idleTimer() { return m_idleTimer; }

    // Agent strip
    /// Redraws the strip from the own agent; hide hides it.
    void UpdateAgentInfo(bool hide);
    void UpdateAgentPauseReasonsMenu();
    QMenu *GetPauseReasonsMenu() { return &m_agentPauseReasons; }
    QMenu &agentMenu() { return m_agentMenu; }
    /// The call window's pause button, at a screen position.
    void PauseAgentRequested(const QPoint &pos);
    /// The pause clock's text: "mm:ss" below an hour, "hh:mm:ss" beyond.
    static QString AgentPauseClock(quint32 seconds);

    // Context menu
    void GridViewContextMenu(const QPoint &point, const QString &text);
    QMenu &contextMenu() { return m_contextMenu; }
    /// The context menu's fixed entries, in menu order (ContactMenuRules::Entry).
    QAction *menuAction(int entry) const { return m_menuActions.value(entry); }
    QMenu *callWithMenu() const { return m_callWithMenu; }
    QMenu *conferenceMenu() const { return m_conferenceMenu; }
    /// Opens the chat with a user.
    void StartChat(User *user);
    /// Opens the chat with the directory user of an extension (the call
    /// centre's agents ask for it); nothing for an unknown extension.
    void StartChatWithExtension(const QString &extension);

    // Recent calls
    /// What the notification label under the name sums up ("notif_type").
    enum NotificationType : int {
        NothingNew = 0,
        UnreadChat = 1,
        MissedCalls = 2,
        NewVoicemail = 3,
        NewFax = 4,
        NewSms = 5,
        SeveralKinds = 6
    };
    /// At most this many calls are kept.
    static constexpr int kMaxRecents = 50;
    /// Rebuilds the records and the lists from the profile store "recents".
    void LoadStoredRecents();
    /// Stores the records and recounts the missed calls.
    void UpdateRecents();
    /// Refills the missed, received and dialed lists under the search.
    void UpdateRecentsTree();
    /// Recomputes the captions taken from the contact store and repaints.
    void RefreshRecents();
    void SetNotificationLabel(const QString &text, int count, int type);
    /// Marks the missed calls the missed list shows as seen.
    void ClearMissedCallsNotificationLabel();
    /// Opens the missed list and marks its calls seen.
    void ShowMissedCalls();
    int GetMissedCalls() const { return m_missedCalls; }
    int BadgeCount() const override { return m_missedCalls; }
    /// Copies of the recent calls, newest first (the panel keeps the records).
    QList<Recent> Recents() const;

    // Module indicators
    void UpdateVoicemailIndicator(int newCount, int oldCount, bool notify);
    int GetVoicemailCount() const { return m_newVoicemails; }
    bool IsNewFaxReceived() const { return m_newFax; }
    void UpdatePhoneDNDState();
    void UpdateFaxModuleIcon(bool newFax);
    void UpdatePhoneModuleIcon();
    /// The phone button's picture and tooltip for the phone's state
    /// (callerIdBlock: 0 none, 1 every call anonymous, 2 the next call).
    static QString PhoneModuleIconFor(bool ready, bool dnd, int callerIdBlock);
    static QString PhoneModuleToolTipFor(const QString &status, bool ready, bool dnd, int callerIdBlock);
    /// The slot button that shows the voicemail module (none when it is not on the bar).
    void updateVoicemailModule(QPushButton *button);
    QPushButton *voicemailModuleButton() const { return m_voicemailButton; }
    QTimer &voicemailTimer() { return m_voicemailTimer; }
    /// Opens the module (ModuleBarManager::Module; -1 the chat history).
    void OpenModule(int module);
    void updatePersonalDialerIcon(const QString &image);
    void updateUpdatesArea();
    QString UpdateNotice() const { return m_updateNotice; }
    void SelectNavigationLabel(QWidget *label);
    void UpdateConferencesMenu(bool single);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

signals:
    void sendSmsToSelectedContact(QString number);

public slots:
    void OnClearSearchBoxClicked();
    void OnNavigationClicked();
    // Users, favourites and departments
    void OnAddRemoveFavorite();
    void SearchTextChanged(const QString &text);
    void onDepartmentSelected();
    void onDepartmentIconClicked();
    // Contact lists
    void updateContactSyncInfoLabel(bool syncing);
    void OnSyncContactsClicked();
    void OnContactsTabChanged(int index);
    void OnSyncInfoClicked();
    // Own presence
    void OnStatusClicked();
    void OnChangePersonalMessageClicked();
    void OnIdleTimer();
    // Context menu and activation
    void treeItemDoubleClicked(QTreeWidgetItem *item, int column);
    void treeItemClicked(QTreeWidgetItem *item, int column);
    void ExecDefaultDblClickAction(QTaveloTreeItem *item, bool ignoreCallIcon);
    void userTreeContextMenuRequested(const QPoint &point);
    void OnContextMenuTimer();
    void OnDropTransferFinished();
    // Call actions
    void OnCall();
    void OnCall(int device, bool video, bool edit);
    void OnCallConferenceClicked();
    void OnPickupCall();
    void OnCopyNumberToClipboard();
    void OnLeaveVoiceMail();
    void OnCallMonitorClicked();
    void OnCallback();
    void OnCallFromAccountClicked();
    void OnStartChatSession();
    // Person actions
    void OnStartMUChatSession();
    void OnChatHistoryClicked();
    void OnSubscribe();
    /// Sends the selected contact's card to colleagues, or by e-mail.
    void OnSendContactVCard(bool byEmail);
    /// Opens the send-fax window for the selected person.
    void OnSendContactFax();
    /// "Send SMS": the SMS window opens on the number the entry carries.
    void OnSendSms(const QAction *entry);
    /// Adds the selected recent call's number as a new contact.
    void OnAddContactToAddressBook();
    void OnAddContactToGoogle();
    void OnSendEmail();
    void OnContactInfo();
    void OnSetAlias();
    void OnBlock();
    void OnHide();
    void OnOpenCRMContact();
    // Agent strip
    void OnAgentPauseTimer();
    void OnAgentStatusClicked();
    void OnAgentLoginClicked();
    void OnAgentPauseReasonClicked();
    void OnAgentUnpauseClicked();
    // Elsewhere in the program
    void OnContactVCardReceived(QString extension, QString contactData);
    /// Files a finished call into the recent calls.
    void InsertNewRecent(const Recent &recent);
    // Recent calls
    void OnMissedLabelClicked();
    void OnRecentsTabChanged(int index);
    void OnClearRecents();
    // Module bar
    void OnModuleLabelClicked();
    void ShowPopupWithOtherModules();
    void OnLabelClicked();
    void OnVoicemailTimer();
    /// Starts the voicemail button's blink from its beginning, for "blink_duration" minutes.
    void RestartVoicemailBlink();
    bool VoicemailBlinkRanOut() const;
    static void SetVoicemailPicture(QPushButton *button, const QString &picture);
    void showVoicemailDialog();
    void showFaxHistoryDialog();
    void updateNewVersionNotification();
    void onNotificationClicked();
    void UpdatePhoneAccounts();

private:
    void BuildContextMenu();
    /// The search strip's bottom line: drawn over the grid only.
    void StyleSearchStrip();
    /// The numbers "Send SMS" offers for the first selected row or the
    /// person: number and label.
    static QList<QPair<QString, QString>> SmsNumbers(const QTaveloTreeItem *row, const User *person);
    /// A question with Yes and No over the panel; any answer but No is a yes.
    bool AskPanel(const QString &question);
    /// The selected directory users (list rows of users, or the grid's selection).
    QList<User *> SelectedUsers() const;
    /// The e-mail addresses of the selection, asking for one of a contact's several.
    QStringList SelectedEmailAddresses();
    void ConnectModuleBar();
    void BuildAgentMenu();
    void ConnectAgentStrip();
    void UpdateAgentDeviceMenu();
    void OnModulesUpdated();
    /// The module a bar button or main-window action stands for; -2 for none.
    int ModuleOfSender() const;
    void BuildStatusMenu();
    void PrepareList(QTreeWidget *list, int painterType, int listType);
    QList<QTaveloTreeWidget *> PeopleLists() const;
    QList<QTreeWidget *> AllLists() const;
    void OnSessionLoginFinished();
    /// The department channels window, from the View menu.
    void OnChannelsClicked();
    void OnDirectoryLoaded(bool reload);
    void OnUserChanged(const QString &extension);
    /// Applies the user changes collected since the last pass (see OnUserChanged).
    void FlushUserChanges();
    void OnUsersChanged();
    void OnContactsLoaded();
    void OnFaxReceived();
    /// Runs the key rules of the event filter; true when the key was consumed.
    bool HandleKey(QObject *watched, QKeyEvent *key);
    /// A click on a module button's cell outside its icon and label opens the module.
    bool HandleModuleCellClick(QObject *watched, QEvent *event);
    void EscapeSearch();

    // Rows
    QTaveloTreeItem *UserRow(User *user);
    /// The user's row when `tree` shows it.
    QTaveloTreeItem *ShownUserRow(const QString &extension) const;
    QTaveloTreeItem *NewUserRow(User *user) const;
    void SyncUserRows();
    void ShowUsersOrEmpty();
    void ShowFavoritesOrEmpty();
    void PlaceRow(QTreeWidget *list, QTaveloTreeItem *item);
    void TakeRow(QTreeWidget *list, QTaveloTreeItem *item);
    void ResortUserOrder();
    /// What chooses the users list's rows: the search (case folded; empty:
    /// the filters), the department choice and the own user (never shown).
    struct UserFilter {
        QString folded;
        QString departments;
        const User *own = nullptr;
    };
    UserFilter CurrentUserFilter(const QString &search) const;
    /// Whether the users list shows a row under the filter.
    bool ShouldShowUser(const QTaveloTreeItem *row, const UserFilter &filter) const;
    /// The users list as the search (or the filters) choose its rows, in order.
    void ShowFilteredUsers(const QString &search);
    /// Many user changes at once: false when the list must be made again instead.
    bool ApplyUserChanges(const QHash<QString, bool> &changes);
    void StoreFavorites();
    /// Whether a user stays out of a list by the filters (departments: the
    /// department choice, DepartmentSelection, for the users list).
    bool IsExcluded(const User *user, bool usersList, const QString &departments) const;
    /// The department the users list is narrowed to ("department_selection_2";
    /// empty: all, also while the directory has no departments).
    QString DepartmentSelection() const;
    bool MatchesSearch(const User *user, const QString &search) const;
    void RebuildContactRows();
    QTreeWidget *ContactList(int index) const;
    bool IsContactListInView(int index) const;
    /// Gives the waiting lists their rows: all of them, or those in view
    /// (the list in view first). Stepped: the rows go in over several passes
    /// of the event loop, each within a frame, and lists already begun go on.
    void ApplyPendingContactLists(bool all, bool stepped);
    /// Puts a waiting list's rows in, all of them or (with a step's clock)
    /// until the step has run its time; true when the list is complete.
    bool FillContactList(int index, const QElapsedTimer *step);
    /// The next step of a stepped refill: the favourites, else the lists.
    void ContinueContactRefill();
    void FillContactLists(const QString &search);
    bool IsSearchActive() const;
    void SetDepartmentIcon(const QString &selection);
    /// The ids and kinds of the selection the call and person actions serve.
    QList<QTaveloTreeItem *> SelectedRows() const;
    void Dial(const QString &number, int device, bool confirm, bool video);
    QTreeWidget *RecentsList(int type) const;
    QLabel *RecentsEmptyLabel(int type) const;
    void ShowRecentsListOrEmpty(int type);
    void DeleteRecents();
    /// Dials a contact's only number; asks for one when it has several.
    void DialContact(const Contact &contact, int device, bool video);
    /// While a synchronisation runs: asks to stop it (true); otherwise false.
    bool AskToStopSyncing();

    ContactsViewForm *ui = nullptr;

    // The users list: one row per directory user, kept in the list's order.
    QHash<QString, QTaveloTreeItem *> m_userRowCache; // every user's row, shown in `tree` or not
    QVector<QTaveloTreeItem *> m_userOrder; // every cached row, in sort order
    bool m_userOrderDirty = true;
    QString m_shownUserSearch; // the search the rows of `tree` were chosen by
    // User changes wait here for one pass of the event loop: a burst of
    // presence or extension-state events moves each row once.
    QHash<QString, bool> m_pendingUserChanges;
    QTimer m_userChangeTimer;
    QHash<QString, QTaveloTreeItem *> m_favoriteRows;
    // The contact lists: two rows per contact (the All list and the source list), in name order.
    struct ContactRows {
        Contact *contact = nullptr;
        QString searchName;
        QTaveloTreeItem *all = nullptr;
        QTaveloTreeItem *source = nullptr;
        QTreeWidget *sourceList = nullptr;
    };
    QVector<ContactRows> m_contactRows;
    // The lists All, Address Book, Google and CRM; the rows each is to show
    // while it waits for its refill (see FillContactLists).
    static constexpr int kContactListCount = 4;
    struct PendingContactList {
        bool stale = false;
        QList<QTreeWidgetItem *> rows;
        int shown = -1; // rows of `rows` already in the list (-1: not begun)
    };
    PendingContactList m_pendingContactLists[kContactListCount];
    QTimer m_contactListTimer;
    QTimer m_contactFillTimer; // the next step of a stepped refill (ContinueContactRefill)
    bool m_favoritesPending = false; // the favourites wait for a step of their own
    QTimer m_contactSearchTimer;
    bool m_deferContactListsOutOfView = false;
    bool m_contactRowsDirty = true;
    QString m_contactFilter;
    QVector<int> m_shownContacts; // indexes into m_contactRows of the rows the lists show

    QStringList m_departments;
    QStringList m_selection; // grid selection
    QMenu m_contextMenu;
    /// The numbers of "Send SMS" when the person has several.
    QMenu m_smsMenu;
    QVector<QAction *> m_menuActions;
    QMenu *m_callWithMenu = nullptr;
    QMenu *m_conferenceMenu = nullptr;
    QMenu *m_sendVCardMenu = nullptr;
    // The presence grid page of the directory, made the first time it is shown.
    WebView *m_gridWebView = nullptr;
    GridView *m_grid = nullptr;
    /// Shows the users of the users list on the grid page (grid mode only).
    void SyncGridWithList();
    /// One user's tile follows the users list (grid mode only).
    void UpdateGridUser(const QString &extension);
    void AddRecentAsContact(int type);
    QList<QAction *> m_mobileActions;
    QList<QMenu *> m_deviceMenus;
    QList<QAction *> m_deviceNumberActions;
    QMenu m_statusMenu;
    QAction *m_statusOnline = nullptr;
    QAction *m_statusBusy = nullptr;
    QAction *m_statusDnd = nullptr;
    QAction *m_statusAway = nullptr;
    QAction *m_statusOffline = nullptr;
    QAction *m_statusPhoneDnd = nullptr;
    QAction *m_statusPersonalInfo = nullptr;
    QMenu m_departmentsMenu;
    QActionGroup *m_departmentsGroup = nullptr;
    QTimer m_idleTimer;
    QMovie *m_syncingMovie = nullptr;
    int m_onlineFilterMode = 2;

    // The recent calls, newest first; the rows of the three lists point at them.
    std::vector<std::unique_ptr<Recent>> m_recents;
    int m_recentsPage = 0; // the page the recents stack showed last
    int m_newVoicemails = 0;
    QPushButton *m_voicemailButton = nullptr;
    QTimer m_voicemailTimer;
    bool m_newFax = false;
    QString m_updateNotice;

    // Agent strip
    QMenu m_agentMenu;
    QMenu m_agentPauseReasons;
    QMenu *m_agentDynamicMenu = nullptr;
    QAction *m_agentCallbackLogin = nullptr;
    QAction *m_agentDynamicLogin = nullptr;
    QAction *m_agentLogoff = nullptr;
    QAction *m_agentPause = nullptr;
    QAction *m_agentUnpause = nullptr;
    QTimer m_agentPauseTimer;
    QMovie *m_agentPauseMovie = nullptr;
    quint32 m_agentPauseStart = 0; // seconds since 1970 when the strip began to show the pause
    int m_missedCalls = 0;
    QString m_jabberStatusText;
};

extern ContactsView *g_pContactsView;

#pragma once

// Qt
#include <QDialog>
#include <QSet>
#include <QTimer>
#include <QTreeWidgetItem>

class Highlighter;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTaveloLabel;
class QPushButton;
class QWidget;

/// The chat-history window: the people with history, their days and the
/// conversation (MESSAGES), the full-text search with its preview (SEARCH),
/// and the options menu that deletes history and repairs the search index.
/// One exists for the whole process (g_pChatHistoryWindow).
class ChatHistoryDialog final : public QDialog
{
    Q_OBJECT

public:
    /// A search result row: its columns "User", "Date" and "Rank" sort by the
    /// numbers they carry, except "User", which sorts by text.
    class SearchTreeItem final : public QTreeWidgetItem
    {
    public:
        using QTreeWidgetItem::QTreeWidgetItem;
        bool operator<(const QTreeWidgetItem &other) const override;
    };

    explicit ChatHistoryDialog(QWidget *parent = nullptr);
    ~ChatHistoryDialog() override;

    /// Follows the session: the person list is rebuilt at the end of every
    /// log-in, and a history that cannot be written is reported.
    void ConnectSignals();

    /// Whether chat history is recorded: the global "save_chat_history"
    /// (default 1) is 1. The history writer's own switch.
    static bool &bSaveChatHistory;
    /// Rebuilds the person list. With reset the history folders are listed
    /// again and the person filter is cleared; without, the filter is applied
    /// to the folders listed by the last reset.
    void LoadUsers(bool reset);
    /// Shows the history of the extension; false when it has none.
    bool SelectUser(const QString &extension);
    /// Shows the group-chat history file of the number; false when there is none.
    bool SelectMUC(const QString &historyNumber);
    /// The options menu's action "Save Chat history on this computer".
    QAction *saveHistoryAction() const { return m_actionSave; }

public slots:
    void userItemSelectionChanged();
    void onSearch();
    void searchItemSelectionChanged();
    void anchorClicked(const QUrl &url);
    void LoadConversationForCurrentDateSelection();
    void OnDelete();
    void OnUpdateSearchIndex();
    void OnToggleSaveHistory();
    void onShowMenu();
    void onSearchUser(const QString &text);
    void onSearchTimer();
    /// Deletes all history of the current server: files, index rows and chat recents.
    void OnDeleteHistory();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    /// The history writer's report that it cannot write: a warning box.
    void ShowHistoryNotWritten(const QString &text);

private:
    void BuildForm();
    void retranslateUi();
    void LoadCurrentUserHistory();
    /// Deletes days of the selected person: all (mode 1) or the selected (mode 0).
    void DeleteDays(int mode);
    /// Whether the folder lists at least one "*.gch" entry.
    static bool HasHistoryFiles(const QString &folder);
    /// The file's content as UTF-8 up to the first NUL, old colours replaced; false when it does not open.
    static bool ReadHistoryFile(const QString &path, QString *text);
    static QString DisplayName();

    // The form.
    QWidget *widgetTop = nullptr;
    QLabel *lblTitle = nullptr;
    QTaveloLabel *lblMenu = nullptr;
    QLabel *lblNoConversations = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tabSearch = nullptr;
    QWidget *tabMessages = nullptr;
    QLineEdit *txtSearch = nullptr;
    QComboBox *cboSearchUser = nullptr;
    QComboBox *cboDate = nullptr;
    QLabel *lblSearchResults = nullptr;
    QTreeWidget *treeSearchResults = nullptr;
    QTextBrowser *txtSearchView = nullptr;
    QWidget *widgetUsers = nullptr;
    QLineEdit *txtSearchUser = nullptr;
    QTreeWidget *treeUsers = nullptr;
    QWidget *widgetMessages = nullptr;
    QLabel *lblDateCaption = nullptr;
    QLabel *lblUserIcon = nullptr;
    QLabel *lblName = nullptr;
    QListWidget *listDate = nullptr;
    QLabel *lblMessagesCaption = nullptr;
    QTextBrowser *txtHistory = nullptr;
    QPushButton *btnClose = nullptr;

    QString m_serverFolder;
    /// Names of the server folder's sub-folders holding history, as the last reset listed them.
    QSet<QString> m_historyFolders;
    Highlighter *m_highlighter = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actionDeleteSelected = nullptr;
    QAction *m_actionDeleteAll = nullptr;
    QAction *m_actionDeleteHistory = nullptr;
    QAction *m_actionUpdateIndex = nullptr;
    QAction *m_actionSave = nullptr;
    QTimer m_searchTimer;
};

extern ChatHistoryDialog *g_pChatHistoryWindow;

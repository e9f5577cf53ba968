#pragma once

// Qt
#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class Agent;
class AgentAlertDialog;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTaveloLabel;
class QTreeWidget;
class QTreeWidgetItem;
class Queue;
class User;

/// The agent's working window: the call-centre queues with their live figures
/// (calls waiting, busy, idle and paused agents, the longest wait) above the
/// agents with their status. Raises an alert when callers wait longer than a
/// threshold, and calls, chats with or shows the card of another agent. Rows
/// point at the call-centre manager's records and go before those records do.
/// Outside the agent role it stays empty.
class AgentModuleDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AgentModuleDialog(QWidget *parent = nullptr);
    ~AgentModuleDialog() override;

    // The live options, from the global "agent_panel_" keys.
    static QStringList VisibleAgents;
    static QStringList VisibleQueues;
    static int AgentDisplayOptions;
    static int QueueDisplayOptions;
    static bool ShowOfflineAgents;
    static int m_MWTThreshold;
    static int m_MWTRefresh;
    static int m_AlertInterval;
    static bool m_bPopupAlert;
    static bool m_bPopupAlertMyQueues;
    /// Reads the statics from the settings store; the timer values are kept at
    /// least 1 (a stored 0 would make a busy timer and an alert on every pass).
    static void LoadSettings();

    /// Opens the panel unless the user closed it (force: always, and from now on again).
    void Show(bool force);
    /// Fills (true) or empties (false) both lists.
    void UpdateAgentsAndQueues(bool loaded);
    /// Recomputes which agents and queues the display options let through.
    void filterAgentsAndQueues();
    /// Rebuilds the agents list.
    void UpdateAgents();
    /// Adds, refreshes or removes one agent's row.
    void UpdateAgent(const QString &agentId, bool resort);
    /// Refreshes the row of the agent logged in on the extension.
    void UpdateAgentByExtension(const QString &extension);
    /// Removes one agent's row (before the agent is destroyed).
    void RemoveAgent(const QString &agentId);
    /// Refreshes one queue's row.
    void UpdateQueue(const QString &name);
    /// Rebuilds the queues list.
    void UpdateQueues();
    /// Runs the settings dialog on a page (0 agents, 1 queues, 2 alerts).
    void ShowSettingsDialog(int page, QWidget *parent);
    /// What an accepted settings dialog changes in the panel.
    void OnSettingsAccepted();

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QTreeWidget *queuesList() const { return m_treeQueues; }
    QTreeWidget *agentsList() const { return m_treeAgents; }
    QLineEdit *queueSearch() const { return m_txtSearchQueues; }
    QLineEdit *agentSearch() const { return m_txtSearchAgents; }
    QLabel *queueCount() const { return m_lblQueueCount; }
    QLabel *agentCount() const { return m_lblAgentCount; }
    AgentAlertDialog *alertDialog() const { return m_AlertDialog; }
    QTimer *mwtTimer() { return &m_MWTTimer; }
    bool isLoaded() const { return m_bLoaded; }
    QSet<QString> filteredAgents() const { return m_FilteredAgents; }

signals:
    /// A chat with the user of this extension is to be opened (the contacts panel starts it).
    void chatRequested(const QString &extension);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void itemDoubleClicked(QTreeWidgetItem *item, int column);
    void onPopupMenuActionClicked();
    void agentsContextMenuRequested(const QPoint &pos);
    void onSearchTextFieldChanged(const QString &text);
    void splitterMoved(int pos, int index);
    void onSettingsClicked();
    void UpdateMWT();
    void resizeColumns();

private:
    void BuildForm();
    void RetranslateUi();
    void UpdateCounters(bool agents);
    void InsertAgent(Agent *agent);
    void updateAgentIcon(Agent *agent);
    void WriteAgentRow(QTreeWidgetItem *row, Agent *agent);
    bool PassesFilter(const Agent *agent) const;
    void UpdateTotalQueueValues(const QList<int> &columns, bool recompute);
    void UpdateQueueMWT(const QString &name, bool updateTotal);
    /// The loaded row of a queue the model holds (and that queue), or null.
    QTreeWidgetItem *QueueRow(const QString &name, const Queue **queue) const;
    QTreeWidgetItem *FindSelectedAgentTreeItem() const;
    User *FindUser(QTreeWidgetItem *row) const;
    void CallOrChat(User *user, bool call);

    QSplitter *m_splitter = nullptr;
    QLabel *m_lblQueueCount = nullptr;
    QLabel *m_lblAgentCount = nullptr;
    QTaveloLabel *m_lblAlerts = nullptr;
    QTaveloLabel *m_lblConfigQueues = nullptr;
    QTaveloLabel *m_lblConfigAgents = nullptr;
    QLineEdit *m_txtSearchQueues = nullptr;
    QLineEdit *m_txtSearchAgents = nullptr;
    QTaveloLabel *m_lblClearQueueSearch = nullptr;
    QTaveloLabel *m_lblClearAgentSearch = nullptr;
    QTreeWidget *m_treeQueues = nullptr;
    QTreeWidget *m_treeAgents = nullptr;
    QPushButton *m_btnClose = nullptr;

    QHash<QString, QTreeWidgetItem *> m_AgentItems;
    QHash<QString, QTreeWidgetItem *> m_QueueItems;
    QSet<QString> m_FilteredAgents;
    QSet<QString> m_FilteredQueues;
    QMap<int, QString> m_ColumnTitles;
    /// The sums of the columns 1 to 4 over the queue rows, kept as cells change.
    QHash<int, qlonglong> m_ColumnSums;
    bool m_bLoaded = false;
    bool m_bQueueTotals = false;
    bool m_bQueuesSorted = false;
    unsigned m_MaxMWT = 0;
    unsigned m_LastAlertTime = 0;
    QTimer m_MWTTimer;
    QMenu *m_PopupMenu = nullptr;
    QAction *m_actCall = nullptr;
    QAction *m_actChat = nullptr;
    QAction *m_actAgentInfo = nullptr;
    AgentAlertDialog *m_AlertDialog = nullptr;
    bool m_closedByProgram = false;
    bool m_shownOnce = false;
};

extern AgentModuleDialog *g_pAgentPanelWindow;

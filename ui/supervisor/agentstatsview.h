#pragma once

// Qt
#include <QHash>
#include <QTimer>
#include <QWidget>

class Agent;
class QHeaderView;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The supervisor's "Agent Inbound Stats" page: one row per agent of the
/// call centre with its counters and durations, the running ones moving on
/// once a second, and a summary line. The figures are read from the agents
/// at every refresh; rows hold the agent and are found by the agent's id (two
/// agents may share a number), and the call-centre manager removes a row
/// before it frees the agent.
class AgentStatsView final : public QWidget
{
    Q_OBJECT

public:
    explicit AgentStatsView(QWidget *parent = nullptr);
    ~AgentStatsView() override;

    void LoadStats();
    void ClearList();
    void AddAgent(Agent *agent, bool sort);
    void updateAgent(Agent *agent);
    void RemoveAgent(Agent *agent);
    void UpdateAgentsLabel();
    void UpdateTreeItemStats(Agent *agent, QTreeWidgetItem *row);
    void UpdateAgentColor(Agent *agent);
    static QString FormatTime(int seconds);
    void updateHeader(int height, const QString &styleSheet);

    /// Connects the page to the call-centre manager (start-up calls it once it exists).
    void ConnectSignals();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *summaryLabel() const { return m_lblAgentStats; }
    QTimer *timer() { return &m_timer; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public slots:
    void OnTimer();
    void resizeList();

private:
    void RetranslateUi();
    void SortList();
    /// The summary line over the manager's agents, without the one leaving.
    void WriteSummary(const Agent *leaving);

    QTreeWidget *m_tree = nullptr;
    QLabel *m_lblAgentStats = nullptr;
    QPushButton *m_btnClose = nullptr;
    /// Rows by agent id.
    QHash<QString, QTreeWidgetItem *> m_rows;
    QTimer m_timer;
};

extern AgentStatsView *g_pAgentStatsView;

#pragma once

// Qt
#include <QStringList>
#include <QWidget>

class Agent;

/// The supervisor's agents page.
class AgentsView final : public QWidget
{
    Q_OBJECT

public:
    explicit AgentsView(QWidget *parent = nullptr);
    ~AgentsView() override;

    /// Shows the agent's current call.
    void updateAgentCall(Agent *agent);
    /// Shows the agent's status.
    void updateAgentStatus(Agent *agent);

    /// Ids of the agents whose call row was refreshed, in order.
    QStringList CallUpdates() const { return m_callUpdates; }
    /// Ids of the agents whose status row was refreshed, in order.
    QStringList StatusUpdates() const { return m_statusUpdates; }

private:
    QStringList m_callUpdates;
    QStringList m_statusUpdates;
};

extern AgentsView *g_pAgentsView;

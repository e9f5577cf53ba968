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

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();
};

extern AgentsView *g_pAgentsView;

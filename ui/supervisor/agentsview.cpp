#include "ui/supervisor/agentsview.h"

#include "core/callcenter/agent.h"
#include "core/qnproxy/server.h"

AgentsView *g_pAgentsView = nullptr;

AgentsView::AgentsView(QWidget *parent)
    : QWidget(parent)
{
    g_pAgentsView = this;
}

AgentsView::~AgentsView()
{
    if (g_pAgentsView == this)
        g_pAgentsView = nullptr;
}

void AgentsView::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::agentCallChanged, this, &AgentsView::updateAgentCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::agentStatusChanged, this, &AgentsView::updateAgentStatus, Qt::UniqueConnection);
}

void AgentsView::updateAgentCall(Agent *agent)
{
    // The agents page comes with the supervisor console.
    Q_UNUSED(agent)
}

void AgentsView::updateAgentStatus(Agent *agent)
{
    Q_UNUSED(agent)
}

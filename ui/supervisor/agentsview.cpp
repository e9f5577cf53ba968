#include "ui/supervisor/agentsview.h"

#include "core/callcenter/agent.h"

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

void AgentsView::updateAgentCall(Agent *agent)
{
    if (agent)
        m_callUpdates.append(agent->id);
}

void AgentsView::updateAgentStatus(Agent *agent)
{
    if (agent)
        m_statusUpdates.append(agent->id);
}

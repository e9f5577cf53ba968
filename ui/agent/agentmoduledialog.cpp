#include "ui/agent/agentmoduledialog.h"

#include "core/qnproxy/server.h"

AgentModuleDialog *g_pAgentPanelWindow = nullptr;

AgentModuleDialog::AgentModuleDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pAgentPanelWindow = this;
}

AgentModuleDialog::~AgentModuleDialog()
{
    if (g_pAgentPanelWindow == this)
        g_pAgentPanelWindow = nullptr;
}

void AgentModuleDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::usersChanged, this, &AgentModuleDialog::UpdateAgents, Qt::UniqueConnection);
    connect(g_pServer, &Server::userChanged, this, &AgentModuleDialog::UpdateAgentByExtension, Qt::UniqueConnection);
}

void AgentModuleDialog::UpdateAgents()
{
    // The agents list comes with the call-centre panel.
}

void AgentModuleDialog::UpdateAgentByExtension(const QString &extension)
{
    Q_UNUSED(extension)
}

#include "ui/agent/agentmoduledialog.h"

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

void AgentModuleDialog::UpdateAgents()
{
    m_calls.append(QStringLiteral("UpdateAgents"));
}

void AgentModuleDialog::UpdateAgentByExtension(const QString &extension)
{
    m_calls.append(QStringLiteral("UpdateAgentByExtension(%1)").arg(extension));
}

#include "ui/agent/agentmoduledialog.h"

AgentModuleDialog *g_pAgentPanelWindow = nullptr;

AgentModuleDialog::AgentModuleDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pAgentPanelWindow = this;
}

AgentModuleDialog::~AgentModuleDialog() = default;

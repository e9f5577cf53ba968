#include "ui/supervisor/supervisorwindow.h"

#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/incomingcallsview.h"
#include "ui/supervisor/outgoingcallsview.h"

SupervisorWindow *g_pSupervisorWindow = nullptr;

SupervisorWindow::SupervisorWindow(QWidget *parent)
    : QMainWindow(parent)
{
    g_pSupervisorWindow = this;
    m_agents = new AgentsView(this);
    m_incomingCalls = new IncomingCallsView(this);
    m_outgoingCalls = new OutgoingCallsView(this);
}

SupervisorWindow::~SupervisorWindow() = default;

void SupervisorWindow::ConnectSignals()
{
    m_agents->ConnectSignals();
    m_incomingCalls->ConnectSignals();
    m_outgoingCalls->ConnectSignals();
}

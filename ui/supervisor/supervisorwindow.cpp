#include "ui/supervisor/supervisorwindow.h"

#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/incomingcallsview.h"
#include "ui/supervisor/outgoingcallsview.h"

SupervisorWindow *g_pSupervisorWindow = nullptr;

SupervisorWindow::SupervisorWindow(QWidget *parent)
    : QMainWindow(parent)
{
    g_pSupervisorWindow = this;
    new AgentsView(this);
    new IncomingCallsView(this);
    new OutgoingCallsView(this);
}

SupervisorWindow::~SupervisorWindow() = default;

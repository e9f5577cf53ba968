#include "ui/supervisor/supervisorwindow.h"

SupervisorWindow *g_pSupervisorWindow = nullptr;

SupervisorWindow::SupervisorWindow(QWidget *parent)
    : QMainWindow(parent)
{
    g_pSupervisorWindow = this;
}

SupervisorWindow::~SupervisorWindow() = default;

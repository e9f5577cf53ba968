#pragma once

// Qt
#include <QMainWindow>

class AgentsView;
class IncomingCallsView;
class OutgoingCallsView;

/// The supervisor console.
class SupervisorWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit SupervisorWindow(QWidget *parent = nullptr);
    ~SupervisorWindow() override;

    /// Connects the console's views to the engines (start-up calls it once they all exist).
    void ConnectSignals();

private:
    AgentsView *m_agents = nullptr;
    IncomingCallsView *m_incomingCalls = nullptr;
    OutgoingCallsView *m_outgoingCalls = nullptr;
};

extern SupervisorWindow *g_pSupervisorWindow;

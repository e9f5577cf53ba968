#pragma once

// Qt
#include <QMainWindow>

/// The supervisor console.
class SupervisorWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit SupervisorWindow(QWidget *parent = nullptr);
    ~SupervisorWindow() override;
};

extern SupervisorWindow *g_pSupervisorWindow;

#pragma once

// Qt
#include <QDialog>

/// The call-centre agent panel.
class AgentModuleDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AgentModuleDialog(QWidget *parent = nullptr);
    ~AgentModuleDialog() override;
};

extern AgentModuleDialog *g_pAgentPanelWindow;

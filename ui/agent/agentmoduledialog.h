#pragma once

// Qt
#include <QDialog>
#include <QString>
#include <QStringList>

/// The call-centre agent panel.
class AgentModuleDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AgentModuleDialog(QWidget *parent = nullptr);
    ~AgentModuleDialog() override;

    /// Refreshes the panel's list of agents.
    void UpdateAgents();
    /// Refreshes the row of the agent logged in at the extension.
    void UpdateAgentByExtension(const QString &extension);

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();
};

extern AgentModuleDialog *g_pAgentPanelWindow;

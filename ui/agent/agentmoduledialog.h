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

    /// The refreshes asked for so far ("UpdateAgents", "UpdateAgentByExtension(101)"), in order.
    QStringList Calls() const { return m_calls; }

private:
    QStringList m_calls;
};

extern AgentModuleDialog *g_pAgentPanelWindow;

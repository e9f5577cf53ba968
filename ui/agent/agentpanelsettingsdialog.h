#pragma once

// Qt
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QDialogButtonBox;

/// What the agent panel lists and how it alerts: the agents and queues shown
/// (own queues, all, or a custom selection), offline agents, the MWT threshold
/// and refresh, the alert interval and pop-up, always on top. Reads the global
/// "agent_panel_" keys and the panel's statics when it opens and writes both
/// on OK.
class AgentPanelSettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AgentPanelSettingsDialog(QWidget *parent = nullptr);
    ~AgentPanelSettingsDialog() override;

    /// Shows a tab: 0 Agents, 1 Queues, 2 Alerts.
    void SelectPage(int page);
    /// The selection trees and their buttons are enabled for a custom selection only.
    void EnableControls();

    void accept() override;

    // The form, for the tests.
    QTabWidget *tabWidget = nullptr;
    QComboBox *cboAgents = nullptr;
    QTreeWidget *treeAgents = nullptr;
    QPushButton *btnSelectAllAgents = nullptr;
    QPushButton *btnClearAllAgents = nullptr;
    QCheckBox *chkOfflineAgents = nullptr;
    QComboBox *cboQueues = nullptr;
    QTreeWidget *treeQueues = nullptr;
    QPushButton *btnSelectAllQueues = nullptr;
    QPushButton *btnClearAllQueues = nullptr;
    QSpinBox *spinMWT = nullptr;
    QSpinBox *spinMWTRefresh = nullptr;
    QSpinBox *spinAlertInterval = nullptr;
    QCheckBox *chkPopupAlerts = nullptr;
    QCheckBox *chkAllertMyQueues = nullptr;
    QCheckBox *chkAlwaysOnTop = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

private slots:
    void onDisplayOptionsChanged(int index);
    void onSelectClearAll();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();
    void Load();

    QLabel *m_lblAgentsDisplay = nullptr;
    QLabel *m_lblQueuesDisplay = nullptr;
    QGroupBox *m_groupMWT = nullptr;
    QGroupBox *m_groupAlerts = nullptr;
    QLabel *m_lblThreshold = nullptr;
    QLabel *m_lblRefresh = nullptr;
    QLabel *m_lblMWTNote = nullptr;
    QLabel *m_lblInterval = nullptr;
    QLabel *m_lblAlertNote = nullptr;
};

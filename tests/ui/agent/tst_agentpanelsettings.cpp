/*
 * Runs the settings dialog against a small call centre and compares what it shows with what it
 * writes. Neither the dialog nor the panel is handed its data: they work from the manager built in
 * init(), the settings store and the static members of AgentModuleDialog. A test therefore
 * prepares store and statics first, constructs the dialog, changes its controls and ends with
 * accept() or reject(). The statics outlive a test, so init() loads them again from a cleared
 * store.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "tests/kit/testmain.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/agent/agentpanelsettingsdialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Lists the first column of the top-level rows in tree order, so comparing the result also checks
// the sorting. With checkedOnly a partially checked row is left out too.
QStringList Rows(const QTreeWidget *tree, bool checkedOnly = false)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = tree->topLevelItem(i);
        if (!checkedOnly || row->checkState(0) == Qt::Checked)
            rows.append(row->text(0));
    }
    return rows;
}

} // namespace

/// The agent panel's settings dialog: what it shows of the call centre and
/// the stored choices, which controls a display option enables, and what OK
/// writes to the settings store, the panel's options and the panel itself.
class TestAgentPanelSettings final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row.
    void init();
    void cleanup();

    void treesFromModelAndStoredSelection();
    void controlsFollowDisplayOptions_data();
    void controlsFollowDisplayOptions();
    void okStoresEverything();
    void customSelectionKeptOutsideCustomMode();
    void cancelKeepsEverything();
    void acceptedSettingsReachThePanel();

private:
    // Rebuilt by init() for each test, so no agent or queue carries over.
    std::unique_ptr<CallCenterManager> m_manager;
};

void TestAgentPanelSettings::init()
{
    // The order matters: the store is emptied first, then given the own agent's number, and only
    // then read into the panel's statics. Loading earlier would leave the statics without that
    // number.
    testkit::TestEnvironment::ClearSettings();
    gEdition = EditionAgent;
    SetSettingsValue("agent_number", "1");
    AgentModuleDialog::LoadSettings();
    m_manager = std::make_unique<CallCenterManager>();
    m_manager->init();
    // Agent/1 is the own agent, matching the stored number "1". Names and ids sort in opposite
    // ways (Bo is Agent/3, Zoe is Agent/2) and Support comes before Sales, so the tests can tell
    // name order from load order. Sales holds nobody but the own agent.
    m_manager->load({QVariantMap{{"action", "queues"},
                                 {"queues", QVariantList{QVariantMap{{"name", "Support"}, {"members", QStringList{"Agent/2"}}},
                                                         QVariantMap{{"name", "Sales"}, {"members", QStringList{"Agent/1"}}}}}},
                     QVariantMap{{"action", "agents"},
                                 {"agents", QVariantList{QVariantMap{{"id", "Agent/1"}, {"name", "Own"}, {"agent_type", 1}},
                                                         QVariantMap{{"id", "Agent/2"}, {"name", "Zoe"}, {"agent_type", 1}},
                                                         QVariantMap{{"id", "Agent/3"}, {"name", "Bo"}, {"agent_type", 1}}}}}},
                    true);
}

void TestAgentPanelSettings::cleanup()
{
    m_manager.reset();
    gEdition = EditionOffice;
}

void TestAgentPanelSettings::treesFromModelAndStoredSelection()
{
    // Marks come from the store, compared case-sensitively; unknown names are not shown.
    SetSettingsValue("agent_panel_selected_agents", QStringList{"Agent/3", "agent/2", "Agent/9"});
    SetSettingsValue("agent_panel_selected_queues", QStringList{"Sales", "Gone"});
    // Differs from the store on purpose: a dialog that took its marks from this static would check
    // Zoe instead of Bo.
    AgentModuleDialog::VisibleAgents = QStringList{"Agent/2"};
    SetSettingsValue("agent_panel_display_queues", 2);
    // Neither 0 nor 1, to show that another non-zero number also counts as on.
    SetSettingsValue("agent_panel_always_on_top", 5);
    AgentModuleDialog::m_MWTThreshold = 45;
    AgentPanelSettingsDialog dialog;
    QCOMPARE(dialog.tabWidget->currentIndex(), 0);
    // The own agent is never listed.
    QCOMPARE(Rows(dialog.treeAgents), (QStringList{"Bo", "Zoe"}));
    QCOMPARE(Rows(dialog.treeAgents, true), QStringList{"Bo"});
    QCOMPARE(Rows(dialog.treeQueues), (QStringList{"Sales", "Support"}));
    QCOMPARE(Rows(dialog.treeQueues, true), QStringList{"Sales"});
    // The row shows the name but carries the id, and the id is what the stored agent selection
    // holds. Queues are stored by name.
    QCOMPARE(dialog.treeAgents->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("Agent/3"));
    QVERIFY(dialog.chkAlwaysOnTop->isChecked());
    QCOMPARE(dialog.cboQueues->currentIndex(), 2);
    // Out of range shows as the bound; the static keeps its value until OK.
    QCOMPARE(dialog.spinMWT->value(), 30);
    QCOMPARE(AgentModuleDialog::m_MWTThreshold, 45);
    dialog.SelectPage(2);
    QCOMPARE(dialog.tabWidget->currentIndex(), 2);
    // Nobody touched the spin box, yet OK writes its bounded value: 45 was shown as 30, so both
    // the static and the store end at 30.
    dialog.accept();
    QCOMPARE(AgentModuleDialog::m_MWTThreshold, 30);
    QCOMPARE(GetSettingsValue("agent_panel_mwt_threshold").toInt(), 30);
    // Custom queue mode: the stored selection is rebuilt from the rows that exist.
    QCOMPARE(GetSettingsValue("agent_panel_selected_queues").toStringList(), QStringList{"Sales"});
}

// Index 0 is own, 1 is all and 2 is custom. The last two rows give the two combo boxes different
// modes, so a control that followed the wrong box would fail.
void TestAgentPanelSettings::controlsFollowDisplayOptions_data()
{
    QTest::addColumn<int>("agents");
    QTest::addColumn<int>("queues");
    QTest::newRow("own") << 0 << 0;
    QTest::newRow("all and custom") << 1 << 2;
    QTest::newRow("custom and own") << 2 << 0;
}

void TestAgentPanelSettings::controlsFollowDisplayOptions()
{
    QFETCH(int, agents);
    QFETCH(int, queues);
    AgentPanelSettingsDialog dialog;
    dialog.cboAgents->setCurrentIndex(agents);
    dialog.cboQueues->setCurrentIndex(queues);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one.
    for (QWidget *widget : {static_cast<QWidget *>(dialog.treeAgents), static_cast<QWidget *>(dialog.btnSelectAllAgents),
                            static_cast<QWidget *>(dialog.btnClearAllAgents)})
        QCOMPARE(widget->isEnabled(), agents == 2);
    for (QWidget *widget : {static_cast<QWidget *>(dialog.treeQueues), static_cast<QWidget *>(dialog.btnSelectAllQueues),
                            static_cast<QWidget *>(dialog.btnClearAllQueues)})
        QCOMPARE(widget->isEnabled(), queues == 2);
    // These two belong to no selection, so they stay enabled in every row of the table.
    QVERIFY(dialog.chkOfflineAgents->isEnabled());
    QVERIFY(dialog.spinMWT->isEnabled());
}

void TestAgentPanelSettings::okStoresEverything()
{
    AgentPanelSettingsDialog dialog;
    // Custom mode has to come before the click on "select all": the button is disabled in other
    // modes, and click() does nothing on a disabled button.
    dialog.cboAgents->setCurrentIndex(2);
    dialog.cboQueues->setCurrentIndex(1);
    dialog.btnSelectAllAgents->click();
    dialog.btnClearAllQueues->click();
    dialog.chkOfflineAgents->setChecked(true);
    dialog.chkAlwaysOnTop->setChecked(true);
    dialog.spinMWT->setValue(3);
    dialog.spinMWTRefresh->setValue(4);
    dialog.spinAlertInterval->setValue(60);
    dialog.chkPopupAlerts->setChecked(true);
    dialog.chkAllertMyQueues->setChecked(false);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const QStringList keys{"agent_panel_display_agents", "agent_panel_display_queues", "agent_panel_offline_agents",
                           "agent_panel_always_on_top",  "agent_panel_mwt_threshold",  "agent_panel_mwt_refresh",
                           "agent_panel_alert_interval", "agent_panel_alert_popup",    "agent_panel_alert_my_queues"};
    // Reading the values as text lets numbers and switches share one comparison, matched to the
    // keys by position. It also pins the switches to "1" and "0" rather than "true" and "false".
    QStringList stored;
    for (const QString &key : keys)
        stored.append(GetSettingsValue(key).toString());
    QCOMPARE(stored, (QStringList{"2", "1", "1", "1", "3", "4", "60", "1", "0"}));
    // Ids are written in row order, Bo before Zoe, hence Agent/3 before Agent/2.
    QCOMPARE(GetSettingsValue("agent_panel_selected_agents").toStringList(), (QStringList{"Agent/3", "Agent/2"}));
    // Queue mode 1 is not custom, so the key stays absent; a stored empty list would be a valid
    // value and fail here.
    QVERIFY(!GetSettingsValue("agent_panel_selected_queues").isValid());
    QCOMPARE(AgentModuleDialog::VisibleAgents, (QStringList{"Agent/3", "Agent/2"}));
    QCOMPARE(AgentModuleDialog::AgentDisplayOptions, 2);
    QCOMPARE(AgentModuleDialog::QueueDisplayOptions, 1);
    QVERIFY(AgentModuleDialog::ShowOfflineAgents);
    QCOMPARE(AgentModuleDialog::m_MWTRefresh, 4);
    QCOMPARE(AgentModuleDialog::m_AlertInterval, 60);
    QVERIFY(AgentModuleDialog::m_bPopupAlert);
    QVERIFY(!AgentModuleDialog::m_bPopupAlertMyQueues);
}

void TestAgentPanelSettings::customSelectionKeptOutsideCustomMode()
{
    SetSettingsValue("agent_panel_selected_agents", QStringList{"Agent/2"});
    // Set by hand because init() loaded the statics before this selection was stored.
    AgentModuleDialog::VisibleAgents = QStringList{"Agent/2"};
    {
        // The block destroys this dialog before the second one is built from the stored settings.
        AgentPanelSettingsDialog dialog;
        dialog.cboAgents->setCurrentIndex(1);
        dialog.accept();
    }
    QCOMPARE(GetSettingsValue("agent_panel_selected_agents").toStringList(), QStringList{"Agent/2"});
    QCOMPARE(AgentModuleDialog::VisibleAgents, QStringList{"Agent/2"});
    // Custom mode chosen again shows the old marks.
    AgentPanelSettingsDialog again;
    again.cboAgents->setCurrentIndex(2);
    QCOMPARE(Rows(again.treeAgents, true), QStringList{"Zoe"});
}

void TestAgentPanelSettings::cancelKeepsEverything()
{
    // Stored as 1 so that a leaked write of the 2 chosen below would show.
    SetSettingsValue("agent_panel_display_agents", 1);
    AgentPanelSettingsDialog dialog;
    dialog.cboAgents->setCurrentIndex(2);
    dialog.btnSelectAllAgents->click();
    dialog.spinMWTRefresh->setValue(9);
    dialog.reject();
    QCOMPARE(GetSettingsValue("agent_panel_display_agents").toInt(), 1);
    QVERIFY(!GetSettingsValue("agent_panel_selected_agents").isValid());
    // 1 is the value that init() leaves with an empty store, not the 9 entered above.
    QCOMPARE(AgentModuleDialog::m_MWTRefresh, 1);
}

void TestAgentPanelSettings::acceptedSettingsReachThePanel()
{
    AgentModuleDialog panel;
    panel.UpdateAgentsAndQueues(true);
    QCOMPARE(panel.agentsList()->topLevelItemCount(), 0); // own queue Sales: no other member
    {
        AgentPanelSettingsDialog dialog;
        dialog.cboAgents->setCurrentIndex(1);
        dialog.chkOfflineAgents->setChecked(true);
        dialog.spinMWTRefresh->setValue(7);
        dialog.chkAlwaysOnTop->setChecked(true);
        dialog.accept();
    }
    // The dialog has no reference to this panel, so the test makes the call that applies the
    // accepted settings to it.
    panel.OnSettingsAccepted();
    // Mode 1 covers agents outside the own queue: Bo and Zoe appear, the own agent does not.
    QCOMPARE(panel.agentsList()->topLevelItemCount(), 2);
    // The setting is in seconds and the timer in milliseconds: 7 becomes 7000.
    QCOMPARE(panel.mwtTimer()->interval(), 7000);
    QVERIFY(panel.mwtTimer()->isActive());
    QVERIFY(panel.windowFlags() & Qt::WindowStaysOnTopHint);
}

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
TAVELO_TEST_MAIN(TestAgentPanelSettings)
#include "tst_agentpanelsettings.moc"

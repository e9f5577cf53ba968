/*
 * Edits the agent panel's options on three tabs, and on OK writes them both to the settings store
 * and to the static members of AgentModuleDialog that hold the live values. The constructor builds
 * the widgets, gives them their texts and then loads the current values, and that order matters
 * because the combo boxes get their entries along with the texts. The chosen entry of a combo box
 * decides whether its list of ticks can be edited, and that enabled state in turn decides whether
 * the ticks are saved. Cancel closes the dialog without writing anything.
 */
#include "ui/agent/agentpanelsettingsdialog.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/settings.h"
#include "ui/agent/agentmoduledialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Makes a flat list with one column; the parent widget owns it. Load() sets the sort order once
// the rows are in.
QTreeWidget *SelectionTree(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(false);
    tree->setSortingEnabled(true);
    return tree;
}

// Keeps the key under Qt::UserRole, apart from the visible text, so that CheckedKeys() can return
// ids while the user sees names. The tree takes ownership of the row.
void AddRow(QTreeWidget *tree, const QString &text, const QString &key, bool checked)
{
    auto *row = new QTreeWidgetItem;
    row->setText(0, text);
    row->setData(0, Qt::UserRole, key);
    // Leaving out Qt::ItemIsSelectable means a row can be ticked but not selected, so the tick is
    // the only state a row carries.
    row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    tree->addTopLevelItem(row);
}

// Collects the keys of the ticked rows in display order, not the names shown. With rows Ann (id 7,
// ticked), Bob (id 9) and Cid (id 4, ticked) it returns "7", "4"; with nothing ticked the list is
// empty.
QStringList CheckedKeys(const QTreeWidget *tree)
{
    QStringList keys;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = tree->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            keys.append(row->data(0, Qt::UserRole).toString());
    }
    return keys;
}

} // namespace

AgentPanelSettingsDialog::AgentPanelSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    BuildForm();
    RetranslateUi();
    Load();
}

AgentPanelSettingsDialog::~AgentPanelSettingsDialog() = default;

// Creates the widgets without texts, since RetranslateUi() supplies those and can then run again
// on a language change. The tabs are added in the order agents, queues, alerts, and
// RetranslateUi() and SelectPage() address them by that index, so a new tab in between shifts
// their numbers.
void AgentPanelSettingsDialog::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    tabWidget = new QTabWidget(this);
    layout->addWidget(tabWidget);

    auto *agentsPage = new QWidget(tabWidget);
    auto *agentsLayout = new QVBoxLayout(agentsPage);
    m_lblAgentsDisplay = new QLabel(agentsPage);
    cboAgents = new QComboBox(agentsPage);
    treeAgents = SelectionTree(agentsPage);
    btnSelectAllAgents = new QPushButton(agentsPage);
    btnClearAllAgents = new QPushButton(agentsPage);
    chkOfflineAgents = new QCheckBox(agentsPage);
    auto *agentButtons = new QHBoxLayout;
    agentButtons->addWidget(btnSelectAllAgents);
    agentButtons->addWidget(btnClearAllAgents);
    agentButtons->addStretch();
    agentsLayout->addWidget(m_lblAgentsDisplay);
    agentsLayout->addWidget(cboAgents);
    agentsLayout->addWidget(treeAgents);
    agentsLayout->addLayout(agentButtons);
    agentsLayout->addWidget(chkOfflineAgents);
    tabWidget->addTab(agentsPage, QString());

    auto *queuesPage = new QWidget(tabWidget);
    auto *queuesLayout = new QVBoxLayout(queuesPage);
    m_lblQueuesDisplay = new QLabel(queuesPage);
    cboQueues = new QComboBox(queuesPage);
    treeQueues = SelectionTree(queuesPage);
    btnSelectAllQueues = new QPushButton(queuesPage);
    btnClearAllQueues = new QPushButton(queuesPage);
    auto *queueButtons = new QHBoxLayout;
    queueButtons->addWidget(btnSelectAllQueues);
    queueButtons->addWidget(btnClearAllQueues);
    queueButtons->addStretch();
    queuesLayout->addWidget(m_lblQueuesDisplay);
    queuesLayout->addWidget(cboQueues);
    queuesLayout->addWidget(treeQueues);
    queuesLayout->addLayout(queueButtons);
    tabWidget->addTab(queuesPage, QString());

    auto *alertsPage = new QWidget(tabWidget);
    auto *alertsLayout = new QVBoxLayout(alertsPage);
    m_groupMWT = new QGroupBox(alertsPage);
    auto *mwtLayout = new QFormLayout(m_groupMWT);
    m_lblThreshold = new QLabel(m_groupMWT);
    spinMWT = new QSpinBox(m_groupMWT);
    // The spin box clamps whatever Load() sets: a threshold of 45 would show as 30, and OK would
    // then store 30. The lower bound of 1 agrees with the minimum that the panel keeps for its
    // timer values.
    spinMWT->setRange(1, 30);
    m_lblRefresh = new QLabel(m_groupMWT);
    spinMWTRefresh = new QSpinBox(m_groupMWT);
    spinMWTRefresh->setRange(1, 30);
    m_lblMWTNote = new QLabel(m_groupMWT);
    m_lblMWTNote->setWordWrap(true);
    mwtLayout->addRow(m_lblThreshold, spinMWT);
    mwtLayout->addRow(m_lblRefresh, spinMWTRefresh);
    mwtLayout->addRow(m_lblMWTNote);
    m_groupAlerts = new QGroupBox(alertsPage);
    auto *alertLayout = new QFormLayout(m_groupAlerts);
    m_lblInterval = new QLabel(m_groupAlerts);
    spinAlertInterval = new QSpinBox(m_groupAlerts);
    spinAlertInterval->setRange(1, 60);
    chkPopupAlerts = new QCheckBox(m_groupAlerts);
    chkAllertMyQueues = new QCheckBox(m_groupAlerts);
    m_lblAlertNote = new QLabel(m_groupAlerts);
    m_lblAlertNote->setWordWrap(true);
    alertLayout->addRow(m_lblInterval, spinAlertInterval);
    alertLayout->addRow(chkPopupAlerts);
    alertLayout->addRow(chkAllertMyQueues);
    alertLayout->addRow(m_lblAlertNote);
    alertsLayout->addWidget(m_groupMWT);
    alertsLayout->addWidget(m_groupAlerts);
    alertsLayout->addStretch();
    tabWidget->addTab(alertsPage, QString());

    // Sits below the tabs rather than on one of them, so it stays visible whichever page is open.
    chkAlwaysOnTop = new QCheckBox(this);
    layout->addWidget(chkAlwaysOnTop);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(buttonBox);
    // OK goes to this class's accept(), which saves before closing, while Cancel goes straight to
    // QDialog::reject().
    connect(buttonBox, &QDialogButtonBox::accepted, this, &AgentPanelSettingsDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Runs once from the constructor and again on each language change, so it must leave the user's
// unsaved choices as they are.
void AgentPanelSettingsDialog::RetranslateUi()
{
    setWindowTitle(tr("Agent panel settings"));
    tabWidget->setTabText(0, tr("Agents"));
    tabWidget->setTabText(1, tr("Queues"));
    tabWidget->setTabText(2, tr("Alerts"));
    m_lblAgentsDisplay->setText(tr("Display options:"));
    m_lblQueuesDisplay->setText(tr("Display options:"));
    // The position of an entry is the number that gets stored, and EnableControls() treats 2 as
    // the custom selection. Reordering the entries would change the meaning of settings already
    // saved.
    const QStringList agentOptions{tr("Show only agents from my queues"), tr("Show all agents"),
                                   tr("Show custom selected agents")};
    const QStringList queueOptions{tr("Show my queues only"), tr("Show all queues"), tr("Show custom selected queues")};
    // Clearing a combo box drops its current index to -1, so the index is remembered and put back:
    // 2 becomes -1 and then 2 again. On the first fill the box is empty and gives -1, which qMax
    // turns into 0. The blocker keeps onDisplayOptionsChanged() from running on these passing
    // values.
    auto fill = [](QComboBox *box, const QStringList &items) {
        const int index = box->currentIndex();
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(qMax(0, index));
    };
    fill(cboAgents, agentOptions);
    fill(cboQueues, queueOptions);
    treeAgents->setHeaderLabels({tr("Agent name")});
    treeQueues->setHeaderLabels({tr("Queue name")});
    btnSelectAllAgents->setText(tr("Select All"));
    btnClearAllAgents->setText(tr("Clear All"));
    btnSelectAllQueues->setText(tr("Select All"));
    btnClearAllQueues->setText(tr("Clear All"));
    chkOfflineAgents->setText(tr("Show offline agents"));
    m_groupMWT->setTitle(tr("Max wait time (MWT)"));
    m_lblThreshold->setText(tr("Threshold (minutes):"));
    m_lblRefresh->setText(tr("Refresh time (seconds):"));
    m_lblMWTNote->setText(
        tr("Max wait time column displays longest waiting caller in the queue. If you want to be alerted when a caller "
           "is waiting for more than X minutes, set threshold value in minutes. When waiting time reaches threshold, it "
           "will be displayed in red color, and application will optionally display an alert to the user. Alert "
           "options are configured below."));
    m_groupAlerts->setTitle(tr("Alert options"));
    m_lblInterval->setText(tr("Alert interval (minutes):"));
    chkPopupAlerts->setText(tr("Show popup for alerts"));
    chkAllertMyQueues->setText(tr("Alert me for my queues only"));
    m_lblAlertNote->setText(
        tr("Alert interval is the amount of time in which application will alert agent for one specific type of event "
           "(alert).")
        + QLatin1Char('\n') + tr("If popup is enabled, application will show popup whenever an alert occurs.")
        + QLatin1Char('\n')
        + tr("By default alerts are enabled just for the queues of which logged in agent is member of."));
    chkAlwaysOnTop->setText(tr("Agent panel always on top"));
}

// Fills the lists and sets every control from the current settings. It also makes the signal
// connections, so a second call on the same dialog would connect the slots twice.
void AgentPanelSettingsDialog::Load()
{
    tabWidget->setCurrentIndex(0);
    treeAgents->clear();
    treeQueues->clear();
    const QStringList agents = GetSettingsValue(QStringLiteral("agent_panel_selected_agents"), QStringList()).toStringList();
    const QStringList queues = GetSettingsValue(QStringLiteral("agent_panel_selected_queues"), QStringList()).toStringList();
    // Without a call-centre manager both lists stay empty, while the other controls are still
    // loaded.
    if (g_CallCenterManager) {
        for (const Agent *agent : g_CallCenterManager->agents()) {
            // The agent for which isOurAgent() is true gets no row. Agents are keyed by id, so two
            // with the same name keep separate ticks; queues below use their name as the key too.
            if (!agent->isOurAgent())
                AddRow(treeAgents, agent->name, agent->id, agents.contains(agent->id));
        }
        for (const Queue *queue : g_CallCenterManager->queues())
            AddRow(treeQueues, queue->name, queue->name, queues.contains(queue->name));
    }
    treeAgents->sortItems(0, Qt::AscendingOrder);
    treeQueues->sortItems(0, Qt::AscendingOrder);

    chkAlwaysOnTop->setChecked(GetSettingsValue(QStringLiteral("agent_panel_always_on_top"), 0).toInt() != 0);
    chkOfflineAgents->setChecked(GetSettingsValue(QStringLiteral("agent_panel_offline_agents"), 0).toInt() != 0);
    cboAgents->setCurrentIndex(GetSettingsValue(QStringLiteral("agent_panel_display_agents"), 0).toInt());
    cboQueues->setCurrentIndex(GetSettingsValue(QStringLiteral("agent_panel_display_queues"), 0).toInt());
    // The alert values come from the panel's live statics, whereas the check boxes and combo boxes
    // above are read from the settings store.
    spinMWT->setValue(AgentModuleDialog::m_MWTThreshold);
    spinMWTRefresh->setValue(AgentModuleDialog::m_MWTRefresh);
    spinAlertInterval->setValue(AgentModuleDialog::m_AlertInterval);
    chkPopupAlerts->setChecked(AgentModuleDialog::m_bPopupAlert);
    chkAllertMyQueues->setChecked(AgentModuleDialog::m_bPopupAlertMyQueues);

    // Connected only after the values are set, so loading does not trigger the slot. The overload
    // is named because currentIndexChanged has more than one signature in Qt 5.
    connect(cboAgents, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AgentPanelSettingsDialog::onDisplayOptionsChanged);
    connect(cboQueues, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AgentPanelSettingsDialog::onDisplayOptionsChanged);
    for (QPushButton *button : {btnSelectAllAgents, btnClearAllAgents, btnSelectAllQueues, btnClearAllQueues})
        connect(button, &QPushButton::clicked, this, &AgentPanelSettingsDialog::onSelectClearAll);
    // Needed explicitly, as the changes of index above happened before the slots were connected.
    EnableControls();
}

// Load() leaves the first tab open, so a caller wanting another page calls this after
// construction.
void AgentPanelSettingsDialog::SelectPage(int page)
{
    tabWidget->setCurrentIndex(page);
}

// Lets a list and its two buttons be used only while its combo box stands on the custom selection.
// accept() relies on the enabled state set here.
void AgentPanelSettingsDialog::EnableControls()
{
    const bool customAgents = cboAgents->currentIndex() == 2;
    const bool customQueues = cboQueues->currentIndex() == 2;
    // The casts give the braced list a single element type; a tree and a button pointer together
    // would not let it be deduced.
    for (QWidget *widget : {static_cast<QWidget *>(treeAgents), static_cast<QWidget *>(btnSelectAllAgents),
                            static_cast<QWidget *>(btnClearAllAgents)})
        widget->setEnabled(customAgents);
    for (QWidget *widget : {static_cast<QWidget *>(treeQueues), static_cast<QWidget *>(btnSelectAllQueues),
                            static_cast<QWidget *>(btnClearAllQueues)})
        widget->setEnabled(customQueues);
}

// The new index is ignored because EnableControls() reads both combo boxes itself, which lets one
// slot serve both.
void AgentPanelSettingsDialog::onDisplayOptionsChanged(int)
{
    EnableControls();
}

// Serves all four buttons and tells them apart by sender(), so it works only when invoked by a
// signal. For btnClearAllAgents, check is false and the tree is treeAgents; either queue button
// falls through to treeQueues.
void AgentPanelSettingsDialog::onSelectClearAll()
{
    const QObject *button = sender();
    const bool check = button == btnSelectAllAgents || button == btnSelectAllQueues;
    QTreeWidget *tree = (button == btnSelectAllAgents || button == btnClearAllAgents) ? treeAgents : treeQueues;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
}

// Updates the store and the statics together, so the running panel and the next start see the same
// values.
void AgentPanelSettingsDialog::accept()
{
    SetSettingsValue(QStringLiteral("agent_panel_always_on_top"), chkAlwaysOnTop->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("agent_panel_offline_agents"), chkOfflineAgents->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("agent_panel_display_agents"), cboAgents->currentIndex());
    SetSettingsValue(QStringLiteral("agent_panel_display_queues"), cboQueues->currentIndex());
    AgentModuleDialog::AgentDisplayOptions = cboAgents->currentIndex();
    AgentModuleDialog::QueueDisplayOptions = cboQueues->currentIndex();
    AgentModuleDialog::ShowOfflineAgents = chkOfflineAgents->isChecked();
    // A disabled list is left out, so an earlier custom selection survives. If the user switches
    // from entry 2 to "Show all agents", the stored ids stay and are ticked again when the dialog
    // is next opened.
    if (treeAgents->isEnabled()) {
        AgentModuleDialog::VisibleAgents = CheckedKeys(treeAgents);
        SetSettingsValue(QStringLiteral("agent_panel_selected_agents"), AgentModuleDialog::VisibleAgents);
    }
    if (treeQueues->isEnabled()) {
        AgentModuleDialog::VisibleQueues = CheckedKeys(treeQueues);
        SetSettingsValue(QStringLiteral("agent_panel_selected_queues"), AgentModuleDialog::VisibleQueues);
    }
    AgentModuleDialog::m_MWTThreshold = spinMWT->value();
    AgentModuleDialog::m_MWTRefresh = spinMWTRefresh->value();
    AgentModuleDialog::m_AlertInterval = spinAlertInterval->value();
    AgentModuleDialog::m_bPopupAlert = chkPopupAlerts->isChecked();
    AgentModuleDialog::m_bPopupAlertMyQueues = chkAllertMyQueues->isChecked();
    SetSettingsValue(QStringLiteral("agent_panel_mwt_threshold"), AgentModuleDialog::m_MWTThreshold);
    SetSettingsValue(QStringLiteral("agent_panel_mwt_refresh"), AgentModuleDialog::m_MWTRefresh);
    SetSettingsValue(QStringLiteral("agent_panel_alert_interval"), AgentModuleDialog::m_AlertInterval);
    SetSettingsValue(QStringLiteral("agent_panel_alert_popup"), AgentModuleDialog::m_bPopupAlert ? 1 : 0);
    SetSettingsValue(QStringLiteral("agent_panel_alert_my_queues"), AgentModuleDialog::m_bPopupAlertMyQueues ? 1 : 0);
    // Comes last because it closes the dialog and emits accepted(); whoever reacts to that already
    // finds the new values in place.
    QDialog::accept();
}

// Fits the window to its contents on every show event, so a size set beforehand is not kept.
void AgentPanelSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    adjustSize();
    updateGeometry();
}

// Qt sends LanguageChange when a translator is installed or removed, which lets an open dialog
// switch its texts at once.
void AgentPanelSettingsDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

/*
 * Shows the supervisor preferences in a tabbed dialog and writes them back when the user confirms.
 * The constructor runs BuildForm to create the widgets and then Fill to load stored values and
 * connect the remaining signals. While the dialog is open, the slots change only widgets, m_font
 * and fontChanged; accept is where settings are stored and the running views are told. The login
 * state is read once into m_loggedIn, and both loading and saving of queue and agent choices
 * depend on it. Field keys, agent ids and threshold numbers travel with the rows under
 * Qt::UserRole, so sorting a list does not disturb saving.
 */
#include "ui/supervisor/settingsdialog.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/consolefont.h"

// Qt
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// Optional hook that accept calls after saving when the user is logged in. It starts empty, so it
// has to be tested before each call.
std::function<void()> SettingsDialog::RefreshQueueViews;
// When set, this hook decides the login state in Fill instead of the main window. It has no
// default, and an empty one means that g_pMainWindow is asked.
std::function<bool()> SettingsDialog::IsLoggedIn;
// The font dialog sits behind a replaceable function. The wrapper also reorders the arguments,
// since QFontDialog::getFont expects the ok pointer first. A replacement must set ok to true for
// its font to be taken over.
std::function<QFont(const QFont &, bool *, QWidget *)> SettingsDialog::ChooseFont =
    [](const QFont &initial, bool *ok, QWidget *parent) { return QFontDialog::getFont(ok, initial, parent, QString()); };
// QColorDialog returns an invalid colour when the user cancels, and the caller relies on that to
// keep the old one. A replacement has to follow the same convention.
std::function<QColor(const QColor &, QWidget *, const QString &)> SettingsDialog::ChooseColor =
    [](const QColor &initial, QWidget *parent, const QString &title) { return QColorDialog::getColor(initial, parent, title); };

namespace {

// Cell text for a field without a threshold. thresholdItemChanged compares the cell with this same
// string, so both sides must go on using NotSet().
const char kNotSet[] = "(Not set)";

QString NotSet()
{
    return QString::fromLatin1(kNotSet);
}

QCheckBox *Check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter could press a
    // focused "Clear All" or "Change font" instead of OK.
    button->setAutoDefault(false);
    return button;
}

// Adds one row that can be ticked but not selected. Queue rows pass no data because they are saved
// by their text; field rows pass their key, which accept needs to build the setting name.
void AddCheckable(QListWidget *list, const QString &text, bool checked, const QVariant &data = QVariant())
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Qt draws the box only once a check state has been set, so the unticked case is written out
    // too.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    if (data.isValid())
        item->setData(Qt::UserRole, data);
}

// Returns the ticked rows in their current display order, or an empty list when nothing is ticked.
QStringList CheckedTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            texts.append(list->item(i)->text());
    }
    return texts;
}

// Gives the 0 or 1 that Fill later reads back with toInt() and compares as a number.
int Flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // The order is fixed: Fill dereferences the widget members that BuildForm creates.
    BuildForm();
    Fill();
}

SettingsDialog::~SettingsDialog() = default;

// Creates the five pages and sets ranges, but loads no values. Only OK and Cancel are connected
// here; the other connections wait until Fill has put the stored values in place.
void SettingsDialog::BuildForm()
{
    // Looks texts up in the "SettingsDialogUI" translation context, while plain tr() uses the
    // context of the class itself. Swapping one for the other would miss the existing translation
    // of a text.
    auto tr2 = [](const char *text) { return QCoreApplication::translate("SettingsDialogUI", text); };
    setObjectName(QStringLiteral("SettingsDialogUI"));
    setWindowTitle(tr2("Preferences"));
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    // General
    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("tab"));
    auto *generalLayout = new QVBoxLayout(general);
    auto *serviceGroup = new QGroupBox(tr2("Service Level"), general);
    auto *serviceLayout = new QHBoxLayout(serviceGroup);
    cboServiceLevel = new QComboBox(serviceGroup);
    cboServiceLevel->setObjectName(QStringLiteral("cboServiceLevel"));
    // Gives twelve entries, "10" to "120". The entry's text is what gets saved and searched for
    // later, so it has to stay a bare number.
    for (int s = 10; s <= 120; s += 10)
        cboServiceLevel->addItem(QString::number(s));
    serviceLayout->addWidget(new QLabel(tr2("Service Level:"), serviceGroup));
    serviceLayout->addWidget(cboServiceLevel);
    serviceLayout->addWidget(new QLabel(tr2("seconds"), serviceGroup));
    generalLayout->addWidget(serviceGroup);
    auto *wallboardGroup = new QGroupBox(tr2("Wallboard Options"), general);
    auto *wallboardLayout = new QHBoxLayout(wallboardGroup);
    spinSlideTimeout = new QSpinBox(wallboardGroup);
    spinSlideTimeout->setObjectName(QStringLiteral("spinSlideTimeout"));
    // The spin box clamps what Fill puts in: a stored 1 would show as 2, and 500 as 100.
    spinSlideTimeout->setRange(2, 100);
    wallboardLayout->addWidget(new QLabel(tr2("Slide Show Timeout:"), wallboardGroup));
    wallboardLayout->addWidget(spinSlideTimeout);
    wallboardLayout->addWidget(new QLabel(tr2("seconds."), wallboardGroup));
    generalLayout->addWidget(wallboardGroup);
    auto *fontGroup = new QGroupBox(tr2("Font"), general);
    auto *fontLayout = new QVBoxLayout(fontGroup);
    auto *note = new QLabel(tr2("For large TV displays, it can be usefull to setup appropriate font size and style for "
                                "Supervisor panel."),
                            fontGroup);
    note->setWordWrap(true);
    lblCurrentFont = new QLabel(tr2("Current font:"), fontGroup);
    lblCurrentFont->setObjectName(QStringLiteral("lblCurrentFont"));
    btnFont = Button(fontGroup, "btnFont", tr2("Change font"));
    btnDefaultFont = Button(fontGroup, "btnDefaultFont", tr2("Set default font"));
    fontLayout->addWidget(note);
    fontLayout->addWidget(lblCurrentFont);
    fontLayout->addWidget(btnFont);
    fontLayout->addWidget(btnDefaultFont);
    generalLayout->addWidget(fontGroup);
    chkAutoDisplay = Check(general, "chkAutoDisplay", tr2("Launch Supervisor panel automatically on application Login"));
    generalLayout->addWidget(chkAutoDisplay);
    PageControl->addTab(general, tr2("General"));

    // Alerts
    auto *alerts = new QWidget;
    alerts->setObjectName(QStringLiteral("tab_3"));
    auto *alertsOuter = new QVBoxLayout(alerts);
    auto *alertsGroup = new QGroupBox(tr2("Alerts"), alerts);
    auto *alertsGrid = new QGridLayout(alertsGroup);
    // Lays out one alert as box, number and unit in three columns. The caller picks the row, and
    // rows 4 to 7 below are taken by boxes that span all three columns.
    auto addRow = [&](int row, QCheckBox *box, QWidget *number, const QString &unit) {
        alertsGrid->addWidget(box, row, 0);
        alertsGrid->addWidget(number, row, 1);
        alertsGrid->addWidget(new QLabel(unit, alertsGroup), row, 2);
    };
    chkFlashAgent = Check(alertsGroup, "chkFlashAgent", tr2("Flash Agent in Not Ready state after:"));
    txtFlashAgent = new QSpinBox(alertsGroup);
    txtFlashAgent->setObjectName(QStringLiteral("txtFlashAgent"));
    // Starting at 1 keeps 0 free, because a stored 0 means that the alert is switched off. The
    // other alert numbers on this page start at 1 for the same reason.
    txtFlashAgent->setRange(1, 5000);
    addRow(0, chkFlashAgent, txtFlashAgent, tr2("seconds"));
    chkFlashAgentTalking =
        Check(alertsGroup, "chkFlashAgentTalking", tr2("Flash Agent that has been in Talking state for more than:"));
    txtFlashAgentTalking = new QSpinBox(alertsGroup);
    txtFlashAgentTalking->setObjectName(QStringLiteral("txtFlashAgentTalking"));
    txtFlashAgentTalking->setRange(1, 5000);
    addRow(1, chkFlashAgentTalking, txtFlashAgentTalking, tr2("seconds"));
    chkAgentsNotReadyAlert = Check(alertsGroup, "chkAgentsNotReadyAlert",
                                   tr2("Alert me when more than specified number of Agents are Not Ready:"));
    txtAgentsNotReadyAlert = new QSpinBox(alertsGroup);
    txtAgentsNotReadyAlert->setObjectName(QStringLiteral("txtAgentsNotReadyAlert"));
    txtAgentsNotReadyAlert->setRange(1, 1000);
    addRow(2, chkAgentsNotReadyAlert, txtAgentsNotReadyAlert, tr2("agents"));
    chkSLAlert = Check(alertsGroup, "chkSLAlert", tr2("Alert me when Service Level is below:"));
    txtSLAlert = new QDoubleSpinBox(alertsGroup);
    txtSLAlert->setObjectName(QStringLiteral("txtSLAlert"));
    txtSLAlert->setRange(1.0, 100.0);
    txtSLAlert->setDecimals(2);
    addRow(3, chkSLAlert, txtSLAlert, tr2("percent (%)"));
    chkAlertOnNewMessage = Check(alertsGroup, "chkAlertOnNewMessage", tr2("Alert me when a new message is received"));
    chkAlertOnNewAssistanceRequest = Check(alertsGroup, "chkAlertOnNewAssistanceRequest",
                                           tr2("Alert me when a new assistance request is received"));
    chkSystemBeep = Check(alertsGroup, "chkSystemBeep", tr2("In case of an alert play system sound beep"));
    chkBringAppToFront = Check(alertsGroup, "chkBringAppToFront", tr2("In case of an alert bring supervisor panel to front"));
    alertsGrid->addWidget(chkAlertOnNewMessage, 4, 0, 1, 3);
    alertsGrid->addWidget(chkAlertOnNewAssistanceRequest, 5, 0, 1, 3);
    alertsGrid->addWidget(chkSystemBeep, 6, 0, 1, 3);
    alertsGrid->addWidget(chkBringAppToFront, 7, 0, 1, 3);
    alertsOuter->addWidget(alertsGroup);
    PageControl->addTab(alerts, tr2("Alerts"));

    // Queues
    auto listGroup = [&](QWidget *parent, const QString &title, const QString &caption, const char *listName,
                         QListWidget **list, const char *selectName, QPushButton **select, const char *clearName,
                         QPushButton **clear, const char *allName, QCheckBox **all, const QString &allText) {
        // Builds a caption, a list, its two buttons and a "show all" box, and hands the widgets
        // back through the pointer arguments. Those point at members of the dialog, so the group
        // has to be built before anything uses them. The caller must add the returned group to a
        // layout.
        auto *group = new QGroupBox(title, parent);
        auto *groupLayout = new QGridLayout(group);
        groupLayout->addWidget(new QLabel(caption, group), 0, 0, 1, 2);
        *list = new QListWidget(group);
        (*list)->setObjectName(QString::fromLatin1(listName));
        groupLayout->addWidget(*list, 1, 0, 1, 2);
        *select = Button(group, selectName, tr2("Select All"));
        *clear = Button(group, clearName, tr2("Clear All"));
        groupLayout->addWidget(*select, 2, 0);
        groupLayout->addWidget(*clear, 2, 1);
        *all = Check(group, allName, allText);
        groupLayout->addWidget(*all, 3, 0, 1, 2);
        return group;
    };
    auto *queues = new QWidget;
    queues->setObjectName(QStringLiteral("tab_4"));
    auto *queuesLayout = new QVBoxLayout(queues);
    tabOverviewWallbord = new QTabWidget(queues);
    tabOverviewWallbord->setObjectName(QStringLiteral("tabOverviewWallbord"));
    queuesLayout->addWidget(tabOverviewWallbord);
    auto *overview = new QWidget;
    overview->setObjectName(QStringLiteral("tab_6"));
    auto *overviewLayout = new QVBoxLayout(overview);
    chkShowAllQueueCalls = Check(overview, "chkShowAllQueueCalls", tr2("Show calls from all queues"));
    auto *queueCallsNote = new QLabel(
        tr2("<html><head/><body><p>When this option is enabled, application will display calls from all the queues "
            "regardless of the selected queues in the above list. Turn this option off, if you  want to see only calls "
            "for the selected queues. This option aplies for the calls displayed in the &quot;Queue Calls&quot; "
            "tab.</p></body></html>"),
        overview);
    queueCallsNote->setObjectName(QStringLiteral("chkDisplayAllQueueCalls"));
    queueCallsNote->setWordWrap(true);
    queueCallsNote->setIndent(15);
    overviewLayout->addWidget(chkShowAllQueueCalls);
    overviewLayout->addWidget(queueCallsNote);
    overviewLayout->addWidget(listGroup(overview, tr2("Fields"), tr2("Show the following fields:"), "listOverviewFields",
                                        &listOverviewFields, "btnSelectAllOverviewFields", &btnSelectAllOverviewFields,
                                        "btnClearAllOverviewFields", &btnClearAllOverviewFields, "chkAllOverviewFields",
                                        &chkAllOverviewFields, tr2("Show all fields")));
    // This group is kept in a member, unlike the field group above, because Fill disables it as a
    // whole when there is no login.
    groupBoxOverviewQueues = listGroup(overview, tr2("Queues"), tr2("Show the following queues:"), "listQueues",
                                       &listQueues, "btnSelectAllQueues", &btnSelectAllQueues, "btnClearAllQueues",
                                       &btnClearAllQueues, "chkAllQueues", &chkAllQueues, tr2("Show all queues"));
    groupBoxOverviewQueues->setObjectName(QStringLiteral("groupBoxOverviewQueues"));
    overviewLayout->addWidget(groupBoxOverviewQueues);
    tabOverviewWallbord->addTab(overview, tr2("Queues / Calls Tab"));
    auto *wallboard = new QWidget;
    wallboard->setObjectName(QStringLiteral("tab_7"));
    auto *wallboardTabLayout = new QVBoxLayout(wallboard);
    groupBoxWBQueues = listGroup(wallboard, tr2("Queues"), tr2("Show the following queues:"), "listWBQueues",
                                 &listWBQueues, "btnSelectAllWBQueues", &btnSelectAllWBQueues, "btnClearAllWBQueues",
                                 &btnClearAllWBQueues, "chkAllWBQueues", &chkAllWBQueues, tr2("Show all queues"));
    groupBoxWBQueues->setObjectName(QStringLiteral("groupBoxWBQueues"));
    wallboardTabLayout->addWidget(groupBoxWBQueues);
    wallboardTabLayout->addWidget(listGroup(wallboard, tr2("Fields"), tr2("Show the following fields:"), "listWBFields",
                                            &listWBFields, "btnSelectAllWBFields", &btnSelectAllWBFields,
                                            "btnClearAllWBFields", &btnClearAllWBFields, "chkAllWBFields",
                                            &chkAllWBFields, tr2("Show all fields")));
    tabOverviewWallbord->addTab(wallboard, tr2("Wallboard Tab"));
    PageControl->addTab(queues, tr2("Queues"));

    // Agents
    auto *agents = new QWidget;
    agents->setObjectName(QStringLiteral("tab_2"));
    auto *agentsLayout = new QVBoxLayout(agents);
    auto agentGroup = [&](const QString &title, const QString &caption, const char *treeName, QTreeWidget **tree,
                          const QString &second, const char *selectName, QPushButton **select, const char *clearName,
                          QPushButton **clear) {
        // Works like listGroup but with a two-column tree and no "show all" box, and it adds the
        // group to agentsLayout itself, so the caller must not add it again.
        auto *group = new QGroupBox(title, agents);
        auto *groupLayout = new QGridLayout(group);
        groupLayout->addWidget(new QLabel(caption, group), 0, 0, 1, 2);
        *tree = new QTreeWidget(group);
        (*tree)->setObjectName(QString::fromLatin1(treeName));
        (*tree)->setHeaderLabels({tr2("Name"), second});
        (*tree)->setAlternatingRowColors(true);
        (*tree)->setRootIsDecorated(false);
        (*tree)->setSortingEnabled(true);
        (*tree)->setColumnWidth(0, 160);
        groupLayout->addWidget(*tree, 1, 0, 1, 2);
        *select = Button(group, selectName, tr2("Select All"));
        *clear = Button(group, clearName, tr2("Clear All"));
        groupLayout->addWidget(*select, 2, 0);
        groupLayout->addWidget(*clear, 2, 1);
        agentsLayout->addWidget(group);
        return group;
    };
    groupBoxAgents = agentGroup(tr2("Agents"), tr2("Specify which agents to show:"), "listAgents", &listAgents,
                                tr2("Number"), "btnSelectAllAgents", &btnSelectAllAgents, "btnClearAllAgents",
                                &btnClearAllAgents);
    groupBoxAgents->setObjectName(QStringLiteral("groupBoxAgents"));
    groupBoxExtensions = agentGroup(tr2("Static members"), tr2("Specify which static members to show:"),
                                    "listExtensions", &listExtensions, tr2("Extension"), "btnSelectAllExtensions",
                                    &btnSelectAllExtensions, "btnClearAllExtensions", &btnClearAllExtensions);
    groupBoxExtensions->setObjectName(QStringLiteral("groupBoxExtensions"));
    // One box governs both trees on this page, which is why the enabling code passes listAgents
    // and listExtensions together.
    chkAllAgents = Check(agents, "chkAllAgents", tr2("Show all agents and members"));
    agentsLayout->addWidget(chkAllAgents);
    PageControl->addTab(agents, tr2("Agents"));

    // Threshold
    auto *threshold = new QWidget;
    threshold->setObjectName(QStringLiteral("tab_5"));
    auto *thresholdLayout = new QVBoxLayout(threshold);
    treeThreshold = new QTreeWidget(threshold);
    treeThreshold->setObjectName(QStringLiteral("treeThreshold"));
    // The columns have fixed roles in the rest of the class: 0 carries the field key, 1 the
    // threshold as text and number, and 2 the colour, held as the cell's foreground.
    treeThreshold->setHeaderLabels({tr2("Field"), tr2("Threshold value"), tr2("Color")});
    treeThreshold->setAlternatingRowColors(true);
    treeThreshold->setRootIsDecorated(false);
    thresholdLayout->addWidget(treeThreshold);
    PageControl->addTab(threshold, tr2("Threshold"));
}

// Loads the stored values into the widgets. It is meant to run once, after BuildForm: rows are
// appended without clearing, and the connections at the end would double on a second run.
void SettingsDialog::Fill()
{
    SupervisorSettingsManager *manager = g_pSupervisorSettingsManager;
    chkAutoDisplay->setChecked(GetSettingsValue(QStringLiteral("launch_supervisor_on_login"), 0).toInt() != 0);

    // The answer is kept for the life of the dialog, so accept saves by the same state that
    // decided what was loaded here. Without a hook and without a main window the user counts as
    // logged out.
    m_loggedIn = IsLoggedIn ? IsLoggedIn() : (g_pMainWindow && g_pMainWindow->IsLoggedIn());
    if (m_loggedIn && manager) {
        const QStringList visibleQueues = manager->GetVisibleQueues();
        const QStringList visibleWallboardQueues = manager->GetVisibleWallboardQueues();
        const QStringList visibleAgents = manager->GetVisibleAgents();
        if (g_CallCenterManager) {
            for (const Queue *queue : g_CallCenterManager->queues()) {
                AddCheckable(listQueues, queue->name, visibleQueues.contains(queue->name));
                AddCheckable(listWBQueues, queue->name, visibleWallboardQueues.contains(queue->name));
            }
            for (const Agent *agent : g_CallCenterManager->agents()) {
                // Type 1 goes to the agents tree and every other type to the static members. Both
                // trees store the id under the same role, so accept can merge them into one list.
                auto *row = new QTreeWidgetItem(agent->agent_type == 1 ? listAgents : listExtensions);
                row->setText(0, agent->name);
                row->setData(0, Qt::UserRole, agent->id);
                row->setText(1, agent->number);
                row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                // Agents are matched by id, whereas the queues above are matched by name.
                row->setCheckState(0, visibleAgents.contains(agent->id) ? Qt::Checked : Qt::Unchecked);
            }
        }
        listQueues->sortItems();
        listWBQueues->sortItems();
        listAgents->sortItems(0, Qt::AscendingOrder);
        listExtensions->sortItems(0, Qt::AscendingOrder);
        chkAllQueues->setChecked(manager->GetShowAllQueuesFlag());
        chkAllWBQueues->setChecked(manager->GetShowAllWallboardQueuesFlag());
        chkAllAgents->setChecked(manager->GetShowAllAgentsFlag());
        chkShowAllQueueCalls->setChecked(manager->GetShowAllQueueCallsFlag());
    } else {
        // Disabling a group box also disables the lists and buttons inside it. This branch is
        // taken without a login and also when there is no settings manager.
        for (QGroupBox *group : {groupBoxOverviewQueues, groupBoxWBQueues, groupBoxAgents, groupBoxExtensions})
            group->setEnabled(false);
    }
    // With "show all" on, single choices have no effect, so their widgets are greyed out.
    // OnShowAllClick applies the same rule to later clicks, and the widget sets in both places
    // have to match.
    const auto enableGroup = [](bool all, std::initializer_list<QWidget *> widgets) {
        for (QWidget *w : widgets)
            w->setEnabled(!all);
    };
    if (m_loggedIn) {
        enableGroup(chkAllQueues->isChecked(), {listQueues, btnSelectAllQueues, btnClearAllQueues});
        enableGroup(chkAllWBQueues->isChecked(), {listWBQueues, btnSelectAllWBQueues, btnClearAllWBQueues});
        enableGroup(chkAllAgents->isChecked(), {listAgents, listExtensions, btnSelectAllAgents, btnClearAllAgents,
                                                btnSelectAllExtensions, btnClearAllExtensions});
    }

    chkAllOverviewFields->setChecked(GetSettingsValue(QStringLiteral("supervisor/ShowAllOverviewFields"), 1).toInt() != 0);
    chkAllWBFields->setChecked(GetSettingsValue(QStringLiteral("supervisor/ShowAllWallboardFields"), 1).toInt() != 0);
    enableGroup(chkAllOverviewFields->isChecked(),
                {listOverviewFields, btnSelectAllOverviewFields, btnClearAllOverviewFields});
    enableGroup(chkAllWBFields->isChecked(), {listWBFields, btnSelectAllWBFields, btnClearAllWBFields});

    // A stored value that is not in the list, such as "45", makes findText return -1, and the
    // first entry, 10 seconds, is shown instead.
    const int level = cboServiceLevel->findText(GetSettingsValue(QStringLiteral("supervisor/ServiceLevel"), QStringLiteral("10")).toString());
    cboServiceLevel->setCurrentIndex(level >= 0 ? level : 0);

    // A stored 0 means off: the box is unticked and the greyed number shows 300 as a starting
    // point. A stored 120 ticks the box and shows 120.
    const auto blink = [](QCheckBox *box, QSpinBox *number, int value) {
        box->setChecked(value != 0);
        number->setEnabled(value != 0);
        number->setValue(value != 0 ? value : 300);
    };
    // The defaults differ: with nothing stored, the Not Ready flash is on at 300 seconds, while
    // the Talking flash below is off.
    blink(chkFlashAgent, txtFlashAgent, GetSettingsValue(QStringLiteral("supervisor/AgentNotReadyBlinkTime"), 300).toInt());
    blink(chkFlashAgentTalking, txtFlashAgentTalking,
          GetSettingsValue(QStringLiteral("supervisor/AgentTalkingBlinkTime"), 0).toInt());

    // The alert limits come from the static members of the manager, not from the settings store,
    // so accept has to update both. Zero again means off, with 10 agents and 60 percent offered as
    // starting values.
    const int notReady = SupervisorSettingsManager::AgentsNotReadyAlert;
    chkAgentsNotReadyAlert->setChecked(notReady != 0);
    txtAgentsNotReadyAlert->setEnabled(notReady != 0);
    txtAgentsNotReadyAlert->setValue(notReady != 0 ? notReady : 10);
    const double serviceLevel = SupervisorSettingsManager::ServiceLevelAlert;
    chkSLAlert->setChecked(serviceLevel != 0);
    txtSLAlert->setEnabled(serviceLevel != 0);
    txtSLAlert->setValue(serviceLevel != 0 ? serviceLevel : 60);
    chkAlertOnNewMessage->setChecked(SupervisorSettingsManager::bAlertOnNewMessage);
    chkAlertOnNewAssistanceRequest->setChecked(SupervisorSettingsManager::bAlertOnNewAssistanceRequest);
    chkSystemBeep->setChecked(SupervisorSettingsManager::bAlertSystemBeep);
    chkBringAppToFront->setChecked(SupervisorSettingsManager::bAlertBringAppToFront);

    if (manager) {
        // Each key yields three rows: one in the overview list, one in the wallboard list and one
        // in the threshold tree. A field counts as visible when nothing is stored for it, because
        // the default is 1.
        for (const QString &key : manager->GetQueueFields()) {
            const QString name = manager->GetQueueFieldName(key);
            AddCheckable(listOverviewFields, name,
                         GetSettingsValue(QStringLiteral("supervisor/queues/overview_field_visible_%1").arg(key), 1).toInt() == 1,
                         key);
            AddCheckable(listWBFields, name,
                         GetSettingsValue(QStringLiteral("supervisor/queues/wallboard_field_visible_%1").arg(key), 1).toInt() == 1,
                         key);
            // A field without threshold info still gets a row. It is then labelled "(greater
            // than)", has no threshold and is coloured red.
            const ThresholdQueueFieldInfo *info = manager->FindThresholdQueueFieldInfo(key);
            auto *row = new QTreeWidgetItem(treeThreshold);
            const bool low = info ? info->IsAlertWhenLow() : false;
            row->setText(0, name + QLatin1Char(' ') + (low ? tr("(lesser than)") : tr("(greater than)")));
            row->setData(0, Qt::UserRole, key);
            SetThresholdCell(row, info ? info->GetThreshold() : -1);
            row->setText(2, tr("Double click to change color"));
            row->setForeground(2, QColor(info ? info->GetThresholdHeaderColor() : QStringLiteral("#FF0000")));
        }
    }
    // Sorting comes after the rows are complete. Tick, key and colour belong to the item and move
    // along with it.
    listOverviewFields->sortItems();
    listWBFields->sortItems();
    treeThreshold->sortItems(0, Qt::AscendingOrder);
    for (int c = 0; c < 3; ++c)
        treeThreshold->resizeColumnToContents(c);

    // One slot serves all six buttons and tells them apart by sender(), so a new button also needs
    // an entry in the tables of CheckAll.
    for (QPushButton *b : {btnSelectAllAgents, btnSelectAllExtensions, btnSelectAllQueues, btnSelectAllOverviewFields,
                           btnSelectAllWBQueues, btnSelectAllWBFields})
        connect(b, &QPushButton::clicked, this, &SettingsDialog::OnSelectAllClick);
    for (QPushButton *b : {btnClearAllAgents, btnClearAllExtensions, btnClearAllQueues, btnClearAllOverviewFields,
                           btnClearAllWBQueues, btnClearAllWBFields})
        connect(b, &QPushButton::clicked, this, &SettingsDialog::OnClearAllClick);
    // clicked comes from the user and not from setChecked, so code that changes one of these boxes
    // must also enable or disable the dependent widgets itself, as the calls above do.
    for (QCheckBox *b : {chkAllQueues, chkAllOverviewFields, chkAllWBQueues, chkAllWBFields, chkAllAgents})
        connect(b, &QCheckBox::clicked, this, &SettingsDialog::OnShowAllClick);
    for (QCheckBox *b : {chkFlashAgent, chkFlashAgentTalking, chkAgentsNotReadyAlert, chkSLAlert})
        connect(b, &QCheckBox::clicked, this, &SettingsDialog::OnAlertClicked);
    connect(btnFont, &QPushButton::clicked, this, &SettingsDialog::onFontClicked);
    connect(btnDefaultFont, &QPushButton::clicked, this, &SettingsDialog::onFontClicked);
    connect(treeThreshold, &QTreeWidget::itemDoubleClicked, this, &SettingsDialog::thresholdItemDoubleClicked);
    // Connected only now, so that filling the rows above does not run the handler for cells still
    // being set up.
    connect(treeThreshold, &QTreeWidget::itemChanged, this, &SettingsDialog::thresholdItemChanged);

    // UpdateCurrentFont shows m_font, so the font must be loaded first. fontChanged is not set
    // here, which lets accept leave the stored font alone when the user does not touch it.
    m_font = SupervisorConsoleFont();
    UpdateCurrentFont();
    spinSlideTimeout->setValue(GetSettingsValue(QStringLiteral("supervisor/slideshow_timeout"), 10).toInt());
    PageControl->setCurrentIndex(0);
    tabOverviewWallbord->setCurrentIndex(0);
}

// Keeps the visible text and the stored number of a threshold cell in step. Anything below 1
// counts as no threshold: 0 becomes "(Not set)" with -1 behind it, while 25 becomes "25" with 25
// behind it. The item must not be null.
void SettingsDialog::SetThresholdCell(QTreeWidgetItem *item, int value)
{
    // Writing to the cell makes the tree emit itemChanged, which would lead back into
    // thresholdItemChanged and from there into this method again.
    const QSignalBlocker blocker(treeThreshold);
    if (value < 1) {
        item->setText(1, NotSet());
        item->setData(1, Qt::UserRole, -1);
    } else {
        item->setText(1, QString::number(value));
        item->setData(1, Qt::UserRole, value);
    }
}

// Finds the list or tree that belongs to the button and gives each of its rows the same state. A
// button found in neither table, or a null one, changes nothing.
void SettingsDialog::CheckAll(const QObject *button, bool checked)
{
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    // Each list appears twice, once per button. The table only says which list is meant; whether
    // to tick or clear comes from the argument.
    const std::pair<const QObject *, QListWidget *> lists[] = {
        {btnSelectAllQueues, listQueues},         {btnClearAllQueues, listQueues},
        {btnSelectAllOverviewFields, listOverviewFields}, {btnClearAllOverviewFields, listOverviewFields},
        {btnSelectAllWBQueues, listWBQueues},     {btnClearAllWBQueues, listWBQueues},
        {btnSelectAllWBFields, listWBFields},     {btnClearAllWBFields, listWBFields}};
    for (const auto &[owner, list] : lists) {
        if (owner != button)
            continue;
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(state);
        return;
    }
    // The trees need their own loop because the tick of a tree row belongs to a column, here
    // column 0.
    const std::pair<const QObject *, QTreeWidget *> trees[] = {{btnSelectAllAgents, listAgents},
                                                               {btnClearAllAgents, listAgents},
                                                               {btnSelectAllExtensions, listExtensions},
                                                               {btnClearAllExtensions, listExtensions}};
    for (const auto &[owner, tree] : trees) {
        if (owner != button)
            continue;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setCheckState(0, state);
        return;
    }
}

void SettingsDialog::OnSelectAllClick()
{
    // sender() is only set while a signal is being delivered. A direct call to this slot would
    // pass null and do nothing.
    CheckAll(sender(), true);
}

void SettingsDialog::OnClearAllClick()
{
    CheckAll(sender(), false);
}

// Greys out or frees the single choices behind a "show all" box. The ticks themselves stay and are
// still saved by accept, so unticking the box brings the earlier selection back.
void SettingsDialog::OnShowAllClick()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const bool enable = !box->isChecked();
    QList<QWidget *> widgets;
    if (box == chkAllQueues)
        widgets = {listQueues, btnSelectAllQueues, btnClearAllQueues};
    else if (box == chkAllOverviewFields)
        widgets = {listOverviewFields, btnSelectAllOverviewFields, btnClearAllOverviewFields};
    else if (box == chkAllWBQueues)
        widgets = {listWBQueues, btnSelectAllWBQueues, btnClearAllWBQueues};
    else if (box == chkAllWBFields)
        widgets = {listWBFields, btnSelectAllWBFields, btnClearAllWBFields};
    else if (box == chkAllAgents)
        widgets = {listAgents, listExtensions, btnSelectAllAgents, btnClearAllAgents, btnSelectAllExtensions,
                   btnClearAllExtensions};
    for (QWidget *w : qAsConst(widgets))
        w->setEnabled(enable);
}

// Only switches the number field on or off. The number stays in it while the alert is off, so
// ticking the box again before closing brings it back; accept stores 0 for an unticked box.
void SettingsDialog::OnAlertClicked(bool checked)
{
    QObject *from = sender();
    if (from == chkFlashAgent)
        txtFlashAgent->setEnabled(checked);
    else if (from == chkFlashAgentTalking)
        txtFlashAgentTalking->setEnabled(checked);
    else if (from == chkAgentsNotReadyAlert)
        txtAgentsNotReadyAlert->setEnabled(checked);
    else if (from == chkSLAlert)
        txtSLAlert->setEnabled(checked);
}

// Serves both font buttons. The choice lands in m_font and is previewed on the label, but it
// reaches the settings only through accept.
void SettingsDialog::onFontClicked()
{
    if (sender() == btnDefaultFont) {
        m_font = QFont(QStringLiteral("Segoe UI"), 10, QFont::Normal, false);
        fontChanged = true;
    } else if (ChooseFont) {
        bool ok = false;
        const QFont chosen = ChooseFont(m_font, &ok, parentWidget());
        // A cancelled dialog leaves ok false, so neither the font nor the flag changes.
        if (ok) {
            m_font = chosen;
            fontChanged = true;
        }
    }
    UpdateCurrentFont();
}

// Shows the font in its own look and describes it in words, starting with family and size as in
// "Segoe UI, 10" and adding the translated weight and style where they apply.
void SettingsDialog::UpdateCurrentFont()
{
    lblCurrentFont->setFont(m_font);
    QString text = QStringLiteral("%1, %2").arg(m_font.family()).arg(m_font.pointSize());
    if (m_font.weight() >= 58)
        text += QStringLiteral(", ") + tr("Bold");
    if (m_font.style() != QFont::StyleNormal)
        text += QStringLiteral(", ") + tr("Italic");
    lblCurrentFont->setText(text);
}

// Column 2 opens the colour chooser and column 1 the in-place editor; a double click on the field
// name does nothing.
void SettingsDialog::thresholdItemDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    if (column == 2) {
        const QColor colour = ChooseColor ? ChooseColor(item->foreground(2).color(), this, tr("Choose threshold color"))
                                          : QColor();
        // Cancelling, or having no chooser set, gives an invalid colour, and the row keeps its old
        // one.
        if (colour.isValid())
            item->setForeground(2, colour);
    } else if (column == 1) {
        // Item flags hold for the whole row, not for one cell. The row is therefore editable only
        // while editItem opens the editor; leaving the flag on would also let the name and colour
        // texts be edited.
        const Qt::ItemFlags previous = item->flags();
        item->setFlags(previous | Qt::ItemIsEditable);
        treeThreshold->editItem(item, 1);
        item->setFlags(previous);
    }
}

// Checks what was typed into the threshold column. " 15 " is trimmed and stored as 15, an empty
// cell removes the threshold, and "0" or "-3" does the same through SetThresholdCell.
void SettingsDialog::thresholdItemChanged(QTreeWidgetItem *item, int column)
{
    if (!item || column != 1)
        return;
    const QString text = item->text(1).trimmed();
    if (text.isEmpty()) {
        SetThresholdCell(item, -1);
        return;
    }
    if (text == NotSet())
        return;
    bool ok = false;
    // toInt accepts whole numbers within the range of int, so "12.5" and "abc" both leave ok false
    // and end at the last line.
    const int value = text.toInt(&ok);
    if (ok) {
        SetThresholdCell(item, value);
        return;
    }
    // Not a whole number: the previous value comes back.
    SetThresholdCell(item, item->data(1, Qt::UserRole).toInt());
}

// Stores the form, passes the new values to the running parts and closes the dialog. The order
// matters: the settings are written before the manager reloads, and the reload comes before the
// views refresh.
void SettingsDialog::accept()
{
    // Without a login Fill left the queue and agent lists empty, and saving them would replace the
    // stored selections with nothing.
    if (m_loggedIn) {
        SetProfileSettingsValue(QStringLiteral("supervisor/queues/show_all_queues"), chkAllQueues->isChecked());
        SetProfileSettingsValue(QStringLiteral("supervisor/queues/show_all_queue_calls"), chkShowAllQueueCalls->isChecked());
        SetProfileSettingsValue(QStringLiteral("supervisor/queues/show_all_wallboard_queues"), chkAllWBQueues->isChecked());
        SetProfileSettingsValue(QStringLiteral("supervisor/agents/show_all_agents"), chkAllAgents->isChecked());
        SetProfileSettingsValue(QStringLiteral("supervisor/queues/visible_queues"), CheckedTexts(listQueues));
        SetProfileSettingsValue(QStringLiteral("supervisor/queues/visible_wallboard_queues"), CheckedTexts(listWBQueues));
        // Ticked ids from both trees end up in one list. Fill can split them again because it
        // looks at the type of each agent, not at the stored list.
        QStringList agents;
        for (const QTreeWidget *tree : {listAgents, listExtensions}) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
                    agents.append(tree->topLevelItem(i)->data(0, Qt::UserRole).toString());
            }
        }
        SetProfileSettingsValue(QStringLiteral("supervisor/agents/visible_agents"), agents);
    }
    SetSettingsValue(QStringLiteral("supervisor/ShowAllOverviewFields"), Flag(chkAllOverviewFields->isChecked()));
    SetSettingsValue(QStringLiteral("supervisor/ShowAllWallboardFields"), Flag(chkAllWBFields->isChecked()));
    // The setting name is built from the row's key, not from the shown name, and has to match the
    // name that Fill reads. An empty list writes nothing and so leaves the stored values as they
    // were.
    for (int i = 0; i < listWBFields->count(); ++i)
        SetSettingsValue(QStringLiteral("supervisor/queues/wallboard_field_visible_%1")
                             .arg(listWBFields->item(i)->data(Qt::UserRole).toString()),
                         Flag(listWBFields->item(i)->checkState() == Qt::Checked));
    for (int i = 0; i < listOverviewFields->count(); ++i)
        SetSettingsValue(QStringLiteral("supervisor/queues/overview_field_visible_%1")
                             .arg(listOverviewFields->item(i)->data(Qt::UserRole).toString()),
                         Flag(listOverviewFields->item(i)->checkState() == Qt::Checked));
    SetSettingsValue(QStringLiteral("supervisor/ServiceLevel"), cboServiceLevel->currentText());

    // An unticked box is stored as 0 whatever the number field says: 300 with the box off is saved
    // as 0.
    const int notReadyBlink = chkFlashAgent->isChecked() ? txtFlashAgent->value() : 0;
    SetSettingsValue(QStringLiteral("supervisor/AgentNotReadyBlinkTime"), notReadyBlink);
    if (g_pAgentsView)
        g_pAgentsView->setNotReadyBlinkTime(notReadyBlink);
    const int talkingBlink = chkFlashAgentTalking->isChecked() ? txtFlashAgentTalking->value() : 0;
    SetSettingsValue(QStringLiteral("supervisor/AgentTalkingBlinkTime"), talkingBlink);
    // The page is told through a script call; 45 seconds produces "SetAgentTalkingBlinkTime(45);".
    // The value is an integer, so it needs no quoting.
    if (g_pAgentsView)
        g_pAgentsView->evaluateJavaScript(QStringLiteral("SetAgentTalkingBlinkTime(%1);").arg(talkingBlink));

    const int notReadyAlert = chkAgentsNotReadyAlert->isChecked() ? txtAgentsNotReadyAlert->value() : 0;
    SetSettingsValue(QStringLiteral("supervisor/AllAgentsNotReadyAlert"), notReadyAlert);
    // The static copy is set along with the stored value because the next dialog fills itself from
    // the static one.
    SupervisorSettingsManager::AgentsNotReadyAlert = notReadyAlert;
    if (chkSLAlert->isChecked()) {
        SetSettingsValue(QStringLiteral("supervisor/ServiceLevelAlert"), txtSLAlert->value());
        SupervisorSettingsManager::ServiceLevelAlert = txtSLAlert->value();
    } else {
        // Zero marks the alert as off, and the spin box cannot produce it, since its range begins
        // at 1.
        SetSettingsValue(QStringLiteral("supervisor/ServiceLevelAlert"), 0);
        SupervisorSettingsManager::ServiceLevelAlert = 0;
    }
    SetSettingsValue(QStringLiteral("supervisor/AlertSystemBeep"), Flag(chkSystemBeep->isChecked()));
    SetSettingsValue(QStringLiteral("supervisor/AlertBringAppToFront"), Flag(chkBringAppToFront->isChecked()));
    SupervisorSettingsManager::bAlertSystemBeep = chkSystemBeep->isChecked();
    SupervisorSettingsManager::bAlertBringAppToFront = chkBringAppToFront->isChecked();
    SupervisorSettingsManager::ServiceLevel = cboServiceLevel->currentText().toInt();
    SupervisorSettingsManager::bAlertOnNewMessage = chkAlertOnNewMessage->isChecked();
    SupervisorSettingsManager::bAlertOnNewAssistanceRequest = chkAlertOnNewAssistanceRequest->isChecked();
    SetSettingsValue(QStringLiteral("supervisor/AlertOnNewMessage"), Flag(chkAlertOnNewMessage->isChecked()));
    SetSettingsValue(QStringLiteral("supervisor/AlertOnNewAssistanceRequest"),
                     Flag(chkAlertOnNewAssistanceRequest->isChecked()));
    // Each row writes two settings named after its key: the colour as text such as "#ff0000", and
    // the number kept behind column 1, which is -1 when no threshold is set.
    for (int i = 0; i < treeThreshold->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = treeThreshold->topLevelItem(i);
        const QString key = row->data(0, Qt::UserRole).toString();
        SetSettingsValue(QStringLiteral("supervisor/queues/field_threshold_color_%1").arg(key),
                         row->foreground(2).color().name());
        SetSettingsValue(QStringLiteral("supervisor/queues/field_threshold_value_%1").arg(key),
                         row->data(1, Qt::UserRole).toInt());
    }
    // The four font values are written together, and only after a font button has changed
    // something. Otherwise the stored font settings remain exactly as they were.
    if (fontChanged) {
        SetSettingsValue(QStringLiteral("supervisor/font_family"), m_font.family());
        SetSettingsValue(QStringLiteral("supervisor/font_size"), m_font.pointSize());
        SetSettingsValue(QStringLiteral("supervisor/font_style"), int(m_font.style()));
        SetSettingsValue(QStringLiteral("supervisor/font_weight"), m_font.weight());
    }
    SetSettingsValue(QStringLiteral("launch_supervisor_on_login"), Flag(chkAutoDisplay->isChecked()));
    // Called after the writes above, so that the manager does not load the values from before this
    // dialog.
    if (g_pSupervisorSettingsManager)
        g_pSupervisorSettingsManager->LoadSettings();
    // The views follow the reload, so that they are refreshed from the new choices. Both calls are
    // optional, since the hook may be empty and the agents view may not exist.
    if (m_loggedIn) {
        if (RefreshQueueViews)
            RefreshQueueViews();
        if (g_pAgentsView)
            g_pAgentsView->updateAgents();
    }
    SetSettingsValue(QStringLiteral("supervisor/slideshow_timeout"), spinSlideTimeout->value());
    // The base method closes the dialog with the Accepted result. Without it, OK would save
    // everything and leave the window open.
    QDialog::accept();
}

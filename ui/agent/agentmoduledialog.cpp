/*
 * Shows call center agents and queues in two searchable lists and raises an alert when callers
 * wait too long. ConnectSignals ties the window to the manager and the server; a load signal
 * reaches UpdateAgentsAndQueues, which computes the filter sets first and then builds both lists.
 * Later signals change single rows, found through m_AgentItems and m_QueueItems, so these maps
 * must be cleared and trimmed together with the trees that own the rows. A timer refreshes the
 * waiting times and hands alerts to the alert window. The display options are static members that
 * LoadSettings fills.
 */
#include "ui/agent/agentmoduledialog.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "ui/agent/agentalertdialog.h"
#include "ui/agent/agentpanelsettingsdialog.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

// std
#include <algorithm>

// Set by the constructor and reset by the destructor, so it is null while no panel exists and has
// to be tested before use.
AgentModuleDialog *g_pAgentPanelWindow = nullptr;

QStringList AgentModuleDialog::VisibleAgents;
QStringList AgentModuleDialog::VisibleQueues;
// Chooses the agents listed when no search is active: 0 takes the members of the user's own
// queues, 1 takes all agents, 2 takes VisibleAgents. Another value leaves the list empty.
int AgentModuleDialog::AgentDisplayOptions = 0;
// Chooses the queues listed when no search is active: 0 takes the user's own queues, 1 takes all
// queues, and another value takes VisibleQueues.
int AgentModuleDialog::QueueDisplayOptions = 0;
bool AgentModuleDialog::ShowOfflineAgents = false;
// In minutes. With 7 a queue is still black at 420 seconds of waiting and turns red at 421.
int AgentModuleDialog::m_MWTThreshold = 7;
// In seconds, the pause between two runs of UpdateMWT.
int AgentModuleDialog::m_MWTRefresh = 1;
// In minutes, the quiet time after an alert before another one may be raised.
int AgentModuleDialog::m_AlertInterval = 5;
bool AgentModuleDialog::m_bPopupAlert = false;
// When true, just the queues accepted by isOurQueue can set off an alert. The alert's text still
// names every queue over the limit.
bool AgentModuleDialog::m_bPopupAlertMyQueues = true;

namespace {

QString Title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

/// A row whose figures sort as numbers; the name column sorts as text.
class PanelRow final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // The tree calls this while sorting, and the column compared is the one the tree is sorted by
    // at that moment. A row that is in no tree compares by column 0.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const QTreeWidget *tree = treeWidget();
        const int column = tree ? tree->sortColumn() : 0;
        bool leftNumber = false;
        bool rightNumber = false;
        const qlonglong left = text(column).toLongLong(&leftNumber);
        const qlonglong right = other.text(column).toLongLong(&rightNumber);
        // Compared as numbers, 9 comes before 10; as text, "10" would come before "9". If either
        // cell is blank or no number, both are compared as text.
        if (column > 0 && leftNumber && rightNumber)
            return left < right;
        return text(column) < other.text(column);
    }
};

QTreeWidget *PanelList(QWidget *parent, int columns)
{
    auto *tree = new QTreeWidget(parent);
    tree->setColumnCount(columns);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setAlternatingRowColors(true);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    // With sorting on, a change in the sort column moves the row at once. UpdateAgents and
    // UpdateQueues therefore switch it off while they fill a list.
    tree->setSortingEnabled(true);
    tree->header()->setDefaultSectionSize(100);
    tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    tree->setStyleSheet(QStringLiteral("QTreeWidget { alternate-background-color: #FBFBFB; }"
                                       "QHeaderView::section { background: #F2F2F2; color: #292727; border: none; }"
                                       "QTreeWidget::item:selected { color: #1588C9; background: transparent; }"));
    return tree;
}

QWidget *Bar(QWidget *parent, const char *name, QLabel **count)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setFixedHeight(40);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the bar itself, so the blue background is not passed on to the labels
    // inside it.
    bar->setStyleSheet(QStringLiteral("#%1 { background: #1588C9; }").arg(QLatin1String(name)));
    *count = new QLabel(bar);
    (*count)->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(*count);
    // The stretch takes up the free space, so the icons that BuildForm adds after it end up at the
    // right edge.
    layout->addStretch();
    return bar;
}

QTaveloLabel *Icon(QWidget *parent, const QString &image)
{
    auto *label = new QTaveloLabel(parent);
    label->setPixmap(QPixmap(image));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

// BuildForm has to run first because everything after it uses the widgets it creates. Outside the
// call center edition the widgets exist but are not connected, the display options are not loaded,
// and Show refuses to open the window.
AgentModuleDialog::AgentModuleDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pAgentPanelWindow = this;
    BuildForm();
    // Has no Qt parent, so it is a separate top-level window that Qt does not delete along with
    // the panel. The destructor does that.
    m_AlertDialog = new AgentAlertDialog(nullptr);
    m_PopupMenu = new QMenu(this);
    m_treeQueues->clear();
    m_treeAgents->clear();

    if (IsCallCenterEdition()) {
        LoadSettings();
        // Plain titles for the numeric queue columns. UpdateTotalQueueValues builds header texts
        // such as "CALLS (12)" from them, so they are kept apart from the header itself.
        m_ColumnTitles = {{1, tr("CALLS")}, {2, tr("BUSY")}, {3, tr("IDLE")}, {4, tr("PAUSED")}, {5, tr("MWT")}};
        m_treeQueues->header()->setDefaultAlignment(Qt::AlignCenter);
        m_treeQueues->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        connect(m_treeAgents, &QTreeWidget::itemDoubleClicked, this, &AgentModuleDialog::itemDoubleClicked);
        connect(m_treeAgents, &QWidget::customContextMenuRequested, this, &AgentModuleDialog::agentsContextMenuRequested);
        connect(m_lblConfigAgents, &QTaveloLabel::clicked, this, &AgentModuleDialog::onSettingsClicked);
        connect(m_lblConfigQueues, &QTaveloLabel::clicked, this, &AgentModuleDialog::onSettingsClicked);
        connect(m_lblAlerts, &QTaveloLabel::clicked, m_AlertDialog, &QWidget::show);
        m_actCall = m_PopupMenu->addAction(tr("Call"), this, &AgentModuleDialog::onPopupMenuActionClicked);
        m_actChat = m_PopupMenu->addAction(tr("Chat"), this, &AgentModuleDialog::onPopupMenuActionClicked);
        m_PopupMenu->addSeparator();
        m_actAgentInfo = m_PopupMenu->addAction(tr("Agent info..."), this, &AgentModuleDialog::onPopupMenuActionClicked);
        // Also sets the sort indicator in the header. UpdateAgents and UpdateQueues read column
        // and direction back from there, so an order the user picks later survives a rebuild.
        m_treeQueues->sortItems(0, Qt::AscendingOrder);
        m_treeAgents->sortItems(0, Qt::AscendingOrder);
        connect(m_txtSearchAgents, &QLineEdit::textChanged, this, &AgentModuleDialog::onSearchTextFieldChanged);
        connect(m_txtSearchQueues, &QLineEdit::textChanged, this, &AgentModuleDialog::onSearchTextFieldChanged);
        // Clearing the field emits textChanged, and onSearchTextFieldChanged then refills the list
        // and puts the search icon back. No further call is needed here.
        connect(m_lblClearAgentSearch, &QTaveloLabel::clicked, m_txtSearchAgents, &QLineEdit::clear);
        connect(m_lblClearQueueSearch, &QTaveloLabel::clicked, m_txtSearchQueues, &QLineEdit::clear);
        // eventFilter acts on the two search fields; what it receives from the trees goes on to
        // the base class.
        for (QWidget *widget : {static_cast<QWidget *>(m_txtSearchAgents), static_cast<QWidget *>(m_txtSearchQueues),
                                static_cast<QWidget *>(m_treeAgents), static_cast<QWidget *>(m_treeQueues)})
            widget->installEventFilter(this);
        connect(m_splitter, &QSplitter::splitterMoved, this, &AgentModuleDialog::splitterMoved);
        if (GetSettingsValue(QStringLiteral("agent_panel_always_on_top"), 0).toInt() == 1)
            QTaveloDialog::SetAlwaysOnTop(this, true);
        // Needs LoadSettings to have run, and turns seconds into the milliseconds QTimer expects.
        // The timer itself starts when the call center data is loaded.
        m_MWTTimer.setInterval(m_MWTRefresh * 1000);
        connect(&m_MWTTimer, &QTimer::timeout, this, &AgentModuleDialog::UpdateMWT);
        // The flag is up just while close() runs, so closeEvent can tell this button from the
        // window's own close control and leaves the stored show setting at its value.
        connect(m_btnClose, &QPushButton::clicked, this, [this]() {
            m_closedByProgram = true;
            close();
            m_closedByProgram = false;
        });
    }
    // Replaces the size set in BuildForm. On the first show a stored geometry may replace it
    // again.
    resize(GetSettingsValue(QStringLiteral("agent_panel_size"), QSize(680, 740)).toSize());
    const QString searchStyle = QStringLiteral("QLineEdit { font-style: italic; border: none; font-size: 17px; color: %1; "
                                               "margin-left: 10px;font-weight:100;font-family:%2;}")
                                    .arg(QStringLiteral("#AAAAAA"), QStringLiteral("Helvetica Neue"));
    m_txtSearchAgents->setStyleSheet(searchStyle);
    m_txtSearchQueues->setStyleSheet(searchStyle);
}

AgentModuleDialog::~AgentModuleDialog()
{
    delete m_AlertDialog;
    // The pointer is reset just when it still refers to this object, so destroying an older panel
    // does not cut off a newer one.
    if (g_pAgentPanelWindow == this)
        g_pAgentPanelWindow = nullptr;
}

void AgentModuleDialog::LoadSettings()
{
    VisibleAgents = GetSettingsValue(QStringLiteral("agent_panel_selected_agents"), QStringList()).toStringList();
    VisibleQueues = GetSettingsValue(QStringLiteral("agent_panel_selected_queues"), QStringList()).toStringList();
    AgentDisplayOptions = GetSettingsValue(QStringLiteral("agent_panel_display_agents"), 0).toInt();
    QueueDisplayOptions = GetSettingsValue(QStringLiteral("agent_panel_display_queues"), 0).toInt();
    ShowOfflineAgents = GetSettingsValue(QStringLiteral("agent_panel_offline_agents"), 0).toInt() != 0;
    // A stored 0 or negative number becomes 1 here and in the next two settings. Without this, a
    // refresh of 0 would make the timer fire without pause.
    m_MWTThreshold = std::max(1, GetSettingsValue(QStringLiteral("agent_panel_mwt_threshold"), 7).toInt());
    m_MWTRefresh = std::max(1, GetSettingsValue(QStringLiteral("agent_panel_mwt_refresh"), 1).toInt());
    m_AlertInterval = std::max(1, GetSettingsValue(QStringLiteral("agent_panel_alert_interval"), 5).toInt());
    m_bPopupAlert = GetSettingsValue(QStringLiteral("agent_panel_alert_popup"), 0).toInt() != 0;
    m_bPopupAlertMyQueues = GetSettingsValue(QStringLiteral("agent_panel_alert_my_queues"), 1).toInt() != 0;
}

void AgentModuleDialog::BuildForm()
{
    setObjectName(QStringLiteral("AgentModuleDialog"));
    setStyleSheet(QStringLiteral("QDialog#AgentModuleDialog { background: white; }"));
    resize(678, 740);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    layout->addWidget(m_splitter);

    // Builds one half of the window and hands the created widgets back through the pointer
    // arguments, so the same code serves queues and agents. It returns the title bar so the caller
    // can add its own icons.
    auto pane = [this](const char *name, const char *barName, QLabel **count, QLineEdit **search, QTaveloLabel **clear,
                       QTreeWidget **tree, int columns) {
        auto *widget = new QWidget(m_splitter);
        widget->setObjectName(QLatin1String(name));
        auto *paneLayout = new QVBoxLayout(widget);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->setSpacing(0);
        QWidget *bar = Bar(widget, barName, count);
        paneLayout->addWidget(bar);
        auto *searchRow = new QHBoxLayout;
        searchRow->setContentsMargins(12, 12, 12, 12);
        *search = new QLineEdit(widget);
        (*search)->setFixedHeight(40);
        (*search)->setAttribute(Qt::WA_MacShowFocusRect, false);
        *clear = Icon(widget, QStringLiteral(":/images2/agent_search.png"));
        searchRow->addWidget(*search);
        searchRow->addWidget(*clear);
        paneLayout->addLayout(searchRow);
        *tree = PanelList(widget, columns);
        paneLayout->addWidget(*tree);
        m_splitter->addWidget(widget);
        return bar;
    };
    // The splitter stacks its panes in the order they are added, so queues are on top. The sizes
    // saved by splitterMoved follow the same order, and swapping the two calls would apply them to
    // the wrong panes.
    QWidget *queuesBar = pane("widgetQueues", "widgetQueuesInfo", &m_lblQueueCount, &m_txtSearchQueues,
                              &m_lblClearQueueSearch, &m_treeQueues, 6);
    QWidget *agentsBar = pane("widgetAgents", "widgetAgentsInfo", &m_lblAgentCount, &m_txtSearchAgents,
                              &m_lblClearAgentSearch, &m_treeAgents, 3);
    m_lblAlerts = Icon(queuesBar, QStringLiteral(":/images2/notif.png"));
    m_lblConfigQueues = Icon(queuesBar, QStringLiteral(":/images2/agent_settings.png"));
    queuesBar->layout()->addWidget(m_lblAlerts);
    queuesBar->layout()->addWidget(m_lblConfigQueues);
    m_lblConfigAgents = Icon(agentsBar, QStringLiteral(":/images2/agent_settings.png"));
    agentsBar->layout()->addWidget(m_lblConfigAgents);
    m_treeQueues->header()->setMinimumSectionSize(75);
    // Needed for the tree to emit customContextMenuRequested, which opens the agent menu.
    m_treeAgents->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *buttons = new QHBoxLayout;
    m_btnClose = new QPushButton(this);
    m_btnClose->setMinimumSize(100, 30);
    m_btnClose->setStyleSheet(
        QStringLiteral("QPushButton { background: #1588C9; color: white; border-radius: 15px; padding: 0 16px; }"));
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Comes after the last widget is created, since it writes texts to the icons, fields, trees
    // and button.
    RetranslateUi();
    m_lblQueueCount->setText(QStringLiteral("Queues: 5"));
    m_lblAgentCount->setText(QStringLiteral("Agents: 10"));
}

void AgentModuleDialog::RetranslateUi()
{
    setWindowTitle(tr("Agent panel"));
    m_lblAlerts->setToolTip(tr("Alerts"));
    m_lblConfigQueues->setToolTip(tr("Settings"));
    m_lblConfigAgents->setToolTip(tr("Settings"));
    m_txtSearchQueues->setPlaceholderText(tr("Search"));
    m_txtSearchAgents->setPlaceholderText(tr("Search"));
    m_treeQueues->setHeaderLabels({tr("QUEUE"), tr("CALLS"), tr("BUSY"), tr("IDLE"), tr("PAUSED"), tr("MWT")});
    m_treeAgents->setHeaderLabels({tr("NAME"), tr("AGENT ID"), tr("AGENT TYPE")});
    m_btnClose->setText(tr("Close"));
}

void AgentModuleDialog::ConnectSignals()
{
    // The server and the manager may each be null, in which case that group of connections is left
    // out. Where Qt::UniqueConnection is given, a repeated call adds no second connection; Qt
    // supports this for member functions but not for lambdas.
    if (g_pServer) {
        connect(g_pServer, &Server::usersChanged, this, &AgentModuleDialog::UpdateAgents, Qt::UniqueConnection);
        connect(g_pServer, &Server::userChanged, this, &AgentModuleDialog::UpdateAgentByExtension, Qt::UniqueConnection);
    }
    if (CallCenterManager *manager = g_CallCenterManager) {
        connect(manager, &CallCenterManager::agentsAndQueuesChanged, this, &AgentModuleDialog::UpdateAgentsAndQueues,
                Qt::UniqueConnection);
        connect(manager, &CallCenterManager::agentChanged, this, [this](const QString &id) { UpdateAgent(id, true); });
        // The filter sets are rebuilt first because UpdateAgent asks PassesFilter, and the old
        // sets do not yet know the new agent.
        connect(manager, &CallCenterManager::agentCreated, this, [this](const QString &id) {
            filterAgentsAndQueues();
            UpdateAgent(id, true);
        });
        // Direct: the row goes while the agent still exists.
        connect(manager, &CallCenterManager::agentRemoving, this, &AgentModuleDialog::RemoveAgent, Qt::UniqueConnection);
        // Runs after the row has gone through RemoveAgent, and takes the removed agent out of the
        // filter sets.
        connect(manager, &CallCenterManager::agentRemoved, this, &AgentModuleDialog::filterAgentsAndQueues,
                Qt::UniqueConnection);
        connect(manager, &CallCenterManager::queueChanged, this, &AgentModuleDialog::UpdateQueue, Qt::UniqueConnection);
        // Show(false) respects a stored choice to keep the panel closed. Activating the main
        // window afterwards gives it the focus that the newly shown panel may have taken.
        connect(manager, &CallCenterManager::agentPanelRequested, this, [this]() {
            Show(false);
            if (g_pMainWindow)
                g_pMainWindow->activateWindow();
        });
    }
}

// ---------------------------------------------------------------------------
// Loading and the filter

void AgentModuleDialog::UpdateAgentsAndQueues(bool loaded)
{
    // Clearing a tree deletes its rows, so the maps that point to them are emptied in the same
    // step, whatever the new state is.
    m_treeQueues->clear();
    m_QueueItems.clear();
    m_ColumnSums.clear();
    m_treeAgents->clear();
    m_AgentItems.clear();
    if (!IsCallCenterEdition()) {
        m_bLoaded = false;
        return;
    }
    if (!loaded) {
        m_bLoaded = false;
        m_MWTTimer.stop();
        return;
    }
    // True on the change from unloaded to loaded, not on a refresh. The alert history is then read
    // from the profile settings, and a last alert time of 0 lets the first long wait raise an
    // alert without delay.
    if (!m_bLoaded) {
        m_LastAlertTime = 0;
        m_AlertDialog->UpdateAlerts(true);
    }
    m_bLoaded = true;
    m_MWTTimer.start();
    // The order matters: both list builders below read the sets this call fills.
    filterAgentsAndQueues();
    UpdateAgents();
    UpdateQueues();
}

void AgentModuleDialog::filterAgentsAndQueues()
{
    // Both sets are emptied before the manager is tested, so without a manager nothing passes the
    // filter.
    m_FilteredAgents.clear();
    m_FilteredQueues.clear();
    CallCenterManager *manager = g_CallCenterManager;
    if (!manager)
        return;
    // Used for both choices below: its members form the agent set, and its names form the queue
    // set.
    const QStringList ownQueues = manager->getQueuesForAgent(manager->ownAgentId);
    switch (AgentDisplayOptions) {
    case 0:
        // Uniting the members drops duplicates. Own queues with the members {101, 102} and {102,
        // 103} give {101, 102, 103}, and with 102 as the user's own id {101, 103} remains after
        // the switch.
        for (const QString &name : ownQueues) {
            if (const Queue *queue = manager->FindQueue(name))
                m_FilteredAgents.unite(queue->members);
        }
        break;
    case 1:
        for (auto it = manager->agents().cbegin(); it != manager->agents().cend(); ++it)
            m_FilteredAgents.insert(it.key());
        break;
    case 2:
        m_FilteredAgents = QSet<QString>(VisibleAgents.begin(), VisibleAgents.end());
        break;
    default:
        break;
    }
    // Applies to every option, so the user's own agent stays out of the list even when it is among
    // VisibleAgents.
    m_FilteredAgents.remove(manager->ownAgentId);
    if (QueueDisplayOptions == 0) {
        m_FilteredQueues = QSet<QString>(ownQueues.begin(), ownQueues.end());
    } else if (QueueDisplayOptions == 1) {
        for (auto it = manager->queues().cbegin(); it != manager->queues().cend(); ++it)
            m_FilteredQueues.insert(it.key());
    } else {
        m_FilteredQueues = QSet<QString>(VisibleQueues.begin(), VisibleQueues.end());
    }
}

bool AgentModuleDialog::PassesFilter(const Agent *agent) const
{
    // An agent has to be in the set and also be logged in, unless offline agents are to be shown.
    // A login or logout can thus add or remove a row without a change to the set.
    return m_FilteredAgents.contains(agent->id) && (agent->isLoggedIn() || ShowOfflineAgents);
}

// ---------------------------------------------------------------------------
// Agents

void AgentModuleDialog::UpdateAgents()
{
    m_treeAgents->clear();
    m_AgentItems.clear();
    if (!m_bLoaded || !g_CallCenterManager)
        return;
    const QString text = m_txtSearchAgents->text();
    const QString ownId = g_CallCenterManager->ownAgentId;
    // Rows go in unsorted and the list is sorted once.
    m_treeAgents->setSortingEnabled(false);
    for (Agent *agent : g_CallCenterManager->agents()) {
        // A search looks through all agents and bypasses the filter sets and the offline option,
        // so it also finds agents the list normally hides. The user's own agent is ruled out by
        // hand here, because the set that leaves it out is not consulted.
        if (!text.isEmpty()) {
            if (agent->id != ownId
                && (agent->name.contains(text, Qt::CaseInsensitive) || agent->number.contains(text, Qt::CaseInsensitive)))
                InsertAgent(agent);
        } else if (PassesFilter(agent)) {
            InsertAgent(agent);
        }
    }
    m_treeAgents->setSortingEnabled(true);
    m_treeAgents->sortItems(m_treeAgents->sortColumn(), m_treeAgents->header()->sortIndicatorOrder());
    UpdateCounters(true);
}

// The texts are written before the row joins the tree so that it is sorted by its final values.
// The map entry has to exist before updateAgentIcon, which finds the row through it.
void AgentModuleDialog::InsertAgent(Agent *agent)
{
    auto *row = new PanelRow;
    WriteAgentRow(row, agent);
    // The row holds a bare pointer to the agent, which FindUser and the menu read back. The row
    // must therefore be gone before the agent is deleted, which is the job of RemoveAgent.
    row->setData(0, Qt::UserRole, QVariant::fromValue(agent));
    // With sorting on, the row goes straight to its place.
    m_treeAgents->addTopLevelItem(row);
    m_AgentItems.insert(agent->id, row);
    updateAgentIcon(agent);
}

void AgentModuleDialog::WriteAgentRow(QTreeWidgetItem *row, Agent *agent)
{
    row->setText(0, agent->name);
    row->setText(1, agent->number);
    row->setText(2, agent->getAgentType());
}

void AgentModuleDialog::updateAgentIcon(Agent *agent)
{
    QTreeWidgetItem *row = m_AgentItems.value(agent->id, nullptr);
    if (!row)
        return;
    QString image;
    QString tip;
    const User *user = agent->getUser();
    // The first matching state wins, so the order of these tests is the priority: an agent who is
    // paused and on a call shows "On Call". The test for a missing user has to stay ahead of the
    // branches that call methods on it.
    if (!agent->isLoggedIn()) {
        image = QStringLiteral(":/images2/offline.png");
        tip = tr("Offline");
    } else if (agent->isOnCall()) {
        image = QStringLiteral(":/images2/oncall.png");
        tip = tr("On Call");
    } else if (agent->paused) {
        image = QStringLiteral(":/images2/paused3.png");
        tip = agent->pausereason.isEmpty() ? tr("Paused") : tr("Paused: %1").arg(agent->pausereason);
    } else if (!user) {
        image = QStringLiteral(":/images2/logged.png");
        tip = tr("Logged In");
    } else if (user->IsDND()) {
        image = QStringLiteral(":/images2/DND.png");
        tip = tr("Do not Disturb");
    } else if (user->GetJabberPresence() == 3) {
        image = QStringLiteral(":/images2/busy.png");
        tip = tr("Busy");
    } else if (user->GetJabberPresence() == 2 || user->GetJabberPresence() == 4) {
        image = QStringLiteral(":/images2/away.png");
        tip = tr("Away");
    } else {
        image = QStringLiteral(":/images2/logged.png");
        tip = tr("Logged In");
    }
    // The few status images are made once, not at every status event.
    static QHash<QString, QIcon> icons;
    auto icon = icons.find(image);
    if (icon == icons.end())
        icon = icons.insert(image, QIcon(image));
    row->setIcon(0, icon.value());
    row->setToolTip(0, tip);
}

void AgentModuleDialog::UpdateCounters(bool agents)
{
    // The figure is the number of rows now in the list, so it follows the filter and the search
    // and is not the total known to the manager.
    if (agents)
        m_lblAgentCount->setText(tr("Agents: %1").arg(m_treeAgents->topLevelItemCount()));
    else
        m_lblQueueCount->setText(tr("Queues: %1").arg(m_treeQueues->topLevelItemCount()));
}

// Brings one agent's row in line with its present state: it rewrites, removes or inserts the row.
// An id the manager does not know is ignored.
void AgentModuleDialog::UpdateAgent(const QString &agentId, bool resort)
{
    if (!m_bLoaded || !IsCallCenterEdition() || !g_CallCenterManager)
        return;
    const QString text = m_txtSearchAgents->text().trimmed();
    Agent *agent = g_CallCenterManager->FindAgent(agentId);
    if (!agent)
        return;
    if (!text.isEmpty() && !agent->name.contains(text, Qt::CaseInsensitive)
        && !agent->number.contains(text, Qt::CaseInsensitive))
        return;
    QTreeWidgetItem *row = m_AgentItems.value(agentId, nullptr);
    if (row) {
        // The filter decides just while no search is active, since a search may show agents
        // outside it. Deleting the row also takes it out of the tree, so its map entry is removed
        // first.
        if (text.isEmpty() && !PassesFilter(agent)) {
            m_AgentItems.remove(agentId);
            delete row;
            UpdateCounters(true);
            return;
        }
        // The list keeps sorting on: a changed cell moves its row alone to
        // its new place, so no full re-sort is needed for `resort`.
        Q_UNUSED(resort)
        updateAgentIcon(agent);
        WriteAgentRow(row, agent);
        return;
    }
    // During a search the text is already known to match at this point, so the own agent is the
    // one case left to exclude.
    const bool insert = text.isEmpty() ? PassesFilter(agent) : agent->id != g_CallCenterManager->ownAgentId;
    if (!insert)
        return;
    InsertAgent(agent);
    m_treeAgents->viewport()->update();
    UpdateCounters(true);
}

void AgentModuleDialog::UpdateAgentByExtension(const QString &extension)
{
    if (!m_bLoaded || !g_CallCenterManager)
        return;
    // Server events name an extension, while rows are kept by agent id. If no agent is logged in
    // at that extension, the event has no effect on the list.
    if (const Agent *agent = g_CallCenterManager->findAgentByLoggedExt(extension))
        UpdateAgent(agent->id, true);
}

void AgentModuleDialog::RemoveAgent(const QString &agentId)
{
    if (!m_bLoaded || !IsCallCenterEdition())
        return;
    // take() removes the entry and returns its row in one step, so the map does not keep a pointer
    // to the row deleted below. An agent without a row, for instance a filtered one, yields null.
    QTreeWidgetItem *row = m_AgentItems.take(agentId);
    if (!row)
        return;
    delete row;
    UpdateCounters(true);
}

// ---------------------------------------------------------------------------
// Queues

void AgentModuleDialog::UpdateQueues()
{
    m_treeQueues->clear();
    m_QueueItems.clear();
    m_ColumnSums.clear();
    UpdateTotalQueueValues({}, true);
    if (!m_bLoaded || !g_CallCenterManager)
        return;
    m_bQueuesSorted = false;
    // While this is false, UpdateTotalQueueValues returns at once. Otherwise each UpdateQueue in
    // the loop would rewrite the header twice, for figures that are not complete until the loop
    // ends.
    m_bQueueTotals = false;
    // A hidden window ignores text left in its search field and lists the queues by the filter
    // alone.
    const QString text = isVisible() ? m_txtSearchQueues->text().trimmed() : QString();
    m_treeQueues->setSortingEnabled(false);
    for (Queue *queue : g_CallCenterManager->queues()) {
        const bool add = text.isEmpty() ? m_FilteredQueues.contains(queue->name)
                                        : (queue->name.contains(text, Qt::CaseInsensitive)
                                           || queue->number.contains(text, Qt::CaseInsensitive));
        if (!add)
            continue;
        auto *row = new PanelRow(m_treeQueues);
        row->setText(0, queue->name);
        row->setData(0, Qt::UserRole, QVariant::fromValue(queue));
        for (int column = 1; column <= 5; ++column)
            row->setTextAlignment(column, Qt::AlignCenter);
        // Has to precede UpdateQueue, which finds the row through this map and would leave the
        // cells blank.
        m_QueueItems.insert(queue->name, row);
        UpdateQueue(queue->name);
    }
    m_bQueueTotals = true;
    // Counts the columns afresh and sets m_ColumnSums to match the rows. The MWT cells are still
    // blank and count as 0 until UpdateMWT fills them on the next line.
    UpdateTotalQueueValues({}, true);
    UpdateMWT();
    m_bQueuesSorted = true;
    m_treeQueues->setSortingEnabled(true);
    m_treeQueues->sortItems(m_treeQueues->sortColumn(), m_treeQueues->header()->sortIndicatorOrder());
    UpdateCounters(false);
}

// Returns a row just when both the row and its queue exist, so callers need to test the row alone
// before using either. The queue pointer is left untouched if nothing is loaded, which is why
// callers start it at null.
QTreeWidgetItem *AgentModuleDialog::QueueRow(const QString &name, const Queue **queue) const
{
    if (!m_bLoaded || !g_CallCenterManager)
        return nullptr;
    QTreeWidgetItem *row = m_QueueItems.value(name, nullptr);
    *queue = g_CallCenterManager->FindQueue(name);
    return *queue ? row : nullptr;
}

void AgentModuleDialog::UpdateQueue(const QString &name)
{
    const Queue *queue = nullptr;
    QTreeWidgetItem *row = QueueRow(name, &queue);
    if (!row)
        return;
    // With sorting on, each changed cell puts its row in place by itself; the
    // header totals follow the change of each cell.
    auto write = [this, row](int column, int value) {
        const qlonglong old = row->text(column).toLongLong();
        row->setText(column, QString::number(value));
        m_ColumnSums[column] += value - old;
    };
    write(1, queue->waiting);
    UpdateTotalQueueValues({1}, false);
    write(2, queue->busy);
    write(3, queue->available);
    write(4, queue->paused);
    UpdateTotalQueueValues({2, 3, 4}, false);
}

void AgentModuleDialog::UpdateTotalQueueValues(const QList<int> &columns, bool recompute)
{
    // Skips the header work during a bulk fill and while no data is loaded.
    if (!m_bQueueTotals || !m_bLoaded)
        return;
    // An empty list stands for all five numeric columns.
    const QList<int> targets = columns.isEmpty() ? QList<int>{1, 2, 3, 4, 5} : columns;
    QTreeWidgetItem *header = m_treeQueues->headerItem();
    for (int column : targets) {
        qlonglong value = 0;
        if (recompute || column == 5) {
            // MWT shows the longest wait, not a sum. Without a recount it comes from m_MaxMWT,
            // which UpdateMWT must have collected just before.
            if (column == 5 && !recompute) {
                value = m_MaxMWT;
            } else {
                // A count over the rows; a cell that is no number counts 0.
                for (int i = 0; i < m_treeQueues->topLevelItemCount(); ++i) {
                    const qlonglong cell = m_treeQueues->topLevelItem(i)->text(column).toLongLong();
                    value = column == 5 ? std::max(value, cell) : value + cell;
                }
                if (column != 5)
                    m_ColumnSums[column] = value;
            }
        } else {
            // The sums kept as the cells change (UpdateQueue).
            value = m_ColumnSums.value(column);
        }
        header->setText(column, QStringLiteral("%1 (%2)").arg(m_ColumnTitles.value(column)).arg(value));
    }
}

void AgentModuleDialog::UpdateMWT()
{
    if (!m_bLoaded)
        return;
    // Starts again from 0 on each run, because the longest wait can also fall when a caller is
    // answered, and std::max in UpdateQueueMWT can just raise it.
    m_MaxMWT = 0;
    // Walks the map and not the tree, since writing a cell may move its row while the list is
    // sorted by MWT.
    for (auto it = m_QueueItems.cbegin(); it != m_QueueItems.cend(); ++it)
        UpdateQueueMWT(it.key(), false);
    UpdateTotalQueueValues({5}, false);
}

// Writes one queue's waiting time, colours its row and raises an alert if one is due. With
// updateTotal it recounts the header at once; without it the caller gathers the maximum over all
// rows and writes the header once.
void AgentModuleDialog::UpdateQueueMWT(const QString &name, bool updateTotal)
{
    const Queue *queue = nullptr;
    QTreeWidgetItem *row = QueueRow(name, &queue);
    if (!row)
        return;
    const quint32 now = CallCenterNow();
    // mwt_current is a time in seconds on the same clock as CallCenterNow, and 0 means there is no
    // wait to measure. With 1000 stored and a clock at 1450 the wait is 450 seconds, over a limit
    // of 420.
    const unsigned wait = queue->mwt_current != 0 ? unsigned(now - queue->mwt_current) : 0u;
    row->setText(5, QString::number(wait));
    if (updateTotal)
        UpdateTotalQueueValues({5}, true);
    else
        m_MaxMWT = std::max(m_MaxMWT, wait);

    const unsigned threshold = unsigned(std::max(1, m_MWTThreshold)) * 60u;
    if (wait <= threshold) {
        // Black is set explicitly because the row may still be red from an earlier run.
        row->setForeground(0, Qt::black);
        row->setForeground(5, Qt::black);
        return;
    }
    row->setForeground(0, Qt::red);
    row->setForeground(5, Qt::red);
    // At most one alert per interval (at least a minute, whatever is stored).
    if (unsigned(now - m_LastAlertTime) <= unsigned(std::max(1, m_AlertInterval)) * 60u)
        return;
    if (m_bPopupAlertMyQueues && !g_CallCenterManager->isOurQueue(name))
        return;
    QStringList over;
    // Gathers every queue over the limit, including those with no row in the list. One alert
    // covers them all, as the others must then wait for the interval to pass.
    for (const Queue *other : g_CallCenterManager->queues()) {
        if (other->mwt_current != 0 && unsigned(now - other->mwt_current) > threshold)
            over.append(other->name);
    }
    if (over.isEmpty())
        return;
    // Set just when an alert is really raised, so a queue turned away by the tests above does not
    // use up the interval.
    m_LastAlertTime = now;
    m_AlertDialog->AddNewAlert(
        tr("Callers waiting more than %1 minutes in queues: \"%2\"").arg(m_MWTThreshold).arg(over.join(QStringLiteral(", "))),
        m_bPopupAlert);
}

// ---------------------------------------------------------------------------
// The window

void AgentModuleDialog::Show(bool force)
{
    // Opens the panel if the user has not closed it for good. With force it opens regardless, and
    // either way the stored setting returns to 1, so later calls without force work again.
    if (!IsCallCenterEdition())
        return;
    if (!force && GetSettingsValue(QStringLiteral("agent_module_window_show"), 1).toInt() == 0)
        return;
    SetSettingsValue(QStringLiteral("agent_module_window_show"), 1);
    QList<int> sizes;
    for (const QVariant &size : GetSettingsValue(QStringLiteral("agent_panel_splitter_size")).toList())
        sizes.append(size.toInt());
    // The list is empty until the user has moved the splitter once; the default split then stays.
    if (!sizes.isEmpty())
        m_splitter->setSizes(sizes);
    show();
}

void AgentModuleDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placement happens on the first show alone, so a panel that is hidden and shown again stays
    // where the user left it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        const QByteArray geometry = GetSettingsValue(QStringLiteral("agent_panel_geometry")).toByteArray();
        if (!geometry.isEmpty()) {
            restoreGeometry(geometry);
        } else {
            const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
            const QWidget *main = g_pMainWindow;
            const int frame = main ? main->frameGeometry().width() : 0;
            const int x = (main ? main->x() : 0) + frame;
            // Puts the panel 10 pixels to the right of the main window if it fits, or else near
            // the middle of the screen. With the main window at 100 and 400 wide, a 680 wide panel
            // needs 1180: on a 1920 wide screen it goes to 510, on a 1024 wide one to 182.
            if (x + width() < area.width())
                move(x + 10, main ? main->y() : 0);
            else
                move((area.width() - width()) / 2 + 10, (area.height() - height()) / 2);
        }
    }
    resizeColumns();
}

void AgentModuleDialog::closeEvent(QCloseEvent *event)
{
    // A spontaneous event comes from the window system, as when the user closes the window by its
    // frame. It stores 0, which keeps Show(false) from opening the panel until a forced call.
    if (event->spontaneous() && !m_closedByProgram)
        SetSettingsValue(QStringLiteral("agent_module_window_show"), 0);
    SetSettingsValue(QStringLiteral("agent_panel_size"), size());
    SetSettingsValue(QStringLiteral("agent_panel_geometry"), saveGeometry());
    event->accept();
}

void AgentModuleDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Reacts to resizing that comes from the window system, not to resize() calls in the code. A
    // maximized window keeps its column widths.
    if (event->spontaneous() && IsCallCenterEdition() && !isMaximized())
        resizeColumns();
}

void AgentModuleDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
}

void AgentModuleDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void AgentModuleDialog::splitterMoved(int, int)
{
    QVariantList sizes;
    for (int size : m_splitter->sizes())
        sizes.append(size);
    // Saved as a list of variants, the form in which Show reads it back.
    SetSettingsValue(QStringLiteral("agent_panel_splitter_size"), sizes);
}

void AgentModuleDialog::resizeColumns()
{
    for (QTreeWidget *tree : {m_treeQueues, m_treeAgents}) {
        // Shares the width equally and leaves 5 pixels per column free. A 680 wide tree gives 108
        // for each of six queue columns and 221 for each of three agent columns.
        const int width = tree->width() / tree->columnCount() - 5;
        for (int column = 0; column < tree->columnCount(); ++column)
            tree->setColumnWidth(column, width);
    }
}

// ---------------------------------------------------------------------------
// Searching and acting on agents

bool AgentModuleDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Escape would otherwise reach QDialog, which closes on it. Returning true stops the key here,
    // even when the field is already empty.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && (watched == m_txtSearchAgents || watched == m_txtSearchQueues)) {
        static_cast<QLineEdit *>(watched)->clear();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AgentModuleDialog::onSearchTextFieldChanged(const QString &text)
{
    QTaveloLabel *icon = nullptr;
    // Both search fields share this slot, and sender() tells them apart. It therefore has to be
    // run by a signal: a direct call would take the queue branch.
    if (sender() == m_txtSearchAgents) {
        UpdateAgents();
        icon = m_lblClearAgentSearch;
    } else {
        UpdateQueues();
        icon = m_lblClearQueueSearch;
    }
    if (!text.isEmpty()) {
        icon->setPixmap(QPixmap(QStringLiteral(":/images3/clear_big.png")));
        icon->setCursor(Qt::PointingHandCursor);
        icon->setToolTip(tr("Clear search"));
    } else {
        icon->setPixmap(QPixmap(QStringLiteral(":/images2/agent_search.png")));
        icon->setCursor(Qt::ArrowCursor);
        icon->setToolTip(QString());
    }
}

QTreeWidgetItem *AgentModuleDialog::FindSelectedAgentTreeItem() const
{
    const QList<QTreeWidgetItem *> selected = m_treeAgents->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

User *AgentModuleDialog::FindUser(QTreeWidgetItem *row) const
{
    // A null row means the selected one, which is how the context menu asks. The result is null if
    // nothing is selected or the agent has no user.
    if (!row)
        row = FindSelectedAgentTreeItem();
    if (!row)
        return nullptr;
    const Agent *agent = row->data(0, Qt::UserRole).value<Agent *>();
    return agent ? agent->getUser() : nullptr;
}

void AgentModuleDialog::CallOrChat(User *user, bool call)
{
    // A null user is an expected case, for an agent with no user attached, and ends in a message
    // in place of a call or chat.
    if (!user) {
        MsgBoxInformation(tr("User is not available."), QMessageBox::Ok, Title());
        return;
    }
    if (call) {
        if (gPhone)
            gPhone->PlaceCall(user->GetExtension(), -1, false, false, true, false);
    } else {
        emit chatRequested(user->GetExtension());
    }
}

void AgentModuleDialog::itemDoubleClicked(QTreeWidgetItem *item, int)
{
    User *user = FindUser(item);
    // A stored 0, which is also the default, starts a chat; another number places a call.
    const bool call = user && GetSettingsValue(QStringLiteral("default_doubleclick_action"), 0).toInt() != 0;
    CallOrChat(user, call);
}

void AgentModuleDialog::agentsContextMenuRequested(const QPoint &pos)
{
    // The menu works on the selected row, not on the position clicked. Call and Chat need a user
    // behind the agent, while the info entry needs just a row.
    const bool hasUser = FindUser(nullptr) != nullptr;
    m_actCall->setEnabled(hasUser);
    m_actChat->setEnabled(hasUser);
    m_actAgentInfo->setEnabled(FindSelectedAgentTreeItem() != nullptr);
    // Scroll areas report this position relative to their viewport, which begins below the header.
    // Adding the header's height puts the menu at the pointer.
    m_PopupMenu->popup(m_treeAgents->mapToGlobal(pos) + QPoint(0, m_treeAgents->header()->height()));
}

void AgentModuleDialog::onPopupMenuActionClicked()
{
    const QObject *action = sender();
    if (action == m_actAgentInfo) {
        QTreeWidgetItem *row = FindSelectedAgentTreeItem();
        const Agent *agent = row ? row->data(0, Qt::UserRole).value<Agent *>() : nullptr;
        // The card is asked for by id: an agent removed while it is open
        // leaves no freed record behind in it.
        if (agent && g_CallCenterManager)
            g_CallCenterManager->showAgentInfo(agent->id);
        return;
    }
    // The info entry has returned by now, so an action that is not Call is Chat.
    CallOrChat(FindUser(nullptr), action == m_actCall);
}

// ---------------------------------------------------------------------------
// Settings

void AgentModuleDialog::onSettingsClicked()
{
    // Page 0 goes with the agents icon and page 1 with the queues icon; the alert window asks for
    // page 2.
    ShowSettingsDialog(sender() == m_lblConfigAgents ? 0 : 1, this);
}

void AgentModuleDialog::ShowSettingsDialog(int page, QWidget *parent)
{
    Q_UNUSED(parent)
    AgentPanelSettingsDialog dialog(nullptr);
    dialog.SelectPage(page);
    // exec() blocks until the dialog is closed. Nothing is applied here if it is cancelled.
    if (dialog.exec() == QDialog::Accepted)
        OnSettingsAccepted();
}

// Rebuilds the sets and both lists from the static options as they stand now. LoadSettings is not
// called again, so those members must already hold the new values; the always-on-top choice is
// read from the settings.
void AgentModuleDialog::OnSettingsAccepted()
{
    filterAgentsAndQueues();
    UpdateAgents();
    UpdateQueues();
    QTaveloDialog::SetAlwaysOnTop(this, GetSettingsValue(QStringLiteral("agent_panel_always_on_top"), 0).toInt() == 1);
    // A running timer takes up the new interval at once, so it needs no restart. The lower bound
    // of 1 is applied again because the member may have changed since LoadSettings.
    m_MWTTimer.setInterval(std::max(1, m_MWTRefresh) * 1000);
}

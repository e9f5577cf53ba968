/*
 * Shows a supervisor one tree row per agent, with counters, durations and a login icon, above a
 * summary line. LoadStats rebuilds everything from the call-centre manager, and the manager's
 * signals then add, refresh or remove single rows. A one-second timer re-reads the figures of the
 * rows present, so running durations advance between signals. The tree owns the row items, while
 * m_rows finds them by agent id, so both must change together. Rows carry plain agent pointers, so
 * a row must be gone before its agent is freed. Most entry points do nothing outside the
 * supervisor edition.
 */
#include "ui/supervisor/agentstatsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

AgentStatsView *g_pAgentStatsView = nullptr;

namespace {

// Must agree with the number of header labels in RetranslateUi and with the highest column written
// by UpdateTreeItemStats, which is 8 counting from 0.
constexpr int kColumns = 9;

// Reads back the pointer that AddAgent stored under Qt::UserRole in column 0. The cast is
// unchecked, so rows of this tree must hold an Agent there and nothing else.
Agent *AgentOf(const QTreeWidgetItem *row)
{
    return static_cast<Agent *>(supervisorlist::RowPointer(row));
}

} // namespace

AgentStatsView::AgentStatsView(QWidget *parent)
    : QWidget(parent)
{
    g_pAgentStatsView = this;
    setObjectName(QStringLiteral("AgentStatsView"));
    m_tree = supervisorlist::MakePageList(this, QStringLiteral("tree"), kColumns);
    QFont headerFont = m_tree->headerItem()->font(0);
    headerFont.setBold(false);
    for (int column = 0; column < kColumns; ++column)
        m_tree->headerItem()->setFont(column, headerFont);
    const supervisorlist::BottomPanel panel = supervisorlist::MakeBottomPanel(this, QStringLiteral("lblAgentStats"));
    m_lblAgentStats = panel.countLabel;
    m_lblAgentStats->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_lblAgentStats->setText(tr("Total Logged In Agents: , Total Logged Off Agents:"));
    m_btnClose = supervisorlist::MakeCloseButton(panel.panel);
    panel.row->addWidget(m_btnClose);
    // The constructor installs no layout itself, so the list and panel helpers have to run before
    // layout() is used here.
    this->layout()->addWidget(panel.panel);
    RetranslateUi();
    supervisorlist::SetUpTree(m_tree, false);
    resizeList();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AgentStatsView::OnTimer);
}

AgentStatsView::~AgentStatsView()
{
    // The global is cleared only if it still points here, so destroying an older view leaves a
    // newer one registered.
    if (g_pAgentStatsView == this)
        g_pAgentStatsView = nullptr;
}

void AgentStatsView::ConnectSignals()
{
    if (!g_CallCenterManager)
        return;
    CallCenterManager *manager = g_CallCenterManager;
    connect(manager, &CallCenterManager::agentStatsReloaded, this, &AgentStatsView::LoadStats, Qt::UniqueConnection);
    // Qt::UniqueConnection cannot recognise a lambda, so it is not requested here. AddAgent
    // replaces an existing row, which keeps one row per agent even if the signal is handled twice.
    connect(manager, &CallCenterManager::agentStatsAdded, this, [this](Agent *agent) { AddAgent(agent, true); });
    connect(manager, &CallCenterManager::agentStatsUpdated, this, &AgentStatsView::updateAgent, Qt::UniqueConnection);
    connect(manager, &CallCenterManager::agentStatsRemoving, this, &AgentStatsView::RemoveAgent, Qt::UniqueConnection);
}

void AgentStatsView::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("Agent Name"), tr("Agent ID"), tr("Number of Calls"), tr("Talk Time (Avg/Total)"),
                             tr("Idle Time (Avg/Total)"), tr("Logged In Time"), tr("Not Ready Time"),
                             tr("Not Ready Counts"), tr("Login Counts")});
    m_btnClose->setText(tr("Close"));
}

void AgentStatsView::SortList()
{
    supervisorlist::SortByCurrentColumn(m_tree);
}

void AgentStatsView::LoadStats()
{
    if (!IsSupervisorEdition())
        return;
    // Clearing also stops the timer. It starts again below only if rows were added, so an empty
    // page does not tick.
    ClearList();
    if (g_CallCenterManager) {
        // Rows are added without sorting. The summary and the sort then run once for the whole
        // batch instead of once per agent.
        for (Agent *agent : g_CallCenterManager->agents())
            AddAgent(agent, false);
    }
    UpdateAgentsLabel();
    SortList();
    if (m_tree->topLevelItemCount() > 0)
        m_timer.start();
}

void AgentStatsView::ClearList()
{
    if (!IsSupervisorEdition())
        return;
    // The hash goes first because clearing the tree deletes the items it points to.
    m_rows.clear();
    m_tree->clear();
    m_timer.stop();
}

void AgentStatsView::AddAgent(Agent *agent, bool sort)
{
    if (!IsSupervisorEdition() || !agent)
        return;
    // One row per agent: a second add replaces the first.
    delete m_rows.take(agent->id);
    auto *row = new TreeItem(nullptr, AgentStatsItem);
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(agent));
    row->setText(0, agent->name);
    row->setText(1, agent->number);
    for (int column = 1; column < kColumns; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
    m_tree->addTopLevelItem(row);
    // The row must be in the hash before UpdateAgentColor runs, because that method finds the row
    // by id and would otherwise leave it without an icon.
    m_rows.insert(agent->id, row);
    UpdateTreeItemStats(agent, row);
    UpdateAgentColor(agent);
    if (sort) {
        UpdateAgentsLabel();
        SortList();
    }
}

void AgentStatsView::updateAgent(Agent *agent)
{
    if (!IsSupervisorEdition() || !agent)
        return;
    QTreeWidgetItem *row = m_rows.value(agent->id);
    // An id can be found while its row belongs to another Agent object, for instance after a
    // second add with the same id. Comparing pointers keeps a signal about the old object from
    // touching the newer row.
    if (!row || AgentOf(row) != agent)
        return;
    UpdateTreeItemStats(agent, row);
    UpdateAgentColor(agent);
    UpdateAgentsLabel();
    SortList();
}

void AgentStatsView::RemoveAgent(Agent *agent)
{
    if (!IsSupervisorEdition() || !agent)
        return;
    QTreeWidgetItem *row = m_rows.value(agent->id);
    if (!row || AgentOf(row) != agent)
        return;
    m_rows.remove(agent->id);
    // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
    // The hash entry is already gone at this point and cannot dangle.
    delete row;
    // The leaving agent is passed along so that it is not counted, since the manager's list still
    // contains it.
    WriteSummary(agent);
}

void AgentStatsView::UpdateAgentsLabel()
{
    WriteSummary(nullptr);
}

// Counts the manager's agents rather than the rows, so the totals do not depend on what the tree
// holds. With a null argument no agent is skipped, and without a manager the four counts are 0.
void AgentStatsView::WriteSummary(const Agent *leaving)
{
    if (!IsSupervisorEdition())
        return;
    int total = 0;
    int loggedIn = 0;
    int talking = 0;
    int paused = 0;
    if (g_CallCenterManager) {
        for (const Agent *agent : g_CallCenterManager->agents()) {
            // The manager still holds an agent whose row goes before it is freed.
            if (agent == leaving)
                continue;
            ++total;
            loggedIn += agent->isLoggedIn() ? 1 : 0;
            talking += agent->isOnCall() ? 1 : 0;
            paused += (agent->agent_type == 1 && agent->paused) ? 1 : 0;
        }
    }
    m_lblAgentStats->setText(
        tr("Total: %1,  Logged In: %2, Talking: %3, Paused: %4").arg(total).arg(loggedIn).arg(talking).arg(paused));
    m_lblAgentStats->setStyleSheet(QStringLiteral("font-family:%1;font-weight:200;font-size:18px;color:#292727")
                                       .arg(QStringLiteral("Helvetica Neue")));
}

void AgentStatsView::UpdateTreeItemStats(Agent *agent, QTreeWidgetItem *row)
{
    if (!IsSupervisorEdition() || !agent || !row)
        return;
    long calls = 0;
    long notReadyCount = 0;
    long loginCount = 0;
    unsigned loggedIn = 0;
    unsigned notReady = 0;
    unsigned talk = 0;
    agent->getAgentStats(calls, notReadyCount, loginCount, loggedIn, notReady, talk);
    const bool queueAgent = agent->agent_type == 1;
    const QString na = QStringLiteral("N/A");
    row->setText(8, queueAgent ? QString::number(loginCount) : na);
    row->setText(7, queueAgent ? QString::number(notReadyCount) : na);
    row->setText(2, QString::number(calls));
    // The average needs at least one call, and the check avoids dividing by zero. With 4 calls and
    // 600 seconds of talk the cell reads "2 min 30 sec / 10 min 0 sec".
    if (calls > 0)
        row->setText(3, QStringLiteral("%1 / %2").arg(FormatTime(int(talk / calls)), FormatTime(int(talk))));
    else
        row->setText(3, QStringLiteral("0 / %1").arg(FormatTime(int(talk))));
    if (queueAgent) {
        // Idle time is login time minus talk time, computed in signed 64-bit because both inputs
        // are unsigned and a larger talk time would wrap. With 3600 seconds logged in, 600 talking
        // and 4 calls, idle is 3000 and the average 750, shown as "12 min 30 sec / 50 min 0 sec".
        const qint64 idle = qint64(loggedIn) - qint64(talk);
        const qint64 average = calls > 0 ? idle / calls : idle;
        row->setText(4, QStringLiteral("%1 / %2").arg(FormatTime(int(average)), FormatTime(int(idle))));
        row->setText(5, FormatTime(int(loggedIn)));
        row->setText(6, FormatTime(int(notReady)));
    } else {
        row->setText(4, na);
        row->setText(5, na);
        row->setText(6, na);
    }
    for (int column = 1; column < kColumns; ++column)
        row->setTextAlignment(column, Qt::AlignCenter);
}

void AgentStatsView::UpdateAgentColor(Agent *agent)
{
    if (!IsSupervisorEdition() || !agent)
        return;
    QTreeWidgetItem *row = m_rows.value(agent->id);
    if (!row || AgentOf(row) != agent)
        return;
    row->setIcon(0, QIcon(agent->isLoggedIn() ? QStringLiteral(":/images2/logged.png")
                                              : QStringLiteral(":/images2/offline.png")));
}

// Splits the seconds by division and remainder and starts at the largest unit that is not zero,
// keeping the smaller ones even when they are 0. So 93784 gives "1 d 2 h 3 min 4 sec", 3600 gives
// "1 h 0 min 0 sec" and 0 gives "0".
QString AgentStatsView::FormatTime(int seconds)
{
    const int days = seconds / 86400;
    const int hours = (seconds % 86400) / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    if (days == 0 && hours == 0 && minutes == 0 && secs == 0)
        return QStringLiteral("0");
    if (days == 0 && hours == 0 && minutes == 0)
        return QStringLiteral("%1 sec").arg(secs);
    if (days == 0 && hours == 0)
        return QStringLiteral("%1 min %2 sec").arg(minutes).arg(secs);
    if (days == 0)
        return QStringLiteral("%1 h %2 min %3 sec").arg(hours).arg(minutes).arg(secs);
    return QStringLiteral("%1 d %2 h %3 min %4 sec").arg(days).arg(hours).arg(minutes).arg(secs);
}

void AgentStatsView::updateHeader(int height, const QString &styleSheet)
{
    m_tree->header()->setMinimumHeight(qMax(30, height));
    QString style = styleSheet;
    // The style sheet carries a marker comment where this page puts its own left padding. A sheet
    // without the marker is applied unchanged.
    style.replace(QStringLiteral("/*change_header_left_padding*/"), QStringLiteral("padding: 0 38px;"),
                  Qt::CaseSensitive);
    m_tree->header()->setStyleSheet(style);
}

void AgentStatsView::OnTimer()
{
    if (!IsSupervisorEdition())
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        UpdateTreeItemStats(AgentOf(row), row);
    }
    // Sorting waits until the loop has ended, because a sort moves rows between indexes and the
    // loop could then miss some or visit others twice.
    SortList();
}

void AgentStatsView::resizeList()
{
    supervisorlist::EvenColumnWidths(m_tree);
}

void AgentStatsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void AgentStatsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The widths are set on the next pass of the event loop, after the current resize has been
    // handled. Passing this as context drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, &AgentStatsView::resizeList);
}

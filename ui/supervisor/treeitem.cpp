/*
 * Gives the rows of the supervisor's lists their sort order: a tree compares two rows through
 * operator<, which picks a rule from the left row's type and the current sort column. Agent and
 * queue-call rows keep a pointer to their live object in column 0 under Qt::UserRole, and the
 * figures are read through it during the comparison, so it must stay valid for as long as the row
 * can be sorted. The remaining rules compare cell texts or numbers stored in the cells. A column
 * without a rule answers false both ways, which makes its rows equal.
 */
#include "ui/supervisor/treeitem.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/queue.h"

namespace {

/// The six figures of an agent row, read now.
struct AgentFigures final {
    long calls = 0;
    long notReadyCount = 0;
    long loginCount = 0;
    unsigned loggedIn = 0;
    unsigned notReady = 0;
    unsigned talk = 0;
};

// A row without an agent keeps the zeroes and sorts like an agent with no activity. The cast from
// void * checks nothing, so only agent rows may come here.
AgentFigures FiguresOf(const QTreeWidgetItem &row)
{
    AgentFigures figures;
    const auto *agent = static_cast<const Agent *>(row.data(0, Qt::UserRole).value<void *>());
    if (agent)
        agent->getAgentStats(figures.calls, figures.notReadyCount, figures.loginCount, figures.loggedIn,
                             figures.notReady, figures.talk);
    return figures;
}

// Whole-number division: a talk total of 185 over 4 calls gives 46. No calls gives 0 instead of a
// division by zero.
qint64 AverageTalk(const AgentFigures &f)
{
    return f.calls > 0 ? qint64(f.talk) / f.calls : 0;
}

qint64 AverageIdle(const AgentFigures &f)
{
    // Both totals are unsigned, so they are widened before the subtraction: 100 logged in and 130
    // talking gives -30, not a huge wrapped number.
    return f.calls > 0 ? (qint64(f.loggedIn) - qint64(f.talk)) / f.calls : 0;
}

const Queue::Call *CallOf(const QTreeWidgetItem &row)
{
    return static_cast<const Queue::Call *>(row.data(0, Qt::UserRole).value<void *>());
}

/// Text order by UTF-16 code units: case-sensitive, not locale-aware.
bool TextLess(const QTreeWidgetItem &a, const QTreeWidgetItem &b, int column)
{
    return a.text(column) < b.text(column);
}

/// Start times: the later start is the smaller (shortest duration first).
bool StartLess(const QTreeWidgetItem &a, const QTreeWidgetItem &b, int column)
{
    // A start of 1060 is less than one of 1000. A cell without a start reads as 0 and so comes
    // last in ascending order.
    return a.data(column, Qt::UserRole).toUInt() > b.data(column, Qt::UserRole).toUInt();
}

} // namespace

TreeItem::TreeItem(QTreeWidget *parent, TreeItemType type)
    : QTreeWidgetItem(parent)
    , m_type(type)
{
}

TreeItem::~TreeItem() = default;

bool TreeItem::operator<(const QTreeWidgetItem &other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const auto *that = dynamic_cast<const TreeItem *>(&other);
    if (!that)
        return false;
    switch (m_type) {
    case AgentStatsItem:
        return LessAgentStats(*that, column);
    case QueueCallItem:
        return LessQueueCall(*that, column);
    case QueueItem:
        if (column == 0)
            return TextLess(*this, other, 0);
        return data(column, Qt::UserRole).toInt() < other.data(column, Qt::UserRole).toInt();
    case InboundCallItem:
        if (column >= 0 && column <= 5)
            return TextLess(*this, other, column);
        if (column == 6 || column == 7)
            return StartLess(*this, other, column);
        return false;
    case OutboundCallItem:
        if (column >= 0 && column <= 5)
            return TextLess(*this, other, column);
        if (column == 6)
            return StartLess(*this, other, column);
        return false;
    case AlertItem:
        if (column == 0)
            return data(0, Qt::UserRole).toUInt() < other.data(0, Qt::UserRole).toUInt();
        if (column == 1)
            return TextLess(*this, other, 1);
        return false;
    }
    return false;
}

bool TreeItem::LessAgentStats(const TreeItem &other, int column) const
{
    if (column == 0 || column == 1)
        return TextLess(*this, other, column);
    // Leaves before either agent is queried, and lets the switch below treat its default as column
    // 8.
    if (column < 2 || column > 8)
        return false;
    const AgentFigures a = FiguresOf(*this);
    const AgentFigures b = FiguresOf(other);
    switch (column) {
    case 2:
        return a.calls < b.calls;
    case 3:
        return AverageTalk(a) < AverageTalk(b);
    case 4:
        return AverageIdle(a) < AverageIdle(b);
    case 5:
        return a.loggedIn < b.loggedIn;
    case 6:
        return a.notReady < b.notReady;
    case 7:
        return a.notReadyCount < b.notReadyCount;
    default:
        return a.loginCount < b.loginCount;
    }
}

bool TreeItem::LessQueueCall(const TreeItem &other, int column) const
{
    if (column >= 0 && column <= 4)
        return TextLess(*this, other, column);
    const Queue::Call *a = CallOf(*this);
    const Queue::Call *b = CallOf(other);
    if (!a || !b)
        return false;
    switch (column) {
    case 5:
        return a->timeInState < b->timeInState;
    case 6:
        return a->position < b->position;
    case 7:
        // Answered calls come before unanswered ones whatever their times; the estimate only
        // orders calls that agree on this.
        if (a->answered != b->answered)
            return a->answered;
        return a->estimatedAnswerTime < b->estimatedAnswerTime;
    default:
        return false;
    }
}

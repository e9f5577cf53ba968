// The sort rules of the supervisor lists' rows, one table of cases per list kind.
#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/queue.h"
#include "tests/kit/testmain.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QTreeWidget>

// std
#include <memory>
#include <vector>

namespace {

// Fixed "now" for the cases. Start times are written relative to it, so a row with start kNow -
// 300 is exactly 300 s old however long the test takes to run.
constexpr quint32 kNow = 1800000000u;

/// One row of a case: its label (column 0 text, unless column 0 is sorted)
/// and the figures the kind sorts by.
QVariantMap R(const QString &label, const QVariantMap &figures = {})
{
    // The label is inserted into the copy last, so it would replace a figure stored under the same
    // key "label".
    QVariantMap row = figures;
    row.insert(QStringLiteral("label"), label);
    return row;
}

} // namespace

// Each data row becomes a tree of TreeItems that is sorted once and read back as a list of labels;
// a separate test sorts one tree twice while the clock moves. Q_OBJECT in a .cpp file needs the
// .moc include at the end, or the slots have no meta-object code to run from.
class TestTreeItem final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so every sort
    // starts from the same fixed clock.
    void init() { SetCallCenterClock([] { return kNow; }); }
    // Also drops the clock of agentFiguresAreReadAtCompareTime, whose lambda refers to a local
    // variable that is gone once that test returns.
    void cleanup() { SetCallCenterClock({}); }

    // Qt Test pairs this with sortOrder by the _data suffix; renaming one without the other breaks
    // the link.
    void sortOrder_data();
    void sortOrder();
    void agentFiguresAreReadAtCompareTime();
};

void TestTreeItem::sortOrder_data()
{
    // Every newRow must stream its values in this order and with these exact types, and sortOrder
    // must fetch them by the same names and types. The kind travels as an int, hence the int(...)
    // casts in the rows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QStringList>("expected");

    // Agent statistics: figures of the agents.
    QTest::newRow("agents by average talk: 100 s over 2 calls before 60 s over 1; none counts 0")
        << int(AgentStatsItem) << 3 << false
        << QVariantList{R("b", {{"calls", 1}, {"talk", 60}}), R("a", {{"calls", 2}, {"talk", 100}}),
                        R("none", {{"calls", 0}, {"talk", 500}})}
        << QStringList{"none", "a", "b"};
    QTest::newRow("agents by number of calls, numerically")
        << int(AgentStatsItem) << 2 << false
        << QVariantList{R("ten", {{"calls", 10}}), R("nine", {{"calls", 9}})} << QStringList{"nine", "ten"};
    // idle300 gives (400 - 100) / 1 = 300 and idle100 gives (300 - 100) / 2 = 100.
    QTest::newRow("agents by average idle: (logged in - talk) / calls")
        << int(AgentStatsItem) << 4 << false
        << QVariantList{R("idle300", {{"calls", 1}, {"login", 400}, {"talk", 100}}),
                        R("idle100", {{"calls", 2}, {"login", 300}, {"talk", 100}})}
        << QStringList{"idle100", "idle300"};
    QTest::newRow("agents by logged-in time, descending")
        << int(AgentStatsItem) << 5 << true
        << QVariantList{R("short", {{"login", 50}}), R("long", {{"login", 5000}})} << QStringList{"long", "short"};
    QTest::newRow("agents by not-ready count")
        << int(AgentStatsItem) << 7 << false
        << QVariantList{R("3", {{"pauses", 3}}), R("1", {{"pauses", 1}})} << QStringList{"1", "3"};
    // Compared as text, "12" would come before "2".
    QTest::newRow("agents by login count")
        << int(AgentStatsItem) << 8 << false
        << QVariantList{R("12", {{"logins", 12}}), R("2", {{"logins", 2}})} << QStringList{"2", "12"};
    // The first letters decide: B is 66, Z is 90, a is 97. A case-insensitive comparison would put
    // anna first.
    QTest::newRow("agent names by code unit: upper case first")
        << int(AgentStatsItem) << 0 << false << QVariantList{R("anna"), R("Zed"), R("Bob")}
        << QStringList{"Bob", "Zed", "anna"};

    // Queue calls: answered first, then the waiting ones by estimate.
    QTest::newRow("queue calls by estimated answer time")
        << int(QueueCallItem) << 7 << false
        << QVariantList{R("wait20", {{"estimate", 20}}), R("answered", {{"answered", true}}),
                        R("wait5", {{"estimate", 5}})}
        << QStringList{"answered", "wait5", "wait20"};
    QTest::newRow("queue calls by position, 2 before 10")
        << int(QueueCallItem) << 6 << false
        << QVariantList{R("p10", {{"position", 10}}), R("p2", {{"position", 2}})} << QStringList{"p2", "p10"};
    QTest::newRow("queue calls by time in state, descending")
        << int(QueueCallItem) << 5 << true
        << QVariantList{R("t9", {{"inState", 9}}), R("t100", {{"inState", 100}})} << QStringList{"t100", "t9"};

    // Queue statistics.
    QTest::newRow("queues by name: Zeta before alpha")
        << int(QueueItem) << 0 << false << QVariantList{R("alpha"), R("Zeta")} << QStringList{"Zeta", "alpha"};
    // The -1 needs a signed comparison; read as unsigned it would be the largest value and land
    // last.
    QTest::newRow("queues by a statistic, numerically")
        << int(QueueItem) << 3 << false
        << QVariantList{R("ten", {{"value", 10}}), R("nine", {{"value", 9}}), R("minus", {{"value", -1}})}
        << QStringList{"minus", "nine", "ten"};

    // Trunk calls: the later start is the shorter duration.
    QTest::newRow("inbound calls by total duration: latest start first")
        << int(InboundCallItem) << 7 << false
        << QVariantList{R("old", {{"start", kNow - 300}}), R("new", {{"start", kNow - 5}})}
        << QStringList{"new", "old"};
    // The durations are 300 s and 5 s, so ascending duration means descending start time.
    QTest::newRow("inbound calls by time in location")
        << int(InboundCallItem) << 6 << false
        << QVariantList{R("old", {{"start", kNow - 300}}), R("new", {{"start", kNow - 5}})}
        << QStringList{"new", "old"};
    QTest::newRow("outbound calls by duration, descending: longest first")
        << int(OutboundCallItem) << 6 << true
        << QVariantList{R("new", {{"start", kNow - 5}}), R("old", {{"start", kNow - 300}})}
        << QStringList{"old", "new"};
    // The labels only identify the rows; the order comes from the text in column 2, where '+' (43)
    // precedes '0' (48).
    QTest::newRow("outbound calls by destination text")
        << int(OutboundCallItem) << 2 << false
        << QVariantList{R("b", {{"text", "0915"}}), R("a", {{"text", "+385"}})} << QStringList{"a", "b"};

    // Alerts: newest on top in descending order.
    QTest::newRow("alerts by time, descending")
        << int(AlertItem) << 0 << true
        << QVariantList{R("older", {{"start", kNow - 60}}), R("newest", {{"start", kNow}}), R("oldest", {{"start", 1u}})}
        << QStringList{"newest", "older", "oldest"};
}

void TestTreeItem::sortOrder()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QVariantList, rows);
    QFETCH(QStringList, expected);

    QTreeWidget tree;
    // The cases sort columns 0 to 8, so nine are needed; QTreeWidget ignores a sort on a column it
    // does not have.
    tree.setColumnCount(9);
    // The items hold only raw pointers, so these vectors keep the agents and calls alive through
    // the sort. Because each object sits behind a unique_ptr, its address stays the same when the
    // vector grows.
    std::vector<std::unique_ptr<Agent>> agents;
    std::vector<std::unique_ptr<Queue::Call>> calls;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString label = row.value("label").toString();
        auto *item = new TreeItem(&tree, TreeItemType(kind));
        // The label is what the check reads back at the end. It is also the sort key in the queue
        // name case.
        item->setText(0, label);
        if (kind == AgentStatsItem) {
            auto agent = std::make_unique<Agent>(QStringLiteral("Agent/") + label, QString());
            agent->agent_type = 1;
            // A figure the case leaves out comes back as an invalid QVariant and converts to 0, so
            // rows list just what matters to them.
            agent->numberOfCalls = row.value("calls").toInt();
            agent->totalTalkTime = row.value("talk").toUInt();
            agent->totalLoginTime = row.value("login").toUInt();
            agent->notReadyCount = row.value("pauses").toInt();
            agent->loginCount = row.value("logins").toInt();
            // The pointer is stored as void *, so it has to be read back as void * too; the item's
            // kind tells whether an Agent or a Queue::Call is behind it. It must be taken before
            // the move below, which leaves the local pointer null.
            item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(agent.get()));
            agents.push_back(std::move(agent));
        } else if (kind == QueueCallItem) {
            auto call = std::make_unique<Queue::Call>();
            call->answered = row.value("answered").toBool();
            call->estimatedAnswerTime = row.value("estimate").toInt();
            call->position = row.value("position").toInt();
            call->timeInState = row.value("inState").toInt();
            item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(call.get()));
            calls.push_back(std::move(call));
        } else if (kind == AlertItem) {
            // Alerts are sorted on column 0 by this time, while the text of the same column still
            // carries the label.
            item->setData(0, Qt::UserRole, row.value("start").toUInt());
        } else if (column > 0) {
            // Reached only for columns above 0: on column 0 this would overwrite the label with
            // the row's empty text.
            item->setText(column, row.value("text").toString());
            // Queue statistics are stored signed so that -1 survives; start times are stored
            // unsigned.
            item->setData(column, Qt::UserRole, kind == QueueItem ? QVariant(row.value("value").toInt())
                                                                  : QVariant(row.value("start").toUInt()));
        }
    }
    tree.sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QStringList order;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        order.append(tree.topLevelItem(i)->text(0));
    QCOMPARE(order, expected);
}

// Sorts the same two items twice and changes nothing but the clock in between, so a login time
// cached in the item or agent would leave the order as it was and fail the second check.
void TestTreeItem::agentFiguresAreReadAtCompareTime()
{
    // A logged-in agent's running login counts up to the moment of the sort.
    quint32 now = kNow;
    // Captured by reference, so assigning to now below moves the clock without installing a new
    // one.
    SetCallCenterClock([&now] { return now; });
    QTreeWidget tree;
    tree.setColumnCount(9);
    Agent running(QStringLiteral("Agent/1"), QStringLiteral("101"));
    // Logged in at kNow, so the running login is 0 s at the first sort, below the other agent's
    // stored 100 s.
    running.loginTime = kNow;
    Agent stored(QStringLiteral("Agent/2"), QString());
    stored.totalLoginTime = 100;
    for (Agent *agent : {&running, &stored}) {
        auto *item = new TreeItem(&tree, AgentStatsItem);
        item->setText(0, agent->id);
        item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(agent));
    }
    tree.sortItems(5, Qt::AscendingOrder);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Agent/1"));
    // The running login is now 500 s against 100 s, which swaps the two. The tree is not told that
    // time has passed, so it has to be sorted again explicitly.
    now = kNow + 500;
    tree.sortItems(5, Qt::AscendingOrder);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Agent/2"));
}

TAVELO_TEST_MAIN(TestTreeItem)

#include "tst_treeitem.moc"

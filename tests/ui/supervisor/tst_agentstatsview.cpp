// The agent statistics page's duration texts and cells, from agents built here.
#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/base/globals.h"
#include "tests/kit/testmain.h"
#include "ui/supervisor/agentstatsview.h"
#include "ui/supervisor/treeitem.h"

// Qt
#include <QTreeWidget>

// The edition and the call centre clock are global state, so init sets both before a case and
// cleanup puts them back after it. The two tests are table-driven: each _data method fills the
// rows that its namesake fetches by column name.
class TestAgentStatsView final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void durationText_data();
    void durationText();
    void cells_data();
    void cells();
};

void TestAgentStatsView::init()
{
    gEdition = EditionSupervisor;
    // With the clock standing still, a figure that depends on the current time cannot change from
    // run to run.
    SetCallCenterClock([] { return 1800000000u; });
}

void TestAgentStatsView::cleanup()
{
    SetCallCenterClock({});
    gEdition = EditionOffice;
}

void TestAgentStatsView::durationText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Zero has no unit. From 60 up, the smaller units stay even when they are zero, as in "1 min 0
    // sec".
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("59") << 59 << "59 sec";
    QTest::newRow("60") << 60 << "1 min 0 sec";
    QTest::newRow("3600") << 3600 << "1 h 0 min 0 sec";
    // 90061 is 86400 + 3600 + 60 + 1, so each unit comes out as 1.
    QTest::newRow("a day, an hour, a minute, a second") << 90061 << "1 d 1 h 1 min 1 sec";
    QTest::newRow("a whole day") << 86400 << "1 d 0 h 0 min 0 sec";
}

void TestAgentStatsView::durationText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(AgentStatsView::FormatTime(seconds), text);
}

void TestAgentStatsView::cells_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("talk");
    QTest::addColumn<int>("login");
    QTest::addColumn<QStringList>("columns2to8");
    // Without calls the talk average is 0 instead of a division by zero. Idle time is login less
    // talk, here 125 - 125 = 0.
    QTest::newRow("no calls, 125 s of talk") << 1 << 0 << 125 << 125
                                             << QStringList{"0", "0 / 2 min 5 sec", "0 / 0", "2 min 5 sec", "0", "0", "0"};
    QTest::newRow("no calls, an hour logged in")
        << 1 << 0 << 0 << 3600
        << QStringList{"0", "0 / 0", "1 h 0 min 0 sec / 1 h 0 min 0 sec", "1 h 0 min 0 sec", "0", "0", "0"};
    // Talk averages 400 / 4 = 100 s. Idle time is 1000 - 400 = 600 s, and 600 / 4 = 150 s per
    // call.
    QTest::newRow("4 calls, 400 s talk, 1000 s logged in")
        << 1 << 4 << 400 << 1000
        << QStringList{"4", "1 min 40 sec / 6 min 40 sec", "2 min 30 sec / 10 min 0 sec", "16 min 40 sec", "0", "0", "0"};
    // Type 0 has no login of its own: the 1000 s passed in are ignored and the columns that depend
    // on it read N/A.
    QTest::newRow("static member") << 0 << 2 << 90 << 1000
                                   << QStringList{"2", "45 sec / 1 min 30 sec", "N/A", "N/A", "N/A", "N/A", "N/A"};
}

void TestAgentStatsView::cells()
{
    QFETCH(int, type);
    QFETCH(int, calls);
    QFETCH(int, talk);
    QFETCH(int, login);
    QFETCH(QStringList, columns2to8);
    AgentStatsView view;
    Agent agent(QStringLiteral("Agent/7001"), QString());
    agent.agent_type = type;
    agent.numberOfCalls = calls;
    agent.totalTalkTime = quint32(talk);
    agent.totalLoginTime = quint32(login);
    TreeItem row(nullptr, AgentStatsItem);
    view.UpdateTreeItemStats(&agent, &row);
    QStringList texts;
    for (int column = 2; column <= 8; ++column)
        texts.append(row.text(column));
    QCOMPARE(texts, columns2to8);
}

TAVELO_TEST_MAIN(TestAgentStatsView)

#include "tst_agentstatsview.moc"

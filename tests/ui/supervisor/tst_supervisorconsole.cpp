// The supervisor console over a call centre that the PBX simulator plays: the
// window's pages and labels, the queue statistics and queue calls following
// the simulator's events, the supervisor's actions on calls with the commands
// they send, the trunk call lists, the agent statistics (also with two agents
// of one number) and the log-out clean-up.
#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"
#include "tests/ui/supervisor/consolefixture.h"
#include "ui/common/qtavelolabel.h"
#include "ui/supervisor/agentstatsview.h"
#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/alertsview.h"
#include "ui/supervisor/arview.h"
#include "ui/supervisor/concurrentcallsview.h"
#include "ui/supervisor/graphsview.h"
#include "ui/supervisor/incomingcallsview.h"
#include "ui/supervisor/messagesview.h"
#include "ui/supervisor/outgoingcallsview.h"
#include "ui/supervisor/queuecallsview.h"
#include "ui/supervisor/queuesview.h"
#include "ui/supervisor/supervisordialogs.h"
#include "ui/supervisor/supervisormainview.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/supervisor/wallboardview.h"

// Qt
#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

using testkit::PbxSimulator;

namespace {

/// Sales Queue (600): Agent/7001 (Ana, logged in by call-back on 103),
/// Agent/7002 (Bo, logged off) and the static member PJSIP/102; alpha (602):
/// Agent/104 (Cy) and the static member PJSIP/104, two agents of number 104.
QString WriteCompany()
{
    // Tests further down count on exactly two queues and five agents: a queue or agent added here
    // changes the row counts 2 and 5 they expect. Agent/7001 carries a login on 103, so Ana is
    // found by that extension without any event being pushed.
    return consoletest::WriteCompany(
        QJsonArray{QJsonObject{{"name", "Sales Queue"}, {"number", "600"},
                        {"members", QJsonArray{"Agent/7001", "Agent/7002", "PJSIP/102"}}},
            QJsonObject{{"name", "alpha"}, {"number", "602"}, {"members", QJsonArray{"Agent/104", "PJSIP/104"}}}},
        QJsonArray{QJsonObject{{"id", "Agent/7001"}, {"name", "Ana"}, {"number", "7001"}, {"status", 1},
                        {"login", QJsonObject{{"login_type", 1}, {"ext", "103"}, {"time", 1}}}},
            QJsonObject{{"id", "Agent/7002"}, {"name", "Bo"}, {"number", "7002"}},
            QJsonObject{{"id", "PJSIP/102"}, {"name", "Bob"}, {"number", "102"}, {"agent_type", 0}, {"status", 1}},
            QJsonObject{{"id", "Agent/104"}, {"name", "Cy"}, {"number", "104"}},
            QJsonObject{{"id", "PJSIP/104"}, {"name", "Lukasz"}, {"number", "104"}, {"agent_type", 0}, {"status", 1}}},
        QStringLiteral("supervisor.json"));
}

// The texts of one column in the order the rows are shown, so comparing the result with a list
// checks the sorting as well as the content. Child items are not visited.
QStringList Column(const QTreeWidget *tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(column));
    return texts;
}

// Returns the first top-level row whose text matches exactly, or nullptr. The item stays owned by
// the tree, so the pointer must not be used once that row has been removed.
QTreeWidgetItem *RowWith(const QTreeWidget *tree, int column, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(column) == text)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

/// The header column of a title, or -1.
int ColumnOf(const QTreeWidget *tree, const QString &title)
{
    // The title must match exactly, case included. Column 0 is a valid result, which is why
    // callers that want a statistic check for a value above 0 rather than for not being -1.
    for (int i = 0; i < tree->columnCount(); ++i) {
        if (tree->headerItem()->text(i) == title)
            return i;
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each test function and
// each data row, so a test gets a freshly started fixture and never sees another test's calls. A
// slot ending in _data fills the table for the slot of the same name.
class TestSupervisorConsole final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowPagesAndLabels();
    void selectedTabKeys_data();
    void selectedTabKeys();
    void zoomAndDefaultSize();
    void queueStatisticsFollowTheQueue();
    void queueStatisticColumnsAndThresholds();
    void queueCallsFollowTheSimulator();
    void queueCallActionsSendTheirCommands();
    void queueCallTimes_data();
    void queueCallTimes();
    void replacedQueueDropsItsCallRows();
    void trunkCallLists();
    void outboundActionsKeepTheCallId();
    void outboundOriginator_data();
    void outboundOriginator();
    void inboundDurations();
    void agentStatisticsRowsAndSummary();
    void agentsOfOneNumberKeepTheirRows();
    void logOutClearsTheLists();
    void otherRolesGetNoRows();

private:
    // Returns false when the log-in fails, so tests wrap it in QVERIFY. The queue and agent rows
    // may arrive later than the return, so tests poll for them with the QTRY macros.
    bool LogIn() { return m_c.LogIn(); }
    // The commands of one action that the simulator has received so far, newest last. Taking
    // last() needs at least one entry, so tests wait for the command first.
    QVariantList Commands(const QString &action) { return m_c.Commands(action); }
    CallCenterManager *Manager() const { return m_c.Manager(); }

    // Holds the simulator, the server connection, the settings and the supervisor window for the
    // running test. Started in init() and stopped in cleanup().
    consoletest::ConsoleFixture m_c;
    // What WriteCompany() returned, written once and passed to the fixture at each start. Empty
    // means that writing failed.
    QString m_company;
    // The transfer function that was installed before the first test, kept so that cleanup() can
    // put it back after a test has replaced it.
    std::function<void(const QString &, supervisordialogs::CallViewType)> m_transfer;
};

// Runs once before the tests. If the company could not be written the check fails here and Qt Test
// runs none of them. The transfer function is saved now because no test has replaced it yet.
void TestSupervisorConsole::initTestCase()
{
    m_company = WriteCompany();
    QVERIFY(!m_company.isEmpty());
    m_transfer = supervisordialogs::TransferCall;
}

// A failed start fails the test at this point, before its body could use a window that is not
// there.
void TestSupervisorConsole::init()
{
    QVERIFY(m_c.Start(m_company));
}

// Also runs when a check has returned early from the test, which is why replaced globals are reset
// here and not at the end of the tests. The replacements capture local variables of the test by
// reference, so they must be gone before anything calls them again.
void TestSupervisorConsole::cleanup()
{
    supervisordialogs::TransferCall = m_transfer;
    SetCallCenterClock({});
    m_c.Stop();
}

// Walks through the window in one long sequence: pages, labels, page switching, menu, slide show
// and closing. The steps depend on the page left current by the step before, so their order
// matters.
void TestSupervisorConsole::windowPagesAndLabels()
{
    SupervisorMainView *view = m_c.window->mainView();
    QTabWidget *tabs = view->tabWidget();
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.append(tabs->tabText(i));
    QCOMPARE(texts, (QStringList{"Queues", "Wallboard", "Agents", "Graphs", "Agent Inbound Stats", "Queue Calls",
                                 "Inbound Calls", "Outbound Calls", "Alerts"}));
    QCOMPARE(tabs->currentIndex(), 0);
    // Switching is done through the separate labels, so the tab widget's own bar must stay out of
    // sight.
    QVERIFY(tabs->tabBar()->isHidden());
    // Every view exists, also on the pages that are never shown.
    QVERIFY(g_pQueuesView && g_pWallboardView && g_pAgentStatsView && g_pQueueCallsView && g_pIncomingCallsView &&
            g_pOutgoingCallsView && g_pMessagesView);
    // The messages view sits on a page that is built but not added to the tab widget: the parent
    // is the page, while indexOf() gives -1.
    QCOMPARE(g_pMessagesView->parentWidget(), view->page("tabMessages"));
    QCOMPARE(tabs->indexOf(view->page("tabMessages")), -1);
    QCOMPARE(g_pMessagesView->countLabel()->text(), QStringLiteral("<b>Messages: 0</b>"));
    // The string serves twice, as the page's lookup name and as the message that tells which view
    // was null.
    const QList<QPair<QWidget *, const char *>> pages{{g_pGraphsView, "tabGraphs"},
                                                       {g_pARView, "tabAR"},
                                                       {g_pAlertsView, "tabAlerts"},
                                                       {g_pConcurrentCallsView, "tabConcurrent"},
                                                       {g_pAgentsView, "tabAgents"}};
    for (const auto &entry : pages) {
        // Checked before the next line dereferences the view, so a missing view fails the test by
        // name and does not crash it.
        QVERIFY2(entry.first, entry.second);
        QCOMPARE(entry.first->parentWidget(), view->page(entry.second));
    }
    QCOMPARE(tabs->indexOf(view->page("tabAR")), -1);
    QCOMPARE(tabs->indexOf(view->page("tabConcurrent")), -1);

    // Nine labels shown, Queues in the selected colours.
    const QList<QTaveloLabel *> &labels = m_c.window->tabLabels();
    // There are two more labels than pages in the tab widget. In the positions used below a label
    // has the same index as its tab: 0 Queues, 1 Wallboard, 3 Graphs, 8 Alerts.
    QCOMPARE(labels.size(), 11);
    // Needed for the visibility checks around the Close button at the end. The count below would
    // work without it, as isVisibleTo() tells whether a label would be visible once the window is
    // shown.
    m_c.window->show();
    int shown = 0;
    for (QTaveloLabel *label : labels)
        shown += label->isVisibleTo(m_c.window.get()) ? 1 : 0;
    QCOMPARE(shown, 9);
    // Light background and dark text mark the current page's label, and the blue background marks
    // the others. Later checks look only for the background colour.
    QVERIFY(labels.at(0)->styleSheet().contains("background-color:#F2F2F2;color:#292727"));
    QVERIFY(labels.at(3)->styleSheet().contains("background-color:#1588C9;color:white"));

    // A label click switches page and colours; the alerts tab brings its label along.
    emit labels.at(3)->clicked();
    QCOMPARE(tabs->currentWidget(), view->page("tabGraphs"));
    // Goes through the view and not through a label, so the label colours checked next must follow
    // the page change itself and not just a click.
    view->SetActiveTab(SupervisorMainView::AlertsTab);
    QCOMPARE(tabs->currentWidget(), view->page("tabAlerts"));
    QVERIFY(labels.at(8)->styleSheet().contains("#F2F2F2"));
    QVERIFY(labels.at(3)->styleSheet().contains("#1588C9"));
    // Index 7 in the tab widget is Outbound Calls, yet the alerts page stays current. The argument
    // is therefore not a plain tab index, and a number without a page of its own is ignored.
    view->SetActiveTab(7);
    QCOMPARE(tabs->currentWidget(), view->page("tabAlerts"));
    // A new alert brings its page to the front.
    emit labels.at(3)->clicked();
    // Moves away from the alerts page first, otherwise the switch made by the new alert could not
    // be seen.
    QCOMPARE(tabs->currentWidget(), view->page("tabGraphs"));
    g_pAlertsView->InsertAlert(QStringLiteral("Queue 600 has 5 calls waiting"));
    QCOMPARE(tabs->currentWidget(), view->page("tabAlerts"));

    // The menu and its order; the slide show brings up the wallboard and stays there.
    QStringList entries;
    // Separators are written as a dash so that one list comparison covers the grouping together
    // with the entries and their order.
    for (QAction *action : m_c.window->moreOptionsMenu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(entries, (QStringList{"Preferences", "-", "Full Screen", "Slide Show", "-", "Zoom In", "Zoom Out",
                                   "Default size", "-", "Show users"}));
    // Triggering the action once starts the slide show and triggering it again stops it. The timer
    // interval is in milliseconds, so the slides change every 10 seconds.
    m_c.window->slideShowAction()->trigger();
    QCOMPARE(tabs->currentWidget(), view->page("tabWallboard"));
    QVERIFY(labels.at(1)->styleSheet().contains("#F2F2F2"));
    QVERIFY(g_pWallboardView->slideshowTimer()->isActive());
    QCOMPARE(g_pWallboardView->slideshowTimer()->interval(), 10000);
    m_c.window->slideShowAction()->trigger();
    QVERIFY(!g_pWallboardView->slideshowTimer()->isActive());
    // Stopping ends only the timer. The page that was current before the slide show is not brought
    // back.
    QCOMPARE(tabs->currentWidget(), view->page("tabWallboard"));
    QCOMPARE(m_c.window->windowTitle(), QStringLiteral("Vantory - Supervisor Panel"));

    // A page's Close button closes the whole window.
    QVERIFY(m_c.window->isVisible());
    // The button is looked up by its object name, so renaming it in the queue calls view makes
    // findChild() return null here. click() runs the handlers directly, and the next line can
    // check at once.
    g_pQueueCallsView->findChild<QPushButton *>("btnClose")->click();
    QVERIFY(!m_c.window->isVisible());
}

// One row for each page that can be selected, then three keys that must change nothing. Those
// three expect the outbound page because the test starts from it.
void TestSupervisorConsole::selectedTabKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("page");
    QTest::newRow("queues") << "queues" << "tabQueues";
    QTest::newRow("wallboard") << "wallboard" << "tabWallboard";
    QTest::newRow("agents") << "agents" << "tabAgents";
    QTest::newRow("graphs") << "graphs" << "tabGraphs";
    QTest::newRow("agent statistics") << "agent_inbound_stats" << "tabAgentRTS";
    QTest::newRow("queue calls") << "queue_calls" << "tabQueueCalls";
    QTest::newRow("inbound") << "inbound_calls" << "tabInboundCalls";
    QTest::newRow("outbound") << "outbound_calls" << "tabOutboundCalls";
    QTest::newRow("alerts") << "alerts" << "tabAlerts";
    QTest::newRow("messages stay hidden") << "messages" << "tabOutboundCalls";
    QTest::newRow("assistance requests stay hidden") << "assistance_requests" << "tabOutboundCalls";
    // Differs from the valid key of the first row only in its capital letter, which shows that
    // keys are compared with regard to case.
    QTest::newRow("unknown key") << "Queues" << "tabOutboundCalls";
}

void TestSupervisorConsole::selectedTabKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, page);
    SupervisorMainView *view = m_c.window->mainView();
    // Leaves the start page first. Without this the "queues" row would pass even if the key did
    // nothing, and ignored keys would have no known page to stay on.
    view->setSelectedTab("outbound_calls");
    view->setSelectedTab(key);
    QCOMPARE(view->tabWidget()->currentWidget(), view->page(page));
}

// Zooming moves one step through the sizes the font database lists for the chosen family. With
// sizes 6, 7, 8 and so on, the test starts at 7, zooms in to 8, zooms out twice to 6, and stays at
// 6 on the next zoom out.
void TestSupervisorConsole::zoomAndDefaultSize()
{
    // An installed scalable family lists the standard sizes.
    QFontDatabase database;
    // The family depends on the machine, so the first suitable one is taken. More than two sizes
    // are required because the test needs one below and one above its starting size.
    QString family;
    for (const QString &candidate : database.families()) {
        if (database.isScalable(candidate) && database.pointSizes(candidate).size() > 2) {
            family = candidate;
            break;
        }
    }
    QVERIFY(!family.isEmpty());
    SetSettingsValue("supervisor/font_family", family);
    QList<int> sizes = database.pointSizes(family);
    // Sorted so that at(0) is the smallest size and last() the largest, which the checks at both
    // ends of the range rely on.
    std::sort(sizes.begin(), sizes.end());
    QVERIFY(sizes.size() > 2);
    SetSettingsValue("supervisor/font_size", sizes.at(1));
    m_c.window->onZoomIn();
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), sizes.at(2));
    // The new size must reach the pages' style sheets and not just the stored setting.
    QVERIFY(g_pQueueCallsView->styleSheet().contains(QStringLiteral("font-size: %1pt").arg(sizes.at(2))));
    m_c.window->onZoomOut();
    m_c.window->onZoomOut();
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), sizes.at(0));
    m_c.window->onZoomOut();
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), sizes.at(0));
    // The upper end behaves like the lower one: zooming in from the largest size leaves the
    // setting as it is.
    SetSettingsValue("supervisor/font_size", sizes.last());
    m_c.window->onZoomIn();
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), sizes.last());
    // A size the list lacks does nothing either way.
    int missing = 13;
    // Tries 13, then 113, 213 and so on until the family does not list the number, so the check
    // holds whatever sizes are installed.
    while (sizes.contains(missing))
        missing += 100;
    SetSettingsValue("supervisor/font_size", missing);
    m_c.window->onZoomIn();
    m_c.window->onZoomOut();
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), missing);

    // No zoom on the wallboard; the default size is allowed there.
    testkit::MessageBoxDriver boxes;
    // The refusal is a modal box that would otherwise block the test. The driver presses its
    // button and keeps the text for the comparison below.
    boxes.pressAlways("OK");
    m_c.window->mainView()->setSelectedTab("wallboard");
    // A size with a larger neighbour, so an unchanged setting afterwards proves the refusal and
    // not the upper limit.
    SetSettingsValue("supervisor/font_size", sizes.at(1));
    m_c.window->onZoomIn();
    QCOMPARE(boxes.texts(), QStringList{"Zoom In is not available in Wallboard panel."});
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), sizes.at(1));
    // Resets family, size and weight together, replacing the family chosen above. The agent
    // statistics header is checked as well, since its height and padding are set along with the
    // font.
    m_c.window->onDefaultSize();
    QCOMPARE(GetSettingsValue("supervisor/font_family").toString(), QStringLiteral("Helvetica Neue"));
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), 14);
    QCOMPARE(GetSettingsValue("supervisor/font_weight").toInt(), 50);
    QCOMPARE(g_pAgentStatsView->tree()->header()->minimumHeight(), 30);
    QVERIFY(g_pAgentStatsView->tree()->header()->styleSheet().contains("padding: 0 38px;"));
}

// Uses real simulator events: a caller joins a queue, the figures in its row change, and sorting
// by such a figure reorders the list.
void TestSupervisorConsole::queueStatisticsFollowTheQueue()
{
    QVERIFY(LogIn());
    QTreeWidget *queues = g_pQueuesView->tree();
    QTRY_COMPARE_WITH_TIMEOUT(queues->topLevelItemCount(), 2, 5000);
    // The name plus twelve statistics, the full set when no field settings are changed.
    // queueStatisticColumnsAndThresholds() covers the reduced set.
    QCOMPARE(queues->columnCount(), 13);
    QCOMPARE(queues->headerItem()->text(0), QStringLiteral("Name"));
    QCOMPARE(g_pQueuesView->countLabel()->text(), QStringLiteral("Total number of queues: 2"));
    // Sorted by name, descending, in code-unit order: "alpha" above "Sales Queue".
    QCOMPARE(Column(queues, 0), (QStringList{"alpha", "Sales Queue"}));
    const int waiting = ColumnOf(queues, "Waiting");
    const int total = ColumnOf(queues, "Total Calls");
    const int level = ColumnOf(queues, "Service Level (%)");
    // Rejects both a title that was not found (-1) and one that landed on the name column (0).
    QVERIFY(waiting > 0 && total > 0 && level > 0);
    QTreeWidgetItem *sales = RowWith(queues, 0, "Sales Queue");
    // A queue that has had no calls counts as fully within its service level, so it starts at 100
    // and not at 0.
    QCOMPARE(sales->text(level), QStringLiteral("100"));

    // The simulator's reply carries the id of the new call. An empty id would mean that the
    // command was refused.
    const QString uid = m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550001"}})
                            .value("uid")
                            .toString();
    QVERIFY(!uid.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(sales->text(waiting), QStringLiteral("1"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(sales->text(total), QStringLiteral("1"), 5000);
    // The cell also holds the plain number under UserRole, next to the text it shows.
    QCOMPARE(sales->data(waiting, Qt::UserRole).toInt(), 1);
    // Sorting by a statistic moves the changed row at once.
    queues->sortByColumn(waiting, Qt::DescendingOrder);
    // Sales Queue has 1 waiting call and alpha has 0, so the order is now the reverse of the one
    // by name.
    QCOMPARE(Column(queues, 0), (QStringList{"Sales Queue", "alpha"}));
}

// The settings are written before the log-in, so the list is built with the chosen columns and
// thresholds from the start.
void TestSupervisorConsole::queueStatisticColumnsAndThresholds()
{
    // Showing all fields is switched off, so that the flags of the single fields decide. The loop
    // then hides every field, and the lines after it turn on just the two under test.
    SetSettingsValue("supervisor/ShowAllOverviewFields", 0);
    for (const QString &key : m_c.settings->GetQueueFields())
        SetSettingsValue("supervisor/queues/overview_field_visible_" + key, 0);
    SetSettingsValue("supervisor/queues/overview_field_visible_calls_waiting", 1);
    SetSettingsValue("supervisor/queues/overview_field_visible_calls_answered", 1);
    // A value other than 1 hides the statistic.
    SetSettingsValue("supervisor/queues/overview_field_visible_awt", 2);
    SetSettingsValue("supervisor/queues/field_threshold_value_calls_waiting", 0);
    SetSettingsValue("supervisor/queues/field_threshold_color_calls_waiting", "#00FF00");
    // Values written to the store take effect through this call, so it must come after the last of
    // them and before the queues arrive.
    m_c.settings->LoadSettings();
    QVERIFY(LogIn());
    QTreeWidget *queues = g_pQueuesView->tree();
    QTRY_COMPARE_WITH_TIMEOUT(queues->topLevelItemCount(), 2, 5000);
    // The name, which has no flag here, plus the two visible statistics. A third statistic would
    // mean that the value 2 for awt had counted as visible.
    QCOMPARE(queues->columnCount(), 3);
    // The fixed order puts "Answered" before "Waiting".
    QCOMPARE(queues->headerItem()->text(1), QStringLiteral("Answered"));
    QCOMPARE(queues->headerItem()->text(2), QStringLiteral("Waiting"));
    // Threshold 0 on waiting fires at 0 calls already; answered has none.
    QTreeWidgetItem *sales = RowWith(queues, 0, "Sales Queue");
    // Column 2 is Waiting. Its value 0 already reaches the threshold 0, so the comparison includes
    // equality.
    QCOMPARE(sales->foreground(2).color(), QColor("#00FF00"));
    QCOMPARE(sales->foreground(1).color(), QColor(Qt::black));
    g_pQueuesView->UpdateLabels();
    // UpdateLabels() exchanges the short titles for the long ones. The columns stay in place, so
    // the same indexes can be used before and after.
    QCOMPARE(queues->headerItem()->text(1), QStringLiteral("Calls Answered"));
    QCOMPARE(queues->headerItem()->text(2), QStringLiteral("Calls Waiting"));
}

// Follows two calls from joining to leaving. The columns read here are 0 call id, 1 queue name, 2
// queue number, 3 caller, 4 state, 5 time in state, 6 position and 7 estimated answer time.
void TestSupervisorConsole::queueCallsFollowTheSimulator()
{
    QVERIFY(LogIn());
    QTreeWidget *list = g_pQueueCallsView->tree();
    QCOMPARE(list->topLevelItemCount(), 0);
    // The timer runs only while calls are listed, so it is idle before the first one and must be
    // idle again after the last.
    QVERIFY(!g_pQueueCallsView->timer()->isActive());
    const QString first = m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"},
                                         {"callerid", "0915550001"}, {"waited", 10}})
                              .value("uid")
                              .toString();
    const QString second = m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"},
                                          {"callerid", "0915550002"}})
                               .value("uid")
                               .toString();
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 5000);
    QVERIFY(g_pQueueCallsView->timer()->isActive());
    QCOMPARE(g_pQueueCallsView->countLabel()->text(), QStringLiteral("Queue calls: 2"));
    // Found by call id, because the row's place in the list depends on the current sorting.
    QTreeWidgetItem *row = RowWith(list, 0, first);
    QVERIFY(row);
    QCOMPARE(row->text(1), QStringLiteral("Sales Queue"));
    QCOMPARE(row->text(2), QStringLiteral("600"));
    QCOMPARE(row->text(3), QStringLiteral("0915550001"));
    QCOMPARE(row->text(4), QStringLiteral("Waiting"));
    QCOMPARE(row->text(6), QStringLiteral("1"));
    // Red marks a call that is still waiting. The same cell is checked for black once the call is
    // answered.
    QCOMPARE(row->foreground(3).color(), QColor(Qt::red));
    QVERIFY(row->text(7).endsWith(" sec"));

    // The first is answered: black, talking, the second moves up.
    QVERIFY(m_c.sim.Control({{"cmd", "queue_call_answer"}, {"uid", first}, {"agent", "Agent/7001"}}).value("ok").toBool());
    // The same item is read again: an answered call updates its row and does not get a new one, so
    // the pointer taken above stays usable.
    QTRY_COMPARE_WITH_TIMEOUT(row->text(4), QStringLiteral("Talking"), 5000);
    QCOMPARE(row->text(6), QStringLiteral("Answered"));
    QCOMPARE(row->text(7), QStringLiteral("Answered"));
    QCOMPARE(row->foreground(3).color(), QColor(Qt::black));
    // The answered call no longer counts in the line, so the second caller's position becomes 1
    // although both rows are still listed.
    QCOMPARE(RowWith(list, 0, second)->text(6), QStringLiteral("1"));

    // The tick counts the answered call's time in state from 0.
    g_pQueueCallsView->OnTimer();
    QCOMPARE(row->text(5), QStringLiteral("00:00:01"));

    // By estimated answer time ascending the answered call comes first.
    list->sortByColumn(7, Qt::AscendingOrder);
    // As plain text "Answered" would sort after an estimate such as "20 sec", since digits come
    // before letters. This order shows that the column is not compared by its text.
    QCOMPARE(Column(list, 0), (QStringList{first, second}));

    // Leaving calls go; the last one stops the timer.
    QVERIFY(m_c.sim.Control({{"cmd", "queue_call_leave"}, {"uid", second}}).value("ok").toBool());
    // One call is still listed here. The timer and the label are checked only after the second
    // call has gone, when the list is empty.
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 5000);
    QVERIFY(m_c.sim.Control({{"cmd", "queue_call_complete"}, {"uid", first}, {"talktime", 20}}).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 0, 5000);
    QVERIFY(!g_pQueueCallsView->timer()->isActive());
    QCOMPARE(g_pQueueCallsView->countLabel()->text(), QStringLiteral("Queue calls: 0"));
}

// Checks first the refusals and then the successful actions, all on one waiting call.
void TestSupervisorConsole::queueCallActionsSendTheirCommands()
{
    QVERIFY(LogIn());
    QTreeWidget *list = g_pQueueCallsView->tree();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    // Nothing listed, nothing selected.
    g_pQueueCallsView->OnTakeCallClicked();
    const QString uid = m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550003"}})
                            .value("uid")
                            .toString();
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 5000);
    g_pQueueCallsView->OnTakeCallClicked();
    // The first text comes from an empty list, the second from a list with a call but no current
    // row. The two cases are told apart.
    QCOMPARE(boxes.texts(), (QStringList{"There are no calls available.", "Please select call from the list."}));

    // The actions work on the current item, so everything from here on refers to this call.
    list->setCurrentItem(list->topLevelItem(0));
    g_pQueueCallsView->OnSpyCallClicked();
    QCOMPARE(boxes.texts().last(),
             QStringLiteral("You cannot spy this call because it has not been answered by the agent yet."));

    // Take: the native transfer to the own extension, without a question.
    const int before = boxes.count();
    g_pQueueCallsView->OnTakeCallClicked();
    // The command travels to the simulator, so the test waits for it to arrive. Without the wait
    // last() on the next line could be called on an empty list.
    QVERIFY(m_c.sim.WaitForCommand("cmd_native_transfer"));
    const QVariantMap take = Commands("cmd_native_transfer").last().toMap();
    QCOMPARE(take.value("uniqueid").toString(), uid);
    // 101 is the extension the fixture's supervisor is logged in with.
    QCOMPARE(take.value("number").toString(), QStringLiteral("101"));
    // An unchanged count shows that taking a queue call raised no box at all, unlike taking an
    // outbound call, which asks first.
    QCOMPARE(boxes.count(), before);

    // Transfer hands the id and the list's kind to the transfer dialog.
    QString transferred;
    // Starts at a value that is no call kind, so a replacement that never ran cannot pass the
    // comparison. It is an int for that reason, hence the cast at the end.
    int kind = -1;
    // Stands in for the real dialog, which would wait for input. cleanup() restores the saved
    // function, so these references to local variables do not outlive the test in the global.
    supervisordialogs::TransferCall = [&](const QString &id, supervisordialogs::CallViewType type) {
        transferred = id;
        kind = type;
    };
    g_pQueueCallsView->OnTransferCallClicked();
    QCOMPARE(transferred, uid);
    QCOMPARE(kind, int(supervisordialogs::QueueCall));
}

// The time in state is waited plus ticks, and the estimate is 30 minus that sum, but never below
// 0.
void TestSupervisorConsole::queueCallTimes_data()
{
    QTest::addColumn<int>("waited");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("inState");
    QTest::addColumn<QString>("estimate");
    // The queue's average wait is 30 s.
    QTest::newRow("waited 10 s") << 10 << 0 << "00:00:10" << "20 sec";
    // 10 s waited and 5 ticks make 15 s in state, which leaves 30 - 15 = 15 s.
    QTest::newRow("counts down") << 10 << 5 << "00:00:15" << "15 sec";
    // 10 + 25 = 35 s is 5 s beyond the average, and the estimate stays at 0 without turning
    // negative.
    QTest::newRow("stays at 0") << 10 << 25 << "00:00:35" << "0 sec";
    QTest::newRow("waited longer than the average") << 45 << 0 << "00:00:45" << "0 sec";
    // 3723 s is 1 h, 2 min and 3 s: 3600 + 120 + 3.
    QTest::newRow("hours") << 3723 << 0 << "01:02:03" << "0 sec";
    // 360000 s is exactly 100 h. The hours neither wrap at 24 nor get cut to two digits, so the
    // text grows by one character.
    QTest::newRow("a hundred hours") << 360000 << 0 << "100:00:00" << "0 sec";
}

// Adds a hand-made call directly to the view, which gives exact times that a simulated call could
// not guarantee.
void TestSupervisorConsole::queueCallTimes()
{
    QFETCH(int, waited);
    QFETCH(int, ticks);
    QFETCH(QString, inState);
    QFETCH(QString, estimate);
    QVERIFY(LogIn());
    const quint32 now = 1800000000u;
    // The clock stands still for the whole test. That the time still grows from 00:00:10 to
    // 00:00:15 after five ticks shows that OnTimer() itself adds a second per call and does not
    // read the clock again.
    SetCallCenterClock([now] { return now; });
    Queue *sales = Manager()->FindQueue("Sales Queue");
    // Set before the call is added, because the estimate is worked out from the average of the
    // queue that the call names.
    sales->awt = 30;
    Queue::Call call;
    call.uid = QStringLiteral("q.1");
    call.queue = sales->name;
    call.time = now - quint32(waited);
    call.position = 1;
    g_pQueueCallsView->addCall(&call, true);
    QVERIFY(g_pQueueCallsView->timer()->isActive());
    for (int i = 0; i < ticks; ++i)
        g_pQueueCallsView->OnTimer();
    QTreeWidgetItem *row = g_pQueueCallsView->tree()->topLevelItem(0);
    QCOMPARE(row->text(5), inState);
    QCOMPARE(row->text(7), estimate);
    QCOMPARE(row->foreground(0).color(), QColor(Qt::red));
    // Taken off the list while the local call object still exists, so no row is left for a call
    // that has gone out of scope. It was the only row, so the timer stops too.
    g_pQueueCallsView->removeCall(&call);
    QVERIFY(!g_pQueueCallsView->timer()->isActive());
}

// Covers the case where a queue record is replaced while one of its calls is listed: the rows must
// go together with the call objects they stand for.
void TestSupervisorConsole::replacedQueueDropsItsCallRows()
{
    QVERIFY(LogIn());
    m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550006"}});
    QTRY_COMPARE_WITH_TIMEOUT(g_pQueueCallsView->tree()->topLevelItemCount(), 1, 5000);
    // A new record of the same queue replaces the old one with its calls.
    Manager()->AddQueue(new Queue(QStringLiteral("Sales Queue"), QStringLiteral("600")));
    // Checked without waiting: the rows are gone by the time AddQueue() returns, so no tick can
    // run in between and read an old call.
    QCOMPARE(g_pQueueCallsView->tree()->topLevelItemCount(), 0);
    // A tick straight after the replacement must not touch the calls of the old record.
    g_pQueueCallsView->OnTimer();
    // Still two queues, since the new record has the same name and takes the old one's place in
    // the list.
    QCOMPARE(g_pQueuesView->tree()->topLevelItemCount(), 2);
}

// Runs an inbound and an outbound trunk call side by side and checks that each is listed only in
// its own view.
void TestSupervisorConsole::trunkCallLists()
{
    QVERIFY(LogIn());
    // An outside caller reaches 102 over a trunk.
    const QVariantMap incoming = m_c.sim.IncomingCall("0915551111", {{"to", "102"}, {"did", "+38515550001"}});
    const QString caller = incoming.value("caller").toString();
    QVERIFY(!caller.isEmpty());
    QTreeWidget *inbound = g_pIncomingCallsView->tree();
    QTRY_COMPARE_WITH_TIMEOUT(inbound->topLevelItemCount(), 1, 5000);
    QTreeWidgetItem *row = inbound->topLevelItem(0);
    QCOMPARE(row->text(0), caller);
    // The trunk name followed by the dialled number in brackets. The outbound list below shows the
    // trunk name alone.
    QCOMPARE(row->text(1), QStringLiteral("pbxsim (+38515550001)"));
    QCOMPARE(row->text(2), QStringLiteral("0915551111"));
    QCOMPARE(g_pIncomingCallsView->countLabel()->text(), QStringLiteral("Inbound calls: 1"));
    QVERIFY(g_pIncomingCallsView->timer()->isActive());
    QVERIFY(g_pOutgoingCallsView->tree()->topLevelItemCount() == 0);
    // These durations come from the running clock, so only their form is checked here.
    // inboundDurations() checks exact values under a fixed clock.
    QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY(clock.match(row->text(6)).hasMatch());
    QVERIFY(clock.match(row->text(7)).hasMatch());

    // The supervisor calls out: an outbound trunk call placed by 101.
    QVariantMap call{{"action", "call"}, {"number", "0915559999"}};
    m_c.fx->server->SendCommand(call);
    QTreeWidget *outbound = g_pOutgoingCallsView->tree();
    QTRY_COMPARE_WITH_TIMEOUT(outbound->topLevelItemCount(), 1, 5000);
    QTreeWidgetItem *out = outbound->topLevelItem(0);
    QCOMPARE(out->text(0), QStringLiteral("Alice Example (101)"));
    QCOMPARE(out->text(1), QStringLiteral("pbxsim"));
    QCOMPARE(out->text(2), QStringLiteral("0915559999"));
    QCOMPARE(g_pOutgoingCallsView->countLabel()->text(), QStringLiteral("Outbound calls: 1"));
    // The outbound call has not added a row to the inbound list.
    QCOMPARE(inbound->topLevelItemCount(), 1);

    // The inbound call ends: its row goes and the timer stops.
    QVERIFY(m_c.sim.HangUpCall(caller));
    QTRY_COMPARE_WITH_TIMEOUT(inbound->topLevelItemCount(), 0, 5000);
    // The outbound call is still listed at this point, so each view's timer depends on its own
    // rows.
    QVERIFY(!g_pIncomingCallsView->timer()->isActive());
}

// Places three calls to the same number one after another. The id, and not the number, has to tell
// them apart in the commands.
void TestSupervisorConsole::outboundActionsKeepTheCallId()
{
    QVERIFY(LogIn());
    QVariantMap call{{"action", "call"}, {"number", "0915559999"}};
    m_c.fx->server->SendCommand(call);
    QTreeWidget *outbound = g_pOutgoingCallsView->tree();
    QTRY_COMPARE_WITH_TIMEOUT(outbound->topLevelItemCount(), 1, 5000);
    outbound->setCurrentItem(outbound->topLevelItem(0));
    // The simulator's own id of the channel, taken independently of the list, so the id in the
    // command is compared with its source.
    const QString uid = m_c.sim.ChannelOf("0915559999");
    QVERIFY(!uid.isEmpty());

    // Hang up, answered Yes: "hangup" with the call id.
    testkit::MessageBoxDriver boxes;
    // Answers one box only. The next question must stay open, because the second part of the test
    // ends the call while it is shown.
    boxes.pressOnce("Yes");
    g_pOutgoingCallsView->OnHangupCallClicked();
    QCOMPARE(boxes.texts(), QStringList{"Are you sure you want to hangup selected call?"});
    QVERIFY(m_c.sim.WaitForCommand("hangup"));
    QCOMPARE(Commands("hangup").last().toMap().value("call_id").toString(), uid);
    QTRY_COMPARE_WITH_TIMEOUT(outbound->topLevelItemCount(), 0, 5000);

    // A second call ends while the take question is open: Yes then sends nothing.
    m_c.fx->server->SendCommand(call);
    QTRY_COMPARE_WITH_TIMEOUT(outbound->topLevelItemCount(), 1, 5000);
    outbound->setCurrentItem(outbound->topLevelItem(0));
    const QString second = m_c.sim.ChannelOf("0915559999");
    // Earlier commands remain in the record, so the checks below compare with this count and not
    // with 0.
    const int transfers = Commands("transfer").size();
    // A failed check inside the callback returns only from the callback. The flag then stays false
    // and the check after the dialog fails the test.
    bool answered = false;
    testkit::OnNextModal<QMessageBox>([&](QMessageBox *box) {
        QVERIFY(box->text().contains("0915559999"));
        m_c.sim.HangUpCall(second);
        QTRY_COMPARE_WITH_TIMEOUT(outbound->topLevelItemCount(), 0, 5000);
        answered = true;
        box->button(QMessageBox::Yes)->click();
    });
    // Blocks in the modal question until the callback above has hung up the call and pressed Yes,
    // so the row has already gone when the action continues.
    g_pOutgoingCallsView->OnTakeCallClicked();
    QVERIFY(answered);
    // Nothing can signal that a command was not sent, so a wrong one is given 300 ms to arrive
    // before counting.
    QTest::qWait(300);
    QCOMPARE(Commands("transfer").size(), transfers);

    // A third call: take, Yes, "transfer" to the own extension with "self" 1.
    m_c.fx->server->SendCommand(call);
    QTRY_COMPARE_WITH_TIMEOUT(outbound->topLevelItemCount(), 1, 5000);
    outbound->setCurrentItem(outbound->topLevelItem(0));
    const QString third = m_c.sim.ChannelOf("0915559999");
    boxes.pressOnce("Yes");
    g_pOutgoingCallsView->OnTakeCallClicked();
    // Expecting exactly one more than the count from before the second call also shows that the
    // second call's answer had no late effect.
    QTRY_COMPARE_WITH_TIMEOUT(Commands("transfer").size(), transfers + 1, 5000);
    const QVariantMap take = Commands("transfer").last().toMap();
    QCOMPARE(take.value("call_id").toString(), third);
    QCOMPARE(take.value("number").toString(), QStringLiteral("101"));
    QCOMPARE(take.value("self").toInt(), 1);
}

// An originator with an agent or a static member behind it is shown by name, role and extension, a
// plain user by name and number, and an outside number with the connected name if there is a real
// one.
void TestSupervisorConsole::outboundOriginator_data()
{
    QTest::addColumn<QString>("originator");
    QTest::addColumn<QString>("connectedName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("user without agent") << "101" << "" << "Alice Example (101)";
    QTest::newRow("callback agent on the extension") << "103" << "" << "Ana (callback agent, ext: 103)";
    // 104 is also the number of Cy and of the static member PJSIP/104. The agent logged in on the
    // extension wins over both.
    QTest::newRow("dynamic agent on the extension") << "104" << "" << "Bo (dynamic agent, ext: 104)";
    // The agent entry of 102 is named "Bob", so the expected "Bob Example" can only come from the
    // user.
    QTest::newRow("static member: the user's name") << "102" << "" << "Bob Example (static member, ext: 102)";
    QTest::newRow("outside originator with a name") << "0915550000" << "Joe" << "0915550000 (Joe)";
    // This text counts as a missing name, giving the same result as the empty name in the next
    // row.
    QTest::newRow("outside originator, unknown name") << "0915550000" << "Unknown Caller" << "0915550000";
    QTest::newRow("outside originator, no name") << "0915550000" << "" << "0915550000";
}

void TestSupervisorConsole::outboundOriginator()
{
    QFETCH(QString, originator);
    QFETCH(QString, connectedName);
    QFETCH(QString, expected);
    QVERIFY(LogIn());
    // Bo logs in dynamically on 104.
    m_c.sim.PushEvent({{"event", "event_agent_logged_in"}, {"id", "Agent/7002"}, {"ext", "104"}, {"login_type", 2}});
    // The event arrives later, and the row's text is checked right after the call is added.
    // Without this wait the "dynamic agent" row could be built before Bo is known on 104.
    QTRY_VERIFY_WITH_TIMEOUT(Manager()->findAgentByLoggedExt("104") == Manager()->FindAgent("Agent/7002"), 5000);
    AstCall call({{"uid", "out.1"}, {"number", "0915559999"}, {"pbx_user", 0}, {"call_originator", originator},
                  {"connectedName", connectedName}, {"ctype", 1}, {"time", 1}});
    g_pOutgoingCallsView->addCall(&call);
    QCOMPARE(g_pOutgoingCallsView->tree()->topLevelItemCount(), 1);
    QCOMPARE(g_pOutgoingCallsView->tree()->topLevelItem(0)->text(0), expected);
    // Removed before the local call goes out of scope, so the list does not keep a row for it.
    g_pOutgoingCallsView->removeCall(&call);
    QCOMPARE(g_pOutgoingCallsView->tree()->topLevelItemCount(), 0);
}

// A call has two start times: column 6 counts from location.time, the current place, and column 7
// from the start of the whole call.
void TestSupervisorConsole::inboundDurations()
{
    QVERIFY(LogIn());
    quint32 now = 1800000000u;
    // Captures by reference, so changing the local variable moves the clock. cleanup() resets the
    // clock, since the reference is valid only during this test.
    SetCallCenterClock([&now] { return now; });
    // In a queue for 2 minutes, then with a user for 30 s.
    AstCall moved({{"uid", "in.1"}, {"number", "0915551111"}, {"pbx_user", 0}, {"pbx_inbound_call", 1},
                   {"did", "+38515550001"}, {"time", now - 150}});
    // The call began 150 s ago and reached the user 30 s ago, so the columns must read 00:00:30
    // and 00:02:30. Equal values would not show a mix-up of the two.
    moved.location.time = now - 30;
    // No trunk and no DID.
    AstCall bare({{"uid", "in.2"}, {"number", "0915552222"}, {"pbx_user", 0}, {"pbx_inbound_call", 1}, {"time", now - 5}});
    bare.location.time = now - 5;
    g_pIncomingCallsView->addCall(&moved);
    g_pIncomingCallsView->addCall(&bare);
    QTreeWidget *tree = g_pIncomingCallsView->tree();
    QTreeWidgetItem *row = RowWith(tree, 0, "in.1");
    QCOMPARE(row->text(6), QStringLiteral("00:00:30"));
    QCOMPARE(row->text(7), QStringLiteral("00:02:30"));
    // Both parts are empty but the space and brackets remain, so the format is fixed whether or
    // not there is a number to show.
    QCOMPARE(RowWith(tree, 0, "in.2")->text(1), QStringLiteral(" ()"));
    // Moved before the tick, and both durations then show one second more: 31 s and 151 s.
    now += 1;
    g_pIncomingCallsView->OnTimer();
    QCOMPARE(row->text(6), QStringLiteral("00:00:31"));
    QCOMPARE(row->text(7), QStringLiteral("00:02:31"));
    // Shortest first in ascending order by either duration; the tick moves no row.
    tree->sortByColumn(7, Qt::AscendingOrder);
    // By now "in.2" has lasted 6 s and "in.1" 151 s.
    QCOMPARE(Column(tree, 0), (QStringList{"in.2", "in.1"}));
    tree->sortByColumn(6, Qt::DescendingOrder);
    // At the current place the figures are 31 s and 6 s, so descending order puts "in.1" first.
    QCOMPARE(Column(tree, 0), (QStringList{"in.1", "in.2"}));
    g_pIncomingCallsView->OnTimer();
    QCOMPARE(Column(tree, 0), (QStringList{"in.1", "in.2"}));
    g_pIncomingCallsView->removeCall(&moved);
    g_pIncomingCallsView->removeCall(&bare);
    QVERIFY(!g_pIncomingCallsView->timer()->isActive());
}

// Starts from the rows of agents without calls and then lets one agent finish a single queue call
// with a known talk time.
void TestSupervisorConsole::agentStatisticsRowsAndSummary()
{
    QVERIFY(LogIn());
    QTreeWidget *tree = g_pAgentStatsView->tree();
    // All five agents of the company, static members included and logged-off agents too.
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 5, 5000);
    QVERIFY(g_pAgentStatsView->timer()->isActive());
    QTreeWidgetItem *bob = RowWith(tree, 0, "Bob");
    QVERIFY(bob);
    QCOMPARE(bob->text(1), QStringLiteral("102"));
    // For this static member these figures do not apply and show "N/A", whereas the talk times in
    // column 3 start as zeros.
    for (int column = 4; column <= 8; ++column)
        QCOMPARE(bob->text(column), QStringLiteral("N/A"));
    QCOMPARE(bob->text(3), QStringLiteral("0 / 0"));
    // Ana is logged in, the others not; the static members count by device state.
    const QString summary = g_pAgentStatsView->summaryLabel()->text();
    // Only the start is compared, because the number of logged-in agents depends on the device
    // states. The text is printed on failure.
    QVERIFY2(summary.startsWith("Total: 5,  Logged In: "), qPrintable(summary));

    // Ana answers a queue call and talks 125 s.
    const QString uid = m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550004"}})
                            .value("uid")
                            .toString();
    QVERIFY(m_c.sim.Control({{"cmd", "queue_call_answer"}, {"uid", uid}, {"agent", "Agent/7001"}}).value("ok").toBool());
    QVERIFY(m_c.sim.Control({{"cmd", "queue_call_complete"}, {"uid", uid}, {"talktime", 125}}).value("ok").toBool());
    // Ana's row was there before the call, and the polling below reads the same item until the
    // figures arrive.
    QTreeWidgetItem *ana = RowWith(tree, 0, "Ana");
    QTRY_COMPARE_WITH_TIMEOUT(ana->text(2), QStringLiteral("1"), 5000);
    // 125 s is 2 min and 5 s. After a single call both halves of the cell show the same value.
    QTRY_COMPARE_WITH_TIMEOUT(ana->text(3), QStringLiteral("2 min 5 sec / 2 min 5 sec"), 5000);
}

// Agent/104 and PJSIP/104 share the number 104, so a removal that looked for the number could take
// the wrong row or both.
void TestSupervisorConsole::agentsOfOneNumberKeepTheirRows()
{
    QVERIFY(LogIn());
    QTreeWidget *tree = g_pAgentStatsView->tree();
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 5, 5000);
    // Both rows must exist first, otherwise the disappearance checked below would prove nothing.
    QVERIFY(RowWith(tree, 0, "Cy") && RowWith(tree, 0, "Lukasz"));
    // The static member of number 104 goes; the queue agent of 104 keeps its row.
    m_c.sim.PushEvent({{"event", "event_agent_removed"}, {"id", "PJSIP/104"}});
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 4, 5000);
    QVERIFY(!RowWith(tree, 0, "Lukasz"));
    QTreeWidgetItem *cy = RowWith(tree, 0, "Cy");
    QVERIFY(cy);
    // The row carries its agent's address under UserRole. Comparing it with the manager's record
    // shows that the remaining row belongs to the remaining agent, beyond the name it displays.
    QCOMPARE(cy->data(0, Qt::UserRole).value<void *>(), static_cast<void *>(Manager()->FindAgent("Agent/104")));
    // The refresh and a sort by a figure read only live agents.
    g_pAgentStatsView->OnTimer();
    tree->sortByColumn(5, Qt::AscendingOrder);
    // And the queue agent's own removal takes its row.
    m_c.sim.PushEvent({{"event", "event_agent_removed"}, {"id", "Agent/104"}});
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 3, 5000);
    g_pAgentStatsView->OnTimer();
    // The total falls with the rows, from 5 to 3 after two removals.
    QVERIFY(g_pAgentStatsView->summaryLabel()->text().startsWith("Total: 3,"));
}

// Fills the lists first and then checks that one clean-up call empties them and stops the timers.
void TestSupervisorConsole::logOutClearsTheLists()
{
    QVERIFY(LogIn());
    m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550005"}});
    m_c.sim.IncomingCall("0915551111", {{"to", "102"}, {"did", "+38515550001"}});
    // Waits until rows are really there. Without this the lists could pass as cleared because they
    // had never been filled.
    QTRY_COMPARE_WITH_TIMEOUT(g_pQueueCallsView->tree()->topLevelItemCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(g_pIncomingCallsView->tree()->topLevelItemCount(), 1, 5000);
    QTRY_VERIFY(g_pAgentStatsView->tree()->topLevelItemCount() > 0);
    // Called directly, and the checks follow without waiting, so the views must have dropped their
    // rows by the time it returns.
    Manager()->doCleanup();
    QCOMPARE(g_pQueuesView->tree()->topLevelItemCount(), 0);
    QCOMPARE(g_pQueuesView->countLabel()->text(), QStringLiteral("Total number of queues: 0"));
    QCOMPARE(g_pQueueCallsView->tree()->topLevelItemCount(), 0);
    QVERIFY(!g_pQueueCallsView->timer()->isActive());
    QCOMPARE(g_pIncomingCallsView->tree()->topLevelItemCount(), 0);
    QCOMPARE(g_pAgentStatsView->tree()->topLevelItemCount(), 0);
    QVERIFY(!g_pAgentStatsView->timer()->isActive());
    // The queue statistics keep their columns.
    QCOMPARE(g_pQueuesView->tree()->columnCount(), 13);
}

// Calls the views' entry points while the edition is not the supervisor's and checks that none of
// them changes anything.
void TestSupervisorConsole::otherRolesGetNoRows()
{
    // Logs in as supervisor first, so that the queue list has its two rows before the edition
    // changes.
    QVERIFY(LogIn());
    // A global that outlives the test. No check may stand between this line and the one that
    // restores it, as a failing check returns at once and would leave the wrong edition for the
    // tests that follow.
    gEdition = EditionAgent;
    g_pQueuesView->ClearQueues();
    g_pQueuesView->updateQueues();
    g_pAgentStatsView->LoadStats();
    // Created after the log-in, so it counts only scripts run by the update below.
    QSignalSpy scripts(g_pWallboardView, &WallboardView::scriptRun);
    g_pWallboardView->updateQueues();
    Queue::Call call;
    call.queue = QStringLiteral("Sales Queue");
    g_pQueueCallsView->addCall(&call, true);
    AstCall inbound({{"uid", "in.3"}, {"pbx_user", 0}, {"pbx_inbound_call", 1}});
    g_pIncomingCallsView->addCall(&inbound);
    AstCall outbound({{"uid", "out.3"}, {"pbx_user", 0}});
    g_pOutgoingCallsView->addCall(&outbound);
    // Restored before the first comparison, so a failure from here on cannot affect later tests.
    gEdition = EditionSupervisor;
    // The two rows from the log-in are still there, so neither the clearing nor the update did
    // anything.
    QCOMPARE(g_pQueuesView->tree()->topLevelItemCount(), 2);
    QCOMPARE(g_pQueueCallsView->tree()->topLevelItemCount(), 0);
    QCOMPARE(g_pIncomingCallsView->tree()->topLevelItemCount(), 0);
    QCOMPARE(g_pOutgoingCallsView->tree()->topLevelItemCount(), 0);
    QCOMPARE(scripts.count(), 0);
}

// The moc include below it is needed because the class with Q_OBJECT is defined in this source
// file and not in a header. Without it the meta-object code would be missing at link time.
TAVELO_TEST_MAIN(TestSupervisorConsole)

#include "tst_supervisorconsole.moc"

/*
 * Drives the supervisor views and dialogs through Qt Test and checks the scripts they issue, the
 * widgets they show and the settings they store. Before every test, init() builds a fresh server
 * fixture and settings manager and points the views' static hooks at a fixed clock; cleanup()
 * undoes this afterwards. Tests that need agents call LoadCallCentre() first, which feeds a
 * configuration through the session. Page behaviour is checked in two ways: by recording the
 * scriptIssued signal, which needs no loaded page, and by running scripts in a real web engine
 * page once it has loaded.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"
#include "ui/common/qtavelowebview.h"
#include "ui/supervisor/agentdialog.h"
#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/alertsview.h"
#include "ui/supervisor/arview.h"
#include "ui/supervisor/cctimeinterval.h"
#include "ui/supervisor/concurrentcallsview.h"
#include "ui/supervisor/graphsview.h"
#include "ui/supervisor/pagescript.h"
#include "ui/supervisor/searchagentsdialog.h"
#include "ui/supervisor/sendmessagedialog.h"
#include "ui/supervisor/settingsdialog.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/supervisor/timeinterval.h"
#include "ui/supervisor/transfercalldialog.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QFont>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

using sessionfeed::Reply;
using sessionfeed::UserEntry;

namespace {

// Builds the map an Agent is made from, deriving what it can from the id: "PJSIP/104" gives number
// "104" and agent_type 0, "Agent/7001" gives "7001" and 1. Any non-zero login type is placed on
// extension 101, which is why the agent card tests expect 101 for call-back and dynamic agents
// alike.
QVariantMap AgentRecord(const QString &id, const QString &name, int loginType, const QVariantMap &extra = {})
{
    QVariantMap record{{"id", id},
                       {"name", name},
                       {"number", id.section('/', 1)},
                       {"agent_type", id.startsWith("Agent/") ? 1 : 0},
                       {"status", 1},
                       {"status_time", 1700000100u},
                       {"login", QVariantMap{{"login_type", loginType}, {"ext", loginType ? "101" : ""}, {"time", 1700000000u}}}};
    // Extras go in last so that they replace the defaults: {"status", 5} overrides the status of 1
    // above. The replacement is per top-level key, so an extra "login" would replace the whole
    // nested map and not merge with it.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Takes the first argument of every recorded emission, in the order sent. It fits signals whose
// first argument is the script text, as scriptIssued is used here.
QStringList Scripts(const QSignalSpy &spy)
{
    QStringList scripts;
    for (const QList<QVariant> &call : spy)
        scripts.append(call.first().toString());
    return scripts;
}

QString LastStarting(const QSignalSpy &spy, const QString &prefix)
{
    QString found;
    // There is no early exit, so a later match overwrites an earlier one and the newest script
    // wins. With no match the result stays empty, which makes the callers' startsWith, endsWith
    // and compare checks fail.
    for (const QString &script : Scripts(spy))
        if (script.startsWith(prefix))
            found = script;
    return found;
}

/// Runs a script in the page and waits for its result.
QVariant Evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    // The result comes back asynchronously through the event loop, so the loop below has to keep
    // processing events instead of just sleeping. Because the caller waits, consecutive Evaluate()
    // calls see each other's effects on the page.
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // Gives up after ten seconds and returns an invalid QVariant, which reads as 0 or an empty
    // string in the callers' comparisons.
    while (!done && timer.elapsed() < 10000)
        QTest::qWait(10);
    return result;
}

} // namespace

/// The supervisor views and dialogs offscreen over a call centre loaded
/// through the session: the script texts and their escaping, the agents
/// page's rows and its own code in a real web engine, the chart buckets and
/// their script strings under a fixed clock, the concurrent-calls options,
/// the alert history, the assistance requests, the agent search, the agent
/// card's contents and the preferences' saving.
///
/// The call centre: Sales (600) holds 7001 (Ana, call-back on 101, paused for
/// Lunch), 7002 (Bo, logged off), 7003 (Cy, dynamic) and the static member
/// 104 (Dee); Support (601) holds 7003.
class TestSupervisorViews final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after every test function, and for a data-driven
    // test around every row, so state does not carry over from one row to the next.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus "_data", which supplies its rows.
    // Renaming one without the other separates a test from its data.
    void scriptLiteral_data();
    void scriptLiteral();
    void agentRecord_data();
    void agentRecord();
    void agentCallCells();
    void agentsShownByVisibilityAndLogin();
    void agentsPageInTheWebEngine();
    void agentsPageTakesScriptsSentBeforeItsLoad();
    void agentsPageKeepsOnlyTheLatestRowsBeforeItsLoad();
    void chartBuckets();
    void chartsPageInTheWebEngine();
    void chartRange_data();
    void chartRange();
    void chartFiguresAndTimer();
    void concurrentCallOptions();
    void concurrentCallChart();
    void alertHistory();
    void alertBeforeFirstLoadKeepsHistory();
    void assistanceRequests();
    void agentSearch();
    void transferWithoutDestination();
    void messageWithoutRecipientsOrConnection();
    void agentCard_data();
    void agentCard();
    void preferencesLoggedOut();
    void preferencesThresholds_data();
    void preferencesThresholds();
    void preferencesLoggedInLists();

private:
    // Kept out of the private slots because Qt Test would otherwise run it as a test of its own.
    void LoadCallCentre();
    // The fixture keeps ownership. The pointer is good until cleanup() resets m_fx.
    CallCenterManager *Manager() const { return m_fx->callCenter.get(); }

    // Created before the fixture in init() and released after it in cleanup(), so the settings
    // outlive the call centre.
    std::unique_ptr<SupervisorSettingsManager> m_settings;
    std::unique_ptr<ServerFixture> m_fx;
    // The time that the clock hooks return. They read it on every call, so assigning to it in the
    // middle of a test moves the clock for views that already exist.
    QDateTime m_now;
};

// Puts the process-wide state in a known condition before any view exists. Settings are cleared
// first, since the views and the settings manager read them, and the role is set to supervisor
// because the charts and alerts do nothing outside it.
void TestSupervisorViews::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue("install_browser_addons", 0);
    g_LoginProfile = QStringLiteral("profiles/test");
    gEdition = EditionSupervisor;
    // A time just before a quarter: the chart tests expect the 10:15 bucket to be there already at
    // 10:14:40, and every bucket count below follows from this value.
    m_now = QDateTime(QDate(2026, 3, 5), QTime(10, 14, 40));
    GraphsView::Now = [this]() { return m_now; };
    ConcurrentCallsView::Now = [this]() { return m_now; };
    m_settings = std::make_unique<SupervisorSettingsManager>();
    m_settings->LoadSettings();
    m_fx = std::make_unique<ServerFixture>();
    // Logged out is the default for the preferences dialog. Tests that need the profile's queue
    // and agent lists replace this hook before they build the dialog.
    SettingsDialog::IsLoggedIn = []() { return false; };
}

// The hooks are static and outlive the test object's locals. Some tests install lambdas that refer
// to their own local counters, and the clock hooks capture this object, so they have to be
// replaced here before another test can call them.
void TestSupervisorViews::cleanup()
{
    // Released in the reverse of the order in which init() created them. The views are locals of
    // the test functions and are already gone by now.
    m_fx.reset();
    m_settings.reset();
    GraphsView::Now = []() { return QDateTime::currentDateTime(); };
    ConcurrentCallsView::Now = []() { return QDateTime::currentDateTime(); };
    SettingsDialog::IsLoggedIn = {};
    AlertsView::RequestAttention = [](QWidget *window) { QApplication::alert(window, 0); };
    AlertsView::Beep = []() { QApplication::beep(); };
    SupervisorSettingsManager::bAlertBringAppToFront = false;
    SupervisorSettingsManager::bAlertSystemBeep = false;
    // Some tests switch the edition halfway through, so it is put back here whatever value they
    // left; init() chooses the supervisor role again.
    gEdition = EditionOffice;
}

// Loads the call centre described above the class by feeding the replies of a session start:
// extensions, then queues, agents and pause reasons. The manager is initialised first so that it
// is ready when the replies come in. A failed check at the end returns from this helper alone; Qt
// Test marks the test as failed, but the caller's next line still runs.
void TestSupervisorViews::LoadCallCentre()
{
    m_fx->callCenter->init();
    const QVariantList queues{
        QVariantMap{{"name", "Sales"}, {"number", "600"},
                    {"members", QStringList{"Agent/7001", "Agent/7002", "Agent/7003", "PJSIP/104"}}},
        QVariantMap{{"name", "Support"}, {"number", "601"}, {"members", QStringList{"Agent/7003"}}}};
    // The login types cover the cases the views tell apart: 1 is shown as call-back, 2 as dynamic
    // and 0 as logged off. Dee has login type 1 too, but her id does not start with "Agent/", so
    // she is treated as a static member.
    const QVariantList agents{
        AgentRecord("Agent/7001", "Ana", 1, {{"paused", 1}, {"pausereason", "Lunch"}, {"paused_time", 1700000200u}}),
        AgentRecord("Agent/7002", "Bo", 0), AgentRecord("Agent/7003", "Cy", 2), AgentRecord("PJSIP/104", "Dee", 1)};
    sessionfeed::LoadConfiguration(
        *m_fx->server,
        {Reply("extensions", {{"extensions", QVariantList{UserEntry("101", "Ana"), UserEntry("102", "Bo"),
                                                          UserEntry("104", "Dee")}}}),
         Reply("queues", {{"queues", queues}}), Reply("agents", {{"agents", agents}}),
         Reply("agent_pause_reason_codes", {{"reason_codes", QVariantList{QVariantMap{{"name", "Lunch"}}}}})});
    QVERIFY(Manager()->FindAgent("PJSIP/104"));
}

// Each row has the raw text and the form it must take inside a script's string literal. The
// expected values are C++ literals as well, so "a\\`\\${x}" stands for a\`\${x}.
void TestSupervisorViews::scriptLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");

    QTest::newRow("plain") << "Ana Lee" << "Ana Lee";
    QTest::newRow("backtick and template") << "a`${x}" << "a\\`\\${x}";
    // The input is a backslash followed by the letter n, not a line break. It must come out with
    // the backslash doubled, or the page would read the pair as a new line. The last row has the
    // opposite case, with real control characters.
    QTest::newRow("backslash first") << "C:\\n" << "C:\\\\n";
    QTest::newRow("single quote") << "O'Neil" << "O\\'Neil";
    QTest::newRow("line breaks") << "one\r\ntwo" << "one\\r\\ntwo";
}

// The views put texts between backticks in their scripts. An unescaped backtick would end the
// literal and an unescaped "${" would start a substitution, so a name could change what the script
// does.
void TestSupervisorViews::scriptLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(pagescript::Literal(text), literal);
}

// A record has 13 fields: id, name, number, state text, state time, four call fields that are
// empty as these agents have no call, login time, login type, a "0" here, and the CSS class. The
// last row shows that the percent sign is encoded along with the separator: "|" becomes %7C, and a
// %7C already in the name becomes %257C, so the two can be told apart again.
void TestSupervisorViews::agentRecord_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QStringList>("fields");

    const QString t = "1700000100";
    // While an agent is paused the state time is the pause's, 1700000200, and not the status time
    // of 1700000100 that the idle rows expect.
    QTest::newRow("paused call-back agent")
        << AgentRecord("Agent/7001", "Ana", 1, {{"paused", 1}, {"pausereason", "Lunch"}, {"paused_time", 1700000200u}})
        << QStringList{"Agent/7001", "Ana", "7001", "Paused (Lunch)", "1700000200", "", "", "", "", "1700000000",
                       "Callback", "0", "not_ready"};
    QTest::newRow("idle dynamic agent") << AgentRecord("Agent/7003", "Cy", 2)
                                        << QStringList{"Agent/7003", "Cy", "7003", "Idle", t, "", "", "", "",
                                                       "1700000000", "Dynamic", "0", "idle"};
    // Without a paused_time the state time is "0"; it does not fall back to the status time.
    // Without a reason the brackets are left out as well.
    QTest::newRow("paused without reason") << AgentRecord("Agent/7005", "Eve", 1, {{"paused", 1}})
                                           << QStringList{"Agent/7005", "Eve", "7005", "Paused", "0", "", "", "", "",
                                                          "1700000000", "Callback", "0", "not_ready"};
    // Login type 0 gives a login time of "0" even though the record holds 1700000000 for it.
    QTest::newRow("static member offline") << AgentRecord("PJSIP/104", "Dee", 0, {{"status", 5}})
                                           << QStringList{"PJSIP/104", "Dee", "104", "Offline", t, "", "", "", "", "0",
                                                          "Member", "0", "offline"};
    // A separator inside a value cannot shift the fields.
    QTest::newRow("separator in the name") << AgentRecord("Agent/7006", "A | B %7C", 1)
                                           << QStringList{"Agent/7006", "A %7C B %257C", "7006", "Idle", t, "", "", "",
                                                          "", "1700000000", "Callback", "0", "idle"};
}

// The agent is built straight from the record, with no call centre loaded. Comparing whole lists
// checks the number of fields as well as their values, so a separator that slipped through would
// show up as an extra field.
void TestSupervisorViews::agentRecord()
{
    QFETCH(QVariantMap, record);
    QFETCH(QStringList, fields);
    Agent agent(record);
    QCOMPARE(AgentsView::AgentRecord(&agent).split(" | "), fields);
}

// Checks the call columns and the state text of a paused agent with a call. The uid handed out is
// the call's cdr_uid, "cdr-9", and not its own uid "c-1".
void TestSupervisorViews::agentCallCells()
{
    Agent agent(AgentRecord("Agent/7001", "Ana", 1, {{"paused", 1}, {"pausereason", "Lunch"}}));
    AstCall call(QVariantMap{{"uid", "c-1"}, {"number", "101"}, {"time", 1700000300u}, {"incoming", 1}, {"ctype", 1},
                             {"cdr_uid", "cdr-9"}, {"connectedNum", "0915550001"}, {"connectedName", "Acme"},
                             {"agent", QVariantMap{{"queue", "Sales"}}}});
    // The agent is given a pointer to a local. The call is declared after the agent and so is
    // destroyed before it, which is why it is taken off again at the end of the test.
    agent.addCall(&call);
    QString uid, direction, kind, info, text, css;
    unsigned int timestamp = 0;
    AgentsView::getAgentCallInfo(&agent, uid, direction, kind, info);
    QCOMPARE((QStringList{uid, direction, kind, info}),
             (QStringList{"cdr-9", "Incoming", "Queue (Sales)", "0915550001 (Acme)"}));
    // Ringing while paused, then answered: timed from the call's start.
    AgentsView::getAgentStatusTextAndCSS(&agent, text, css, timestamp);
    QCOMPARE((QStringList{text, css}), (QStringList{"Ringing (Paused - Lunch)", "ringing"}));
    // Set directly on the call so that no session event is needed. The answer changes both the
    // text and the class, while the pause stays visible in the text alone.
    call.answered = true;
    AgentsView::getAgentStatusTextAndCSS(&agent, text, css, timestamp);
    QCOMPARE((QStringList{text, css}), (QStringList{"Talking (Paused - Lunch)", "talking"}));
    // The call's own start time, 1700000300, takes the place of the agent's status time,
    // 1700000100.
    QCOMPARE(timestamp, 1700000300u);
    // A conference the session does not know leaves the information empty.
    call.updateCall(QVariantMap{{"uid", "c-1"}, {"ctype", 2}, {"confid", "nowhere"}, {"cdr_uid", "cdr-9"}});
    // The variables still hold the values of the first query. That info is now empty shows that
    // the function overwrites its outputs even when it has nothing to report.
    AgentsView::getAgentCallInfo(&agent, uid, direction, kind, info);
    QCOMPARE((QStringList{kind, info}), (QStringList{"Conference Call", ""}));
    agent.removeCall(&call);
}

// Checks which agents get a row: one must be both logged in and chosen. The view is not shown, so
// this works from the issued scripts and the view's own bookkeeping without a loaded page.
void TestSupervisorViews::agentsShownByVisibilityAndLogin()
{
    LoadCallCentre();
    SetProfileSettingsValue("supervisor/agents/show_all_agents", false);
    // The chosen ids match without regard to letter case.
    SetProfileSettingsValue("supervisor/agents/visible_agents", QStringList{"agent/7001", "Agent/7002", "PJSIP/104"});
    // init() loaded the settings before these values were stored, so they must be loaded again for
    // the view to see the chosen agents.
    m_settings->LoadSettings();
    AgentsView view;
    view.ConnectSignals();
    QSignalSpy scripts(&view, &AgentsView::scriptIssued);
    QCOMPARE(view.countLabel()->text(), QStringLiteral("Logged in agents:"));
    view.updateAgents();
    // 7002 is logged off and 7003 not chosen.
    QCOMPARE(view.shownAgents(), (QSet<QString>{"Agent/7001", "PJSIP/104"}));
    QCOMPARE(view.countLabel()->text(), QStringLiteral("Logged in agents and extensions: 2"));
    const QStringList sent = Scripts(scripts);
    // The order matters to the page: the table is emptied before the headings and rows are sent,
    // and the font comes last.
    QCOMPARE(sent.first(), QStringLiteral("ClearQueuesAndAgents();"));
    QVERIFY(sent.at(1).startsWith("UpdateJSAgents(`Agent Name`,`Agent ID`,`State`,"));
    QVERIFY(sent.last().startsWith("UpdateFontSizeAndFamily(`"));

    scripts.clear();
    // Cy is logged in but not among the chosen ids, so a change of status must not send anything
    // for a row the page does not have.
    Agent *cy = Manager()->FindAgent("Agent/7003");
    view.updateAgentStatus(cy);
    QVERIFY(scripts.isEmpty());
    // 7002 logs in: appended, counted.
    sessionfeed::Feed(*m_fx->server, sessionfeed::Event("event_agent_logged_in",
                                                         {{"agent_id", "Agent/7002"}, {"id", "Agent/7002"},
                                                          {"login_type", 1}, {"ext", "102"}, {"time", 1700000500u}}));
    QTRY_VERIFY(view.shownAgents().contains("Agent/7002"));
    // The new row is sent on its own with InsertAgent and does not need another updateAgents().
    // The label goes from 2 to 3.
    QVERIFY(LastStarting(scripts, "InsertAgent(`Agent/7002 | Bo | 7002 | Idle").size() > 0);
    QCOMPARE(view.countLabel()->text(), QStringLiteral("Logged in agents and extensions: 3"));
}

void TestSupervisorViews::agentsPageTakesScriptsSentBeforeItsLoad()
{
    LoadCallCentre();
    AgentsView view;
    // The console sets the font (and the core the permissions) as soon as it
    // is built, before the page has loaded: the page gets them once it has.
    // Of two values given before the load, the page applies the later one.
    QFont font;
    // Two different sizes, so that the 23 found in the page can have come from the second call
    // alone. The permission values 1 and 4095 below serve the same purpose.
    font.setPixelSize(17);
    view.setFont(font);
    font.setPixelSize(23);
    view.setFont(font);
    view.evaluateJavaScript(QStringLiteral("SetPermissions(1)"));
    view.evaluateJavaScript(QStringLiteral("SetPermissions(4095)"));
    // The page itself is made and loaded when its tab is first shown.
    QVERIFY(!view.webView()->property("webview_loaded").toBool());
    view.show();
    QTRY_VERIFY_WITH_TIMEOUT(view.webView()->property("webview_loaded").toBool(), 20000);
    QWebEnginePage *page = webtest::Page(view.webView());
    // Polled because the waiting scripts reach the page asynchronously after the load is reported.
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(page, "fontSize").toInt(), 23, 5000);
    QCOMPARE(Evaluate(page, "fontFamily").toString(), QStringLiteral("Helvetica Neue"));
    // Every column of the permissions given last.
    view.updateAgents();
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(page, "document.querySelectorAll('th').length").toInt(), 10, 5000);
}

// Feeds 1,200 events, three per round, to a view whose page is not loaded, and checks that the
// waiting scripts stay within 3 * 4 + 4 = 16. The bound does not depend on the number of rounds,
// so a queue that kept every update would break it. The page is then loaded to show that what was
// kept is enough to draw the final state.
void TestSupervisorViews::agentsPageKeepsOnlyTheLatestRowsBeforeItsLoad()
{
    LoadCallCentre();
    AgentsView view;
    view.ConnectSignals();
    view.evaluateJavaScript(QStringLiteral("SetPermissions(4095)"));
    view.updateAgents();
    // A session's updates while the supervisor never opens the tab: pauses,
    // renames, log-ins and log-offs, and the table rebuilt now and then.
    constexpr int kRounds = 400;
    // The number of rounds has to stay even: the last index is then odd (399), which pauses 7001
    // and logs 7002 off. The checks after the loop rely on exactly that end state.
    for (int i = 0; i < kRounds; ++i) {
        sessionfeed::Feed(*m_fx->server,
                          sessionfeed::Event("event_agent_status", {{"id", "Agent/7001"}, {"status", 1},
                                                                    {"paused", i % 2},
                                                                    {"pausereason", QString("Break %1").arg(i)}}));
        sessionfeed::Feed(*m_fx->server, sessionfeed::Event("event_agent_name_changed",
                                                            {{"id", "PJSIP/104"}, {"newname", QString("Dee %1").arg(i)}}));
        if (i % 2 == 0)
            sessionfeed::Feed(*m_fx->server,
                              sessionfeed::Event("event_agent_logged_in", {{"id", "Agent/7002"}, {"login_type", 1},
                                                                           {"ext", "102"}, {"time", 1700000500u}}));
        else
            sessionfeed::Feed(*m_fx->server, sessionfeed::Event("event_agent_logged_off", {{"id", "Agent/7002"}}));
        // Rebuilds the table in rounds 50, 150, 250 and 350, so that full rebuilds are mixed with
        // updates of single rows.
        if (i % 100 == 50)
            view.updateAgents();
    }
    // The last round paused 7001 for "Break 399", renamed Dee and logged 7002 off.
    QTRY_COMPARE(view.shownAgents(), (QSet<QString>{"Agent/7001", "Agent/7003", "PJSIP/104"}));
    // What waits is the state of each row and each option, not every update.
    QVERIFY2(view.pendingScripts() <= 3 * 4 + 4, qPrintable(QString::number(view.pendingScripts())));

    view.resize(900, 500);
    view.show();
    QTRY_VERIFY_WITH_TIMEOUT(view.webView()->property("webview_loaded").toBool(), 20000);
    QWebEnginePage *page = webtest::Page(view.webView());
    // The ids are sorted in the page, so the check does not depend on the order in which the rows
    // are drawn.
    QTRY_COMPARE_WITH_TIMEOUT(
        Evaluate(page, "Array.from(document.querySelectorAll('tr.agent')).map(function(r){"
                       "return r.getAttribute('data-id');}).sort().join(',')")
            .toString(),
        QStringLiteral("Agent/7001,Agent/7003,PJSIP/104"), 5000);
    // The state is sent as one text, as in "Paused (Break 399)". The page splits it and shows the
    // reason as the cell's tooltip.
    const QVariantList state =
        Evaluate(page, "(function(){var c=document.querySelector('tr[data-id=\"Agent/7001\"] td[data-key=state]');"
                       "return [c.textContent, c.title];})()")
            .toList();
    QCOMPARE(state, (QVariantList{"Paused", "Break 399"}));
    QCOMPARE(Evaluate(page, "document.querySelector('tr[data-id=\"PJSIP/104\"] span.name').textContent").toString(),
             QStringLiteral("Dee 399"));
    // The options set before the load hold: every column of the permissions.
    QCOMPARE(Evaluate(page, "document.querySelectorAll('th').length").toInt(), 10);
}

// Runs the agents page's own code: how rows are drawn, how durations are formatted, when a row
// blinks, and how clicks come back to the manager.
void TestSupervisorViews::agentsPageInTheWebEngine()
{
    LoadCallCentre();
    // Stored before the view is built, because the blink times are sent to the page as it loads.
    SetSettingsValue("supervisor/AgentNotReadyBlinkTime", 300);
    // The name holds everything that could break the transfer at once: a backtick and "${" for the
    // script literal, " | " for the record's separator, and a single quote. It is set on the agent
    // directly, before the rows are sent.
    Manager()->FindAgent("PJSIP/104")->name = QStringLiteral("Dee `${x}` | O'Neil");
    AgentsView view;
    view.resize(900, 500);
    view.show();
    // Attaching the spy after show() misses nothing, since the load can only complete while the
    // event loop runs, which happens in the wait below.
    QSignalSpy scripts(&view, &AgentsView::scriptIssued);
    QTRY_VERIFY_WITH_TIMEOUT(view.webView()->property("webview_loaded").toBool(), 20000);
    // The exact list also shows that no rows are sent on load by themselves; they come with
    // updateAgents(). The talking blink time was not stored and goes out as 0.
    QCOMPARE(Scripts(scripts), (QStringList{"SetAgentNotReadyBlinkTime(300);", "SetAgentTalkingBlinkTime(0);"}));
    view.evaluateJavaScript("SetPermissions(4095)");
    view.updateAgents();
    QWebEnginePage *page = webtest::Page(view.webView());
    // Three of the four agents have a row, as 7002 is logged off.
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(page, "document.querySelectorAll('tr.agent').length").toInt(), 3, 5000);
    // The name arrives unchanged and as text; the pause reason is the tooltip.
    QCOMPARE(Evaluate(page, "document.querySelector('tr[data-id=\"PJSIP/104\"] span.name').textContent").toString(),
             QStringLiteral("Dee `${x}` | O'Neil"));
    QCOMPARE(Evaluate(page, "document.querySelector('tr[data-id=\"PJSIP/104\"] td[data-key=login]').textContent")
                 .toString(),
             QStringLiteral("N/A"));
    const QVariantList state =
        Evaluate(page, "(function(){var c=document.querySelector('tr[data-id=\"Agent/7001\"] td[data-key=state]');"
                       "return [c.textContent, c.title, c.className];})()")
            .toList();
    QCOMPARE(state, (QVariantList{"Paused", "Lunch", "state not_ready"}));
    QCOMPARE(Evaluate(page, "Array.from(document.querySelectorAll('th')).map(function(t){return t.textContent;}).length")
                 .toInt(),
             10);

    // Durations, and the blink rule at the not-ready blink time.
    const QString now = "Math.floor(Date.now()/1000)";
    // 93784 seconds are 86400 + 2 * 3600 + 3 * 60 + 4. The day part appears from one day on; the
    // 307 seconds in the next check are 5 * 60 + 7 and are shown without it. A start time of 0
    // means there is no duration to show.
    QCOMPARE(Evaluate(page, QString("FormatStatusTime(%1-93784, true)").arg(now)).toString(), QStringLiteral("01d:02h:03m:04s"));
    QCOMPARE(Evaluate(page, QString("FormatStatusTime(%1-307, true)").arg(now)).toString(), QStringLiteral("00:05:07"));
    QCOMPARE(Evaluate(page, "FormatStatusTime(0, true)").toString(), QStringLiteral("N/A"));
    const QString cls = "document.querySelector('tr[data-id=\"Agent/7001\"] td[data-key=state]').className";
    // An age of 301 seconds is just past the blink time of 300. The first timer step turns the
    // cell black and the next one restores its normal class, so two steps make one blink.
    Evaluate(page, QString("SetAgentStatus('Agent/7001', 'Paused (Lunch)', 'not_ready', %1-301); OnStatusTimer();").arg(now));
    QCOMPARE(Evaluate(page, cls).toString(), QStringLiteral("state agent_black"));
    Evaluate(page, "OnStatusTimer();");
    QCOMPARE(Evaluate(page, cls).toString(), QStringLiteral("state not_ready"));
    // A talking row with the talking blink time 0 never blinks; a status change stops blinking.
    Evaluate(page, QString("SetAgentTalkingBlinkTime(0); SetAgentStatus('Agent/7001', 'Talking', 'talking', %1-5000);"
                           "OnStatusTimer(); OnStatusTimer();").arg(now));
    // The state is 5000 seconds old, far past any ordinary limit, so the 0 is what keeps it from
    // blinking.
    QCOMPARE(Evaluate(page, cls).toString(), QStringLiteral("state talking"));

    // The name opens the agent card and the chat icon a chat, through the page's channel.
    QSignalSpy card(Manager(), &CallCenterManager::agentInfoRequested);
    QSignalSpy chat(Manager(), &CallCenterManager::chatRequested);
    Evaluate(page, "document.querySelector('tr[data-id=\"PJSIP/104\"] span.name').click();"
                   "document.querySelector('tr[data-id=\"PJSIP/104\"] img.chat').click();");
    QTRY_COMPARE_WITH_TIMEOUT(card.count(), 1, 5000);
    QCOMPARE(card.first().first().toString(), QStringLiteral("PJSIP/104"));
    QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, 5000);
    // A chat is asked for by the bare number, while the agent card above gets the full id with its
    // prefix.
    QCOMPARE(chat.first().first().toString(), QStringLiteral("104"));

    // Removal, and a row operation for an unknown id changes nothing.
    view.removeAgentFromWebView(Manager()->FindAgent("PJSIP/104"));
    // The removal is sent to the page first, and these calls for an unknown id must then leave the
    // two remaining rows as they are.
    Evaluate(page, "SetAgentName('nobody', 'x'); RemoveAgent('nobody');");
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(page, "document.querySelectorAll('tr.agent').length").toInt(), 2, 5000);
    QCOMPARE(view.countLabel()->text(), QStringLiteral("Logged in agents and extensions: 2"));
}

// Checks the list of quarter-hour buckets from midnight on and the scripts built from it, at
// 10:14:40, just after midnight and outside the supervisor role.
void TestSupervisorViews::chartBuckets()
{
    GraphsView view;
    QSignalSpy scripts(&view, &GraphsView::scriptIssued);
    view.init();
    QVERIFY(view.timer()->isActive());
    // 10:15 is 41 quarters after 00:00, which with the first bucket makes 42.
    QCOMPARE(view.buckets().size(), 42);
    QCOMPARE(view.buckets().first()->GetTime(), QStringLiteral("00:00"));
    QCOMPARE(view.buckets().last()->GetTime(), QStringLiteral("10:15"));
    // The chart gets the last 15 buckets and not all 42: 10:15 less 14 quarters is 06:45.
    const QString total = LastStarting(scripts, "UpdateTotalCallsChart(");
    QVERIFY(total.startsWith("UpdateTotalCallsChart(new Array(['06:45', 0],['07:00', 0],"));
    // The last argument is the highest value plus 5. With no calls it is 5; chartFiguresAndTimer()
    // gets 22 for a total of 17 and 25 for a wait of 20.
    QVERIFY(total.endsWith("['10:15', 0]), 5);"));
    QVERIFY(LastStarting(scripts, "UpdateChartsTitles(").startsWith(
        "UpdateChartsTitles(`Total Calls`, `Answered Calls`, `Unanswered Calls`, `Max Wait Time"));
    view.finish();
    QVERIFY(!view.timer()->isActive());

    // At 00:05 one bucket: every chart gets an empty second point.
    m_now = QDateTime(QDate(2026, 3, 5), QTime(0, 5));
    scripts.clear();
    // A second init() replaces the buckets instead of adding to them: the 42 from before are gone.
    view.init();
    QCOMPARE(view.buckets().size(), 1);
    // The 00:15 point exists in the script alone. The bucket list above still has a single entry.
    QCOMPARE(LastStarting(scripts, "UpdateTotalCallsChart("),
             QStringLiteral("UpdateTotalCallsChart(new Array(['00:00', 0],['00:15', 0]), 5);"));
    // The wait chart numbers its points from 1 and gets the times as a separate array of labels,
    // followed by one array of tooltips for the average and one for the maximum wait.
    QCOMPARE(LastStarting(scripts, "UpdateAverageWaitTimeChart("),
             QStringLiteral("UpdateAverageWaitTimeChart(new Array([1, 0],[2, 0]), new Array([1, 0],[2, 0]), "
                            "new Array([1, '00:00'],[2, '00:15']), new Array([1, `Average Wait Time: 0s`, 'awt'],"
                            "[2, `Average Wait Time: 0s`, 'awt']), new Array([1, `Max. Wait Time: 0s`, 'mwt'],"
                            "[2, `Max. Wait Time: 0s`, 'mwt']), 5, `Max Wait Time / Average Wait Time (seconds)`);"));

    // Outside the supervisor role nothing is built.
    gEdition = EditionOffice;
    m_now = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
    // At 12:00 the supervisor role would build many more buckets. The size staying at 1 shows that
    // the call returned without touching the list.
    view.GenerateTimeIntervals();
    QCOMPARE(view.buckets().size(), 1);
}

void TestSupervisorViews::chartsPageInTheWebEngine()
{
    GraphsView view;
    view.resize(900, 900);
    view.show();
    QSignalSpy loaded(view.webView(), &WebView::loadFinished);
    // init() and the figures follow once the page has loaded, so that the scripts have a page to
    // run in.
    QVERIFY(loaded.wait(20000));
    view.init();
    // The time is written "HH-MM" with a hyphen, and the figure replaces the bucket's value.
    view.displayStatsOnGraph("answered", "10-00", 4);
    view.displayStatsOnGraph("maxwt", "10-00", 30);
    QWebEnginePage *page = webtest::Page(view.webView());
    // Fifteen bars, the titles as sent, one line per wait series with a tooltip per point.
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(page, "document.querySelectorAll('#total rect').length").toInt(), 15, 5000);
    QCOMPARE(Evaluate(page, "document.querySelector('#abandoned .title').textContent").toString(),
             QStringLiteral("Unanswered Calls"));
    QCOMPARE(Evaluate(page, "document.querySelectorAll('#wait polyline').length").toInt(), 2);
    // The 15 points start at 06:45, and 10:00 is 13 quarters later, so its circle has the index
    // 13.
    QCOMPARE(Evaluate(page, "document.querySelectorAll('#wait circle.mwt title')[13].textContent").toString(),
             QStringLiteral("Max. Wait Time: 30s"));
    // resizeCharts keeps the minimum size and redraws from the last data.
    Evaluate(page, "resizeCharts(100, 100);");
    // The requested width of 100 is below the smallest size, so the chart is drawn with 120.
    QCOMPARE(Evaluate(page, "document.querySelector('#total svg').getAttribute('width')").toString(), QStringLiteral("120"));
    QCOMPARE(Evaluate(page, "document.querySelectorAll('#answered rect').length").toInt(), 15);
}

// The latest bucket is 10:15, so a start of 09:00 leaves six points. A time inside a quarter goes
// back to its start: 09:07 gives 09:00. From 01:00 there are more than 15 buckets, and the first
// 15 from there are taken. 10:30 has no bucket yet, so the chart shows the latest 15 and the view
// says that the time is invalid.
void TestSupervisorViews::chartRange_data()
{
    QTest::addColumn<QTime>("chosen");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("inside a bucket") << QTime(9, 7) << "09:00" << 6 << false;
    QTest::newRow("at a bucket start") << QTime(9, 0) << "09:00" << 6 << false;
    QTest::newRow("early morning") << QTime(1, 0) << "01:00" << 15 << false;
    QTest::newRow("15 minutes after the last") << QTime(10, 30) << "06:45" << 15 << true;
}

void TestSupervisorViews::chartRange()
{
    QFETCH(QTime, chosen);
    QFETCH(QString, first);
    QFETCH(int, count);
    QFETCH(bool, invalid);

    // Stored before the view is built, because its constructor takes the chosen option and the
    // time from the settings.
    SetSettingsValue("graphs_display", 1);
    SetSettingsValue("graphs_display_time", chosen);
    GraphsView view;
    QVERIFY(view.specifiedTimeOption()->isChecked());
    QVERIFY(view.timeField()->isEnabled());
    QSignalSpy scripts(&view, &GraphsView::scriptIssued);
    view.init();
    const QString total = LastStarting(scripts, "UpdateTotalCallsChart(");
    QVERIFY2(total.startsWith(QString("UpdateTotalCallsChart(new Array(['%1',").arg(first)), qPrintable(total));
    // Every point of the script starts with this pair of characters, so counting them counts the
    // points.
    QCOMPARE(total.count("['"), count);
    // The view is not shown, so isVisible() would be false in every row. isVisibleTo() tells
    // whether the label would appear together with the view.
    QCOMPARE(view.invalidTimeLabel()->isVisibleTo(&view), invalid);

    // Back to the latest buckets: stored, field disabled.
    view.currentTimeOption()->click();
    QCOMPARE(GetSettingsValue("graphs_display").toInt(), 0);
    QVERIFY(!view.timeField()->isEnabled());
    QVERIFY(!view.invalidTimeLabel()->isVisibleTo(&view));
}

// Checks that figures replace earlier ones and feed the totals, that bad times are ignored, and
// that the timer adds a bucket on the quarter.
void TestSupervisorViews::chartFiguresAndTimer()
{
    GraphsView view;
    view.init();
    // Attached after init(), so that the recorded scripts are redraws caused by the figures below.
    QSignalSpy scripts(&view, &GraphsView::scriptIssued);
    view.displayStatsOnGraph("answered", "09-15", 12);
    view.displayStatsOnGraph("unanswered", "09-15", 3);
    view.displayStatsOnGraph("awt", "09-15", 7);
    view.displayStatsOnGraph("maxwt", "09-15", 20);
    // 09:15 is 555 minutes after midnight, 37 quarters. The pointer is kept over the following
    // updates, which change the bucket in place.
    const TimeInterval *bucket = view.buckets().at(37);
    QCOMPARE(bucket->GetTime(), QStringLiteral("09:15"));
    // Answered plus unanswered, 12 + 3. The two waiting times do not count towards it.
    QCOMPARE(bucket->total, 15);
    // The new 14 replaces the 12 and is not added to it: 14 + 3 = 17.
    view.displayStatsOnGraph("answered", "09-15", 14);
    QCOMPARE(bucket->total, 17);
    QVERIFY(LastStarting(scripts, "UpdateTotalCallsChart(").endsWith(", 22);"));
    QVERIFY(LastStarting(scripts, "UpdateAverageWaitTimeChart(").contains(", 25, `Max Wait"));
    QVERIFY(LastStarting(scripts, "UpdateAbandonedCallsChart(").contains("['09:15', 3]"));

    // Times without a bucket, or not "HH-MM", are dropped without a redraw.
    scripts.clear();
    // The values fail for different reasons: no separator, a valid time that is not a quarter,
    // nothing at all, no digits, a third part after a valid time, and an hour out of range.
    for (const char *time : {"0915", "09-16", "", "xx-yy", "09-15-00", "25-00"})
        view.displayStatsOnGraph("answered", QString::fromLatin1(time), 99);
    QVERIFY(scripts.isEmpty());
    QCOMPARE(bucket->answered, 14);

    // The timer adds the 10:30 bucket once, only on a quarter.
    m_now = QDateTime(QDate(2026, 3, 5), QTime(10, 29, 50));
    // 10:29:50 is not on a quarter yet, so nothing is added.
    view.OnTimer();
    QCOMPARE(view.buckets().size(), 42);
    m_now = QDateTime(QDate(2026, 3, 5), QTime(10, 30, 5));
    view.OnTimer();
    m_now = QDateTime(QDate(2026, 3, 5), QTime(10, 30, 35));
    // Still the minute 10:30, so a second tick must not add the same bucket again.
    view.OnTimer();
    QCOMPARE(view.buckets().size(), 43);
    QCOMPARE(view.buckets().last()->GetTime(), QStringLiteral("10:30"));
}

void TestSupervisorViews::concurrentCallOptions()
{
    SetSettingsValue("interval_size", "60");
    SetSettingsValue("sampling_rate", "20");
    {
        // The block ends this view before the settings are changed for the next one, which has to
        // read them afresh in its constructor.
        ConcurrentCallsView view;
        QCOMPARE(view.intervalBox()->currentText(), QStringLiteral("60 min"));
        QCOMPARE(view.samplingBox()->currentText(), QStringLiteral("20 sec"));
        QStringList rates;
        for (int i = 0; i < view.samplingBox()->count(); ++i)
            rates.append(view.samplingBox()->itemText(i));
        QCOMPARE(rates, (QStringList{"10 sec", "20 sec", "30 sec"}));
        // Choosing another interval refills the list of rates. 20 sec is offered for both
        // intervals and therefore stays selected and stored.
        view.intervalBox()->setCurrentText("120 min");
        rates.clear();
        for (int i = 0; i < view.samplingBox()->count(); ++i)
            rates.append(view.samplingBox()->itemText(i));
        QCOMPARE(rates, (QStringList{"20 sec", "30 sec", "60 sec"}));
        QCOMPARE(view.samplingBox()->currentText(), QStringLiteral("20 sec"));
        QCOMPARE(GetSettingsValue("interval_size").toString(), QStringLiteral("120"));
        QCOMPARE(GetSettingsValue("sampling_rate").toString(), QStringLiteral("20"));
        // The window is counted in samples 10 seconds apart: 120 * 60 / 10 = 720. The sampling
        // rate does not change it.
        QCOMPARE(view.windowLength(), 720);
        // Refilling the rates never leaves a rate of 0.
        QVERIFY(view.samplingRate() > 0);
        // A combo box can report an empty text while its list is refilled. That must leave the
        // last rate in force, as a rate of 0 would be of no use for picking samples.
        view.OnSamplingRateChanged(QString());
        QCOMPARE(view.samplingRate(), 20);
    }
    SetSettingsValue("sampling_rate", "");
    ConcurrentCallsView view;
    // The stored interval is still the 120 from the block above. Without a usable rate both
    // options go back to their first values together.
    QCOMPARE(view.intervalBox()->currentText(), QStringLiteral("10 min"));
    QCOMPARE(view.samplingBox()->currentText(), QStringLiteral("10 sec"));
    QCOMPARE(view.samplingRate(), 10);
}

// Checks how the samples since midnight are thinned out for the chart, with an interval of 60
// minutes and a rate of 30 seconds.
void TestSupervisorViews::concurrentCallChart()
{
    SetSettingsValue("interval_size", "60");
    SetSettingsValue("sampling_rate", "30");
    m_now = QDateTime(QDate(2026, 3, 5), QTime(1, 0, 0));
    ConcurrentCallsView view;
    QSignalSpy scripts(&view, &ConcurrentCallsView::scriptIssued);
    view.StartTimer(true);
    QVERIFY(view.timer()->isActive());
    // One sample every 10 seconds from 00:00:00 to 01:00:00, both ends included: 3600 / 10 + 1.
    QCOMPARE(view.samples().size(), 361);
    view.InsertCall(4);
    const QString chart = LastStarting(scripts, "UpdateConcurrentCallsChart(");
    // The last 360 samples, every third used: 120 points, labels on even minutes.
    QCOMPARE(chart.count("['"), 120);
    QVERIFY(chart.contains("['00:02', 0]"));
    QVERIFY(!chart.contains("['00:01', 0]"));
    // The new count becomes the last point, and the axis again ends 5 above the highest value: 4 +
    // 5 = 9.
    QVERIFY(chart.endsWith("['01:00', 4]), 9, `Concurrent Calls`);"));
    view.StartTimer(false);
    QVERIFY(!view.timer()->isActive());
}

// Checks the limit and order of the alert history, the two ways of announcing an alert, and that
// the other roles ignore alerts.
void TestSupervisorViews::alertHistory()
{
    AlertsView view;
    view.ConnectSignals();
    QSignalSpy tab(&view, &AlertsView::alertsTabRequested);
    int attention = 0;
    int beeps = 0;
    // These stand in for the window alert and the beep so that they can be counted. They refer to
    // locals of this test; cleanup() installs the normal ones again.
    AlertsView::RequestAttention = [&](QWidget *) { ++attention; };
    AlertsView::Beep = [&]() { ++beeps; };
    view.LoadAlerts();
    // One more than the history holds. The newest alert comes first, so "alert 1" is the one
    // dropped and "alert 2" ends the list.
    for (int i = 1; i <= 51; ++i)
        view.InsertAlert(QStringLiteral("alert %1").arg(i));
    QCOMPARE(view.history().size(), 50);
    QCOMPARE(view.list()->topLevelItemCount(), 50);
    const QVariantList stored = GetProfileSettingsValue("supervisor_alerts").toList();
    QCOMPARE(stored.size(), 50);
    QCOMPARE(stored.first().toMap().value("message").toString(), QStringLiteral("alert 51"));
    QCOMPARE(stored.last().toMap().value("message").toString(), QStringLiteral("alert 2"));
    QCOMPARE(view.countLabel()->text(), QStringLiteral("Total alerts: 50"));
    // The tab is asked for once per alert, including the 51st that pushed out an old one. The
    // attention call and the beep depend on their settings, which are both off so far.
    QCOMPARE(tab.count(), 51);
    QCOMPARE(attention + beeps, 0);

    // Announced: the hidden console comes up; its Close button closes it again.
    auto console = std::make_unique<SupervisorWindow>();
    QVERIFY(!console->isVisible());
    SupervisorSettingsManager::bAlertBringAppToFront = true;
    SupervisorSettingsManager::bAlertSystemBeep = true;
    view.InsertAlert("announced");
    QCOMPARE(attention, 1);
    QCOMPARE(beeps, 1);
    QVERIFY(console->isVisible());
    view.findChild<QPushButton *>("btnClose")->click();
    QVERIFY(!console->isVisible());
    // The window's destructor leaves its global set.
    console.reset();
    // The global would otherwise keep pointing at the destroyed window, and the next alert that
    // brings the console up would use it.
    g_pSupervisorWindow = nullptr;

    // Outside the supervisor role nothing happens.
    gEdition = EditionAgent;
    view.InsertAlert("ignored");
    view.LoadAlerts();
    // Neither the new alert nor the reload changed the history, so its first entry is still the
    // last one made in the supervisor role.
    QCOMPARE(view.history().first().toMap().value("message").toString(), QStringLiteral("announced"));
}

// The view gets an alert without LoadAlerts() having been called. It has to take in the stored
// alerts first, or saving the new one would overwrite them.
void TestSupervisorViews::alertBeforeFirstLoadKeepsHistory()
{
    SetProfileSettingsValue("supervisor_alerts",
                            QVariantList{QVariantMap{{"message", "older"}, {"date", 1614949620u}},
                                         QVariantMap{{"message", "oldest"}, {"date", 1614900000u}}});
    AlertsView view;
    view.InsertAlert("new");
    const QVariantList stored = GetProfileSettingsValue("supervisor_alerts").toList();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(1).toMap().value("message").toString(), QStringLiteral("older"));
    // Newest first; the time column reads as the stored time.
    QCOMPARE(view.list()->topLevelItem(0)->text(1), QStringLiteral("new"));
    // The expected text is formatted from the same timestamp in local time, so the check holds in
    // any time zone.
    QCOMPARE(view.list()->topLevelItem(1)->text(0),
             QDateTime::fromSecsSinceEpoch(1614949620).toString("MMM dd, yyyy hh:mm"));
    QCOMPARE(view.list()->topLevelItem(2)->text(1), QStringLiteral("oldest"));
}

void TestSupervisorViews::assistanceRequests()
{
    ARView view;
    // The length is given because the text holds a zero byte: 12 characters, the zero and 4 more
    // make 17. The view decodes the Base64 text and must cut it at the zero.
    const QString notes = QString::fromLatin1(QByteArray("Caller angry\0junk", 17).toBase64());
    view.InsertRequest("r-1", "Ana", "7001", 1700000000u, notes, QString());
    view.InsertRequest("r-2", "Bo", "7002", 1700000100u, QString(), "Sam");
    QCOMPARE(view.countLabel()->text(), QStringLiteral("<b>Assistance requests: 2</b>"));
    // The later request is on top, so r-1 is at index 1 and r-2 at index 0. A request with a name
    // in its last argument counts as completed by that person.
    QTreeWidgetItem *open = view.list()->topLevelItem(1);
    QCOMPARE(open->text(3), QStringLiteral("Caller angry"));
    QCOMPARE((QStringList{open->text(4), open->text(5)}), (QStringList{"NO", "Nobody"}));
    QTreeWidgetItem *done = view.list()->topLevelItem(0);
    QCOMPARE((QStringList{done->text(4), done->text(5)}), (QStringList{"YES", "Sam"}));
    QCOMPARE(done->foreground(4).color(), QColor(0, 128, 0));

    view.list()->setCurrentItem(done);
    // The menu's state is worked out from the current row when PrepareMenu() runs, so it has to be
    // called again after a change of selection or an update.
    view.PrepareMenu();
    QVERIFY(!view.completeAction()->isEnabled());
    view.list()->setCurrentItem(open);
    view.PrepareMenu();
    QVERIFY(view.completeAction()->isEnabled());
    view.UpdateRequest("r-1", "Sam");
    // An id that is not in the list is ignored.
    view.UpdateRequest("unknown", "Sam");
    view.PrepareMenu();
    QVERIFY(!view.completeAction()->isEnabled());

    // The 51st request drops the one with the earliest time.
    for (int i = 3; i <= 51; ++i)
        view.InsertRequest(QString("r-%1").arg(i), "Cy", "7003", 1700000000u + 1000u * i, QString(), QString());
    // Two requests plus the 49 from the loop are 51, one over the limit. r-1 has the earliest
    // time, 1700000000, and goes; its id is kept in the first column's user data, which the loop
    // below looks through.
    QCOMPARE(view.list()->topLevelItemCount(), 50);
    for (int i = 0; i < view.list()->topLevelItemCount(); ++i)
        QVERIFY(view.list()->topLevelItem(i)->data(0, Qt::UserRole).toString() != "r-1");
    view.ClearList();
    QCOMPARE(view.countLabel()->text(), QStringLiteral("<b>Assistance requests: 0</b>"));
}

// Checks the search dialog's list, its filter and the two ways of opening an agent's card.
void TestSupervisorViews::agentSearch()
{
    LoadCallCentre();
    SearchAgentsDialog dialog;
    QStringList rows;
    for (int i = 0; i < dialog.list()->count(); ++i)
        rows.append(dialog.list()->item(i)->text());
    // Logged-off agents are listed too, unlike in the agents view: Bo is here.
    QCOMPARE(rows, (QStringList{"Ana (agent: 7001)", "Bo (agent: 7002)", "Cy (agent: 7003)", "Dee (ext: 104)"}));
    // The filter ignores letter case and matches numbers as well as names: "DE" finds Dee, and
    // "700" finds the three agents but not 104.
    dialog.searchField()->setText("DE");
    QCOMPARE(dialog.list()->count(), 1);
    dialog.searchField()->setText("700");
    QCOMPARE(dialog.list()->count(), 3);

    testkit::MessageBoxDriver boxes;
    // Set up before anything can open a message box, since a modal box with nobody to press its
    // button would hold up the test.
    boxes.pressAlways("OK");
    QSignalSpy card(Manager(), &CallCenterManager::agentInfoRequested);
    // Return with several rows does nothing; "Manage agent" without a row asks for one.
    dialog.onReturnPressed();
    dialog.okButton()->click();
    // A single box: it came from the button, while Return with three rows passed silently.
    QCOMPARE(boxes.texts(), QStringList{"Please select an agent."});
    QCOMPARE(card.count(), 0);
    dialog.searchField()->setText("cy");
    // With one row left, Return takes it without a selection, opens its card and closes the dialog
    // as accepted.
    dialog.onReturnPressed();
    QCOMPARE(card.count(), 1);
    QCOMPARE(card.first().first().toString(), QStringLiteral("Agent/7003"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Checks that a transfer without a number is refused for a queue as well as for an external
// number, and that the dialog then stays open.
void TestSupervisorViews::transferWithoutDestination()
{
    // No call centre loaded: the queue list is empty.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    TransferCallDialog dialog("c-1", TransferCallDialog::InboundCall);
    dialog.show();
    QCOMPARE(dialog.destinationNumber()->count(), 0);
    // Return presses the default button, so making it Cancel keeps a stray key from redirecting
    // the call.
    QVERIFY(dialog.cancelButton()->isDefault());
    QVERIFY(!dialog.okButton()->isDefault());
    dialog.okButton()->click();
    // The third destination type swaps the list for the free number field.
    dialog.destinationType()->setCurrentIndex(2);
    QVERIFY(dialog.externalNumber()->isVisible());
    QVERIFY(!dialog.destinationNumber()->isVisible());
    QTest::keyClicks(dialog.externalNumber(), "ab12");
    QCOMPARE(dialog.externalNumber()->text(), QStringLiteral("12"));
    // The field already holds "12", so the first 28 of the 40 digits fit before the limit of 30.
    QTest::keyClicks(dialog.externalNumber(), QString(40, QLatin1Char('9')));
    QCOMPARE(dialog.externalNumber()->text().size(), 30);
    dialog.externalNumber()->clear();
    dialog.okButton()->click();
    QCOMPARE(boxes.texts(), (QStringList{"Please specify a number to which the call should be redirected.",
                                         "Please specify a number to which the call should be redirected."}));
    QVERIFY(dialog.isVisible());
}

// Checks both reasons a message cannot be sent: no recipients to choose from, and no connection.
// In either case the dialog stays open.
void TestSupervisorViews::messageWithoutRecipientsOrConnection()
{
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    {
        SendMessageDialog dialog;
        dialog.show();
        // No call centre is loaded, so there is nobody to list.
        QCOMPARE(dialog.recipients()->topLevelItemCount(), 0);
        dialog.messageField()->setText("hello");
        dialog.sendButton()->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.messageField()->maxLength(), 150);
    }
    // To one agent, with no connection to the PBX: the text stays.
    SendMessageDialog dialog("Agent/7001");
    dialog.show();
    // With the recipient given to the constructor there is nothing to choose.
    QVERIFY(dialog.recipients()->isHidden());
    dialog.messageField()->setText("hello");
    dialog.sendButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.messageField()->text(), QStringLiteral("hello"));
    // One box per dialog, in the order of the two attempts; an extra box would make the lists
    // differ.
    QCOMPARE(boxes.texts(), (QStringList{"There are no agents and supervisors available currently.",
                                         "The message could not be sent."}));
}

// An empty status means that the label must not be visible. The last column applies to the log-out
// and the pause button alike: a static member can use neither, while a logged-off agent keeps
// both.
void TestSupervisorViews::agentCard_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("queues");
    QTest::addColumn<QString>("pause");
    QTest::addColumn<bool>("logOutEnabled");

    QTest::newRow("paused call-back agent") << "Agent/7001" << "Callback (logged on ext: 101)" << "Paused: Lunch"
                                            << "Member of: Sales" << "Un-pause" << true;
    QTest::newRow("logged-off agent") << "Agent/7002" << "Unavailable" << "" << "Member of: Sales" << "Pause" << true;
    QTest::newRow("static member") << "PJSIP/104" << "Static member" << "" << "Member of: Sales" << "Pause" << false;
    QTest::newRow("agent of two queues") << "Agent/7003" << "Dynamic (logged on ext: 101)" << ""
                                         << "Member of: Sales, Support" << "Pause" << true;
}

void TestSupervisorViews::agentCard()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, status);
    QFETCH(QString, queues);
    QFETCH(QString, pause);
    QFETCH(bool, logOutEnabled);

    LoadCallCentre();
    AgentDialog card(Manager()->FindAgent(id));
    // Shown because the status check below uses isVisible(), which is false for every child of a
    // window that is not shown.
    card.show();
    // The labels and buttons are looked up by object name, so renaming one in the dialog has to be
    // matched here.
    QCOMPARE(card.findChild<QLabel *>("lblType")->text(), type);
    const QLabel *statusLabel = card.findChild<QLabel *>("lblStatus");
    QCOMPARE(statusLabel->isVisible() ? statusLabel->text() : QString(), status);
    QString shownQueues = card.findChild<QLabel *>("lblQueues")->text();
    // With a single queue there is nothing to sort. For 7003 the names are put in order before the
    // comparison with "Sales, Support".
    if (shownQueues.contains(", ")) {
        // The queue order is the table's, not a sorted one.
        QStringList names = shownQueues.mid(QString("Member of: ").size()).split(", ");
        names.sort();
        shownQueues = "Member of: " + names.join(", ");
    }
    QCOMPARE(shownQueues, queues);
    QCOMPARE(card.findChild<QPushButton *>("btnPause")->text(), pause);
    QCOMPARE(card.findChild<QPushButton *>("btnLogOut")->isEnabled(), logOutEnabled);
    QCOMPARE(card.findChild<QPushButton *>("btnPause")->isEnabled(), logOutEnabled);
    QCOMPARE(card.windowTitle(), QStringLiteral("Agent Info / Actions"));

    // In the agent role the card only informs.
    gEdition = EditionAgent;
    // Built after the change of role and not shown. isHidden() still works here, since for a child
    // widget it tells whether the child itself was hidden, whatever its parent's state.
    AgentDialog info(Manager()->FindAgent(id));
    QCOMPARE(info.windowTitle(), QStringLiteral("Agent info"));
    for (const char *button : {"btnChat", "btnListen", "btnLogOut", "btnPause", "btnTransfer"})
        QVERIFY(info.findChild<QPushButton *>(button)->isHidden());
}

// Checks the preferences without a login: the profile's groups are disabled, OK stores the general
// options and leaves the profile keys alone, and Cancel stores nothing.
void TestSupervisorViews::preferencesLoggedOut()
{
    SetSettingsValue("supervisor/ServiceLevel", "35");
    SetSettingsValue("supervisor/AgentNotReadyBlinkTime", 120);
    // An open agents view, there to show that accepting the dialog passes the new blink times on
    // to it.
    AgentsView agents;
    QSignalSpy scripts(&agents, &AgentsView::scriptIssued);
    {
        SettingsDialog dialog;
        for (QGroupBox *group : {dialog.groupBoxOverviewQueues, dialog.groupBoxWBQueues, dialog.groupBoxAgents,
                                 dialog.groupBoxExtensions}) {
            QVERIFY(!group->isEnabled());
        }
        QCOMPARE(dialog.listQueues->count(), 0);
        // An unknown stored service level selects the first item.
        QCOMPARE(dialog.cboServiceLevel->currentText(), QStringLiteral("10"));
        // The check box follows from the stored time: 120 switches it on. The talking time is not
        // stored, so its box is off, and the disabled field offers 300.
        QVERIFY(dialog.chkFlashAgent->isChecked());
        QCOMPARE(dialog.txtFlashAgent->value(), 120);
        QVERIFY(!dialog.chkFlashAgentTalking->isChecked());
        QCOMPARE(dialog.txtFlashAgentTalking->value(), 300);
        QVERIFY(!dialog.txtFlashAgentTalking->isEnabled());
        QCOMPARE(dialog.listOverviewFields->count(), 12);
        QVERIFY(!dialog.listOverviewFields->isEnabled());

        dialog.chkFlashAgent->click();
        QVERIFY(!dialog.txtFlashAgent->isEnabled());
        dialog.btnDefaultFont->click();
        QCOMPARE(dialog.lblCurrentFont->text(), QStringLiteral("Segoe UI, 10"));
        dialog.chkAllOverviewFields->click();
        QVERIFY(dialog.listOverviewFields->isEnabled());
        // Clears the overview fields alone; the wallboard's fields must still be on after saving.
        dialog.btnClearAllOverviewFields->click();
        dialog.chkSystemBeep->setChecked(true);
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Switching the blinking off is stored as a time of 0, not as a separate flag.
    QCOMPARE(GetSettingsValue("supervisor/AgentNotReadyBlinkTime").toInt(), 0);
    QCOMPARE(Scripts(scripts), (QStringList{"SetAgentNotReadyBlinkTime(0);", "SetAgentTalkingBlinkTime(0);"}));
    QCOMPARE(GetSettingsValue("supervisor/font_family").toString(), QStringLiteral("Segoe UI"));
    QCOMPARE(GetSettingsValue("supervisor/font_size").toInt(), 10);
    QCOMPARE(GetSettingsValue("supervisor/ShowAllOverviewFields").toInt(), 0);
    QCOMPARE(GetSettingsValue("supervisor/queues/overview_field_visible_awt").toInt(), 0);
    QCOMPARE(GetSettingsValue("supervisor/queues/wallboard_field_visible_awt").toInt(), 1);
    // The unknown "35" is gone: saving writes back the item that was selected in its place.
    QCOMPARE(GetSettingsValue("supervisor/ServiceLevel").toString(), QStringLiteral("10"));
    QCOMPARE(GetSettingsValue("supervisor/AlertSystemBeep").toInt(), 1);
    QVERIFY(SupervisorSettingsManager::bAlertSystemBeep);
    // Options that were not touched are stored as well, with the values the dialog showed for
    // them.
    QCOMPARE(GetSettingsValue("supervisor/slideshow_timeout").toInt(), 10);
    QCOMPARE(GetSettingsValue("supervisor/queues/field_threshold_color_awt").toString(), QStringLiteral("#ff0000"));
    // Logged out: none of the profile keys.
    for (const char *key : {"supervisor/queues/show_all_queues", "supervisor/queues/show_all_queue_calls",
                            "supervisor/queues/visible_queues", "supervisor/agents/visible_agents"})
        QVERIFY2(!GetProfileSettingsValue(QString::fromLatin1(key)).isValid(), key);

    // Cancel saves nothing, not even a new default font.
    SetSettingsValue("supervisor/font_family", "Other");
    SettingsDialog dialog;
    // The 0 stored above brings the box up unchecked, with the field back at 300 and not at 0.
    QVERIFY(!dialog.chkFlashAgent->isChecked());
    QCOMPARE(dialog.txtFlashAgent->value(), 300);
    dialog.btnDefaultFont->click();
    dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(GetSettingsValue("supervisor/font_family").toString(), QStringLiteral("Other"));
}

// The stored threshold is 7. Text that is not a number brings that 7 back, spaces around a number
// are dropped, and zero, negative or no input clears the threshold, which is saved as -1.
void TestSupervisorViews::preferencesThresholds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");

    QTest::newRow("a number") << "5" << "5" << 5;
    QTest::newRow("padded number") << " 12 " << "12" << 12;
    QTest::newRow("not a number") << "abc" << "7" << 7;
    QTest::newRow("zero") << "0" << "(Not set)" << -1;
    QTest::newRow("negative") << "-3" << "(Not set)" << -1;
    QTest::newRow("empty") << "" << "(Not set)" << -1;
}

void TestSupervisorViews::preferencesThresholds()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, saved);

    SetSettingsValue("supervisor/queues/field_threshold_value_calls_waiting", 7);
    SetSettingsValue("supervisor/queues/field_threshold_color_calls_waiting", "#00FF00");
    // The dialog and the final check on m_settings work with loaded settings, so the two values
    // just stored have to be loaded first.
    m_settings->LoadSettings();
    // Answers in place of a modal colour dialog. A request under any other title gets an invalid
    // colour, so the check for #123456 depends on the right one being asked for.
    SettingsDialog::ChooseColor = [](const QColor &, QWidget *, const QString &title) {
        return title == "Choose threshold color" ? QColor("#123456") : QColor();
    };
    SettingsDialog dialog;
    QTreeWidgetItem *row = nullptr;
    // The row is found by the field key in its user data, which does not depend on the label
    // shown.
    for (int i = 0; i < dialog.treeThreshold->topLevelItemCount(); ++i)
        if (dialog.treeThreshold->topLevelItem(i)->data(0, Qt::UserRole).toString() == "calls_waiting")
            row = dialog.treeThreshold->topLevelItem(i);
    QVERIFY(row);
    QCOMPARE(row->text(0), QStringLiteral("Waiting (greater than)"));
    QCOMPARE(row->text(1), QStringLiteral("7"));
    // Changing the text does what typing does: the dialog normalises it at once, and the next line
    // already reads the result.
    row->setText(1, typed);
    QCOMPARE(row->text(1), shown);
    // Column 2 holds the colour, and a double click there asks for a new one.
    dialog.thresholdItemDoubleClicked(row, 2);
    dialog.accept();
    QCOMPARE(GetSettingsValue("supervisor/queues/field_threshold_value_calls_waiting").toInt(), saved);
    QCOMPARE(GetSettingsValue("supervisor/queues/field_threshold_color_calls_waiting").toString(), QStringLiteral("#123456"));
    // The test does not load the settings again, so accepting the dialog must have refreshed the
    // manager too.
    QCOMPARE(m_settings->GetThresholdValue("calls_waiting"), saved);
    // cleanup() does not reset this hook, so it is emptied here.
    SettingsDialog::ChooseColor = {};
}

// Checks the preferences with a login: which lists are filled and enabled, and what accepting them
// writes to the profile.
void TestSupervisorViews::preferencesLoggedInLists()
{
    LoadCallCentre();
    SettingsDialog::IsLoggedIn = []() { return true; };
    SetProfileSettingsValue("supervisor/queues/show_all_queues", true);
    SetProfileSettingsValue("supervisor/queues/visible_queues", QStringList{"Support"});
    SetProfileSettingsValue("supervisor/agents/show_all_agents", false);
    SetProfileSettingsValue("supervisor/agents/visible_agents", QStringList{"Agent/7003"});
    m_settings->LoadSettings();
    int refreshed = 0;
    // Counts how often the dialog asks for the queue views to be refreshed. The lambda refers to a
    // local, and cleanup() leaves this hook alone, so it is emptied again below.
    SettingsDialog::RefreshQueueViews = [&]() { ++refreshed; };
    SettingsDialog dialog;
    QCOMPARE(dialog.listQueues->count(), 2);
    QCOMPARE(dialog.listQueues->item(0)->text(), QStringLiteral("Sales"));
    QVERIFY(!dialog.listQueues->isEnabled());
    // The agents are split by kind: the three with an "Agent/" id go into one list and the static
    // member into the other.
    QCOMPARE(dialog.listAgents->topLevelItemCount(), 3);
    QCOMPARE(dialog.listExtensions->topLevelItemCount(), 1);
    QVERIFY(dialog.listAgents->isEnabled());
    // With "Show all queues" on, the checked items are still saved.
    dialog.listQueues->item(0)->setCheckState(Qt::Checked);
    dialog.btnSelectAllExtensions->click();
    dialog.accept();
    SettingsDialog::RefreshQueueViews = {};
    QCOMPARE(refreshed, 1);
    // Sales was checked just now and Support came from the profile, although the list was disabled
    // for the user.
    QCOMPARE(GetProfileSettingsValue("supervisor/queues/visible_queues").toStringList(), (QStringList{"Sales", "Support"}));
    // Both lists are saved under the one key, so the extension selected here joins the agent
    // chosen before.
    QCOMPARE(GetProfileSettingsValue("supervisor/agents/visible_agents").toStringList(),
             (QStringList{"Agent/7003", "PJSIP/104"}));
    QCOMPARE(GetProfileSettingsValue("supervisor/agents/show_all_agents").toBool(), false);
    // Asked without another LoadSettings(), so the saved choice is already in force in the
    // manager.
    QVERIFY(m_settings->IsAgentVisible("PJSIP/104"));
    QVERIFY(!m_settings->IsAgentVisible("Agent/7001"));
}

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// after it; without that the program would not link.
TAVELO_TEST_MAIN(TestSupervisorViews)
#include "tst_supervisorviews.moc"

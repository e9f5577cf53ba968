/*
 * Builds Queue and Agent objects straight from record maps and compares the figures they derive:
 * free agents, call positions, service levels, percentages, alerts and running times. No events
 * are sent; the tests call the update methods themselves and move m_now to let time pass. A
 * manager is still created for each test, because alerts go out through its signal and wait for
 * its statsLoaded flag. What a record yields also depends on shared state that init() sets again
 * before each test or data row: the role in gEdition, the clock, the alert thresholds and
 * Agent::tmpServerMidnight.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>

namespace {

constexpr quint32 kNow = 1800000000u;

// Extra keys go in last, so a test can replace the defaults, for instance the two members or the
// number.
QVariantMap QueueRecord(const QString &name, const QVariantMap &extra = {})
{
    QVariantMap record{{"name", name}, {"number", "600"}, {"members", QStringList{"Agent/1", "PJSIP/102"}}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QVariantMap CallRecord(const QString &uid, bool answered)
{
    return {{"uid", uid}, {"callerid", "555"}, {"queue", "Sales"}, {"answered", answered ? 1 : 0}, {"time", 100}};
}

QList<int> Positions(const Queue &queue)
{
    QList<int> positions;
    for (const Queue::Call *call : queue.calls)
        positions.append(call->position);
    return positions;
}

using ServiceLevels = QMap<int, int>;

} // namespace

/// The queue, queue-call and agent records: what they take from the PBX's
/// records, the derived figures, service levels and supervisor alerts, and
/// the agents' state changes with their running periods.
class TestCallCenterModel final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queueFromRecord_data();
    void queueFromRecord();
    void queueCallsNumberedInArrivalOrder();
    void serviceLevelSteps_data();
    void serviceLevelSteps();
    void percentages_data();
    void percentages();
    void alertsRaisedOnChangeToTrue();
    void alertsNeedLoadedStatisticsAndAShownQueue();

    void agentFromRecord();
    void agentLoggedIn_data();
    void agentLoggedIn();
    void agentRunningPeriods();
    void agentTimesRaisedToServerMidnight();
    void agentCurrentCall_data();
    void agentCurrentCall();

private:
    quint32 m_now = kNow;
    std::unique_ptr<CallCenterManager> m_manager;
};

void TestCallCenterModel::init()
{
    testkit::TestEnvironment::ClearSettings();
    g_LoginProfile = QStringLiteral("profiles/test");
    gEdition = EditionSupervisor;
    m_now = kNow;
    SetCallCenterClock([this]() { return m_now; });
    // Built once the role and the clock are set. Its own init() is not called, as these tests load
    // no configuration.
    m_manager = std::make_unique<CallCenterManager>();
    // The alert thresholds as the supervisor settings start: all off.
    SupervisorSettingsManager::ServiceLevel = 10;
    SupervisorSettingsManager::ServiceLevelAlert = 0;
    SupervisorSettingsManager::AgentsNotReadyAlert = 0;
    // A static value that would otherwise stay from another test and lift the times in agent
    // records; with 0 no time is changed.
    Agent::tmpServerMidnight = 0;
}

void TestCallCenterModel::cleanup()
{
    m_manager.reset();
    SetCallCenterClock({});
    gEdition = EditionOffice;
}

void TestCallCenterModel::queueFromRecord_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<int>("available");
    QTest::addColumn<quint32>("mwt");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("escaped");

    // Free agents are logged in minus busy minus paused: 3 - 2 - 4 is -3, and the result stops at
    // 0. The next row gives 5 - 1 - 1 = 3.
    QTest::newRow("more paused and busy than logged in")
        << int(EditionSupervisor) << QueueRecord("Sales", {{"loggedin", 3}, {"busy", 2}, {"paused", 4}}) << 0 << 0u << 2
        << 0 << "Sales";
    QTest::newRow("idle agents")
        << int(EditionAgent) << QueueRecord("Sales", {{"loggedin", 5}, {"busy", 1}, {"paused", 1}}) << 3 << 0u << 2 << 0
        << "Sales";
    // A start of waiting later than the clock is cut to now; otherwise the wait worked out from it
    // would be negative, or huge in an unsigned value. A record without the key leaves 0.
    QTest::newRow("longest wait in the future is now")
        << int(EditionAgent) << QueueRecord("Sales", {{"mwt_current", kNow + 3600}}) << 0 << kNow << 2 << 0 << "Sales";
    QTest::newRow("longest wait in the past kept")
        << int(EditionAgent) << QueueRecord("Sales", {{"mwt_current", kNow - 90}}) << 0 << kNow - 90 << 2 << 0 << "Sales";
    QTest::newRow("calls only for the supervisor")
        << int(EditionAgent) << QueueRecord("Sales", {{"calls", QVariantList{CallRecord("u1", false)}}}) << 0 << 0u
        << 2 << 0 << "Sales";
    QTest::newRow("supervisor reads the calls")
        << int(EditionSupervisor) << QueueRecord("Sales", {{"calls", QVariantList{CallRecord("u1", false)}}}) << 0
        << 0u << 2 << 1 << "Sales";
    QTest::newRow("standard role: name and number only")
        << int(EditionOffice) << QueueRecord("Sales", {{"loggedin", 5}, {"calls", QVariantList{CallRecord("u1", false)}}})
        << 0 << 0u << 0 << 0 << QString();
    // Quote, backslash and line break are escaped with a backslash, the break turning into a
    // backslash and the letter n, so the name can stand inside a quoted script string.
    QTest::newRow("name escaped for page script")
        << int(EditionAgent) << QueueRecord("O'Brien\\Sales\nNight") << 0 << 0u << 2 << 0
        << "O\\'Brien\\\\Sales\\nNight";
}

void TestCallCenterModel::queueFromRecord()
{
    QFETCH(int, edition);
    QFETCH(QVariantMap, record);
    QFETCH(int, available);
    QFETCH(quint32, mwt);
    QFETCH(int, members);
    QFETCH(int, calls);
    QFETCH(QString, escaped);

    gEdition = edition;
    const Queue queue(record);
    QCOMPARE(queue.name, record.value("name").toString());
    QCOMPARE(queue.number, QStringLiteral("600"));
    QCOMPARE(queue.available, available);
    QCOMPARE(queue.mwt_current, mwt);
    QCOMPARE(queue.members.size(), members);
    QCOMPARE(queue.calls.size(), calls);
    if (edition != EditionOffice)
        QCOMPARE(queue.escapedName, escaped);
}

void TestCallCenterModel::queueCallsNumberedInArrivalOrder()
{
    Queue queue(QueueRecord("Sales", {{"calls", QVariantList{CallRecord("a", false), CallRecord("b", true),
                                                            CallRecord("c", false)}}}));
    QCOMPARE(Positions(queue), (QList<int>{1, 0, 2}));
    Queue::Call *first = queue.findCall("a");
    QVERIFY(first);
    QVERIFY(queue.takeCall(first));
    // takeCall() just takes the call out of the list and leaves it to the caller, who has to
    // delete it. The positions are renumbered by the separate updatePositions() call after that.
    delete first;
    queue.updatePositions();
    QCOMPARE(Positions(queue), (QList<int>{0, 1}));
    QVERIFY(!queue.findCall("a"));
    QVERIFY(!queue.findCall("C"));
}

void TestCallCenterModel::serviceLevelSteps_data()
{
    QTest::addColumn<int>("secs");
    QTest::addColumn<ServiceLevels>("expected");

    // Step 20 takes the value 5, while the ten steps from 30 to 120 go up by 1: a call answered
    // within 20 seconds was also answered within 30, 40 and so on.
    QMap<int, int> from20{{20, 5}};
    for (int k = 30; k <= 120; k += 10)
        from20.insert(k, 1);
    QTest::newRow("20 and every step above") << 20 << from20;
    QTest::newRow("120 is the last step") << 120 << QMap<int, int>{{120, 5}};
    // Steps go on in tens from the given one, and 115 + 10 is 125, past the last step. So 120 is
    // not raised, although it is higher than 115.
    QTest::newRow("115 has no step above") << 115 << QMap<int, int>{{115, 5}};
    QTest::newRow("above 120 ignored") << 121 << ServiceLevels{};
}

void TestCallCenterModel::serviceLevelSteps()
{
    QFETCH(int, secs);
    // The alias is needed here: the comma in the map type would be read by the macro as an
    // argument separator.
    QFETCH(ServiceLevels, expected);
    Queue queue(QueueRecord("Sales"));
    queue.updateServiceLevels(secs, 5);
    QCOMPARE(queue.serviceLevels, expected);

    // A later step of the same queue adds to what is there.
    queue.updateDailyStats(QStringLiteral("any"), 2, QStringLiteral("110"), false);
    if (secs <= 110 && expected.contains(120))
        QCOMPARE(queue.serviceLevels.value(120), expected.value(120) + 1);
    // The statistics load sets one entry and nothing else.
    const QMap<int, int> before = queue.serviceLevels;
    // The last argument tells a load from a live change: with true step 40 is set to 9 and step 50
    // keeps its value, with false the steps above would rise too.
    queue.updateDailyStats(QStringLiteral("any"), 9, QStringLiteral("40"), true);
    QCOMPARE(queue.serviceLevels.value(40), 9);
    QCOMPARE(queue.serviceLevels.value(50), before.value(50));
}

void TestCallCenterModel::percentages_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<double>("answeredPercent");
    QTest::addColumn<double>("unansweredPercent");

    // Calls still waiting are taken off the total first: 12 - 2 = 10 finished, 8 of them answered,
    // so 80 % and 20 %.
    QTest::newRow("8 of 10 finished answered") << 12 << 8 << 2 << 80.0 << 20.0;
    QTest::newRow("nothing finished") << 3 << 0 << 3 << 0.0 << 0.0;
    // 2 - 3 is negative, and both shares are then 0, as in the row with nothing finished, where a
    // division by zero has to be avoided.
    QTest::newRow("more waiting than offered") << 2 << 1 << 3 << 0.0 << 0.0;
}

void TestCallCenterModel::percentages()
{
    QFETCH(int, total);
    QFETCH(int, answered);
    QFETCH(int, waiting);
    QFETCH(double, answeredPercent);
    QFETCH(double, unansweredPercent);
    Queue queue(QueueRecord("Sales", {{"waiting", waiting}}));
    queue.updateDailyStats("total", total, QString(), true);
    queue.updateDailyStats("answered", answered, QString(), true);
    QCOMPARE(queue.getAnswCallsInPercents(), answeredPercent);
    QCOMPARE(queue.getUnAnswCallsInPercents(), unansweredPercent);
    // With no answered call there is nothing to divide by, and the level counts as 100, so a queue
    // without answered calls does not look like one that fails its target.
    queue.updateDailyStats("answered", 0, QString(), true);
    QCOMPARE(queue.getServiceLevelInPercents(0), 100.0);
}

void TestCallCenterModel::alertsRaisedOnChangeToTrue()
{
    QSignalSpy alerts(m_manager.get(), &CallCenterManager::supervisorAlertRaised);
    m_manager->statsLoaded = true;
    SupervisorSettingsManager::ServiceLevel = 20;
    SupervisorSettingsManager::ServiceLevelAlert = 80;
    Queue queue(QueueRecord("Sales"));
    queue.updateDailyStats("answered", 100, QString(), true);

    // Service level falling from 85 to 70: one alert; to 60: none; back to 90
    // and down to 75: a second one.
    const QList<int> levels{85, 70, 60, 90, 75};
    QStringList raised;
    for (int level : levels) {
        queue.serviceLevels.insert(20, level);
        raised.append(queue.updateAlertState());
    }
    // An alert shows up in two places, as the returned text and as the manager's signal; an empty
    // text goes with no signal.
    QCOMPARE(alerts.count(), 2);
    QCOMPARE(raised, (QStringList{QString(),
                                  "Service level in queue Sales went below 80 %. Current service level is: 70 %",
                                  QString(), QString(),
                                  "Service level in queue Sales went below 80 %. Current service level is: 75 %"}));

    // Both conditions true at once: only the service-level alert, and the
    // paused-agents one stays quiet while its condition holds.
    Queue other(QueueRecord("Support", {{"paused", 5}}));
    SupervisorSettingsManager::AgentsNotReadyAlert = 3;
    // 2 of 3 answered within 20 seconds is 66.6667 %, below 80, while 5 paused is above 3. The
    // service-level text is the one returned, and the paused condition is remembered as active
    // without a text of its own.
    other.updateDailyStats("answered", 3, QString(), true);
    other.serviceLevels.insert(20, 2);
    QCOMPARE(other.updateAlertState(),
             QStringLiteral("Service level in queue Support went below 80 %. Current service level is: 66.6667 %"));
    QCOMPARE(other.updateAlertState(), QString());
    // 3 of 3 lifts the level back to 100 %. The 5 paused agents are still above 3, but that state
    // is already known, so nothing is raised late.
    other.serviceLevels.insert(20, 3);
    QCOMPARE(other.updateAlertState(), QString());
    // The paused count dropping and rising again raises it, but only above
    // the threshold: a count equal to it raises nothing.
    other.updateRealTimeInfo({{"paused", 1}});
    QCOMPARE(other.updateAlertState(), QString());
    other.updateRealTimeInfo({{"paused", 3}});
    QCOMPARE(other.updateAlertState(), QString());
    other.updateRealTimeInfo({{"paused", 4}});
    QCOMPARE(other.updateAlertState(),
             QStringLiteral("Number of paused agents in queue Support is above 3. Total number of paused agents is: 4"));
}

void TestCallCenterModel::alertsNeedLoadedStatisticsAndAShownQueue()
{
    SupervisorSettingsManager settings;
    SupervisorSettingsManager::ServiceLevelAlert = 80;
    Queue queue(QueueRecord("Sales"));
    // No step is stored, so 0 of 10 is 0 %, far below 80: the alert condition holds from the
    // start, and just the missing statistics keep the flag down.
    queue.updateDailyStats("answered", 10, QString(), true);

    // Before the first statistics load nothing is evaluated, not even the flag.
    QCOMPARE(queue.updateAlertState(), QString());
    QVERIFY(!queue.serviceLevelAlertActive);

    // A queue the supervisor shows nowhere (as the supervisor settings say)
    // raises nothing, but its condition is remembered: showing it later
    // raises nothing until it recovers. The queue names compare exactly.
    m_manager->statsLoaded = true;
    SetProfileSettingsValue("supervisor/queues/show_all_queues", false);
    SetProfileSettingsValue("supervisor/queues/show_all_wallboard_queues", false);
    SetProfileSettingsValue("supervisor/queues/visible_wallboard_queues", QStringList{"SALES"});
    settings.LoadSettings();
    QCOMPARE(queue.updateAlertState(), QString());
    QVERIFY(queue.serviceLevelAlertActive);
    queue.serviceLevels.insert(10, 10);
    QCOMPARE(queue.updateAlertState(), QString());
    queue.serviceLevels.insert(10, 1);
    QCOMPARE(queue.updateAlertState(), QString());
    SetProfileSettingsValue("supervisor/queues/visible_wallboard_queues", QStringList{"Sales"});
    settings.LoadSettings();
    // The condition is still active from the hidden time, so the level has to recover before a
    // fall can raise an alert.
    queue.serviceLevels.insert(10, 10);
    QCOMPARE(queue.updateAlertState(), QString());
    queue.serviceLevels.insert(10, 1);
    QVERIFY(queue.updateAlertState().startsWith("Service level in queue Sales"));

    // With answered 0 the level is 100 and no threshold of 100 or less alerts.
    Queue empty(QueueRecord("Sales"));
    SupervisorSettingsManager::ServiceLevelAlert = 100;
    QCOMPARE(empty.updateAlertState(), QString());

    // Outside the supervisor role nothing is evaluated.
    gEdition = EditionAgent;
    // 10 of 10 would clear the flag in the supervisor role. It stays set here, which shows that
    // the check did not touch it.
    queue.serviceLevels.insert(10, 10);
    queue.updateAlertState();
    QVERIFY(queue.serviceLevelAlertActive);
}

void TestCallCenterModel::agentFromRecord()
{
    const Agent agent(QVariantMap{{"id", "Agent/7"},
                                  {"name", "Ana"},
                                  {"number", "7"},
                                  {"agent_type", 1},
                                  {"status", 6},
                                  {"paused", 1},
                                  {"paused_time", kNow - 30},
                                  {"pausereason", "Lunch"},
                                  {"login", QVariantMap{{"login_type", 2}, {"ext", "101"}, {"time", kNow - 100}}},
                                  {"total_logintime", 50},
                                  {"total_pausetime", 5}});
    QCOMPARE(agent.ext, QStringLiteral("101"));
    QCOMPARE(agent.login_type, qnpapi::AgentDynamic);
    QCOMPARE(agent.status, qnpapi::DeviceStateRinging);
    QVERIFY(agent.paused);
    QCOMPARE(agent.getAgentType(), QStringLiteral("Dynamic"));
    long calls = -1, pauses = -1, logins = -1;
    unsigned loginSeconds = 0, pauseSeconds = 0, talkSeconds = 1;
    agent.getAgentStats(calls, pauses, logins, loginSeconds, pauseSeconds, talkSeconds);
    QCOMPARE(calls, 0L);
    // Finished time plus the running period: 50 + 100 seconds logged in, 5 + 30 paused. There is
    // no talk start in the record, so talking adds 0.
    QCOMPARE(loginSeconds, 150u);
    QCOMPARE(pauseSeconds, 35u);
    QCOMPARE(talkSeconds, 0u);

    // A static member's extension is its number.
    const Agent member(QVariantMap{{"id", "PJSIP/102"}, {"number", "102"}, {"agent_type", 0}, {"status", 1},
                                   {"login", QVariantMap{{"ext", "999"}}}});
    QCOMPARE(member.ext, QStringLiteral("102"));
    QCOMPARE(member.getAgentType(), QStringLiteral("Static Member"));
}

void TestCallCenterModel::agentLoggedIn_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("loginType");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<bool>("onCall");

    // A queue agent (type 1) counts as logged in by the log-in type, even with device status 5. A
    // static member (type 0) goes by the status instead: 0, 4 and 5 count as logged off, 3, 6 and
    // 7 as logged in. On call are 3, 7 and 8, but not plain ringing, 6.
    QTest::newRow("queue agent logged off") << 1 << 0 << 1 << false << "Agent" << false;
    QTest::newRow("queue agent by call-back") << 1 << 1 << 5 << true << "Callback" << false;
    QTest::newRow("queue agent on hold") << 1 << 2 << 8 << true << "Dynamic" << true;
    QTest::newRow("member unavailable") << 0 << 0 << 5 << false << "Static Member" << false;
    QTest::newRow("member invalid") << 0 << 2 << 4 << false << "Static Member" << false;
    QTest::newRow("member unknown") << 0 << 0 << 0 << false << "Static Member" << false;
    QTest::newRow("member ringing") << 0 << 0 << 6 << true << "Static Member" << false;
    QTest::newRow("member ringing in use") << 0 << 0 << 7 << true << "Static Member" << true;
    QTest::newRow("member busy") << 0 << 0 << 3 << true << "Static Member" << true;
}

void TestCallCenterModel::agentLoggedIn()
{
    QFETCH(int, type);
    QFETCH(int, loginType);
    QFETCH(int, status);
    QFETCH(bool, loggedIn);
    QFETCH(QString, typeText);
    QFETCH(bool, onCall);
    const Agent agent(QVariantMap{
        {"id", "Agent/1"}, {"agent_type", type}, {"status", status}, {"login", QVariantMap{{"login_type", loginType}}}});
    QCOMPARE(agent.isLoggedIn(), loggedIn);
    QCOMPARE(agent.getAgentType(), typeText);
    QCOMPARE(agent.isOnCall(), onCall);
}

void TestCallCenterModel::agentRunningPeriods()
{
    Agent agent(QVariantMap{{"id", "Agent/1"}, {"number", "1"}, {"agent_type", 1}});
    long calls = 0, pauses = 0, logins = 0;
    unsigned loginSeconds = 0, pauseSeconds = 0, talkSeconds = 0;

    // A log-off without a log-in time and a call end without a start add nothing.
    agent.agentLoggedOff();
    agent.agentCallFinished(0);
    QCOMPARE(agent.totalLoginTime, 0u);
    QCOMPARE(agent.totalTalkTime, 0u);

    agent.agentLoggedIn(qnpapi::AgentCallback, "101");
    m_now += 60;
    agent.agentStatusChanged(qnpapi::DeviceStateIdle, true, "Lunch");
    QCOMPARE(agent.status_time, m_now);
    m_now += 20;
    agent.agentStatusChanged(qnpapi::DeviceStateIdle, false, QString());
    QCOMPARE(agent.notReadyTime, 20u);
    QCOMPARE(agent.paused_time, 0u);
    // The pause ended but the device state stayed idle, so the status time still points to the
    // moment 20 seconds ago when it was last set.
    QCOMPARE(agent.status_time, m_now - 20);
    agent.agentCallStarted();
    m_now += 30;
    agent.getAgentStats(calls, pauses, logins, loginSeconds, pauseSeconds, talkSeconds);
    // The log-in is still running: 60 + 20 + 30 = 110 seconds. The pause is over and counts its
    // 20, the call has run for 30.
    QCOMPARE(loginSeconds, 110u);
    QCOMPARE(pauseSeconds, 20u);
    QCOMPARE(talkSeconds, 30u);
    // The PBX's talk time wins over the own count.
    agent.agentCallFinished(25);
    QCOMPARE(agent.totalTalkTime, 25u);
    QCOMPARE(agent.talkStart, 0u);
    agent.agentCallStarted();
    m_now += 5;
    agent.agentCallFinished(0);
    // A reported 0 stands for no talk time from the PBX, so the 5 seconds by the clock are added
    // to the 25.
    QCOMPARE(agent.totalTalkTime, 30u);
    // A second pause adds to the first: the day's pauses add up.
    agent.agentStatusChanged(qnpapi::DeviceStateIdle, true, "Coffee");
    m_now += 15;
    agent.agentStatusChanged(qnpapi::DeviceStateIdle, false, QString());
    QCOMPARE(agent.notReadyTime, 35u);
    agent.getAgentStats(calls, pauses, logins, loginSeconds, pauseSeconds, talkSeconds);
    QCOMPARE(pauseSeconds, 35u);

    // A reset zeroes the day and restarts the running log-in now.
    agent.setNumberOfCalls(4);
    agent.resetAgentStats();
    m_now += 7;
    agent.getAgentStats(calls, pauses, logins, loginSeconds, pauseSeconds, talkSeconds);
    QCOMPARE(calls, 0L);
    // Log-in time from before the reset is gone; the 7 seconds since then are what counts,
    // although the agent did not log in again.
    QCOMPARE(loginSeconds, 7u);
    QCOMPARE(talkSeconds, 0u);

    agent.agentLoggedOff();
    QCOMPARE(agent.totalLoginTime, 7u);
    QVERIFY(agent.ext.isEmpty());
    QCOMPARE(agent.getAgentType(), QStringLiteral("Agent"));
}

void TestCallCenterModel::agentTimesRaisedToServerMidnight()
{
    const QVariantMap record{{"id", "Agent/1"},
                             {"agent_type", 1},
                             {"paused", 1},
                             {"paused_time", kNow - 500},
                             {"talk_time", kNow - 10},
                             {"login", QVariantMap{{"login_type", 1}, {"time", kNow - 1000}}}};
    // Midnight is 100 seconds ago. Log-in (1000 ago) and pause (500 ago) began before it and are
    // moved up to it, so the day's figures leave out the day before; the talk began 10 seconds ago
    // and stays. The value must be set before the agent is built, because the constructor uses it.
    Agent::tmpServerMidnight = kNow - 100;
    const Agent supervised(record);
    QCOMPARE(supervised.loginTime, kNow - 100);
    QCOMPARE(supervised.paused_time, kNow - 100);
    QCOMPARE(supervised.talkStart, kNow - 10);

    gEdition = EditionAgent;
    const Agent own(record);
    QCOMPARE(own.loginTime, kNow - 1000);
}

void TestCallCenterModel::agentCurrentCall_data()
{
    QTest::addColumn<QList<int>>("legs"); // 0 plain, 1 dynamic not on call, 2 dynamic on call
    QTest::addColumn<int>("current");     // index, -1 none

    QTest::newRow("none") << QList<int>{} << -1;
    QTest::newRow("dynamic leg alone") << QList<int>{1} << -1;
    // The dynamic leg that is not on call is passed over, and the plain call at index 1 is
    // current. Once that leg is on call, as in the next row, it counts like a plain call and the
    // first one wins.
    QTest::newRow("dynamic leg and customer") << QList<int>{1, 0} << 1;
    QTest::newRow("dynamic leg on call") << QList<int>{2, 0} << 0;
    QTest::newRow("plain call first") << QList<int>{0, 1} << 0;
}

void TestCallCenterModel::agentCurrentCall()
{
    QFETCH(QList<int>, legs);
    QFETCH(int, current);
    Agent agent(QStringLiteral("Agent/1"), QStringLiteral("101"));
    // The agent stores plain pointers, so each call lives in its own allocation and keeps its
    // address while the vector grows.
    std::vector<std::unique_ptr<AstCall>> calls;
    for (int leg : legs) {
        calls.push_back(std::make_unique<AstCall>(QVariantMap{{"uid", QString::number(calls.size())}}));
        calls.back()->dynamicAgent = leg != 0;
        calls.back()->agentOnCall = leg == 2;
        agent.addCall(calls.back().get());
        agent.addCall(calls.back().get());
        QCOMPARE(calls.back()->agentId, QStringLiteral("Agent/1"));
    }
    QCOMPARE(agent.calls.size(), legs.size());
    QCOMPARE(agent.getCall(), current < 0 ? nullptr : calls.at(size_t(current)).get());
    // Taken out before the function ends: the vector is destroyed ahead of the agent, being
    // declared later, and the agent would be left with dangling pointers.
    for (const auto &call : calls)
        agent.removeCall(call.get());
    QVERIFY(agent.calls.isEmpty());
}

TAVELO_TEST_MAIN(TestCallCenterModel)
#include "tst_callcentermodel.moc"

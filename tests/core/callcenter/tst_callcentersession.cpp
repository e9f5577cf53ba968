/*
 * Drives the call-centre manager against a simulated PBX and checks both ends: the commands the
 * simulator received, and the agent and queue state the client holds afterwards. One company
 * description is written to disk before the first test, and the simulator is started from it again
 * for each test. A test stores the agent settings, logs a session in, acts through the manager or
 * the simulator's control commands, and then waits for the state to follow, because answers arrive
 * through the event loop. The edition, the login profile and the settings are global, so they are
 * set before a test's log-in.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/phone/phone.h"
#include "core/qnproxy/user.h"
#include "core/sip/softphone.h"
#include "core/qnproxy/qndestination.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using testkit::PbxSimulator;

namespace {

/// The test company with a call centre: Sales (600) with the queue agents
/// 7001 (PIN 4321) and 7002 (no PIN) and the static member 102, Support (601)
/// with 7002; 7003 is logged in by call-back on 103 from the start.
QString WriteCallCentreCompany()
{
    // The built-in company is the base; just its queues, agents and pause reasons are replaced, so
    // everything else in it stays as the simulator supplies it.
    QJsonObject company = QJsonDocument::fromJson(PbxSimulator::BuiltInCompany()).object();
    QJsonObject directory = company.value("directory").toObject();
    directory.insert("queues", QJsonArray{QJsonObject{{"name", "Sales Queue"}, {"number", "600"},
                                                      {"members", QJsonArray{"Agent/7001", "Agent/7002", "Agent/7003",
                                                                             "PJSIP/102"}}},
                                          QJsonObject{{"name", "Support Queue"}, {"number", "601"},
                                                      {"members", QJsonArray{"Agent/7002"}}}});
    // Status 1 marks the members that count as logged in from the start: 7003 through its
    // call-back login on 103, and the static member 102. The log-in test relies on these two when
    // it counts the queue's logged-in members.
    directory.insert("agents",
                     QJsonArray{QJsonObject{{"id", "Agent/7001"}, {"name", "Ana"}, {"number", "7001"}, {"pin", "4321"}},
                                QJsonObject{{"id", "Agent/7002"}, {"name", "Bo"}, {"number", "7002"}},
                                QJsonObject{{"id", "Agent/7003"}, {"name", "Cy"}, {"number", "7003"}, {"pin", "9"},
                                            {"status", 1},
                                            {"login", QJsonObject{{"login_type", 1}, {"ext", "103"}, {"time", 1}}}},
                                QJsonObject{{"id", "PJSIP/102"}, {"name", "Bob"}, {"number", "102"},
                                            {"agent_type", 0}, {"status", 1}}});
    directory.insert("pause_reasons", QJsonArray{"Lunch", "Meeting"});
    // toObject() returned a copy, so the changed directory has to be put back or the edits above
    // would be lost.
    company.insert("directory", directory);
    const QString path = testkit::TestEnvironment::NewFolder("company") + "/callcentre.json";
    QFile file(path);
    // An empty path is the failure result, which initTestCase() turns into a failed run before any
    // test starts.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(company).toJson());
    // The QFile closes when it goes out of scope here, which flushes the text to disk before a
    // caller can use the path.
    return path;
}

} // namespace

/// The call centre against the PBX simulator: the configuration load, the
/// agent's log-in with and without a PIN, pause with a reason, log-off (also
/// the synchronous one at log-out), and in the supervisor role the
/// statistics and the calls of a queue as the PBX reports them.
class TestCallCenterSession final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once at the start, init() and
    // cleanup() run around every test and every data row. A slot ending in _data is no test itself
    // but supplies the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void agentLogin_data();
    void agentLogin();
    void pauseWithReasonAndResume();
    void logoffOwnAndAtLogout();
    void synchronousLogoffWaitsTenSeconds();
    void otherAgentsOnlyForTheSupervisor();
    void dynamicAgentWaitsForTheSoftphone_data();
    void dynamicAgentWaitsForTheSoftphone();
    void agentCardAndChatFromPageScript();
    void supervisorStatisticsAndQueueCalls();

private:
    bool LogIn(const QString &agentNumber, const QString &pin, int agentType = 0);
    QVariantList Commands(const QString &action);
    // Null when the session has no agent of its own, as with an empty or unlisted agent number.
    // Waiting tests therefore check the pointer before isLoggedIn(). It is looked up afresh on
    // each use because a log-out empties the manager's agents.
    Agent *Own() const { return m_fx->callCenter->taveloAgent(); }
    CallCenterManager *Manager() const { return m_fx->callCenter.get(); }

    PbxSimulator m_sim;
    // Path of the company file, written once and loaded at every simulator start.
    QString m_company;
    // Declared after the simulator so that, by C++ destruction order, the client goes first;
    // cleanup() keeps the same order.
    std::unique_ptr<ServerFixture> m_fx;
};

void TestCallCenterSession::initTestCase()
{
    m_company = WriteCallCentreCompany();
    QVERIFY(!m_company.isEmpty());
    qunsetenv("DISPLAY");
}

// The edition is set before the fixture is built, and the simulator must be up before a test logs
// in. Changes one test makes to settings or to the PBX state do not carry over, so every test can
// count commands from its own start.
void TestCallCenterSession::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionAgent;
    // A fresh PBX for every test: its call centre starts from the company.
    QVERIFY(m_sim.Start(m_company));
    m_fx = std::make_unique<ServerFixture>();
    g_LoginProfile = QStringLiteral("profiles/test");
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
}

// Qt Test calls this after a failed test too. The client is destroyed while the PBX still runs,
// and the edition is put back because the supervisor test changes it.
void TestCallCenterSession::cleanup()
{
    m_fx.reset();
    m_sim.Kill();
    gEdition = EditionOffice;
}

// Number, type and PIN are stored first because the manager reads them when the session's log-in
// finishes. A true result covers the session alone: with a wrong PIN it is still true while the
// agent stays logged off, so callers wait for the agent separately.
bool TestCallCenterSession::LogIn(const QString &agentNumber, const QString &pin, int agentType)
{
    SetSettingsValue(QStringLiteral("agent_number"), agentNumber);
    SetSettingsValue(QStringLiteral("agent_type"), agentType);
    StoreLoginSecret(QString(), QStringLiteral("agent_pin"), pin);
    return sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows);
}

// Keeps the order of arrival, so last() is the newest command of that action. The result is empty
// if none came, so first() and last() need a command known to have been sent.
QVariantList TestCallCenterSession::Commands(const QString &action)
{
    QVariantList found;
    for (const QVariant &command : m_sim.ReceivedCommands()) {
        if (command.toMap().value("action").toString() == action)
            found.append(command);
    }
    return found;
}

void TestCallCenterSession::agentLogin_data()
{
    QTest::addColumn<QString>("agentNumber");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("agentType");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("type");

    // agentType is the stored setting and type is the value in the command: setting 0 is sent as 1
    // (call-back), setting 1 as 2 (dynamic).
    QTest::newRow("call-back agent with PIN") << "7001" << "4321" << 0 << true << true << 1;
    // The company has 4321 for this agent. The client does not compare the PIN itself, so the
    // command is still sent and the refusal comes back as an answer.
    QTest::newRow("wrong PIN refused by the PBX") << "7001" << "1234" << 0 << true << false << 1;
    QTest::newRow("agent without PIN") << "7002" << "" << 0 << true << true << 1;
    QTest::newRow("dynamic agent off the softphone") << "7002" << "" << 1 << true << true << 2;
    // The agent is missing from the loaded configuration, so there is no own agent and no command
    // at all.
    QTest::newRow("agent the PBX does not list") << "9999" << "1" << 0 << false << false << 0;
}

void TestCallCenterSession::agentLogin()
{
    QFETCH(QString, agentNumber);
    QFETCH(QString, pin);
    QFETCH(int, agentType);
    QFETCH(bool, sent);
    QFETCH(bool, loggedIn);
    QFETCH(int, type);

    // The spies have to exist before the log-in, since the signals emitted during it would
    // otherwise be missed.
    QSignalSpy strip(Manager(), &CallCenterManager::ownAgentInfoChanged);
    QSignalSpy panel(Manager(), &CallCenterManager::agentPanelRequested);
    QVERIFY(LogIn(agentNumber, pin, agentType));

    // The configuration filled the model and the session's destinations.
    QCOMPARE(Manager()->queues().size(), 2);
    QCOMPARE(Manager()->agents().size(), 4);
    QCOMPARE(Manager()->pauseReasons, (QStringList{"Lunch", "Meeting"}));
    QCOMPARE(Manager()->FindQueue("Sales Queue")->members.size(), 4);
    const QNDestination *destination = m_fx->server->FindDestination("600");
    QVERIFY(destination);
    QCOMPARE(destination->GetName(), QStringLiteral("Sales Queue"));
    QCOMPARE(destination->GetType(), QNDestination::TypeQueue);
    // Nobody logged 7003 in during this session; the link from extension 103 to the agent comes
    // from the configuration alone.
    QCOMPARE(Manager()->findAgentByLoggedExt("103"), Manager()->FindAgent("Agent/7003"));
    QCOMPARE(panel.count(), 1);

    if (!sent) {
        // There is no event to wait for when nothing should happen, so the test allows a short
        // time in which a stray command would show up.
        QTest::qWait(300);
        QVERIFY(Commands("agent_login").isEmpty());
        QVERIFY(!Own());
        return;
    }
    QVERIFY(m_sim.WaitForCommand("agent_login"));
    const QVariantMap command = Commands("agent_login").first().toMap();
    QCOMPARE(command.value("agent_number").toString(), agentNumber);
    QCOMPARE(command.value("pin").toString(), pin);
    QCOMPARE(command.value("type").toInt(), type);
    // Only the dynamic type names a device; a call-back log-in must leave the key out.
    QCOMPARE(command.contains("device"), type == 2);
    if (loggedIn) {
        QTRY_VERIFY_WITH_TIMEOUT(Own()->isLoggedIn(), 5000);
        QCOMPARE(Own()->ext, QStringLiteral("101"));
        QCOMPARE(int(Own()->login_type), type);
        QCOMPARE(Manager()->findAgentByLoggedExt("101"), Own());
        // For 7001 the three are 7001 itself, 7003 and the static member 102, while 7002 stays
        // logged off. With 7002 as the own agent it takes the place of 7001 and the sum is again
        // 3.
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->FindQueue("Sales Queue")->loggedin, 3, 5000);
        QVERIFY(strip.count() >= 2);
    } else {
        QTest::qWait(300);
        QVERIFY(!Own()->isLoggedIn());
    }

    // The PIN reaches no trace and no log.
    const QString traces = DiagnosticLog::instance()->Entries(DiagnosticLog::ChannelQNProxy).join('\n')
                           + DiagnosticLog::instance()->Entries(DiagnosticLog::ChannelGeneral).join('\n')
                           + m_fx->logText();
    // The PIN is searched for with its quotes, as it would stand in a JSON command, so the same
    // digits inside a longer number do not match. An empty PIN is skipped because a pair of quotes
    // would match any empty string value.
    if (!pin.isEmpty())
        QVERIFY2(!traces.contains("\"" + pin + "\""), qPrintable(traces.right(2000)));
}

void TestCallCenterSession::pauseWithReasonAndResume()
{
    QVERIFY(LogIn("7001", "4321"));
    QTRY_VERIFY_WITH_TIMEOUT(Own() && Own()->isLoggedIn(), 5000);

    Manager()->pause(true, QString::fromUtf8("Lunch"));
    // pause() only sends the request. The flag is awaited here, and the queue's count is awaited
    // separately below because it may follow later.
    QTRY_VERIFY_WITH_TIMEOUT(Own()->paused, 5000);
    QCOMPARE(Own()->pausereason, QStringLiteral("Lunch"));
    QTRY_COMPARE_WITH_TIMEOUT(Manager()->FindQueue("Sales Queue")->paused, 1, 5000);
    QVariantMap command = Commands("agent_pause").last().toMap();
    QCOMPARE(command.value("agent_number").toString(), QStringLiteral("7001"));
    QCOMPARE(command.value("pause").toInt(), 1);
    QCOMPARE(command.value("reason").toString(), QStringLiteral("Lunch"));

    Manager()->pause(false, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!Own()->paused, 5000);
    command = Commands("agent_pause").last().toMap();
    QCOMPARE(command.value("pause").toInt(), 0);
    // Resuming must leave the key out entirely rather than send an empty reason, and the stored
    // reason is cleared with the pause.
    QVERIFY(!command.contains("reason"));
    QVERIFY(Own()->pausereason.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(Manager()->FindQueue("Sales Queue")->paused, 0, 5000);
}

void TestCallCenterSession::logoffOwnAndAtLogout()
{
    QVERIFY(LogIn("7001", "4321"));
    QTRY_VERIFY_WITH_TIMEOUT(Own() && Own()->isLoggedIn(), 5000);
    // The argument selects the asynchronous log-off, so the state is awaited afterwards; passing
    // false blocks instead.
    Manager()->logoff(true);
    QTRY_VERIFY_WITH_TIMEOUT(!Own()->isLoggedIn(), 5000);
    QVariantMap command = Commands("agent_logoff").last().toMap();
    QCOMPARE(command.value("pin").toString(), QStringLiteral("4321"));
    QVERIFY(!command.contains("skip_permissions"));
    QVERIFY(!Manager()->findAgentByLoggedExt("101"));
    // A logged-off agent is neither paused nor logged off again.
    const int sent = m_sim.ReceivedCommands().size();
    Manager()->pause(true, "Lunch");
    Manager()->logoff(true);
    QTest::qWait(200);
    QCOMPARE(m_sim.ReceivedCommands().size(), sent);

    // Logged in again, the log-out logs the agent off before the connection closes.
    Manager()->login(qnpapi::AgentCallback, -1);
    QTRY_VERIFY_WITH_TIMEOUT(Own()->isLoggedIn(), 5000);
    QSignalSpy lists(Manager(), &CallCenterManager::agentsAndQueuesChanged);
    m_fx->server->Disconnect();
    // Checked without waiting: the log-off has to be with the PBX by the time Disconnect()
    // returns. The two are the explicit one above and this one.
    QCOMPARE(Commands("agent_logoff").size(), 2);
    QCOMPARE(Commands("agent_logoff").last().toMap().value("pin").toString(), QStringLiteral("4321"));
    QVERIFY(Manager()->agents().isEmpty());
    QVERIFY(Manager()->queues().isEmpty());
    // The panel is emptied (the closed connection may run the log-out once more).
    QVERIFY(!lists.isEmpty());
    for (const QList<QVariant> &arguments : qAsConst(lists))
        QCOMPARE(arguments.first().toBool(), false);
    // The client has dropped its agents by now, so the PBX is asked for its own record. Login type
    // 0 there means no login, where a call-back login has 1.
    for (const QVariant &agent : m_sim.Control({{"cmd", "callcentre"}}).value("agents").toList()) {
        const QVariantMap record = agent.toMap();
        if (record.value("id") == "Agent/7001")
            QCOMPARE(record.value("login").toMap().value("login_type").toInt(), 0);
    }
}

void TestCallCenterSession::synchronousLogoffWaitsTenSeconds()
{
    QVERIFY(LogIn("7001", "4321"));
    QTRY_VERIFY_WITH_TIMEOUT(Own() && Own()->isLoggedIn(), 5000);
    // A PBX that never answers the log-off: the log-out's synchronous log-off
    // gives up after its ten seconds, not before.
    m_sim.SetSilent({QStringLiteral("agent_logoff")});
    QElapsedTimer waited;
    waited.start();
    Manager()->logoff(false);
    const qint64 ms = waited.elapsed();
    // Answers are switched on again before a later log-out could wait its ten seconds on the
    // silent PBX.
    m_sim.SetSilent({});
    QCOMPARE(Commands("agent_logoff").size(), 1);
    // Allows half a second below the ten and three seconds above for a slow machine: 10040 ms
    // passes, while an early return or a second full wait of 20 s fails.
    QVERIFY2(ms >= 9500 && ms < 13000, qPrintable(QString::number(ms)));
}

void TestCallCenterSession::otherAgentsOnlyForTheSupervisor()
{
    // An agent cannot pause or log off another agent.
    QVERIFY(LogIn("7001", "4321"));
    QTRY_VERIFY_WITH_TIMEOUT(Own() && Own()->isLoggedIn(), 5000);
    const int sent = m_sim.ReceivedCommands().size();
    // The target is 7003 because it is logged in. Requests for a logged-off agent are dropped
    // anyway, so with such a target the test would not show that the edition is what stops them.
    Manager()->pause(true, "Lunch", "Agent/7003");
    Manager()->logoff(true, "Agent/7003");
    QTest::qWait(200);
    QCOMPARE(m_sim.ReceivedCommands().size(), sent);
    QVERIFY(Manager()->FindAgent("Agent/7003")->isLoggedIn());
}

void TestCallCenterSession::supervisorStatisticsAndQueueCalls()
{
    // Replaces the agent edition chosen in init() and has to come before the log-in, during which
    // the statistics are requested.
    gEdition = EditionSupervisor;
    QSignalSpy statistics(Manager(), &CallCenterManager::agentStatsReloaded);
    QVERIFY(LogIn(QString(), QString()));
    QVERIFY(m_sim.WaitForCommand("cmd_stats"));
    QTRY_VERIFY_WITH_TIMEOUT(Manager()->statsLoaded, 5000);
    QCOMPARE(statistics.count(), 1);
    QVERIFY(!Own());
    // This pointer is used to the end of the test; that holds as long as no log-out empties the
    // queue list.
    Queue *sales = Manager()->FindQueue("Sales Queue");
    QCOMPARE(sales->total, 0);

    // A caller joins after waiting 15 s elsewhere, the static member answers.
    const QString uid = m_sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550001"},
                                       {"waited", 15}})
                            .value("uid")
                            .toString();
    QVERIFY(!uid.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(sales->findCall(uid), 5000);
    QCOMPARE(sales->findCall(uid)->callerid, QStringLiteral("0915550001"));
    QCOMPARE(sales->findCall(uid)->position, 1);
    QTRY_COMPARE_WITH_TIMEOUT(sales->total, 1, 5000);
    QCOMPARE(sales->waiting, 1);

    QVERIFY(m_sim.Control({{"cmd", "queue_call_answer"}, {"uid", uid}, {"agent", "PJSIP/102"}}).value("ok").toBool());
    // The call stays in the queue's list after the answer, so findCall() still returns it; it
    // becomes null only once the call is completed below.
    QTRY_VERIFY_WITH_TIMEOUT(sales->findCall(uid)->answered, 5000);
    QCOMPARE(sales->findCall(uid)->agent, QStringLiteral("PJSIP/102"));
    // Position 1 was the head of the line; an answered call no longer waits and has position 0.
    QCOMPARE(sales->findCall(uid)->position, 0);
    Agent *member = Manager()->FindAgent("PJSIP/102");
    QTRY_COMPARE_WITH_TIMEOUT(member->numberOfCalls, 1, 5000);
    QCOMPARE(sales->answered, 1);
    // The levels are cumulative: a call that waited about 15 s misses the 10 s level but counts in
    // 20 and in every longer one, such as 120.
    QCOMPARE(sales->serviceLevels.value(10), 0);
    QCOMPARE(sales->serviceLevels.value(20), 1);
    QCOMPARE(sales->serviceLevels.value(120), 1);
    QVERIFY(member->isOnCall());
    QCOMPARE(sales->waiting, 0);

    // The talk time is handed to the simulator, so 33 s are booked without the test having to wait
    // for them.
    QVERIFY(m_sim.Control({{"cmd", "queue_call_complete"}, {"uid", uid}, {"talktime", 33}}).value("ok").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!sales->findCall(uid), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(member->totalTalkTime, 33u, 5000);
    QVERIFY(!member->isOnCall());

    // A fresh statistics request reports the same day.
    QVariantMap stats{{"action", "cmd_stats"}};
    m_fx->server->SendCommand(stats);
    QTRY_COMPARE_WITH_TIMEOUT(statistics.count(), 2, 5000);
    // Still 1 and not 2: the fresh statistics replace the counts kept from the live events instead
    // of being added to them.
    QCOMPARE(sales->answered, 1);
    QCOMPARE(sales->serviceLevels.value(120), 1);
    QCOMPARE(member->numberOfCalls, 1);

    // The supervisor logs another agent off; the PBX checks the account's rights.
    Manager()->logoff(true, "Agent/7003");
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->FindAgent("Agent/7003")->isLoggedIn(), 5000);
    const QVariantMap command = Commands("agent_logoff").last().toMap();
    // The counterpart of an agent's own log-off, which carries the PIN and no such key. Here the
    // supervisor sends no PIN for the other agent.
    QCOMPARE(command.value("skip_permissions").toInt(), 1);
    QVERIFY(!command.contains("pin"));
    QVERIFY(!Manager()->findAgentByLoggedExt("103"));
}

void TestCallCenterSession::dynamicAgentWaitsForTheSoftphone_data()
{
    QTest::addColumn<int>("registeredAfter");
    QTest::addColumn<bool>("loggedIn");
    // The limit lies between 4 and 5 seconds: a registration at 4 s still logs the agent in, one
    // at exactly 5 s does not.
    QTest::newRow("3 s after the log-in") << 3 << true;
    QTest::newRow("4 s") << 4 << true;
    QTest::newRow("5 s is too late") << 5 << false;
    QTest::newRow("6 s") << 6 << false;
}

void TestCallCenterSession::dynamicAgentWaitsForTheSoftphone()
{
    QFETCH(int, registeredAfter);
    QFETCH(bool, loggedIn);
    // A call-back log-in and log-off come first, leaving an own agent that is known and logged
    // off, so any further agent_login must come from the softphone's registration.
    QVERIFY(LogIn("7002", QString()));
    QVERIFY(m_sim.WaitForCommand("agent_login"));
    QTRY_VERIFY_WITH_TIMEOUT(Own() && Own()->isLoggedIn(), 5000);
    Manager()->logoff(true);
    QTRY_VERIFY_WITH_TIMEOUT(!Own()->isLoggedIn(), 5000);

    // A Dynamic agent on the softphone: the log-in waits for its registration.
    quint32 now = 1800000000u;
    // The lambda reads the local variable by reference, so adding to now moves the manager's clock
    // without real waiting.
    SetCallCenterClock([&now]() { return now; });
    SetSettingsValue(QStringLiteral("agent_type"), 1);
    // Device 0 is the softphone, which is what makes the dynamic log-in wait for a registration.
    gPhone->m_defaultDevice = 0;
    const int before = Commands("agent_login").size();
    // Called directly to repeat the step that follows a session log-in, now with the dynamic
    // settings. It records 1800000000 as the start of the wait and sends nothing yet.
    Manager()->onLoginFinished();
    QCOMPARE(Commands("agent_login").size(), before);
    now += quint32(registeredAfter);
    emit gSoftphone->softphoneRegistered();
    // A later re-registration never logs in.
    now += 1;
    emit gSoftphone->softphoneRegistered();
    // The installed lambda refers to the local now, so it is replaced before the branches below
    // can return.
    SetCallCenterClock({});
    if (!loggedIn) {
        QTest::qWait(300);
        QCOMPARE(Commands("agent_login").size(), before);
        // A late registration leaves the start time as it was; only a log-in that was sent resets
        // it to 0.
        QCOMPARE(Manager()->loginWaitStart, 1800000000u);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Commands("agent_login").size(), before + 1, 5000);
    const QVariantMap command = Commands("agent_login").last().toMap();
    QCOMPARE(command.value("type").toInt(), 2);
    QCOMPARE(command.value("device").toInt(), 0);
    // The session names the softphone for device 0.
    QVERIFY(command.contains("device_id"));
    QCOMPARE(Manager()->loginWaitStart, 0u);
    QTRY_VERIFY_WITH_TIMEOUT(Own()->isLoggedIn(), 5000);
    QCOMPARE(Own()->login_type, qnpapi::AgentDynamic);
}

void TestCallCenterSession::agentCardAndChatFromPageScript()
{
    QVERIFY(LogIn("7001", "4321"));
    QTRY_VERIFY_WITH_TIMEOUT(Own() && Own()->isLoggedIn(), 5000);
    QSignalSpy cards(Manager(), &CallCenterManager::agentInfoRequested);
    QSignalSpy chats(Manager(), &CallCenterManager::chatRequested);
    testkit::MessageBoxDriver boxes;
    // Each refusal opens a message box, which would block the test if nothing pressed its button.
    boxes.pressAlways("OK");

    // The page script names agents by id; the card gets the id, never a record.
    QVERIFY(QMetaObject::invokeMethod(Manager(), "showAgentInfo", Q_ARG(QString, "Agent/404")));
    QVERIFY(QMetaObject::invokeMethod(Manager(), "showAgentInfo", Q_ARG(QString, "Agent/7002")));
    QCOMPARE(cards.count(), 1);
    QCOMPARE(cards.first().first().toString(), QStringLiteral("Agent/7002"));

    Manager()->startChat(QStringLiteral("Agent/404"));
    Manager()->startChat(QStringLiteral("Agent/7002")); // logged off: no user
    Manager()->startChat(QStringLiteral("Agent/7001")); // the own extension
    QCOMPARE(chats.count(), 0);
    // 102 is neither logged off nor the own extension 101, so this is the one call that gets
    // through, and the signal carries the extension rather than the agent id.
    Manager()->startChat(QStringLiteral("PJSIP/102"));
    QCOMPARE(chats.count(), 1);
    QCOMPARE(chats.first().first().toString(), QStringLiteral("102"));
    // In call order: the card for 404, the chat with 404, the logged-off 7002, then the own agent
    // 7001. The two successful calls add no box.
    QCOMPARE(boxes.texts(), (QStringList{"Agent not found.", "Agent not found.", "User not found.",
                                         "You cannot start chat with your own extension."}));
    QCOMPARE(boxes.titles().first(), QStringLiteral("Vantory"));
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class definition.
TAVELO_TEST_MAIN(TestCallCenterSession)
#include "tst_callcentersession.moc"

/*
 * Feeds a CallCenterManager with hand-made configuration replies, events and statistics, then
 * compares its queues, agents, extension table and emitted signals with exact values. Before each
 * test function or data row init() builds a fresh manager in the agent role, on a clock that
 * stands still until a test moves m_now. Most cases then set the role through the global gEdition,
 * call Load() and pass events to processEvent(). The role comes before Load(), because it decides
 * what the model keeps: queue calls are stored for the supervisor but not for the agent. cleanup()
 * puts the clock and the role back.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/kit/testmain.h"

// Qt
#include <QPointer>
#include <QSignalSpy>

namespace {

constexpr quint32 kNow = 1800000000u;

QVariantMap Reply(const QString &action, const QVariantMap &keys)
{
    QVariantMap reply = keys;
    reply.insert("action", action);
    return reply;
}

QVariantMap QueueRecord(const QString &name, const QString &number, const QStringList &members,
                        const QVariantList &calls = {})
{
    return {{"name", name}, {"number", number}, {"members", members}, {"loggedin", 2}, {"calls", calls}};
}

// Number and type are derived from the id, so they cannot disagree: "Agent/1" gives number 1 and
// type 1, a queue agent, while "PJSIP/102" gives 102 and type 0, a static member. A non-zero login
// type also sets a log-in time 60 seconds before kNow.
QVariantMap AgentRecord(const QString &id, const QString &name, int loginType = 0, const QString &ext = QString())
{
    return {{"id", id},
            {"name", name},
            {"number", id.section('/', 1)},
            {"agent_type", id.startsWith("Agent/") ? 1 : 0},
            {"status", 1},
            {"login", QVariantMap{{"login_type", loginType}, {"ext", ext}, {"time", loginType ? kNow - 60 : 0}}}};
}

QVariantMap Event(const QString &name, const QVariantMap &keys = {})
{
    QVariantMap event = keys;
    event.insert("event", name);
    return event;
}

} // namespace

/// The call-centre manager: the configuration load and reload, the
/// extension table under log-in, log-off, creation and removal of agents,
/// the call-centre events in each role and the supervisor statistics.
class TestCallCenterEvents final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configActions_data();
    void configActions();
    void fullLoad();
    void reloadKeepsUpdatesAndRemovesQueues();
    void reloadViewsRebuiltBeforeQueuesFreed();
    void queries();

    void extensionTableFollowsLogins();
    void createdAgentReplacesRecordOfSameId();
    void removedAgentLeavesNoEntry();
    void agentEvents_data();
    void agentEvents();
    void eventsByRole_data();
    void eventsByRole();

    void queueCallEvents();
    void changedStatistics_data();
    void changedStatistics();
    void statisticsKeyGrammar_data();
    void statisticsKeyGrammar();
    void resetStatistics();

private:
    void Load(bool full);
    // Looks the queue up on each call instead of keeping a pointer, since a load may add or remove
    // queues. The result is null when Sales is not in the model, so use it after Load().
    Queue *Sales() const { return m_manager->FindQueue("Sales"); }

    quint32 m_now = kNow;
    std::unique_ptr<CallCenterManager> m_manager;
};

// Settings, role and clock are put in place before the manager is built and initialised, so
// whatever it reads at start-up has known values. Agent number 1 makes Agent/1 the own agent,
// which fullLoad() checks through taveloAgent().
void TestCallCenterEvents::init()
{
    testkit::TestEnvironment::ClearSettings();
    g_LoginProfile = QStringLiteral("profiles/test");
    SetSettingsValue("agent_number", "1");
    gEdition = EditionAgent;
    m_now = kNow;
    // The lambda captures this and is stored outside the object, so cleanup() has to take it out
    // again.
    SetCallCenterClock([this]() { return m_now; });
    // The alert thresholds as the supervisor settings start: all off.
    SupervisorSettingsManager::ServiceLevel = 10;
    SupervisorSettingsManager::ServiceLevelAlert = 0;
    SupervisorSettingsManager::AgentsNotReadyAlert = 0;
    m_manager = std::make_unique<CallCenterManager>();
    m_manager->init();
}

void TestCallCenterEvents::cleanup()
{
    // The manager goes first, so that anything its destructor does still sees the test clock.
    m_manager.reset();
    SetCallCenterClock({});
    gEdition = EditionOffice;
}

// Loads the model the tests share: two queues, Sales with one waiting call c1, and three agents,
// of whom just Bo (Agent/2) is logged in, on extension 103. Ana (Agent/1) is the own agent and Cy
// (PJSIP/102) a static member. The last reply carries a queue list under another action;
// fullLoad() checks that Nope does not appear, so replies are told apart by their action and not
// by the keys they hold.
void TestCallCenterEvents::Load(bool full)
{
    m_manager->load({Reply("queues", {{"queues", QVariantList{QueueRecord("Sales", "600", {"Agent/1", "Agent/2", "PJSIP/102"},
                                                                            {QVariantMap{{"uid", "c1"}}}),
                                                                QueueRecord("Support", "601", {"Agent/2"})}}}),
                     Reply("agents", {{"midnight", kNow - 3600},
                                      {"agents", QVariantList{AgentRecord("Agent/1", "Ana"),
                                                              AgentRecord("Agent/2", "Bo", 1, "103"),
                                                              AgentRecord("PJSIP/102", "Cy")}}}),
                     Reply("agent_pause_reason_codes",
                           {{"reason_codes", QVariantList{QVariantMap{{"name", "Lunch"}}, QVariantMap{{"name", "Café"}}}}}),
                     Reply("cmd_unrelated", {{"queues", QVariantList{QueueRecord("Nope", "1", {})}}})},
                    full);
}

void TestCallCenterEvents::configActions_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QStringList>("actions");

    const QStringList all{"queues", "agents", "agent_pause_reason_codes"};
    QTest::newRow("agent, full") << int(EditionAgent) << true << all;
    QTest::newRow("supervisor, full") << int(EditionSupervisor) << true << all;
    QTest::newRow("agent, reload") << int(EditionAgent) << false << QStringList{"queues"};
    QTest::newRow("standard, full") << int(EditionOffice) << true << QStringList{"queues"};
}

void TestCallCenterEvents::configActions()
{
    QFETCH(int, edition);
    QFETCH(bool, full);
    QFETCH(QStringList, actions);
    gEdition = edition;
    QStringList names;
    for (const QVariant &action : m_manager->getConfigActions(full))
        names.append(action.toMap().value("action").toString());
    QCOMPARE(names, actions);
}

void TestCallCenterEvents::fullLoad()
{
    QSignalSpy lists(m_manager.get(), &CallCenterManager::agentsAndQueuesChanged);
    Load(true);
    QCOMPARE(m_manager->queues().size(), 2);
    QCOMPARE(m_manager->agents().size(), 3);
    QCOMPARE(m_manager->pauseReasons, (QStringList{"Lunch", "Café"}));
    // The midnight of the agents reply ends up in a static member of Agent, so it is shared by the
    // agent records and stays set after the test.
    QCOMPARE(Agent::tmpServerMidnight, kNow - 3600);
    QVERIFY(!m_manager->FindQueue("Nope"));
    // The agent role keeps no queue calls; a full load refreshes no view.
    QVERIFY(Sales()->calls.isEmpty());
    QCOMPARE(lists.count(), 0);
    QCOMPARE(m_manager->taveloAgent(), m_manager->FindAgent("Agent/1"));
    // Only the logged-in queue agent is in the extension table.
    QCOMPARE(m_manager->agentsByExtension().keys(), QStringList{"103"});

    // The standard roles keep queue names and numbers only.
    m_manager->doCleanup();
    // The role changes between doCleanup() and init(), so the second load runs wholly in the
    // standard role on the same manager.
    gEdition = EditionOffice;
    m_manager->init();
    Load(true);
    QCOMPARE(m_manager->queues().size(), 2);
    QVERIFY(m_manager->agents().isEmpty());
    QVERIFY(Sales()->members.isEmpty());
    QCOMPARE(Sales()->number, QStringLiteral("600"));
}

void TestCallCenterEvents::reloadKeepsUpdatesAndRemovesQueues()
{
    gEdition = EditionSupervisor;
    Load(true);
    Queue *sales = Sales();
    QCOMPARE(sales->calls.size(), 1);
    // Written straight into the queue, as a live update would leave it. The reload reply has no
    // "answered" key, so 12 must still be there afterwards.
    sales->answered = 12;
    QSignalSpy calls(m_manager.get(), &CallCenterManager::queueCallsChanged);
    QSignalSpy lists(m_manager.get(), &CallCenterManager::agentsAndQueuesChanged);

    // Support is no longer listed; Sales is re-read in place, calls and statistics kept.
    m_manager->load({Reply("queues", {{"queues", QVariantList{QVariantMap{{"name", "Sales"}, {"number", "700"},
                                                                          {"members", QStringList{"Agent/9"}},
                                                                          {"busy", 1}}}}})},
                    false);
    // Same address, not just an equal queue: code that holds a Queue pointer can go on using it
    // after a reload that still lists the queue.
    QCOMPARE(Sales(), sales);
    QCOMPARE(sales->number, QStringLiteral("700"));
    QCOMPARE(sales->members, QSet<QString>{"Agent/9"});
    QCOMPARE(sales->busy, 1);
    QCOMPARE(sales->calls.size(), 1);
    QCOMPARE(sales->answered, 12);
    QVERIFY(!m_manager->FindQueue("Support"));
    // Support had no calls, so removing it does not touch the queue-call list. Sales goes together
    // with c1 in the next reload, and then the signal comes once.
    QCOMPARE(calls.count(), 0);
    QCOMPARE(lists.count(), 1);
    QCOMPARE(lists.first().first().toBool(), true);

    // A queue with calls removed rebuilds the queue-call list; a reply without
    // the list removes every queue.
    m_manager->load({Reply("queues", {})}, false);
    QVERIFY(m_manager->queues().isEmpty());
    QCOMPARE(calls.count(), 1);
}

void TestCallCenterEvents::reloadViewsRebuiltBeforeQueuesFreed()
{
    gEdition = EditionSupervisor;
    Load(true);
    // A view that rebuilds from the model when told: it must see no queue the
    // reload removed, and the removed queue must still be alive while it rebuilds.
    QPointer<QObject> guard(m_manager.get());
    Queue *removed = m_manager->FindQueue("Support");
    QStringList seen;
    QString removedNameDuringRebuild;
    // The slot runs inside load(), directly at the point where the signal is sent, so what it sees
    // is the state in the middle of the reload.
    connect(m_manager.get(), &CallCenterManager::supervisorQueuesChanged, this, [&]() {
        for (const Queue *queue : m_manager->queues())
            seen.append(queue->name);
        removedNameDuringRebuild = removed->name; // ASan: would read freed memory
    });
    m_manager->load({Reply("queues", {{"queues", QVariantList{QueueRecord("Sales", "600", {})}}})}, false);
    // One entry also shows that the signal came once: a second rebuild would append Sales again.
    QCOMPARE(seen, QStringList{"Sales"});
    // Compares the copy made in the slot; the pointer itself must not be read here, since the
    // queue may be freed once load() has returned.
    QCOMPARE(removedNameDuringRebuild, QStringLiteral("Support"));
}

void TestCallCenterEvents::queries()
{
    Load(true);
    m_manager->AddQueue(new Queue(QueueRecord("alpha", "1", {"Agent/1"})));
    m_manager->AddQueue(new Queue(QueueRecord("Zeta", "2", {"Agent/2"})));
    QStringList sorted;
    for (const Queue *queue : m_manager->getQueuesSortedByName())
        sorted.append(queue->name);
    // Sorted by character code, so capitals come before small letters: Z (90) precedes a (97), and
    // Zeta stands before alpha.
    QCOMPARE(sorted, (QStringList{"Sales", "Support", "Zeta", "alpha"}));
    QStringList agents;
    for (const Agent *agent : m_manager->getAgentsSortedByName())
        agents.append(agent->name);
    QCOMPARE(agents, (QStringList{"Ana", "Bo", "Cy"}));

    QStringList own = m_manager->getQueuesForAgent("Agent/1");
    own.sort();
    QCOMPARE(own, (QStringList{"Sales", "alpha"}));
    QVERIFY(m_manager->getQueuesForAgent(QString()).isEmpty());
    QVERIFY(m_manager->getQueuesForAgent("agent/1").isEmpty());
    // A queue is ours when the own agent, Agent/1, is among its members: Sales lists it, Support
    // has Agent/2 alone.
    QVERIFY(m_manager->isOurQueue("Sales"));
    QVERIFY(!m_manager->isOurQueue("Support"));
    QVERIFY(!m_manager->isOurQueue("sales"));

    // A queue agent logged in on the extension first, else the static member.
    QCOMPARE(m_manager->findAgentByLoggedExt("102"), m_manager->FindAgent("PJSIP/102"));
    // Before this log-in 102 is matched through Cy's number, as the table holds just 103.
    // Afterwards the table has an entry for 102, and that one wins over the static member.
    m_manager->processEvent(Event("event_agent_logged_in", {{"id", "Agent/1"}, {"ext", "102"}, {"login_type", 1}}),
                            "event_agent_logged_in");
    QCOMPARE(m_manager->findAgentByLoggedExt("102"), m_manager->FindAgent("Agent/1"));
    QVERIFY(!m_manager->findAgentByLoggedExt(QString()));
    QVERIFY(!m_manager->findAgentByLoggedExt("999"));

    gEdition = EditionSupervisor;
    QVERIFY(!m_manager->isOurQueue("Sales"));
}

void TestCallCenterEvents::extensionTableFollowsLogins()
{
    Load(true);
    auto loggedIn = [this](const QString &id, const QString &ext) {
        m_manager->processEvent(Event("event_agent_logged_in", {{"id", id}, {"ext", ext}, {"login_type", 2}}),
                                "event_agent_logged_in");
    };
    Agent *ana = m_manager->FindAgent("Agent/1");
    Agent *bo = m_manager->FindAgent("Agent/2");

    // Logging in again on another extension leaves no entry under the old one.
    loggedIn("Agent/1", "201");
    loggedIn("Agent/1", "202");
    QVERIFY(!m_manager->findAgentByLoggedExt("201"));
    QCOMPARE(m_manager->findAgentByLoggedExt("202"), ana);

    // An empty extension updates the agent but not the table.
    loggedIn("Agent/2", QString());
    QCOMPARE(bo->login_type, qnpapi::AgentDynamic);
    QVERIFY(bo->ext.isEmpty());
    // Accepts two outcomes: Bo gone from the table, or his entry from the load still there under
    // 103. What it rules out is Bo being listed without the 103 entry, for instance under an empty
    // extension.
    QVERIFY(!m_manager->agentsByExtension().values().contains(bo) || m_manager->agentsByExtension().value("103") == bo);

    // Bo takes 202 over; Ana's late log-off must not remove Bo's entry.
    loggedIn("Agent/2", "202");
    QCOMPARE(m_manager->findAgentByLoggedExt("202"), bo);
    // Puts Ana's record back on 202, as if the takeover had not reached it. Her log-off then names
    // an extension whose entry belongs to Bo, so an entry may be dropped only when it points at
    // the agent logging off.
    ana->ext = QStringLiteral("202");
    m_manager->processEvent(Event("event_agent_logged_off", {{"id", "Agent/1"}}), "event_agent_logged_off");
    QCOMPARE(m_manager->findAgentByLoggedExt("202"), bo);
    QCOMPARE(ana->login_type, qnpapi::AgentLoggedOff);
    QVERIFY(!m_manager->agentsByExtension().values().contains(ana));
    // With Bo on 202 the entry from the load has to be gone too, whichever way the check after the
    // empty extension went.
    QVERIFY(!m_manager->agentsByExtension().contains("103"));
}

void TestCallCenterEvents::createdAgentReplacesRecordOfSameId()
{
    Load(true);
    QStringList removing;
    // A failing QVERIFY inside the lambda leaves just the lambda; the id is then not appended, and
    // the comparison of the removed ids fails as well.
    connect(m_manager.get(), &CallCenterManager::agentRemoving, this, [&](const QString &id) {
        // The old record is still in the table while its rows go.
        QVERIFY(m_manager->FindAgent(id));
        removing.append(id);
    });
    QSignalSpy created(m_manager.get(), &CallCenterManager::agentCreated);
    m_manager->processEvent(Event("event_agent_created", AgentRecord("Agent/2", "Bo Renamed", 1, "104")),
                            "event_agent_created");
    QCOMPARE(removing, QStringList{"Agent/2"});
    QCOMPARE(created.count(), 1);
    // Looked up after the event, because the old record has been replaced and a pointer to it
    // would no longer hold.
    Agent *bo = m_manager->FindAgent("Agent/2");
    QCOMPARE(bo->name, QStringLiteral("Bo Renamed"));
    QCOMPARE(m_manager->agents().size(), 3);
    // The old record's extension entry is gone, the new one is in.
    QVERIFY(!m_manager->findAgentByLoggedExt("103"));
    QCOMPARE(m_manager->findAgentByLoggedExt("104"), bo);
}

void TestCallCenterEvents::removedAgentLeavesNoEntry()
{
    Load(true);
    QSignalSpy removing(m_manager.get(), &CallCenterManager::agentRemoving);
    QSignalSpy removed(m_manager.get(), &CallCenterManager::agentRemoved);
    // Bo logged in on 103 and also under a second extension a missed log-off left.
    m_manager->processEvent(Event("event_agent_logged_in", {{"id", "Agent/2"}, {"ext", "105"}, {"login_type", 1}}),
                            "event_agent_logged_in");
    // Bo is the one queue agent logged in, so once he is removed the table must be empty; an entry
    // left behind would point to an agent that is gone.
    m_manager->processEvent(Event("event_agent_removed", {{"id", "Agent/2"}}), "event_agent_removed");
    QVERIFY(!m_manager->FindAgent("Agent/2"));
    QVERIFY(!m_manager->findAgentByLoggedExt("103"));
    QVERIFY(!m_manager->findAgentByLoggedExt("105"));
    QVERIFY(m_manager->agentsByExtension().isEmpty());
    QCOMPARE(removing.count(), 1);

    // An unknown id still reaches the panel, which drops a row it may have.
    m_manager->processEvent(Event("event_agent_removed", {{"id", "Agent/77"}}), "event_agent_removed");
    QCOMPARE(removing.count(), 2);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.last().first().toString(), QStringLiteral("Agent/77"));
}

void TestCallCenterEvents::agentEvents_data()
{
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<QString>("agentId");
    // ownInfo says whether ownAgentInfoChanged is expected; check holds the agent's state as text,
    // and its first word picks the fields that agentEvents() puts together.
    QTest::addColumn<bool>("ownInfo");
    QTest::addColumn<QString>("check");

    QTest::newRow("own log-in") << Event("event_agent_logged_in", {{"id", "Agent/1"}, {"ext", "101"}, {"login_type", 1}})
                                << "Agent/1" << true << "login_type=1 ext=101";
    QTest::newRow("other log-off") << Event("event_agent_logged_off", {{"id", "Agent/2"}}) << "Agent/2" << false
                                   << "login_type=0 ext=";
    QTest::newRow("own pause")
        << Event("event_agent_status", {{"id", "Agent/1"}, {"status", 2}, {"paused", 1}, {"pausereason", "Lunch"}})
        << "Agent/1" << true << "paused=1 reason=Lunch status=2";
    // An event without a "paused" key reads as not paused, which Ana already was. Her row is
    // refreshed for the new status, but ownAgentInfoChanged stays quiet because the pause did not
    // change.
    QTest::newRow("own status, pause unchanged")
        << Event("event_agent_status", {{"id", "Agent/1"}, {"status", 3}}) << "Agent/1" << false
        << "paused=0 reason= status=3";
    QTest::newRow("name") << Event("event_agent_name_changed", {{"id", "PJSIP/102"}, {"newname", "Cyril"}})
                          << "PJSIP/102" << false << "name=Cyril";
}

void TestCallCenterEvents::agentEvents()
{
    QFETCH(QVariantMap, event);
    QFETCH(QString, agentId);
    QFETCH(bool, ownInfo);
    QFETCH(QString, check);
    Load(true);
    QSignalSpy rows(m_manager.get(), &CallCenterManager::agentChanged);
    QSignalSpy strip(m_manager.get(), &CallCenterManager::ownAgentInfoChanged);
    m_manager->processEvent(event, event.value("event").toString());
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.first().first().toString(), agentId);
    QCOMPARE(strip.count(), ownInfo ? 1 : 0);

    const Agent *agent = m_manager->FindAgent(agentId);
    QString state;
    if (check.startsWith("login_type"))
        state = QStringLiteral("login_type=%1 ext=%2").arg(int(agent->login_type)).arg(agent->ext);
    else if (check.startsWith("paused"))
        state = QStringLiteral("paused=%1 reason=%2 status=%3").arg(int(agent->paused)).arg(agent->pausereason).arg(int(agent->status));
    else
        state = QStringLiteral("name=%1").arg(agent->name);
    QCOMPARE(state, check);

    // Unknown agents change nothing and refresh nothing.
    QVariantMap unknown = event;
    unknown.insert("id", "Agent/404");
    m_manager->processEvent(unknown, unknown.value("event").toString());
    QCOMPARE(rows.count(), 1);
}

void TestCallCenterEvents::eventsByRole_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<int>("salesCalls");
    QTest::addColumn<int>("salesWaiting");

    // Joining makes 2 calls for the supervisor, c1 from the load and n1. The waiting count stays
    // 0, since it comes from event_queue_status and not from counting calls.
    const QVariantMap join = Event("event_queue_call_join", {{"queue", "Sales"}, {"uid", "n1"}, {"callerid", "555"}});
    const QVariantMap status = Event("event_queue_status", {{"name", "Sales"}, {"waiting", 4}});
    QTest::newRow("supervisor: call joins") << int(EditionSupervisor) << join << 2 << 0;
    QTest::newRow("agent: queue calls ignored") << int(EditionAgent) << join << 0 << 0;
    QTest::newRow("agent: queue status") << int(EditionAgent) << status << 0 << 4;
    QTest::newRow("standard: nothing") << int(EditionOffice) << status << 0 << 0;
    // The 1 is c1 from the load; the event in capitals matches no known name, so waiting stays 0.
    QTest::newRow("name is case-sensitive") << int(EditionSupervisor)
                                            << Event("EVENT_QUEUE_STATUS", {{"name", "Sales"}, {"waiting", 4}}) << 1 << 0;
}

void TestCallCenterEvents::eventsByRole()
{
    QFETCH(int, edition);
    QFETCH(QVariantMap, event);
    QFETCH(int, salesCalls);
    QFETCH(int, salesWaiting);
    // The model is loaded in a call-centre role; the event comes in the tested one.
    gEdition = edition == EditionOffice ? EditionAgent : edition;
    Load(true);
    gEdition = edition;
    m_manager->processEvent(event, event.value("event").toString());
    QCOMPARE(Sales()->calls.size(), salesCalls);
    QCOMPARE(Sales()->waiting, salesWaiting);
}

void TestCallCenterEvents::queueCallEvents()
{
    gEdition = EditionSupervisor;
    Load(true);
    QSignalSpy added(m_manager.get(), &CallCenterManager::queueCallAdded);
    QSignalSpy answered(m_manager.get(), &CallCenterManager::queueCallAnswered);
    QStringList removing;
    connect(m_manager.get(), &CallCenterManager::queueCallRemoving, this,
            [&](Queue::Call *call) { removing.append(call->uid); }); // alive while the view drops it

    m_now += 10;
    m_manager->processEvent(Event("event_queue_call_join", {{"queue", "Sales"}, {"uid", "n1"}, {"callerid", "555"}}),
                            "event_queue_call_join");
    m_manager->processEvent(Event("event_queue_call_join", {{"queue", "Nowhere"}, {"uid", "n2"}}), "event_queue_call_join");
    QCOMPARE(added.count(), 1);
    Queue::Call *call = Sales()->findCall("n1");
    QVERIFY(call);
    QCOMPARE(call->time, m_now);
    QCOMPARE(call->queue, QStringLiteral("Sales"));
    // c1 waits in front, so n1 gets place 2. Answering c1 gives it position 0, and n1 moves up to
    // 1 without an event of its own.
    QCOMPARE(call->position, 2);

    m_now += 5;
    m_manager->processEvent(Event("event_queue_call_answer", {{"queue", "Sales"}, {"uid", "c1"}, {"agent", "Agent/2"}}),
                            "event_queue_call_answer");
    QCOMPARE(answered.count(), 1);
    QCOMPARE(Sales()->findCall("c1")->agent, QStringLiteral("Agent/2"));
    QCOMPARE(Sales()->findCall("c1")->position, 0);
    QCOMPARE(call->position, 1);
    QCOMPARE(m_manager->FindAgent("Agent/2")->talkStart, m_now);

    // An answer for a call the model does not know still starts the talk time.
    m_now += 5;
    m_manager->processEvent(Event("event_queue_call_answer", {{"queue", "Sales"}, {"uid", "zz"}, {"agent", "Agent/1"}}),
                            "event_queue_call_answer");
    // Still 1: there is no call zz to report, even though Ana's talk time starts.
    QCOMPARE(answered.count(), 1);
    QCOMPARE(m_manager->FindAgent("Agent/1")->talkStart, m_now);

    // This event names neither queue nor call; the agent id is enough to close the talk. The
    // reported 42 seconds count, although by the clock just 5 have passed since the answer.
    m_manager->processEvent(Event("event_queue_call_complete", {{"agent", "Agent/2"}, {"talktime", 42}}),
                            "event_queue_call_complete");
    QCOMPARE(m_manager->FindAgent("Agent/2")->totalTalkTime, 42u);
    // The call stays listed until it leaves.
    QVERIFY(Sales()->findCall("c1"));
    m_manager->processEvent(Event("event_queue_call_leave", {{"queue", "Sales"}, {"uid", "c1"}}), "event_queue_call_leave");
    m_manager->processEvent(Event("event_queue_call_leave", {{"queue", "Sales"}, {"uid", "c1"}}), "event_queue_call_leave");
    QCOMPARE(removing, QStringList{"c1"});
    QVERIFY(!Sales()->findCall("c1"));
}

void TestCallCenterEvents::changedStatistics_data()
{
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("alerts");

    // The value is the new count, not a difference: 10 from the statistics becomes 12, not 22.
    QTest::newRow("answered") << Event("event_changed_stats", {{"queueName", "Sales"}, {"field", "answered"}, {"value", 12}})
                              << "answered=12 sl20=0 sl30=0" << 0;
    // The text before the colon does not matter, the 20 after it is the service-level step. Step
    // 20 gets 9 and the higher steps go up by 1, so step 30 reads 1. The level is then 9 of 10
    // answered, 90 %, below the threshold of 95: one alert.
    QTest::newRow("service level step")
        << Event("event_changed_stats", {{"queueName", "Sales"}, {"field", "anything:20"}, {"value", 9}})
        << "answered=10 sl20=9 sl30=1" << 1;
    QTest::newRow("unknown queue")
        << Event("event_changed_stats", {{"queueName", "Nope"}, {"field", "answered"}, {"value", 12}})
        << "answered=10 sl20=0 sl30=0" << 0;
    QTest::newRow("agent counter")
        << Event("event_changed_stats", {{"agentId", "Agent/2"}, {"field", "agent_loginCount"}, {"value", 3}})
        << "answered=10 sl20=0 sl30=0 logins=3" << 0;
}

void TestCallCenterEvents::changedStatistics()
{
    QFETCH(QVariantMap, event);
    QFETCH(QString, expected);
    QFETCH(int, alerts);
    gEdition = EditionSupervisor;
    Load(true);
    // Set before the statistics come in: 10 of 10 within 20 seconds is 100 %, so loading them
    // leaves no alert active, and the event can raise one.
    SupervisorSettingsManager::ServiceLevel = 20;
    SupervisorSettingsManager::ServiceLevelAlert = 95;
    m_manager->LoadStatistics({{"stats", QVariantMap{{"queue:Sales:answered", 10}, {"queue:Sales:sl:20", 10}}}});
    // Empties the steps, so that the values after the event show what the event alone did.
    Sales()->serviceLevels.clear();
    QSignalSpy raised(m_manager.get(), &CallCenterManager::supervisorAlertRaised);
    m_manager->processEvent(event, "event_changed_stats");
    QString state = QStringLiteral("answered=%1 sl20=%2 sl30=%3")
                        .arg(Sales()->answered)
                        .arg(Sales()->serviceLevels.value(20))
                        .arg(Sales()->serviceLevels.value(30));
    if (expected.contains("logins"))
        state += QStringLiteral(" logins=%1").arg(m_manager->FindAgent("Agent/2")->loginCount);
    QCOMPARE(state, expected);
    QCOMPARE(raised.count(), alerts);
}

void TestCallCenterEvents::statisticsKeyGrammar_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("daily field") << "queue:Sales:total" << "total=9 sl20=0 sl30=0 calls=0";
    // With four parts the last one is a service-level step and the third is not looked at. One
    // entry is set: step 30 stays 0, unlike the live event, which also raises the higher steps.
    QTest::newRow("four parts: one entry") << "queue:Sales:any:20" << "total=0 sl20=9 sl30=0 calls=0";
    QTest::newRow("five parts: the field form") << "queue:Sales:total:20:x" << "total=9 sl20=0 sl30=0 calls=0";
    QTest::newRow("two parts skipped") << "queue:Sales" << "total=0 sl20=0 sl30=0 calls=0";
    // Agent keys have the field first and the id second, the other way round from queue keys.
    QTest::newRow("agent counter") << "agent_answeredCallsCount:Agent/1" << "total=0 sl20=0 sl30=0 calls=9";
    QTest::newRow("agent counter without id") << "agent_loginCount" << "total=0 sl20=0 sl30=0 calls=0";
    QTest::newRow("unknown kind") << "queues:Sales:total" << "total=0 sl20=0 sl30=0 calls=0";
}

void TestCallCenterEvents::statisticsKeyGrammar()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    gEdition = EditionSupervisor;
    Load(true);
    QSignalSpy points(m_manager.get(), &CallCenterManager::chartPoint);
    // The graph key comes along in each row: one chart point must arrive whatever happens to the
    // other key.
    m_manager->LoadStatistics({{"stats", QVariantMap{{key, 9}, {"graph_stats:answered:10:30", 4}}}});
    QVERIFY(m_manager->statsLoaded);
    const QString state = QStringLiteral("total=%1 sl20=%2 sl30=%3 calls=%4")
                              .arg(Sales()->total)
                              .arg(Sales()->serviceLevels.value(20))
                              .arg(Sales()->serviceLevels.value(30))
                              .arg(m_manager->FindAgent("Agent/1")->numberOfCalls);
    QCOMPARE(state, expected);
    QCOMPARE(points.count(), 1);
    QCOMPARE(points.first().at(0).toString(), QStringLiteral("answered"));
    QCOMPARE(points.first().at(1).toString(), QStringLiteral("10"));

    // Outside the supervisor role nothing is loaded.
    m_manager->statsLoaded = false;
    gEdition = EditionAgent;
    m_manager->LoadStatistics({{"stats", QVariantMap{{"queue:Sales:total", 1}}}});
    QVERIFY(!m_manager->statsLoaded);
}

void TestCallCenterEvents::resetStatistics()
{
    gEdition = EditionSupervisor;
    Load(true);
    // init() left ServiceLevel at 10, so the level is 2 of 10 answered, 20 %. That is below 50,
    // and the load itself already sets the alert flag.
    SupervisorSettingsManager::ServiceLevelAlert = 50;
    m_manager->LoadStatistics({{"stats", QVariantMap{{"queue:Sales:answered", 10}, {"queue:Sales:sl:10", 2},
                                                     {"agent_loginCount:Agent/2", 4}}}});
    QVERIFY(Sales()->serviceLevelAlertActive);
    Agent *bo = m_manager->FindAgent("Agent/2");
    m_now += 100;
    m_manager->processEvent(Event("event_reset_stats"), "event_reset_stats");
    QCOMPARE(Sales()->answered, 0);
    QVERIFY(Sales()->serviceLevels.isEmpty());
    QCOMPARE(bo->loginCount, 0);
    // Bo is still logged in, so his running period starts again at the reset instead of at kNow -
    // 60.
    QCOMPARE(bo->loginTime, m_now);
    // Re-evaluated on the zeroed figures: no answered calls is a level of 100.
    QVERIFY(!Sales()->serviceLevelAlertActive);
}

// The class carries Q_OBJECT inside a .cpp, so the moc output has to be included after it; without
// that the meta-object code would be missing at link time.
TAVELO_TEST_MAIN(TestCallCenterEvents)
#include "tst_callcenterevents.moc"

/*
 * Drives a client session against a simulated PBX and checks what call and conference events do to
 * the server's records, the phone's call list and the signals sent to the views. A test logs in
 * through LogIn(), sends events one at a time through Push(), and then reads the resulting state
 * from the server, gPhone and the fixture's recorded signals. Replies and accounts that login
 * depends on are set on the simulator before LogIn(), while agents may be added before or after
 * it. Setup and teardown rebuild the simulator, fixture and handler around each test, and reset
 * the globals that the tests change.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/devcall.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/fakecallmodelwindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <memory>

using testkit::PbxSimulator;

namespace {

QVariantMap pbxEvent(const QString &name, const QVariantMap &keys = {})
{
    // The type and event keys go in last, so an entry of the same name in keys is overwritten and
    // the map is sent as the named event.
    QVariantMap map = keys;
    map.insert(QStringLiteral("type"), QStringLiteral("event"));
    map.insert(QStringLiteral("event"), name);
    return map;
}

/// A call map: uid, number, pbx_user and the rest merged in.
QVariantMap callMap(const QString &uid, const QString &number, int pbxUser, const QVariantMap &more = {})
{
    // Defaults describe a ringing internal call. The SIP id is derived from the uid, so
    // callMap("u1", ...) carries "u1-sip" and two calls with different uids differ there too.
    QVariantMap map{{"uid", uid},   {"number", number}, {"pbx_user", pbxUser}, {"ctype", 1},
                    {"state", 1},   {"time", 1700000000}, {"sip_call_id", uid + "-sip"}};
    // Inserting over an existing key replaces its value, so more can override a default: passing
    // {"state", 3} turns the state 1 above into 3.
    for (auto it = more.begin(); it != more.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Keeps the order of the list, so a comparison with {"800", "801", "9100"} checks the order of the
// conferences as well as their presence.
QStringList conferenceNumbers(const QList<AstConf *> &conferences)
{
    QStringList numbers;
    for (const AstConf *conf : conferences)
        numbers << conf->number;
    return numbers;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a data-driven one. A slot named with the suffix _data only supplies rows for the
// slot without it. LogIn() and Push() are not slots, so they are not run as tests.
class TestCallEvents final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ownCallsReachThePhone();
    void repeatedStartUpdatesKnownRecord_data();
    void repeatedStartUpdatesKnownRecord();
    void unknownIdsDoNothing_data();
    void unknownIdsDoNothing();
    void recordingStatus();
    void answeredElsewhereMarksFirstCall();
    void answeredElsewhereSetBeforeCallEnds_data();
    void answeredElsewhereSetBeforeCallEnds();
    void supervisorAgentsAndTrunkLists();
    void otherRolesSkipSupervisorViews_data();
    void otherRolesSkipSupervisorViews();
    void snapshotAtLogin();
    void roomConference();
    void dynamicConference();
    void logOutFreesCallsAndConferences();
    void simulatedDeskPhoneCalls();

private:
    /// Logs in as alice (extension 101) in this role and waits for the contacts page.
    bool LogIn(int edition);
    /// Pushes one event and waits until the session has processed it.
    bool Push(const QString &name, const QVariantMap &keys = {});

    std::unique_ptr<PbxSimulator> m_sim;
    std::unique_ptr<ServerFixture> m_fx;
    /// The agent ids of the agents whose call the supervisor views were told to redraw, in order.
    QStringList AgentCallUpdates() const;
    /// The PBX calls the supervisor views were given (added, not removed since).
    QList<AstCall *> ListedCalls() const;
    std::unique_ptr<CallEventHandler> m_handler;
    // One test object serves the whole run, so this recorder outlives a single test and init() has
    // to empty its notices. The handler is given its address there and is destroyed in cleanup().
    testkit::RecordingCallNotifier m_notifier;
};

QStringList TestCallEvents::AgentCallUpdates() const
{
    // Reads the id through the recorded pointer, so the agents named in the recorded signals must
    // still exist when this is called.
    QStringList ids;
    for (const auto &emission : m_fx->announced->Of(QStringLiteral("agentCallChanged")))
        ids << emission.arguments.at(0).value<Agent *>()->id;
    return ids;
}

QList<AstCall *> TestCallEvents::ListedCalls() const
{
    // Collects the added calls in order of arrival and then takes out those announced as removed.
    // The pointers are only compared, not followed, so the result can be read after the records
    // themselves have been freed.
    QList<AstCall *> listed;
    for (const auto &emission : m_fx->announced->Of(QStringLiteral("pbxCallAdded")))
        listed << emission.arguments.at(0).value<AstCall *>();
    for (const auto &emission : m_fx->announced->Of(QStringLiteral("pbxCallRemoved")))
        listed.removeAll(emission.arguments.at(0).value<AstCall *>());
    return listed;
}

void TestCallEvents::init()
{
    // Signal spies copy arguments into QVariants, which needs the pointer type to be known to Qt's
    // meta-type system by the name used in the signal.
    qRegisterMetaType<Call *>("Call*");
    // Drops settings written by an earlier test, such as the join notification that
    // roomConference() turns on, so the tests do not depend on their order.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    g_LoginProfile = QStringLiteral("profiles/test");
    gEdition = EditionOffice;
    qnpapi::init();
    // The fixture comes first, then the handler, then the simulator. cleanup() takes them down in
    // the reverse order.
    m_fx = std::make_unique<ServerFixture>();
    m_handler = std::make_unique<CallEventHandler>();
    m_notifier.notices.clear();
    m_handler->SetNotifier(&m_notifier);
    m_sim = std::make_unique<PbxSimulator>();
}

void TestCallEvents::cleanup()
{
    m_sim.reset();
    m_handler.reset();
    // The handler has just been destroyed, so the global pointer is cleared before the fixture is
    // torn down.
    g_CallEventHandler = nullptr;
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
}

bool TestCallEvents::LogIn(int edition)
{
    gEdition = edition;
    // A port of 0 means the simulator is not running yet. Tests that must set replies or accounts
    // before login start it themselves, and it is then used as it is.
    if (m_sim->port() == 0 && !m_sim->Start())
        return false;
    m_sim->ConfigureClient();
    m_fx->windows->SetLoginInProgress(true);
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"),
                          QStringLiteral("alice-pw"), QString());
    QElapsedTimer timer;
    timer.start();
    // Login runs through the event loop, so the wait has to keep processing events. It gives up
    // after 20 seconds, and the return value then reports the failure.
    while (!m_fx->windows->IsLoggedIn() && timer.elapsed() < 20000)
        QTest::qWait(20);
    // Being logged in is not enough: the session must also have taken extension 101 as its user
    // name, because the tests rely on calls with number 101 being the user's own.
    return m_fx->windows->IsLoggedIn() && m_fx->server->GetUsername(false) == QLatin1String("101");
}

bool TestCallEvents::Push(const QString &name, const QVariantMap &keys)
{
    // The counter is read before the event is sent, so processing cannot slip in between
    // unnoticed. For example, with 4 events processed so far, the loop ends when the counter moves
    // and the result is true only at 5. A timeout leaves it at 4 and two events handled in one
    // wait give 6, and both return false.
    const int before = m_fx->server->ProcessedEventCount();
    m_sim->PushEvent(pbxEvent(name, keys));
    QElapsedTimer timer;
    timer.start();
    while (m_fx->server->ProcessedEventCount() == before && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(5);
    return m_fx->server->ProcessedEventCount() == before + 1;
}

// ---------------------------------------------------------------------------

void TestCallEvents::ownCallsReachThePhone()
{
    QVERIFY(LogIn(EditionOffice));
    Server &server = *m_fx->server;
    QSignalSpy started(gPhone, &Phone::newCallStarted);
    QSignalSpy finished(gPhone, &Phone::callFinished);

    QVERIFY(Push("event_call_started", callMap("u1", "101", 1, {{"connectedNum", "102"}})));
    AstCall *own = server.FindCall(QStringLiteral("u1"));
    QVERIFY(own);
    QVERIFY(own->own);
    QCOMPARE(started.count(), 1);
    QCOMPARE(gPhone->callList().size(), 1);
    Call *call = gPhone->callList().first();
    QCOMPARE(call->getAstUid(), QStringLiteral("u1"));
    // The two objects point at each other: the Call holds the PBX uid, and the PBX record holds
    // the Call's own uid. Later events find the Call through this link.
    QCOMPARE(own->callUid, call->uid);
    QCOMPARE(call->state, 1);

    // Another user's channel is kept but never handed over.
    QVERIFY(Push("event_call_started", callMap("u2", "102", 1)));
    AstCall *other = server.FindCall(QStringLiteral("u2"));
    QVERIFY(other);
    // Both channels carry pbx_user 1, so that key does not decide ownership here. The number does:
    // 101 is the logged-in extension and 102 is not.
    QVERIFY(!other->own);
    QCOMPARE(gPhone->callList().size(), 1);

    // Updates of the own channel make the Call re-read it.
    QSignalSpy updates(call, &Call::callUpdated);
    QVERIFY(Push("event_call_connected", callMap("u1", "101", 1, {{"state", 3}, {"connectedNum", "102"}})));
    // The state sent by the PBX is not stored as it is: 3 in the event becomes 5 in the record and
    // in the Call, while the 1 of the start event stayed 1.
    QCOMPARE(own->state, 5);
    QVERIFY(own->answered);
    QCOMPARE(call->state, 5);
    QCOMPARE(updates.count(), 1);
    QVERIFY(Push("event_call_updated", callMap("u2", "102", 1, {{"connectedNum", "105"}})));
    QCOMPARE(other->connectedNum, QStringLiteral("105"));
    // Still 1 from the connected event: the update of u2 changed its record but did not reach this
    // Call.
    QCOMPARE(updates.count(), 1);

    // The finished own channel ends the Call; the other one leaves the table only.
    QVERIFY(Push("event_call_finished", {{"uid", "u1"}}));
    QVERIFY(!server.FindCall(QStringLiteral("u1")));
    QCOMPARE(finished.count(), 1);
    QVERIFY(gPhone->callList().isEmpty());
    QVERIFY(Push("event_call_finished", {{"uid", "u2"}}));
    QVERIFY(!server.FindCall(QStringLiteral("u2")));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 1);
}

void TestCallEvents::repeatedStartUpdatesKnownRecord_data()
{
    QTest::addColumn<bool>("fromSnapshot");
    QTest::newRow("second call-started event") << false;
    QTest::newRow("snapshot listing the call twice") << true;
}

void TestCallEvents::repeatedStartUpdatesKnownRecord()
{
    QFETCH(bool, fromSnapshot);
    const QVariantMap first = callMap("u1", "101", 1, {{"connectedNum", "102"}});
    // Differs from first in both the connected number and the state, so the checks below can tell
    // whether the later map was the one that took effect.
    const QVariantMap second = callMap("u1", "101", 1, {{"connectedNum", "103"}, {"state", 3}});

    if (fromSnapshot) {
        QVERIFY(m_sim->Start());
        // The session reads cmd_calls during login, so the reply has to be in place before
        // LogIn(). Both maps have the uid u1.
        m_sim->SetReply("cmd_calls", {{"calls", QVariantList{first, second}}});
        QVERIFY(LogIn(EditionOffice));
    } else {
        QVERIFY(LogIn(EditionOffice));
        QVERIFY(Push("event_call_started", first));
    }
    Server &server = *m_fx->server;
    // value(0) gives null for an empty list, so a missing Call fails the check below instead of
    // reading out of range. QPointer turns null when the Call is deleted, which the end of this
    // test relies on.
    QPointer<Call> call = gPhone->callList().value(0);
    QVERIFY(call);
    AstCall *record = server.FindCall(QStringLiteral("u1"));
    QVERIFY(record);

    // In the snapshot row both maps were already applied during login, so only the event row still
    // has to send the second one.
    if (!fromSnapshot)
        QVERIFY(Push("event_call_started", second));

    // One record, updated in place, and one Call that follows it.
    QCOMPARE(server.FindCall(QStringLiteral("u1")), record);
    QCOMPARE(record->connectedNum, QStringLiteral("103"));
    QCOMPARE(record->state, 5);
    QCOMPARE(gPhone->callList().size(), 1);
    QCOMPARE(gPhone->callList().first(), call.data());
    QCOMPARE(call->state, 5);

    // The one finished event ends everything: nothing stays attached to the phone.
    QVERIFY(Push("event_call_finished", {{"uid", "u1"}}));
    QVERIFY(!server.FindCall(QStringLiteral("u1")));
    QVERIFY(call.isNull());
    QVERIFY(gPhone->callList().isEmpty());
}

void TestCallEvents::unknownIdsDoNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("keys");
    // How many times the conference list is expected to be announced as changed, even though no
    // record changes.
    QTest::addColumn<int>("conferenceRefreshes");

    // One map serves the four call events. Its state and answered-elsewhere values would leave
    // visible traces if an event were applied to the wrong call.
    const QVariantMap unknownCall{{"uid", "nope"}, {"state", 3}, {"answered-elsewhere", 1}};
    QTest::newRow("updated") << "event_call_updated" << unknownCall << 0;
    QTest::newRow("connected") << "event_call_connected" << unknownCall << 0;
    QTest::newRow("record status") << "event_call_record_status" << unknownCall << 0;
    QTest::newRow("finished") << "event_call_finished" << unknownCall << 0;
    const QVariantMap unknownConf{{"uid", "nope"}, {"participant_uid", "p1"}, {"num", "201"}, {"talking", "on"},
                                  {"mute", 1}};
    // Finished, joined and left events ask for one refresh of the list without checking that the
    // conference was found. Talking and mute events ask for none, so their rows expect 0.
    QTest::newRow("conf finished") << "event_conf_finished" << unknownConf << 1;
    QTest::newRow("conf join") << "event_conf_join" << unknownConf << 1;
    QTest::newRow("conf leave") << "event_conf_leave" << unknownConf << 1;
    QTest::newRow("conf talking") << "event_conf_talking" << unknownConf << 0;
    QTest::newRow("conf mute") << "event_conf_mute" << unknownConf << 0;
    // Only a conference flagged as dynamic gets a new record from a start event. Number 999
    // matches no room and the flag is 0, so nothing is created.
    QTest::newRow("conf started, no dynamic flag, unknown room")
        << "event_conf_started" << QVariantMap{{"uid", "c9"}, {"number", "999"}, {"dynamic_conf", 0}} << 1;
    // An empty map has no uid, so the id reads as empty. A room without a running conference also
    // has an empty id, as roomConference() shows, so this row guards against the empty id matching
    // something it should leave alone.
    QTest::newRow("conf finished with empty id") << "event_conf_finished" << QVariantMap() << 1;
}

void TestCallEvents::unknownIdsDoNothing()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, keys);
    QFETCH(int, conferenceRefreshes);

    QVERIFY(LogIn(EditionSupervisor));
    Server &server = *m_fx->server;
    QVERIFY(Push("event_call_started", callMap("u1", "101", 1)));
    QVERIFY(Push("event_conf_started", {{"uid", "c1"}, {"number", "800"}}));
    QVERIFY(Push("event_conf_join", {{"uid", "c1"}, {"participant_uid", "p1"}, {"num", "201"}, {"name", "Ann"}}));
    // The setup events above have caused refreshes and notices of their own, so the baselines are
    // taken after them and the checks compare only what the tested event adds.
    const int refreshes = m_fx->announced->Count("conferencesChanged");
    const QStringList notices = m_notifier.notices;
    const QList<AstConf *> conferences = server.GetConferences(true);
    AstConf *room = server.findAstConfByUid(QStringLiteral("c1"));
    QVERIFY(room);
    QSignalSpy participants(room, &AstConf::participantsUpdated);
    QSignalSpy talk(room, &AstConf::talkStatus);
    Call *call = gPhone->callList().value(0);
    QVERIFY(call);
    QSignalSpy recording(call, &Call::recordingStateChanged);

    QVERIFY(Push(name, keys));

    QCOMPARE(m_fx->announced->Count("conferencesChanged"), refreshes + conferenceRefreshes);
    // Compares pointers, so the same records must be there in the same order. A record that was
    // freed and created again would normally show up as a difference.
    QCOMPARE(server.GetConferences(true), conferences);
    QCOMPARE(room->id, QStringLiteral("c1"));
    QCOMPARE(room->participants.size(), 1);
    QCOMPARE(participants.count(), 0);
    QCOMPARE(talk.count(), 0);
    QCOMPARE(recording.count(), 0);
    QCOMPARE(m_notifier.notices, notices);
    AstCall *known = server.FindCall(QStringLiteral("u1"));
    QVERIFY(known);
    // The unknown event carries state 3, which would show here as 5 if it had been applied to u1.
    QCOMPARE(known->state, 1);
    QCOMPARE(gPhone->callList().size(), 1);
    QVERIFY(!call->answeredElsewhere);
    QVERIFY(!server.FindCall(QStringLiteral("nope")));
}

void TestCallEvents::recordingStatus()
{
    // Lets the spy store the enum argument, which is read back below with value<>().
    qRegisterMetaType<qnpapi::RecordingState>("qnpapi::RecordingState");
    QVERIFY(LogIn(EditionOffice));
    Server &server = *m_fx->server;
    QVERIFY(Push("event_call_started", callMap("u1", "101", 1, {{"callrecord", 0}})));
    QVERIFY(Push("event_call_started", callMap("u2", "102", 1, {{"callrecord", 0}})));
    Call *call = gPhone->callList().value(0);
    QVERIFY(call);
    QSignalSpy recording(call, &Call::recordingStateChanged);
    // The changes follow the user's own recording command, so they are announced.
    m_notifier.notices.clear();
    // The timestamp is a static member, so it applies to the whole process. It is put back to 0 at
    // the end of the test so that later tests do not start with a recent user command.
    Call::CallRecordingUserActionTimestamp = uint(QDateTime::currentSecsSinceEpoch());

    QVERIFY(Push("event_call_record_status", {{"uid", "u1"}, {"state", 1}}));
    QCOMPARE(server.FindCall(QStringLiteral("u1"))->callRecord, 1);
    QCOMPARE(call->getRecordState(), 1);
    QCOMPARE(recording.count(), 1);
    QCOMPARE(recording.at(0).at(0).value<qnpapi::RecordingState>(), qnpapi::Recording);
    const QString recordingOn = QStringLiteral("tray|Call is being recorded|Vantory||10000|1");
    QCOMPARE(m_notifier.notices, QStringList{recordingOn});

    QVERIFY(Push("event_call_record_status", {{"uid", "u1"}, {"state", 2}}));
    QCOMPARE(recording.count(), 2);
    QCOMPARE(recording.at(1).at(0).value<qnpapi::RecordingState>(), qnpapi::RecordingPaused);

    // A channel without a Call in the phone only changes its record.
    QVERIFY(Push("event_call_record_status", {{"uid", "u2"}, {"state", 1}}));
    QCOMPARE(server.FindCall(QStringLiteral("u2"))->callRecord, 1);
    QCOMPARE(recording.count(), 2);
    // Two notices in total, one for each event of u1. The event of u2 in between added none.
    QCOMPARE(m_notifier.notices,
             (QStringList{recordingOn, QStringLiteral("tray|Call recording paused|Vantory||10000|1")}));
    Call::CallRecordingUserActionTimestamp = 0;
}

void TestCallEvents::answeredElsewhereMarksFirstCall()
{
    QVERIFY(LogIn(EditionOffice));
    // Two calls that kept the PBX id "u9" (their softphone legs stay).
    SIPCall legA(1, true, 2);
    SIPCall legB(2, true, 2);
    // These Calls come from the softphone side and get their PBX id by hand below, so no PBX
    // record is tied to them when the u9 start event arrives.
    gPhone->newDevCall(&legA);
    gPhone->newDevCall(&legB);
    QCOMPARE(gPhone->callList().size(), 2);
    Call *first = gPhone->callList().at(0);
    Call *second = gPhone->callList().at(1);
    first->astUid = QStringLiteral("u9");
    second->astUid = QStringLiteral("u9");

    QVERIFY(Push("event_call_started", callMap("u9", "101", 1)));
    // The start event adds a Call of its own although two Calls already carry the id u9, so three
    // share it from here on.
    QCOMPARE(gPhone->callList().size(), 3);
    Call *third = gPhone->callList().at(2);
    // Starts as true so that the check below also fails if the third Call never ends. The flag is
    // read inside the signal because the Call is deleted when its channel finishes.
    bool thirdMarked = true;
    connect(gPhone, &Phone::callFinished, this, [&](Call *ended) {
        if (ended == third)
            thirdMarked = ended->answeredElsewhere;
    });

    QVERIFY(Push("event_call_finished", {{"uid", "u9"}, {"answered-elsewhere", 1}}));
    // The mark goes to the first Call in list order that has the id, while the Call that ends is
    // the one tied to the finished channel. Here these are different Calls: the first is marked
    // and the third goes.
    QVERIFY(first->answeredElsewhere);
    QVERIFY(!second->answeredElsewhere);
    QVERIFY(!thirdMarked);
    QCOMPARE(gPhone->callList().size(), 2);

    // The softphone Calls were left alone by the finished event, so they are removed here while
    // legA and legB are still in scope.
    gPhone->destroyCall(first->uid);
    gPhone->destroyCall(second->uid);
    QVERIFY(gPhone->callList().isEmpty());
}

void TestCallEvents::answeredElsewhereSetBeforeCallEnds_data()
{
    QTest::addColumn<QVariant>("answeredElsewhere");
    QTest::addColumn<bool>("expectedMark");
    QTest::newRow("1") << QVariant(1) << true;
    // The flag counts as set for a value other than 1 as well: 2 gives the same mark.
    QTest::newRow("any non-zero") << QVariant(2) << true;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("missing") << QVariant() << false;
}

void TestCallEvents::answeredElsewhereSetBeforeCallEnds()
{
    QFETCH(QVariant, answeredElsewhere);
    QFETCH(bool, expectedMark);

    QVERIFY(LogIn(EditionOffice));
    QVERIFY(Push("event_call_started", callMap("u1", "101", 1)));
    int endedCount = 0;
    // Starts as the opposite of the expected value, so a signal that never comes cannot pass as
    // the right answer.
    bool markAtEnd = !expectedMark;
    connect(gPhone, &Phone::callFinished, this, [&](Call *ended) {
        ++endedCount;
        markAtEnd = ended->answeredElsewhere;
    });
    QVariantMap keys{{"uid", "u1"}};
    // The row with an invalid QVariant leaves the key out entirely, which is a different input
    // from sending 0.
    if (answeredElsewhere.isValid())
        keys.insert("answered-elsewhere", answeredElsewhere);
    QVERIFY(Push("event_call_finished", keys));
    QCOMPARE(endedCount, 1);
    QCOMPARE(markAtEnd, expectedMark);
}

void TestCallEvents::supervisorAgentsAndTrunkLists()
{
    QVERIFY(LogIn(EditionSupervisor));
    Server &server = *m_fx->server;
    // The agent must be known before the call starts. Calls are matched to agents by extension,
    // and the start event for number 102 looks for it.
    g_CallCenterManager->AddAgent(new Agent(QStringLiteral("Agent/1001"), QStringLiteral("102")));
    Agent *agent = g_CallCenterManager->FindAgent(QStringLiteral("Agent/1001"));

    // A call of the agent's extension is attached and shown.
    QVERIFY(Push("event_call_started", callMap("a1", "102", 1)));
    AstCall *agentCall = server.FindCall(QStringLiteral("a1"));
    QCOMPARE(agent->calls, QList<AstCall *>{agentCall});
    QCOMPARE(agentCall->agentId, QStringLiteral("Agent/1001"));
    QCOMPARE(AgentCallUpdates(), QStringList{"Agent/1001"});

    // The supervisor's call views get every call; trunk calls carry their direction, the internal one none.
    QVERIFY(Push("event_call_started", callMap("in1", "+15550100", 0, {{"pbx_inbound_call", 1}, {"did", "+1"}})));
    QVERIFY(Push("event_call_started", callMap("out1", "+15550200", 0, {{"call_originator", "103"}})));
    AstCall *inbound = server.FindCall(QStringLiteral("in1"));
    AstCall *outbound = server.FindCall(QStringLiteral("out1"));
    QCOMPARE(ListedCalls(), (QList<AstCall *>{agentCall, inbound, outbound}));
    QVERIFY(inbound->inboundTrunk && !inbound->outboundTrunk);
    QVERIFY(outbound->outboundTrunk && !outbound->inboundTrunk);
    QVERIFY(!agentCall->inboundTrunk && !agentCall->outboundTrunk);
    QCOMPARE(outbound->callOriginator, QStringLiteral("103"));

    // An update refreshes the agent by its id and the call views.
    QVERIFY(Push("event_call_updated", callMap("a1", "102", 1, {{"state", 3}})));
    QCOMPARE(AgentCallUpdates(), (QStringList{"Agent/1001", "Agent/1001"}));
    QCOMPARE(m_fx->announced->Count("pbxCallUpdated"), 1);

    // A call that becomes a dynamic agent's call joins the agent logged in on its number, once.
    QVERIFY(Push("event_call_started", callMap("d1", "104", 1)));
    // No agent is on 104 yet, so the call starts without one. The agent is added only afterwards,
    // which leaves the next update to make the connection.
    QCOMPARE(server.FindCall(QStringLiteral("d1"))->agentId, QString());
    g_CallCenterManager->AddAgent(new Agent(QStringLiteral("Agent/2002"), QStringLiteral("104")));
    Agent *dynamic = g_CallCenterManager->FindAgent(QStringLiteral("Agent/2002"));
    const QVariantMap dynamicAgent{{"dynamic", 1}, {"on_call", 1}, {"queue", "Sales Queue"}};
    QVERIFY(Push("event_call_updated", callMap("d1", "104", 1, {{"agent", dynamicAgent}})));
    AstCall *dynamicCall = server.FindCall(QStringLiteral("d1"));
    QVERIFY(dynamicCall->dynamicAgent);
    QCOMPARE(dynamic->calls, QList<AstCall *>{dynamicCall});
    QCOMPARE(AgentCallUpdates().last(), QStringLiteral("Agent/2002"));
    // The same update is sent again to show the difference between the two effects: the agent's
    // call list stays at one entry, but the view is still told to redraw once more.
    const int viewUpdates = AgentCallUpdates().size();
    QVERIFY(Push("event_call_updated", callMap("d1", "104", 1, {{"agent", dynamicAgent}})));
    QCOMPARE(dynamic->calls.size(), 1);
    QCOMPARE(AgentCallUpdates().size(), viewUpdates + 1);

    // Finished calls leave their agent and the lists.
    QVERIFY(Push("event_call_finished", {{"uid", "a1"}}));
    QVERIFY(agent->calls.isEmpty());
    QCOMPARE(AgentCallUpdates().last(), QStringLiteral("Agent/1001"));
    QVERIFY(Push("event_call_finished", {{"uid", "in1"}}));
    // Four calls were added: a1, in1, out1 and d1. With a1 and in1 finished, the other two remain
    // in their order of arrival.
    QCOMPARE(ListedCalls(), (QList<AstCall *>{outbound, dynamicCall}));
    QCOMPARE(m_fx->announced->Count("pbxCallRemoved"), 2);
}

void TestCallEvents::otherRolesSkipSupervisorViews_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("standard user") << int(EditionOffice);
    QTest::newRow("agent") << int(EditionAgent);
    QTest::newRow("receptionist") << int(EditionReceptionist);
}

void TestCallEvents::otherRolesSkipSupervisorViews()
{
    QFETCH(int, edition);
    QVERIFY(m_sim->Start());
    // The test account is granted the receptionist role too.
    m_sim->SetAccount(QStringLiteral("alice@example.com"), {{"roles", QVariantList{6, 2, 3, 4}}});
    QVERIFY(LogIn(edition));
    g_CallCenterManager->AddAgent(new Agent(QStringLiteral("Agent/1001"), QStringLiteral("102")));
    Agent *agent = g_CallCenterManager->FindAgent(QStringLiteral("Agent/1001"));

    // Number 102 is the agent's extension and the call is inbound on a trunk, so a supervisor
    // session would have something to attach and show. The edition is what keeps the views empty
    // here.
    QVERIFY(Push("event_call_started", callMap("in1", "102", 0, {{"pbx_inbound_call", 1}})));
    QVERIFY(Push("event_call_updated",
                 callMap("in1", "102", 0, {{"pbx_inbound_call", 1}, {"agent", QVariantMap{{"dynamic", 1}}}})));
    AstCall *call = m_fx->server->FindCall(QStringLiteral("in1"));
    // The record itself is still kept and updated in these roles, including the agent details.
    // Only the link to the agent and the view signals are left out.
    QVERIFY(call->dynamicAgent);
    QVERIFY(agent->calls.isEmpty());
    QVERIFY(call->agentId.isEmpty());
    QVERIFY(!call->location.isSet);
    QVERIFY(AgentCallUpdates().isEmpty());
    QVERIFY(ListedCalls().isEmpty());
    QCOMPARE(m_fx->announced->Count("pbxCallUpdated"), 0);

    // The finished event asks the call views to remove the call in every role.
    QVERIFY(Push("event_call_finished", {{"uid", "in1"}}));
    QCOMPARE(m_fx->announced->Count("pbxCallRemoved"), 1);
    QVERIFY(AgentCallUpdates().isEmpty());
}

void TestCallEvents::snapshotAtLogin()
{
    QVERIFY(m_sim->Start());
    // Snapshot entries name their keys differently from the live events: cid, cid_name and muted
    // here stand where a join or mute event has num, name and mute.
    const QVariantList roomParticipants{QVariantMap{{"uid", "p1"}, {"cid", "201"}, {"cid_name", "Ann"}, {"muted", 0}},
                                        QVariantMap{{"uid", "p2"}, {"cid", "202"}, {"cid_name", "Unknown"},
                                                    {"muted", 1}}};
    // Three cases: c1 runs in the known room 800, d1 is dynamic and gets a new record, and x1 is
    // neither dynamic nor in a known room, so it is dropped.
    const QVariantList conferences{
        QVariantMap{{"uid", "c1"}, {"number", "800"}, {"participants", roomParticipants}},
        QVariantMap{{"uid", "d1"}, {"number", "9100"}, {"dynamic_conf", 1}, {"name", "Theirs"},
                    {"participants", QVariantList{QVariantMap{{"uid", "p3"}, {"cid", "203"}, {"muted", 2}}}}},
        QVariantMap{{"uid", "x1"}, {"number", "999"}, {"participants", roomParticipants}}};
    const QVariantList calls{callMap("s1", "101", 1), callMap("s2", "102", 1)};
    const QVariantList parked{QVariantMap{{"uid", "k1"}, {"slot", "701"}, {"parker_num", "101"},
                                          {"parker_name", "Alice"}, {"parkee_num", "+15550100"},
                                          {"parkee_name", "Jane"}}};
    // One reply holds conferences, calls and parked calls, and the session takes all three from it
    // during login.
    m_sim->SetReply("cmd_calls", {{"conferences", conferences}, {"calls", calls}, {"parked_calls", parked}});
    // The agent is known before the snapshot arrives.
    g_CallCenterManager->AddAgent(new Agent(QStringLiteral("Agent/1001"), QStringLiteral("102")));
    QVERIFY(LogIn(EditionSupervisor));
    Server &server = *m_fx->server;

    AstConf *room = server.findAstConfByUid(QStringLiteral("c1"));
    QVERIFY(room);
    QCOMPARE(room->number, QStringLiteral("800"));
    QCOMPARE(room->participants.size(), 2);
    QCOMPARE(room->participants.value("p1")->status, int(AstConf::Participant::Joined));
    QCOMPARE(room->participants.value("p2")->status, int(AstConf::Participant::Muted));
    // A caller name of "Unknown" is treated as no name and stored empty.
    QVERIFY(room->participants.value("p2")->name.isEmpty());
    AstConf *dynamic = server.findAstConfByUid(QStringLiteral("d1"));
    QVERIFY(dynamic);
    QVERIFY(dynamic->dynamic);
    // The name "Theirs" from the snapshot is not used: a dynamic conference gets the fixed title.
    QCOMPARE(dynamic->name, QStringLiteral("Conference Call"));
    // muted is 2 for p3, and only the value 1 counts as muted, so the participant is simply
    // joined.
    QCOMPARE(dynamic->participants.value("p3")->status, int(AstConf::Participant::Joined));
    QVERIFY(!server.findAstConfByUid(QStringLiteral("x1")));
    // Room 801 is listed without being mentioned in the snapshot, because rooms exist whether or
    // not a conference is running in them.
    QCOMPARE(conferenceNumbers(server.GetConferences(true)), (QStringList{"800", "801", "9100"}));

    QVERIFY(server.FindCall(QStringLiteral("s1")));
    QVERIFY(server.FindCall(QStringLiteral("s1"))->own);
    // Of the two calls in the snapshot only s1 has the user's number, so only that one gets a
    // Call.
    QCOMPARE(gPhone->callList().size(), 1);
    AstCall *agentCall = server.FindCall(QStringLiteral("s2"));
    QVERIFY(agentCall);
    // Attached to the agent without a refresh of the agents view.
    QCOMPARE(agentCall->agentId, QStringLiteral("Agent/1001"));
    QVERIFY(AgentCallUpdates().isEmpty());

    const QList<testkit::SignalRecorder::Emission> parkings = m_fx->announced->Of(QStringLiteral("callParked"));
    // Parked calls are not checked through a table but through the signal, which passes on the
    // entry with its uid and slot.
    QCOMPARE(parkings.size(), 1);
    QCOMPARE(parkings.at(0).arguments.at(0).toMap().value("uid").toString(), QStringLiteral("k1"));
    QCOMPARE(parkings.at(0).arguments.at(0).toMap().value("slot").toString(), QStringLiteral("701"));
}

void TestCallEvents::roomConference()
{
    // Has to be on for the join below to produce a notice. init() clears the settings before the
    // next test.
    SetSettingsValue(QStringLiteral("notify_new_join_conf"), 1);
    QVERIFY(LogIn(EditionOffice));
    Server &server = *m_fx->server;
    AstConf *room = server.findAstConfByNumber(QStringLiteral("800"));
    QVERIFY(room);
    QVERIFY(room->id.isEmpty());
    QSignalSpy participants(room, &AstConf::participantsUpdated);
    QSignalSpy talk(room, &AstConf::talkStatus);
    // Holds the expected number of refreshes. The checks below raise it with ++ as they compare,
    // so each one also proves that the events since the last check caused exactly one refresh.
    int refreshes = m_fx->announced->Count("conferencesChanged");

    QVERIFY(Push("event_conf_started", {{"uid", "c1"}, {"number", "800"}, {"dynamic_conf", 0}, {"name", "x"}}));
    // The start event gives the existing room an id instead of creating a record, and the name "x"
    // from the event does not replace "Board Room".
    QCOMPARE(server.findAstConfByUid(QStringLiteral("c1")), room);
    QCOMPARE(room->name, QStringLiteral("Board Room"));
    QCOMPARE(m_fx->announced->Count("conferencesChanged"), ++refreshes);

    QVERIFY(Push("event_conf_join", {{"uid", "c1"}, {"participant_uid", "p1"}, {"num", "201"}, {"name", "Ann"}}));
    QCOMPARE(room->participants.value("p1")->name, QStringLiteral("Ann"));
    QCOMPARE(m_notifier.notices, QStringList{"tray|Ann|has joined the conference: Board Room||10000|1"});
    QCOMPARE(participants.count(), 1);
    QCOMPARE(m_fx->announced->Count("conferencesChanged"), ++refreshes);

    // Mute: only 1 mutes.
    QVERIFY(Push("event_conf_mute", {{"uid", "c1"}, {"participant_uid", "p1"}, {"mute", 1}}));
    QCOMPARE(room->participants.value("p1")->status, int(AstConf::Participant::Muted));
    QVERIFY(Push("event_conf_mute", {{"uid", "c1"}, {"participant_uid", "p1"}, {"mute", 2}}));
    QCOMPARE(room->participants.value("p1")->status, int(AstConf::Participant::Joined));
    // Leaves p1 muted on purpose: the join that follows must produce a participant that is not
    // muted, which shows that no state is carried over from the old one.
    QVERIFY(Push("event_conf_mute", {{"uid", "c1"}, {"participant_uid", "p1"}, {"mute", 1}}));

    // A second join under the same id replaces the record (the old one is freed).
    QVERIFY(Push("event_conf_join", {{"uid", "c1"}, {"participant_uid", "p1"}, {"num", "301"}, {"name", "unknown"}}));
    QCOMPARE(room->participants.size(), 1);
    QCOMPARE(room->participants.value("p1")->number, QStringLiteral("301"));
    QCOMPARE(room->participants.value("p1")->status, int(AstConf::Participant::Joined));
    QVERIFY(room->participants.value("p1")->name.isEmpty());
    // One more than after the first join, so the three mute events in between did not refresh the
    // list.
    QCOMPARE(m_fx->announced->Count("conferencesChanged"), ++refreshes);

    // Talking: "on" in any capitals; the list is not refreshed.
    QVERIFY(Push("event_conf_talking", {{"uid", "c1"}, {"participant_uid", "p1"}, {"talking", "oN"}}));
    QVERIFY(Push("event_conf_talking", {{"uid", "c1"}, {"participant_uid", "p1"}, {"talking", "off"}}));
    QVERIFY(Push("event_conf_talking", {{"uid", "c1"}, {"participant_uid", "p1"}}));
    // Each talking event is passed on, even when it repeats the last status: "off" and the missing
    // key both arrive as false.
    QCOMPARE(talk.count(), 3);
    QCOMPARE(talk.at(0), (QVariantList{"p1", true}));
    QCOMPARE(talk.at(1), (QVariantList{"p1", false}));
    QCOMPARE(talk.at(2), (QVariantList{"p1", false}));
    QCOMPARE(m_fx->announced->Count("conferencesChanged"), refreshes);

    QVERIFY(Push("event_conf_join", {{"uid", "c1"}, {"participant_uid", "p2"}, {"num", "202"}}));
    QVERIFY(Push("event_conf_leave", {{"uid", "c1"}, {"participant_uid", "p1"}}));
    QCOMPARE(room->participants.keys(), QStringList{"p2"});
    // The join of p2 and the leave of p1 each refreshed the list without a check, so the expected
    // count catches up here.
    refreshes += 2;

    // The room outlives its conference: id and participants go.
    QVERIFY(Push("event_conf_finished", {{"uid", "c1"}}));
    QCOMPARE(server.findAstConfByNumber(QStringLiteral("800")), room);
    QVERIFY(room->id.isEmpty());
    QVERIFY(room->participants.isEmpty());
    QVERIFY(!server.findAstConfByUid(QStringLiteral("c1")));
    QCOMPARE(m_fx->announced->Count("conferencesChanged"), ++refreshes);
}

void TestCallEvents::dynamicConference()
{
    QVERIFY(LogIn(EditionOffice));
    Server &server = *m_fx->server;

    QVERIFY(Push("event_conf_started", {{"uid", "d1"}, {"number", "9100"}, {"dynamic_conf", 1}, {"name", "Mine"}}));
    // The finished event deletes a dynamic conference. The QPointer makes that visible at the end
    // of the test, where a plain pointer could not be examined.
    QPointer<AstConf> conf = server.findAstConfByUid(QStringLiteral("d1"));
    QVERIFY(conf);
    QVERIFY(conf->dynamic);
    QCOMPARE(conf->name, QStringLiteral("Conference Call"));
    QCOMPARE(conf->id, QStringLiteral("d1"));
    QCOMPARE(server.findAstConfByNumber(QStringLiteral("9100")), conf.data());
    // The flag chooses whether dynamic conferences are included: false lists only the two rooms,
    // true adds 9100 after them.
    QCOMPARE(conferenceNumbers(server.GetConferences(false)), (QStringList{"800", "801"}));
    QCOMPARE(conferenceNumbers(server.GetConferences(true)), (QStringList{"800", "801", "9100"}));

    QVERIFY(Push("event_conf_join", {{"uid", "d1"}, {"participant_uid", "p1"}, {"num", "201"}}));
    QCOMPARE(conf->participants.size(), 1);

    // A repeated start keeps the one record and starts it empty.
    QVERIFY(Push("event_conf_started", {{"uid", "d1"}, {"number", "9100"}, {"dynamic_conf", 1}}));
    QCOMPARE(server.findAstConfByUid(QStringLiteral("d1")), conf.data());
    QVERIFY(conf->participants.isEmpty());
    // Still the two rooms and one dynamic conference, so the repeated start did not add a second
    // record for d1.
    QCOMPARE(server.GetConferences(true).size(), 3);

    QVERIFY(Push("event_conf_finished", {{"uid", "d1"}}));
    QVERIFY(conf.isNull());
    QVERIFY(!server.findAstConfByUid(QStringLiteral("d1")));
    QCOMPARE(server.GetConferences(true).size(), 2);
}

void TestCallEvents::logOutFreesCallsAndConferences()
{
    QVERIFY(LogIn(EditionSupervisor));
    Server &server = *m_fx->server;
    g_CallCenterManager->AddAgent(new Agent(QStringLiteral("Agent/1001"), QStringLiteral("102")));
    QVERIFY(Push("event_call_started", callMap("u1", "101", 1)));
    QVERIFY(Push("event_call_started", callMap("u2", "102", 0, {{"pbx_inbound_call", 1}})));
    QVERIFY(Push("event_conf_started", {{"uid", "d1"}, {"number", "9100"}, {"dynamic_conf", 1}}));
    QVERIFY(Push("event_conf_started", {{"uid", "c1"}, {"number", "800"}}));
    // Both kinds of conference are watched, because logging out deletes the rooms too, although a
    // room survives the end of its own conference.
    QPointer<AstConf> dynamic = server.findAstConfByUid(QStringLiteral("d1"));
    QPointer<AstConf> room = server.findAstConfByUid(QStringLiteral("c1"));
    QCOMPARE(ListedCalls().size(), 2);
    QSignalSpy terminated(gPhone, &Phone::callsTerminated);

    // Only the session ends here. The server object belongs to the fixture, so the reference to it
    // can still be used for the checks below.
    m_fx->windows->LogOut();
    QVERIFY(!m_fx->windows->IsLoggedIn());

    QVERIFY(!server.FindCall(QStringLiteral("u1")));
    QVERIFY(!server.FindCall(QStringLiteral("u2")));
    QVERIFY(gPhone->callList().isEmpty());
    QCOMPARE(terminated.count(), 1);
    QVERIFY(dynamic.isNull());
    QVERIFY(room.isNull());
    QVERIFY(server.GetConferences(true).isEmpty());
    // The call views were told of both calls before they were freed.
    QVERIFY(ListedCalls().isEmpty());
}

void TestCallEvents::simulatedDeskPhoneCalls()
{
    // The simulator's own call events, as the session reads them.
    QVERIFY(LogIn(EditionOffice));
    Server &server = *m_fx->server;
    // Push() expects exactly one event, but the simulator sends as many as its call flow needs, so
    // these steps wait for a result instead. The condition may run many times and should only read
    // state. It is tested once more after the loop, so a change during the last wait still counts.
    auto waitFor = [](const std::function<bool()> &condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < testkit::kWaitMs)
            QTest::qWait(5);
        return condition();
    };

    // A call from the desk phone: the user's channel, then Bob's.
    QVariantMap request{{"action", "call"}, {"device", 1}, {"number", "102"},
                        {"user_data", QVariantMap{{"number_dialed", "102"}}}};
    QVERIFY(server.SendCommand(request));
    // Bob's channel is the second to appear, so waiting for it means that the user's channel can
    // be looked up as well. The first test keeps an empty id from being passed to FindCall().
    QVERIFY(waitFor([&] { return !m_sim->ChannelOf("102").isEmpty() && server.FindCall(m_sim->ChannelOf("102")); }));
    AstCall *own = server.FindCall(m_sim->ChannelOf("101"));
    AstCall *bob = server.FindCall(m_sim->ChannelOf("102"));
    QVERIFY(own && bob);
    QVERIFY(own->own);
    QVERIFY(!own->incoming);
    // The two ends of one call differ in state until it is answered: 2 on the dialling side and 1
    // on the ringing side. They share a cdrUid, which ties the two channels together.
    QCOMPARE(own->state, 2);
    QCOMPARE(own->connectedNum, QStringLiteral("102"));
    QCOMPARE(own->connectedName, QStringLiteral("Bob Example"));
    QVERIFY(!bob->own);
    QVERIFY(bob->incoming);
    QCOMPARE(bob->state, 1);
    QCOMPARE(bob->cdrUid, own->cdrUid);
    QCOMPARE(gPhone->callList().size(), 1);
    QCOMPARE(gPhone->callList().first()->getAstUid(), own->uid);

    QVERIFY(m_sim->AnswerCall(bob->uid));
    // Records are updated in place, so the pointers fetched earlier keep showing the current state
    // for as long as the channel exists.
    QVERIFY(waitFor([&] { return own->state == 5; }));
    QVERIFY(own->answered);
    QVariantMap record{{"action", "cmd_record_start"}, {"call_id", own->uid}};
    QVERIFY(server.SendCommand(record));
    QVERIFY(waitFor([&] { return own->callRecord == 1; }));
    // Copied before the hang-up, because the condition below runs after the record may have gone
    // and must not read the uid through it.
    const QString ownUid = own->uid;
    // Bob hangs up, not the user, and this still ends the user's channel and removes its Call from
    // the phone.
    QVERIFY(m_sim->HangUpCall(bob->uid));
    QVERIFY(waitFor([&] { return !server.FindCall(ownUid); }));
    QVERIFY(gPhone->callList().isEmpty());

    // A call on a DID from outside, answered at the desk phone.
    const QVariantMap incoming = m_sim->IncomingCall(QStringLiteral("+385915550199"), {{"did", "38515550100"}});
    QVERIFY(incoming.value("ok").toBool());
    QVERIFY(waitFor([&] { return server.FindCall(incoming.value("uid").toString()); }));
    own = server.FindCall(incoming.value("uid").toString());
    AstCall *caller = server.FindCall(incoming.value("caller").toString());
    QVERIFY(caller);
    QVERIFY(own->own && own->incoming);
    QCOMPARE(own->state, 1);
    QCOMPARE(own->didCalled, QStringLiteral("38515550100"));
    QVERIFY(caller->external && caller->inboundTrunk && !caller->own);
    QCOMPARE(caller->did, QStringLiteral("38515550100"));
    QCOMPARE(caller->getTrunk(), QStringLiteral("pbxsim"));
    QCOMPARE(gPhone->callList().size(), 1);
    QVERIFY(m_sim->AnswerCall(own->uid));
    // Answering changes two records through separate updates, so the wait covers both before the
    // caller hangs up.
    QVERIFY(waitFor([&] { return own->state == 5 && caller->state == 5; }));
    QVERIFY(m_sim->HangUpCall(caller->uid));
    QVERIFY(waitFor([&] { return gPhone->callList().isEmpty(); }));
}

// The class with Q_OBJECT is declared in a source file rather than a header, so its generated
// meta-object code has to be included after it, as done below.
TAVELO_TEST_MAIN(TestCallEvents)
#include "tst_callevents.moc"

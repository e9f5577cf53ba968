// The call-event handler's reactions, recorded by a notifier that stands in
// for the main window, with calls made from PBX events of the simulator.

#include "core/base/globals.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/core/phone/fakemusicplayer.h"
#include "tests/kit/fakecallmodelwindows.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>

using callmodel::Channel;
using callmodel::Event;
using testkit::PbxSimulator;


// Each test pushes PBX events through the rig and compares what the recording notifier and the
// fake music player collected. A notice is one string with its fields joined by "|", the kind
// first, so a comparison checks wording, fields and order at once.
class TestCallEventHandler final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void incomingCall_data();
    void incomingCall();
    void outgoingCall();
    void finishedCallsAndTheMusicPlayer();
    void recordingNotices_data();
    void recordingNotices();
    void conferenceJoined_data();
    void conferenceJoined();
    void parkedCall();

private:
    // Tests wrap the result in QVERIFY, so a push that fails stops the test there and not at a
    // later, less telling comparison.
    bool Push(const QString &name, const QVariantMap &keys) { return m_rig->Push(m_sim, Event(name, keys)); }

    // Started once and shared by the tests of the class; the rig and the handler are built anew
    // for each one and log in to it again.
    PbxSimulator m_sim;
    std::unique_ptr<callmodel::Rig> m_rig;
    std::unique_ptr<CallEventHandler> m_handler;
    testkit::RecordingCallNotifier m_notifier;
    callmodel::FakeMusicPlayer m_music;
};

void TestCallEventHandler::initTestCase()
{
    // Qt needs the pointer type registered under this name to carry it through queued connections
    // and signal spies.
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

void TestCallEventHandler::init()
{
    // Settings are cleared before the rig and the handler exist, so a test that stores nothing
    // meets the defaults.
    callmodel::ResetSettings();
    // This flag is not part of the rig and outlives it; a value left by an earlier test would
    // change when "pause" and "play" are sent.
    PhoneUtils::bMusicPlayerPaused = false;
    m_rig = std::make_unique<callmodel::Rig>();
    m_handler = std::make_unique<CallEventHandler>();
    // Constructing the handler also enters it in the global pointer; cleanup() checks that
    // destroying it clears the pointer again.
    QCOMPARE(g_CallEventHandler, m_handler.get());
    // Assigning a fresh value drops old notices and a supportsMessages switched off by an earlier
    // test, while the object keeps its address for SetNotifier.
    m_notifier = testkit::RecordingCallNotifier();
    m_handler->SetNotifier(&m_notifier);
    m_music.commands.clear();
    DesktopIntegration::setInstance(&m_music);
    // Login comes last, so that notifier and player are in place before the first event can
    // arrive.
    QVERIFY(m_rig->LogIn(m_sim));
}

void TestCallEventHandler::cleanup()
{
    // The rig goes first, so the handler still exists while the phone and its calls are torn down.
    m_rig.reset();
    m_handler.reset();
    QVERIFY(!g_CallEventHandler);
    // The player is a member of this test object, so the global instance must not keep pointing to
    // it.
    DesktopIntegration::setInstance(nullptr);
    // recordingNotices() sets this static value; without the reset a later test within 5 s could
    // look like one with a fresh recording command.
    Call::CallRecordingUserActionTimestamp = 0;
}

// The rows separate two effects: "alert" is expected in each of them, while the tray message
// depends on the setting and on tray support.
void TestCallEventHandler::incomingCall_data()
{
    QTest::addColumn<QString>("callerName");
    QTest::addColumn<int>("notify"); // "notify_incoming_call", -1 = not stored
    QTest::addColumn<bool>("trayMessages");
    QTest::addColumn<QStringList>("notices");

    // Expected when there is no usable name: the title becomes a fixed phrase and the number moves
    // into the text. The name "unknown" and a name equal to the number both lead here.
    const QString anonymous = QStringLiteral("tray|You have a call from:|5550100|5550100|10000|1");
    // With -1 nothing is stored, so this row also shows that the notice is on by default.
    QTest::newRow("named caller") << "Jane Roe" << -1 << true
                                  << QStringList{"alert", "tray|Jane Roe|Calling from: 5550100|5550100|10000|1"};
    QTest::newRow("unknown caller") << "unknown" << 1 << true << QStringList{"alert", anonymous};
    QTest::newRow("name that is the number") << "5550100" << 1 << true << QStringList{"alert", anonymous};
    QTest::newRow("notification switched off") << "Jane Roe" << 0 << true << QStringList{"alert"};
    QTest::newRow("no tray messages") << "Jane Roe" << 1 << false << QStringList{"alert"};
}

void TestCallEventHandler::incomingCall()
{
    QFETCH(QString, callerName);
    QFETCH(int, notify);
    QFETCH(bool, trayMessages);
    QFETCH(QStringList, notices);

    // Skipping the call for -1 leaves the key absent, which is not the same case as storing 0.
    if (notify >= 0)
        SetSettingsValue(QStringLiteral("notify_incoming_call"), notify);
    m_notifier.supportsMessages = trayMessages;
    QVERIFY(Push("event_call_started",
                 Channel("in-1", "101", "5550100", 1, {{"incoming", 1}, {"connectedName", callerName}})));
    QCOMPARE(m_notifier.notices, notices);
    // The player is paused while the call is still ringing, also in the rows without a tray
    // message.
    QCOMPARE(m_music.commands, QStringList{"pause"});
}

void TestCallEventHandler::outgoingCall()
{
    QVERIFY(Push("event_call_started", Channel("out-1", "101", "102", 2, {{"connectedName", "Bob Example"}})));
    // An outgoing call yields a single notice with number and name, and neither an alert nor a
    // tray message.
    QCOMPARE(m_notifier.notices, QStringList{"lastcall|102|Bob Example"});

    // With "activate_app_on_inbound_call" every new call brings the application forward.
    SetSettingsValue(QStringLiteral("activate_app_on_inbound_call"), 1);
    // Without this, index 0 below would still be the notice of the first call.
    m_notifier.notices.clear();
    QVERIFY(Push("event_call_started", Channel("out-2", "101", "103", 2)));
    // Bringing the application forward is recorded ahead of the call's other notice; of that
    // second one only the presence is checked.
    QCOMPARE(m_notifier.notices.value(0), QStringLiteral("show"));
    QCOMPARE(m_notifier.notices.size(), 2);
}

void TestCallEventHandler::finishedCallsAndTheMusicPlayer()
{
    QVERIFY(Push("event_call_started", Channel("a", "101", "102", 3)));
    QVERIFY(Push("event_call_started", Channel("b", "101", "5550100", 3)));
    // Two calls are active but "pause" appears once: the second call finds the player already
    // paused.
    QCOMPARE(m_music.commands, QStringList{"pause"});
    m_notifier.notices.clear();

    // The second to last call leaves the player paused.
    QVERIFY(Push("event_call_finished", {{"uid", "a"}}));
    // The test gives neither call a name. For 102 the popup shows name and number; for 5550100
    // below, the number takes the place of the name and the last field stays empty.
    QCOMPARE(m_notifier.notices, QStringList{"popup|Call finished|Bob Example|102"});
    QCOMPARE(m_music.commands, QStringList{"pause"});
    QVERIFY(Push("event_call_finished", {{"uid", "b"}}));
    QCOMPARE(m_notifier.notices.last(), QStringLiteral("popup|Call finished|5550100|"));
    // "play" follows only when the last call has ended, so the full record is one pause and one
    // play for two calls.
    QCOMPARE(m_music.commands, (QStringList{"pause", "play"}));

    // Switched off: no notice.
    SetSettingsValue(QStringLiteral("notify_call_finished"), 0);
    QVERIFY(Push("event_call_started", Channel("c", "101", "102", 3)));
    // Starting call "c" may record notices of its own; they are dropped so that the check below
    // concerns its end alone.
    m_notifier.notices.clear();
    QVERIFY(Push("event_call_finished", {{"uid", "c"}}));
    QVERIFY(m_notifier.notices.isEmpty());
}

// A notice is expected only shortly after the user's own command. The states map to titles: 1
// recording, 2 paused, 0 stopped.
void TestCallEventHandler::recordingNotices_data()
{
    QTest::addColumn<int>("secondsAgo"); // since the user's own recording command; -1 = never
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("title"); // "" = no notice
    QTest::newRow("recording") << 0 << 1 << "Call is being recorded";
    // Inside the 5 s after the command with a margin a loaded machine meets
    // (the clock runs on while the event goes through).
    QTest::newRow("paused, 3 s after the command") << 3 << 2 << "Call recording paused";
    QTest::newRow("stopped") << 1 << 0 << "Call recording stopped";
    // 6 s lies beyond the 5 s limit, so the same state 1 that gives a notice at 0 s gives none
    // here.
    QTest::newRow("6 s after the command") << 6 << 1 << "";
    QTest::newRow("no command of the user") << -1 << 1 << "";
}

void TestCallEventHandler::recordingNotices()
{
    QFETCH(int, secondsAgo);
    QFETCH(int, state);
    QFETCH(QString, title);

    QVERIFY(Push("event_call_started", Channel("r", "101", "102", 3)));
    m_notifier.notices.clear();
    // The field holds Unix seconds. A row with 3 stores the current time minus 3; a row with -1
    // stores 0, which lies far outside the limit.
    Call::CallRecordingUserActionTimestamp =
        secondsAgo < 0 ? 0u : uint(QDateTime::currentSecsSinceEpoch() - secondsAgo);
    QVERIFY(Push("event_call_record_status", {{"uid", "r"}, {"state", state}}));
    // The number field is empty, and an empty title in the row stands for an empty list, not for a
    // notice without a title.
    QCOMPARE(m_notifier.notices,
             title.isEmpty() ? QStringList() : QStringList{QStringLiteral("tray|%1|Vantory||10000|1").arg(title)});
}

void TestCallEventHandler::conferenceJoined_data()
{
    QTest::addColumn<int>("setting"); // "notify_new_join_conf", -1 = not stored
    QTest::addColumn<bool>("instant");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("notice"); // "" = none

    // The fourth field carries the number for the colleague 102 but stays empty for the outside
    // number 5550100.
    QTest::newRow("colleague") << 1 << false << "102" << "Bob"
                               << "tray|Bob|has joined the conference: Board Room|102|10000|1";
    // Exactly "unknown" is replaced by the number, as is an empty name; "Unknown" in the next row
    // is taken as a real name.
    QTest::newRow("outside caller named unknown") << 1 << false << "5550100" << "unknown"
                                                  << "tray|5550100|has joined the conference: Board Room||10000|1";
    QTest::newRow("the letter case of unknown counts") << 1 << false << "5550100" << "Unknown"
                                                       << "tray|Unknown|has joined the conference: Board Room||10000|1";
    QTest::newRow("no name") << 1 << false << "5550100" << ""
                             << "tray|5550100|has joined the conference: Board Room||10000|1";
    // Unlike the notice for incoming calls, this one has to be switched on: with nothing stored
    // there is none.
    QTest::newRow("off by default") << -1 << false << "102" << "Bob" << "";
    QTest::newRow("instant conference") << 1 << true << "102" << "Bob" << "";
    QTest::newRow("the user's own extension") << 1 << false << "101" << "Alice" << "";
}

void TestCallEventHandler::conferenceJoined()
{
    QFETCH(int, setting);
    QFETCH(bool, instant);
    QFETCH(QString, num);
    QFETCH(QString, name);
    QFETCH(QString, notice);

    if (setting >= 0)
        SetSettingsValue(QStringLiteral("notify_new_join_conf"), setting);
    // The uid links the join event to the conference started just before, so both pushes must use
    // the same one.
    const QString uid = instant ? QStringLiteral("dyn-1") : QStringLiteral("room-800");
    QVERIFY(Push("event_conf_started", {{"uid", uid}, {"number", instant ? "9100" : "800"}, {"dynamic_conf", instant ? 1 : 0}}));
    QVERIFY(Push("event_conf_join", {{"uid", uid}, {"participant_uid", "p1"}, {"num", num}, {"name", name}}));
    QCOMPARE(m_notifier.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    // A null conference must be tolerated and add no notice, so the count stays what the event
    // left: 1 or 0 depending on the row.
    m_handler->onConferenceJoined(nullptr, num, name);
    QCOMPARE(m_notifier.notices.size(), notice.isEmpty() ? 0 : 1);
}

void TestCallEventHandler::parkedCall()
{
    QVERIFY(Push("event_parked_call", {{"uid", "k1"}, {"slot", "705"}, {"parker_num", "101"}}));
    QVERIFY(Push("event_parked_call", {{"uid", "k2"}, {"slot", "706"}, {"parker_num", "102"}}));
    // Two calls were parked but only slot 705 is announced, because its parker is the user's own
    // extension 101; slot 706 was parked by 102.
    QCOMPARE(m_notifier.notices, QStringList{"tray|Call parked|Ext: 705||10000|1"});
    m_notifier.supportsMessages = false;
    QVERIFY(Push("event_parked_call", {{"uid", "k3"}, {"slot", "707"}, {"parker_num", "101"}}));
    // The third call was parked by 101 too, yet without tray support the count stays at 1.
    QCOMPARE(m_notifier.notices.size(), 1);
}

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
TAVELO_TEST_MAIN(TestCallEventHandler)
#include "tst_calleventhandler.moc"

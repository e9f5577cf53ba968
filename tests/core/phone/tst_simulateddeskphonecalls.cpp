// Whole desk-phone calls that the PBX simulator plays by itself: the client
// logged in as alice (extension 101, default device the desk phone), the
// simulator answering the call commands with the events a PBX sends and
// steering the far ends, the user pressing the call's actions, and the
// Call, its recent-calls entry, the notices and the commands the PBX
// received read back. Every step holds the simulator's events back until it
// is done, then lets them through (in the order a test chooses) and waits
// until the session has processed all of them.

#include "core/base/globals.h"
#include "core/phone/calleventhandler.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/recent.h"
#include "core/sip/sipcall.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/kit/fakecallmodelwindows.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>
#include <QPointer>

// std
#include <functional>

using testkit::PbxSimulator;

namespace {

using A = Call::Action;

// Turns the actions into plain numbers, order kept, so that a QCOMPARE against an expected list
// checks both which actions a call offers and the order they are offered in.
QList<int> Numbers(const QList<Call::Action> &actions)
{
    QList<int> list;
    for (Call::Action action : actions)
        list << int(action);
    return list;
}

/// The names of the events, in order.
QStringList Names(const QVariantList &events)
{
    // An item without an "event" field still adds an empty name, so the result has as many entries
    // as the list and a stray item shows up in a comparison.
    QStringList names;
    for (const QVariant &event : events)
        names << event.toMap().value(QStringLiteral("event")).toString();
    return names;
}

/// The first event of that name (and, when given, of that channel number); empty when none.
QVariantMap EventOf(const QVariantList &events, const QString &name, const QString &number = QString())
{
    for (const QVariant &item : events) {
        const QVariantMap event = item.toMap();
        // Null, not empty, is what switches the number filter off: the default QString() matches
        // on the name alone, while an empty but non-null string would match just the events whose
        // number is empty.
        if (event.value(QStringLiteral("event")).toString() == name &&
            (number.isNull() || event.value(QStringLiteral("number")).toString() == number))
            return event;
    }
    // An empty map rather than an error: reading a field of it gives an empty string or 0, so the
    // caller's comparison with a real uid or state fails in the ordinary way.
    return {};
}

/// Positions of the events with that name.
QList<int> PositionsOf(const QVariantList &events, const QString &name)
{
    // The positions count from 0 in the list that was passed in, which for a Reorder is the full
    // held list, extension states included.
    QList<int> positions;
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i).toMap().value(QStringLiteral("event")).toString() == name)
            positions << i;
    }
    return positions;
}

QVariantMap Request(const QString &action, const QVariantMap &fields = {})
{
    // Starts from a copy of the fields and sets "action" last, so the given action replaces one
    // that the fields may already carry.
    QVariantMap request = fields;
    request.insert(QStringLiteral("action"), action);
    return request;
}

/// The PBX request that dials the number from the desk phone.
QVariantMap DeskPhoneCall(const QString &number)
{
    // Device 1 is the default device that init() checks for, so this is also the request expected
    // when PlaceCall is given -1. The dialled number appears twice, as the target and inside
    // user_data.
    return Request("call", {{"device", 1}, {"number", number}, {"user_data", QVariantMap{{"number_dialed", number}}}});
}

// Builds a tray notice in the form it is compared with in the notifier's list: title, message,
// extension, duration, icon. Tray("Call parked", "Ext: 701", 10000, icon) gives "tray|Call
// parked|Ext: 701||10000|" and the icon's number; the empty field is the missing extension.
// failedDial() relies on the message being field 2 when counted from 0.
QString Tray(const QString &title, const QString &message, int msecs, CallNotifier::Icon icon,
             const QString &extension = QString())
{
    return QStringLiteral("tray|%1|%2|%3|%4|%5").arg(title, message, extension).arg(msecs).arg(int(icon));
}

/// The conference rows of a call as "number status": the room's members
/// (sorted, their ids carry no order), then the people the call is adding.
QStringList ParticipantRows(const Call &call)
{
    QStringList room;
    QStringList adding;
    // getConfParticipants() yields the members and the people being added together. Those still
    // being added are told apart by pointer, so this works as long as both lists hold the same
    // Participant objects.
    const QList<AstConf::Participant *> added = call.participants.values();
    for (AstConf::Participant *participant : call.getConfParticipants()) {
        const QString row = participant->number + QLatin1Char(' ') + participant->getStatusText();
        if (added.contains(participant))
            adding << row;
        else
            room << row;
    }
    // Sorting the room's rows makes the result independent of the members' order. The rows being
    // added keep theirs and come last: "101 Joined", "102 Joined", "104 Ringing".
    room.sort();
    return room + adding;
}

const QString kOutsideCaller = QStringLiteral("+15550100");

} // namespace

// One simulator serves the whole run, while the client side (rig, handler, recorded signals) is
// built anew for each test row by init() and taken down by cleanup(). What a test leaves on the
// PBX would therefore reach the next one if cleanup() did not end it.
class TestSimulatedDeskPhoneCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialColleague_data();
    void dialColleague();
    void incomingCallAnsweredOnDeskPhone_data();
    void incomingCallAnsweredOnDeskPhone();
    void incomingCallNotTakenHere_data();
    void incomingCallNotTakenHere();
    void blindTransfer();
    void refusedTransferKeepsTheCall();
    void refusalNamesItsCommand();
    void attendedTransfer_data();
    void attendedTransfer();
    void parkAndPickUp();
    void recording();
    void failedDial_data();
    void failedDial();
    void callRunningAtLogin();
    void softphoneLegArrivalOrder_data();
    void softphoneLegArrivalOrder();
    void addIntoCallReportsArrivalOrder_data();
    void addIntoCallReportsArrivalOrder();
    void conferenceStartReportsArrivalOrder_data();
    void conferenceStartReportsArrivalOrder();

private:
    /// Positions of held events to release first, chosen from the held events.
    using Reorder = std::function<QList<int>(const QVariantList &held)>;
    /// One step: the simulator's events are held while `act` runs (and, when
    /// given, until the client's request with that action reached it), then
    /// released (those `reorder` picks first, the rest in order) and
    /// processed. Returns the call events among them as held (the extension
    /// states that follow them left out).
    QVariantList Step(const std::function<void()> &act, const QString &awaitedAction = QString(),
                      const Reorder &reorder = {});
    /// The requests the PBX received since the test began, without pings and the session's additions.
    QVariantList Commands();
    /// An incoming call from the number, answered on the desk phone; returns the call.
    Call *AnsweredIncomingCall(const QString &from, const QVariantMap &options = {});
    /// A call to a colleague placed on the desk phone and answered by them; returns the call.
    Call *AnsweredOutgoingCall(const QString &colleague);
    Call *OnlyCall() const;

    // Started once in initTestCase() and shared by the tests, so its settings and running channels
    // outlast a single test.
    PbxSimulator m_sim;
    // Holds the client side: the server session, the phone and the fake softphone. It is built
    // before m_handler and released after it.
    std::unique_ptr<callmodel::Rig> m_rig;
    std::unique_ptr<CallEventHandler> m_handler;
    testkit::RecordingCallNotifier m_notifier;
    // Context object of the signal connections made in init(). Deleting it drops those connections
    // in one go, before the objects that emit the signals are destroyed.
    QObject *m_scope = nullptr;
    QList<Recent> m_recents;
    /// Talk time of each call as it finished, by uid.
    QMap<QString, uint> m_talkTimes;
    /// The states each call showed, in order (repeats folded), by uid.
    QMap<QString, QList<int>> m_states;
    // How many commands the PBX had received when init() finished. Commands() starts reading here,
    // which keeps the login's own requests out of the comparisons.
    int m_mark = 0;
};

void TestSimulatedDeskPhoneCalls::initTestCase()
{
    // Registers the pointer type by name so that QSignalSpy can store the Call* arguments of the
    // phone's signals.
    qRegisterMetaType<Call *>("Call*");
    qnpapi::init();
    QVERIFY(m_sim.Start());
}

// Qt Test runs this before each test row; callRunningAtLogin() also calls it directly to log in a
// second time within one test.
void TestSimulatedDeskPhoneCalls::init()
{
    callmodel::ResetSettings();
    // Comes after the reset and before the rig is built, so the value is in place when the phone
    // is created.
    SetSettingsValue(QStringLiteral("pause_music_player_during_call"), 0);
    m_rig = std::make_unique<callmodel::Rig>(nullptr, callmodel::PbxCalls::PlayedBySimulator);
    m_handler = std::make_unique<CallEventHandler>();
    m_notifier.notices.clear();
    m_notifier.supportsMessages = true;
    // The handler, the phone and the session's notificationRequested signal feed the same
    // recorder. That gives one list with the notices in the order they were shown, which tests
    // compare as a whole.
    m_handler->SetNotifier(&m_notifier);
    m_rig->phone->SetNotifier(&m_notifier);
    m_recents.clear();
    m_talkTimes.clear();
    m_states.clear();
    m_scope = new QObject;
    Server *server = m_rig->server.get();
    // As the main window does: the session's notices are tray messages.
    connect(server, &Server::notificationRequested, m_scope,
            [this](const QString &title, const QString &text, const QString &extension, int msecs,
                   QSystemTrayIcon::MessageIcon icon) {
                m_notifier.ShowTrayIconMessage(title, text, extension, msecs, CallNotifier::Icon(icon));
            });
    connect(m_rig->phone.get(), &Phone::recentCallCompleted, m_scope,
            [this](const Recent &recent) { m_recents << recent; });
    // The talk time has to be read while the signal is being delivered: the Call is deleted as it
    // finishes, and tests can look the value up afterwards just by the uid saved here.
    connect(m_rig->phone.get(), &Phone::callFinished, m_scope,
            [this](Call *call) { m_talkTimes.insert(call->uid, call->getTalkTime()); });
    // callUpdated also comes for changes that leave the state alone, so a state is added only when
    // it differs from the last one. A dialled call that is answered ends up as RingIn, RingOut,
    // OnCall.
    connect(m_rig->phone.get(), &Phone::callUpdated, m_scope, [this](Call *call) {
        QList<int> &states = m_states[call->uid];
        if (states.isEmpty() || states.last() != call->state)
            states << call->state;
    });
    // A failed check returns from init() right here. Qt Test then skips the test by itself, but a
    // test that calls init() directly has to look at currentTestFailed().
    QVERIFY(m_rig->LogIn(m_sim));
    // Many expected requests name device 1 although the tests pass -1 to PlaceCall, so they hold
    // just as long as this default does.
    QCOMPARE(m_rig->phone->m_defaultDevice, 1);
    // Notices and commands of the login are cut off here, as the last steps, so that a test starts
    // with an empty list and a mark behind the login.
    m_notifier.notices.clear();
    m_mark = m_sim.ReceivedCommands().size();
}

void TestSimulatedDeskPhoneCalls::cleanup()
{
    // Whatever a test left running on the PBX ends here, so that the next
    // login's call snapshot starts empty.
    m_sim.ReleaseEvents({});
    // dialColleague() switches the automatic answer off for one of its rows; the shared simulator
    // would carry that into later tests, where AnsweredOutgoingCall() counts on the desk phone
    // picking up at once.
    m_sim.SetAutoAnswer(true);
    // The list is asked for again in each round because ending one channel can end its partner
    // too. The limit of ten rounds turns a channel that will not go away into a failed check below
    // instead of an endless loop.
    for (int round = 0; round < 10; ++round) {
        const QVariantList channels = m_sim.Calls().value(QStringLiteral("calls")).toList();
        if (channels.isEmpty())
            break;
        m_sim.HangUpCall(channels.first().toMap().value(QStringLiteral("uid")).toString());
    }
    QVERIFY(m_sim.Calls().value(QStringLiteral("calls")).toList().isEmpty());
    QVERIFY(m_sim.Calls().value(QStringLiteral("parked_calls")).toList().isEmpty());
    // The scope goes first: its connections run lambdas that write to this object's members, and
    // the handler and the phone could still emit signals while they are taken down. The handler
    // then goes before the rig it was created after.
    delete m_scope;
    m_scope = nullptr;
    m_handler.reset();
    m_rig.reset();
}

// Runs in four stages: hold the events, act, take a snapshot of what was held, then release and
// wait until the session has counted that many more events. On return the client's state reflects
// the step, so tests can check it without waiting. Mismatches are logged and the events are
// returned all the same; the caller's checks decide the result.
QVariantList TestSimulatedDeskPhoneCalls::Step(const std::function<void()> &act, const QString &awaitedAction,
                                               const Reorder &reorder)
{
    // Taken before the action, so that the wait below finds the request this step sends and not an
    // earlier one with the same name, such as a second "call" in the same test.
    const int mark = m_sim.ReceivedCommands().size();
    m_sim.HoldEvents();
    act();
    // The request travels to the simulator on its own time. Without this wait the snapshot of held
    // events could be taken before the simulator has reacted, and would miss the events that the
    // request causes.
    if (!awaitedAction.isEmpty() && callmodel::WaitForReceived(m_sim, awaitedAction, mark).isEmpty())
        qWarning() << "the PBX received no" << awaitedAction;
    const QVariantList events = m_sim.HeldEvents();
    Server &server = *m_rig->server;
    // The target is fixed before the release, while none of the held events can have been
    // processed: with 40 processed so far and 3 held it is 43. The extension states count as well,
    // since the session processes them like the others.
    const int expected = server.ProcessedEventCount() + events.size();
    // An empty list of positions releases the events in their held order. A reorder function gets
    // the unfiltered list, so the positions it returns must refer to that list and not to the
    // filtered one this method returns.
    if (m_sim.ReleaseEvents(reorder ? reorder(events) : QList<int>()) != events.size())
        qWarning() << "the simulator did not release the" << events.size() << "held events";
    QElapsedTimer timer;
    timer.start();
    // qWait runs the event loop, which the session needs to receive and process anything. The time
    // limit ends the loop if an event never arrives.
    while (server.ProcessedEventCount() < expected && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(5);
    // Compares for equality, so a step that timed out and one where extra events slipped in are
    // both reported.
    if (server.ProcessedEventCount() != expected)
        qWarning() << "the session processed" << server.ProcessedEventCount() << "events, expected" << expected;
    // The extension states that follow the calls' events are not the calls' own.
    QVariantList calls;
    // Filtered after the wait, because the count above needs the full list. The result keeps the
    // held order even when the events were released in another one.
    for (const QVariant &event : events) {
        if (event.toMap().value(QStringLiteral("event")).toString() != QLatin1String("extension_hint"))
            calls.append(event);
    }
    return calls;
}

QVariantList TestSimulatedDeskPhoneCalls::Commands()
{
    QVariantList commands;
    const QVariantList all = m_sim.ReceivedCommands();
    for (int i = m_mark; i < all.size(); ++i) {
        // Reduces the received command to the fields a test states. Pings are dropped because they
        // follow the clock, and a slow run would otherwise change the list.
        const QVariantMap request = callmodel::Fields(all.at(i));
        if (request.value(QStringLiteral("action")).toString() != QLatin1String("ping"))
            commands << request;
    }
    return commands;
}

Call *TestSimulatedDeskPhoneCalls::OnlyCall() const
{
    // Null both when there is no call and when there are several, so a QVERIFY on the result also
    // proves that no second call came up.
    return m_rig->phone->callList().size() == 1 ? m_rig->phone->callList().first() : nullptr;
}

// Makes the call ring and answers it in two separate steps, so that the phone has handled the
// ringing before the answer. Returns null unless this is the phone's sole call, it is On Call and
// it sits on the expected channel; callers must check the result before using it.
Call *TestSimulatedDeskPhoneCalls::AnsweredIncomingCall(const QString &from, const QVariantMap &options)
{
    QString own;
    // The simulator returns the uid of the user's own channel under "uid" and that of the far end
    // under "caller". It is copied out of the lambda because Step() returns the events, not the
    // reply.
    Step([&] { own = m_sim.IncomingCall(from, options).value(QStringLiteral("uid")).toString(); });
    Step([&] { m_sim.AnswerCall(own); });
    Call *call = OnlyCall();
    return call && call->state == OnCall && call->getAstUid() == own ? call : nullptr;
}

Call *TestSimulatedDeskPhoneCalls::AnsweredOutgoingCall(const QString &colleague)
{
    // With the automatic answer on, the desk phone picks up within this step and the PBX goes on
    // to ring the colleague. That is why the colleague's channel can be looked up right after it.
    Step([&] { m_rig->phone->PlaceCall(colleague, -1, false, false, true, false); }, QStringLiteral("call"));
    const QString callee = m_sim.ChannelOf(colleague);
    Step([&] { m_sim.AnswerCall(callee); });
    Call *call = OnlyCall();
    return call && call->state == OnCall && call->number == colleague ? call : nullptr;
}

// ---------------------------------------------------------------------------

void TestSimulatedDeskPhoneCalls::dialColleague_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("autoAnswer");
    QTest::addColumn<QString>("ownNumber");
    QTest::addColumn<QVariantMap>("request");
    // The first two rows expect the same request: whether the desk phone answers by itself changes
    // the events that follow, not what the client asks for. The call-back row sends the number to
    // ring first instead of a device, and no user_data.
    const QVariantMap deskPhone = DeskPhoneCall("102");
    QTest::newRow("the desk phone answers the PBX at once") << -1 << true << "101" << deskPhone;
    QTest::newRow("the user picks up the ringing desk phone") << -1 << false << "101" << deskPhone;
    // The PBX rings the user's mobile first, over a trunk.
    QTest::newRow("from the call-back number")
        << 20 << true << "+385 91 555 0101"
        << QVariantMap{{"action", "call"}, {"from_number", "+385 91 555 0101"}, {"number", "102"}};
}

// Follows one outgoing call from dialling to its recent-calls entry. The three rows take different
// ways to the moment Bob's phone rings and share the checks from there on.
void TestSimulatedDeskPhoneCalls::dialColleague()
{
    QFETCH(int, device);
    QFETCH(bool, autoAnswer);
    QFETCH(QString, ownNumber);
    QFETCH(QVariantMap, request);
    Phone &phone = *m_rig->phone;
    // Has to be set before dialling, because it decides within the first step whether the PBX goes
    // straight on to Bob or waits for the user.
    m_sim.SetAutoAnswer(autoAnswer);
    QSignalSpy started(&phone, &Phone::newCallStarted);
    QSignalSpy answered(&phone, &Phone::callAnswered);
    QSignalSpy finished(&phone, &Phone::callFinished);

    // Dial Bob: the PBX rings the user's device first.
    QVariantList events;
    // A QCOMPARE inside the lambda returns from the lambda alone; the step still finishes and the
    // failure stays recorded.
    events =
        Step([&] { QCOMPARE(phone.PlaceCall("102", device, false, false, true, false), QStringLiteral("102")); },
             "call");
    Call *call = OnlyCall();
    QVERIFY(call);
    // uid is the client's own name for the call and getAstUid() the channel on the PBX. Both are
    // copied now because the Call no longer exists when the final checks need them.
    const QString uid = call->uid;
    const QString own = call->getAstUid();
    QCOMPARE(EventOf(events, "event_call_started").value("uid").toString(), own);
    QCOMPARE(EventOf(events, "event_call_started").value("number").toString(), ownNumber);
    // Of the three rows just the call-back one, with device 20, sets this flag; the call still
    // reports device 1 below.
    QCOMPARE(call->ownDeviceLeg, device >= 20);
    QCOMPARE(started.count(), 1);
    QVERIFY(!call->incoming);
    QCOMPARE(call->getDevice(), 1);
    QCOMPARE(call->number, QStringLiteral("102"));
    QCOMPARE(call->name, QStringLiteral("Bob Example"));
    QVERIFY(call->recent);

    if (!autoAnswer) {
        // The desk phone rings; the PBX has not called Bob yet.
        QCOMPARE(Names(events), (QStringList{"event_async_req_status", "event_call_started"}));
        // While the user's own phone rings, an outgoing call is also in the RingIn state; what
        // sets it apart from a real incoming call is the incoming flag checked above. The actions
        // are those of a ringing call, with Reject instead of Hangup.
        QCOMPARE(call->state, int(RingIn));
        QCOMPARE(Numbers(call->actions), (QList<int>{A::Reject, A::Transfer}));
        QVERIFY(m_sim.ChannelOf("102").isEmpty());
        // The user picks it up.
        events = Step([&] { QVERIFY(m_sim.AnswerCall(own)); });
    }
    // Now Bob's phone rings.
    QCOMPARE(EventOf(events, "event_call_updated").value("uid").toString(), own);
    // The number is needed here: when the desk phone answered at once, the same step holds two
    // started events, the user's channel with 101 and Bob's with 102, and the name alone would
    // find the first.
    const QVariantMap callee = EventOf(events, "event_call_started", "102");
    QCOMPARE(callee.value("state").toInt(), 1);
    QCOMPARE(callee.value("connectedNum").toString(), QStringLiteral("101"));
    QCOMPARE(call->state, int(RingOut));
    QCOMPARE(call->stateText, QStringLiteral("Ring Out"));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup}));
    // An outgoing call that rings at the far end does not count as unanswered, in contrast to the
    // incoming call in incomingCallAnsweredOnDeskPhone().
    QVERIFY(!phone.HasUnansweredCalls());

    // Bob answers; the PBX's call request is done.
    events = Step([&] { QVERIFY(m_sim.AnswerCall(callee.value("uid").toString())); });
    // The request status 4 reports the call request as done; failedDial() shows 5 for one that
    // failed.
    QCOMPARE(EventOf(events, "event_async_req_status").value("state").toInt(), 4);
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(call->stateText, QStringLiteral("On Call"));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::Transfer, A::Park, A::SwitchDevice}));
    QVERIFY(call->answered);
    // Spied on since before the dial, so a count of one also shows that the user picking up the
    // own desk phone was not taken for an answer to the call.
    QCOMPARE(answered.count(), 1);

    // A while later (a second of talk counted) the user hangs up.
    QTRY_VERIFY(call->getTalkTime() >= 1);
    // The call is deleted while the hang-up is processed. The guarded pointer proves that, and
    // from here on the checks use the copied uid instead of the call.
    QPointer<Call> guard(call);
    events = Step([&] { call->hangup(); }, "hangup");
    QVERIFY(guard.isNull());
    QCOMPARE(Names(events), (QStringList{"event_call_finished", "event_call_finished"}));
    QVERIFY(phone.callList().isEmpty());
    QCOMPARE(finished.count(), 1);
    // RingIn is recorded in the row with the automatic answer too: the held events are processed
    // one after another, so the short ringing of the desk phone is not skipped.
    QCOMPARE(m_states.value(uid), (QList<int>{RingIn, RingOut, OnCall}));

    QCOMPARE(m_recents.size(), 1);
    const Recent &recent = m_recents.first();
    QCOMPARE(int(recent.type), int(Recent::Outgoing));
    // The entry names the user's extension, also in the row where the PBX first rang the call-back
    // number.
    QCOMPARE(recent.from, QStringLiteral("101"));
    QCOMPARE(recent.to, QStringLiteral("102"));
    QVERIFY(!recent.missed);
    QVERIFY(m_talkTimes.value(uid) >= 1);
    // The entry's duration must equal the talk time read at the moment the call finished. The wait
    // for one second before hanging up keeps this from passing with two zeros.
    QCOMPARE(uint(recent.duration), m_talkTimes.value(uid));

    // Comparing the whole list shows that nothing besides the dial and the hang-up was sent, and
    // that the hang-up names the PBX channel rather than the client's uid.
    QCOMPARE(Commands(), (QVariantList{request, Request("hangup", {{"call_id", own}})}));
    QVERIFY(m_sim.Calls().value("calls").toList().isEmpty());
    QVERIFY(m_notifier.notices.contains("lastcall|102|Bob Example"));
}

void TestSimulatedDeskPhoneCalls::incomingCallAnsweredOnDeskPhone_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("did");
    QTest::newRow("a colleague") << "102" << QVariantMap() << "Bob Example" << "";
    QTest::newRow("an outside caller on a DID")
        << kOutsideCaller << QVariantMap{{"name", "ACME"}, {"did", "+38515550001"}} << "ACME" << "+38515550001";
}

// The call is answered and ended from outside the client, so the phone has to follow it from the
// PBX's events alone.
void TestSimulatedDeskPhoneCalls::incomingCallAnsweredOnDeskPhone()
{
    QFETCH(QString, from);
    QFETCH(QVariantMap, options);
    QFETCH(QString, name);
    QFETCH(QString, did);
    Phone &phone = *m_rig->phone;
    QSignalSpy answered(&phone, &Phone::callAnswered);

    // The caller's channel starts, then the user's desk phone rings.
    QVariantMap reply;
    QVariantList events = Step([&] { reply = m_sim.IncomingCall(from, options); });
    const QString own = reply.value("uid").toString();
    const QString caller = reply.value("caller").toString();
    QCOMPARE(Names(events), (QStringList{"event_call_started", "event_call_started"}));
    // The caller's channel is reported before the user's. The phone must still show a single call,
    // bound to the user's channel, as the next checks confirm.
    QCOMPARE(events.at(0).toMap().value("uid").toString(), caller);
    Call *call = OnlyCall();
    QVERIFY(call);
    const QString uid = call->uid;
    QCOMPARE(call->getAstUid(), own);
    QVERIFY(call->incoming);
    QCOMPARE(call->state, int(RingIn));
    QCOMPARE(call->stateText, QStringLiteral("Ring In"));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Reject, A::Transfer}));
    QCOMPARE(call->number, from);
    QCOMPARE(call->name, name);
    QCOMPARE(call->didCalled, did);
    QVERIFY(phone.HasUnansweredCalls());
    // The caller's name is the title of the notice, and the number appears twice: in the text and
    // as the extension that goes with it.
    QVERIFY(m_notifier.notices.contains(
        Tray(name, QStringLiteral("Calling from: %1").arg(from), 10000, CallNotifier::Information, from)));

    // Answered on the desk phone.
    events = Step([&] { QVERIFY(m_sim.AnswerCall(own)); });
    QCOMPARE(Names(events), (QStringList{"event_call_connected", "event_call_connected"}));
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::Transfer, A::Park, A::SwitchDevice}));
    QCOMPARE(answered.count(), 1);
    QVERIFY(!phone.HasUnansweredCalls());

    // The caller hangs up, after a second of talk.
    QTRY_VERIFY(call->getTalkTime() >= 1);
    // Ending the caller's channel ends the user's as well, hence the two finished events in the
    // next check.
    events = Step([&] { QVERIFY(m_sim.HangUpCall(caller)); });
    QCOMPARE(Names(events), (QStringList{"event_call_finished", "event_call_finished"}));
    QVERIFY(phone.callList().isEmpty());
    QCOMPARE(m_states.value(uid), (QList<int>{RingIn, OnCall}));
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
    QCOMPARE(m_recents.first().from, from);
    QCOMPARE(m_recents.first().to, QStringLiteral("101"));
    QVERIFY(!m_recents.first().missed);
    QVERIFY(m_recents.first().duration >= 1);
    // Checked together with the lower bound above, so the two values are equal and not zero.
    QCOMPARE(uint(m_recents.first().duration), m_talkTimes.value(uid));
    // Nothing was asked of the PBX.
    QCOMPARE(Commands(), QVariantList());
}

void TestSimulatedDeskPhoneCalls::incomingCallNotTakenHere_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("commands");
    // A call answered elsewhere is listed as Incoming, while a rejected one counts as Missed just
    // like one the caller gave up. The rejection is the one ending that makes the client send a
    // command.
    QTest::newRow("the caller gives up") << "caller" << int(Recent::Missed) << QStringList();
    QTest::newRow("answered elsewhere") << "elsewhere" << int(Recent::Incoming) << QStringList();
    QTest::newRow("the user rejects it") << "reject" << int(Recent::Missed) << QStringList{"hangup"};
}

void TestSimulatedDeskPhoneCalls::incomingCallNotTakenHere()
{
    QFETCH(QString, ending);
    QFETCH(int, type);
    QFETCH(QStringList, commands);

    QVariantMap reply;
    Step([&] { reply = m_sim.IncomingCall(kOutsideCaller); });
    const QString own = reply.value("uid").toString();
    const QString caller = reply.value("caller").toString();
    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(call->state, int(RingIn));

    QVariantList events;
    if (ending == QLatin1String("caller")) {
        events = Step([&] { QVERIFY(m_sim.HangUpCall(caller)); });
    } else if (ending == QLatin1String("elsewhere")) {
        // The option appears in the event as "answered-elsewhere", with a hyphen and the value 1.
        // A single event comes, for the user's channel; the caller's channel is left for cleanup()
        // to end.
        events = Step([&] { QVERIFY(m_sim.HangUpCall(own, {{"answered_elsewhere", true}})); });
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().toMap().value("answered-elsewhere").toInt(), 1);
    } else {
        events = Step([&] { call->hangup(); }, "hangup");
    }
    // Filtered by the user's number because the caller's channel can report its end in the same
    // step.
    QCOMPARE(EventOf(events, "event_call_finished", "101").value("uid").toString(), own);
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), type);
    // The missed flag has to agree with the type in each of the endings.
    QCOMPARE(m_recents.first().missed, type == Recent::Missed);
    QCOMPARE(m_recents.first().from, kOutsideCaller);
    QCOMPARE(m_recents.first().duration, 0);

    QStringList sent;
    for (const QVariant &request : Commands()) {
        sent << request.toMap().value("action").toString();
        // The uid of the ringing channel is known just at run time, so the data rows list the
        // action names and the full hang-up request is compared here.
        if (sent.last() == QLatin1String("hangup"))
            QCOMPARE(request.toMap(), Request("hangup", {{"call_id", own}}));
    }
    QCOMPARE(sent, commands);
}

void TestSimulatedDeskPhoneCalls::blindTransfer()
{
    Call *call = AnsweredIncomingCall(kOutsideCaller, {{"name", "ACME"}});
    QVERIFY(call);
    // Both uids are read before the transfer, which deletes the call and moves the caller on to
    // another party.
    const QString own = call->getAstUid();
    const QString caller = m_sim.ChannelOf(kOutsideCaller);

    // The caller goes to 104; the user's channel ends.
    QPointer<Call> guard(call);
    const QVariantList events = Step([&] { call->transfer("104", false); }, "transfer");
    QVERIFY(guard.isNull());
    QCOMPARE(Names(events), (QStringList{"event_call_finished", "event_call_updated", "event_call_started"}));
    QCOMPARE(events.at(0).toMap().value("uid").toString(), own);
    const QVariantMap moved = events.at(1).toMap();
    QCOMPARE(moved.value("uid").toString(), caller);
    QCOMPARE(moved.value("connectedNum").toString(), QStringLiteral("104"));
    QCOMPARE(moved.value("state").toInt(), 2);
    QCOMPARE(events.at(2).toMap().value("number").toString(), QStringLiteral("104"));
    QCOMPARE(events.at(2).toMap().value("state").toInt(), 1);
    // The session follows the caller's channel, which is no longer the user's.
    const AstCall *callerChannel = m_rig->server->FindCall(caller);
    // The session still tracks the caller's channel after the transfer, now connected to 104. With
    // its own flag cleared it no longer makes a call in the phone's list, which is empty below.
    QVERIFY(callerChannel);
    QCOMPARE(callerChannel->connectedNum, QStringLiteral("104"));
    QVERIFY(!callerChannel->own);

    QVERIFY(m_rig->phone->callList().isEmpty());
    // The entry is written when the user's part ends, although the caller goes on talking to 104.
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
    QCOMPARE(m_recents.first().from, kOutsideCaller);
    QCOMPARE(Commands(), (QVariantList{Request("transfer", {{"call_id", own}, {"number", "104"}})}));
}

void TestSimulatedDeskPhoneCalls::refusedTransferKeepsTheCall()
{
    Call *call = AnsweredIncomingCall(kOutsideCaller, {{"name", "ACME"}});
    QVERIFY(call);
    const QString own = call->getAstUid();
    // Drops the notices of the incoming call, so that the list below can be compared as a whole.
    m_notifier.notices.clear();

    // The PBX refuses: its message goes with the command to the call's window, and the user keeps talking.
    QSignalSpy refused(m_rig->server.get(), &Server::commandRefused);
    QVERIFY(m_sim.FailNext("transfer", {{"error_code", 134}, {"message", "No number given."}}));
    const QVariantList events = Step([&] { call->transfer("104", false); }, "transfer");
    // A refusal is an answer to the command and not an event that Step() counts, and no events
    // were held here. Step() may therefore return before the refusal has been handled, so it is
    // waited for.
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(0).toMap(), Request("transfer", {{"call_id", own}, {"number", "104"}}));
    QCOMPARE(refused.first().at(1).toString(), QStringLiteral("No number given."));
    // The refused request carries the channel's call_id, by which a call's window can tell that
    // the message is meant for it.
    QVERIFY(call->IsNamedBy(refused.first().at(0).toMap()));
    // The refusal is a desktop notice too.
    QCOMPARE(m_notifier.notices, QStringList{Tray("Vantory", "No number given.", 10000, CallNotifier::Warning)});
    QCOMPARE(events, QVariantList());
    // The same Call object is still there, not a new one built for the same channel.
    QCOMPARE(OnlyCall(), call);
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(call->number, kOutsideCaller);
    QVERIFY(m_recents.isEmpty());
    QCOMPARE(Commands(), (QVariantList{Request("transfer", {{"call_id", own}, {"number", "104"}})}));
}

void TestSimulatedDeskPhoneCalls::refusalNamesItsCommand()
{
    Call *first = AnsweredIncomingCall(kOutsideCaller, {{"name", "ACME"}});
    QVERIFY(first);
    // The second call is set up by hand because AnsweredIncomingCall() returns null as soon as the
    // phone has more than one call.
    QString own;
    Step([&] { own = m_sim.IncomingCall(QStringLiteral("+15550111")).value(QStringLiteral("uid")).toString(); });
    Step([&] { m_sim.AnswerCall(own); });
    Call *second = nullptr;
    // Picks the call that sits on the new channel; a plain look at the list's order would not tell
    // the two calls apart reliably.
    for (Call *call : m_rig->phone->callList())
        second = call->getAstUid() == own ? call : second;
    QVERIFY(second);
    QVERIFY(second != first);
    // Two parks on their way at once: the PBX parks the first and refuses
    // the second (no such lot); the refusal goes with the second's request.
    QSignalSpy refused(m_rig->server.get(), &Server::commandRefused);
    QSignalSpy parked(m_rig->server.get(), &Server::callParked);
    // Copied before the park, since the first call may be deleted at any time once its park has
    // gone through.
    const QString firstUid = first->uid;
    const QString secondChannel = second->getAstUid();
    // Sent without Step(), so that both requests are under way before either is answered. Waiting
    // for the first would hide a refusal attached to the wrong request.
    first->park(QString());
    second->park(QStringLiteral("parkinglot_999"));
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(0).toMap(),
             Request("park", {{"call_id", secondChannel}, {"parkinglot", "parkinglot_999"}}));
    QCOMPARE(refused.first().at(1).toString(), QStringLiteral("Parking lot not found."));
    QTRY_COMPARE(parked.size(), 1);
    // Only the second call's window takes it (the first call went with its park).
    QVERIFY(second->IsNamedBy(refused.first().at(0).toMap()));
    // The refusal may be seen before or after the first call ended. Looking the call up by its uid
    // avoids touching a pointer that may no longer be valid.
    if (const Call *parkedCall = m_rig->phone->FindCall(firstUid))
        QVERIFY(!parkedCall->IsNamedBy(refused.first().at(0).toMap()));
}

void TestSimulatedDeskPhoneCalls::attendedTransfer_data()
{
    QTest::addColumn<bool>("complete");
    QTest::newRow("completed") << true;
    QTest::newRow("cancelled") << false;
}

void TestSimulatedDeskPhoneCalls::attendedTransfer()
{
    QFETCH(bool, complete);
    Call *call = AnsweredOutgoingCall("102");
    QVERIFY(call);
    const QString uid = call->uid;
    const QString own = call->getAstUid();
    const QString bob = m_sim.ChannelOf("102");

    // The user consults 104 while Bob waits.
    QVariantList events = Step([&] { call->transfer("104", true); }, "atxfer");
    QVERIFY(call->atxferInProgress);
    QCOMPARE(Names(events), (QStringList{"event_call_updated", "event_call_started"}));
    // During the consultation the same Call shows the consulted party, with the user's channel
    // unchanged; Bob is kept in the background until the transfer is completed or cancelled.
    QCOMPARE(call->number, QStringLiteral("104"));
    QCOMPARE(call->name, QStringLiteral("Łukasz Nowak"));
    QCOMPARE(call->state, int(RingOut));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup}));
    const QString consulted = events.at(1).toMap().value("uid").toString();
    events = Step([&] { QVERIFY(m_sim.AnswerCall(consulted)); });
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(call->number, QStringLiteral("104"));

    // Holds the two requests both rows share; each branch below adds its own, so the list can be
    // compared once at the end.
    QVariantList expected{DeskPhoneCall("102"),
                          Request("atxfer", {{"call_id", own}, {"number", "104"}})};
    if (complete) {
        // Bob and 104 talk; the user leaves.
        QPointer<Call> guard(call);
        events = Step([&] { call->completeAtxfer(); }, "atxfer_complete");
        QVERIFY(guard.isNull());
        // The user's channel ends, then Bob's and the one to 104 are updated to point at each
        // other. That leaves them talking without the user.
        QCOMPARE(Names(events), (QStringList{"event_call_finished", "event_call_updated", "event_call_updated"}));
        QCOMPARE(events.at(0).toMap().value("uid").toString(), own);
        QCOMPARE(events.at(1).toMap().value("uid").toString(), bob);
        QCOMPARE(events.at(1).toMap().value("connectedNum").toString(), QStringLiteral("104"));
        QCOMPARE(events.at(1).toMap().value("state").toInt(), 3);
        expected << Request("atxfer_complete", {{"call_id", own}});
    } else {
        // The consultation ends; the user is back with Bob.
        events = Step([&] { call->cancelAtxfer(); }, "atxfer_cancel");
        QVERIFY(!call->atxferInProgress);
        QCOMPARE(Names(events), (QStringList{"event_call_finished", "event_call_updated"}));
        // Just the consulted channel ends. The user's channel stays up, which is why the call can
        // return to Bob's number and name and offer the full set of actions again.
        QCOMPARE(events.at(0).toMap().value("uid").toString(), consulted);
        QCOMPARE(call->number, QStringLiteral("102"));
        QCOMPARE(call->name, QStringLiteral("Bob Example"));
        QCOMPARE(call->state, int(OnCall));
        QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::Transfer, A::Park, A::SwitchDevice}));
        // Ends the call here so that both branches reach the common checks with an empty call
        // list.
        Step([&] { call->hangup(); }, "hangup");
        expected << Request("atxfer_cancel", {{"call_id", own}}) << Request("hangup", {{"call_id", own}});
    }
    QVERIFY(m_rig->phone->callList().isEmpty());
    // Skips the first state, the ringing desk phone. What remains is Bob ringing, Bob answering,
    // 104 ringing and 104 answering. Returning to Bob after a cancel adds nothing, because the
    // call is On Call before and after and repeats are folded.
    QCOMPARE(m_states.value(uid).mid(1), (QList<int>{RingOut, OnCall, RingOut, OnCall}));
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Outgoing));
    // The entry names the party that was dialled first, even when the call last showed 104.
    QCOMPARE(m_recents.first().to, QStringLiteral("102"));
    QCOMPARE(Commands(), expected);
}

void TestSimulatedDeskPhoneCalls::parkAndPickUp()
{
    Server &server = *m_rig->server;
    QSignalSpy parked(&server, &Server::callParked);
    QSignalSpy unparked(&server, &Server::callUnparked);
    Call *call = AnsweredIncomingCall(kOutsideCaller, {{"name", "ACME"}});
    QVERIFY(call);
    const QString own = call->getAstUid();
    const QString caller = m_sim.ChannelOf(kOutsideCaller);
    m_notifier.notices.clear();

    // Parked in the default lot: the caller waits in its first slot.
    QVariantList events = Step([&] { call->park(QString()); }, "park");
    QCOMPARE(Names(events), (QStringList{"event_parked_call", "event_call_finished", "event_call_updated"}));
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(parked.count(), 1);
    const QVariantMap slot = parked.first().first().toMap();
    // The slot holds the caller's channel. The user's own channel, which the park request named,
    // has ended.
    QCOMPARE(slot.value("uid").toString(), caller);
    QCOMPARE(slot.value("slot").toString(), QStringLiteral("701"));
    QCOMPARE(slot.value("parker_num").toString(), QStringLiteral("101"));
    QCOMPARE(slot.value("parkee_num").toString(), kOutsideCaller);
    QCOMPARE(slot.value("parkee_name").toString(), QStringLiteral("ACME"));
    // Compared as a whole list: the parking notice with the slot comes before the popup about the
    // finished call, and nothing else is shown.
    QCOMPARE(m_notifier.notices,
             (QStringList{Tray("Call parked", "Ext: 701", 10000, CallNotifier::Information),
                          "popup|Call finished|" + kOutsideCaller + "|"}));
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));

    // Picked up again by dialling the slot: the call shows the parked party.
    events = Step([&] { m_rig->phone->PlaceCall("701", -1, false, false, true, false); }, "call");
    QCOMPARE(unparked.count(), 1);
    QCOMPARE(unparked.first().first().toMap().value("slot").toString(), QStringLiteral("701"));
    Call *picked = OnlyCall();
    QVERIFY(picked);
    // The dialled slot is kept in initialNumber, while number and name are replaced by those of
    // the parked party.
    QCOMPARE(picked->initialNumber, QStringLiteral("701"));
    QCOMPARE(picked->number, kOutsideCaller);
    QCOMPARE(picked->name, QStringLiteral("ACME"));
    // On Call within the same step: the parked caller is already waiting, so there is no far end
    // that still has to answer.
    QCOMPARE(picked->state, int(OnCall));
    QVERIFY(m_sim.Calls().value("parked_calls").toList().isEmpty());
    const QString pickerChannel = picked->getAstUid();
    Step([&] { picked->hangup(); }, "hangup");
    QVERIFY(m_rig->phone->callList().isEmpty());

    // The pick-up's entry names the parked party as the callee.
    QCOMPARE(m_recents.size(), 2);
    QCOMPARE(int(m_recents.last().type), int(Recent::Outgoing));
    QCOMPARE(m_recents.last().to, kOutsideCaller);
    // Parking in the default lot sends the parkinglot field as an empty string and does not leave
    // it out.
    QCOMPARE(Commands(), (QVariantList{Request("park", {{"call_id", own}, {"parkinglot", ""}}),
                                       DeskPhoneCall("701"),
                                       Request("hangup", {{"call_id", pickerChannel}})}));
}

void TestSimulatedDeskPhoneCalls::recording()
{
    Call *call = AnsweredOutgoingCall("102");
    QVERIFY(call);
    const QString own = call->getAstUid();
    QSignalSpy changes(call, &Call::recordingStateChanged);
    m_notifier.notices.clear();

    // Pausing a call that is not recorded asks nothing of the PBX.
    call->pauseRecording(true);
    // That no request went out is proved by the first step below, whose comparison of the full
    // command list would show an extra pause.
    QCOMPARE(call->getRecordState(), 0);

    // One row per button: how it is pressed, the request it must cause, the recording state
    // reported afterwards and the title of the notice.
    struct Command {
        const char *name;
        std::function<void(Call *)> press;
        const char *action;
        int state;
        const char *notice;
    };
    // The order matters, as each step starts from the state the one before left. The state runs
    // from 0 through 1, 2, 1, 2, 1 and back to 0.
    const QList<Command> steps{
        {"start", [](Call *c) { c->startRecording(true); }, "cmd_record_start", 1, "Call is being recorded"},
        {"pause", [](Call *c) { c->pauseRecording(true); }, "cmd_record_pause", 2, "Call recording paused"},
        {"resume", [](Call *c) { c->pauseRecording(false); }, "cmd_record_resume", 1, "Call is being recorded"},
        // The dial pseudo-numbers act on the oldest call.
        {"pauserec", [this](Call *) { m_rig->phone->PlaceCall("pauserec", -1, false, false, true, false); },
         "cmd_record_pause", 2, "Call recording paused"},
        {"resumerec", [this](Call *) { m_rig->phone->PlaceCall("resumerec", -1, false, false, true, false); },
         "cmd_record_resume", 1, "Call is being recorded"},
        {"stop", [](Call *c) { c->startRecording(false); }, "cmd_record_stop", 0, "Call recording stopped"},
    };
    QVariantList expected{DeskPhoneCall("102")};
    for (const Command &step : steps) {
        const QVariantList events = Step([&] { step.press(call); }, step.action);
        // The event_id cannot be known beforehand, so it is copied from the event itself, and the
        // other fields must match exactly. If no event came, value(0) gives an empty value and the
        // comparison fails without reading past the end of the list.
        QCOMPARE(events, (QVariantList{QVariantMap{{"type", "event"},
                                                   {"event", "event_call_record_status"},
                                                   {"event_id", events.value(0).toMap().value("event_id")},
                                                   {"uid", own},
                                                   {"state", step.state}}}));
        QCOMPARE(call->getRecordState(), step.state);
        QCOMPARE(changes.count(), 1);
        // takeFirst() empties the spy, so that the count of one holds again in the next step.
        QCOMPARE(changes.takeFirst().first().value<qnpapi::RecordingState>(), qnpapi::RecordingState(step.state));
        // value() instead of last(), because it gives an empty string for an empty list where
        // last() must not be called.
        QCOMPARE(m_notifier.notices.value(m_notifier.notices.size() - 1),
                 Tray(step.notice, "Vantory", 10000, CallNotifier::Information));
        expected << Request(step.action, {{"call_id", own}});
        // The list grows with each step, so a missing or surplus request is caught in the step
        // that caused it, and the step's name is part of the failure message.
        QVERIFY2(Commands() == expected, step.name);
    }
    // One notice for each step, which also shows that the pause of the unrecorded call produced
    // none.
    QCOMPARE(m_notifier.notices.size(), steps.size());
    QCOMPARE(call->state, int(OnCall));
}

void TestSimulatedDeskPhoneCalls::failedDial_data()
{
    // The fields given to the simulator decide the kind of failure. An error_code with a message
    // refuses the request itself; a state_text lets the PBX accept it and report the failure later
    // in an event.
    QTest::addColumn<QVariantMap>("failure");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("requestFailed");
    // A refused request goes to the window where it was given, and is a desktop notice.
    QTest::newRow("refused")
        << QVariantMap{{"error_code", 142}, {"message", "Outgoing calls are barred."}}
        << Tray("Vantory", "Outgoing calls are barred.", 10000, CallNotifier::Warning) << false;
    QTest::newRow("limit exceeded")
        << QVariantMap{{"state_text", "limit_exceeded"}}
        << Tray("Call failed (102)", "Outgoing limit exceeded", 5000, CallNotifier::Warning) << true;
    QTest::newRow("insufficient balance")
        << QVariantMap{{"state_text", "insufficient_account_balance"}}
        << Tray("Call failed (102)", "Insufficient account balance", 5000, CallNotifier::Warning) << true;
    // The codes are matched with their exact spelling. One that differs in letter case is not
    // recognised, and its raw text becomes the message.
    QTest::newRow("a code in other letter case is shown as it is")
        << QVariantMap{{"state_text", "Not_Authorized"}}
        << Tray("Call failed (102)", "Not_Authorized", 5000, CallNotifier::Warning) << true;
}

void TestSimulatedDeskPhoneCalls::failedDial()
{
    QFETCH(QVariantMap, failure);
    QFETCH(QString, notice);
    QFETCH(bool, requestFailed);
    Server &server = *m_rig->server;
    QSignalSpy failed(&server, &Server::callRequestFailed);
    QSignalSpy started(m_rig->phone.get(), &Phone::newCallStarted);
    QSignalSpy refused(&server, &Server::commandRefused);
    // Applies to the next "call" request alone, so the dial at the end of the test succeeds
    // without any reset.
    QVERIFY(m_sim.FailNext("call", failure));

    const QVariantList events = Step([&] { m_rig->phone->PlaceCall("102", -1, false, false, true, false); }, "call");
    // The two kinds of failure reach the client differently, as a commandRefused signal or as a
    // notice after an event. Each is waited for, since a refusal is not among the events that
    // Step() counts.
    if (!failure.contains("state_text")) {
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(0).toMap(), DeskPhoneCall("102"));
        QCOMPARE(refused.first().at(1).toString(), failure.value("message").toString());
    } else {
        QTRY_VERIFY(m_notifier.notices.contains(notice));
        QCOMPARE(refused.size(), 0);
    }
    if (requestFailed) {
        // The PBX took the request, then reports that it failed.
        QCOMPARE(Names(events), (QStringList{"event_async_req_status", "event_async_req_status"}));
        const QVariantMap status = events.last().toMap();
        QCOMPARE(status.value("state").toInt(), 5);
        QCOMPARE(status.value("state_text").toString(), failure.value("state_text").toString());
        QCOMPARE(status.value("number").toString(), QStringLiteral("102"));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("102"));
        // section() takes field 2 of the expected notice: from "tray|Call failed (102)|Outgoing
        // limit exceeded|..." it yields "Outgoing limit exceeded". The static lookup and the
        // notice shown must agree on that text.
        QCOMPARE(Call::getCallFailedErrorMessage(failure.value("state_text").toString()), notice.section('|', 2, 2));
    } else {
        QCOMPARE(events, QVariantList());
        QCOMPARE(failed.count(), 0);
    }
    // The list holds a "show" entry ahead of the failure notice, and the comparison rules out a
    // second notice for the same failure.
    QCOMPARE(m_notifier.notices, (QStringList{"show", notice}));
    QCOMPARE(started.count(), 0);
    QVERIFY(m_rig->phone->callList().isEmpty());
    QVERIFY(m_recents.isEmpty());
    // The request was sent once, so a failed dial is not repeated by the client.
    QCOMPARE(Commands(), (QVariantList{DeskPhoneCall("102")}));

    // The next dial goes through.
    QVERIFY(AnsweredOutgoingCall("102"));
}

void TestSimulatedDeskPhoneCalls::callRunningAtLogin()
{
    // Alice talks on her desk phone while the client is logged out.
    delete m_scope;
    // Set to null at once: if a check fails before init() makes a new scope, cleanup() deletes
    // m_scope again, which is harmless on null.
    m_scope = nullptr;
    m_handler.reset();
    m_rig.reset();
    // Called without Step(), which needs a running session to count processed events; the rig has
    // just been taken down.
    const QVariantMap reply = m_sim.IncomingCall(kOutsideCaller, {{"to", "101"}, {"name", "ACME"}});
    QVERIFY(m_sim.AnswerCall(reply.value("uid").toString()));

    // The login's call snapshot brings the call back.
    init();
    // A failed check inside init() returns from init() alone. Without this test the code would go
    // on with a session that is not logged in.
    if (QTest::currentTestFailed())
        return;
    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(call->getAstUid(), reply.value("uid").toString());
    QVERIFY(call->incoming);
    QCOMPARE(call->number, kOutsideCaller);
    QCOMPARE(call->name, QStringLiteral("ACME"));
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::Transfer, A::Park, A::SwitchDevice}));

    Step([&] { QVERIFY(m_sim.HangUpCall(reply.value("caller").toString())); });
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
    QCOMPARE(m_recents.first().from, kOutsideCaller);
    // The second init() moved the mark behind the new login, so the requests of that login are not
    // counted.
    QCOMPARE(Commands(), QVariantList());
}

void TestSimulatedDeskPhoneCalls::softphoneLegArrivalOrder_data()
{
    // The four rows cover each order of the two beginnings combined with each order of the two
    // endings.
    QTest::addColumn<bool>("pbxFirst");
    QTest::addColumn<bool>("pbxEndsFirst");
    QTest::newRow("PBX channel first, PBX ends first") << true << true;
    QTest::newRow("softphone leg first, softphone ends first") << false << false;
    QTest::newRow("PBX channel first, softphone ends first") << true << false;
    QTest::newRow("softphone leg first, PBX ends first") << false << true;
}

void TestSimulatedDeskPhoneCalls::softphoneLegArrivalOrder()
{
    QFETCH(bool, pbxFirst);
    QFETCH(bool, pbxEndsFirst);
    Phone &phone = *m_rig->phone;
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    // Set before the call comes in. The softphone belongs to the rig, so the next row starts with
    // a new one.
    softphone.initialized = true;
    QSignalSpy started(&phone, &Phone::newCallStarted);

    // The PBX rings the softphone with its call id in the INVITE; the PBX's
    // channel events and the softphone's leg reach the phone in either order.
    QString own;
    QString caller;
    // The PBX's events are held while this lambda runs. A leg added inside it reaches the phone
    // first, and one added after Step() has returned reaches it second. In both cases the leg
    // carries the uid of the PBX channel.
    Step([&] {
        const QVariantMap reply = m_sim.IncomingCall(kOutsideCaller, {{"name", "Jane Roe"}});
        own = reply.value("uid").toString();
        caller = reply.value("caller").toString();
        if (!pbxFirst)
            softphone.AddLeg(7, true, 2, own, kOutsideCaller);
    });
    if (pbxFirst)
        softphone.AddLeg(7, true, 2, own, kOutsideCaller);
    Call *call = OnlyCall();
    QVERIFY(call);
    // One started signal for two reports: the phone has joined the channel and the leg into a
    // single call, which then answers to both the PBX uid and the leg's number 7.
    QCOMPARE(started.count(), 1);
    QCOMPARE(call->getAstUid(), own);
    QCOMPARE(call->getSIPUid(), 7);
    QCOMPARE(call->state, int(RingIn));
    // With a softphone leg the ringing call also offers Answer, AnswerOnSoftphone, Keypad and
    // Mute, which the ringing calls on the desk phone alone do not have.
    QCOMPARE(Numbers(call->actions),
             (QList<int>{A::Answer, A::Reject, A::Transfer, A::AnswerOnSoftphone, A::Keypad, A::Mute}));
    QCOMPARE(call->name, QStringLiteral("Jane Roe"));
    QVERIFY(call->recent);

    // Answered on the softphone; the PBX connects the channel.
    call->answer(false);
    QCOMPARE(softphone.requests.last(), QStringLiteral("Answer 7 audio"));
    // The leg is set to its new state first and the PBX confirms the answer afterwards; the call's
    // state is checked once both have been reported.
    softphone.SetLegState(7, 5);
    Step([&] { QVERIFY(m_sim.AnswerCall(own)); });
    QCOMPARE(call->state, int(OnCall));

    // The caller hangs up: the PBX channel and the SIP leg end in either order.
    QPointer<Call> guard(call);
    // The call must outlive whichever side ends first and go with the second. Here the PBX channel
    // is finished when Step() returns, yet the call stays until its leg is removed.
    if (pbxEndsFirst) {
        Step([&] { QVERIFY(m_sim.HangUpCall(caller)); });
        QVERIFY(guard);
        softphone.RemoveLeg(7);
    } else {
        // The other order: the leg is removed while the PBX's finished events are still held, so
        // the call must survive the loss of its leg. It goes when the events are let through.
        Step([&] {
            QVERIFY(m_sim.HangUpCall(caller));
            softphone.RemoveLeg(7);
            QVERIFY(guard);
        });
    }
    QVERIFY(guard.isNull());
    QVERIFY(phone.callList().isEmpty());
    // One entry, although two sides of the call ended separately.
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
    QCOMPARE(m_recents.first().from, kOutsideCaller);
    // Answering went through the softphone, so the PBX received no request.
    QCOMPARE(Commands(), QVariantList());
}

void TestSimulatedDeskPhoneCalls::addIntoCallReportsArrivalOrder_data()
{
    QTest::addColumn<bool>("reportsFirst");
    QTest::newRow("the call joins the conference first") << false;
    QTest::newRow("the reports come before the call joins") << true;
}

void TestSimulatedDeskPhoneCalls::addIntoCallReportsArrivalOrder()
{
    QFETCH(bool, reportsFirst);
    Call *call = AnsweredOutgoingCall("102");
    QVERIFY(call);
    const QString own = call->getAstUid();
    const QString uid = call->uid;
    QSignalSpy joined(call, &Call::conferenceJoin);

    // Adding 104 turns the call into a conference; 104 is invited. The PBX
    // reports the invitation after the call joined the room; the reports
    // may also come first (the call then matches them by its uid).
    Reorder reports;
    // Picks the request reports out of the held events. By the order checked below these are the
    // sixth and the eighth, so positions 5 and 7 go first and the rest follow as held, unless
    // extension states in between shift the numbers.
    if (reportsFirst)
        reports = [](const QVariantList &held) { return PositionsOf(held, "event_async_req_status"); };
    const QVariantList events = Step([&] { call->add({"104"}, {}); }, "add_into_call", reports);
    // Step() returns the events as the simulator produced them, so this list is the same for both
    // rows; the release order shows just in the call's state below.
    QCOMPARE(Names(events),
             (QStringList{"event_conf_started", "event_call_updated", "event_conf_join", "event_call_updated",
                          "event_conf_join", "event_async_req_status", "event_call_started",
                          "event_async_req_status"}));
    QCOMPARE(call->isConference, 1);
    QCOMPARE(joined.count(), 1);
    QCOMPARE(call->confUid, EventOf(events, "event_conf_started").value("uid").toString());
    QCOMPARE(call->name, QStringLiteral("Conference Call"));
    // As a conference the call no longer offers Transfer and Park.
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::SwitchDevice}));
    // 104 is still in the call's own list of people being added and so comes last, in whichever
    // order the reports arrived.
    QCOMPARE(ParticipantRows(*call), (QStringList{"101 Joined", "102 Joined", "104 Ringing"}));

    // 104 answers and joins the room; the request is done.
    Step([&] { QVERIFY(m_sim.AnswerCall(m_sim.ChannelOf("104"))); });
    QCOMPARE(ParticipantRows(*call), (QStringList{"101 Joined", "102 Joined", "104 Joined"}));
    // Once 104 has joined, the room's member stands for it. An entry left behind here would list
    // the same person twice.
    QVERIFY(call->participants.isEmpty());

    Step([&] { call->hangup(); }, "hangup");
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(m_recents.first().to, QStringLiteral("102"));
    const QVariantList sent = Commands();
    // Entry 1, as entry 0 is the dial to 102. call_id names the PBX channel, whereas the call_id
    // inside user_data is the client's uid, by which early reports are matched to the call.
    QCOMPARE(sent.value(1).toMap(), Request("add_into_call", {{"call_id", own},
                                                             {"numbers", QStringList{"104"}},
                                                             {"calls", QStringList()},
                                                             {"user_data", QVariantMap{{"call_id", uid}}}}));
}

void TestSimulatedDeskPhoneCalls::conferenceStartReportsArrivalOrder_data()
{
    QTest::addColumn<bool>("reportsFirst");
    QTest::newRow("the desk phone joins the room first") << false;
    QTest::newRow("the invitation's reports come first") << true;
}

void TestSimulatedDeskPhoneCalls::conferenceStartReportsArrivalOrder()
{
    QFETCH(bool, reportsFirst);

    // A conference in the room 800 from the desk phone, inviting Bob. The
    // invitation's reports carry no call id: a call in the room takes them by
    // the room's number, also those that came before it entered the room.
    Reorder reports;
    // As in addIntoCallReportsArrivalOrder(), but here the early reports arrive before the phone
    // has any call at all: they are let through ahead of the event that starts the desk phone's
    // channel.
    if (reportsFirst)
        reports = [](const QVariantList &held) { return PositionsOf(held, "event_async_req_status"); };
    const QVariantList events =
        Step([&] { m_rig->phone->startConf({"101", "102"}, "800", 1); }, "start_conf", reports);
    QCOMPARE(Names(events),
             (QStringList{"event_conf_started", "event_call_started", "event_call_connected", "event_conf_join",
                          "event_async_req_status", "event_call_started", "event_async_req_status"}));
    // Both rows must end with one call in the same state, whether the reports were applied
    // directly or had to be kept until the call entered the room.
    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(call->isConference, 1);
    QCOMPARE(call->name, QStringLiteral("Board Room"));
    QCOMPARE(call->number, QStringLiteral("800"));
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::SwitchDevice}));
    QCOMPARE(ParticipantRows(*call), (QStringList{"101 Joined", "102 Ringing"}));

    Step([&] { QVERIFY(m_sim.AnswerCall(m_sim.ChannelOf("102"))); });
    QCOMPARE(ParticipantRows(*call), (QStringList{"101 Joined", "102 Joined"}));

    // Read before the hang-up, which deletes the call.
    const QString own = call->getAstUid();
    Step([&] { call->hangup(); }, "hangup");
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Outgoing));
    QCOMPARE(m_recents.first().to, QStringLiteral("800"));
    // startConf() was given 101 and 102, but the request invites 102 alone: the user's own
    // extension is left out, since the desk phone joins as device 1.
    QCOMPARE(Commands(), (QVariantList{Request("start_conf", {{"numbers", QStringList{"102"}},
                                                              {"number", "800"},
                                                              {"device", 1}}),
                                       Request("hangup", {{"call_id", own}})}));
}

// The class with Q_OBJECT stands in a .cpp file, so its .moc file has to be included here, after
// the class.
TAVELO_TEST_MAIN(TestSimulatedDeskPhoneCalls)
#include "tst_simulateddeskphonecalls.moc"

// Whole calls end to end: the client logged in to the PBX simulator, the
// test playing the PBX side with the call events the PBX sends (and the
// softphone or Polycom leg where one takes part), the user pressing the
// call's actions, and the commands the PBX received read back.

#include "core/base/globals.h"
#include "core/phone/callprompts.h"
#include "core/phone/phoneutils.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/qnproxy/recent.h"
#include "core/sip/sipcall.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/core/phone/fakepolycomserver.h"
#include "tests/kit/testmain.h"

// Qt
#include <QPointer>

using callmodel::DeskLeg;
using callmodel::Event;
using testkit::PbxSimulator;

namespace {

using A = Call::Action;

// Plain integers let QCOMPARE print the lists when they differ. The order is kept, so the
// comparisons also fix the order in which actions are offered.
QList<int> Numbers(const QList<Call::Action> &actions)
{
    QList<int> list;
    for (Call::Action action : actions)
        list << int(action);
    return list;
}

/// The user's channel as the PBX reports it in call events.
QVariantMap Channel(const QString &uid, int state, const QString &party, const QString &partyName, bool incoming,
                    const QVariantMap &more = {})
{
    QVariantMap map{{"uid", uid},
                    {"number", "101"},
                    {"pbx_user", 1},
                    {"ctype", 1},
                    {"state", state},
                    {"time", 1700000000},
                    {"sip_call_id", uid + "@127.0.0.1"},
                    {"cdr_uid", "cdr-" + uid},
                    {"connectedNum", party},
                    {"connectedName", partyName},
                    {"incoming", incoming ? 1 : 0},
                    {"callrecord", 0}};
    // Insert replaces an existing key, so "more" can override a default, as the outgoing softphone
    // test does with "sip_call_id".
    for (auto it = more.begin(); it != more.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

// Tests alternate between pushing events, pressing actions on the call and reading commands back
// with Sent(). Each read moves m_mark forward, so commands have to be read in the order they were
// sent.
class TestDeskPhoneCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outgoingDeskPhoneCallTransferred();
    void incomingDeskPhoneCallRejected();
    void incomingDeskPhoneCallParkedAfterAttendedTransfer();
    void softphoneCallBothArrivalOrders_data();
    void softphoneCallBothArrivalOrders();
    void outgoingSoftphoneCallJoinsItsChannel();
    void polycomDeskPhoneCall();

private:
    bool Push(const QString &name, const QVariantMap &keys) { return m_rig->Push(m_sim, Event(name, keys)); }
    /// The one request of that action since the mark, without the session's additions.
    QVariantMap Sent(const QString &action);
    // Gives null unless there is exactly one call, so the QVERIFY after it catches a missing call
    // as well as a duplicate.
    Call *OnlyCall() const;

    PbxSimulator m_sim;
    // Handed to the rig and not deleted here; the pointer is valid only as long as the rig lives.
    callmodel::FakePolycomServer *m_polycom = nullptr;
    std::unique_ptr<callmodel::Rig> m_rig;
    // Context object of the connection that fills m_recents; deleting it cuts the connection.
    QObject *m_scope = nullptr;
    QList<Recent> m_recents;
    // How many commands the simulator had received when last looked at; searches start from there.
    int m_mark = 0;
};

void TestDeskPhoneCalls::initTestCase()
{
    // Qt needs the pointer type registered under this name before signals carrying it can be
    // queued or recorded by a spy.
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

void TestDeskPhoneCalls::init()
{
    callmodel::ResetSettings();
    m_polycom = new callmodel::FakePolycomServer;
    m_rig = std::make_unique<callmodel::Rig>(m_polycom);
    QVERIFY(m_rig->LogIn(m_sim));
    m_recents.clear();
    m_scope = new QObject;
    connect(m_rig->phone.get(), &Phone::recentCallCompleted, m_scope,
            [this](const Recent &recent) { m_recents << recent; });
    // Taken after the login, so the commands of the login itself are not searched by the first
    // Sent().
    m_mark = m_sim.ReceivedCommands().size();
}

void TestDeskPhoneCalls::cleanup()
{
    // The connection is cut before the rig goes, so calls ending during the teardown cannot add
    // entries to m_recents.
    delete m_scope;
    m_scope = nullptr;
    m_rig.reset();
    m_polycom = nullptr;
}

// Waits for commands of the given action beyond the mark, then moves the mark past everything
// received so far, including commands of other actions.
QVariantMap TestDeskPhoneCalls::Sent(const QString &action)
{
    const QVariantList sent = callmodel::WaitForReceived(m_sim, action, m_mark);
    m_mark = m_sim.ReceivedCommands().size();
    // Unless exactly one command was found, the map holds just the count. Two hangups give
    // {"count": 2}, which fails the caller's comparison and shows why.
    return sent.size() == 1 ? callmodel::Fields(sent.first()) : QVariantMap{{"count", sent.size()}};
}

Call *TestDeskPhoneCalls::OnlyCall() const
{
    return m_rig->phone->callList().size() == 1 ? m_rig->phone->callList().first() : nullptr;
}

// ---------------------------------------------------------------------------

void TestDeskPhoneCalls::outgoingDeskPhoneCallTransferred()
{
    Phone &phone = *m_rig->phone;
    QSignalSpy answered(&phone, &Phone::callAnswered);
    QSignalSpy finished(&phone, &Phone::callFinished);

    // Dial: the desk phone is the default device; the PBX gets the request.
    QCOMPARE(phone.PlaceCall(QStringLiteral("102"), -1, false, false, true, false), QStringLiteral("102"));
    // The request names device 1, although -1 was passed to PlaceCall: the default device has been
    // resolved by then.
    QCOMPARE(Sent("call"), (QVariantMap{{"action", "call"}, {"device", 1}, {"number", "102"},
                                        {"user_data", QVariantMap{{"number_dialed", "102"}}}}));
    // Dialling on the desk phone creates no call by itself; it appears only when the PBX reports
    // the channel.
    QVERIFY(phone.callList().isEmpty());

    // The PBX rings Bob.
    QVERIFY(Push("event_call_started", Channel("d1", 2, "102", "Bob Example", false)));
    Call *call = OnlyCall();
    QVERIFY(call);
    // State 2 on a channel that is not incoming becomes RingOut; hanging up is all the user can do
    // until Bob answers.
    QCOMPARE(call->state, int(RingOut));
    QCOMPARE(call->stateText, QStringLiteral("Ring Out"));
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup}));
    QCOMPARE(call->name, QStringLiteral("Bob Example"));
    QVERIFY(!call->incoming);
    QCOMPARE(call->getDevice(), 1);

    // Bob answers.
    QVERIFY(Push("event_call_connected", Channel("d1", 3, "102", "Bob Example", false)));
    QCOMPARE(call->state, int(OnCall));
    // Hold is missing from the list, since no softphone or Polycom leg belongs to this call.
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Hangup, A::Transfer, A::Park, A::SwitchDevice}));
    QVERIFY(call->answered);
    QCOMPARE(answered.count(), 1);

    // Hold is for the phone itself: the PBX channel alone cannot hold.
    QSignalSpy errors(call, &Call::error);
    call->hold();
    // hold() reports the failure through the error signal.
    QCOMPARE(errors.count(), 1);

    // Blind transfer to 103; the PBX ends the user's channel.
    call->transfer(QStringLiteral("103"), false);
    QCOMPARE(Sent("transfer"), (QVariantMap{{"action", "transfer"}, {"call_id", "d1"}, {"number", "103"}}));
    // The call is deleted when its channel ends, so "call" must not be used after the push; the
    // guarded pointer turns null and proves the deletion.
    QPointer<Call> guard(call);
    QVERIFY(Push("event_call_finished", {{"uid", "d1"}}));
    QVERIFY(guard.isNull());
    QCOMPARE(finished.count(), 1);

    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Outgoing));
    QCOMPARE(m_recents.first().from, QStringLiteral("101"));
    // The entry keeps the party that was dialled, 102, and not the transfer target 103.
    QCOMPARE(m_recents.first().to, QStringLiteral("102"));
    QVERIFY(!m_recents.first().missed);
    QVERIFY(!m_recents.first().durationText.isEmpty());
}

void TestDeskPhoneCalls::incomingDeskPhoneCallRejected()
{
    QVERIFY(Push("event_call_started", Channel("i1", 1, "+15550100", "", true)));
    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(call->state, int(RingIn));
    // No Answer action here: the PBX channel alone gives the client no leg to answer on. The
    // softphone and Polycom tests show the longer lists.
    QCOMPARE(Numbers(call->actions), (QList<int>{A::Reject, A::Transfer}));
    // The event carried an empty name, so the number stands in for it.
    QCOMPARE(call->name, QStringLiteral("+15550100"));
    QVERIFY(m_rig->phone->HasUnansweredCalls());

    // Reject: the PBX ends the ringing call.
    call->hangup();
    // Rejecting sends the same "hangup" command as ending a call; the list stays as it is until
    // the PBX reports the end.
    QCOMPARE(Sent("hangup"), (QVariantMap{{"action", "hangup"}, {"call_id", "i1"}}));
    QVERIFY(Push("event_call_finished", {{"uid", "i1"}}));
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    // The call never connected, so it counts as missed even though the user turned it down.
    QCOMPARE(int(m_recents.first().type), int(Recent::Missed));
    QVERIFY(m_recents.first().missed);
    QCOMPARE(m_recents.first().from, QStringLiteral("+15550100"));
}

void TestDeskPhoneCalls::incomingDeskPhoneCallParkedAfterAttendedTransfer()
{
    QVERIFY(Push("event_call_started", Channel("i2", 1, "5550100", "ACME", true)));
    Call *call = OnlyCall();
    QVERIFY(call);
    // Answered on the desk phone.
    QVERIFY(Push("event_call_connected", Channel("i2", 3, "5550100", "ACME", true)));
    QCOMPARE(call->state, int(OnCall));

    // An attended transfer to 104, cancelled.
    call->transfer(QStringLiteral("104"), true);
    // The flag is set by the transfer call itself, with no answer from the PBX pushed in between,
    // and cancelAtxfer() clears it the same way.
    QVERIFY(call->atxferInProgress);
    QCOMPARE(Sent("atxfer"), (QVariantMap{{"action", "atxfer"}, {"call_id", "i2"}, {"number", "104"}}));
    call->cancelAtxfer();
    QVERIFY(!call->atxferInProgress);
    QCOMPARE(Sent("atxfer_cancel"), (QVariantMap{{"action", "atxfer_cancel"}, {"call_id", "i2"}}));

    // Parked in the default lot; the PBX takes the channel away.
    call->park(QString());
    // The default lot is sent as an empty "parkinglot", not by leaving the key out.
    QCOMPARE(Sent("park"), (QVariantMap{{"action", "park"}, {"call_id", "i2"}, {"parkinglot", ""}}));
    QVERIFY(Push("event_call_finished", {{"uid", "i2"}}));
    QVERIFY(m_rig->phone->callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    // The connected event came before the end, which makes this entry Incoming and not Missed.
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
    QCOMPARE(m_recents.first().caption, QStringLiteral("ACME (5550100)"));
}

// The channel and the softphone leg can arrive and end in either order; the four rows cover each
// combination.
void TestDeskPhoneCalls::softphoneCallBothArrivalOrders_data()
{
    QTest::addColumn<bool>("pbxFirst");
    QTest::addColumn<bool>("pbxEndsFirst");
    QTest::newRow("PBX channel first, PBX ends first") << true << true;
    QTest::newRow("softphone leg first, softphone ends first") << false << false;
    QTest::newRow("PBX channel first, softphone ends first") << true << false;
    QTest::newRow("softphone leg first, PBX ends first") << false << true;
}

void TestDeskPhoneCalls::softphoneCallBothArrivalOrders()
{
    QFETCH(bool, pbxFirst);
    QFETCH(bool, pbxEndsFirst);

    Phone &phone = *m_rig->phone;
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.initialized = true;
    // The two spies show that channel and leg become one call: each must count 1 whichever side
    // arrived first.
    QSignalSpy started(&phone, &Phone::newCallStarted);
    QSignalSpy added(&phone, &Phone::callAdded);
    const QVariantMap ringing = Channel("s1", 1, "5550100", "Jane Roe", true);

    // The PBX sends its call id in the INVITE's "x-tavelo-id:" header.
    if (pbxFirst)
        QVERIFY(Push("event_call_started", ringing));
    // Leg 7 carries the PBX uid "s1", the value by which it finds its channel, or the channel
    // finds it.
    softphone.AddLeg(7, true, 2, QStringLiteral("s1"), QStringLiteral("5550100"));
    if (!pbxFirst)
        QVERIFY(Push("event_call_started", ringing));

    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(started.count(), 1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(call->state, int(RingIn));
    // Compared with the plain desk phone call, the leg adds Answer, AnswerOnSoftphone, Keypad and
    // Mute.
    QCOMPARE(Numbers(call->actions),
             (QList<int>{A::Answer, A::Reject, A::Transfer, A::AnswerOnSoftphone, A::Keypad, A::Mute}));
    // The name comes from the PBX event, also in the rows where the leg was there first.
    QCOMPARE(call->name, QStringLiteral("Jane Roe"));
    QVERIFY(call->recent);

    // Answer on the softphone; the stack confirms, the PBX connects.
    call->answer(false);
    QCOMPARE(softphone.requests.last(), QStringLiteral("Answer 7 audio"));
    softphone.SetLegState(7, 5);
    QVERIFY(Push("event_call_connected", Channel("s1", 3, "5550100", "Jane Roe", true)));
    QCOMPARE(call->state, int(OnCall));
    QCOMPARE(Numbers(call->actions),
             (QList<int>{A::Hangup, A::Transfer, A::Hold, A::Park, A::SwitchDevice, A::Keypad, A::Mute}));

    // Hold and resume go to the softphone; its media report moves the state.
    call->hold();
    QCOMPARE(softphone.requests.last(), QStringLiteral("Hold 7 on"));
    // The request alone does not put the call on hold; its state follows when the phone is told to
    // look at the leg again. Resume works the same way.
    phone.updateSipCall(7);
    QCOMPARE(call->state, int(OnHold));
    QVERIFY(call->actions.contains(Call::Resume));
    call->resume();
    phone.updateSipCall(7);
    QCOMPARE(call->state, int(OnCall));

    // Hang up a talking call on the softphone, not through the PBX.
    call->hangup();
    QCOMPARE(softphone.requests.last(), QStringLiteral("Hangup 7"));
    QPointer<Call> guard(call);
    // The call must survive the end of one side and go only when both channel and leg are gone,
    // hence the guard is checked between the two steps.
    if (pbxEndsFirst) {
        QVERIFY(Push("event_call_finished", {{"uid", "s1"}}));
        QVERIFY(guard);
        softphone.RemoveLeg(7);
    } else {
        softphone.RemoveLeg(7);
        QVERIFY(guard);
        QVERIFY(Push("event_call_finished", {{"uid", "s1"}}));
    }
    QVERIFY(guard.isNull());
    QVERIFY(phone.callList().isEmpty());
    // Sent() is not used in this test, so the mark still dates from init() and the check covers
    // the whole call.
    QVERIFY(callmodel::Received(m_sim, "hangup", m_mark).isEmpty());
    // Two sides ended but only one entry may be written to the history.
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
    QCOMPARE(m_recents.first().from, QStringLiteral("5550100"));
}

void TestDeskPhoneCalls::outgoingSoftphoneCallJoinsItsChannel()
{
    Phone &phone = *m_rig->phone;
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.initialized = true;
    // Device 0 dials on the softphone, and here the call exists at once, without waiting for a PBX
    // event as the desk phone does.
    phone.PlaceCall(QStringLiteral("102"), 0, false, false, true, false);
    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(call->state, int(Calling));
    // The history entry is not created by dialling but once the channel has joined the call.
    QVERIFY(!call->recent);

    // The PBX reports the channel with the SIP Call-ID of the dialled leg.
    QVERIFY(Push("event_call_started", Channel("o1", 2, "102", "Bob Example", false,
                                               {{"sip_call_id", "sip-call-100"}})));
    // The event overrides the default Call-ID with that of leg 100, so the channel joins the
    // existing call instead of adding a second one.
    QCOMPARE(phone.callList().size(), 1);
    QCOMPARE(call->getAstUid(), QStringLiteral("o1"));
    QVERIFY(call->recent);
    // 180 is the SIP status "Ringing"; after the update it moves the call from Calling to RingOut.
    softphone.FindCall(100)->SetStatusCode(180);
    phone.updateSipCall(100);
    QCOMPARE(call->state, int(RingOut));
    // Hanging up a call that rings out is the softphone's.
    call->hangup();
    QCOMPARE(softphone.requests.last(), QStringLiteral("Hangup 100"));
    softphone.RemoveLeg(100);
    QVERIFY(Push("event_call_finished", {{"uid", "o1"}}));
    QVERIFY(phone.callList().isEmpty());
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Outgoing));
    QCOMPARE(m_recents.first().to, QStringLiteral("102"));
}

void TestDeskPhoneCalls::polycomDeskPhoneCall()
{
    Phone &phone = *m_rig->phone;
    // Both settings are stored before SetPhoneMode(), so that they are in effect when the mode is
    // chosen; only then is the phone reported as connected.
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), QStringLiteral("127.0.0.9"));
    phone.SetPhoneMode();
    m_polycom->SetState(PolycomServer::Connected);

    // A call rings in on the PBX and on the phone's own line.
    QVERIFY(Push("event_call_started", Channel("y1", 1, "5550100", "", true)));
    Call *call = OnlyCall();
    QVERIFY(call);
    // SetCalls() only changes what the fake phone lists. The signal has to be emitted by hand
    // afterwards for the client to take the new list in.
    m_polycom->SetCalls({DeskLeg(QStringLiteral("ref-1"), QStringLiteral("sip:5550100@127.0.0.1"),
                                     QStringLiteral("Offering"), QStringLiteral("101"))});
    emit m_polycom->callsChanged();
    QVERIFY(call->polycomCall);
    // The Polycom leg adds Answer, AnswerOnPolycom and Keypad, but not the Mute that a softphone
    // leg brings.
    QCOMPARE(Numbers(call->actions),
             (QList<int>{A::Answer, A::Reject, A::Transfer, A::AnswerOnPolycom, A::Keypad}));

    // Answer, hold and resume are keys on the phone.
    call->answerOnPolycom();
    m_polycom->SetCalls({DeskLeg(QStringLiteral("ref-1"), QStringLiteral("sip:5550100@127.0.0.1"),
                                     QStringLiteral("Connected"), QStringLiteral("101"))});
    emit m_polycom->callsChanged();
    QVERIFY(Push("event_call_connected", Channel("y1", 3, "5550100", "", true)));
    QCOMPARE(call->state, int(OnCall));
    call->hold();
    m_polycom->SetCalls({DeskLeg(QStringLiteral("ref-1"), QStringLiteral("sip:5550100@127.0.0.1"),
                                     QStringLiteral("CallHold"), QStringLiteral("101"))});
    emit m_polycom->callsChanged();
    // As with the softphone, hold shows only after the phone itself has reported the leg as
    // "CallHold".
    QCOMPARE(call->state, int(OnHold));
    call->resume();
    // The requests reach the fake server asynchronously, hence the retrying comparison. The first
    // one is skipped; the rest are answer, hold and resume, in that order and for the same leg.
    QTRY_COMPARE(m_polycom->Requests().mid(1),
                 (QStringList{"Action 1 ref-1", "Action 4 ref-1", "Action 5 ref-1"}));

    // Hang up through the PBX; the phone drops the call too.
    call->hangup();
    // Unlike a talking softphone call, this one is ended by a command to the PBX, although the
    // phone has a leg of its own.
    QCOMPARE(Sent("hangup"), (QVariantMap{{"action", "hangup"}, {"call_id", "y1"}}));
    QVERIFY(Push("event_call_finished", {{"uid", "y1"}}));
    // The call leaves the list with its channel, while the phone still reports the leg.
    QVERIFY(phone.callList().isEmpty());
    m_polycom->SetCalls({});
    emit m_polycom->callsChanged();
    // The phone's next, empty list must clear the leg that was left over from the finished call.
    QVERIFY(phone.m_polycomCalls.isEmpty());
    QCOMPARE(m_recents.size(), 1);
    QCOMPARE(int(m_recents.first().type), int(Recent::Incoming));
}

TAVELO_TEST_MAIN(TestDeskPhoneCalls)
#include "tst_deskphonecalls.moc"

// The call record: its allowed actions, number and name, a dynamic agent's
// queue calls, the recent-calls entry, conference membership and the
// commands, with the session logged in to the PBX simulator (its requests
// are read back from the simulator) and a softphone without SIP stack.

#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/user.h"
#include "core/sip/sipcall.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QPointer>

using callmodel::Channel;
using callmodel::Event;
using testkit::PbxSimulator;

namespace {

// Turns the actions into plain integers so that QCOMPARE can set them against a QList<int> column.
// The order is kept, so a test that compares the result also fixes the order in which the call
// offers its actions.
QList<int> Numbers(const QList<Call::Action> &actions)
{
    QList<int> list;
    for (Call::Action action : actions)
        list << int(action);
    return list;
}

// Builds the status report of an asynchronous request. The entries of more go in last, and insert
// replaces an existing key, so a caller can add fields such as conf_number or state_text and could
// also override one of the four defaults.
QVariantMap Report(const QString &id, const QString &number, int state, const QVariantMap &more = {})
{
    QVariantMap map{{"async_req_type", 1}, {"id", id}, {"number", number}, {"state", state}};
    for (auto it = more.begin(); it != more.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Flattens each participant to "uid number name status" so that one string list checks content and
// order together. An empty name leaves two spaces in a row, as in "a2 5550199  Ringing", so the
// expected strings must keep that double space.
QStringList Rows(const QList<AstConf::Participant *> &participants)
{
    QStringList rows;
    for (const AstConf::Participant *participant : participants)
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(participant->uid, participant->number, participant->name, participant->getStatusText());
    return rows;
}

} // namespace

// Checks Call from outside: channel events go in through the simulator, legs through the fake
// softphone, and the results are read from the call, the phone's signals and the commands the
// simulator received. Qt Test runs init and cleanup around each row of a _data table, so a row
// starts with a fresh rig, while the simulator is shared by the whole run and its list of received
// commands is therefore read from a mark.
class TestCall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionTable_data();
    void actionTable();
    void answeredOnceTalkingOrHeld_data();
    void answeredOnceTalkingOrHeld();
    void stateTimeFollowsTheState();
    void popupsLeaveOutFeatureCodesAndRooms_data();
    void popupsLeaveOutFeatureCodesAndRooms();
    void nameRule_data();
    void nameRule();
    void identityIsCapturedOnce();
    void dynamicAgentSubCalls();
    void recentEntry_data();
    void recentEntry();
    void callWithoutPbxLegGetsItsRecentAtTheEnd_data();
    void callWithoutPbxLegGetsItsRecentAtTheEnd();
    void conferenceReports();
    void conferenceJoinReplaysKeptReports();
    void commandsOnTheLegThatCanCarryThem_data();
    void commandsOnTheLegThatCanCarryThem();
    void dynamicAgentQueueCallGoesThroughThePbx();
    void conferenceAndRecordingCommands();
    void addIntoCall();
    void failureTexts_data();
    void failureTexts();

private:
    /// Pushes a call-started event for an own channel and returns its Call.
    Call *StartPbxCall(const QVariantMap &channel);
    // The tests read the phone and the call directly after this returns true, so they depend on
    // the event having been handled by then. Wrap it in QVERIFY, otherwise a failed push shows up
    // only as a confusing mismatch later.
    bool Push(const QString &name, const QVariantMap &keys) { return m_rig->Push(m_sim, Event(name, keys)); }
    // Gives the position in the simulator's command list from which a test counts. Take it after
    // the setup and just before the command under test, so that requests sent earlier stay out of
    // the comparison.
    int Mark() { return m_sim.ReceivedCommands().size(); }

    // Declared before m_rig, so the rig is destroyed first and the simulator it logged in to
    // outlives it.
    PbxSimulator m_sim;
    std::unique_ptr<callmodel::Rig> m_rig;
};

// Runs once before the tests. Registering the pointer type lets QSignalSpy store signal arguments
// of type Call *. If the simulator does not start, Qt Test runs none of the test functions.
void TestCall::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

// The settings are reset before the rig is built, so nothing a previous row stored can influence
// the construction or the login.
void TestCall::init()
{
    callmodel::ResetSettings();
    m_rig = std::make_unique<callmodel::Rig>();
    QVERIFY(m_rig->LogIn(m_sim));
}

// Runs after a failed row too. Some tests leave gEdition at EditionAgent, and a failed check
// returns from a test early, so the edition is put back here and not left to the tests; init does
// not set it.
void TestCall::cleanup()
{
    m_rig.reset();
    gEdition = EditionOffice;
}

// Returns null when the push fails or when the phone's list does not grow by exactly one. A
// channel that merely joined a call already in the list would therefore give null, which is why
// tests that want both legs add the softphone leg unannounced and let this event create the call.
Call *TestCall::StartPbxCall(const QVariantMap &channel)
{
    const int before = m_rig->phone->callList().size();
    if (!Push(QStringLiteral("event_call_started"), channel))
        return nullptr;
    if (m_rig->phone->callList().size() != before + 1)
        return nullptr;
    // Relies on the phone appending new calls at the end of its list.
    return m_rig->phone->callList().last();
}

// ---------------------------------------------------------------------------
// State and actions

void TestCall::actionTable_data()
{
    // A row needs a softphone leg or a PBX leg, because only those two create a call in the test;
    // the desk-phone leg is attached to an existing one. The expected actions are compared in
    // order.
    QTest::addColumn<QString>("sip");     // "", "ringing", "ringback", "early", "held", "talking"
    QTest::addColumn<QString>("polycom"); // the phone's state text, "" = no desk-phone leg
    QTest::addColumn<int>("pbx");         // PBX state, -1 = no PBX leg
    QTest::addColumn<bool>("conference");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<int>>("actions");

    using A = Call::Action;
    // With two ringing devices the call offers the general Answer and one entry per device. The
    // rows below lose AnswerOnPolycom when there is no desk-phone leg.
    QTest::newRow("softphone and desk phone ringing")
        << "ringing" << "Offering" << 1 << false << false << false << 1
        << QList<int>{A::Answer, A::Reject, A::Transfer, A::AnswerOnSoftphone, A::AnswerOnPolycom, A::Keypad, A::Mute};
    // Video adds AnswerVideo while the call rings, and a muted softphone swaps Mute for Unmute at
    // the same place in the list.
    QTest::newRow("softphone video call ringing, muted")
        << "ringing" << "" << -1 << false << true << true << 1
        << QList<int>{A::Answer, A::Reject, A::Transfer, A::AnswerVideo, A::AnswerOnSoftphone, A::Keypad, A::Unmute};
    // Status code 180 gives state 2 and 183 gives state 3. Both offer the same three actions: a
    // call that is still going out can be neither transferred nor parked.
    QTest::newRow("softphone ringing out (180)") << "ringback" << "" << 2 << false << false << false << 2
                                                 << QList<int>{A::Hangup, A::Keypad, A::Mute};
    QTest::newRow("softphone calling (183)") << "early" << "" << -1 << false << false << false << 3
                                             << QList<int>{A::Hangup, A::Keypad, A::Mute};
    QTest::newRow("softphone on hold")
        << "held" << "" << 3 << false << false << false << 4
        << QList<int>{A::Hangup, A::Transfer, A::Resume, A::Park, A::SwitchDevice, A::Keypad, A::Mute};
    // The legs disagree here: the softphone is talking while the PBX still reports 1. The device
    // leg wins, so the state is 5 and the actions are those of a running call.
    QTest::newRow("softphone talking, the PBX still rings")
        << "talking" << "" << 1 << false << false << false << 5
        << QList<int>{A::Hangup, A::Transfer, A::Hold, A::Park, A::SwitchDevice, A::Keypad, A::Mute};
    // The same list as for a held softphone call but without Mute, which in this table appears
    // only with a softphone leg.
    QTest::newRow("desk phone on hold") << "" << "CallHeld" << 3 << false << false << false << 4
                                        << QList<int>{A::Hangup, A::Transfer, A::Resume, A::Park, A::SwitchDevice,
                                                      A::Keypad};
    // A desk-phone text that maps to no state gives 0, although the PBX reports 3. The PBX state
    // does not fill in for a device leg that is present, and Keypad is the only action left.
    QTest::newRow("desk phone in an unknown state") << "" << "Idle" << 3 << false << false << false << 0
                                                    << QList<int>{A::Keypad};
    // Without a device leg there is nothing to answer on and no keypad or mute; what remains is
    // what the PBX can do by itself.
    QTest::newRow("PBX only, ringing") << "" << "" << 1 << false << false << false << 1
                                       << QList<int>{A::Reject, A::Transfer};
    QTest::newRow("PBX only, ringing out") << "" << "" << 2 << false << false << false << 2 << QList<int>{A::Hangup};
    QTest::newRow("PBX only, talking") << "" << "" << 3 << false << false << false << 5
                                       << QList<int>{A::Hangup, A::Transfer, A::Park, A::SwitchDevice};
    // PBX state 4 has no counterpart in the call: the state becomes 0 and the action list is
    // empty.
    QTest::newRow("PBX only, other state") << "" << "" << 4 << false << false << false << 0 << QList<int>{};
    // Compared with the talking row above, a conference loses Transfer and Park but keeps Hangup
    // and SwitchDevice. The next row shows the same loss on a held softphone leg.
    QTest::newRow("PBX only, conference") << "" << "" << 3 << true << false << false << 5
                                          << QList<int>{A::Hangup, A::SwitchDevice};
    QTest::newRow("conference on hold on the softphone")
        << "held" << "" << 3 << true << false << false << 4
        << QList<int>{A::Hangup, A::Resume, A::SwitchDevice, A::Keypad, A::Mute};
}

// Builds the legs in a fixed order: the softphone leg first and silently, then the PBX channel
// that creates the call and picks that leg up by the common id "pbx-a", and last the desk-phone
// leg, set by hand. Only then are state, actions and conference fields compared.
void TestCall::actionTable()
{
    QFETCH(QString, sip);
    QFETCH(QString, polycom);
    QFETCH(int, pbx);
    QFETCH(bool, conference);
    QFETCH(bool, video);
    QFETCH(bool, muted);
    QFETCH(int, state);
    QFETCH(QList<int>, actions);

    Phone &phone = *m_rig->phone;
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.initialized = true;
    // Muted before any call exists, so the first computation of the actions already sees it.
    if (muted)
        softphone.Mute(true, false);

    if (!sip.isEmpty()) {
        // The final false keeps the leg from being announced to the phone, which leaves time to
        // set its state first. Only a ringing leg is incoming.
        SIPCall *leg = softphone.AddLeg(9, sip == QLatin1String("ringing"), 1, QStringLiteral("pbx-a"),
                                        QStringLiteral("201"), false);
        // Each text stands for one property of the leg. A held leg keeps the invite state 1 it was
        // added with, so media state 2 alone must be enough for state 4; the ringback and early
        // legs differ only in their status code.
        if (sip == QLatin1String("ringing"))
            leg->SetState(2);
        else if (sip == QLatin1String("ringback"))
            leg->SetStatusCode(180);
        else if (sip == QLatin1String("early"))
            leg->SetStatusCode(183);
        else if (sip == QLatin1String("held"))
            leg->SetMediaState(2);
        else if (sip == QLatin1String("talking"))
            leg->SetState(5);
        leg->setVideoCallFlag(video);
        // Only a leg without a PBX channel is announced here. With a channel the call must come
        // from the started event below, since StartPbxCall expects the list to grow by one.
        if (pbx < 0)
            phone.newDevCall(leg);
    }
    if (pbx >= 0) {
        QVariantMap more;
        // The room id belongs to no started room, so the call cannot take a number or a name from
        // it. The checks at the end expect the general name "Conference Call" and an empty number
        // for that case.
        if (conference)
            more = {{"ctype", 2}, {"confid", "no-such-room"}};
        QVERIFY(StartPbxCall(Channel(QStringLiteral("pbx-a"), QStringLiteral("101"), QStringLiteral("201"), pbx, more)));
    }
    // One call and not two, even when a row has both a softphone leg and a channel: they were
    // merged by their id.
    QCOMPARE(phone.callList().size(), 1);
    Call *call = phone.callList().first();
    QCOMPARE(call->sipCall != nullptr, !sip.isEmpty());
    // The test owns the desk-phone leg and hands the call only a plain pointer, so the leg has to
    // live until the last check of the call.
    std::unique_ptr<PolycomCall> deskLeg;
    if (!polycom.isEmpty()) {
        // The flag after the state text stays false even for "Offering", so the ringing row gets
        // its state from the text alone.
        deskLeg = std::make_unique<PolycomCall>(QStringLiteral("p1"), 1, QStringLiteral("sip:101@pbx"), polycom,
                                                false, 1, QStringLiteral("sip:201@pbx"), false);
        call->setDevCallData(deskLeg.get());
        // Attaching the leg is followed by an explicit update, which recomputes state and actions
        // with the new leg included.
        call->update();
    }

    QCOMPARE(call->state, state);
    QCOMPARE(call->stateText, Call::StateText(state));
    QCOMPARE(Numbers(call->actions), actions);
    QCOMPARE(call->isConference, conference ? 1 : 0);
    if (conference) {
        QCOMPARE(call->name, QStringLiteral("Conference Call"));
        QVERIFY(call->number.isEmpty());
    }
    deskLeg.reset();
}

void TestCall::answeredOnceTalkingOrHeld_data()
{
    // The invite state and the media state are set separately. Invite state 5 is common to the
    // last two rows, and the media state decides: 1 gives OnCall, 2 gives OnHold.
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("inviteState");
    QTest::addColumn<int>("mediaState");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("answered");
    QTest::newRow("ringing in") << true << 2 << 0 << int(RingIn) << false;
    QTest::newRow("talking") << false << 5 << 1 << int(OnCall) << true;
    // A call the program first sees when it is already held (taken over on
    // hold) was answered all the same.
    QTest::newRow("first seen on hold") << false << 5 << 2 << int(OnHold) << true;
}

void TestCall::answeredOnceTalkingOrHeld()
{
    QFETCH(bool, incoming);
    QFETCH(int, inviteState);
    QFETCH(int, mediaState);
    QFETCH(int, state);
    QFETCH(bool, answered);
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.initialized = true;
    // No PBX channel is pushed in this test, so the state can come only from the softphone leg. It
    // is added unannounced and gets both its states before the phone sees it, which makes the
    // row's state the first one the call ever has.
    SIPCall *leg = softphone.AddLeg(9, incoming, 1, QString(), QStringLiteral("201"), false);
    leg->SetState(inviteState);
    leg->SetMediaState(mediaState);
    m_rig->phone->newDevCall(leg);
    QCOMPARE(m_rig->phone->callList().size(), 1);
    Call *call = m_rig->phone->callList().first();
    // The first update captures the call's identity; the next one judges it.
    call->update();
    QCOMPARE(call->state, state);
    QCOMPARE(call->answered, answered);
}

void TestCall::stateTimeFollowsTheState()
{
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.initialized = true;
    // Whole seconds, so the checks below use >=: the change may fall within the same second.
    const uint before = uint(QDateTime::currentSecsSinceEpoch());
    SIPCall *leg = softphone.AddLeg(9, true, 2, QString(), QStringLiteral("201"), false);
    m_rig->phone->newDevCall(leg);
    Call *call = m_rig->phone->callList().first();
    QCOMPARE(call->state, int(RingIn));
    QVERIFY(call->stateChangedTime >= before);
    // An update that leaves the state keeps its time; a new state takes the
    // time of the change (the call window's timer counts from it).
    call->stateChangedTime = 1;
    // The stamp was just set to 1, a value the clock cannot give, so even a new stamp within the
    // same second would be noticed.
    call->update();
    QCOMPARE(call->stateChangedTime, 1u);
    // The leg goes from ringing to talking, and the following update moves the call from RingIn to
    // OnCall. The stamp must then leave 1 and reach at least the time taken at the start.
    softphone.SetLegState(9, 5);
    leg->SetMediaState(1);
    call->update();
    QCOMPARE(call->state, int(OnCall));
    QVERIFY(call->stateChangedTime >= before);
}

void TestCall::popupsLeaveOutFeatureCodesAndRooms_data()
{
    // A leading star, as in "*97", and an empty number suppress the popup, while a short internal
    // number such as "201" does not.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("popup");
    QTest::newRow("a number") << "5551234" << true;
    QTest::newRow("a colleague") << "201" << true;
    QTest::newRow("a feature code") << "*97" << false;
    QTest::newRow("nothing") << "" << false;
}

void TestCall::popupsLeaveOutFeatureCodesAndRooms()
{
    QFETCH(QString, number);
    QFETCH(bool, popup);
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.initialized = true;
    // The number is given to the leg directly and no contact is stored, so the answer depends on
    // the number of an ordinary outgoing call.
    SIPCall *leg = softphone.AddLeg(9, false, 1, QString(), number, false);
    m_rig->phone->newDevCall(leg);
    QCOMPARE(m_rig->phone->callList().size(), 1);
    QCOMPARE(m_rig->phone->callList().first()->shouldPopup(), popup);
}

// ---------------------------------------------------------------------------
// Number and name

void TestCall::nameRule_data()
{
    QTest::addColumn<QString>("connectedNum");
    QTest::addColumn<QString>("connectedName");
    QTest::addColumn<QString>("contact"); // name of a contact with that number, "" = none
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");

    // "UNKNOWN" here and "Caller unknown" in the next row both count as no name, whatever their
    // letter case and wherever the word stands. The contact's name takes over, and without a
    // contact the number itself is shown.
    QTest::newRow("unknown caller who is a contact") << "5550100" << "UNKNOWN" << "Jane Roe" << "5550100"
                                                     << "Jane Roe";
    QTest::newRow("unknown caller without contact") << "5550100" << "Caller unknown" << "" << "5550100"
                                                    << "5550100";
    // When both names are known the contact comes first and the PBX name follows in brackets.
    // Without a contact, as in the next row, the PBX name stands alone and loses its surrounding
    // blanks.
    QTest::newRow("named caller who is a contact") << "5550100" << "ACME Reception" << "Jane Roe" << "5550100"
                                                   << "Jane Roe (ACME Reception)";
    QTest::newRow("named caller") << "5550100" << "  ACME Reception  " << "" << "5550100" << "ACME Reception";
    QTest::newRow("no name, a contact") << "5550100" << "" << "Jane Roe" << "5550100" << "Jane Roe";
    QTest::newRow("no name at all") << "5550100" << "" << "" << "5550100" << "5550100";
    // A contact "Bobby" is stored for 102 as well, but for a colleague it is ignored: neither the
    // name nor initialContactName uses it.
    QTest::newRow("a colleague keeps the PBX name") << "102" << "Bob Example" << "Bobby" << "102" << "Bob Example";
    // The number has three parts, each opened by a star: the code 65, the caller ID 0123 and the
    // number dialled. Only 5551234 stays, and with no name or contact it also becomes the name. In
    // the next row no star follows 65, so the number is left as it is.
    QTest::newRow("caller-ID code and caller ID stripped") << "*65*0123*5551234" << "" << "" << "5551234"
                                                           << "5551234";
    QTest::newRow("the code without its star stays") << "*655551234" << "" << "" << "*655551234" << "*655551234";
}

void TestCall::nameRule()
{
    QFETCH(QString, connectedNum);
    QFETCH(QString, connectedName);
    QFETCH(QString, contact);
    QFETCH(QString, number);
    QFETCH(QString, name);

    // The contact must be stored before the call starts, because the call looks it up when it
    // first captures its identity. It is stored under the number as the PBX sends it.
    if (!contact.isEmpty()) {
        Contact entry;
        entry.name = contact;
        entry.numbers.insert(QStringLiteral("work"), connectedNum);
        testkit::AddContact(*m_rig->contacts, entry);
    }
    Call *call = StartPbxCall(Channel(QStringLiteral("pbx-n"), QStringLiteral("101"), connectedNum, 1,
                                      {{"incoming", 1}, {"connectedName", connectedName}}));
    QVERIFY(call);
    QCOMPARE(call->number, number);
    QCOMPARE(call->name, name);
    // After a single event the first identity equals the current one; identityIsCapturedOnce shows
    // how the two part later.
    QCOMPARE(call->initialNumber, number);
    QCOMPARE(call->initialName, name);
    // The contact's name is expected as stored, without the PBX name in brackets. For the
    // colleague 102 it stays empty although a contact exists.
    QCOMPARE(call->initialContactName, connectedNum == QLatin1String("102") ? QString() : contact);
}

// Pushes three events of one channel: the start, a connect with the same party and an update with
// another party. The contacts are emptied after the first, so a name that still contains "Jane
// Roe" can only be the one captured at the start.
void TestCall::identityIsCapturedOnce()
{
    Contact jane;
    jane.name = QStringLiteral("Jane Roe");
    jane.numbers.insert(QStringLiteral("work"), QStringLiteral("5550100"));
    testkit::AddContact(*m_rig->contacts, jane);
    Call *call = StartPbxCall(Channel(QStringLiteral("pbx-i"), QStringLiteral("101"), QStringLiteral("5550100"), 1,
                                      {{"incoming", 1}, {"connectedName", "ACME"}}));
    QVERIFY(call);
    QCOMPARE(call->name, QStringLiteral("Jane Roe (ACME)"));

    // Later updates with the same party keep the contact found at the start.
    testkit::ClearContacts(*m_rig->contacts);
    QVERIFY(Push(QStringLiteral("event_call_connected"),
                 Channel(QStringLiteral("pbx-i"), QStringLiteral("101"), QStringLiteral("5550100"), 3,
                         {{"incoming", 1}, {"connectedName", "ACME"}})));
    // A fresh lookup would have given plain "ACME", since the contact is gone.
    QCOMPARE(call->name, QStringLiteral("Jane Roe (ACME)"));
    QVERIFY(call->answered);

    // Another party (a transfer): looked up afresh, the first identity stays.
    QVERIFY(Push(QStringLiteral("event_call_updated"),
                 Channel(QStringLiteral("pbx-i"), QStringLiteral("101"), QStringLiteral("5550199"), 3,
                         {{"incoming", 1}, {"connectedName", "Front desk"}})));
    // The number changed from 5550100 to 5550199, so the name is built anew. initialNumber and
    // initialName stay with the first party, but initialContactName follows the new one and is
    // empty, as no contact has that number.
    QCOMPARE(call->name, QStringLiteral("Front desk"));
    QCOMPARE(call->initialNumber, QStringLiteral("5550100"));
    QCOMPARE(call->initialName, QStringLiteral("Jane Roe (ACME)"));
    QVERIFY(call->initialContactName.isEmpty());
}

// ---------------------------------------------------------------------------
// Dynamic agents, recent entries

void TestCall::dynamicAgentSubCalls()
{
    // The edition has to be set before the call starts; the end of this test shows that the same
    // kind of channel is not treated as dynamic in the office edition.
    gEdition = EditionAgent;
    Phone &phone = *m_rig->phone;
    QList<Recent> recents;
    // Context object for the connection. The phone outlives this function, while the lambda writes
    // to a local list; scope is declared after that list and so destroyed before it, which cuts
    // the connection in time.
    QObject scope;
    connect(&phone, &Phone::recentCallCompleted, &scope, [&recents](const Recent &recent) { recents << recent; });
    QSignalSpy started(&phone, &Phone::newCallStarted);
    QSignalSpy answered(&phone, &Phone::callAnswered);
    QSignalSpy finished(&phone, &Phone::callFinished);

    // The two maps differ only in on_call. Changing it from 0 to 1 opens a queue call on the
    // channel and changing it back closes that call.
    const QVariantMap idle{{"id", "Agent/1001"}, {"dynamic", 1}, {"on_call", 0}, {"queue", "Sales Queue"}};
    QVariantMap busy = idle;
    busy.insert("on_call", 1);
    Call *call = StartPbxCall(Channel("dyn-1", "101", "600", 3, {{"agent", idle}}));
    QVERIFY(call);
    QVERIFY(call->agentInfo.dynamic);
    QCOMPARE(call->agentInfo.id, QStringLiteral("Agent/1001"));
    // No incoming flag is passed in the channel, yet a dynamic agent's channel counts as incoming
    // and answered from its start.
    QVERIFY(call->incoming);
    QVERIFY(call->answered);
    QCOMPARE(started.count(), 1);

    // A queue call starts on the channel: a new incoming, answered call to the rest of the program.
    QVERIFY(Push("event_call_updated",
                 Channel("dyn-1", "101", "5550100", 3, {{"agent", busy}, {"cdr_uid", "cdr-q1"}})));
    QVERIFY(call->agentInfo.onCall);
    QVERIFY(call->agentInfo.subCallOpen);
    QCOMPARE(call->agentInfo.queue, QStringLiteral("Sales Queue"));
    QCOMPARE(call->getCDRUid(), QStringLiteral("cdr-q1"));
    QCOMPARE(call->initialNumber, QStringLiteral("5550100"));
    // Two starts so far, the channel and the queue call, but a single answered signal for both
    // together. No recent entry exists yet, because the queue call is still open.
    QCOMPARE(started.count(), 2);
    QCOMPARE(answered.count(), 1);
    QVERIFY(recents.isEmpty());

    // It ends: its own recent entry and a finished call, while the channel stays.
    QVERIFY(Push("event_call_updated", Channel("dyn-1", "101", "600", 3, {{"agent", idle}, {"cdr_uid", "cdr-q1"}})));
    // The entry names the queue caller 5550100, not the 600 that the channel shows again in the
    // very event that closes the queue call.
    QCOMPARE(recents.size(), 1);
    QCOMPARE(int(recents.first().type), int(Recent::Incoming));
    QCOMPARE(recents.first().from, QStringLiteral("5550100"));
    QCOMPARE(recents.first().to, QStringLiteral("101"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(phone.callList().size(), 1);
    QVERIFY(!call->agentInfo.subCallOpen);

    // A second queue call, the same way; the channel's own end adds no entry.
    QVERIFY(Push("event_call_updated", Channel("dyn-1", "101", "5550111", 3, {{"agent", busy}})));
    QCOMPARE(started.count(), 3);
    QVERIFY(Push("event_call_updated", Channel("dyn-1", "101", "600", 3, {{"agent", idle}})));
    QCOMPARE(recents.size(), 2);
    QCOMPARE(recents.last().from, QStringLiteral("5550111"));
    // The channel's end brings the finished count to 3, two queue calls and the channel itself,
    // while the recent entries stay at 2.
    QVERIFY(Push("event_call_finished", {{"uid", "dyn-1"}}));
    QVERIFY(phone.callList().isEmpty());
    QCOMPARE(recents.size(), 2);
    QCOMPARE(finished.count(), 3);

    // Outside the agent role the same channel is an ordinary call.
    gEdition = EditionOffice;
    // The agent data is still read, as id and onCall show, but the dynamic flag from the map is
    // not taken over.
    Call *plain = StartPbxCall(Channel("dyn-2", "101", "600", 3, {{"agent", busy}}));
    QVERIFY(plain);
    QVERIFY(!plain->agentInfo.dynamic);
    QCOMPARE(plain->agentInfo.id, QStringLiteral("Agent/1001"));
    QVERIFY(plain->agentInfo.onCall);
}

void TestCall::recentEntry_data()
{
    // Each event is a complete call map, not a difference to the one before. The list may be
    // empty, which ends the call in the state it started with.
    QTest::addColumn<QList<QVariantMap>>("events"); // call maps of uid "r1" after the start
    QTest::addColumn<QVariantMap>("started");
    QTest::addColumn<bool>("answeredElsewhere");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("missed");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    const QVariantMap ringingIn = Channel("r1", "101", "5550100", 1, {{"incoming", 1}});
    QTest::newRow("incoming call ended while ringing: missed")
        << QList<QVariantMap>{} << ringingIn << false << int(Recent::Missed) << true << "5550100" << "101";
    // The same ringing call as above. Only the answered-elsewhere key in the finish event turns it
    // from missed into incoming.
    QTest::newRow("answered elsewhere: stays incoming")
        << QList<QVariantMap>{} << ringingIn << true << int(Recent::Incoming) << false << "5550100" << "101";
    QTest::newRow("answered incoming call")
        << QList<QVariantMap>{Channel("r1", "101", "5550100", 3, {{"incoming", 1}})} << ringingIn << false
        << int(Recent::Incoming) << false << "5550100" << "101";
    // For an incoming call the entry follows the party: it started with 5550100 and ends with
    // 5550177, which is the number recorded.
    QTest::newRow("incoming call handed to another party")
        << QList<QVariantMap>{Channel("r1", "101", "5550100", 3, {{"incoming", 1}}),
                              Channel("r1", "101", "5550177", 3, {{"incoming", 1}})}
        << ringingIn << false << int(Recent::Incoming) << false << "5550177" << "101";
    // An outgoing call that nobody answers stays Outgoing and is not marked as missed; missed
    // applies to incoming calls.
    QTest::newRow("outgoing call not answered")
        << QList<QVariantMap>{} << Channel("r1", "101", "5550100", 2) << false << int(Recent::Outgoing) << false
        << "101" << "5550100";
    // This row and the next have the same event and differ only in the number dialled. After 701,
    // a parked call, the connected party 5550188 becomes the callee; after 5550100 a change of
    // party is ignored and the dialled number stays.
    QTest::newRow("parked call picked up: the parked party is the callee")
        << QList<QVariantMap>{Channel("r1", "101", "5550188", 3)} << Channel("r1", "101", "701", 2) << false
        << int(Recent::Outgoing) << false << "101" << "5550188";
    QTest::newRow("outgoing call that changed party keeps its callee")
        << QList<QVariantMap>{Channel("r1", "101", "5550188", 3)} << Channel("r1", "101", "5550100", 2) << false
        << int(Recent::Outgoing) << false << "101" << "5550100";
    // The conference update carries an empty party number. It must not wipe the caller known
    // before, so from stays 5550100.
    QTest::newRow("a conference leaves the last party")
        << QList<QVariantMap>{Channel("r1", "101", "5550100", 3, {{"incoming", 1}}),
                              Channel("r1", "101", "", 3, {{"incoming", 1}, {"ctype", 2}, {"confid", "x"}})}
        << ringingIn << false << int(Recent::Incoming) << false << "5550100" << "101";
}

// Plays one call from start to finish and looks at the single entry the phone hands out. The
// started map and the events share uid "r1", which the finish event uses too, so they act on the
// same call.
void TestCall::recentEntry()
{
    QFETCH(QList<QVariantMap>, events);
    QFETCH(QVariantMap, started);
    QFETCH(bool, answeredElsewhere);
    QFETCH(int, type);
    QFETCH(bool, missed);
    QFETCH(QString, from);
    QFETCH(QString, to);

    QList<Recent> recents;
    QObject scope;
    connect(m_rig->phone.get(), &Phone::recentCallCompleted, &scope,
            [&recents](const Recent &recent) { recents << recent; });
    Call *call = StartPbxCall(started);
    QVERIFY(call);
    // A call with a PBX channel has its entry from the start, unlike a pure softphone call, whose
    // entry is made only at the end.
    QVERIFY(call->recent);
    for (const QVariantMap &event : events)
        QVERIFY(Push(QStringLiteral("event_call_updated"), event));
    QVariantMap end{{"uid", "r1"}};
    if (answeredElsewhere)
        end.insert("answered-elsewhere", 1);
    QVERIFY(Push(QStringLiteral("event_call_finished"), end));

    QCOMPARE(recents.size(), 1);
    const Recent &recent = recents.first();
    QCOMPARE(int(recent.type), type);
    QCOMPARE(recent.missed, missed);
    QCOMPARE(recent.from, from);
    QCOMPARE(recent.to, to);
    // Only a missed call lacks a duration text. An outgoing call that was not answered still has
    // one.
    QCOMPARE(recent.durationText.isEmpty(), type == Recent::Missed);
}

void TestCall::callWithoutPbxLegGetsItsRecentAtTheEnd_data()
{
    // Own extension 101 and far end 5550100 swap places between from and to with the direction.
    // Whether the call was answered changes the type only for incoming calls.
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("dialled, refused by the far end (404, 603)")
        << false << false << int(Recent::Outgoing) << "101" << "5550100";
    QTest::newRow("dialled and answered") << false << true << int(Recent::Outgoing) << "101" << "5550100";
    QTest::newRow("rang and was given up: missed") << true << false << int(Recent::Missed) << "5550100" << "101";
    QTest::newRow("answered incoming call") << true << true << int(Recent::Incoming) << "5550100" << "101";
}

void TestCall::callWithoutPbxLegGetsItsRecentAtTheEnd()
{
    // A softphone call the PBX never reports a channel of: its entry is made
    // when it ends, once, with the time it first showed up.
    QFETCH(bool, incoming);
    QFETCH(bool, answer);
    QFETCH(int, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QList<Recent> recents;
    QObject scope;
    connect(m_rig->phone.get(), &Phone::recentCallCompleted, &scope,
            [&recents](const Recent &recent) { recents << recent; });
    // The last argument is left at its default, so the leg is announced at once and the call is in
    // the list on the next line. An incoming leg starts in state 2, an outgoing one in 1.
    m_rig->softphone->AddLeg(4, incoming, incoming ? 2 : 1, QString(), QStringLiteral("5550100"));
    Call *call = m_rig->phone->callList().value(0);
    QVERIFY(call);
    // Copied now, because removing the leg takes the call out of the phone's list and call must
    // not be used after that.
    const uint started = call->startTime;
    QVERIFY(started > 0);
    QVERIFY(!call->recent);
    if (answer) {
        m_rig->softphone->SetLegState(4, 5);
        QVERIFY(call->answered);
    }
    m_rig->softphone->RemoveLeg(4);
    QVERIFY(m_rig->phone->callList().isEmpty());
    // Exactly one entry, made when the leg went away. Its time must be the start copied above, not
    // the moment of the end.
    QCOMPARE(recents.size(), 1);
    const Recent &recent = recents.first();
    QCOMPARE(int(recent.type), type);
    QCOMPARE(recent.missed, type == Recent::Missed);
    QCOMPARE(recent.from, from);
    QCOMPARE(recent.to, to);
    QCOMPARE(recent.time, started);
    QCOMPARE(recent.caption, QStringLiteral("5550100"));
    QCOMPARE(recent.durationText.isEmpty(), type == Recent::Missed);
}

// ---------------------------------------------------------------------------
// Conference membership

void TestCall::conferenceReports()
{
    Call *call = StartPbxCall(Channel("c1", "101", "5550100", 3));
    QVERIFY(call);
    // Reports are matched by the call's own uid, not by the channel id "c1". It is the same value
    // that add() sends along as user_data, as addIntoCall checks.
    const QVariantMap ours{{"user_data", QVariantMap{{"call_id", call->uid}}}};
    QSignalSpy updates(call, &Call::callUpdated);

    // Not ours, or not an add-into-call report: nothing.
    call->onAddToConfStatusChange(Report("a1", "201", 1, {{"user_data", QVariantMap{{"call_id", "{other}"}}}}));
    // Carries the right call id but request type 2 instead of 1, so that the type alone must make
    // the call ignore it.
    QVariantMap otherType = Report("a1", "201", 1, ours);
    otherType.insert("async_req_type", 2);
    call->onAddToConfStatusChange(otherType);
    QCOMPARE(updates.count(), 0);
    QVERIFY(call->participants.isEmpty());

    call->onAddToConfStatusChange(Report("a1", "102", 1, ours));
    call->onAddToConfStatusChange(Report("a2", "5550199", 2, ours));
    // State 1 reads "Calling" and state 2 "Ringing". The number 102 gets a colleague's name, while
    // the outside number has none and leaves a double space in its row.
    QCOMPARE(Rows(call->getConfParticipants()),
             (QStringList{"a1 102 Bob Example Calling", "a2 5550199  Ringing"}));
    call->onAddToConfStatusChange(Report("a2", "5550199", 3, ours));
    call->onAddToConfStatusChange(Report("a1", "102", 9, ours));
    // State 3 reads "Connected", and 9, which has no text of its own, reads "Unknown". A second
    // report with the same uid changes its row and adds none.
    QCOMPARE(Rows(call->getConfParticipants()),
             (QStringList{"a1 102 Bob Example Unknown", "a2 5550199  Connected"}));

    // A failure shows its reason; a retry of the number replaces the failed row.
    call->onAddToConfStatusChange(
        Report("a3", "5550123", 5, {{"user_data", ours.value("user_data")}, {"state_text", "insufficient_account_balance"}}));
    // State 5 is the failure: the code in state_text is shown as a readable sentence in place of a
    // plain status.
    QCOMPARE(Rows(call->getConfParticipants()).last(), QStringLiteral("a3 5550123  Insufficient account balance"));
    // The new uid a4 has the same number as the failed a3, so a3 goes and a4 takes its place.
    // Without that, each retry would leave another dead row behind.
    call->onAddToConfStatusChange(Report("a4", "5550123", 1, ours));
    QCOMPARE(Rows(call->getConfParticipants()),
             (QStringList{"a1 102 Bob Example Unknown", "a2 5550199  Connected", "a4 5550123  Calling"}));
    // State 4 removes the participant.
    call->onAddToConfStatusChange(Report("a2", "5550199", 4, ours));
    QCOMPARE(call->participants.keys(), (QStringList{"a1", "a4"}));
    // One update for each of the seven reports accepted so far; the two rejected at the start are
    // not among them.
    QCOMPARE(updates.count(), 7);

    // Entering a room: the room's members come first.
    QVERIFY(call->isEnteringConference() == false);
    // The room must be known before the call shows its number: the call counts as entering when
    // its party is 800 but the channel is not yet reported as a conference.
    QVERIFY(Push("event_conf_started", {{"uid", "room-800"}, {"number", "800"}}));
    QVERIFY(Push("event_conf_join", {{"uid", "room-800"}, {"participant_uid", "m1"}, {"num", "103"}, {"name", "Zoë"}}));
    QVERIFY(Push("event_call_updated", Channel("c1", "101", "800", 3)));
    QVERIFY(call->isEnteringConference());
    // Now the channel is in the room. Its own number is empty, so number and name come from the
    // room that confid points to, and entering ends.
    QVERIFY(Push("event_call_updated", Channel("c1", "101", "", 3, {{"ctype", 2}, {"confid", "room-800"}})));
    QCOMPARE(call->isConference, 1);
    QCOMPARE(call->number, QStringLiteral("800"));
    QCOMPARE(call->name, QStringLiteral("Board Room"));
    QVERIFY(!call->isEnteringConference());
    QCOMPARE(call->getAstConf(), m_rig->server->findAstConfByUid("room-800"));
    // The member m1 comes from the room's join event, the other two from the reports kept in the
    // call. The removed a2 does not come back.
    QCOMPARE(Rows(call->getConfParticipants()),
             (QStringList{QStringLiteral("m1 103 Zoë Joined"), "a1 102 Bob Example Unknown", "a4 5550123  Calling"}));
    // In the room, reports for the room's number count as well.
    call->onAddToConfStatusChange(Report("a5", "104", 2, {{"conf_number", "800"}}));
    QCOMPARE(call->participants.size(), 3);

    // Without its PBX leg the call shows no participants.
    m_rig->softphone->AddLeg(11, false, 5, "c1", "800");
    QCOMPARE(call->getSIPUid(), 11);
    QVERIFY(Push("event_call_finished", {{"uid", "c1"}}));
    QVERIFY(!call->astCall);
    // The list comes back empty without a PBX leg, but the three stored participants are not
    // thrown away.
    QVERIFY(call->getConfParticipants().isEmpty());
    QCOMPARE(call->participants.size(), 3);
}

// Covers a report that arrives too early: it is pushed while the call still talks to 5550100 and
// must appear once the call enters room 801, without being sent again.
void TestCall::conferenceJoinReplaysKeptReports()
{
    Call *call = StartPbxCall(Channel("c2", "101", "5550100", 3));
    QVERIFY(call);
    QVERIFY(Push("event_conf_started", {{"uid", "room-801"}, {"number", "801"}}));
    // A report that reached the call before it sat in the room.
    QVERIFY(Push("event_async_req_status",
                 Report("k1", "105", 2, {{"user_data", QVariantMap{{"call_id", "{before}"}}}, {"conf_number", "801"}})));
    // The report names another call id and the call is not yet in room 801, so neither way of
    // matching applies.
    QVERIFY(call->participants.isEmpty());

    QSignalSpy joined(call, &Call::conferenceJoin);
    QSignalSpy left(call, &Call::conferenceLeave);
    // Entering the room emits conferenceJoin once and brings in the kept report, matched by its
    // conf_number.
    QVERIFY(Push("event_call_updated", Channel("c2", "101", "", 3, {{"ctype", 2}, {"confid", "room-801"}})));
    QCOMPARE(joined.count(), 1);
    QCOMPARE(Rows(call->getConfParticipants()), QStringList{QStringLiteral("k1 105 José Álvarez Ringing")});

    // An update without the conference fields takes the call out of the room: conferenceLeave is
    // emitted once and isConference returns to 0.
    QVERIFY(Push("event_call_updated", Channel("c2", "101", "5550100", 3)));
    QCOMPARE(left.count(), 1);
    QCOMPARE(call->isConference, 0);
}

// ---------------------------------------------------------------------------
// Commands

void TestCall::commandsOnTheLegThatCanCarryThem_data()
{
    // A row expects at most one of three results: a softphone request, a PBX request or an error
    // text. The two outcomes left empty are checked as well, so a command that took both ways
    // would fail.
    QTest::addColumn<QString>("sip");    // "", "ringing", "talking"
    QTest::addColumn<int>("pbx");        // PBX state, -1 = none
    QTest::addColumn<double>("protocol");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("softphone");  // the softphone request, "" = none
    QTest::addColumn<QVariantMap>("request"); // the PBX request, empty = none
    QTest::addColumn<QString>("error");

    const QVariantMap none;
    QTest::newRow("answer on the softphone") << "ringing" << 1 << 5.2 << "answer video" << "Answer 9 video" << none
                                             << "";
    QTest::newRow("answer without a leg that can") << "" << 1 << 5.2 << "answer" << "" << none
                                                   << "Could not answer the call because of an internal error.";
    // The softphone leg exists, but while the call rings the PBX ends it. Once talking, as in the
    // next row, the softphone hangs up its own leg and the PBX is not asked.
    QTest::newRow("ringing call is hung up by the PBX")
        << "ringing" << 1 << 5.2 << "hangup" << "" << QVariantMap{{"action", "hangup"}, {"call_id", "k1"}} << "";
    QTest::newRow("talking call is hung up on the softphone") << "talking" << 3 << 5.2 << "hangup" << "Hangup 9"
                                                              << none << "";
    QTest::newRow("softphone only") << "talking" << -1 << 5.2 << "hangup" << "Hangup 9" << none << "";
    // A blind transfer of a talking call is done by the softphone. The two rows after it go to the
    // PBX in spite of the softphone leg: one because the transfer is supervised, the other because
    // the call still rings.
    QTest::newRow("blind transfer on the softphone") << "talking" << 3 << 5.2 << "transfer" << "Transfer 9 300"
                                                     << none << "";
    QTest::newRow("supervised transfer through the PBX")
        << "talking" << 3 << 5.2 << "atxfer" << ""
        << QVariantMap{{"action", "atxfer"}, {"call_id", "k1"}, {"number", "300"}} << "";
    QTest::newRow("blind transfer of a ringing softphone call goes to the PBX")
        << "ringing" << 1 << 5.2 << "transfer" << ""
        << QVariantMap{{"action", "transfer"}, {"call_id", "k1"}, {"number", "300"}} << "";
    // The protocol version decides: at 5.1 completing sends atxfer_complete, at 5.0 it sends
    // hangup instead. Cancelling sends its own action even at 5.0.
    QTest::newRow("complete an attended transfer") << "" << 3 << 5.1 << "complete" << ""
                                                   << QVariantMap{{"action", "atxfer_complete"}, {"call_id", "k1"}}
                                                   << "";
    QTest::newRow("complete with an old PBX hangs up") << "" << 3 << 5.0 << "complete" << ""
                                                       << QVariantMap{{"action", "hangup"}, {"call_id", "k1"}} << "";
    QTest::newRow("cancel an attended transfer") << "" << 3 << 5.0 << "cancel" << ""
                                                 << QVariantMap{{"action", "atxfer_cancel"}, {"call_id", "k1"}} << "";
    QTest::newRow("hold on the softphone") << "talking" << 3 << 5.2 << "hold" << "Hold 9 on" << none << "";
    // The PBX leg alone cannot hold or resume, so both commands report an error and send nothing.
    QTest::newRow("hold without a leg that can") << "" << 3 << 5.2 << "hold" << "" << none
                                                 << "Could not put call on hold because of an internal error.";
    QTest::newRow("resume without a leg that can") << "" << 3 << 5.2 << "resume" << "" << none
                                                   << "Could not resume call because of an internal error.";
    QTest::newRow("keys on the softphone") << "talking" << 3 << 5.1 << "dtmf" << "SendDTMF 9 12#" << none << "";
    // Without a device leg the keys go through the PBX at protocol 5.2, while at 5.1 the user is
    // told to use the phone's own keypad. A softphone leg sends them itself, whatever the
    // protocol.
    QTest::newRow("keys through the PBX") << "" << 3 << 5.2 << "dtmf" << ""
                                          << QVariantMap{{"action", "cmd_play_dtmf"}, {"call_id", "k1"}, {"digit", "12#"}}
                                          << "";
    QTest::newRow("keys on an older PBX") << "" << 3 << 5.1 << "dtmf" << "" << none
                                          << "Please use your physical keypad on desk phone.";
    // An empty lot name is sent as it is, so the parkinglot key is present even when no lot was
    // chosen.
    QTest::newRow("park in the default lot") << "" << 3 << 5.2 << "park" << ""
                                             << QVariantMap{{"action", "park"}, {"call_id", "k1"}, {"parkinglot", ""}}
                                             << "";
    QTest::newRow("park without PBX leg") << "talking" << -1 << 5.2 << "park" << "" << none
                                          << "Could not park call because of an internal error.";
    QTest::newRow("switch device") << "" << 3 << 5.2 << "switch" << ""
                                   << QVariantMap{{"action", "switch_device"}, {"call_id", "k1"}} << "";
    QTest::newRow("switch device without PBX leg") << "talking" << -1 << 5.2 << "switch" << "" << none
                                                   << "Channel not available.";
}

// Sets up the legs, runs one command by name and then checks the softphone, the errors and the PBX
// in turn. A new command name in the table also needs a branch here, otherwise nothing is called.
void TestCall::commandsOnTheLegThatCanCarryThem()
{
    QFETCH(QString, sip);
    QFETCH(int, pbx);
    QFETCH(double, protocol);
    QFETCH(QString, command);
    QFETCH(QString, softphone);
    QFETCH(QVariantMap, request);
    QFETCH(QString, error);

    testkit::FakeSoftphone &fake = *m_rig->softphone;
    fake.initialized = true;
    // Overwrites the version after the login, so the version checks see the row's value.
    m_rig->server->GetQNClient()->m_ProtocolVersion = protocol;
    if (!sip.isEmpty()) {
        // Announced at once only when there is no channel. With a channel the leg waits silently
        // until the started event creates the call and finds it by "k1".
        SIPCall *leg = fake.AddLeg(9, sip == QLatin1String("ringing"), sip == QLatin1String("ringing") ? 2 : 5,
                                   QStringLiteral("k1"), QStringLiteral("201"), pbx < 0);
        Q_UNUSED(leg)
    }
    if (pbx >= 0)
        QVERIFY(StartPbxCall(Channel("k1", "101", "201", pbx, {{"incoming", sip == QLatin1String("ringing") ? 1 : 0}})));
    Call *call = m_rig->phone->callList().value(0);
    QVERIFY(call);
    QCOMPARE(call->sipCall != nullptr, !sip.isEmpty());
    // Drops what the setup may have recorded, so the exact comparison below sees only the command
    // under test.
    fake.requests.clear();
    QSignalSpy errors(call, &Call::error);
    QSignalSpy updates(call, &Call::callUpdated);
    const int from = Mark();

    if (command == QLatin1String("answer video"))
        call->answer(true);
    else if (command == QLatin1String("answer"))
        call->answer(false);
    else if (command == QLatin1String("hangup"))
        call->hangup();
    else if (command == QLatin1String("transfer"))
        call->transfer(QStringLiteral("300"), false);
    else if (command == QLatin1String("atxfer"))
        call->transfer(QStringLiteral("300"), true);
    else if (command == QLatin1String("complete"))
        call->completeAtxfer();
    else if (command == QLatin1String("cancel"))
        call->cancelAtxfer();
    else if (command == QLatin1String("hold"))
        call->hold();
    else if (command == QLatin1String("resume"))
        call->resume();
    else if (command == QLatin1String("dtmf"))
        call->sendDTMF(QStringLiteral("12#"));
    else if (command == QLatin1String("park"))
        call->park(QString());
    else if (command == QLatin1String("switch"))
        call->switchDevice();

    QCOMPARE(fake.requests, softphone.isEmpty() ? QStringList() : QStringList{softphone});
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errors.first().first().toString(), error);
    // A request, when there is one, is the only one; else the PBX hears nothing.
    if (request.isEmpty()) {
        // That nothing was sent can only be seen after giving a request time to arrive; without
        // the wait the check would pass too early.
        QTest::qWait(150);
        QCOMPARE(m_sim.ReceivedCommands().size(), from);
    } else {
        const QVariantList sent = callmodel::WaitForReceived(m_sim, request.value("action").toString(), from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(callmodel::Fields(sent.first()), request);
        // The list grew by one in total, so no request of a different action went out beside the
        // expected one.
        QCOMPARE(m_sim.ReceivedCommands().size(), from + 1);
    }
    // An attended transfer is pending between atxfer and its completion or cancellation.
    if (command == QLatin1String("atxfer"))
        QVERIFY(call->atxferInProgress);
    // These three change the pending state of the transfer, which is announced with exactly one
    // update.
    if (command == QLatin1String("atxfer") || command == QLatin1String("complete") || command == QLatin1String("cancel"))
        QCOMPARE(updates.count(), 1);
    if (command == QLatin1String("complete") || command == QLatin1String("cancel"))
        QVERIFY(!call->atxferInProgress);
}

void TestCall::dynamicAgentQueueCallGoesThroughThePbx()
{
    gEdition = EditionAgent;
    testkit::FakeSoftphone &fake = *m_rig->softphone;
    // A talking softphone leg, added silently so that the channel "q1" creates the call and adopts
    // it. An ordinary call with such a leg would be hung up and blind-transferred on the
    // softphone.
    fake.AddLeg(9, true, 5, QStringLiteral("q1"), QStringLiteral("600"), false);
    const QVariantMap agent{{"id", "Agent/1001"}, {"dynamic", 1}, {"on_call", 1}, {"queue", "Sales Queue"}};
    Call *call = StartPbxCall(Channel("q1", "101", "5550100", 3, {{"agent", agent}}));
    QVERIFY(call && call->sipCall);
    QCOMPARE(call->state, int(OnCall));
    fake.requests.clear();
    int from = Mark();

    // The queue call on the agent's long channel is ended and transferred by the PBX.
    call->transfer(QStringLiteral("300"), false);
    // The mark is not moved between the two commands, because WaitForReceived picks the request by
    // its action name.
    QCOMPARE(callmodel::Fields(callmodel::WaitForReceived(m_sim, "transfer", from).value(0)),
             (QVariantMap{{"action", "transfer"}, {"call_id", "q1"}, {"number", "300"}}));
    call->hangup();
    QCOMPARE(callmodel::Fields(callmodel::WaitForReceived(m_sim, "hangup", from).value(0)),
             (QVariantMap{{"action", "hangup"}, {"call_id", "q1"}}));
    QVERIFY(fake.requests.isEmpty());

    // Between queue calls the softphone hangs up its own leg.
    QVariantMap idle = agent;
    idle.insert("on_call", 0);
    // With on_call back at 0 there is no queue call left to end, so hanging up now means the
    // agent's own channel and goes to softphone leg 9.
    QVERIFY(Push("event_call_updated", Channel("q1", "101", "600", 3, {{"agent", idle}})));
    call->hangup();
    QCOMPARE(fake.requests, QStringList{"Hangup 9"});
}

void TestCall::conferenceAndRecordingCommands()
{
    Call *call = StartPbxCall(Channel("k2", "101", "201", 3));
    QVERIFY(call);
    QSignalSpy errors(call, &Call::error);

    // Outside a conference each command emits one error. The total is compared again at the end of
    // the test, so the later commands must not add another.
    call->kick({QStringLiteral("p1")});
    call->mute({QStringLiteral("p1")}, true);
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).first().toString(), QStringLiteral("Kick is not possible. Not parf of a conference call."));
    QCOMPARE(errors.at(1).first().toString(), QStringLiteral("Mute is not possible. Not parf of a conference call."));

    QVERIFY(Push("event_conf_started", {{"uid", "room-800"}, {"number", "800"}}));
    QVERIFY(Push("event_call_updated", Channel("k2", "101", "", 3, {{"ctype", 2}, {"confid", "room-800"}})));
    int from = Mark();
    // One request goes out per participant, hence the wait for three. They are addressed by the
    // room's uid and the participant's, not by the call id.
    call->mute({QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}, true);
    QVariantList sent = callmodel::WaitForReceived(m_sim, "mute", from, 3);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(callmodel::Fields(sent.at(2)),
             (QVariantMap{{"action", "mute"}, {"bridge_uid", "room-800"}, {"participant_uid", "p3"}, {"mute", 1}}));
    from = Mark();
    call->kick({QStringLiteral("p2")});
    sent = callmodel::WaitForReceived(m_sim, "kick", from);
    QCOMPARE(callmodel::Fields(sent.value(0)),
             (QVariantMap{{"action", "kick"}, {"bridge_uid", "room-800"}, {"participant_uid", "p2"}}));

    // Recording: pausing a call that is not recorded does nothing.
    Call::CallRecordingUserActionTimestamp = 0;
    from = Mark();
    call->pauseRecording(true);
    QTest::qWait(150);
    QCOMPARE(m_sim.ReceivedCommands().size(), from);
    // A pause that has no effect must not count as a user action either, so the timestamp stays at
    // 0.
    QCOMPARE(Call::CallRecordingUserActionTimestamp, 0u);
    call->startRecording(true);
    QVERIFY(Call::CallRecordingUserActionTimestamp > 0);
    // Starting alone does not mark the call as recorded; the PBX's status report does. Without
    // this event the pause below could be ignored like the first one.
    QVERIFY(Push("event_call_record_status", {{"uid", "k2"}, {"state", 1}}));
    call->pauseRecording(true);
    call->pauseRecording(false);
    call->startRecording(false);
    // Waits for the last of the four commands, after which the list from the mark on holds the
    // complete sequence and can be compared in order.
    sent = callmodel::WaitForReceived(m_sim, "cmd_record_stop", from);
    QStringList actions;
    for (const QVariant &request : m_sim.ReceivedCommands().mid(from))
        actions << request.toMap().value("action").toString();
    QCOMPARE(actions, (QStringList{"cmd_record_start", "cmd_record_pause", "cmd_record_resume", "cmd_record_stop"}));
    QCOMPARE(m_sim.ReceivedCommands().last().toMap().value("call_id").toString(), QStringLiteral("k2"));
    QCOMPARE(errors.count(), 2);
    Call::CallRecordingUserActionTimestamp = 0;
}

void TestCall::addIntoCall()
{
    Call *call = StartPbxCall(Channel("k3", "101", "201", 3));
    Call *other = StartPbxCall(Channel("k4", "101", "202", 3));
    QVERIFY(call && other);
    QSignalSpy errors(call, &Call::error);
    int from = Mark();

    call->add({}, {});
    // One unknown call: nothing is sent, numbers or not.
    call->add({QStringLiteral("203")}, {other->uid, QStringLiteral("{gone}")});
    QTest::qWait(150);
    QCOMPARE(m_sim.ReceivedCommands().size(), from);
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).first().toString(), QStringLiteral("No phone numbers or calls were added into the call."));
    QCOMPARE(errors.at(1).first().toString(), QStringLiteral("Internal error: could not find call uid."));

    // The caller names the other call by its Call uid, and the request carries its channel id
    // "k4". user_data holds this call's own uid, by which the later status reports are matched to
    // it.
    call->add({QStringLiteral("203"), QStringLiteral("5550100")}, {other->uid});
    QVariantList sent = callmodel::WaitForReceived(m_sim, "add_into_call", from);
    QCOMPARE(callmodel::Fields(sent.value(0)),
             (QVariantMap{{"action", "add_into_call"},
                          {"call_id", "k3"},
                          {"numbers", QVariantList{"203", "5550100"}},
                          {"calls", QVariantList{"k4"}},
                          {"user_data", QVariantMap{{"call_id", call->uid}}}}));

    // A dynamic agent's channel names its device instead.
    gEdition = EditionAgent;
    // The dynamic flag alone makes it an agent channel; the map needs no id or queue for that.
    Call *agent = StartPbxCall(Channel("k5", "101", "600", 3, {{"agent", QVariantMap{{"dynamic", 1}}}}));
    QVERIFY(agent && agent->agentInfo.dynamic);
    from = Mark();
    agent->add({QStringLiteral("204")}, {});
    sent = callmodel::WaitForReceived(m_sim, "add_into_call", from);
    QVariantMap request = callmodel::Fields(sent.value(0));
    QCOMPARE(request.value("device").toInt(), 1);
    QVERIFY(!request.contains("user_data"));
}

void TestCall::failureTexts_data()
{
    // The codes are matched exactly. One that is not known, or differs only in letter case such as
    // "Limit_Exceeded", is returned unchanged, so the user still sees some reason.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("limit") << "limit_exceeded" << "Outgoing limit exceeded";
    QTest::newRow("max limit") << "max_limit_exceeded" << "Max. limit exceeded";
    QTest::newRow("not recognized") << "destination_not_recognized" << "Destination not recognized";
    QTest::newRow("not supported") << "destination_not_supported" << "Destination not supported";
    QTest::newRow("not authorized") << "not_authorized" << "Not authorized";
    QTest::newRow("suspended") << "user_account_suspended" << "User account suspended";
    QTest::newRow("balance") << "insufficient_account_balance" << "Insufficient account balance";
    QTest::newRow("letter case counts") << "Limit_Exceeded" << "Limit_Exceeded";
    QTest::newRow("other codes as they are") << "busy_here" << "busy_here";
}

void TestCall::failureTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    // Called on the class, without a call; conferenceReports shows one of these texts in a
    // participant's row.
    QCOMPARE(Call::getCallFailedErrorMessage(code), text);
}

// TestCall is declared with Q_OBJECT in a source file and not in a header, so the moc output has
// to be included here, after the class definition; otherwise the program would not link.
TAVELO_TEST_MAIN(TestCall)
#include "tst_call.moc"

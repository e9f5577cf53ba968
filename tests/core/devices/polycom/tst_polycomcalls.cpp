// Whole desk-phone calls on a Polycom phone: the client logged in to the
// PBX simulator with the Polycom phone as its desk phone (the objects
// start-up builds: the phone with its own Polycom integration, the PBX
// session), the fake phone (tools/fakephone) playing the phone and its
// user, the test playing the PBX's call events. The calls show as Tavelo
// calls with the actions the user may take; the user's commands become key
// presses on the phone.

#include "core/phone/callprompts.h"
#include "core/phone/phoneutils.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/devices/polycom/polycomserver.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/kit/fakepolycomphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"
#include "tests/kit/threadposts.h"

// Qt
#include <QTcpServer>

using callmodel::Event;
using testkit::PbxSimulator;

namespace {

using A = Call::Action;

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

/// The user's channel as the PBX reports it.
QVariantMap Channel(const QString &uid, int state, const QString &party, bool incoming)
{
    return callmodel::Channel(uid, QStringLiteral("101"), party, state, {{"incoming", incoming ? 1 : 0}});
}

} // namespace

class TestPolycomCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectsAndShowsTheModel();
    void refusedCredentialShowsNotAuthorized();
    void incomingCallAnsweredHeldResumedWithDtmf();
    void placedCallTransferredBlind();
    void attendedTransferCompletedOnTheConsultation();

private:
    /// Logs in with the Polycom phone as desk phone; the phone connected unless it refuses.
    bool LogIn(PolycomServer *integration = nullptr);
    bool Push(const QString &name, const QVariantMap &keys) { return m_rig->Push(m_sim, Event(name, keys)); }
    Call *OnlyCall() const
    {
        return m_rig->phone->callList().size() == 1 ? m_rig->phone->callList().first() : nullptr;
    }
    /// The phone's calls as it reports them.
    QVariantList PhoneCalls() { return m_phone.State().value("calls").toList(); }

    PbxSimulator m_sim;
    testkit::FakePolycomPhone m_phone;
    std::unique_ptr<callmodel::Rig> m_rig;
};

void TestPolycomCalls::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
    QVERIFY(m_phone.Start());
}

void TestPolycomCalls::init()
{
    callmodel::ResetSettings();
    QVERIFY(m_phone.Reset());
    m_phone.ConfigureClient();
    const int port = FreePort();
    SetSettingsValue(QStringLiteral("polycom_port"), port);
    QVERIFY(m_phone.SetListener(port));
}

void TestPolycomCalls::cleanup()
{
    m_rig.reset();
}

bool TestPolycomCalls::LogIn(PolycomServer *integration)
{
    m_rig = std::make_unique<callmodel::Rig>(integration);
    PhoneUtils::SetPhoneSetting(QStringLiteral("softphone_enabled"), 0);
    PhoneUtils::SetPhoneSetting(QStringLiteral("deskphone_enabled"), 1);
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), QStringLiteral("127.0.0.1"));
    if (!m_rig->LogIn(m_sim))
        return false;
    if (integration)
        return true;
    QElapsedTimer timer;
    timer.start();
    while (!m_rig->phone->polycomServer()->IsConnected() && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(20);
    // What the integration's thread announced of the connection has reached the phone.
    return testkit::WaitForPostsFrom(m_rig->phone->polycomServer()) && m_rig->phone->polycomServer()->IsConnected();
}

void TestPolycomCalls::connectsAndShowsTheModel()
{
    QVERIFY(LogIn());
    Phone &phone = *m_rig->phone;
    QTRY_VERIFY(phone.m_registrationStatus.contains(
        QStringLiteral("Polycom: connected (model: VVX 411 (MAC: 0004F2A1B2C3))")));
    QCOMPARE(phone.getDevices(true).value(1), QStringLiteral("Polycom (default)"));
}

void TestPolycomCalls::refusedCredentialShowsNotAuthorized()
{
    QVERIFY(m_phone.Set({{"credential", "not-ours"}}));
    auto *integration = new PolycomServer;
    integration->SetTimerIntervals(500, 60000);
    QVERIFY(LogIn(integration));
    Phone &phone = *m_rig->phone;
    QTRY_VERIFY(phone.m_registrationStatus.contains(QStringLiteral("Polycom: not authorized (Connection timeout)")));
    QVERIFY(!phone.polycomServer()->IsConnected());
    // Dialling through the phone is refused while it is not connected.
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    phone.PlaceCall(QStringLiteral("5550100"), -1, false, false, true, false);
    QCOMPARE(boxes.texts(), QStringList{"Application could not authorize on Polycom device."});
    QVERIFY(m_phone.State().value("dialled").toList().isEmpty());
}

void TestPolycomCalls::incomingCallAnsweredHeldResumedWithDtmf()
{
    QVERIFY(LogIn());
    Phone &phone = *m_rig->phone;

    // The PBX and the phone both ring: one Tavelo call with the phone's leg.
    QVERIFY(Push("event_call_started", Channel("y1", 1, "5550100", true)));
    const QString reference = m_phone.Ring(QStringLiteral("5550100"), QStringLiteral("Carol"));
    Call *call = OnlyCall();
    QVERIFY(call);
    QTRY_VERIFY(call->polycomCall);
    QCOMPARE(call->state, int(RingIn));
    QCOMPARE(callmodel::ActionNumbers(call->actions),
             (QList<int>{A::Answer, A::Reject, A::Transfer, A::AnswerOnPolycom, A::Keypad}));

    // Answered from Tavelo: the phone's answer key.
    call->answerOnPolycom();
    QTRY_COMPARE(m_phone.Scripts(), QStringList{"Key:SoftKey1\n"});
    QTRY_COMPARE(call->state, int(OnCall));
    QVERIFY(Push("event_call_connected", Channel("y1", 3, "5550100", true)));
    QCOMPARE(callmodel::ActionNumbers(call->actions),
             (QList<int>{A::Hangup, A::Transfer, A::Hold, A::Park, A::SwitchDevice, A::Keypad}));

    // DTMF during the call is keyed in on the phone.
    call->sendDTMF(QStringLiteral("12#"));
    QTRY_COMPARE(m_phone.State().value("dtmf").toString(), QStringLiteral("12#"));

    // Hold and resume are the phone's.
    call->hold();
    QTRY_COMPARE(call->state, int(OnHold));
    QTRY_COMPARE(PhoneCalls().value(0).toMap().value("state").toString(), QStringLiteral("CallHold"));
    QVERIFY(call->actions.contains(A::Resume));
    call->resume();
    QTRY_COMPARE(call->state, int(OnCall));

    // The caller hangs up: the phone drops its leg, the PBX ends the call.
    QVERIFY(m_phone.Control({{"cmd", "remote_hangup"}, {"reference", reference}}).value("ok").toBool());
    QTRY_VERIFY(phone.m_polycomCalls.isEmpty());
    QVERIFY(Push("event_call_finished", {{"uid", "y1"}}));
    QVERIFY(phone.callList().isEmpty());
}

void TestPolycomCalls::placedCallTransferredBlind()
{
    QVERIFY(LogIn());
    Phone &phone = *m_rig->phone;

    // Placed from Tavelo: the phone dials on the account's line.
    QCOMPARE(phone.PlaceCall(QStringLiteral("5550101"), -1, false, false, true, false), QStringLiteral("5550101"));
    QTRY_COMPARE(m_phone.State().value("dialled").toStringList(), QStringList{"Tel://5550101;Line1"});
    QVERIFY(Push("event_call_started", Channel("o1", 2, "5550101", false)));
    Call *call = OnlyCall();
    QVERIFY(call);
    QCOMPARE(call->state, int(RingOut));
    QCOMPARE(callmodel::ActionNumbers(call->actions), (QList<int>{A::Hangup}));

    // The phone's leg is taken at its next change: the far end answers.
    const QString reference = PhoneCalls().value(0).toMap().value("reference").toString();
    QVERIFY(m_phone.Control({{"cmd", "remote_answer"}, {"reference", reference}}).value("ok").toBool());
    QTRY_VERIFY(call->polycomCall);
    QTRY_COMPARE(call->state, int(OnCall));
    QCOMPARE(call->polycomCall->GetUID(), reference);
    QVERIFY(call->actions.contains(A::Hold));

    // A blind transfer: the phone's transfer keys; the call leaves the phone.
    // No user action of the client sends the transfer, reject or hang-up
    // keys: the call model ends and transfers a desk-phone call through the
    // PBX ("hangup", "transfer", "atxfer"), and the phone follows the PBX.
    // The integration's own signal is what reaches these scripts; they are
    // driven here through it, the way the phone window's actions would.
    emit phone.Polycom_ExecuteAction(Polycom::Transfer, reference, QStringLiteral("201"), false);
    QTRY_COMPARE(m_phone.State().value("transfers").toList().size(), 1);
    QCOMPARE(m_phone.State().value("transfers").toList().first().toMap().value("kind").toString(),
             QStringLiteral("blind"));
    QCOMPARE(m_phone.Scripts().last(), QStringLiteral("Key:SoftKey3\nKey:SoftKey4\nKey:DialPad2\nKey:DialPad0\n"
                                                      "Key:DialPad1\nKey:SoftKey1\n"));
    QTRY_VERIFY(phone.m_polycomCalls.isEmpty());
    QVERIFY(Push("event_call_finished", {{"uid", "o1"}}));
    QVERIFY(phone.callList().isEmpty());
}

void TestPolycomCalls::attendedTransferCompletedOnTheConsultation()
{
    QVERIFY(LogIn());
    Phone &phone = *m_rig->phone;
    QVERIFY(Push("event_call_started", Channel("y2", 1, "5550102", true)));
    m_phone.Ring(QStringLiteral("5550102"));
    Call *call = OnlyCall();
    QVERIFY(call);
    QTRY_VERIFY(call->polycomCall);
    call->answerOnPolycom();
    QTRY_COMPARE(call->state, int(OnCall));
    const QString reference = call->polycomCall->GetUID();

    // Supervised: the phone holds the call and rings 202; that new leg is the
    // consultation, which completes the transfer with the transfer key alone.
    emit phone.Polycom_ExecuteAction(Polycom::Transfer, reference, QStringLiteral("202"), true);
    QTRY_COMPARE(PhoneCalls().size(), 2);
    QString consultation;
    QTRY_VERIFY(([&] {
        for (const PolycomCall &leg : phone.polycomServer()->GetPolycomCalls()) {
            if (leg.GetRemotePhoneNumber() == QLatin1String("202") && leg.IsSupervisedTransferCall())
                consultation = leg.GetUID();
        }
        return !consultation.isEmpty();
    }()));
    QTRY_COMPARE(call->state, int(OnHold));
    emit phone.Polycom_ExecuteAction(Polycom::Transfer, consultation, QString(), false);
    QTRY_COMPARE(m_phone.State().value("transfers").toList().size(), 1);
    const QVariantMap transfer = m_phone.State().value("transfers").toList().first().toMap();
    QCOMPARE(transfer.value("kind").toString(), QStringLiteral("attended"));
    QCOMPARE(transfer.value("to").toString(), QStringLiteral("202"));
    QCOMPARE(m_phone.Scripts().last(), QStringLiteral("Key:SoftKey3\n"));
    QTRY_VERIFY(PhoneCalls().isEmpty());
    QTRY_VERIFY(phone.m_polycomCalls.isEmpty());
}

TAVELO_TEST_MAIN(TestPolycomCalls)
#include "tst_polycomcalls.moc"

// Softphone calls with the three headset integrations as start-up builds
// them (Jabra and Plantronics on their test SDKs, whose callbacks come from
// threads of their own; Sennheiser on a fake headset service): a call from
// a SIP far end through kamailio rings every headset, each headset's answer
// answers it, hold and mute follow both ways, and hanging up from either
// side ends the call on the headsets.

#include "core/base/diagnosticlog.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phoneutils.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/sip/sipcall.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/fakejabrasdk.h"
#include "tests/kit/fakesennheiserservice.h"
#include "tests/kit/fakespokesruntime.h"
#include "tests/kit/headsetlog.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/testmain.h"

// Qt
#include <QRegularExpression>

using softphonetest::WaitFor;

namespace {
constexpr unsigned short kHeadset = 7;
} // namespace

class TestHeadsetCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void incomingCallRingsAndIsAnsweredOnTheHeadset_data();
    void incomingCallRingsAndIsAnsweredOnTheHeadset();
    void holdAndMuteFollowBothWays();
    void hangUpFromEitherSide();
    void muteNoticeOnlyOnChange();
    void otherCallsHeldInOrder();
    void callNotYetAnsweredIsNoHeldCallToTheHeadset();

private:
    /// A call from bob, ringing on the softphone; its leg.
    SIPCall *Ringing();
    SIPCall *Connected();
    Call *CallOf(SIPCall *leg) const { return m_session->phone->getCallBySIPUid(leg->GetCallID()); }
    bool Has(const QStringList &calls, const QString &call) const { return calls.contains(call); }

    testkit::PbxSimulator m_sim;
    testkit::KamailioRegistrar m_kamailio;
    testkit::FakeJabraSdk m_jabraSdk;
    testkit::FakeSpokesRuntime m_spokes;
    testkit::FakeSennheiserService m_service;
    /// The log the headsets write to (what the Jabra headset said is read back from it).
    std::unique_ptr<DiagnosticLog> m_log;
    std::unique_ptr<JabraIntegration> m_jabra;
    std::unique_ptr<SennheiserIntegration> m_sennheiser;
    std::unique_ptr<PlantronicsIntegration> m_plantronics;
    std::unique_ptr<softphonetest::Session> m_session;
    std::unique_ptr<CallEventHandler> m_events;
    std::unique_ptr<testkit::SipPeer> m_bob;
    std::unique_ptr<testkit::SipPeer> m_zoe;
};

void TestHeadsetCalls::initTestCase()
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
    QVERIFY(m_kamailio.Start(softphonetest::Company(QStringLiteral("sip-101"), QStringLiteral("sip-103"))));
    QVERIFY(m_service.Start());
    JabraSdk::setInstance(&m_jabraSdk);
    SpokesRuntime::setInstance(&m_spokes);
    m_jabraSdk.Attach({kHeadset, 3, "Jabra Evolve 65", true, true, true, true}, false);
}

void TestHeadsetCalls::init()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 1);
    SetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString::number(m_service.port()));
    // In the order of the program's singletons.
    m_log = std::make_unique<DiagnosticLog>();
    m_jabra = std::make_unique<JabraIntegration>();
    m_sennheiser = std::make_unique<SennheiserIntegration>();
    m_plantronics = std::make_unique<PlantronicsIntegration>();
    m_session = std::make_unique<softphonetest::Session>();
    m_events = std::make_unique<CallEventHandler>();
    QVERIFY(m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort()));
    SetLoggedIn(true);
    m_jabra->Start();
    m_plantronics->Start();
    m_sennheiser->Start();
    QVERIFY(WaitFor([this] { return m_sennheiser->GetState() == QLatin1String("Logged in"); }));
    QVERIFY(WaitFor([this] { return m_jabra->deviceName == QLatin1String("Jabra Evolve 65"); }));
    QCOMPARE(m_plantronics->deviceManufacturer, QStringLiteral("Plantronics"));
    m_bob = std::make_unique<testkit::SipPeer>();
    QVERIFY(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
    m_jabraSdk.ClearCalls();
    m_spokes.ClearCalls();
    m_service.Clear();
}

void TestHeadsetCalls::cleanup()
{
    SetLoggedIn(false);
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 0);
    m_zoe.reset();
    m_bob.reset();
    m_events.reset();
    m_session.reset();
    m_plantronics.reset();
    m_sennheiser.reset();
    m_jabra.reset();
    m_log.reset();
}

SIPCall *TestHeadsetCalls::Ringing()
{
    if (m_bob->Dial(QStringLiteral("101")) < 0)
        return nullptr;
    Softphone &softphone = *m_session->softphone;
    if (!WaitFor([&] { return softphone.m_callList.size() == 1 && CallOf(softphone.m_callList.first()); }))
        return nullptr;
    return softphone.m_callList.first();
}

SIPCall *TestHeadsetCalls::Connected()
{
    SIPCall *leg = Ringing();
    if (!leg)
        return nullptr;
    m_session->softphone->Answer(leg->GetCallID(), false);
    return WaitFor([leg] { return leg->IsAnswered() && leg->IsMediaActive(); }) ? leg : nullptr;
}

void TestHeadsetCalls::incomingCallRingsAndIsAnsweredOnTheHeadset_data()
{
    QTest::addColumn<QString>("headset");
    QTest::newRow("Jabra hook button") << "jabra";
    QTest::newRow("Plantronics accept") << "plantronics";
    QTest::newRow("Sennheiser accept") << "sennheiser";
}

void TestHeadsetCalls::incomingCallRingsAndIsAnsweredOnTheHeadset()
{
    QFETCH(QString, headset);
    SIPCall *leg = Ringing();
    QVERIFY(leg);
    const int id = leg->GetCallID();
    Call *call = CallOf(leg);
    // Every headset rings.
    QVERIFY(WaitFor([&] { return Has(m_jabraSdk.Calls(), QStringLiteral("SetRinger 7 on")); }));
    QVERIFY(Has(m_spokes.Calls(), QStringLiteral("IncomingCall %1").arg(id)));
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("IncomingCall")); }));
    QCOMPARE(m_service.Received().last().value("CallID").toInt(), call->GetSennheiserID());

    if (headset == QLatin1String("jabra"))
        m_jabraSdk.Press(kHeadset, HidOffHook, true);
    else if (headset == QLatin1String("plantronics"))
        m_spokes.FireCallState(id, 1);
    else
        m_service.Notify(QStringLiteral("InCallAccepted"), {{"CallID", call->GetSennheiserID()}});
    QVERIFY(WaitFor([&] { return leg->IsAnswered() && leg->IsMediaActive(); }));

    // The answer reaches the other headsets; none hears its own answer back.
    QVERIFY(WaitFor([&] { return Has(m_spokes.Calls(), QStringLiteral("AnsweredCall %1").arg(id)); }));
    QVERIFY(WaitFor([&] { return Has(m_jabraSdk.Calls(), QStringLiteral("SetRinger 7 off")); }));
    if (headset != QLatin1String("sennheiser"))
        QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("InCallAccepted")); }));
    // A pause that proves none goes back to the Sennheiser headset that answered.
    QTest::qWait(200);
    QCOMPARE(m_service.RequestEvents().contains(QStringLiteral("InCallAccepted")), headset != "sennheiser");
    if (headset == QLatin1String("jabra"))
        QVERIFY(Has(m_jabraSdk.Calls(), QStringLiteral("SetOffHook 7 on")));
}

void TestHeadsetCalls::holdAndMuteFollowBothWays()
{
    SIPCall *leg = Connected();
    QVERIFY(leg);
    const int id = leg->GetCallID();
    Call *call = CallOf(leg);
    m_service.Clear();

    // Held in the client: every headset learns it.
    call->hold();
    QVERIFY(WaitFor([&] { return leg->IsOnHold(); }));
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("CallHold")); }));
    QVERIFY(WaitFor([&] { return Has(m_spokes.Calls(), QStringLiteral("HoldCall %1").arg(id)); }));
    QVERIFY(WaitFor([&] { return Has(m_jabraSdk.Calls(), QStringLiteral("SetHold 7 on")); }));

    // Resumed on the Plantronics headset: the softphone resumes, Sennheiser is told.
    m_spokes.FireCallState(id, 4);
    QVERIFY(WaitFor([&] { return !leg->IsOnHold() && leg->IsMediaActive(); }));
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("HeldCallResumed")); }));

    // Held on the Sennheiser headset: nothing goes back to it.
    m_service.Clear();
    m_service.Notify(QStringLiteral("CallHold"), {{"CallID", call->GetSennheiserID()}});
    QVERIFY(WaitFor([&] { return leg->IsOnHold(); }));
    QTest::qWait(200);
    QVERIFY(!m_service.RequestEvents().contains(QStringLiteral("CallHold")));
    // The Jabra hold button resumes the first call.
    m_jabraSdk.Press(kHeadset, HidHold, false);
    QVERIFY(WaitFor([&] { return !leg->IsOnHold(); }));

    // Muted in the client: every headset learns it.
    m_service.Clear();
    m_session->phone->muteMicrophone(true, false);
    QVERIFY(m_session->softphone->IsMuted());
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("MuteHeadset")); }));
    QVERIFY(Has(m_spokes.Calls(), QStringLiteral("Mute on")));
    QVERIFY(Has(m_jabraSdk.Calls(), QStringLiteral("SetMute 7 on")));
    // Unmuted on the Sennheiser headset: not announced back to it.
    m_service.Clear();
    m_service.Notify(QStringLiteral("UnmuteSoftphone"));
    QVERIFY(WaitFor([&] { return !m_session->softphone->IsMuted(); }));
    QTest::qWait(200);
    QVERIFY(!m_service.RequestEvents().contains(QStringLiteral("UnmuteHeadset")));
    QVERIFY(Has(m_spokes.Calls(), QStringLiteral("Mute off")));
    // Muted with the Jabra mute button and with the Plantronics headset.
    m_jabraSdk.Press(kHeadset, HidMute, true);
    QVERIFY(WaitFor([&] { return m_session->softphone->IsMuted(); }));
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("MuteHeadset")); }));
    m_spokes.FireCallState(id, 12);
    QVERIFY(WaitFor([&] { return !m_session->softphone->IsMuted(); }));
}

void TestHeadsetCalls::hangUpFromEitherSide()
{
    // The far end hangs up: the headsets hear that the call ended.
    SIPCall *leg = Connected();
    QVERIFY(leg);
    const int id = leg->GetCallID();
    m_service.Clear();
    QVERIFY(m_bob->stack().Hangup(m_bob->LastCall()));
    QVERIFY(WaitFor([&] { return m_session->softphone->m_callList.isEmpty(); }));
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("CallEnded")); }));
    QVERIFY(Has(m_spokes.Calls(), QStringLiteral("TerminateCall %1").arg(id)));
    QVERIFY(WaitFor([&] { return Has(m_jabraSdk.Calls(), QStringLiteral("SetOnline 7 off")); }));

    // Ended on the Sennheiser headset: no end message goes back to it.
    QVERIFY(WaitFor([&] { return m_bob->LastCall() < 0; }));
    leg = Connected();
    QVERIFY(leg);
    Call *call = CallOf(leg);
    const QString endedOnHeadset = QString::number(call->GetSennheiserID());
    m_service.Clear();
    m_service.Notify(QStringLiteral("CallEnded"), {{"CallID", call->GetSennheiserID()}});
    QVERIFY(WaitFor([&] { return m_session->softphone->m_callList.isEmpty() && m_bob->LastCall() < 0; }));
    QTest::qWait(200);
    // (The end of the call before, which the headset heard of, may still be on its way.)
    QStringList ends;
    for (const QVariantMap &message : m_service.Received()) {
        if (message.value(QStringLiteral("Event")).toString() == QLatin1String("CallEnded"))
            ends << message.value(QStringLiteral("CallID")).toString();
    }
    QVERIFY2(!ends.contains(endedOnHeadset),
             qPrintable(QStringLiteral("CallEnded for %1 of call %2").arg(ends.join(QLatin1Char(',')), endedOnHeadset)));

    // Ended with the Jabra hook button, once the headset has confirmed the
    // client's off-hook command and a second has passed.
    m_jabraSdk.ClearCalls();
    leg = Connected();
    QVERIFY(leg);
    QVERIFY(WaitFor([&] { return Has(m_jabraSdk.Calls(), QStringLiteral("SetOffHook 7 on")); }));
    const QString confirmed = QStringLiteral("Got ACK from device. OffHook state changed to ON");
    const int confirmations = testkit::HeadsetLogLines(QStringLiteral("JABRA")).count(confirmed);
    m_jabraSdk.Press(kHeadset, HidOffHook, true);
    QVERIFY(WaitFor([&] { return testkit::HeadsetLogLines(QStringLiteral("JABRA")).count(confirmed) > confirmations; }));
    // A second past the client's taking of the confirmation (a lower bound a
    // slow machine only lengthens), the next press is the user's.
    QTest::qWait(1100);
    m_jabraSdk.Press(kHeadset, HidOffHook, false);
    QVERIFY(WaitFor([&] { return m_session->softphone->m_callList.isEmpty(); }));
}

void TestHeadsetCalls::muteNoticeOnlyOnChange()
{
    QVERIFY(Connected());
    m_service.Clear();
    auto muteNotices = [this] {
        return m_service.RequestEvents().filter(QRegularExpression(QStringLiteral("^(Mute|Unmute)Headset$")));
    };
    // Each state the microphone goes through is announced once, however
    // often it is asked for; the unmuting that comes with every answered
    // or placed call says nothing while the microphone is live.
    const QList<bool> steps{true, true, false, false, true, false};
    for (bool mute : steps) {
        m_session->phone->muteMicrophone(mute, false);
        QCOMPARE(m_session->softphone->IsMuted(), mute);
    }
    m_zoe = std::make_unique<testkit::SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    m_zoe->autoAnswer = true;
    QVERIFY(m_session->softphone->Call(QStringLiteral("101"), QStringLiteral("103"), true, -1, false));
    QVERIFY(WaitFor([this] { return m_zoe->LastCall() >= 0; }));
    const QStringList expected{QStringLiteral("MuteHeadset"), QStringLiteral("UnmuteHeadset"),
                               QStringLiteral("MuteHeadset"), QStringLiteral("UnmuteHeadset")};
    QVERIFY(WaitFor([&] { return muteNotices() == expected; }));
    QTest::qWait(300);
    QCOMPARE(muteNotices(), expected);
}

void TestHeadsetCalls::otherCallsHeldInOrder()
{
    Softphone &softphone = *m_session->softphone;
    SIPCall *first = Connected();
    QVERIFY(first);
    const int firstId = first->GetCallID();
    const int firstHeadsetId = CallOf(first)->GetSennheiserID();
    m_zoe = std::make_unique<testkit::SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    m_zoe->autoAnswer = true;
    m_service.Clear();

    // Calling out holds the call in progress before the INVITE goes: the
    // headset hears of the hold first, then of the new call.
    SIPCall *second = softphone.Call(QStringLiteral("101"), QStringLiteral("103"), true, -1, false);
    QVERIFY(second);
    const int secondId = second->GetCallID();
    QVERIFY(WaitFor([&] { return first->IsOnHold() && second->IsAnswered() && second->IsMediaActive(); }));
    QVERIFY(WaitFor([&] { return CallOf(second) && m_service.RequestEvents().contains(QStringLiteral("OutgoingCall")); }));
    const int secondHeadsetId = CallOf(second)->GetSennheiserID();
    auto steps = [this] {
        QStringList seen;
        for (const QVariantMap &message : m_service.Received()) {
            const QString event = message.value(QStringLiteral("Event")).toString();
            if (event == QLatin1String("CallHold") || event == QLatin1String("HeldCallResumed")
                || event == QLatin1String("OutgoingCall"))
                seen << QStringLiteral("%1 %2").arg(event, message.value(QStringLiteral("CallID")).toString());
        }
        return seen;
    };
    // The new call's confirmation holds every other call once more.
    const QStringList placing{QStringLiteral("CallHold %1").arg(firstHeadsetId),
                              QStringLiteral("OutgoingCall %1").arg(secondHeadsetId),
                              QStringLiteral("CallHold %1").arg(firstHeadsetId)};
    QVERIFY2(WaitFor([&] { return steps() == placing; }), qPrintable(steps().join(QLatin1String(", "))));

    // Resuming the held call holds the other one first, then resumes.
    m_service.Clear();
    softphone.Hold(firstId, false, false);
    QVERIFY(WaitFor([&] { return !first->IsOnHold() && first->IsMediaActive() && second->IsOnHold(); }));
    // The headset service's messages come over its socket, after the calls' states.
    const QStringList resuming{QStringLiteral("CallHold %1").arg(secondHeadsetId),
                               QStringLiteral("HeldCallResumed %1").arg(firstHeadsetId)};
    QVERIFY2(WaitFor([&] { return steps().size() >= resuming.size(); }), qPrintable(steps().join(QLatin1String(", "))));
    QCOMPARE(steps(), resuming);

    // Answering a third call holds the call in progress.
    m_zoe->stack().Hangup(m_zoe->LastCall());
    QVERIFY(WaitFor([&] { return !softphone.FindCall(secondId) && m_zoe->LastCall() < 0; }));
    m_service.Clear();
    m_zoe->autoAnswer = false;
    QVERIFY(m_zoe->Dial(QStringLiteral("101")) >= 0);
    SIPCall *third = nullptr;
    QVERIFY(WaitFor([&] {
        for (SIPCall *leg : softphone.m_callList) {
            if (leg->GetCallID() != firstId && CallOf(leg))
                third = leg;
        }
        return third != nullptr;
    }));
    softphone.Answer(third->GetCallID(), false);
    QVERIFY(WaitFor([&] { return third->IsAnswered() && third->IsMediaActive() && first->IsOnHold(); }));
    QVERIFY(WaitFor([&] { return steps().contains(QStringLiteral("CallHold %1").arg(firstHeadsetId)); }));
    QCOMPARE(steps(), QStringList{QStringLiteral("CallHold %1").arg(firstHeadsetId)});
}

void TestHeadsetCalls::callNotYetAnsweredIsNoHeldCallToTheHeadset()
{
    // The headset knows of holds only for calls that were answered: a call
    // still ringing at the far end that the client holds on the way to
    // another is not announced as held.
    Softphone &softphone = *m_session->softphone;
    SIPCall *first = Connected();
    QVERIFY(first);
    const int firstId = first->GetCallID();
    const int firstHeadsetId = CallOf(first)->GetSennheiserID();
    m_zoe = std::make_unique<testkit::SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    m_zoe->autoAnswer = false;
    SIPCall *second = softphone.Call(QStringLiteral("101"), QStringLiteral("103"), true, -1, false);
    QVERIFY(second);
    QVERIFY(WaitFor([&] { return first->IsOnHold() && m_zoe->LastCall() >= 0 && CallOf(second); }));
    QVERIFY(WaitFor([&] { return m_service.RequestEvents().contains(QStringLiteral("OutgoingCall")); }));
    QVERIFY(!second->IsAnswered());
    const int secondHeadsetId = CallOf(second)->GetSennheiserID();

    auto holds = [this] {
        QStringList seen;
        for (const QVariantMap &message : m_service.Received()) {
            const QString event = message.value(QStringLiteral("Event")).toString();
            if (event == QLatin1String("CallHold") || event == QLatin1String("HeldCallResumed"))
                seen << QStringLiteral("%1 %2").arg(event, message.value(QStringLiteral("CallID")).toString());
        }
        return seen;
    };
    m_service.Clear();
    // Resuming the first call holds the ringing one on the way.
    softphone.Hold(firstId, false, false);
    const QString resumed = QStringLiteral("HeldCallResumed %1").arg(firstHeadsetId);
    QVERIFY(WaitFor([&] { return holds().contains(resumed); }));
    QVERIFY2(!holds().contains(QStringLiteral("CallHold %1").arg(secondHeadsetId)), qPrintable(holds().join(", ")));
    QCOMPARE(holds(), QStringList{resumed});
}

TAVELO_TEST_MAIN(TestHeadsetCalls)
#include "tst_headsetcalls.moc"

// Softphone calls with a SIP stack that is not our own: alice's softphone
// registered at kamailio (the PBX's proxy), Debian's baresip registered as
// bob (102). Calls either way, DTMF both ways, hanging up from either side,
// hold and resume from either side.

#include "core/qnproxy/qnpapi.h"
#include "core/phone/phoneutils.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/baresippeer.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/testmain.h"

using softphonetest::Session;
using softphonetest::WaitFor;
using testkit::BaresipPeer;
using testkit::KamailioRegistrar;
using testkit::PbxSimulator;

namespace {

// Goes into the company file that initTestCase hands to kamailio. Company() replaces only alice's
// secret, so bob still logs in with the built-in one, "sip-102".
const QString kAliceSecret = QStringLiteral("sip-101");

} // namespace

// The simulator and kamailio run for the whole program, while each data row gets a new session and
// a new baresip. Signalling and media arrive asynchronously, so the tests poll with WaitFor and
// look the leg up again by call id on each poll instead of keeping its pointer.
class TestBaresipCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void baresipCallsSoftphone_data();
    void baresipCallsSoftphone();
    void softphoneCallsBaresip_data();
    void softphoneCallsBaresip();

private:
    /// The stack's media state of the leg (1 active, 2 local hold, 3 remote hold).
    int MediaState(int id) const { return m_session->softphone->Stack()->GetCallInfo(id).mediaState; }
    /// The softphone's leg of the call (nullptr once it ended).
    SIPCall *Leg(int id) const { return m_session->softphone->FindCall(id); }
    /// Media both ways: the leg is answered with its media active, baresip's
    /// call is established and receives RTP.
    bool Talking(int id) const
    {
        // A leg that has ended gives false, not a crash. Exactly one CALL_ESTABLISHED is required,
        // so a second call at baresip fails the wait, whereas RTP may be reported more than once.
        const SIPCall *leg = Leg(id);
        return leg && leg->IsAnswered() && leg->IsMediaActive() &&
               m_bob->Count(QStringLiteral("CALL_ESTABLISHED")) == 1 &&
               m_bob->Count(QStringLiteral("CALL_RTPESTAB")) > 0;
    }
    /// The diagnostics of a failed wait.
    QByteArray Diagnostics() const;

    PbxSimulator m_sim;
    KamailioRegistrar m_kamailio;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<BaresipPeer> m_bob;
    /// The digits alice's stack received.
    QString m_aliceDigits;
};

void TestBaresipCalls::initTestCase()
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
    QVERIFY(m_kamailio.Start(softphonetest::Company(kAliceSecret)));
}

void TestBaresipCalls::init()
{
    // Cleared before the session is built, because Session's constructor writes settings of its
    // own that a later clearing would wipe.
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_session = std::make_unique<Session>();
    QVERIFY(m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort()));
    // The fixture object is shared by all rows: without this, the second row would compare
    // "47*47*" with "47*".
    m_aliceDigits.clear();
    // The stack belongs to this row's softphone, so the connection is made anew each time and ends
    // with the stack. Digits of any call are collected; the call id is ignored.
    connect(m_session->softphone->Stack(), &SipStack::dtmfReceived, this,
            [this](int, QChar digit) { m_aliceDigits += digit; });
    m_bob = std::make_unique<BaresipPeer>();
    QVERIFY2(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()),
             m_bob->Output().right(3000).toUtf8().constData());
}

void TestBaresipCalls::cleanup()
{
    // Must come before the resets, since the report reads baresip's events and output.
    if (QTest::currentTestFailed())
        qWarning("%s", Diagnostics().constData());
    m_session.reset();
    m_bob.reset();
}

QByteArray TestBaresipCalls::Diagnostics() const
{
    QStringList types;
    if (m_bob) {
        // A const method still gets a non-const peer from unique_ptr, so qAsConst is what makes
        // the loop read the events as const.
        for (const BaresipPeer::Event &event : qAsConst(m_bob->events))
            types << event.type + QLatin1Char(' ') + event.param;
    }
    // All four texts go into one arg() call, which fills the places in a single pass; with chained
    // calls a "%1" inside baresip's output would be taken for a placeholder.
    return QStringLiteral("baresip events: %1\nbaresip received \"%2\", alice received \"%3\"\n%4")
        .arg(types.join(QStringLiteral(", ")), m_bob ? m_bob->receivedDigits : QString(), m_aliceDigits,
             m_bob ? m_bob->Output().right(4000) : QString())
        .toUtf8();
}

void TestBaresipCalls::baresipCallsSoftphone_data()
{
    QTest::addColumn<bool>("baresipHangsUp");
    QTest::newRow("softphone hangs up") << false;
    QTest::newRow("baresip hangs up") << true;
}

void TestBaresipCalls::baresipCallsSoftphone()
{
    QFETCH(bool, baresipHangsUp);
    Softphone &softphone = *m_session->softphone;
    QVERIFY(m_bob->Dial(QStringLiteral("101")));
    QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }));
    const SIPCall *ringing = softphone.m_callList.first();
    // The id outlives the leg: after the hang-up FindCall(id) returns nullptr, which the last wait
    // relies on.
    const int id = ringing->GetCallID();
    QVERIFY(ringing->IsIncoming());
    QCOMPARE(Leg(id)->GetRemoteNumber(), QStringLiteral("102"));
    // It rings at baresip until alice answers.
    QVERIFY(WaitFor([&] { return m_bob->Count(QStringLiteral("CALL_RINGING")) > 0; }));
    QVERIFY(Leg(id) && !Leg(id)->IsAnswered());
    softphone.Answer(id, false);
    // Media both ways: alice's leg is active, baresip received RTP.
    QVERIFY(WaitFor([&] { return Talking(id); }));
    QCOMPARE(Leg(id)->getCallState(), 5);
    QCOMPARE(MediaState(id), 1);

    softphone.SendDTMF(id, QStringLiteral("12#"));
    // The whole string is compared, so order and count matter: "12" keeps the wait going, and a
    // doubled digit such as "112#" never matches.
    QVERIFY(WaitFor([&] { return m_bob->receivedDigits == QLatin1String("12#"); }));
    QVERIFY(m_bob->SendDigits(QStringLiteral("47*")));
    QVERIFY(WaitFor([&] { return m_aliceDigits == QLatin1String("47*"); }));
    // Checked again once alice has her digits, to show that baresip's own digits did not end up
    // among those it received.
    QCOMPARE(m_bob->receivedDigits, QStringLiteral("12#"));

    if (baresipHangsUp)
        QVERIFY(m_bob->Hangup());
    else
        softphone.Hangup(id, false);
    // Both ends must see the end of the call, whichever side hung up.
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id) && m_bob->Count(QStringLiteral("CALL_CLOSED")) == 1; }));
    QVERIFY(softphone.m_callList.isEmpty());
}

void TestBaresipCalls::softphoneCallsBaresip_data()
{
    QTest::addColumn<bool>("baresipHolds");
    QTest::newRow("softphone holds") << false;
    QTest::newRow("baresip holds") << true;
}

void TestBaresipCalls::softphoneCallsBaresip()
{
    QFETCH(bool, baresipHolds);
    Softphone &softphone = *m_session->softphone;
    const SIPCall *placed = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false);
    QVERIFY(placed);
    const int id = placed->GetCallID();
    QVERIFY(WaitFor([&] { return m_bob->Count(QStringLiteral("CALL_INCOMING")) == 1; }));
    // alice's number reaches baresip as the caller.
    for (const BaresipPeer::Event &event : qAsConst(m_bob->events)) {
        // The wait above guarantees at least one such event, so this check cannot pass on an empty
        // list.
        if (event.type == QLatin1String("CALL_INCOMING"))
            QVERIFY2(event.peerUri.startsWith(QLatin1String("sip:101@")), qPrintable(event.peerUri));
    }
    // 180 is SIP's Ringing. It is awaited before baresip answers, as the status moves on with the
    // answer and a later poll could miss it.
    QVERIFY(WaitFor([&] { return Leg(id) && Leg(id)->GetStatusCode() == 180; }));
    QVERIFY(Leg(id) && !Leg(id)->IsAnswered());
    QVERIFY(m_bob->Answer());
    QVERIFY(WaitFor([&] { return Talking(id); }));
    QCOMPARE(Leg(id)->GetRemoteNumber(), QStringLiteral("102"));
    QCOMPARE(softphone.m_callList.size(), 1);

    if (baresipHolds) {
        QVERIFY(m_bob->Hold());
        QVERIFY(WaitFor([&] { return MediaState(id) == 3; }));
        // A hold by the far end shows only in the media state (3); IsOnHold stays false, as it
        // does not count the remote hold.
        QVERIFY(Leg(id) && !Leg(id)->IsOnHold());
        QVERIFY(m_bob->Resume());
        QVERIFY(WaitFor([&] { return MediaState(id) == 1; }));
    } else {
        // The count covers the whole call, so it is taken before the hold: if it is 1 here, only a
        // second SDP ends the wait below.
        const int offers = m_bob->Count(QStringLiteral("CALL_REMOTE_SDP"));
        softphone.Hold(id, true, false);
        // The re-INVITE reached baresip and the leg is held.
        QVERIFY(WaitFor([&] {
            return Leg(id) && Leg(id)->IsOnHold() && m_bob->Count(QStringLiteral("CALL_REMOTE_SDP")) > offers;
        }));
        QCOMPARE(Leg(id)->getCallState(), 4);
        QCOMPARE(MediaState(id), 2);
        // Counted afresh, because the hold's own SDP already exceeds the earlier count and would
        // satisfy the resume's wait at once.
        const int resumed = m_bob->Count(QStringLiteral("CALL_REMOTE_SDP"));
        softphone.Hold(id, false, false);
        QVERIFY(WaitFor([&] {
            const SIPCall *leg = Leg(id);
            return leg && !leg->IsOnHold() && leg->IsMediaActive() &&
                   m_bob->Count(QStringLiteral("CALL_REMOTE_SDP")) > resumed;
        }));
        QCOMPARE(Leg(id)->getCallState(), 5);
    }
    // The media run again both ways after the resume.
    softphone.SendDTMF(id, QStringLiteral("5"));
    // Baresip is new for this row and no digit was sent earlier, so exactly "5" is expected.
    QVERIFY(WaitFor([&] { return m_bob->receivedDigits == QLatin1String("5"); }));
    QVERIFY(m_bob->SendDigits(QStringLiteral("9")));
    QVERIFY(WaitFor([&] { return m_aliceDigits == QLatin1String("9"); }));

    softphone.Hangup(id, false);
    QVERIFY(WaitFor(
        [&] { return softphone.m_callList.isEmpty() && m_bob->Count(QStringLiteral("CALL_CLOSED")) == 1; }));
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
TAVELO_TEST_MAIN(TestBaresipCalls)
#include "tst_baresipcalls.moc"

// Video calls of the softphone against a real far end: alice's softphone
// registered at kamailio, bob a second SIP stack with video, both cameras the
// stack's static picture. The stack draws incoming video into X11 windows of
// its own, so the calls need an X server (CTest runs this program under
// xvfb-run as well); without one only the cases that draw nothing run.

#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "tests/core/sip/recordingpresenter.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/testmain.h"

using softphonetest::RecordingPresenter;
using softphonetest::Session;
using softphonetest::Shown;
using softphonetest::WaitFor;
using testkit::KamailioRegistrar;
using testkit::PbxSimulator;
using testkit::SipPeer;

namespace {

const QString kAliceSecret = QStringLiteral("sip-101");

// A variable that is unset and one that is set but empty both count as no display. Whether an X
// server answers there is not tried.
bool HaveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Video packets arrived at both ends, in the negotiated direction.
bool VideoFlowsBothWays(const SipStack::CallInfo &here, const SipStack::CallInfo &there)
{
    // The direction is compared for equality, so a call that only sends or only receives fails.
    // Each of the four counters must have reached at least 21.
    const int both = SipStack::VideoSend | SipStack::VideoReceive;
    return here.videoDirection == both && there.videoDirection == both && here.videoPacketsReceived > 20 &&
           there.videoPacketsReceived > 20 && here.videoPacketsSent > 20 && there.videoPacketsSent > 20;
}

} // namespace

class TestSoftphoneVideoCall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void videoFlowsBothWays_data();
    void videoFlowsBothWays();
    void heldVideoCallShowsVideoAgainWhenResumed();
    void sendingVideoStopsAndStartsAgain();
    void audioOnlyWithoutVideo_data();
    void audioOnlyWithoutVideo();
    void previewShownAndGivenBack_data();
    void previewShownAndGivenBack();
    void videoCodecPriorityRule_data();
    void videoCodecPriorityRule();
    void videoCodecPriorities_data();
    void videoCodecPriorities();
    void encodingFollowsSettings_data();
    void encodingFollowsSettings();
    void cameraChosenByName_data();
    void cameraChosenByName();

private:
    /// Logs in, starts bob with video and makes a video call that bob or
    /// alice answers, until video flows both ways; the call id, or -1.
    int VideoCall(bool placedHere);
    /// Video packets keep arriving at both ends of the call, both ways.
    bool VideoFlows(int id);

    // The simulator, the registrar and the presenter live for the whole run and are shared by the
    // cases, so what a case leaves in them has to be cleared in init().
    PbxSimulator m_sim;
    KamailioRegistrar m_kamailio;
    RecordingPresenter m_presenter;
    // Made anew for each data row in init() and dropped in cleanup(). It is declared after
    // m_presenter and so destroyed before it, as its softphone holds the presenter's address.
    std::unique_ptr<Session> m_session;
    // Null until a case starts a far end; the preview, codec and camera cases never do.
    std::unique_ptr<SipPeer> m_bob;
};

void TestSoftphoneVideoCall::initTestCase()
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    // If a server does not start, this check fails and Qt Test runs none of the cases, which could
    // not register without it.
    QVERIFY(m_sim.Start());
    QVERIFY(m_kamailio.Start(softphonetest::Company(kAliceSecret)));
}

void TestSoftphoneVideoCall::init()
{
    // Runs before the session is made, so that a new softphone cannot read what the row before
    // stored. Cases write their own settings after this and before Initialize().
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    // The cases check for empty lists and exact sizes, so records of an earlier case would break
    // them.
    m_presenter.shown.clear();
    m_presenter.previews.clear();
    m_session = std::make_unique<Session>();
    m_session->softphone->SetVideoPresenter(&m_presenter);
}

void TestSoftphoneVideoCall::cleanup()
{
    // Alice's softphone goes first, while bob's stack is still there. Resetting a null m_bob does
    // nothing, so cases without a far end need no check.
    m_session.reset();
    m_bob.reset();
}

void TestSoftphoneVideoCall::videoFlowsBothWays_data()
{
    QTest::addColumn<bool>("placedHere");
    QTest::addColumn<QString>("ending");
    QTest::newRow("placed, hung up here") << true << "hang-up";
    QTest::newRow("answered with video, far end hangs up") << false << "far end";
    QTest::newRow("placed, softphone stopped during the call") << true << "stop";
}

// QVERIFY returns without a value and cannot be used in a function returning int. Each failed step
// gives -1 instead, and the caller checks for id >= 0.
int TestSoftphoneVideoCall::VideoCall(bool placedHere)
{
    if (!m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort()))
        return -1;
    m_bob = std::make_unique<SipPeer>();
    // Both switches are set before Start(). Nobody else answers for bob: without autoAnswer a call
    // placed here would just ring.
    m_bob->video = true;
    m_bob->autoAnswer = true;
    if (!m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()))
        return -1;
    Softphone &softphone = *m_session->softphone;
    int id = -1;
    if (placedHere) {
        // The last argument asks for video; the audio-only case makes the same call with false
        // there.
        SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, true);
        if (!leg)
            return -1;
        id = leg->GetCallID();
    } else {
        // Dial() only starts the call. The INVITE reaches alice through the registrar some time
        // later, so her leg has to be waited for before its id can be read.
        if (m_bob->Dial(QStringLiteral("101")) < 0 || !WaitFor([&] { return softphone.m_callList.size() == 1; }))
            return -1;
        id = softphone.m_callList.first()->GetCallID();
        // Bob's offer carries video: the leg is a video call, and it rings until answered.
        if (!softphone.FindCall(id)->isVideoCall() || softphone.GetOngoingVideoCallFlag())
            return -1;
        softphone.Answer(id, true);
    }
    // Whether the call was placed or answered, the softphone's flag and the leg's own must both be
    // set at this point, before any video has been seen to flow.
    if (!softphone.GetOngoingVideoCallFlag() || !softphone.FindCall(id)->isVideoCall())
        return -1;
    return VideoFlows(id) ? id : -1;
}

// Takes the counters at entry as a base and waits until they have grown, so it proves video since
// the call to this function. That is why it can be used again after a hold or after sending was
// stopped.
bool TestSoftphoneVideoCall::VideoFlows(int id)
{
    SipStack &stack = *m_session->softphone->Stack();
    const SipStack::CallInfo before = stack.GetCallInfo(id);
    const quint64 sent = before.videoPacketsSent;
    const quint64 received = before.videoPacketsReceived;
    // Bob may have no call yet when this is read; his base is then 0.
    const quint64 farSent = m_bob->LastCall() >= 0 ? m_bob->stack().GetCallInfo(m_bob->LastCall()).videoPacketsSent : 0;
    return WaitFor(
        [&] {
            // Looked up again on each try, as bob's call can appear or end while waiting.
            if (m_bob->LastCall() < 0)
                return false;
            const SipStack::CallInfo here = stack.GetCallInfo(id);
            const SipStack::CallInfo there = m_bob->stack().GetCallInfo(m_bob->LastCall());
            // The totals alone could stem from before a hold, hence the comparison with the base.
            // With 300 packets sent at entry, 320 is not enough and 321 is. A counter that
            // restarts at 0 has to climb past the same base.
            return VideoFlowsBothWays(here, there) && here.videoPacketsSent > sent + 20 &&
                   here.videoPacketsReceived > received + 20 && there.videoPacketsSent > farSent + 20;
        },
        20000);
}

void TestSoftphoneVideoCall::videoFlowsBothWays()
{
    QFETCH(bool, placedHere);
    QFETCH(QString, ending);
    // Checked before any call is made; QSKIP leaves the function and marks the row as skipped.
    // VideoCall() waits for video in both directions, which needs the X11 windows.
    if (!HaveDisplay())
        QSKIP("video is drawn into X11 windows: needs an X server");
    const int id = VideoCall(placedHere);
    QVERIFY2(id >= 0, "no video call with video in both directions");
    Softphone &softphone = *m_session->softphone;
    SipStack &stack = *softphone.Stack();

    // The call's window went to the video window, and it is the one the stack draws the call into.
    QVERIFY(WaitFor([&] { return !m_presenter.shown.isEmpty(); }));
    // The stack reports 0 when a call has no window, as the audio-only case checks.
    const quintptr window = stack.CallVideoWindow(id);
    QVERIFY(window != 0);
    // This reference is used only until the call ends. The next hand-over appends to the list and
    // may move its elements, so the later checks call last() again.
    const Shown &last = m_presenter.shown.last();
    QCOMPARE(last.callId, id);
    QVERIFY(last.show);
    QCOMPARE(last.window, window);
    QVERIFY(softphone.IsCallVideoWindow(id, window));
    QVERIFY(!softphone.IsCallVideoWindow(id, window + 1));

    // The end of the call takes the video away from the window (before the
    // stack's window goes), and the video call is over.
    const int handedOver = m_presenter.shown.size();
    // Three ways to the same end: alice hangs up, bob hangs up, or alice's stack is stopped under
    // the running call. The checks after this are shared, apart from the one of the flag.
    if (ending == QLatin1String("hang-up"))
        softphone.Hangup(id, false);
    else if (ending == QLatin1String("far end"))
        QVERIFY(m_bob->stack().Hangup(m_bob->LastCall()));
    else
        softphone.Uninitialize();
    // The end reaches the other side by a SIP message, so both tables are polled until the call is
    // gone from each.
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id) && m_bob->LastCall() < 0; }));
    // Exactly one more record: with two handed over before, three now. A missing withdrawal and a
    // repeated one both fail.
    QCOMPARE(m_presenter.shown.size(), handedOver + 1);
    QCOMPARE(m_presenter.shown.last().callId, id);
    QVERIFY(!m_presenter.shown.last().show);
    // (A stopped stack keeps the flag until it starts again.)
    if (ending != QLatin1String("stop"))
        QVERIFY(!softphone.GetOngoingVideoCallFlag());
    // The same id and window matched during the call; once the leg is gone they must not.
    QVERIFY(!softphone.IsCallVideoWindow(id, window));
}

void TestSoftphoneVideoCall::sendingVideoStopsAndStartsAgain()
{
    if (!HaveDisplay())
        QSKIP("video is drawn into X11 windows: needs an X server");
    const int id = VideoCall(true);
    QVERIFY2(id >= 0, "no video call with video in both directions");
    Softphone &softphone = *m_session->softphone;
    SipStack &stack = *softphone.Stack();
    QVERIFY(softphone.IsSendingVideo(id));

    // Stopped: the far end still sends, nothing goes out from here.
    const int shownBefore = m_presenter.shown.size();
    // The change is negotiated with bob by a re-INVITE, so its effect is waited for and not
    // checked at once.
    softphone.SetSendingVideo(id, false);
    // Three views have to agree: the softphone's answer, alice's stack receiving only, and bob's
    // stack sending only, which is the same direction seen from the other end.
    QVERIFY(WaitFor([&] {
        return !softphone.IsSendingVideo(id) && stack.GetCallInfo(id).videoDirection == SipStack::VideoReceive &&
               m_bob->stack().GetCallInfo(m_bob->LastCall()).videoDirection == SipStack::VideoSend;
    }));
    QVERIFY(softphone.FindCall(id));
    // Read only after the new direction is in force at both ends, so packets sent before the
    // switch are already in the base, apart from a few still under way.
    const quint64 farReceived = m_bob->stack().GetCallInfo(m_bob->LastCall()).videoPacketsReceived;
    const quint64 received = stack.GetCallInfo(id).videoPacketsReceived;
    // (The stack may restart the stream with the new direction: its counters restart too.)
    QVERIFY(WaitFor([&] {
        // With a base of 200, a running counter passes at 206. A restarted one is below the base
        // and passes from 6 on, while 3 is still too few to show a live stream.
        const quint64 now = stack.GetCallInfo(id).videoPacketsReceived;
        return now > received + 5 || (now < received && now > 5);
    }));
    // By now several packets have come in from bob, so a stream still going out would have shown
    // in his counter as well. The 2 allows for packets that were on their way when the base was
    // read.
    QVERIFY(m_bob->stack().GetCallInfo(m_bob->LastCall()).videoPacketsReceived <= farReceived + 2);
    // The video window is handed the window the stack draws the call into
    // after the re-INVITE (a restarted stream may draw into a new one).
    QVERIFY(WaitFor([&] {
        // Asked for on each try, since the window may be replaced while waiting. Comparing with
        // the latest record makes sure that the presenter was not left with an old one.
        const quintptr window = stack.CallVideoWindow(id);
        return window != 0 && m_presenter.shown.size() > shownBefore && m_presenter.shown.last().callId == id &&
               m_presenter.shown.last().show && m_presenter.shown.last().window == window;
    }));

    // Started again: video in both directions.
    softphone.SetSendingVideo(id, true);
    // The switch has to be through before VideoFlows() is called, as that takes its base counts on
    // entry.
    QVERIFY(WaitFor([&] { return softphone.IsSendingVideo(id); }));
    QVERIFY(VideoFlows(id));
    // A call without video (or none at all) has nothing to switch.
    QVERIFY(!stack.SetVideoSend(id + 100, false));
    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id); }));
    // Asked for a call that no longer exists, the softphone answers false.
    QVERIFY(!softphone.IsSendingVideo(id));
}

void TestSoftphoneVideoCall::heldVideoCallShowsVideoAgainWhenResumed()
{
    if (!HaveDisplay())
        QSKIP("video is drawn into X11 windows: needs an X server");
    const int id = VideoCall(true);
    QVERIFY2(id >= 0, "no video call with video in both directions");
    Softphone &softphone = *m_session->softphone;
    softphone.Hold(id, true, false);
    QVERIFY(WaitFor([&] { return softphone.FindCall(id)->IsOnHold(); }));
    // Counted once the hold is in force, so anything the hold itself handed over is included. Only
    // a later record can change the size.
    const int shownWhileHeld = m_presenter.shown.size();
    // QTest::qWait keeps the event loop running, so a queued hand-over would be delivered and
    // seen.
    QTest::qWait(500);
    // Nothing is handed over while the call is held.
    QCOMPARE(m_presenter.shown.size(), shownWhileHeld);

    softphone.Hold(id, false, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id)->IsOnHold(); }));
    // Takes new base counts, so packets from before the hold do not pass for resumed video.
    QVERIFY2(VideoFlows(id), "no video after the resume");
    // The window the stack draws the resumed call into is the one the video window has.
    QVERIFY(WaitFor([&] {
        const quintptr window = softphone.Stack()->CallVideoWindow(id);
        return window != 0 && m_presenter.shown.size() > shownWhileHeld && m_presenter.shown.last().show &&
               m_presenter.shown.last().window == window;
    }));
    // The softphone must also recognise the window handed over last as this call's, not one from
    // before the hold.
    QVERIFY(softphone.IsCallVideoWindow(id, m_presenter.shown.last().window));
}

void TestSoftphoneVideoCall::audioOnlyWithoutVideo_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("audio call to a far end with video") << "placed";
    QTest::newRow("video offer answered without video") << "answered";
    QTest::newRow("video offer answered at once (auto-answer)") << "auto-answer";
}

// The three rows reach an audio call by different ways and then share their checks: no video
// direction, no packets, no window, no flag and nothing handed to the presenter, not even when the
// call ends.
void TestSoftphoneVideoCall::audioOnlyWithoutVideo()
{
    QFETCH(QString, how);
    QVERIFY(m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort()));
    m_bob = std::make_unique<SipPeer>();
    // The far end has a camera and would take video whenever it is offered.
    m_bob->video = true;
    m_bob->autoAnswer = true;
    QVERIFY(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
    Softphone &softphone = *m_session->softphone;

    int id = -1;
    if (how == QLatin1String("placed")) {
        SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false);
        QVERIFY(leg);
        id = leg->GetCallID();
        QVERIFY(!leg->isVideoCall());
    } else {
        // Stays empty for the plain offer. Only the auto-answer row adds the Call-Info header,
        // whose answer-after=0 asks for an answer without delay.
        QList<std::pair<QString, QString>> headers;
        if (how == QLatin1String("auto-answer"))
            headers.append({QStringLiteral("Call-Info"), QStringLiteral("<sip:127.0.0.1>;answer-after=0")});
        QVERIFY(m_bob->Dial(QStringLiteral("101"), headers) >= 0);
        QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }));
        id = softphone.m_callList.first()->GetCallID();
        // The second argument declines the video that bob offered. In the auto-answer row nobody
        // calls Answer(): the softphone has to do it by itself, and without video.
        if (how == QLatin1String("answered"))
            softphone.Answer(id, false);
    }

    // The leg is looked up and checked for null on each try. Media has to run at both ends first,
    // or the lack of video would only mean that the call is not up yet.
    QVERIFY(WaitFor([&] {
        const SIPCall *leg = softphone.FindCall(id);
        return leg && leg->IsAnswered() && leg->IsMediaActive() && m_bob->LastCall() >= 0 &&
               m_bob->stack().GetCallInfo(m_bob->LastCall()).mediaState == 1;
    }));
    // Audio only, at both ends, for a while.
    QTest::qWait(1500);
    // Read after the wait, so that video starting late would still be caught in the counters and
    // directions.
    const SipStack::CallInfo here = softphone.Stack()->GetCallInfo(id);
    const SipStack::CallInfo there = m_bob->stack().GetCallInfo(m_bob->LastCall());
    QCOMPARE(here.mediaState, 1);
    QCOMPARE(here.videoDirection, int(SipStack::VideoNone));
    QCOMPARE(there.videoDirection, int(SipStack::VideoNone));
    QCOMPARE(here.videoPacketsReceived, quint64(0));
    QCOMPARE(there.videoPacketsReceived, quint64(0));
    QCOMPARE(softphone.Stack()->CallVideoWindow(id), quintptr(0));
    QVERIFY(!softphone.GetOngoingVideoCallFlag());
    QVERIFY(m_presenter.shown.isEmpty());

    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id) && m_bob->LastCall() < 0; }));
    // An audio call's end must not produce a record with show false either, so the list is still
    // empty.
    QVERIFY(m_presenter.shown.isEmpty());
}

void TestSoftphoneVideoCall::previewShownAndGivenBack_data()
{
    QTest::addColumn<bool>("stopStack");
    QTest::newRow("preview stopped") << false;
    QTest::newRow("softphone stopped") << true;
}

// Shows the camera preview without any call, then ends it in one of two ways. Either way the
// presenter must get exactly two records: one that shows the window and one that takes it back.
void TestSoftphoneVideoCall::previewShownAndGivenBack()
{
    QFETCH(bool, stopStack);
    if (!HaveDisplay())
        QSKIP("the preview is drawn into an X11 window: needs an X server");
    Softphone &softphone = *m_session->softphone;
    // The session is not logged in and no account is registered; the preview needs only the
    // running stack.
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    softphone.SetPreview(true);
    QVERIFY(WaitFor([&] { return !m_presenter.previews.isEmpty(); }));
    QCOMPARE(m_presenter.previews.size(), 1);
    QVERIFY(m_presenter.previews.first().show);
    QVERIFY(m_presenter.previews.first().window != 0);
    QCOMPARE(m_presenter.previews.first().window, softphone.Stack()->PreviewWindow());
    // No call's video is involved.
    QVERIFY(m_presenter.shown.isEmpty());

    // The video window gives the preview's window back before the stack drops it.
    if (stopStack) {
        softphone.Uninitialize();
    } else {
        softphone.SetPreview(false);
        QVERIFY(!softphone.Stack()->IsPreviewOn());
    }
    // Checked without waiting: the window has to be given back inside SetPreview(false) or
    // Uninitialize(), before either returns. A queued hand-back would come too late.
    QCOMPARE(m_presenter.previews.size(), 2);
    QVERIFY(!m_presenter.previews.last().show);
    // Gives a second, late hand-back time to arrive; it would make the size 3.
    QTest::qWait(300);
    QCOMPARE(m_presenter.previews.size(), 2);
}

void TestSoftphoneVideoCall::videoCodecPriorityRule_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("priority");
    const QStringList both{"H264/90000/1", "VP8/90000/1"};
    // The first place in the list gets 255 and the next one less, so VP8 at index 1 gets 255 - 1 =
    // 254. A codec that is not in the list gets 0, which turns it off.
    QTest::newRow("first") << "H264/90000/1" << both << 255;
    QTest::newRow("second") << "VP8/90000/1" << both << 254;
    QTest::newRow("left out") << "VP9/90000/1" << both << 0;
    // VP8 stands at index 0 and again at index 2. The first one counts, giving 255 and not 253.
    QTest::newRow("listed twice: its first place") << "VP8/90000/1" << QStringList{"VP8/90000/1", "H264/90000/1", "VP8/90000/1"} << 255;
    QTest::newRow("other letter case is another codec") << "VP8/90000/1" << QStringList{"vp8/90000/1"} << 0;
    QTest::newRow("no list keeps the current one") << "VP8/90000/1" << QStringList() << 77;
    // The H.263 rule comes before the list: being listed does not help, and in the last row an
    // empty list gives 0 where another codec would keep its 77.
    QTest::newRow("H.263 off even when listed") << "h263-1998/90000/1" << QStringList{"h263-1998/90000/1"} << 0;
    QTest::newRow("H.263 in capitals off") << "H263/90000/1" << QStringList{"H263/90000/1"} << 0;
    QTest::newRow("H.263 off without a list") << "H263/90000/1" << QStringList() << 0;
}

void TestSoftphoneVideoCall::videoCodecPriorityRule()
{
    QFETCH(QString, codec);
    QFETCH(QStringList, list);
    QFETCH(int, priority);
    // 77 stands for the codec's current priority. It differs from every value the list can give
    // here, so a result of 77 shows that the current one was kept.
    QCOMPARE(Softphone::VideoCodecPriority(codec, 77, list), priority);
}

void TestSoftphoneVideoCall::videoCodecPriorities_data()
{
    // The stack's one video codec here is VP8.
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("priority");
    // No codec has priority -1. It tells the test that no fixed number is expected, only one above
    // 0, as the codec has to stay on.
    QTest::newRow("no list: the stack's own order") << QVariant() << -1;
    QTest::newRow("listed second") << QVariant(QStringList{"H264/90000/1", "VP8/90000/1"}) << 254;
    QTest::newRow("not listed: off") << QVariant(QStringList{"H264/90000/1"}) << 0;
}

void TestSoftphoneVideoCall::videoCodecPriorities()
{
    QFETCH(QVariant, setting);
    QFETCH(int, priority);
    // An invalid variant leaves the setting unwritten, so the first row runs with no list stored
    // at all. Written before Initialize(), so that the stack starts with the list in place.
    if (setting.isValid())
        SetSettingsValue(QStringLiteral("video_codecs"), setting);
    Softphone &softphone = *m_session->softphone;
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    // The hash is keyed by priority with the codec as value, the reverse of a lookup by name. It
    // is a multi-hash, so codecs of equal priority can share a key.
    const QMultiHash<int, QString> codecs = softphone.GetVideoCodecs();
    QCOMPARE(codecs.size(), 1);
    // Hash order is arbitrary, but the size was just checked to be 1, so the first entry is the
    // only one.
    const int got = codecs.constBegin().key();
    QCOMPARE(codecs.constBegin().value(), QStringLiteral("VP8/90000/1"));
    if (priority < 0)
        QVERIFY(got > 0);
    else
        QCOMPARE(got, priority);
}

void TestSoftphoneVideoCall::encodingFollowsSettings_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("average");
    QTest::addColumn<int>("maximum");

    const QString h264 = QStringLiteral("H264/90000/1");
    const QString vp8 = QStringLiteral("VP8/90000/1");
    // With nothing stored, the codec alone decides: both get 430 x 320, but H.264 runs at 25
    // frames with a maximum of twice the average, the others at 15 with both rates equal.
    QTest::newRow("H.264 built in") << QVariantMap() << h264 << QSize(430, 320) << 25 << 256 << 512;
    QTest::newRow("others built in") << QVariantMap() << vp8 << QSize(430, 320) << 15 << 256 << 256;
    QTest::newRow("640 x 480") << QVariantMap{{"video_resolution", 2}} << vp8 << QSize(640, 480) << 15 << 256 << 256;
    // 7 is not a known choice and falls to 320 x 240. That differs from a missing setting, which
    // gives 430 x 320.
    QTest::newRow("any other resolution") << QVariantMap{{"video_resolution", 7}} << vp8 << QSize(320, 240) << 15
                                          << 256 << 256;
    // A 0 here switches the built-in values off and lets the three user values count. The
    // resolution is a separate setting and stays at 430 x 320.
    const QVariantMap h264User{{"default_video_settings", 0},
                               {"video_fps", 30},
                               {"video_avg_bitrate2", 400},
                               {"video_max_bitrate", 800}};
    QTest::newRow("H.264 user values") << h264User << h264 << QSize(430, 320) << 30 << 400 << 800;
    QTest::newRow("H.264 user values leave others alone") << h264User << vp8 << QSize(430, 320) << 15 << 256 << 256;
    // VP8 takes its user values from the keys ending in _h263, with a switch of their own. The two
    // groups do not affect each other.
    const QVariantMap otherUser{{"default_video_settings_h263", 0},
                                {"video_fps_h263", 10},
                                {"video_avg_bitrate_h263", 300},
                                {"video_max_bitrate_h263", 350}};
    QTest::newRow("others' user values") << otherUser << vp8 << QSize(430, 320) << 10 << 300 << 350;
    // With the switch at 1 the stored 10 frames are ignored and the built-in 15 are used.
    QTest::newRow("user values off again") << QVariantMap{{"default_video_settings_h263", 1}, {"video_fps_h263", 10}}
                                           << vp8 << QSize(430, 320) << 15 << 256 << 256;
    // The codec is matched here without regard to case, unlike in the priority list, where another
    // case is another codec.
    QTest::newRow("h264 in any letter case") << h264User << QStringLiteral("h264/90000/1") << QSize(430, 320) << 30
                                             << 400 << 800;
}

void TestSoftphoneVideoCall::encodingFollowsSettings()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, codec);
    QFETCH(QSize, size);
    QFETCH(int, fps);
    QFETCH(int, average);
    QFETCH(int, maximum);
    // Stored first, because both VideoEncodingFor() and the start of the stack below depend on
    // these settings.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        SetSettingsValue(it.key(), it.value());

    // Static, so the rule can be checked for H.264 too, which the running stack does not offer.
    const SipStack::VideoEncoding wanted = Softphone::VideoEncodingFor(codec);
    QCOMPARE(QSize(wanted.width, wanted.height), size);
    QCOMPARE(wanted.framesPerSecond, fps);
    QCOMPARE(wanted.averageKbps, average);
    QCOMPARE(wanted.maximumKbps, maximum);

    // The running stack encodes its video codec (VP8 here) as asked; sizes
    // it has no definition for become the nearest that holds them.
    Softphone &softphone = *m_session->softphone;
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    const QList<std::pair<QString, int>> codecs = softphone.Stack()->VideoCodecs();
    QVERIFY(!codecs.isEmpty());
    const QString used = codecs.first().first;
    // Worked out anew for the stack's own codec, which may not be the row's. In the row with H.264
    // user values, 30 frames are wanted above, but VP8 still runs at 15.
    const SipStack::VideoEncoding expected = Softphone::VideoEncodingFor(used);
    const SipStack::VideoEncoding current = softphone.Stack()->CurrentVideoEncoding(used);
    // The stack may use a larger picture but never a smaller one. On failure the message gives the
    // size it chose.
    QVERIFY2(current.width >= expected.width && current.height >= expected.height,
             qPrintable(QStringLiteral("%1x%2").arg(current.width).arg(current.height)));
    // 430 x 320 is the size that may be enlarged. The other sizes, 640 x 480 and 320 x 240, have
    // to be taken over exactly.
    if (expected.width != 430)
        QCOMPARE(QSize(current.width, current.height), QSize(expected.width, expected.height));
    QCOMPARE(current.framesPerSecond, expected.framesPerSecond);
    QCOMPARE(current.averageKbps, expected.averageKbps);
}

void TestSoftphoneVideoCall::cameraChosenByName_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("found");
    // The bool says whether the setting names a present camera. An unknown name and an empty one
    // are treated alike: both end at the default.
    QTest::newRow("exact name") << "StaticImage: Static picture" << true;
    QTest::newRow("other letter case") << "staticimage: STATIC PICTURE" << true;
    QTest::newRow("no such camera: the default") << "Front camera" << false;
    QTest::newRow("none chosen: the default") << "" << false;
}

void TestSoftphoneVideoCall::cameraChosenByName()
{
    QFETCH(QString, setting);
    QFETCH(bool, found);
    SetSettingsValue(QStringLiteral("camera_device"), setting);
    Softphone &softphone = *m_session->softphone;
    // Before the stack runs there are no cameras to search, so the answer is -1 even for a name
    // that will be found later.
    QCOMPARE(softphone.GetCaptureDeviceID(), -1);
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    const QStringList cameras = softphone.Stack()->Cameras();
    // The position depends on the stack's list of cameras, so it is looked up and not fixed. If
    // the static picture is missing, the next check prints the names that are there.
    const int staticImage = cameras.indexOf(QStringLiteral("StaticImage: Static picture"));
    QVERIFY2(staticImage >= 0, qPrintable(cameras.join(QLatin1String(", "))));
    // The id is the camera's index in the stack's list. If the name is not found it stays -1, and
    // the stack then uses the first camera, as the next line checks.
    QCOMPARE(softphone.GetCaptureDeviceID(), found ? staticImage : -1);
    QCOMPARE(softphone.Stack()->Camera(), found ? cameras.at(staticImage) : cameras.first());
}

TAVELO_TEST_MAIN(TestSoftphoneVideoCall)
#include "tst_softphonevideocall.moc"

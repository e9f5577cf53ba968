// The softphone's hand-over of calls' video to the video window, with a
// presenter of the test's own and legs put into the softphone's table the
// way its stack reports put them there.

#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"
#include "core/sip/videowindowhandle.h"
#include "tests/core/sip/recordingpresenter.h"
#include "tests/kit/testmain.h"

// Qt
#include <QtTest>

using softphonetest::RecordingPresenter;

namespace {

// Reaches the softphone's leg table and video flag as its stack reports do.
class VideoSoftphone final : public Softphone
{
public:
    // A leg lives in two places, the m_calls table by id and the ordered m_callList, so the same
    // pointer has to go into both.
    void AddLeg(int callId, bool video)
    {
        auto *leg = new SIPCall(callId, true, 2);
        leg->setVideoCallFlag(video);
        m_calls.insert(callId, leg);
        m_callList.append(leg);
    }
    void SetVideoCall()
    {
        // The flag is written under m_videoMutex, which is held until the function returns.
        QMutexLocker lock(&m_videoMutex);
        m_bOngoingVideoCall = true;
    }
    // Ends the leg through the softphone's own RemoveCall(), so the hand-over checked below is the
    // softphone's and not the test's.
    void EndLeg(int callId) { RemoveCall(callId); }
};

} // namespace

class TestSoftphoneVideo final : public QObject
{
    Q_OBJECT

private slots:
    void videoShownOnlyForVideoCalls_data();
    void videoShownOnlyForVideoCalls();
    void endOfVideoLegStopsItsVideo();
    void noWindowOfUnknownCall();
};

void TestSoftphoneVideo::videoShownOnlyForVideoCalls_data()
{
    QTest::addColumn<bool>("videoCall");
    QTest::addColumn<bool>("presenter");
    QTest::addColumn<int>("expected");
    QTest::newRow("video call") << true << true << 1;
    QTest::newRow("no video call placed or answered") << false << true << 0;
    QTest::newRow("no video window") << true << false << 0;
}

void TestSoftphoneVideo::videoShownOnlyForVideoCalls()
{
    QFETCH(bool, videoCall);
    QFETCH(bool, presenter);
    QFETCH(int, expected);
    // Declared before the softphone, which is given its address: locals are destroyed in reverse
    // order, so the presenter outlives its user.
    RecordingPresenter window;
    VideoSoftphone softphone;
    if (presenter)
        softphone.SetVideoPresenter(&window);
    if (videoCall)
        softphone.SetVideoCall();
    const VideoWindowHandle handle{VideoWindowHandle::X11, 0x500001, 0};
    // No leg 4 was put into the table. The video flag and the presenter alone decide whether the
    // handle is passed on.
    softphone.showVideo(4, true, &handle);
    QCOMPARE(window.shown.size(), expected);
    if (expected) {
        QCOMPARE(window.shown.at(0).callId, 4);
        QVERIFY(window.shown.at(0).show);
        QCOMPARE(window.shown.at(0).window, quintptr(0x500001));
    }
}

void TestSoftphoneVideo::endOfVideoLegStopsItsVideo()
{
    RecordingPresenter window;
    VideoSoftphone softphone;
    softphone.SetVideoPresenter(&window);
    softphone.SetVideoCall();
    softphone.AddLeg(1, false);
    softphone.AddLeg(2, true);

    // Leg 1 has no video, so its end tells the presenter nothing, although a video call is marked
    // as going on. Only the end of leg 2 adds a record, one with show false.
    softphone.EndLeg(1);
    QVERIFY(window.shown.isEmpty());
    softphone.EndLeg(2);
    QCOMPARE(window.shown.size(), 1);
    QCOMPARE(window.shown.at(0).callId, 2);
    QVERIFY(!window.shown.at(0).show);
    // The last leg ended the video call: nothing more is shown.
    QVERIFY(!softphone.GetOngoingVideoCallFlag());
    const VideoWindowHandle handle{VideoWindowHandle::X11, 0x500002, 0};
    softphone.showVideo(3, true, &handle);
    QCOMPARE(window.shown.size(), 1);
}

void TestSoftphoneVideo::noWindowOfUnknownCall()
{
    Softphone softphone;
    // Three ways to have no match: an id no call has, window 0, and a plausible window for a call
    // that is not in the table.
    QVERIFY(!softphone.IsCallVideoWindow(-1, 0x500003));
    QVERIFY(!softphone.IsCallVideoWindow(7, 0));
    QVERIFY(!softphone.IsCallVideoWindow(7, 0x500003));
}

TAVELO_TEST_MAIN(TestSoftphoneVideo)
#include "tst_softphonevideo.moc"

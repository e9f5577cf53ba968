// A softphone video call shown in the video window, wired as the program
// wires it (the video window is the softphone's presenter): the SIP stack's
// own X11 window with the far end's video becomes a child of the video
// window while the call's video runs (also the new window the stack draws
// into once the user stopped their video), and goes back when the call ends.
// Needs an X server with the xcb platform (CTest runs it under xvfb-run).

#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/testmain.h"
#include "ui/calls/qsdlwidget.h"
#include "ui/calls/videodialog.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>

// X11
#include <xcb/xcb.h>

using softphonetest::Session;
using softphonetest::WaitFor;
using testkit::KamailioRegistrar;
using testkit::PbxSimulator;
using testkit::SipPeer;

namespace {

/// Waits across the far end and the X server: a heavily loaded machine meets it.
constexpr int kPeerWaitMs = 30000;

/// Whether `window` lies inside `ancestor` (on a connection of the test's own).
bool IsInside(quintptr window, quintptr ancestor)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool inside = false;
    auto current = static_cast<xcb_window_t>(window);
    for (int depth = 0; depth < 10 && current != XCB_WINDOW_NONE; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
        if (!tree)
            break;
        current = tree->parent;
        const bool root = tree->parent == tree->root;
        free(tree);
        if (current == static_cast<xcb_window_t>(ancestor)) {
            inside = true;
            break;
        }
        if (root)
            break;
    }
    xcb_disconnect(connection);
    return inside;
}

} // namespace

class TestSoftphoneVideoWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void callVideoHostedInVideoWindow();
    void cameraPreviewAloneInVideoWindow();

private:
    PbxSimulator m_sim;
    KamailioRegistrar m_kamailio;
};

void TestSoftphoneVideoWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the stack's video windows are X11 windows: needs the xcb platform");
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
    QVERIFY(m_kamailio.Start(softphonetest::Company(QStringLiteral("sip-101"))));
}

void TestSoftphoneVideoWindow::callVideoHostedInVideoWindow()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    Session session;
    VideoDialog video;
    session.softphone->SetVideoPresenter(&video);
    // Also when a check fails: the window goes before the softphone, whose last reports must not reach it.
    const auto detach = qScopeGuard([&] { session.softphone->SetVideoPresenter(nullptr); });
    QVERIFY(session.LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort()));
    SipPeer bob;
    bob.video = true;
    bob.autoAnswer = true;
    QVERIFY(bob.Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));

    Softphone &softphone = *session.softphone;
    SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, true);
    QVERIFY(leg);
    const int id = leg->GetCallID();
    QVERIFY2(WaitFor(
                 [&] {
                     return video.isVisible() && video.RemoteVideo()->IsVideoActive() &&
                            softphone.Stack()->GetCallInfo(id).videoPacketsReceived > 20;
                 },
                 20000),
             "the call's video did not reach the video window");
    const quintptr window = video.RemoteVideo()->Handle().window;
    QCOMPARE(window, softphone.Stack()->CallVideoWindow(id));
    QCOMPARE(video.RemoteVideo()->CallId(), id);
    QVERIFY(IsInside(window, video.winId()));

    // Half a second after the window shows it starts the camera preview
    // (during a call the stack draws it in no window of its own, so the
    // preview area stays empty); the status says the video goes out.
    QVERIFY2(WaitFor([&] { return softphone.Stack()->IsPreviewOn(); }, 10000), "the camera preview was not started");
    auto *status = video.findChild<QLabel *>(QStringLiteral("lblStatus"));
    QVERIFY(WaitFor([&] { return status->text() == QLatin1String("Sending your video"); }));

    // The start/stop button stops the user's video: once the far end took
    // the new direction (it only sends now), the status says so.
    emit video.findChild<QTaveloLabel *>(QStringLiteral("lblStart"))->clicked();
    QVERIFY2(WaitFor(
                 [&] {
                     return softphone.Stack()->GetCallInfo(id).videoDirection == SipStack::VideoReceive &&
                            bob.LastCall() >= 0 &&
                            bob.stack().GetCallInfo(bob.LastCall()).videoDirection == SipStack::VideoSend;
                 },
                 kPeerWaitMs),
             "the far end did not take the receive-only video");
    QVERIFY(softphone.FindCall(id));
    QVERIFY(!softphone.IsSendingVideo(id));
    QVERIFY(WaitFor([&] { return status->text() == QLatin1String("Not currently sending your video"); }));

    // The call's video still arrives, in the video window: the stack may
    // draw the new direction's stream into a new window, which the video
    // window then hosts instead of the old one.
    const quint64 received = softphone.Stack()->GetCallInfo(id).videoPacketsReceived;
    QVERIFY2(WaitFor(
                 [&] {
                     const quintptr now = softphone.Stack()->CallVideoWindow(id);
                     const quint64 packets = softphone.Stack()->GetCallInfo(id).videoPacketsReceived;
                     // (A restarted stream counts from zero again.)
                     const bool arrives = packets > received + 20 || (packets < received && packets > 20);
                     return arrives && now != 0 && video.RemoteVideo()->Handle().window == now &&
                            IsInside(now, video.winId());
                 },
                 kPeerWaitMs),
             "the call's video after the user's stopped is not in the video window");
    QVERIFY(video.RemoteVideo()->IsVideoActive());
    QCOMPARE(video.RemoteVideo()->CallId(), id);
    QVERIFY(video.isVisible());

    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id) && bob.LastCall() < 0; }));
    QVERIFY(!video.RemoteVideo()->IsVideoActive());
    QVERIFY(!video.isVisible());
    // Closing the window stopped the camera.
    QVERIFY(!video.Preview()->IsVideoActive());
    QVERIFY(!softphone.Stack()->IsPreviewOn());
}

void TestSoftphoneVideoWindow::cameraPreviewAloneInVideoWindow()
{
    testkit::TestEnvironment::ClearSettings();
    Session session;
    VideoDialog video;
    session.softphone->SetVideoPresenter(&video);
    const auto detach = qScopeGuard([&] { session.softphone->SetVideoPresenter(nullptr); });
    Softphone &softphone = *session.softphone;
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());

    // Shown without a call (as the preferences show it): the camera's
    // preview appears inside the window, and no call's video.
    video.show();
    QVERIFY2(WaitFor([&] { return video.Preview()->IsVideoActive(); }, 10000), "no camera preview");
    QCOMPARE(video.Preview()->Handle().window, softphone.Stack()->PreviewWindow());
    QCOMPARE(video.Preview()->CallId(), -1);
    QVERIFY(IsInside(video.Preview()->Handle().window, video.winId()));
    QVERIFY(!video.RemoteVideo()->IsVideoActive());
    QVERIFY(video.findChild<QWidget *>(QStringLiteral("lblStart"))->isHidden());

    // Closed: the window is given back and the camera stops.
    video.close();
    QVERIFY(!video.Preview()->IsVideoActive());
    QVERIFY(!softphone.Stack()->IsPreviewOn());
}

TAVELO_TEST_MAIN(TestSoftphoneVideoWindow)
#include "tst_softphonevideowindow.moc"

// The video window: which pictures it shows for which requests, its 4:3
// sizing, the start/stop button of the user's video, and what closing and
// hiding stop. The softphone is a stand-in that records what the window asks
// of it; on the offscreen platform no native window is touched.

#include "core/sip/softphone.h"
#include "core/sip/videowindowhandle.h"
#include "core/sip/videowindowownership.h"
#include "tests/kit/testmain.h"
#include "ui/calls/qsdlwidget.h"
#include "ui/calls/videodialog.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QMessageBox>
#include <QtTest>

namespace {

// Every call owns the window it is asked about.
class AlwaysOwns final : public VideoWindowOwnership
{
public:
    bool IsCallVideoWindow(int, quintptr) const override { return true; }
};

// A running softphone whose video the test sets: it records preview and
// sending requests and sends at once what it is asked to.
class VideoSoftphone final : public Softphone
{
public:
    bool IsInitialized() const override { return running; }
    void SetPreview(bool show) override { previews << show; }
    bool IsSendingVideo(int callId) const override { return sending.value(callId, false); }
    void SetSendingVideo(int callId, bool send) override
    {
        sendRequests << QStringLiteral("%1 %2").arg(callId).arg(send ? "send" : "stop");
        sending[callId] = send;
    }

    bool running = true;
    QList<bool> previews;
    QStringList sendRequests;
    QHash<int, bool> sending;
};

// Made-up window ids: on the offscreen platform nothing native is touched.
const VideoWindowHandle kRemote{VideoWindowHandle::X11, 0x600001, 0};
const VideoWindowHandle kOther{VideoWindowHandle::X11, 0x600002, 0};
const VideoWindowHandle kCamera{VideoWindowHandle::X11, 0x600003, 0};

QWidget *Child(const QWidget &dialog, const char *name)
{
    return dialog.findChild<QWidget *>(QLatin1String(name));
}

QString StatusText(const QWidget &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
}

} // namespace

class TestVideoDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void remoteVideoRequests();
    void hideWithoutCallKeepsWindow();
    void handleWithoutWindowShowsNothing();
    void updateSizeKeepsFourToThree_data();
    void updateSizeKeepsFourToThree();
    void startStopButtonFollowsSending();
    void previewStartsAfterShowAndStopsOnHide_data();
    void previewStartsAfterShowAndStopsOnHide();
    void titleBarCloseIsDeferredAndKeepsCall();
    void previewWithoutSoftphoneIsAnError();

private:
    std::unique_ptr<VideoSoftphone> m_softphone;
};

void TestVideoDialog::init()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("uses made-up window ids");
    m_softphone = std::make_unique<VideoSoftphone>();
}

void TestVideoDialog::cleanup()
{
    m_softphone.reset();
}

void TestVideoDialog::remoteVideoRequests()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    QCOMPARE(g_pVideoDialog, &dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.VideoCallID(), -1);
    QVERIFY(Child(dialog, "lblStart")->isHidden());

    // The first request for call 5 shows the window with the call's video.
    dialog.ShowVideo(5, true, &kRemote);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.VideoCallID(), 5);
    QVERIFY(dialog.RemoteVideo()->IsVideoActive());
    QCOMPARE(dialog.RemoteVideo()->CallId(), 5);
    QCOMPARE(dialog.RemoteVideo()->Handle().window, kRemote.window);
    QVERIFY(Child(dialog, "widgetVideoContainer")->isVisible());
    QVERIFY(Child(dialog, "widgetSpacer")->isVisible());
    QVERIFY(Child(dialog, "lblStart")->isVisible());
    QCOMPARE(Child(dialog, "widgetBottom")->maximumHeight(), 120);
    QVERIFY(Child(dialog, "lblBeta")->isHidden());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Video"));

    // A repeated request, and one for another call, change nothing.
    dialog.ShowVideo(5, true, &kRemote);
    dialog.ShowVideo(6, true, &kOther);
    QCOMPARE(dialog.VideoCallID(), 5);
    QCOMPARE(dialog.RemoteVideo()->Handle().window, kRemote.window);
    // Another call's video going away leaves call 5's.
    dialog.ShowVideo(7, false, nullptr);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.RemoteVideo()->IsVideoActive());

    // Call 5's video going away hides it and closes the window, which stops
    // the preview and the user's video.
    dialog.ShowVideo(5, false, nullptr);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
    QCOMPARE(dialog.VideoCallID(), -1);
    QVERIFY(Child(dialog, "widgetVideoContainer")->isHidden());
    QVERIFY(Child(dialog, "widgetSpacer")->isHidden());
    QCOMPARE(Child(dialog, "widgetBottom")->maximumHeight(), QWIDGETSIZE_MAX);
    QVERIFY(m_softphone->previews.contains(false));
    QCOMPARE(StatusText(dialog), QStringLiteral("Not currently sending your video"));
}

void TestVideoDialog::hideWithoutCallKeepsWindow()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    dialog.ShowVideo(5, true, &kRemote);
    dialog.ShowVideo(-1, false, nullptr);
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
    QCOMPARE(dialog.VideoCallID(), -1);
    QVERIFY(dialog.isVisible());
    QVERIFY(Child(dialog, "lblStart")->isHidden());
    // The call's video can come back.
    dialog.ShowVideo(5, true, &kRemote);
    QVERIFY(dialog.RemoteVideo()->IsVideoActive());
}

void TestVideoDialog::handleWithoutWindowShowsNothing()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    const VideoWindowHandle empty;
    dialog.ShowVideo(2, true, &empty);
    dialog.ShowVideo(2, true, nullptr);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
    QCOMPARE(dialog.VideoCallID(), -1);
}

void TestVideoDialog::updateSizeKeepsFourToThree_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("previewMargin");
    QTest::addColumn<int>("videoHeight");
    QTest::addColumn<int>("strip");
    // (width - 2 margin - 2 x 5) / 1.3333333333, rounded
    QTest::newRow("480, both pictures") << 480 << true << 48 << 20 << 281 << 15 + 120;
    QTest::newRow("480, remote only") << 480 << false << 48 << 48 << 281 << 10;
    QTest::newRow("640, both pictures") << 640 << true << 64 << 20 << 377 << 15 + 120;
    QTest::newRow("555, remote only") << 555 << false << 55 << 55 << 326 << 10;
}

void TestVideoDialog::updateSizeKeepsFourToThree()
{
    QFETCH(int, width);
    QFETCH(bool, preview);
    QFETCH(int, margin);
    QFETCH(int, previewMargin);
    QFETCH(int, videoHeight);
    QFETCH(int, strip);
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    dialog.ShowVideo(5, true, &kRemote);
    if (preview)
        dialog.ShowPreview(true, &kCamera);
    dialog.updateSize(width);
    const int titleBar = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
    QCOMPARE(dialog.width(), width);
    QCOMPARE(dialog.height(), videoHeight + strip + titleBar);
    QCOMPARE(Child(dialog, "widgetVideoContainer")->layout()->contentsMargins(), QMargins(margin, 0, margin, 0));
    QCOMPARE(Child(dialog, "widgetPreviewContainer")->layout()->contentsMargins(),
             QMargins(previewMargin, 0, previewMargin, 0));
    // -1: the current width.
    dialog.updateSize(-1);
    QCOMPARE(dialog.width(), width);
    QCOMPARE(dialog.height(), videoHeight + strip + titleBar);
}

void TestVideoDialog::startStopButtonFollowsSending()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    m_softphone->sending[5] = true;
    dialog.ShowVideo(5, true, &kRemote);
    auto *start = dialog.findChild<QTaveloLabel *>(QStringLiteral("lblStart"));
    auto *status = dialog.findChild<QLabel *>(QStringLiteral("lblStatus"));
    QCOMPARE(status->text(), QStringLiteral("Sending your video"));
    QCOMPARE(status->styleSheet(), QString());
    QCOMPARE(start->property("stop_property").toInt(), 1);
    QCOMPARE(start->toolTip(), QStringLiteral("Stop sending video to remote party"));

    // A click while sending stops the outgoing video; the status turns red.
    emit start->clicked();
    QCOMPARE(m_softphone->sendRequests, QStringList{"5 stop"});
    QCOMPARE(status->text(), QStringLiteral("Not currently sending your video"));
    QCOMPARE(status->styleSheet(), QStringLiteral("color: red;"));
    QCOMPARE(start->property("stop_property").toInt(), 0);
    QCOMPARE(start->toolTip(), QStringLiteral("Start sending video to remote party"));

    // Clicked again: sending again.
    emit start->clicked();
    QCOMPARE(m_softphone->sendRequests, (QStringList{"5 stop", "5 send"}));
    QCOMPARE(status->text(), QStringLiteral("Sending your video"));

    // The status follows a change the stack made by itself.
    m_softphone->sending[5] = false;
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Not currently sending your video"), 2000);
}

void TestVideoDialog::previewStartsAfterShowAndStopsOnHide_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("hidden") << "hide";
    QTest::newRow("closed by the program") << "close";
}

void TestVideoDialog::previewStartsAfterShowAndStopsOnHide()
{
    QFETCH(QString, ending);
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    m_softphone->sending[5] = true;
    dialog.ShowVideo(5, true, &kRemote);
    // The camera starts half a second after the window shows.
    QVERIFY(m_softphone->previews.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_softphone->previews, QList<bool>{true}, 2000);
    // The stack hands its preview window over.
    dialog.ShowPreview(true, &kCamera);
    QVERIFY(dialog.Preview()->IsVideoActive());
    QCOMPARE(dialog.Preview()->CallId(), -1);
    // A second start while the preview shows asks for nothing.
    dialog.ShowPreview(true);
    QCOMPARE(m_softphone->previews, QList<bool>{true});

    if (ending == QLatin1String("hide"))
        dialog.hide();
    else
        dialog.close();
    // The user's video, the preview and the remote video stop; the call goes on.
    QCOMPARE(m_softphone->sendRequests, QStringList{"5 stop"});
    QCOMPARE(m_softphone->previews.last(), false);
    QVERIFY(!dialog.Preview()->IsVideoActive());
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
    QCOMPARE(dialog.VideoCallID(), -1);
}

void TestVideoDialog::titleBarCloseIsDeferredAndKeepsCall()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    m_softphone->sending[5] = true;
    dialog.ShowVideo(5, true, &kRemote);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The window system's close (the title bar's button) arrives as a spontaneous close event.
    dialog.windowHandle()->close();
    QVERIFY(dialog.isVisible());
    QVERIFY(m_softphone->sendRequests.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 1000);
    QCOMPARE(m_softphone->sendRequests, QStringList{"5 stop"});
    QCOMPARE(m_softphone->previews.last(), false);
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
}

void TestVideoDialog::previewWithoutSoftphoneIsAnError()
{
    m_softphone->running = false;
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    QString text;
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    dialog.ShowPreview(true);
    QVERIFY(text.startsWith(QStringLiteral("Failed to start camera preview: ")));
    QVERIFY(m_softphone->previews.isEmpty());
    QVERIFY(!dialog.Preview()->IsVideoActive());
}

TAVELO_TEST_MAIN(TestVideoDialog)
#include "tst_videodialog.moc"

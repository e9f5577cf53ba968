/*
 * Drives the video dialog with made-up window handles and checks which call and window its remote
 * and preview areas hold, and when the dialog shows or hides. Each test builds its own dialog on
 * the stack with an ownership stub that accepts every window, so no state passes from one test to
 * the next. Start and stop requests go through the same two methods, where a flag tells them apart
 * and a stop carries a null handle.
 */
#include "core/sip/videowindowhandle.h"
#include "core/sip/videowindowownership.h"
#include "tests/kit/testmain.h"
#include "ui/qsdlwidget.h"
#include "ui/videodialog.h"

// Qt
#include <QtTest>

namespace {

// Every call owns the window it is asked about.
class AlwaysOwns final : public VideoWindowOwnership
{
public:
    bool IsCallVideoWindow(int, quintptr) const override { return true; }
};

// Made-up window ids: on the offscreen platform nothing native is touched.
const VideoWindowHandle kRemote{VideoWindowHandle::X11, 0x600001, 0};
const VideoWindowHandle kOther{VideoWindowHandle::X11, 0x600002, 0};
const VideoWindowHandle kCamera{VideoWindowHandle::X11, 0x600003, 0};

} // namespace

class TestVideoDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showVideoAttachesAndShows();
    void stopOfAnotherCallKeepsVideo();
    void lastVideoStoppedHidesWindow();
    void hidingGivesWindowsBack_data();
    void hidingGivesWindowsBack();
    void handleWithoutWindowShowsNothing();
};

void TestVideoDialog::init()
{
    // On xcb the ids would reach a real X server, where they could name nothing or another
    // program's window. A skip raised in init() skips the test function about to run.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("uses made-up window ids");
}

void TestVideoDialog::showVideoAttachesAndShows()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    QCOMPARE(g_pVideoDialog, &dialog);
    QVERIFY(!dialog.isVisible());
    dialog.ShowVideo(2, true, &kRemote);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.RemoteVideo()->IsVideoActive());
    QCOMPARE(dialog.RemoteVideo()->CallId(), 2);
    QCOMPARE(dialog.RemoteVideo()->Handle().window, kRemote.window);
    // The host covers the window's area.
    QCOMPARE(dialog.RemoteVideo()->geometry(), dialog.rect());

    // A second call's video takes the place over.
    dialog.ShowVideo(3, true, &kOther);
    // Call 2 was never stopped: the new start alone must replace both the call id and the window.
    QCOMPARE(dialog.RemoteVideo()->CallId(), 3);
    QCOMPARE(dialog.RemoteVideo()->Handle().window, kOther.window);
}

void TestVideoDialog::stopOfAnotherCallKeepsVideo()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    dialog.ShowVideo(2, true, &kRemote);
    // The stop names call 5 while call 2 holds the place, so it must change nothing.
    dialog.ShowVideo(5, false, nullptr);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.RemoteVideo()->IsVideoActive());
}

void TestVideoDialog::lastVideoStoppedHidesWindow()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    dialog.ShowVideo(2, true, &kRemote);
    dialog.ShowPreview(true, &kCamera);
    QVERIFY(dialog.Preview()->IsVideoActive());
    // The preview belongs to no call, which the id -1 marks.
    QCOMPARE(dialog.Preview()->CallId(), -1);

    dialog.ShowVideo(2, false, nullptr);
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
    // The preview still shows.
    QVERIFY(dialog.isVisible());
    dialog.ShowPreview(false, nullptr);
    QVERIFY(!dialog.Preview()->IsVideoActive());

    // With the preview already off, call 4 is the only video, so its stop must hide the dialog.
    dialog.ShowVideo(4, true, &kOther);
    dialog.ShowVideo(4, false, nullptr);
    QVERIFY(!dialog.isVisible());
}

void TestVideoDialog::hidingGivesWindowsBack_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("hidden") << false;
    QTest::newRow("closed") << true;
}

void TestVideoDialog::hidingGivesWindowsBack()
{
    QFETCH(bool, close);
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    dialog.ShowVideo(2, true, &kRemote);
    dialog.ShowPreview(true, &kCamera);
    // No stop request is sent here; hiding or closing must by itself end both videos.
    if (close)
        dialog.close();
    else
        dialog.hide();
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
    QVERIFY(!dialog.Preview()->IsVideoActive());
}

void TestVideoDialog::handleWithoutWindowShowsNothing()
{
    AlwaysOwns ownership;
    VideoDialog dialog(nullptr, &ownership);
    const VideoWindowHandle empty;
    dialog.ShowVideo(2, true, &empty);
    // A start with a null handle must behave like one whose handle holds no window.
    dialog.ShowVideo(2, true, nullptr);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.RemoteVideo()->IsVideoActive());
}

TAVELO_TEST_MAIN(TestVideoDialog)
#include "tst_videodialog.moc"

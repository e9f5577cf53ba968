/*
 * Tests how QSDLWidget hosts a native video window: it embeds the window in its top-level window,
 * keeps it in step with its own geometry and visibility, and hands it back on Detach(true).
 * FakeOwnership decides whether a call still owns the window, while StackWindow creates real X11
 * windows on a separate connection and asks the server what became of them. Tests with made-up
 * window ids skip themselves on X11, and those named x11... are skipped everywhere else. Call id
 * -1 stands for the preview, for which ownership is not asked.
 */
#include "core/sip/videowindowownership.h"
#include "tests/kit/testmain.h"
#include "ui/calls/qsdlwidget.h"

// Qt
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QtTest>

// X11
#include <xcb/xcb.h>

// std
#include <memory>

namespace {

// Answers the window host's ownership question as the test says, and notes
// what it was asked.
class FakeOwnership final : public VideoWindowOwnership
{
public:
    // Tests flip this after an Attach to act out a window that has passed to another call.
    bool owns = true;
    // Mutable because the overridden question is const but still has to leave a record.
    mutable int asked = 0;
    // Starts at -2 so that "never asked" differs from the preview's -1.
    mutable int lastCall = -2;
    mutable quintptr lastWindow = 0;

    bool IsCallVideoWindow(int callId, quintptr window) const override
    {
        ++asked;
        lastCall = callId;
        lastWindow = window;
        return owns;
    }
};

// Asks for the Qt platform plugin in use, not the operating system: a Linux run with the offscreen
// plugin gives false.
bool OnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A window the way the SIP stack makes one: on its own connection, a
// top-level window of the root, not yet shown.
class StackWindow
{
public:
    StackWindow()
    {
        // A null display name makes xcb use the DISPLAY variable.
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        // The 16 x 16 size at 0,0 matches no geometry expected later, so a match there proves that
        // the widget moved and sized the window. A new X11 window stays unmapped until someone
        // maps it.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 16, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // A round trip: the server has made the window before another
        // connection (the widget's) names it. A flush alone only writes the
        // request, and the server may serve the other connection first.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~StackWindow()
    {
        // Must come before the disconnect, as destroying the window needs the connection.
        Destroy();
        xcb_disconnect(m_connection);
    }

    // May be called early by a test and again by the destructor: the id is reset, so the second
    // call does nothing. The checked request waits for the server's answer, so the window is gone
    // when this returns.
    void Destroy()
    {
        if (m_window == XCB_WINDOW_NONE)
            return;
        free(xcb_request_check(m_connection, xcb_destroy_window_checked(m_connection, m_window)));
        m_window = XCB_WINDOW_NONE;
    }

    VideoWindowHandle Handle() const { return {VideoWindowHandle::X11, m_window, 0}; }
    xcb_window_t Root() const { return m_root; }

    // Asks the server, not the widget. The query runs on another connection than the widget's
    // requests, so a check right after Attach also requires that those have already been
    // processed. A failed query gives XCB_WINDOW_NONE.
    xcb_window_t Parent() const
    {
        xcb_query_tree_reply_t *tree
            = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        free(tree);
        return parent;
    }
    // X11 reports the position relative to the parent, so for an embedded window it is the offset
    // inside the top-level window. A failed query gives a null rectangle.
    QRect Geometry() const
    {
        xcb_get_geometry_reply_t *g
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        const QRect rect = g ? QRect(g->x, g->y, g->width, g->height) : QRect();
        free(g);
        return rect;
    }
    bool Mapped() const
    {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr);
        // A mapped window under an unmapped parent is "unviewable" and still counts as mapped
        // here.
        const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
        free(a);
        return mapped;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// A top-level window with the host at a known place inside it.
struct HostWindow
{
    // Declared before top so that it is destroyed after it: the host, a child of top, holds a
    // pointer to it until the end.
    FakeOwnership ownership;
    QWidget top;
    QSDLWidget *host;

    HostWindow()
    {
        top.resize(400, 300);
        // Owned by top through Qt's parent link, so nothing here deletes it.
        host = new QSDLWidget(&top, &ownership);
        host->setGeometry(20, 30, 200, 100);
        top.show();
    }
};

} // namespace

class TestQSDLWidget final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void attachKeepsHandleAndCall();
    void attachWithoutWindowStaysEmpty();
    void detachFalseKeepsWindow();
    void ownershipAskedOnlyForCalls();

    void x11AttachEmbedsAndShows();
    void x11ResizeAndMoveFollowWidget();
    void x11ShowAndHide();
    void x11DetachGivesWindowBack_data();
    void x11DetachGivesWindowBack();
    void x11WindowOfAnotherCallIsLeftAlone();
    void x11DestroyedWindowIsNotTouched();
};

// Qt Test runs this before each test function, and a skip here skips that test. The choice rests
// on the name alone, so a new test that needs a server must start with "x11".
void TestQSDLWidget::init()
{
    if (QByteArray(QTest::currentTestFunction()).startsWith("x11") && !OnX11())
        QSKIP("needs an X server");
}

void TestQSDLWidget::attachKeepsHandleAndCall()
{
    // A made-up window id: off X11 nothing native is touched.
    if (OnX11())
        QSKIP("uses a made-up window id");
    FakeOwnership ownership;
    QSDLWidget host(nullptr, &ownership);
    QVERIFY(!host.IsVideoActive());
    QCOMPARE(host.CallId(), -1);

    const VideoWindowHandle handle{VideoWindowHandle::X11, 0x7f0001, 0};
    host.Attach(handle, 4);
    QVERIFY(host.IsVideoActive());
    QCOMPARE(host.CallId(), 4);
    QCOMPARE(host.Handle().window, quintptr(0x7f0001));
    host.Detach(true);
    QVERIFY(!host.IsVideoActive());
    QCOMPARE(host.Handle().window, quintptr(0));
    // The call id keeps its last value.
    QCOMPARE(host.CallId(), 4);
    // A new attach may follow at once, for another call.
    host.Attach(handle, 5);
    QCOMPARE(host.CallId(), 5);
    QVERIFY(host.IsVideoActive());
}

void TestQSDLWidget::attachWithoutWindowStaysEmpty()
{
    FakeOwnership ownership;
    QSDLWidget host(nullptr, &ownership);
    // A zero window makes Attach return without recording anything: the call id stays -1 although
    // 7 was passed, and ownership is not asked.
    host.Attach(VideoWindowHandle{VideoWindowHandle::X11, 0, 0}, 7);
    QVERIFY(!host.IsVideoActive());
    QCOMPARE(host.CallId(), -1);
    QCOMPARE(ownership.asked, 0);
}

void TestQSDLWidget::detachFalseKeepsWindow()
{
    if (OnX11())
        QSKIP("uses a made-up window id");
    FakeOwnership ownership;
    QSDLWidget host(nullptr, &ownership);
    host.Attach(VideoWindowHandle{VideoWindowHandle::X11, 0x7f0002, 0}, -1);
    // Detach(false) does not let go of the window; the handle stays, so a later Detach(true) can
    // still give it back.
    host.Detach(false);
    QVERIFY(host.IsVideoActive());
}

void TestQSDLWidget::ownershipAskedOnlyForCalls()
{
    if (OnX11())
        QSKIP("uses a made-up window id");
    FakeOwnership ownership;
    {
        QSDLWidget preview(nullptr, &ownership);
        // Attach, resize and detach all have to pass without a single question when the call id is
        // -1.
        preview.Attach(VideoWindowHandle{VideoWindowHandle::X11, 0x7f0003, 0}, -1);
        preview.resize(50, 50);
        preview.Detach(true);
        QCOMPARE(ownership.asked, 0);
    }
    QSDLWidget host(nullptr, &ownership);
    host.Attach(VideoWindowHandle{VideoWindowHandle::X11, 0x7f0004, 0}, 9);
    // Only "at least once" is required, so the widget may ask as often as it needs; the last
    // question must name this call and window.
    QVERIFY(ownership.asked > 0);
    QCOMPARE(ownership.lastCall, 9);
    QCOMPARE(ownership.lastWindow, quintptr(0x7f0004));
}

void TestQSDLWidget::x11AttachEmbedsAndShows()
{
    HostWindow w;
    // Waits until the server has really shown the top-level window, since the video is to be
    // embedded in it.
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    StackWindow video;
    QCOMPARE(video.Parent(), video.Root());

    w.host->Attach(video.Handle(), 3);
    QVERIFY(w.host->IsVideoActive());
    // The parent is the top-level window, not the host widget, which is why the geometry below
    // carries the host's offset of 20,30.
    QCOMPARE(video.Parent(), static_cast<xcb_window_t>(w.top.winId()));
    QCOMPARE(video.Geometry(), QRect(20, 30, 200, 100));
    QVERIFY(video.Mapped());
    // The video is declared after the host and so destroyed first; detaching lets the host drop
    // the handle while the window still exists.
    w.host->Detach(true);
}

void TestQSDLWidget::x11ResizeAndMoveFollowWidget()
{
    HostWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    StackWindow video;
    w.host->Attach(video.Handle(), -1);

    w.host->resize(300, 150);
    QCOMPARE(video.Geometry(), QRect(20, 30, 300, 150));
    w.host->move(50, 60);
    QCOMPARE(video.Geometry(), QRect(50, 60, 300, 150));

    // Inside a layout of a nested widget the offset counts from the top-level window.
    FakeOwnership nestedOwnership;
    QWidget top;
    top.resize(400, 300);
    auto *panel = new QWidget(&top);
    panel->setGeometry(10, 10, 300, 200);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(5, 7, 5, 7);
    auto *nested = new QSDLWidget(panel, &nestedOwnership);
    layout->addWidget(nested);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    StackWindow second;
    nested->Attach(second.Handle(), 2);
    // Panel offset plus margins: x = 10 + 5, y = 10 + 7; the size is 300 - 2 * 5 by 200 - 2 * 7.
    QCOMPARE(second.Geometry(), QRect(15, 17, 290, 186));
    panel->resize(200, 100);
    // Margins again: 200 - 10 = 190 and 100 - 14 = 86. The check retries while events are
    // processed, so it does not depend on the layout having run when resize() returns.
    QTRY_COMPARE(second.Geometry(), QRect(15, 17, 190, 86));
    nested->Detach(true);
    w.host->Detach(true);
}

void TestQSDLWidget::x11ShowAndHide()
{
    HostWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    StackWindow video;
    w.host->Attach(video.Handle(), 1);
    // Hiding only unmaps the window; it stays attached, so showing it again needs no new Attach.
    w.host->ShowSDL(false);
    QVERIFY(!video.Mapped());
    w.host->ShowSDL(true);
    QVERIFY(video.Mapped());
    // Leaves the window as it is, embedded and mapped; the final Detach(true) shows that the host
    // can still release it.
    w.host->Detach(false);
    QVERIFY(video.Mapped());
    QCOMPARE(video.Parent(), static_cast<xcb_window_t>(w.top.winId()));
    w.host->Detach(true);
}

// Both paths must end alike: the preview is released without a question, the call's window after
// FakeOwnership has said yes.
void TestQSDLWidget::x11DetachGivesWindowBack_data()
{
    QTest::addColumn<int>("callId");
    QTest::newRow("preview") << -1;
    QTest::newRow("call's window") << 3;
}

void TestQSDLWidget::x11DetachGivesWindowBack()
{
    QFETCH(int, callId);
    HostWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    StackWindow video;
    w.host->Attach(video.Handle(), callId);
    w.host->Detach(true);
    QVERIFY(!w.host->IsVideoActive());
    // Giving back means a child of the root again and unmapped, the state in which StackWindow
    // created it.
    QCOMPARE(video.Parent(), video.Root());
    QVERIFY(!video.Mapped());
    // Once given back, the widget's resizes no longer move it.
    const QRect before = video.Geometry();
    w.host->resize(120, 80);
    QCOMPARE(video.Geometry(), before);
}

void TestQSDLWidget::x11WindowOfAnotherCallIsLeftAlone()
{
    HostWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    StackWindow video;
    w.host->Attach(video.Handle(), 6);
    // The stack has given the window to another call.
    w.ownership.owns = false;
    w.host->resize(300, 200);
    // Still the size from the Attach, although the widget is now 300 x 200.
    QCOMPARE(video.Geometry(), QRect(20, 30, 200, 100));
    w.host->ShowSDL(false);
    QVERIFY(video.Mapped());
    // The host forgets the handle but sends the window nothing: it is neither moved back to the
    // root nor unmapped, since another call may be using it.
    w.host->Detach(true);
    QVERIFY(!w.host->IsVideoActive());
    QCOMPARE(video.Parent(), static_cast<xcb_window_t>(w.top.winId()));
    QVERIFY(video.Mapped());
}

void TestQSDLWidget::x11DestroyedWindowIsNotTouched()
{
    HostWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    {
        StackWindow video;
        w.host->Attach(video.Handle(), 8);
        // With ownership denied first, the resize and detach below must leave the dead id alone;
        // for a call, the answer alone decides.
        w.ownership.owns = false;
        video.Destroy();
        w.host->resize(250, 120);
        w.host->Detach(true);
        QVERIFY(!w.host->IsVideoActive());
    }
    // The preview's window is always touched; when the stack destroyed it
    // anyway, the X error is logged, not fatal.
    StackWindow preview;
    // Ownership is still denied here, but with -1 nobody asks, so the requests below do go out
    // with a dead window id.
    w.host->Attach(preview.Handle(), -1);
    preview.Destroy();
    w.host->resize(260, 130);
    w.host->Detach(true);
    // Reaching this line shows that the process survived the X errors, and the host has dropped
    // its handle even though the window could not be given back.
    QVERIFY(!w.host->IsVideoActive());
}

TAVELO_TEST_MAIN(TestQSDLWidget)
#include "tst_qsdlwidget.moc"

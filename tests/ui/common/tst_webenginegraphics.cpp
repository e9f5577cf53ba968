// The web engine's graphics made with the first page rather than at
// start-up, and the web engine loaded with its module at that page, inside
// the running application (as the program does; this test links no web
// engine): the windows made before, shown or hidden, and the ones made after
// all show their pages. The drawing is read back from
// the X server, so the pixels are checked on a real X server only
// (ui_common_webenginegraphics_xvfb); under the offscreen platform the same
// steps run without that check.

#include "tests/kit/testenvironment.h"
#include "tests/kit/waits.h"
#include "ui/common/webenginegraphics.h"
#include "ui/common/webmodule.h"
#include "ui/common/webview.h"

// Qt
#include <QApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

constexpr int kPageWaitMs = 60000;

bool OnRealXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

/// A top-level window with a line of text, as the program's windows are
/// before they hold a page.
std::unique_ptr<QWidget> MakeWindow(const QString &title)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel(title, window.get()));
    window->resize(320, 320);
    return window;
}

/// The colour the X server shows at the middle of the widget.
QColor ShownColour(QWidget *widget)
{
    QWidget *top = widget->window();
    const QPoint middle = widget->mapTo(top, widget->rect().center());
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(top->winId()).toImage();
    if (!image.rect().contains(middle))
        return QColor();
    return image.pixelColor(middle);
}

/// Adds a page of one colour to the window and waits until it is loaded.
WebView *AddPage(QWidget *window, const QColor &colour)
{
    auto *view = new WebView(window);
    view->setMinimumSize(200, 200);
    window->layout()->addWidget(view);
    QSignalSpy loaded(view, &WebView::loadFinished);
    view->setHtml(QStringLiteral("<html><body style='margin:0;background:%1'></body></html>").arg(colour.name()));
    // A window that is not shown has its page made by an operation that needs it.
    if (!window->isVisible() && !view->CreateEngine())
        return nullptr;
    if (!loaded.wait(kPageWaitMs) && loaded.isEmpty())
        return nullptr;
    return loaded.first().value(0).toBool() ? view : nullptr;
}

} // namespace

class TestWebEngineGraphics final : public QObject
{
    Q_OBJECT

private slots:
    void pagesShowInWindowsMadeBeforeAndAfterTheFirstPage();
};

void TestWebEngineGraphics::pagesShowInWindowsMadeBeforeAndAfterTheFirstPage()
{
    // Before any page: a window shown (the main window at start-up) and one
    // shown and hidden again (the chat window at start-up).
    auto shown = MakeWindow(QStringLiteral("shown"));
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get(), kPageWaitMs));
    auto hidden = MakeWindow(QStringLiteral("hidden"));
    hidden->show();
    QVERIFY(QTest::qWaitForWindowExposed(hidden.get(), kPageWaitMs));
    hidden->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!hidden->windowHandle()->isExposed(), kPageWaitMs);

    // Nothing of the graphics is made yet: no context, plain raster windows.
    QVERIFY(WebEngineGraphics::Pending());
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    QVERIFY(shared);
    QVERIFY(!shared->isValid());
    // Nor is the web engine loaded.
    QVERIFY(!WebModule::instance().IsLoaded());
    QCOMPARE(shown->windowHandle()->surfaceType(), QSurface::RasterSurface);
    QCOMPARE(hidden->windowHandle()->surfaceType(), QSurface::RasterSurface);

    // The first page, in the window that is on the screen.
    const QColor first(0x20, 0x90, 0xe0);
    WebView *firstView = AddPage(shown.get(), first);
    QVERIFY(firstView);
    QVERIFY(WebModule::instance().IsLoaded());
    QVERIFY(!WebEngineGraphics::Pending());
    // The same share context object, now made (where the platform has OpenGL).
    QCOMPARE(QOpenGLContext::globalShareContext(), shared);
    QVERIFY(shown->isVisible());
    if (OnRealXServer()) {
        QVERIFY(shared->isValid());
        QCOMPARE(shown->windowHandle()->surfaceType(), QSurface::RasterGLSurface);
        QTRY_COMPARE_WITH_TIMEOUT(ShownColour(firstView), first, kPageWaitMs);
        // The text beside the page is drawn too.
        QTRY_VERIFY_WITH_TIMEOUT(ShownColour(shown->findChild<QLabel *>()).isValid(), kPageWaitMs);
    }

    // A page in the window made and hidden before, shown afterwards.
    const QColor second(0xe0, 0x40, 0x30);
    WebView *secondView = AddPage(hidden.get(), second);
    QVERIFY(secondView);
    QVERIFY(!hidden->isVisible());
    hidden->show();
    QVERIFY(QTest::qWaitForWindowExposed(hidden.get(), kPageWaitMs));
    if (OnRealXServer())
        QTRY_COMPARE_WITH_TIMEOUT(ShownColour(secondView), second, kPageWaitMs);

    // A window made after the first page is made able to show one at once.
    auto later = MakeWindow(QStringLiteral("later"));
    later->show();
    QVERIFY(QTest::qWaitForWindowExposed(later.get(), kPageWaitMs));
    const QColor third(0x30, 0xb0, 0x50);
    WebView *thirdView = AddPage(later.get(), third);
    QVERIFY(thirdView);
    if (OnRealXServer()) {
        QCOMPARE(later->windowHandle()->surfaceType(), QSurface::RasterGLSurface);
        QTRY_COMPARE_WITH_TIMEOUT(ShownColour(thirdView), third, kPageWaitMs);
    }
}

// As the program starts: the graphics deferred before the application object.
int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    // On an X server the pages draw with OpenGL, as in the program (not the
    // tests' software scene graph, which the offscreen platform needs).
    if (qgetenv("QT_QPA_PLATFORM") == "xcb")
        qunsetenv("QT_QUICK_BACKEND");
    WebEngineGraphics::Defer();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    testkit::TestEnvironment::AfterApplication();
    int result = 0;
    {
        TestWebEngineGraphics tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    return testkit::TestEnvironment::Finish(result);
}

#include "tst_webenginegraphics.moc"

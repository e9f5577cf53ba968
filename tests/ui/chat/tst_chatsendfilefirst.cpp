// The chat window opened first through "Send file", as the program starts
// (the web engine's graphics made with the first page): the file dialog
// opens over the new window before its conversation's page is made, and the
// window still shows its page once the dialog is gone. On a real X server
// (ui_chat_chatsendfilefirst_xvfb) the pixels come back from the server and
// no drawing of the window fails; under the offscreen platform the same
// steps run without those checks.
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/kit/waits.h"
#include "tests/ui/chat/chatfixture.h"
#include "tests/ui/common/webenginetest.h"
#include "ui/chat/chatframe.h"
#include "ui/common/webenginegraphics.h"
#include "ui/common/webview.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMutex>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {

const QString kPeer = QStringLiteral("101");

bool OnRealXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

/// The messages Qt logged about drawing a window that cannot be drawn with OpenGL.
QMutex g_failuresLock;
QStringList g_failures;
QtMessageHandler g_previous = nullptr;

void RecordDrawingFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("makeCurrent"))) {
        QMutexLocker lock(&g_failuresLock);
        g_failures << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

QStringList DrawingFailures()
{
    QMutexLocker lock(&g_failuresLock);
    return g_failures;
}

/// The widget as the X server shows it.
QImage Shown(QWidget *widget)
{
    QWidget *top = widget->window();
    const QRect area(widget->mapTo(top, QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()->grabWindow(top->winId()).toImage().copy(area);
}

/// The pixels of text (dark grey to black) in the picture.
int DarkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() < 90 && colour.green() < 90 && colour.blue() < 90)
                ++dark;
        }
    }
    return dark;
}

/// The share of sampled pixels in which the server's picture of the widget
/// differs from what the widget draws (1 when the sizes differ).
double ShownDifference(QWidget *widget)
{
    const QImage shown = Shown(widget).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != drawn.size() || shown.isNull())
        return 1;
    int samples = 0;
    int different = 0;
    for (int y = 0; y < shown.height(); y += 3) {
        for (int x = 0; x < shown.width(); x += 3) {
            ++samples;
            if (shown.pixel(x, y) != drawn.pixel(x, y))
                ++different;
        }
    }
    return samples ? double(different) / samples : 1;
}

} // namespace

class TestChatSendFileFirst final : public QObject
{
    Q_OBJECT

private slots:
    void firstSendFileWindowShowsItsPage();
};

void TestChatSendFileFirst::firstSendFileWindowShowsItsPage()
{
    QVERIFY2(WebEngineGraphics::Pending(), "no page may have been made before this test");
    testkit::TestEnvironment::ClearSettings();
    logintest::FakeSrvResolver resolver;
    SrvResolver::setInstance(&resolver);
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start(chattest::DemoCompany()));
    sim.ConfigureClient();
    // No chat server: the engine's part is played by the test.
    SetSettingsValue(QStringLiteral("chat_server_port"), testkit::ProsodyServer::FreePort());
    chattest::ChatFixture chat;
    QVERIFY(chat.logIn());
    User *peer = chat.fx->server->FindUser(kPeer);
    QVERIFY(peer);
    // The colleague is on the desktop client: files may be sent.
    peer->SetJabberPresence(0, QString(), QStringLiteral("Tavelo"));
    g_previous = qInstallMessageHandler(RecordDrawingFailures);

    // "Send file" on the colleague in a fresh start: the conversation opens
    // as the engine reports it, and the file dialog comes over the window.
    ChatWindow &window = *chat.chat;
    window.resize(760, 560);
    bool asked = false;
    testkit::OnNextModal<QFileDialog>([&](QFileDialog *files) {
        asked = true;
        // The page of the new tab is made while the user looks for a file.
        ChatFrame *frame = window.FindChatFrame(kPeer);
        QVERIFY(frame);
        QTRY_VERIFY_WITH_TIMEOUT(frame->webView()->HasEngine(), 15000);
        files->reject();
    });
    window.SetSendFileExt(kPeer);
    window.newMessageSessionStarted(kPeer, true);
    QVERIFY(asked);
    ChatFrame *frame = window.FindChatFrame(kPeer);
    QVERIFY(frame);
    QVERIFY(window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(frame->IsPageReady(), 30000);
    QVERIFY(testkit::WaitDrawn(frame->webView()));
    // The page before the messages, as the server shows it.
    const QImage before = OnRealXServer() ? Shown(frame->webView()) : QImage();
    // The colleague writes while the window is open.
    window.messageReceived(kPeer, QStringLiteral("Got it, thanks! The figures follow."));
    QCOMPARE(chattest::WaitInPage(webtest::Page(frame->webView()),
                                  QStringLiteral("document.querySelectorAll('#Chat .text').length"), QStringLiteral("1")),
             QStringLiteral("1"));
    QVERIFY(testkit::WaitDrawn(frame->webView()));
    if (OnRealXServer()) {
        // The window can draw its page: its native window is OpenGL-capable,
        // the X server shows the page, and no drawing failed.
        QCOMPARE(window.windowHandle()->surfaceType(), QSurface::RasterGLSurface);
        QTRY_VERIFY_WITH_TIMEOUT(testkit::DistinctColours(Shown(frame->webView())) > 2, 15000);
        // The server shows the page as it is now, with the message.
        // (its dark text, which the light date line alone has not)
        const int plain = DarkPixels(before);
        QTRY_VERIFY2_WITH_TIMEOUT(DarkPixels(Shown(frame->webView())) > plain + 100,
                                  qPrintable(QStringLiteral("%1 dark pixels, %2 before the message")
                                                 .arg(DarkPixels(Shown(frame->webView())))
                                                 .arg(plain)),
                                  30000);
        QTRY_VERIFY2_WITH_TIMEOUT(ShownDifference(frame->webView()) < 0.01,
                                  qPrintable(QString::number(ShownDifference(frame->webView()))), 15000);
        // What the window draws and what the server shows, side by side in
        // the screenshot folder.
        QVERIFY(!testkit::SaveScreenshot(&window, QStringLiteral("chat-window-first-send-file")).isEmpty());
        const QString folder = qEnvironmentVariable("TAVELO_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        QGuiApplication::primaryScreen()->grabWindow(window.winId()).save(
            folder + QStringLiteral("/chat-window-first-send-file-shown.png"), "PNG");
        QVERIFY2(DrawingFailures().isEmpty(), qPrintable(DrawingFailures().join(QLatin1Char('\n'))));
    }
    qInstallMessageHandler(g_previous);
    window.hide();
    chat.fx->mainWindow->LogOut(true);
    resolver.Release();
}

// As the program starts: the graphics deferred before the application object.
namespace {
/// As the program starts: the web engine's graphics deferred before the
/// application object; on an X server the pages draw with OpenGL, as in the
/// program.
void StartAsTheProgram()
{
    if (qgetenv("QT_QPA_PLATFORM") == "xcb")
        qunsetenv("QT_QUICK_BACKEND");
    WebEngineGraphics::Defer();
}
} // namespace

TAVELO_TEST_MAIN_PREPARED(TestChatSendFileFirst, StartAsTheProgram())
#include "tst_chatsendfilefirst.moc"

// A screenshot of the chat window with a short conversation, after a login
// against the PBX simulator. Runs offscreen, and under an X server (Xvfb)
// with QT_QPA_PLATFORM=xcb; the file name carries the platform's name.
#include "core/base/globals.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/chatfixture.h"
#include "ui/chat/chatframe.h"
#include "tests/ui/common/webenginetest.h"
#include "ui/common/qtavelowebview.h"

// Qt
#include <QLabel>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTabWidget>

class TestChatScreenshot final : public QObject
{
    Q_OBJECT

private slots:
    void chatWindowWithAConversation();
};

void TestChatScreenshot::chatWindowWithAConversation()
{
    testkit::TestEnvironment::ClearSettings();
    logintest::FakeSrvResolver resolver;
    SrvResolver::setInstance(&resolver);
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start(chattest::DemoCompany()));
    sim.ConfigureClient();
    // No chat server: the conversation is fed to the window as the engine would.
    SetSettingsValue(QStringLiteral("chat_server_port"), testkit::ProsodyServer::FreePort());
    chattest::ChatFixture chat;
    QVERIFY(chat.logIn());

    ChatWindow &window = *chat.chat;
    window.resize(760, 560);
    window.messageReceived(QStringLiteral("101"), QStringLiteral("Hi! Are we still on for the 3 pm call? :-)"));
    QTRY_VERIFY_WITH_TIMEOUT(window.FindChatFrame(QStringLiteral("101")), 5000);
    ChatFrame *frame = window.FindChatFrame(QStringLiteral("101"));
    QTRY_VERIFY_WITH_TIMEOUT(frame->IsPageReady(), 10000);
    window.messageReceived(QStringLiteral("101"), QStringLiteral("The agenda is on www.example.com/agenda"));
    frame->AppendMessage(QStringLiteral("Yes, see you then."), 1, QString(), false);
    frame->AppendMessage(QStringLiteral("I'll bring the figures."), 1, QString(), false);
    // Zoë is typing: the typing mark shows under the conversation.
    window.handleChatState(QStringLiteral("101"), 2);
    const auto *typing = frame->findChild<QLabel *>(QStringLiteral("lblTyping"));
    QVERIFY(typing && !typing->pixmap(Qt::ReturnByValue).isNull());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(typing->isVisible());
    QCOMPARE(chattest::WaitInPage(webtest::Page(frame->webView()),
                                  QStringLiteral("document.querySelectorAll('#Chat .text').length"), QStringLiteral("4")),
             QStringLiteral("4"));
    // The page has drawn them.
    QVERIFY(testkit::WaitDrawn(frame->webView()));

    const QString path = testkit::SaveScreenshot(&window, QStringLiteral("chat-window-") + QGuiApplication::platformName());
    QVERIFY(!path.isEmpty());
    const QImage image(path);
    QVERIFY(!image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 2);
    window.hide();
    chat.fx->mainWindow->LogOut(true);
    resolver.Release();
}

TAVELO_TEST_MAIN(TestChatScreenshot)

#include "tst_chatscreenshot.moc"

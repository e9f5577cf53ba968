/*
 * Tests the local HTTP listener that receives the browser's redirect after consent, and the way it
 * closes the permissions window through ContactManager. One test feeds it single requests and
 * compares the code, the scopes, the verdict and the exact page sent back. Another opens the
 * window through LoopPrompt, whose nested event loop lets window, listener and test socket run in
 * one thread. The listener is constructed without a reference to the store, yet its close request
 * arrives there.
 */
#include "core/contacts/contactmanager.h"
#include "core/contacts/googleoauthhttpserver.h"
#include "core/contacts/googlepermissionsprompt.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

/// The permissions window: a nested loop until closed.
class LoopPrompt final : public GooglePermissionsPrompt
{
public:
    void Exec(const QUrl &url) override
    {
        urls.append(url);
        QEventLoop loop;
        m_loop = &loop;
        // The zero timer delays the callback until loop.exec() is running, so that a Close() from
        // inside it can end the loop. Without a callback the window just waits for Close().
        if (onShown)
            QTimer::singleShot(0, &loop, onShown);
        loop.exec();
        m_loop = nullptr;
    }
    void Close() override
    {
        // Counts calls made without a window too, so a surplus close request can't go unnoticed.
        ++closes;
        if (m_loop)
            m_loop->quit();
    }
    bool IsShown() const { return m_loop; }

    QList<QUrl> urls;
    int closes = 0;
    /// Runs in the window's modal loop.
    std::function<void()> onShown;

private:
    // Non-null only while Exec() runs, which is what IsShown() reports.
    QEventLoop *m_loop = nullptr;
};

/// Sends one request to the listener (served by this thread's event loop)
/// and returns what it answered.
QByteArray Request(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    // The socket is a local, so these connections end with it and the references don't outlive the
    // call.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The listener keeps the connection open: read until the page is complete.
    QElapsedTimer timer;
    timer.start();
    // Both pages end with these tags. qWait() runs the event loop, without which the listener in
    // this thread could not answer; after the time limit the partial answer is returned and the
    // caller's check fails.
    while (!answer.endsWith("</div></div>") && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(5);
    return answer;
}

// The scope that makes a grant count; the rows place it in the middle or last, leave it out or
// lengthen it.
const QByteArray kContacts = "https://www.googleapis.com/auth/contacts";

} // namespace

class TestGoogleOAuthHttpServer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void redirects_data();
    void redirects();
    void firstCodeStaysAndOneCloseRequest();
    void twoListenersGetTwoPorts();

private:
    std::unique_ptr<ContactManager> m_store;
    LoopPrompt m_prompt;
};

void TestGoogleOAuthHttpServer::init()
{
    m_store = std::make_unique<ContactManager>();
    m_store->SetPermissionsPrompt(&m_prompt);
    m_prompt.urls.clear();
    m_prompt.closes = 0;
    // An old callback refers to locals of a test that has ended.
    m_prompt.onShown = nullptr;
}

void TestGoogleOAuthHttpServer::cleanup()
{
    m_store.reset();
}

// Code and scopes are what the listener should hold afterwards. A valid redirect without the
// contacts scope still stores both, and only the verdict is false.
void TestGoogleOAuthHttpServer::redirects_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("scopes");
    QTest::addColumn<bool>("granted");
    QTest::newRow("consent with further parameters")
        << "/?state=s-1&code=4%2F0Ab_x-y&scope=email%20" + kContacts.toPercentEncoding() + "%20openid&authuser=0&prompt=consent"
        << "4/0Ab_x-y" << QString::fromLatin1("email " + kContacts + " openid") << true;
    QTest::newRow("blanks as plus, contacts last")
        << "/?code=c2&scope=openid+" + kContacts + "&state=s-1" << "c2" << QString::fromLatin1("openid " + kContacts) << true;
    QTest::newRow("without the contacts scope")
        << QByteArray("/?state=s-1&code=c3&scope=openid+email") << "c3" << "openid email" << false;
    // This scope begins with the contacts scope, so a plain substring search would wrongly grant
    // it.
    QTest::newRow("longer scope name is not the contacts scope")
        << "/?state=s-1&code=c4&scope=" + kContacts + ".readonly" << "c4" << QString::fromLatin1(kContacts + ".readonly") << false;
    // With a wrong or missing state nothing is taken over, even though code and scope look right.
    QTest::newRow("wrong state") << "/?state=other&code=c5&scope=" + kContacts << "" << "" << false;
    QTest::newRow("no state") << "/?code=c6&scope=" + kContacts << "" << "" << false;
    QTest::newRow("refused") << QByteArray("/?error=access_denied&state=s-1") << "" << "" << false;
    // The word error voids the redirect even as the value of an unrelated parameter.
    QTest::newRow("error anywhere") << "/?state=s-1&code=c7&scope=" + kContacts + "&note=error" << "" << "" << false;
}

void TestGoogleOAuthHttpServer::redirects()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, code);
    QFETCH(QString, scopes);
    QFETCH(bool, granted);
    GoogleOAuthHttpServer listener;
    QVERIFY(listener.startListening());
    // A repeated call on a listener that is already listening must succeed as well.
    QVERIFY(listener.startListening());
    // Bound to the loopback address, so other machines can't reach it.
    QCOMPARE(listener.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    // Set before the request, because the state is compared with it.
    listener.setExpectedState(QStringLiteral("s-1"));

    const QByteArray answer =
        Request(listener.serverPort(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n");
    QCOMPARE(listener.receivedCode(), code);
    QCOMPARE(listener.grantedScopes(), scopes);
    QCOMPARE(listener.doesTokenContainContactsScope(), granted);
    const QByteArray page = granted ? "<div style='font-size: 26px;'>Authorisation successful!</div><br><div>You may "
                                      "now close this tab and go back to Vantory.</div></div>"
                                    : "<div style='font-size: 26px;'>Contacts permissions not granted!</div><br>"
                                      "<div>Google contacts could not be synced.</div></div>";
    // The reply has no length header, which is why Request() looks for the closing tags.
    QCOMPARE(answer, "HTTP/1.1 200 OK\r\nOK\r\n\r\n<div style='display: flex; flex-direction: column; justify-content: "
                     "center; align-items: center; width: 100%; height: 100%;'>" + page);
}

void TestGoogleOAuthHttpServer::firstCodeStaysAndOneCloseRequest()
{
    GoogleOAuthHttpServer listener;
    QVERIFY(listener.startListening());
    listener.setExpectedState(QStringLiteral("s-2"));
    QSignalSpy closed(m_store.get(), &ContactManager::googlePermissionsDialogClosed);
    const quint16 port = listener.serverPort();

    // Runs inside showGooglePermissionsWindow(), which doesn't return until the listener's close
    // request ends the loop.
    m_prompt.onShown = [&] {
        // A second consent request while the window is shown is dropped.
        m_store->showGooglePermissionsWindow(QUrl(QStringLiteral("https://consent.test/second")));
        QCOMPARE(m_prompt.urls.size(), 1);
        QVERIFY(Request(port, "GET /?state=s-2&code=first&scope=" + kContacts + " HTTP/1.1\r\n\r\n").contains("successful"));
        // The close request may come after the page, so it is waited for.
        QTRY_COMPARE(m_prompt.closes, 1);
    };
    m_store->showGooglePermissionsWindow(QUrl(QStringLiteral("https://consent.test/")));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(m_prompt.closes, 1);

    // The browser's icon request and a reload get the page again and change nothing.
    bool stillShown = false;
    m_prompt.onShown = [&] {
        QVERIFY(Request(port, "GET /favicon.ico HTTP/1.1\r\n\r\n").contains("successful"));
        QVERIFY(Request(port, "GET /?state=s-2&code=second&scope=openid HTTP/1.1\r\n\r\n").contains("successful"));
        QTest::qWait(100);
        // After the pause a late second close request would have shown up in the count or ended
        // the loop.
        stillShown = m_prompt.IsShown() && m_prompt.closes == 1;
        // The listener asks for closing just once, so the test has to end this window itself.
        m_store->closeGooglePermissionsDialog();
    };
    m_store->showGooglePermissionsWindow(QUrl(QStringLiteral("https://consent.test/")));
    QVERIFY(stillShown);
    QCOMPARE(closed.count(), 2);
    // The reload carried the right state and another code, yet the first code stays.
    QCOMPARE(listener.receivedCode(), QStringLiteral("first"));
    // The two windows opened by the test; the dropped request was not shown later either.
    QCOMPARE(m_prompt.urls.size(), 2);
}

// Each listener needs a port of its own, so that two consents can wait at the same time with
// different redirect addresses.
void TestGoogleOAuthHttpServer::twoListenersGetTwoPorts()
{
    GoogleOAuthHttpServer first;
    GoogleOAuthHttpServer second;
    QVERIFY(first.startListening());
    QVERIFY(second.startListening());
    QVERIFY(first.serverPort() != 0);
    QVERIFY(first.serverPort() != second.serverPort());
}

TAVELO_TEST_MAIN(TestGoogleOAuthHttpServer)
#include "tst_googleoauthhttpserver.moc"

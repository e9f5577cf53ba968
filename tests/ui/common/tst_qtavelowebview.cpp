/*
 * Drives a real QTaveloWebView with pages written to disk, qrc resources and a loopback HTTPS
 * server, and checks where navigations, clicks, certificate errors and menu actions end up. init()
 * builds a fresh profile, view and RecordingLauncher for each test, and cleanup() takes them down,
 * so launches recorded by one test do not count in the next. A typical test writes a page with
 * WritePage(), loads it through LoadAndWait(), triggers something, then compares the view's URL or
 * title and the launcher's calls. The policy table is tested without loading anything, through the
 * static QTaveloWebPage::Decide(). setOSCFlag() puts a view into portal mode, so tests call it
 * after their checks of the ordinary mode.
 */
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/qtavelowebpage.h"
#include "ui/common/qtavelowebview.h"

// Qt
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QWebChannel>
#include <QWebEngineProfile>

#include <functional>
#include <memory>

// Lets QFETCH and addColumn carry the enum in a QVariant. The macro has to stand at global scope,
// so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(QTaveloWebPage::Navigation)

namespace {

using Navigation = QTaveloWebPage::Navigation;

// The native object a page reaches over the channel, with a property the
// page can follow.
class Bridge final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    // Grows in order of arrival. Tests compare the whole list or its size, so a repeated or extra
    // report fails them too.
    QStringList reports;

    QString label() const { return m_label; }
    // Emits even when the label is unchanged. The channel takes the signal as its cue to send the
    // new value to the page, so the member is assigned first.
    void setLabel(const QString &label)
    {
        m_label = label;
        emit labelChanged();
    }

public slots:
    // The page gets the return value through the callback it passes as the last argument. The
    // prefix proves the answer was made here: "ping" comes back as "pong:ping".
    QString echo(const QString &text) { return QStringLiteral("pong:") + text; }
    void report(const QString &text) { reports.append(text); }

signals:
    void labelChanged();

private:
    QString m_label = QStringLiteral("first");
};

// An HTTPS server on 127.0.0.1 with a certificate of the test CA, which the
// web engine does not trust.
class UntrustedHttpsServer final : public QTcpServer
{
public:
    // Counted before the TLS handshake, so a client that rejects the certificate still shows up
    // here.
    int connections = 0;

    // Returns false when the folder is unknown, a file cannot be opened, its content does not
    // parse, or no port can be bound. Port 0 lets the system pick a free one, so callers must ask
    // serverPort() afterwards.
    bool Start()
    {
        const QString folder = testkit::PbxSimulator::CertificateFolder();
        QFile certFile(folder + QStringLiteral("/server.crt"));
        QFile keyFile(folder + QStringLiteral("/server.key"));
        if (folder.isEmpty() || !certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        // Content that does not parse gives a null certificate or key, not an error, hence the
        // isNull() checks before listening.
        m_certificate = QSslCertificate(&certFile, QSsl::Pem);
        m_key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        return !m_certificate.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost, 0);
    }

protected:
    // Takes each connection over itself and queues nothing as pending. From here on the socket is
    // driven by its own signals, and as a child of the server it goes with it at the latest.
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto *socket = new QSslSocket(this);
        // The disconnected signal that normally frees the socket is not connected yet, so a socket
        // that cannot adopt the descriptor is deleted here.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key must be in place before startServerEncryption(), because the
        // handshake presents them.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Fires for decrypted data, so a client that breaks off over the certificate never
        // receives the page. The title "bad" in the view therefore means the certificate was
        // accepted.
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            socket->readAll();
            const QByteArray body("<html><title>bad</title></html>");
            // The same page answers whatever path was asked for. The length is taken from the
            // body, 31 bytes here, so the client knows when the page is complete.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Closes only after the pending bytes are written, so the response is not cut off.
            socket->disconnectFromHost();
        });
        // The signal comes from within the socket's own code, so deletion waits for the event
        // loop.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// Catches the desktop hand-offs of one URL scheme that bypass the launcher.
class SchemeCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds the handler by its name "open", so this has to stay a slot taking one
    // QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

// A page with one big link in its top-left corner, for real mouse clicks.
QByteArray ClickablePage(const QString &href)
{
    // Without a body margin and with absolute placement the link covers 200x100 pixels from the
    // page's origin, so a click at (50, 50) hits it. The address goes into the attribute as given
    // and must hold no double quote.
    return QByteArrayLiteral("<!DOCTYPE html><html><head><title>click</title></head><body style=\"margin:0\">"
                             "<a id=\"link\" href=\"")
        + href.toUtf8()
        + QByteArrayLiteral("\" style=\"position:absolute;left:0;top:0;width:200px;height:100px;display:block\">"
                            "link</a></body></html>");
}

// Writes a page into the test's folder and returns its file URL.
QUrl WritePage(const QString &name, const QByteArray &html)
{
    // Made at the first call and shared by all tests of the run. A name used again replaces the
    // earlier page, as each row of linkClicks() does with links.html.
    static const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("pages"));
    QFile file(folder + QLatin1Char('/') + name);
    // A file that cannot be opened or is written short gives an empty URL. On success the file is
    // closed on return, before the caller loads it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html) != html.size())
        return QUrl();
    return QUrl::fromLocalFile(file.fileName());
}

// A page with one link of the given address.
QByteArray LinkPage(const QString &href)
{
    // ClickLink() looks the link up by the id "link", so the two must agree.
    return QByteArrayLiteral("<!DOCTYPE html><html><head><title>links</title></head><body>"
                             "<a id=\"link\" href=\"")
        + href.toUtf8() + QByteArrayLiteral("\">the link</a></body></html>");
}

/// Loads and waits for a load that ends as expected. A navigation the page
/// refused before (a link handed to the desktop) may still report its end
/// late, as a failed load: such an end is not this load's.
bool LoadAndWait(QTaveloWebView &view, const std::function<void()> &load, bool expectedOk = true)
{
    // The spy is set up before load() so that an end reported during the call itself is not
    // missed.
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    load();
    // One limit for the whole wait, however many ends arrive. Each wait gets only what is left,
    // and at least 1 ms should the time run out between the check and the call.
    QDeadlineTimer deadline(60000);
    int seen = 0;
    while (!deadline.hasExpired()) {
        // Waits only when each recorded end has been looked at, since several may arrive during
        // one wait.
        if (finished.count() == seen && !finished.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        // Ends of the other outcome are passed over. With true expected, a late false from a
        // refused link moves seen to 1 and the loop waits again; the true that follows ends it.
        for (; seen < finished.count(); ++seen) {
            if (finished.at(seen).first().toBool() == expectedOk)
                return true;
        }
    }
    return false;
}

void ClickLink(QTaveloWebView &view)
{
    // The script runs asynchronously in the page, so the click has not happened yet on return and
    // callers must wait for its effect. It is a click made by script; realClicks() covers the
    // mouse.
    view.page()->runJavaScript(QStringLiteral("document.getElementById('link').click();"));
}

QString LogText()
{
    // Read afresh on each call, so lines added since the last one are included. A log that cannot
    // be opened reads as empty, which makes a contains() check fail.
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() once, and init()
// and cleanup() around each test and each of its data rows. A slot ending in _data supplies the
// rows of the test it is named after.
class TestQTaveloWebView final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void navigationPolicy_data();
    void navigationPolicy();

    void loadsFileAndQrc();
    void webChannelRoundTrip();
    void webChannelIdleWithoutTimer();
    void linkClicks_data();
    void linkClicks();
    void portalModeNavigatesInside();
    void realClicks();
    void certificateErrorsAreRefused();
    void authorityTheProgramTrustsIsAccepted();
    void contextMenu();

private:
    // Declared before the view: members are destroyed in reverse order, so the view and its page
    // go first even without cleanup().
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QTaveloWebView> m_view;
    // Lives from the end of init() to the start of cleanup(); its calls() list is how tests see
    // what went to the desktop.
    std::unique_ptr<testkit::RecordingLauncher> m_launcher;
};

void TestQTaveloWebView::initTestCase()
{
    qRegisterMetaType<QTaveloWebPage::Navigation>();
}

void TestQTaveloWebView::init()
{
    // Off the record: nothing of the engine's profile is written to disk.
    m_profile = std::make_unique<QWebEngineProfile>();
    QVERIFY(m_profile->isOffTheRecord());
    m_view = std::make_unique<QTaveloWebView>(nullptr, m_profile.get());
    // At 400x300 the whole 200x100 link of a ClickablePage() is in view.
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_launcher = std::make_unique<testkit::RecordingLauncher>();
}

// Runs after a failed test as well, so a check that returns early leaves no view or launcher
// behind.
void TestQTaveloWebView::cleanup()
{
    m_launcher.reset();
    // The page goes before its profile.
    m_view.reset();
    m_profile.reset();
}

void TestQTaveloWebView::navigationPolicy_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QTaveloWebPage::Navigation>("expected");

    // The column holds the navigation type as an int; navigationPolicy() casts it back to the
    // enum.
    const int link = QWebEnginePage::NavigationTypeLinkClicked;
    QTest::newRow("https link") << QUrl("https://example.com/a") << link << true << false << Navigation::OpenExternally;
    QTest::newRow("http link") << QUrl("http://example.com/a") << link << true << false << Navigation::OpenExternally;
    // Differs from the first row only in the frame: a web link in a sub-frame loads in place,
    // while a file link is refused in either frame.
    QTest::newRow("https link in a sub-frame") << QUrl("https://example.com/a") << link << false << false
                                               << Navigation::Accept;
    QTest::newRow("qrc link") << QUrl("qrc:/web/grid/gridview.html") << link << true << false << Navigation::Accept;
    QTest::newRow("file link") << QUrl("file:///etc/passwd") << link << true << false << Navigation::Refuse;
    QTest::newRow("file link in a sub-frame") << QUrl("file:///bin/sh") << link << false << false
                                              << Navigation::Refuse;
    QTest::newRow("javascript link") << QUrl("javascript:alert(1)") << link << true << false << Navigation::Refuse;
    QTest::newRow("mailto link") << QUrl("mailto:ann@example.com") << link << true << false << Navigation::Refuse;
    QTest::newRow("custom scheme") << QUrl("vnc://10.0.0.1") << link << true << false << Navigation::Refuse;
    // What counts is the scheme, not the file name at the end: smb is neither a web scheme nor
    // qrc.
    QTest::newRow("application path") << QUrl("smb://host/share/app.desktop") << link << true << false
                                      << Navigation::Refuse;
    // What is not a link click keeps the page's own way.
    QTest::newRow("typed file load") << QUrl("file:///tmp/chat.html") << int(QWebEnginePage::NavigationTypeTyped)
                                     << true << false << Navigation::Accept;
    QTest::newRow("redirect") << QUrl("https://example.com/b") << int(QWebEnginePage::NavigationTypeRedirect) << true
                              << false << Navigation::Accept;
    QTest::newRow("form submission") << QUrl("https://example.com/f")
                                     << int(QWebEnginePage::NavigationTypeFormSubmitted) << true << false
                                     << Navigation::Accept;
    QTest::newRow("reload") << QUrl("qrc:/web/a.html") << int(QWebEnginePage::NavigationTypeReload) << true << false
                            << Navigation::Accept;
    // The portal navigates freely.
    QTest::newRow("portal: https link") << QUrl("https://pbx.example.com/x") << link << true << true
                                        << Navigation::Accept;
    // The same address is refused above without the portal flag. Accept means only that the policy
    // does not step in; realClicks() checks that nothing reaches the desktop.
    QTest::newRow("portal: custom scheme") << QUrl("vnc://10.0.0.1") << link << true << true << Navigation::Accept;
}

void TestQTaveloWebView::navigationPolicy()
{
    QFETCH(QUrl, url);
    QFETCH(int, type);
    QFETCH(bool, mainFrame);
    QFETCH(bool, portal);
    QFETCH(QTaveloWebPage::Navigation, expected);
    QCOMPARE(QTaveloWebPage::Decide(url, static_cast<QWebEnginePage::NavigationType>(type), mainFrame, portal),
             expected);
}

void TestQTaveloWebView::loadsFileAndQrc()
{
    const QUrl page = WritePage(QStringLiteral("plain.html"),
                                "<!DOCTYPE html><html><head><title>plain page</title></head><body>x</body></html>");
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(page.toString()); }));
    QCOMPARE(m_view->title(), QStringLiteral("plain page"));
    // The URL must match exactly, so a load that ended elsewhere does not pass.
    QCOMPARE(m_view->url(), page);

    // The script is loaded as a document of its own, so only the end of the load and the URL are
    // checked, no title.
    const QString script = QStringLiteral("qrc:///qtwebchannel/qwebchannel.js");
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(script); }));
    QCOMPARE(m_view->url(), QUrl(script));
}

void TestQTaveloWebView::webChannelRoundTrip()
{
    // The engine provides qt.webChannelTransport once the page has a channel. The page calls
    // echo('ping') and hands the reply to report(), so one entry in reports proves both
    // directions. The name under channel.objects must match the one given to LoadWithObject().
    const QUrl page = WritePage(
        QStringLiteral("channel.html"),
        "<!DOCTYPE html><html><head><title>channel</title>"
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>"
        "<script>"
        "document.addEventListener('DOMContentLoaded', function() {"
        "  new QWebChannel(qt.webChannelTransport, function(channel) {"
        "    var bridge = channel.objects.Bridge;"
        "    bridge.echo('ping', function(reply) { bridge.report(reply); });"
        "  });"
        "});"
        "</script></head><body></body></html>");
    Bridge bridge;
    m_view->LoadWithObject(page.toString(), QStringLiteral("Bridge"), &bridge);
    // Registration must be done by the time LoadWithObject() returns, so this is checked without
    // waiting.
    QCOMPARE(m_view->channel()->registeredObjects().value(QStringLiteral("Bridge")), &bridge);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports, QStringList{QStringLiteral("pong:ping")}, 20000);
}

void TestQTaveloWebView::webChannelIdleWithoutTimer()
{
    // Qt 5's channel ran a 50 ms timer for as long as an idle page lived.
    // Here, once the page's script is idle, no timer of the channel runs; a
    // property that changes still reaches the page, and afterwards the
    // channel is quiet again. The page reports from a task of its own, which
    // runs after its script has sent the channel its idle message.
    QObject *publisher = nullptr;
    // The publisher is an internal class of Qt WebChannel, so it is found among the channel's
    // children by class name. Should a Qt version name or place it otherwise, the QVERIFY below
    // fails instead of the timer checks passing for nothing.
    for (QObject *child : m_view->channel()->children()) {
        if (qstrcmp(child->metaObject()->className(), "QMetaObjectPublisher") == 0)
            publisher = child;
    }
    QVERIFY(publisher);
    // The label is read inside the signal handler and reported from the later task, so the report
    // carries the value that came with that change.
    const QUrl page = WritePage(
        QStringLiteral("idle.html"),
        "<!DOCTYPE html><html><head><title>idle</title>"
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>"
        "<script>"
        "document.addEventListener('DOMContentLoaded', function() {"
        "  new QWebChannel(qt.webChannelTransport, function(channel) {"
        "    var bridge = channel.objects.Bridge;"
        "    bridge.labelChanged.connect(function() {"
        "      var label = bridge.label;"
        "      setTimeout(function() { bridge.report('label:' + label); }, 0);"
        "    });"
        "    setTimeout(function() { bridge.report('ready:' + bridge.label); }, 0);"
        "  });"
        "});"
        "</script></head><body></body></html>");
    Bridge bridge;
    m_view->LoadWithObject(page.toString(), QStringLiteral("Bridge"), &bridge);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports, QStringList{QStringLiteral("ready:first")}, 20000);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // An empty list means the publisher has no timer running in this thread. It is polled, because
    // a timer may still be running when the report arrives.
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher->registeredTimers(publisher).isEmpty(), 10000);

    bridge.setLabel(QStringLiteral("second"));
    // The extra parentheses keep the comma in the braces from splitting the macro's argument.
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports, (QStringList{QStringLiteral("ready:first"), QStringLiteral("label:second")}),
                              20000);
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher->registeredTimers(publisher).isEmpty(), 10000);
    // A second change after the quiet spell shows that the channel wakes up again, not just once.
    bridge.setLabel(QStringLiteral("third"));
    QTRY_COMPARE_WITH_TIMEOUT(bridge.reports.size(), 3, 20000);
    QCOMPARE(bridge.reports.last(), QStringLiteral("label:third"));
}

void TestQTaveloWebView::linkClicks_data()
{
    // The two flags exclude each other. With both false, the click must have no effect at all,
    // neither a launch nor a navigation.
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("openedExternally");
    QTest::addColumn<bool>("navigatesInside");

    // Loopback addresses only: a refused link must not reach any network.
    QTest::newRow("https") << "https://127.0.0.1:9/page" << true << false;
    QTest::newRow("http") << "http://127.0.0.1:9/page" << true << false;
    QTest::newRow("custom scheme") << "tavelo-test:open" << false << false;
    QTest::newRow("file") << "file:///etc/hostname" << false << false;
    QTest::newRow("qrc") << "qrc:///qtwebchannel/qwebchannel.js" << false << true;
}

void TestQTaveloWebView::linkClicks()
{
    QFETCH(QString, href);
    QFETCH(bool, openedExternally);
    QFETCH(bool, navigatesInside);

    const QUrl page = WritePage(QStringLiteral("links.html"), LinkPage(href));
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(page.toString()); }));
    // Set up after the page has loaded, so the load's own URL change is not counted.
    QSignalSpy urlChanged(m_view.get(), &QWebEngineView::urlChanged);

    ClickLink(*m_view);
    if (openedExternally) {
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher->calls().size(), 1, 10000);
        QCOMPARE(m_launcher->calls().first().kind, QStringLiteral("url"));
        QCOMPARE(m_launcher->calls().first().url, QUrl(href));
    } else if (navigatesInside) {
        // Only the qrc row gets here; the click is asynchronous, so the new URL is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), QUrl(href), 10000);
    }
    // Give a wrong navigation time to happen.
    QTest::qWait(500);
    // The URL alone would miss a view that left and came back; the count of changes catches that.
    if (!navigatesInside) {
        QCOMPARE(m_view->url(), page);
        QCOMPARE(urlChanged.count(), 0);
    }
    // Checked after the pause, so a second launch of the same link, or one for a refused link, is
    // caught.
    QCOMPARE(m_launcher->calls().size(), openedExternally ? 1 : 0);
}

void TestQTaveloWebView::portalModeNavigatesInside()
{
    // Set before the load, so the page is already in portal mode when the link is clicked.
    m_view->setOSCFlag();
    QVERIFY(m_view->taveloPage()->IsPortalMode());
    const QString href = QStringLiteral("https://127.0.0.1:9/portal");
    const QUrl page = WritePage(QStringLiteral("portal.html"), LinkPage(href));
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(page.toString()); }));

    ClickLink(*m_view);
    // Only the URL is awaited, not a successful load, since the test runs no server at that
    // address.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), QUrl(href), 10000);
    QVERIFY(m_launcher->calls().isEmpty());
}

void TestQTaveloWebView::realClicks()
{
    // A user's click on a web link goes to the desktop and leaves the page.
    const QString web = QStringLiteral("https://127.0.0.1:9/clicked");
    const QUrl webPage = WritePage(QStringLiteral("click-web.html"), ClickablePage(web));
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(webPage.toString()); }));
    // The engine draws into a child widget that also takes the input, and the view names it as its
    // focus proxy. A click sent to the view itself would not reach the page.
    QWidget *surface = m_view->focusProxy();
    QVERIFY(surface);
    QTRY_VERIFY_WITH_TIMEOUT(surface->isVisible(), 5000);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTRY_COMPARE_WITH_TIMEOUT(m_launcher->calls().size(), 1, 10000);
    QCOMPARE(m_launcher->calls().first().url, QUrl(web));
    QCOMPARE(m_view->url(), webPage);

    // Even the portal hands no unknown scheme to the desktop.
    SchemeCatcher catcher;
    // While the handler is set, any URL of this scheme passed to QDesktopServices lands in the
    // catcher instead of the real desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("tavelo-test"), &catcher, "open");
    m_view->setOSCFlag();
    const QUrl customPage =
        WritePage(QStringLiteral("click-custom.html"), ClickablePage(QStringLiteral("tavelo-test:run")));
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(customPage.toString()); }));
    // The proxy is asked for again, as the engine may have changed its widget with the new page.
    QTest::mouseClick(m_view->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // Nothing to wait for: the engine itself drops the link. Whatever the
    // desktop would be handed comes within this time.
    QTest::qWait(1500);
    // Unset before the checks: a failing QVERIFY returns at once and would leave the handler
    // pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("tavelo-test"));
    QVERIFY(catcher.urls.isEmpty());
    // The one call is the web link from the first half; the custom scheme added none.
    QCOMPARE(m_launcher->calls().size(), 1);
}

void TestQTaveloWebView::certificateErrorsAreRefused()
{
    UntrustedHttpsServer server;
    QVERIFY(server.Start());
    const QString address = QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort());
    // Here the expected end is a failed load, hence the false.
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(address); }, false));
    // Shows that the engine did reach the server, so the load did not fail for want of a
    // connection.
    QVERIFY(server.connections > 0);
    QVERIFY(m_view->title() != QStringLiteral("bad"));
    // The port tells this server's entry from others, and the slash after it keeps a longer port
    // number from matching.
    QVERIFY(LogText().contains(QStringLiteral("Web page: certificate error for https://127.0.0.1:%1/")
                                   .arg(server.serverPort())));
}

void TestQTaveloWebView::authorityTheProgramTrustsIsAccepted()
{
    // The test CA as an extra authority of the program (tlstrust.h): the
    // engine's own store does not know it, the program's verification does.
    UntrustedHttpsServer server;
    QVERIFY(server.Start());
    // Set before the load that needs it. init() and cleanup() do not put it back, so
    // certificateErrorsAreRefused(), which needs the authority unknown, has to run earlier, as the
    // slot order ensures.
    SetSettingsValue(QStringLiteral("extra_ca_certificates"),
                     testkit::PbxSimulator::CertificateFolder() + QStringLiteral("/ca.crt"));
    const QString address = QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort());
    QVERIFY(LoadAndWait(*m_view, [&] { m_view->loadUrl(address); }));
    // The title may arrive after the load has ended, so it is polled for. The server's "bad" page
    // showing up is the success here.
    QTRY_COMPARE(m_view->title(), QStringLiteral("bad"));

    // The chain must fit the host: a certificate of the authority for another name is refused.
    const QList<QSslCertificate> chain =
        QSslCertificate::fromPath(testkit::PbxSimulator::CertificateFolder() + QStringLiteral("/server.crt"));
    // The same chain passes for localhost and fails for another host, so only the name decides. An
    // empty chain vouches for nothing, even for a fitting host.
    QVERIFY(QTaveloWebPage::IsTrustedByProgram(chain, QStringLiteral("localhost")));
    QVERIFY(!QTaveloWebPage::IsTrustedByProgram(chain, QStringLiteral("pbx.example.com")));
    QVERIFY(!QTaveloWebPage::IsTrustedByProgram({}, QStringLiteral("localhost")));
}

void TestQTaveloWebView::contextMenu()
{
    // Reads the menu as it stands at each call, so it must be called after the BuildContextMenu()
    // under test.
    const auto texts = [this] {
        QStringList result;
        for (QAction *action : m_view->ContextMenu()->actions())
            result.append(action->text());
        return result;
    };
    // The expected texts come from the engine's own actions, so the comparison does not depend on
    // their wording or language.
    const QString copyLink = m_view->page()->action(QWebEnginePage::CopyLinkToClipboard)->text();
    const QString copy = m_view->page()->action(QWebEnginePage::Copy)->text();

    // Empty space without a selection: no menu.
    QVERIFY(!m_view->BuildContextMenu(QUrl(), QString()));
    // A false result must leave the menu empty too, not filled with entries of an earlier build.
    QVERIFY(m_view->ContextMenu()->actions().isEmpty());

    // A selection: only the copy action.
    QVERIFY(m_view->BuildContextMenu(QUrl(), QStringLiteral("some text")));
    QCOMPARE(texts(), QStringList{copy});

    // A web link: copy link and "Open Link", which opens it through the desktop.
    const QUrl link(QStringLiteral("https://127.0.0.1:9/page"));
    QVERIFY(m_view->BuildContextMenu(link, QString()));
    QCOMPARE(texts(), (QStringList{copyLink, QStringLiteral("Open Link")}));
    // "Open Link" is the last of the two entries compared above.
    QAction *open = m_view->ContextMenu()->actions().last();
    QVERIFY(open->isEnabled());
    open->trigger();
    // The launch happens within trigger(), so no waiting is needed.
    QCOMPARE(m_launcher->calls().size(), 1);
    QCOMPARE(m_launcher->calls().first().url, link);

    // Another scheme: nothing to hand to the desktop.
    QVERIFY(m_view->BuildContextMenu(QUrl(QStringLiteral("file:///etc/hostname")), QString()));
    // Fetched again, because the rebuild replaces the entries and the old pointer must not be used
    // any more.
    open = m_view->ContextMenu()->actions().last();
    QVERIFY(!open->isEnabled());
    // Triggering a disabled action does nothing, so the count stays at the 1 from the web link.
    open->trigger();
    QCOMPARE(m_launcher->calls().size(), 1);

    // Rebuilt each time, not added to.
    QVERIFY(m_view->BuildContextMenu(link, QString()));
    // Two entries again after several builds; entries piling up would give more.
    QCOMPARE(m_view->ContextMenu()->actions().size(), 2);

    // The portal shows no menu at all.
    m_view->setOSCFlag();
    // Link and selection are both given, and each alone would give a menu in the ordinary mode, so
    // the false comes from portal mode.
    QVERIFY(!m_view->BuildContextMenu(link, QStringLiteral("text")));
    QVERIFY(m_view->ContextMenu()->actions().isEmpty());
}

// The moc include after this line supplies the meta-object code of the Q_OBJECT classes defined in
// this source file, so it has to follow their definitions.
TAVELO_TEST_MAIN(TestQTaveloWebView)
#include "tst_qtavelowebview.moc"

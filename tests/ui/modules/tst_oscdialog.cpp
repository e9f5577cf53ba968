// The self-care portal window of a client logged in to the PBX simulator,
// against a local HTTPS portal with the test CA: the first page of the
// portal gets the account's e-mail address and password in its log-in form
// (also values with quotes, backslashes and line breaks), a first page on
// another origin gets nothing, each new window logs in again, downloads are
// saved where the user says (one that fails is told as failed, not as
// completed), and log-out closes the window. As in the program, the web
// engine's graphics wait for the first page of the run: the first window's
// native window, made before them, is made again for its page, and the
// window stays open through it.

#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/closedport.h"
#include "tests/kit/filedialogchoice.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "tests/ui/modules/modulesrig.h"
#include "ui/common/qtavelowebview.h"
#include "ui/common/webenginegraphics.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/modules/oscdialog.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

// Standard
#include <algorithm>

using testkit::HttpsFake;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

const QString kEmail = QStringLiteral("alice@example.com");

/// The portal's log-in page: the first form's "username", "password" (a text
/// area, so that line breaks survive) and the "sm_int_login" button.
const QByteArray kLoginPage =
    "<!DOCTYPE html><html><head><title>Portal</title></head><body>"
    "<form method=\"POST\" action=\"/login\"><input name=\"username\"><textarea name=\"password\"></textarea>"
    "<input type=\"submit\" name=\"sm_int_login\" value=\"Log in\"></form></body></html>";

const QByteArray kWelcomePage = "<!DOCTYPE html><html><head><title>Welcome</title></head><body>"
                                "<a id=\"report\" href=\"/report.csv\">Report</a></body></html>";

HttpsFake::Response Page(const QByteArray &html)
{
    HttpsFake::Response response;
    response.body = html;
    response.contentType = "text/html; charset=UTF-8";
    response.compress = false;
    return response;
}

/// The form fields of a POST body.
QUrlQuery Fields(const QByteArray &body)
{
    return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
}

int Count(const HttpsFake &server, const QByteArray &method)
{
    int count = 0;
    // The engine's own requests for the site's icon do not count.
    for (const HttpsFake::Request &request : server.requests)
        count += request.method == method && request.target != "/favicon.ico" ? 1 : 0;
    return count;
}

} // namespace

class TestOSCDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstWindowOfTheRunStaysOpen();
    void portalFormGetsTheAccount_data();
    void portalFormGetsTheAccount();
    void firstPageOnAnotherOriginGetsNothing();
    void eachNewWindowLogsInAgain();
    void downloadsAreSavedWhereTheUserSays();
    void downloadThatFailsIsReportedAsFailed();
    void failedFirstPageIsReported();

private:
    bool LogIn(const QString &password);
    void OpenFromTheViewMenu();

    PbxSimulator m_sim;
    HttpsFake m_portal;
    HttpsFake m_elsewhere;
    std::unique_ptr<callwindowtest::Rig> m_rig;
    MessageBoxDriver m_boxes;
    QTemporaryDir m_folder;
};

void TestOSCDialog::initTestCase()
{
    QVERIFY(m_sim.Start());
    QVERIFY(m_portal.Start());
    QVERIFY(m_elsewhere.Start());
    m_elsewhere.handler = [](const HttpsFake::Request &) { return Page(kLoginPage); };
}

void TestOSCDialog::init()
{
    m_portal.requests.clear();
    m_elsewhere.requests.clear();
    m_portal.handler = [](const HttpsFake::Request &request) {
        if (request.method == "POST")
            return Page(kWelcomePage);
        if (request.target == "/report.csv") {
            HttpsFake::Response file;
            file.body = "a,b\n1,2\n";
            file.contentType = "text/csv";
            file.compress = false;
            file.headers = {{"Content-Disposition", "attachment; filename=\"report.csv\""}};
            return file;
        }
        return Page(kLoginPage);
    };
    m_boxes.clear();
}

void TestOSCDialog::cleanup()
{
    m_boxes.disarm();
    if (g_pOSCDialog)
        g_pOSCDialog->close();
    QTRY_VERIFY(!g_pOSCDialog);
    m_rig.reset();
    // Each test starts with an empty folder: nothing one leaves there meets the next.
    QVERIFY(QDir(m_folder.path()).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder.path()));
}

bool TestOSCDialog::LogIn(const QString &password)
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    SetSettingsValue(QStringLiteral("osc_port"), m_portal.serverPort());
    m_sim.SetAccount(kEmail, {{QStringLiteral("password"), password}});
    m_sim.ConfigureClient();
    m_rig->fx->server->Connect(QStringLiteral("127.0.0.1"), kEmail, password, QString());
    return testkit::SipPeer::WaitFor([this] { return m_rig->fx->mainWindow->IsLoggedIn(); }, 20000);
}

void TestOSCDialog::OpenFromTheViewMenu()
{
    m_rig->fx->mainWindow->form().actionOnlineSelfCare->trigger();
    QVERIFY(g_pOSCDialog);
    QVERIFY(g_pOSCDialog->isVisible());
}

void TestOSCDialog::firstWindowOfTheRunStaysOpen()
{
    // The first page of the run is this window's: its native window was made
    // for plain drawing and is made again when the page comes.
    QVERIFY2(WebEngineGraphics::Pending(), "no page may have been made before this test");
    QVERIFY(LogIn(QStringLiteral("alice-pw")));
    OpenFromTheViewMenu();
    QPointer<OSCDialog> window = g_pOSCDialog;
    QTRY_VERIFY_WITH_TIMEOUT(!WebEngineGraphics::Pending(), 15000);
    // The page loads and logs in, in the window the user opened, which is still there.
    QTRY_COMPARE_WITH_TIMEOUT(Count(m_portal, "POST"), 1, 15000);
    QVERIFY(window);
    QCOMPARE(g_pOSCDialog, window.data());
    QVERIFY(window->isVisible());
    QTRY_COMPARE(window->webView()->title(), QStringLiteral("Welcome"));
}

void TestOSCDialog::portalFormGetsTheAccount_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QStringLiteral("alice-pw");
    QTest::newRow("quotes, backslash, line breaks, a place marker")
        << QStringLiteral("it's \"q\" \\ %1 </script>\r\nnext");
}

void TestOSCDialog::portalFormGetsTheAccount()
{
    QFETCH(QString, password);
    QVERIFY(LogIn(password));
    OpenFromTheViewMenu();
    QCOMPARE(g_pOSCDialog->windowTitle(), QStringLiteral("Online Self Care"));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(g_pOSCDialog->size(), QSize(int(screen.width() * 0.75), int(screen.height() * 0.75)));
    QTRY_COMPARE(g_pOSCDialog->webView()->url().toString().left(8), QStringLiteral("https://"));

    QTRY_COMPARE_WITH_TIMEOUT(Count(m_portal, "POST"), 1, 15000);
    // The form's request, wherever the engine's own requests (the site's icon) fell.
    const auto posted = std::find_if(m_portal.requests.cbegin(), m_portal.requests.cend(),
                                     [](const HttpsFake::Request &request) { return request.method == "POST"; });
    QVERIFY(posted != m_portal.requests.cend());
    const HttpsFake::Request login = *posted;
    QCOMPARE(login.target, QByteArray("/login"));
    const QUrlQuery fields = Fields(login.body);
    QCOMPARE(fields.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), kEmail);
    // A text area sends its line breaks as CR LF.
    QCOMPARE(fields.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    QVERIFY(fields.hasQueryItem(QStringLiteral("sm_int_login")));
    // Later pages of the portal are left alone.
    QTRY_COMPARE(g_pOSCDialog->webView()->title(), QStringLiteral("Welcome"));
    QTest::qWait(500);
    QCOMPARE(Count(m_portal, "POST"), 1);
}

void TestOSCDialog::firstPageOnAnotherOriginGetsNothing()
{
    m_portal.handler = [this](const HttpsFake::Request &) {
        HttpsFake::Response redirect = Page(QByteArray());
        redirect.status = 302;
        redirect.headers = {
            {"Location", QStringLiteral("https://localhost:%1/").arg(m_elsewhere.serverPort()).toUtf8()}};
        return redirect;
    };
    QVERIFY(LogIn(QStringLiteral("alice-pw")));
    OpenFromTheViewMenu();
    // The redirect's page is a log-in form too, but on another origin.
    QTRY_COMPARE_WITH_TIMEOUT(g_pOSCDialog->webView()->title(), QStringLiteral("Portal"), 15000);
    // The loaded page was judged (the title comes before the load's end), and nothing follows.
    QTRY_VERIFY(m_rig->fx->logText().contains(QStringLiteral("no automatic log-in")));
    QTest::qWait(1000);
    QCOMPARE(Count(m_elsewhere, "GET"), 1);
    QCOMPARE(Count(m_elsewhere, "POST"), 0);
    QCOMPARE(Count(m_portal, "POST"), 0);
    QVERIFY(!m_rig->fx->logText().contains(QStringLiteral("alice-pw")));
    QVERIFY(!OSCDialog::IsPortalPage(QUrl(QStringLiteral("https://localhost:%1/").arg(m_portal.serverPort())),
                                     OSCDialog::PortalUrl()));
    QVERIFY(!OSCDialog::IsPortalPage(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_portal.serverPort())),
                                     OSCDialog::PortalUrl()));
    QVERIFY(OSCDialog::IsPortalPage(QUrl(QStringLiteral("https://127.0.0.1:%1/x?y").arg(m_portal.serverPort())),
                                    OSCDialog::PortalUrl()));
}

void TestOSCDialog::eachNewWindowLogsInAgain()
{
    QVERIFY(LogIn(QStringLiteral("alice-pw")));
    OpenFromTheViewMenu();
    QTRY_COMPARE_WITH_TIMEOUT(Count(m_portal, "POST"), 1, 15000);
    QPointer<OSCDialog> first = g_pOSCDialog;

    // Chosen again while it exists: raised, not loaded again.
    const int gets = Count(m_portal, "GET");
    OpenFromTheViewMenu();
    QCOMPARE(g_pOSCDialog, first.data());
    QTest::qWait(500);
    QCOMPARE(Count(m_portal, "GET"), gets);

    // Hidden (as when minimised): gone; the next window logs in again.
    first->hide();
    QTRY_VERIFY(first.isNull());
    QVERIFY(!g_pOSCDialog);
    OpenFromTheViewMenu();
    QTRY_COMPARE_WITH_TIMEOUT(Count(m_portal, "POST"), 2, 15000);

    // Log-out closes the window.
    QPointer<OSCDialog> second = g_pOSCDialog;
    m_rig->fx->mainWindow->LogOut(true);
    QTRY_VERIFY(second.isNull());
}

void TestOSCDialog::downloadsAreSavedWhereTheUserSays()
{
    QVERIFY(LogIn(QStringLiteral("alice-pw")));
    OpenFromTheViewMenu();
    QTRY_COMPARE_WITH_TIMEOUT(g_pOSCDialog->webView()->title(), QStringLiteral("Welcome"), 15000);
    m_boxes.pressAlways(QStringLiteral("OK"));
    for (const QString &name : {QStringLiteral("first.csv"), QStringLiteral("second.csv")}) {
        const QString path = m_folder.filePath(name);
        bool asked = false;
        testkit::OnNextModal<QFileDialog>([&](QFileDialog *dialog) {
            asked = true;
            QVERIFY(testkit::ChooseFile(dialog, path));
        });
        webtest::Page(g_pOSCDialog->webView())->runJavaScript(QStringLiteral("document.getElementById('report').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_boxes.texts().contains(QStringLiteral("Download completed.")), 10000);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("a,b\n1,2\n"));
        m_boxes.clear();
    }
}

void TestOSCDialog::downloadThatFailsIsReportedAsFailed()
{
    QVERIFY(LogIn(QStringLiteral("alice-pw")));
    OpenFromTheViewMenu();
    QTRY_COMPARE_WITH_TIMEOUT(g_pOSCDialog->webView()->title(), QStringLiteral("Welcome"), 15000);
    m_boxes.pressAlways(QStringLiteral("OK"));
    // The portal's file stalls half-way, and the download is cancelled
    // (as the engine does when the profile goes, or a user in a download
    // list would): it ends without the file.
    m_portal.handler = [](const HttpsFake::Request &request) {
        HttpsFake::Response file = Page(kWelcomePage);
        if (request.target == "/report.csv") {
            file.body = QByteArray(256 * 1024, 'x');
            file.contentType = "text/csv";
            file.headers = {{"Content-Disposition", "attachment; filename=\"report.csv\""}};
            file.stall = true;
        }
        return file;
    };
    QList<QPointer<QWebEngineDownloadItem>> downloads;
    QObject scope;
    connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, &scope,
            [&downloads](QWebEngineDownloadItem *item) { downloads.append(item); });
    const QString path = m_folder.filePath(QStringLiteral("stalled.csv"));
    bool asked = false;
    testkit::OnNextModal<QFileDialog>([&](QFileDialog *dialog) {
        asked = true;
        QVERIFY(testkit::ChooseFile(dialog, path));
    });
    webtest::Page(g_pOSCDialog->webView())->runJavaScript(QStringLiteral("document.getElementById('report').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
    QCOMPARE(downloads.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(downloads.first() && downloads.first()->receivedBytes() > 0, 30000);
    QCOMPARE(downloads.first()->state(), QWebEngineDownloadItem::DownloadInProgress);
    QVERIFY(m_boxes.texts().isEmpty());
    downloads.first()->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.texts().isEmpty(), 30000);
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Download failed: The download was cancelled.")});
    QVERIFY2(m_rig->fx->logText().contains(QStringLiteral("Online Self Care: download of stalled.csv failed")), qPrintable(m_rig->fx->logText()));
}

void TestOSCDialog::failedFirstPageIsReported()
{
    QVERIFY(LogIn(QStringLiteral("alice-pw")));
    // Nothing listens on the port.
    testkit::ClosedPort closed;
    QVERIFY(closed.port() > 0);
    SetSettingsValue(QStringLiteral("osc_port"), closed.port());
    m_boxes.pressAlways(QStringLiteral("OK"));
    OpenFromTheViewMenu();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), QStringList{"Failed to load Online Self Care web page."}, 15000);
    QVERIFY(g_pOSCDialog);
}

// As the program starts: the web engine's graphics deferred before the
// application object, made with the first page.
TAVELO_TEST_MAIN_PREPARED(TestOSCDialog, WebEngineGraphics::Defer())
#include "tst_oscdialog.moc"

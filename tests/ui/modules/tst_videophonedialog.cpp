// The surveillance camera window as the program builds it from the View
// menu: the size its address names, the place it was closed at, the
// always-on-top choice, the camera page from a local HTTP camera, and the
// module and window following the camera address after the preferences are
// saved. As in the program, the web engine's graphics wait for the first page
// of the run: a camera window that shows it stays open while its native
// window is made again for the page.

#include "core/base/modulebarmanager.h"
#include "core/base/settings.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/common/webenginegraphics.h"
#include "ui/common/webview.h"
#include "ui/modules/videophonedialog.h"

// Qt
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWebEngineView>

// std
#include <algorithm>
#include <memory>

using testkit::HttpsFake;

class TestVideophoneDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstPageOfTheRunKeepsTheWindowOpen();
    void sizeNamedByTheAddress_data();
    void sizeNamedByTheAddress();
    void windowSizeAndPlace_data();
    void windowSizeAndPlace();
    void closedWindowReopensWhereItWas();
    void cameraPageAndAlwaysOnTop();
    void preferencesDecideModuleAndWindow();
    void noAddressSaysWhereToSetIt();

private:
    VideophoneDialog *OpenFromTheViewMenu();
    int CameraRequests() const;

    HttpsFake m_camera;
    std::unique_ptr<ModuleBarManager> m_modules;
    std::unique_ptr<logintest::LoginFixture> m_fx;
};

void TestVideophoneDialog::initTestCase()
{
    m_camera.plain = true;
    QVERIFY(m_camera.Start());
    m_camera.handler = [](const HttpsFake::Request &) {
        HttpsFake::Response page;
        page.body = "<!DOCTYPE html><html><head><title>Camera 1</title></head><body>stream</body></html>";
        page.contentType = "text/html";
        page.compress = false;
        return page;
    };
}

void TestVideophoneDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_camera.requests.clear();
    m_modules = std::make_unique<ModuleBarManager>();
    m_fx = std::make_unique<logintest::LoginFixture>();
}

void TestVideophoneDialog::cleanup()
{
    if (g_pVideoPhoneDialog)
        g_pVideoPhoneDialog->close();
    QTRY_VERIFY(!g_pVideoPhoneDialog);
    m_fx.reset();
    m_modules.reset();
}

VideophoneDialog *TestVideophoneDialog::OpenFromTheViewMenu()
{
    m_fx->mainWindow->form().actionSurveillanceCamera->trigger();
    return g_pVideoPhoneDialog;
}

int TestVideophoneDialog::CameraRequests() const
{
    int count = 0;
    for (const HttpsFake::Request &request : m_camera.requests)
        count += request.target != "/favicon.ico" ? 1 : 0;
    return count;
}

void TestVideophoneDialog::firstPageOfTheRunKeepsTheWindowOpen()
{
    // The camera's page is the first page of the run: the window's native
    // window was made for plain drawing and is made again when the page comes.
    QVERIFY2(WebEngineGraphics::Pending(), "no page may have been made before this test");
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/live"));
    QPointer<VideophoneDialog> window = OpenFromTheViewMenu();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(!WebEngineGraphics::Pending(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(CameraRequests(), 1, 15000);
    QVERIFY(window);
    QCOMPARE(g_pVideoPhoneDialog, window.data());
    QVERIFY(window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(window->webView()->title(), QStringLiteral("Camera 1"), 15000);
}

void TestVideophoneDialog::sizeNamedByTheAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QSize>("size");
    QTest::newRow("none") << "http://cam.local/live" << QSize();
    QTest::newRow("320x240 in the query") << "http://cam.local/live?res=320x240" << QSize(320, 240);
    QTest::newRow("capital X") << "http://cam.local/640X480/stream" << QSize(640, 480);
    QTest::newRow("800x600") << "http://cam.local/v800x600.mjpg" << QSize(800, 600);
    QTest::newRow("800x600 and 320x240: the smaller marker is looked for first")
        << "http://cam.local/800x600/320x240" << QSize(320, 240);
}

void TestVideophoneDialog::sizeNamedByTheAddress()
{
    QFETCH(QString, address);
    QFETCH(QSize, size);
    QCOMPARE(VideophoneDialog::SizeForAddress(address), size);
}

void TestVideophoneDialog::windowSizeAndPlace_data()
{
    QTest::addColumn<bool>("storedPlace");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("first opening, no marker: 800 x 600 centred") << false << "/live" << QSize(800, 600);
    QTest::newRow("first opening, 640x480") << false << "/live?640x480" << QSize(640, 480);
    QTest::newRow("stored place, 320x240: the place with that size") << true << "/live?320x240" << QSize(320, 240);
}

void TestVideophoneDialog::windowSizeAndPlace()
{
    QFETCH(bool, storedPlace);
    QFETCH(QString, path);
    QFETCH(QSize, size);
    if (storedPlace) {
        // A window closed earlier at its place.
        SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/earlier"));
        QPointer<VideophoneDialog> earlier = OpenFromTheViewMenu();
        earlier->setGeometry(140, 90, 500, 400);
        earlier->close();
        QTRY_VERIFY(earlier.isNull());
    }
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + path);
    VideophoneDialog *window = OpenFromTheViewMenu();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Surveillance Camera - Vantory"));
    QCOMPARE(window->size(), size);
    if (storedPlace) {
        QCOMPARE(window->geometry().topLeft(), QPoint(140, 90));
    } else {
        const QSize screen = window->screen()->size();
        QCOMPARE(window->pos(), QPoint((screen.width() - 800) / 2, (screen.height() - 600) / 2));
    }
}

void TestVideophoneDialog::closedWindowReopensWhereItWas()
{
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/live"));
    QPointer<VideophoneDialog> window = OpenFromTheViewMenu();
    window->setGeometry(123, 77, 700, 500);
    window->close();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(GetSettingsValue(QStringLiteral("surveillance_camera_size")).toSize(), QSize(700, 500));

    window = OpenFromTheViewMenu();
    QCOMPARE(window->geometry(), QRect(123, 77, 700, 500));
    // Hidden (as when minimised): closed the same way.
    window->move(60, 40);
    window->hide();
    QTRY_VERIFY(window.isNull());
    window = OpenFromTheViewMenu();
    QCOMPARE(window->pos(), QPoint(60, 40));
}

void TestVideophoneDialog::cameraPageAndAlwaysOnTop()
{
    SetSettingsValue(QStringLiteral("videophone_camera_url"), QStringLiteral("  %1/live  ").arg(m_camera.Url()));
    SetSettingsValue(QStringLiteral("videophone_camera_always_on_top"), 1);
    VideophoneDialog *window = OpenFromTheViewMenu();
    QCOMPARE(window->GetUrl(), m_camera.Url() + QStringLiteral("/live"));
    QTRY_COMPARE_WITH_TIMEOUT(window->webView()->title(), QStringLiteral("Camera 1"), 15000);
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Chosen again while it exists: the same window, not loaded again.
    const int requests = CameraRequests();
    QCOMPARE(OpenFromTheViewMenu(), window);
    QTest::qWait(300);
    QCOMPARE(CameraRequests(), requests);

    // The preferences turn the choice off: the window stays, no longer on top.
    SetSettingsValue(QStringLiteral("videophone_camera_always_on_top"), 0);
    m_fx->mainWindow->contactsView()->OnSettingsChanged();
    QCOMPARE(g_pVideoPhoneDialog, window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestVideophoneDialog::preferencesDecideModuleAndWindow()
{
    m_modules->updateModules();
    QVERIFY(!m_modules->hasModule(ModuleBarManager::ModuleCCTV));

    // An address: the module comes; the window opens on it.
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/one"));
    m_fx->mainWindow->contactsView()->OnSettingsChanged();
    QVERIFY(m_modules->hasModule(ModuleBarManager::ModuleCCTV));
    VideophoneDialog *window = OpenFromTheViewMenu();
    QTRY_COMPARE(CameraRequests(), 1);

    // The same address with other blanks: no restart; another address: the window follows it.
    SetSettingsValue(QStringLiteral("videophone_camera_url"), QStringLiteral(" %1/one ").arg(m_camera.Url()));
    m_fx->mainWindow->contactsView()->OnSettingsChanged();
    QTest::qWait(300);
    QCOMPARE(CameraRequests(), 1);
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/two?320x240"));
    m_fx->mainWindow->contactsView()->OnSettingsChanged();
    QTRY_COMPARE(CameraRequests(), 2);
    QVERIFY(std::any_of(m_camera.requests.cbegin(), m_camera.requests.cend(),
                        [](const HttpsFake::Request &request) { return request.target == "/two?320x240"; }));
    QCOMPARE(window->size(), QSize(320, 240));

    // The address cleared: the window closes (its place is kept) and the module goes.
    QPointer<VideophoneDialog> open = window;
    open->move(33, 44);
    SetSettingsValue(QStringLiteral("videophone_camera_url"), QString());
    m_fx->mainWindow->contactsView()->OnSettingsChanged();
    QTRY_VERIFY(open.isNull());
    QVERIFY(!m_modules->hasModule(ModuleBarManager::ModuleCCTV));
    QVERIFY(!GetSettingsValue(QStringLiteral("surveillance_camera_geometry")).toByteArray().isEmpty());
}

void TestVideophoneDialog::noAddressSaysWhereToSetIt()
{
    // A camera window closed earlier at its place and size.
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/live"));
    QPointer<VideophoneDialog> window = OpenFromTheViewMenu();
    window->setGeometry(150, 70, 640, 480);
    window->close();
    QTRY_VERIFY(window.isNull());
    const QByteArray place = GetSettingsValue(QStringLiteral("surveillance_camera_geometry")).toByteArray();
    const int requests = CameraRequests();

    // No address (or only blanks): the window says so and where to set one,
    // and loads nothing.
    SetSettingsValue(QStringLiteral("videophone_camera_url"), QStringLiteral("   "));
    window = OpenFromTheViewMenu();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->noAddressLabel()->isVisible());
    QVERIFY(!window->webView()->isVisible());
    const QString text = window->noAddressLabel()->text();
    QVERIFY2(text.contains(QStringLiteral("No surveillance camera address is set.")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Preferences, Video")) && text.contains(QStringLiteral("Surveillance")),
             qPrintable(text));
    QVERIFY(window->width() < 800 && window->height() < 600);
    QTest::qWait(300);
    QCOMPARE(CameraRequests(), requests);

    // Closing it keeps the camera's own place; with an address again the
    // camera opens there.
    window->close();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(GetSettingsValue(QStringLiteral("surveillance_camera_geometry")).toByteArray(), place);
    SetSettingsValue(QStringLiteral("videophone_camera_url"), m_camera.Url() + QStringLiteral("/live"));
    window = OpenFromTheViewMenu();
    QVERIFY(window->webView()->isVisible());
    QVERIFY(!window->noAddressLabel()->isVisible());
    QCOMPARE(window->geometry(), QRect(150, 70, 640, 480));
}

// As the program starts: the web engine's graphics deferred before the
// application object, made with the first page.
TAVELO_TEST_MAIN_PREPARED(TestVideophoneDialog, WebEngineGraphics::Defer())
#include "tst_videophonedialog.moc"

// Screenshots of the login page and of the main window after a login against
// the PBX simulator. Runs offscreen, and under an X server (Xvfb) with
// QT_QPA_PLATFORM=xcb; the file names carry the platform's name.

#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"

// Qt
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

namespace {

/// True when the picture is more than one flat colour.
bool hasContent(const QImage &image)
{
    // Samples every seventh pixel in both directions, which keeps the scan cheap: a 400 by 700
    // picture gives 58 times 100, or 5800 samples. The set keeps distinct colours, and at least
    // three are needed, so a plain background with a single other colour does not pass. An image
    // with no pixels leaves the set empty and fails as well.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 2;
}

} // namespace

class TestScreenshots final : public QObject
{
    Q_OBJECT

private slots:
    void loginPageAndContactsPage();
};

void TestScreenshots::loginPageAndContactsPage()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    MemorySecretStore secrets;
    // The store is handed over by address and lives on this function's stack, so it is declared
    // before the simulator and the window, and the instance is set back to null at the end.
    SecretStore::setInstance(&secrets);

    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    sim.ConfigureClient();

    const QString suffix = QLatin1Char('_') + QGuiApplication::platformName();
    {
        // The inner block ends the fixture, and with it the window, while the simulator and the
        // secret store still exist.
        logintest::LoginFixture fx;
        fx.mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.mainWindow.get()));
        auto *email = fx.field<QLineEdit>("txtEmail");
        auto *password = fx.field<QLineEdit>("txtPassword");
        QVERIFY(email && password);
        QTest::keyClicks(email, QStringLiteral("alice@example.com"));
        QTest::keyClicks(password, QStringLiteral("alice-pw"));
        QVERIFY(testkit::WaitDrawn(fx.mainWindow.get()));

        const QString loginShot = testkit::SaveScreenshot(fx.mainWindow.get(), QStringLiteral("login_page") + suffix);
        QVERIFY(!loginShot.isEmpty());
        const QImage loginImage(loginShot);
        QVERIFY(!loginImage.isNull());
        QVERIFY(loginImage.width() >= 400 && loginImage.height() >= 700);
        QVERIFY(hasContent(loginImage));

        QTest::mouseClick(fx.field<QPushButton>("btnLogin"), Qt::LeftButton);
        // The click only starts the login; this keeps the event loop running until the window
        // reports success, for 20 seconds at most.
        QTRY_VERIFY_WITH_TIMEOUT(fx.mainWindow->IsLoggedIn(), 20000);
        // The header's logo shows whole, inside the window by the margin of
        // the icons below it.
        QWidget *window = fx.mainWindow.get();
        auto *header = window->findChild<QWidget *>(QStringLiteral("widgetLogo"));
        QVERIFY(header);
        auto *logo = header->findChild<QLabel *>(QStringLiteral("lblLogo"));
        auto *help = header->findChild<QLabel *>(QStringLiteral("lblHelp"));
        QVERIFY(logo && help);
        QTRY_VERIFY(logo->isVisible());
        // Both right edges are mapped to window coordinates, because the labels' own positions are
        // relative to their parents and could not be compared directly.
        const int logoRight = logo->mapTo(window, logo->rect().topRight()).x();
        const int helpRight = help->mapTo(window, help->rect().topRight()).x();
        QVERIFY(logo->width() >= logo->pixmap(Qt::ReturnByValue).width());
        QCOMPARE(logoRight, helpRight);
        // With a window 400 wide, 394 is the last edge position that passes. The measured value is
        // printed on failure.
        QVERIFY2(logoRight < window->width() - 5, qPrintable(QString::number(logoRight)));
        QVERIFY(testkit::WaitDrawn(window));
        const QString mainShot =
            testkit::SaveScreenshot(fx.mainWindow.get(), QStringLiteral("main_window_contacts") + suffix);
        QVERIFY(!mainShot.isEmpty());
        const QImage mainImage(mainShot);
        QVERIFY(!mainImage.isNull());
        // Guards against saving the login page twice under two names.
        QVERIFY(mainImage != loginImage);
        qInfo("screenshots: %s %s", qPrintable(loginShot), qPrintable(mainShot));
        // Logs out while the simulator is still running to take part in it.
        fx.mainWindow->LogOut(true);
    }
    SecretStore::setInstance(nullptr);
}

TAVELO_TEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"

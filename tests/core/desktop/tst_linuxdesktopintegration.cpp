/*
 * Checks the desktop integration against a private message bus, the application palette and a
 * phone object made for the test. The setup starts a bus daemon, reads the address it prints and
 * subscribes a listener, whose slot collects launcher updates in a list shared by the badge rows.
 * Those updates arrive through the event loop, so the badge test empties the list, sets a badge
 * and then waits. The palette and the global phone pointer belong to the whole process, so the
 * tests that touch them reset them afterwards.
 */
#include "core/desktop/cocoainitializer.h"
#include "core/desktop/linuxdesktopintegration.h"
#include "core/phone/phone.h"
#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPalette>
#include <QProcess>

class TestLinuxDesktopIntegration final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void badgeIsSentToTheLauncher_data();
    void badgeIsSentToTheLauncher();
    void noBusKeepsTheBadgeOnly();
    void darkModeFollowsThePalette_data();
    void darkModeFollowsThePalette();
    void urlHandlerAndVersion();
    void moduleWindowLevelsWaitForThePhone();

public slots:
    void onLauncherUpdate(const QDBusMessage &message);

private:
    QProcess m_bus;
    QString m_address;
    QList<QDBusMessage> m_updates;
};

void TestLinuxDesktopIntegration::initTestCase()
{
    // A private message bus of this test, on a socket in the test's HOME.
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("bus"));
    // Error output must stay out of standard output, where the first line is taken as the bus
    // address.
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    // Without forking, the daemon stays the very process that QProcess started and can kill later.
    // It prints its address to descriptor 1, the standard output read below.
    testkit::StartEndingWithTest(m_bus, QStringLiteral("dbus-daemon"),
                                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                  QStringLiteral("--print-address=1"),
                                  QStringLiteral("--address=unix:path=") + folder + QStringLiteral("/socket")});
    QVERIFY2(m_bus.waitForStarted(10000), "dbus-daemon is needed for this test");
    // A started process has not necessarily printed its address yet, so wait until a whole line is
    // there.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());

    QDBusConnection listener = QDBusConnection::connectToBus(m_address, QStringLiteral("listener"));
    QVERIFY(listener.isConnected());
    // The empty service and path match any sender and any object path; only the interface and the
    // signal name select the message.
    QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), this, SLOT(onLauncherUpdate(QDBusMessage))));
}

void TestLinuxDesktopIntegration::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    m_bus.kill();
    // Waits for the killed daemon to end, so that m_bus is not destroyed with its process still
    // running.
    m_bus.waitForFinished();
}

// Takes the whole message instead of decoded arguments, so the test can also check the signature
// and the exact value types.
void TestLinuxDesktopIntegration::onLauncherUpdate(const QDBusMessage &message)
{
    m_updates << message;
}

void TestLinuxDesktopIntegration::badgeIsSentToTheLauncher_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("visible");
    QTest::newRow("5") << QStringLiteral("5") << qint64(5) << true;
    QTest::newRow("120") << QStringLiteral("120") << qint64(120) << true;
    // An empty badge is still announced, as count 0 and not visible, so the launcher drops the old
    // number.
    QTest::newRow("removed") << QString() << qint64(0) << false;
}

void TestLinuxDesktopIntegration::badgeIsSentToTheLauncher()
{
    QFETCH(QString, badge);
    QFETCH(qint64, count);
    QFETCH(bool, visible);

    // The list is shared by all rows; a leftover update would satisfy the wait below at once.
    m_updates.clear();
    LinuxDesktopIntegration integration(m_address);
    integration.SetBadge(badge);
    // The badge is known immediately, before the signal has made its way over the bus.
    QCOMPARE(integration.Badge(), badge);
    QTRY_COMPARE_WITH_TIMEOUT(m_updates.size(), 1, 10000);

    const QDBusMessage update = m_updates.first();
    QCOMPARE(update.signature(), QStringLiteral("sa{sv}"));
    QCOMPARE(update.arguments().value(0).toString(), QStringLiteral("application://tavelo.desktop"));
    // The dictionary arrives undecoded inside a QDBusArgument, so it has to be cast before its
    // entries can be read.
    const QVariantMap properties = qdbus_cast<QVariantMap>(update.arguments().value(1));
    // The type is checked apart from the value, because toLongLong would also accept a 32-bit
    // number, which goes over the bus as a different type.
    QCOMPARE(properties.value(QStringLiteral("count")).userType(), qMetaTypeId<qint64>());
    QCOMPARE(properties.value(QStringLiteral("count")).toLongLong(), count);
    QCOMPARE(properties.value(QStringLiteral("count-visible")).toBool(), visible);
    QCOMPARE(properties.value(QStringLiteral("count-visible")).userType(), int(QMetaType::Bool));
}

void TestLinuxDesktopIntegration::noBusKeepsTheBadgeOnly()
{
    // The folder is new and nothing listens at this path, so no connection can come about. Setting
    // and clearing the badge must still work locally.
    const QString nowhere = testkit::TestEnvironment::NewFolder(QStringLiteral("nobus")) + QStringLiteral("/socket");
    LinuxDesktopIntegration integration(QStringLiteral("unix:path=") + nowhere);
    integration.SetBadge(QStringLiteral("3"));
    QCOMPARE(integration.Badge(), QStringLiteral("3"));
    integration.SetBadge(QString());
    QVERIFY(integration.Badge().isEmpty());
}

void TestLinuxDesktopIntegration::darkModeFollowsThePalette_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("black") << QColor(Qt::black) << true;
    QTest::newRow("dark grey") << QColor(0x31, 0x36, 0x3b) << true;
    // This row and the next pin the limit: lightness 127 is still dark, 128 no longer is. The dark
    // grey above has lightness 54, halfway between its smallest part 49 and its largest 59.
    QTest::newRow("lightness 127") << QColor::fromHsl(0, 0, 127) << true;
    QTest::newRow("lightness 128") << QColor::fromHsl(0, 0, 128) << false;
    QTest::newRow("light grey") << QColor(0xef, 0xef, 0xef) << false;
}

void TestLinuxDesktopIntegration::darkModeFollowsThePalette()
{
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Window, window);
    QGuiApplication::setPalette(palette);
    LinuxDesktopIntegration integration;
    const bool seen = integration.IsDarkModeOn();
    // The default integration behind CocoaInitializer answers the same.
    const bool seenByCocoa = CocoaInitializer::IsDarkModeOn();
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // the changed palette to the tests that follow.
    QGuiApplication::setPalette(saved);
    QCOMPARE(seen, dark);
    QCOMPARE(seenByCocoa, dark);
}

void TestLinuxDesktopIntegration::urlHandlerAndVersion()
{
    LinuxDesktopIntegration integration;
    // Asked before the installation as well, otherwise the check after it would prove nothing.
    QVERIFY(!integration.IsUrlHandlerInstalled());
    integration.InstallUrlHandler();
    QVERIFY(integration.IsUrlHandlerInstalled());
    QVERIFY(!tavelo::IsYosemiteOrAbove());
}

void TestLinuxDesktopIntegration::moduleWindowLevelsWaitForThePhone()
{
    LinuxDesktopIntegration integration;
    QList<bool> calls;
    integration.SetModuleWindowsHook([&calls](bool raise) { calls << raise; });
    // No phone exists yet, so the hook must not run. The request is not kept for later either: the
    // final list holds only the two calls made while the phone lived.
    integration.ApplyModuleWindowLevels(true);
    QVERIFY(calls.isEmpty());
    {
        Phone phone;
        integration.ApplyModuleWindowLevels(true);
        integration.ApplyModuleWindowLevels(false);
    }
    // The phone ended with its scope, so the global pointer must not go on referring to it.
    gPhone = nullptr;
    QCOMPARE(calls, QList<bool>({true, false}));
}

TAVELO_TEST_MAIN(TestLinuxDesktopIntegration)
#include "tst_linuxdesktopintegration.moc"

// The user's idle time for auto-away: from the X server's screen-saver
// extension under X11 (this test runs once more under Xvfb), nothing offscreen.

#include "core/desktop/keyinjection.h"
#include "core/desktop/linuxdesktopintegration.h"
#include "tests/kit/testmain.h"

// Qt
#include <QGuiApplication>

class TestIdleTime final : public QObject
{
    Q_OBJECT

private slots:
    void idleTime();
};

void TestIdleTime::idleTime()
{
    LinuxDesktopIntegration desktop;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // Offscreen there is no desktop to ask: no auto-away rather than a made-up time.
        QCOMPARE(desktop.IdleSeconds(), std::optional<quint64>());
        return;
    }
    // Untouched, the X server's idle time grows.
    QVERIFY(desktop.IdleSeconds().has_value());
    QTRY_VERIFY2(desktop.IdleSeconds().value_or(0) >= 2, qPrintable(QString::number(desktop.IdleSeconds().value_or(0))));
    // A key press (through XTest, as remote DTMF types) is use of the keyboard.
    processKeyEventMac(QStringLiteral("5"));
    QTRY_VERIFY(desktop.IdleSeconds().value_or(99) < 1);
}

TAVELO_TEST_MAIN(TestIdleTime)
#include "tst_idletime.moc"

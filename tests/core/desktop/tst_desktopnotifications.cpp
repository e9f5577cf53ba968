// Desktop notifications over a private session bus, answered by a small
// notification service of the test, and the click on them.

#include "core/desktop/linuxdesktopintegration.h"
#include "tests/kit/privatesessionbus.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QThread>

namespace {

// The same name serves twice: as the bus name the fake service claims, and as the interface name
// of the signals that emitSignal sends.
const char *const kService = "org.freedesktop.Notifications";
const char *const kPath = "/org/freedesktop/Notifications";

// One Notify call as the service received it. The image size stays 0 by 0 when no picture came
// with the call, which is also what a null QImage reports, so the test can compare both cases the
// same way.
struct Shown {
    QString app;
    QString summary;
    QString body;
    QStringList actions;
    QStringList hints;
    int imageWidth = 0;
    int imageHeight = 0;
};

} // namespace

/// The notification service of the desktop, as far as the client uses it.
/// Runs on its own thread, since the client waits for its answer.
class FakeNotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Hands out a copy under the lock, because the test reads the list on its own thread while
    // Notify appends to it on the service thread.
    QList<Shown> shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    // Qt derives the D-Bus signature from the parameter types, so the unused parameters have to
    // stay: without them the client's call would no longer match this slot.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(timeout)
        Shown entry{app, summary, body, actions, hints.keys()};
        if (hints.contains(QStringLiteral("image-data"))) {
            // The picture arrives as a D-Bus structure that is still undecoded. Width and height
            // are its first two fields, and the rest is left unread.
            const QDBusArgument image = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
            image.beginStructure();
            image >> entry.imageWidth >> entry.imageHeight;
            image.endStructure();
        }
        QMutexLocker lock(&m_mutex);
        m_shown.append(entry);
        // The id follows from the list length after the append: the first notification gets 101,
        // the second 102. The click test works out its ids from this rule, so the two must change
        // together.
        return uint(100 + m_shown.size());
    }

private:
    mutable QMutex m_mutex;
    QList<Shown> m_shown;
};

// The tests run on the GUI thread against one bus and one service that live from initTestCase to
// cleanupTestCase. The service's list is not emptied in between, so tests count from what they
// find there.
class TestDesktopNotifications final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void notificationIsShown_data();
    void notificationIsShown();
    void clickRunsTheHandlerOnTheGuiThread();
    void withoutServiceNothingIsShown();

private:
    void emitSignal(const QString &name, const QVariantList &arguments);

    testkit::PrivateSessionBus m_bus;
    QThread m_serviceThread;
    // Has no parent, since an object with a parent cannot be moved to another thread;
    // cleanupTestCase deletes it.
    FakeNotificationService *m_service = nullptr;
};

void TestDesktopNotifications::initTestCase()
{
    QString error;
    QVERIFY2(m_bus.Start(&error), qPrintable(error));
    m_service = new FakeNotificationService;
    m_service->moveToThread(&m_serviceThread);
    m_serviceThread.start();
    // The service gets a named connection of its own, so that it is a separate peer on the bus
    // from the client under test. emitSignal finds the connection again by this name.
    QDBusConnection service = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("fake-service"));
    QVERIFY(service.isConnected());
    // The object is registered before the service name, so whoever sees the name on the bus can
    // already reach the object behind it.
    QVERIFY(service.registerObject(QString::fromLatin1(kPath), m_service, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QString::fromLatin1(kService)));
}

void TestDesktopNotifications::cleanupTestCase()
{
    // The order matters: the connection goes first so that no further calls come in, then the
    // thread ends, and only then may the service be deleted from this thread.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-service"));
    m_serviceThread.quit();
    m_serviceThread.wait();
    delete m_service;
}

// Sends a signal as the notification service would. A failed QVERIFY in here leaves only this
// helper; the failure is recorded, but the calling test runs on.
void TestDesktopNotifications::emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kService), name);
    signal.setArguments(arguments);
    QVERIFY(QDBusConnection(QStringLiteral("fake-service")).send(signal));
}

void TestDesktopNotifications::notificationIsShown_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    // The server renders the body as markup: other people's text goes as text.
    QTest::newRow("with a picture") << QImage(32, 24, QImage::Format_ARGB32)
                                    << QString::fromUtf8("Zoë calls: \"+1 555\" <b>now</b>")
                                    << QString::fromUtf8("Zoë calls: &quot;+1 555&quot; &lt;b&gt;now&lt;/b&gt;");
    QTest::newRow("an image tag") << QImage() << QStringLiteral("<img src=\"file:///etc/passwd\" alt=x>")
                                  << QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot; alt=x&gt;");
    QTest::newRow("a link") << QImage() << QStringLiteral("<a href=\"http://x.example/\">win</a> & more")
                            << QStringLiteral("&lt;a href=&quot;http://x.example/&quot;&gt;win&lt;/a&gt; &amp; more");
    // Text without markup characters must arrive unchanged.
    QTest::newRow("plain") << QImage() << QStringLiteral("wants to send you file: notes.txt")
                           << QStringLiteral("wants to send you file: notes.txt");
}

void TestDesktopNotifications::notificationIsShown()
{
    QFETCH(QImage, image);
    QFETCH(QString, text);
    QFETCH(QString, body);
    LinuxDesktopIntegration desktop(m_bus.address());
    // Earlier rows have left their entries in the list, so the check is for one more than before.
    const int before = m_service->shown().size();
    QVERIFY(desktop.ShowNotification(QStringLiteral("Incoming call"), text, image, {}));
    // Read without waiting: the notification must have reached the service by the time
    // ShowNotification returns true.
    const QList<Shown> shown = m_service->shown();
    QCOMPARE(shown.size(), before + 1);
    QCOMPARE(shown.last().app, QStringLiteral("Vantory"));
    QCOMPARE(shown.last().summary, QStringLiteral("Incoming call"));
    QCOMPARE(shown.last().body, body);
    // The default action is expected even though this call passes no click handler.
    QVERIFY(shown.last().actions.contains(QStringLiteral("default")));
    // A picture hint is sent exactly when there is a picture: the first row expects 32 by 24, the
    // others no hint and 0 by 0.
    QCOMPARE(shown.last().hints.contains(QStringLiteral("image-data")), !image.isNull());
    QCOMPARE(shown.last().imageWidth, image.width());
    QCOMPARE(shown.last().imageHeight, image.height());
}

void TestDesktopNotifications::clickRunsTheHandlerOnTheGuiThread()
{
    LinuxDesktopIntegration desktop(m_bus.address());
    QStringList clicked;
    QThread *clickThread = nullptr;
    QVERIFY(desktop.ShowNotification("first", "a", QImage(), [&] {
        clicked << "first";
        clickThread = QThread::currentThread();
    }));
    // The id the service has just given out, taken from the list length. After the four rows of
    // the previous test this is the fifth entry, so the ids here are 105, 106 and 107. Nothing
    // else may notify in between.
    const uint first = uint(100 + m_service->shown().size());
    QVERIFY(desktop.ShowNotification("second", "b", QImage(), [&] { clicked << "second"; }));
    const uint second = first + 1;
    QVERIFY(desktop.ShowNotification("third", "c", QImage(), [&] { clicked << "third"; }));
    const uint third = second + 1;

    // Another action, or another program's notification, is no click on ours.
    emitSignal("ActionInvoked", {second, QStringLiteral("reply")});
    // Ids start at 101, so 7 was never given to this client.
    emitSignal("ActionInvoked", {uint(7), QStringLiteral("default")});
    emitSignal("ActionInvoked", {second, QStringLiteral("default")});
    QTRY_COMPARE(clicked, QStringList{"second"});
    // Clicked in another order than shown, so the handler has to be found by the id and not by
    // position.
    emitSignal("ActionInvoked", {first, QStringLiteral("default")});
    QTRY_COMPARE(clicked, QStringList({"second", "first"}));
    // The handler noted the thread it ran on; it must be the application's own.
    QCOMPARE(clickThread, QCoreApplication::instance()->thread());
    // Once clicked, or closed unclicked, a notification is done with.
    emitSignal("NotificationClosed", {third, uint(2)});
    emitSignal("ActionInvoked", {third, QStringLiteral("default")});
    emitSignal("ActionInvoked", {first, QStringLiteral("default")});
    // That nothing happens cannot be polled for, so the test gives late signals a fixed time to
    // arrive before it compares.
    QTest::qWait(300);
    QCOMPARE(clicked, QStringList({"second", "first"}));
}

void TestDesktopNotifications::withoutServiceNothingIsShown()
{
    // A bus without a notification service.
    testkit::PrivateSessionBus empty;
    QString error;
    QVERIFY2(empty.Start(&error), qPrintable(error));
    {
        // The inner scope ends this integration before its bus is stopped below.
        LinuxDesktopIntegration desktop(empty.address());
        bool clicked = false;
        QVERIFY(!desktop.ShowNotification("t", "x", QImage(), [&] { clicked = true; }));
    }
    // No bus at all.
    empty.Stop();
    // An address in the test's home folder where no bus was started, so the connection itself
    // fails, not just the lookup of the service.
    LinuxDesktopIntegration desktop(QStringLiteral("unix:path=") + testkit::TestEnvironment::home() + "/no-bus");
    QVERIFY(!desktop.ShowNotification("t", "x", QImage(), {}));
}

TAVELO_TEST_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"

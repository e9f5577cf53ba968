#include "core/base/application.h"
#include "core/base/badgecounter.h"
#include "core/base/diagnosticlog.h"
#include "core/base/envvars.h"
#include "core/base/globals.h"
#include "core/desktop/cocoainitializer.h"
#include "core/desktop/desktopintegration.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/waits.h"

// Qt
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QtTest>

// OpenSSL
#include <openssl/crypto.h>

// POSIX
#include <unistd.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's runtime (its header comes with clang only).
extern "C" int __lsan_do_recoverable_leak_check();
#endif

namespace {

/// Records every desktop operation, in order.
class FakeDesktopIntegration final : public DesktopIntegration
{
public:
    void SetBadge(const QString &text) override
    {
        badges << text;
        calls << QStringLiteral("badge:") + text;
    }
    void InstallUrlHandler() override
    {
        ++urlHandlerInstalls;
        calls << QStringLiteral("url-handler");
    }
    void ApplyModuleWindowLevels(bool raise) override
    {
        calls << (raise ? QStringLiteral("levels:raise") : QStringLiteral("levels:keep"));
    }
    bool IsDarkModeOn() const override { return dark; }

    QStringList calls;
    QStringList badges;
    int urlHandlerInstalls = 0;
    bool dark = false;
};

/// A count on the badge, as the chat window's unseen notifications or the
/// contacts panel's missed calls; registered while it lives.
struct FakeCounter final : BadgeCounter {
    explicit FakeCounter(int value)
        : count(value)
    {
        gApp->AddBadgeCounter(this);
    }
    ~FakeCounter() override { gApp->RemoveBadgeCounter(this); }
    int BadgeCount() const override { return count; }
    int count;
};

QString readLogFile()
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

} // namespace

class TestApplication final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    // First, before any window can activate the application by itself.
    void activationInstallsUrlHandlerOnce();
    void appActivatedSignalsThenKeepsLevels();
    void badgeIsTheSumOfChatAndMissedCalls_data();
    void badgeIsTheSumOfChatAndMissedCalls();
    void removeBadge();
    void darkModeComesFromTheIntegration();
    void closingLastWindowDoesNotQuit();
    void developerMode_data();
    void developerMode();
    // Last: it ends the TLS library for the rest of the process.
    void libraryPreloadLeavesNoTlsStateOnItsThread();

private:
    FakeDesktopIntegration m_fake;
};

void TestApplication::initTestCase()
{
    DesktopIntegration::setInstance(&m_fake);
    QCOMPARE(gApp, qobject_cast<Application *>(QCoreApplication::instance()));
}

void TestApplication::cleanupTestCase()
{
    DesktopIntegration::setInstance(nullptr);
}

void TestApplication::init()
{
    m_fake.calls.clear();
    m_fake.badges.clear();
}

void TestApplication::activationInstallsUrlHandlerOnce()
{
    QVERIFY(!gApp->IsAppActive());
    QCOMPARE(m_fake.urlHandlerInstalls, 0);

    QEvent activate(QEvent::ApplicationActivate);
    QApplication::sendEvent(gApp, &activate);
    QVERIFY(gApp->IsAppActive());
    QCOMPARE(m_fake.calls, QStringList({"url-handler", "levels:keep"}));

    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(gApp, &deactivate);
    QVERIFY(!gApp->IsAppActive());

    QEvent again(QEvent::ApplicationActivate);
    QApplication::sendEvent(gApp, &again);
    QVERIFY(gApp->IsAppActive());
    QCOMPARE(m_fake.urlHandlerInstalls, 1);
    // Every activation re-applies the levels without raising anything.
    QCOMPARE(m_fake.calls, QStringList({"url-handler", "levels:keep", "levels:keep"}));
}

void TestApplication::appActivatedSignalsThenKeepsLevels()
{
    connect(gApp, &Application::macApplicationActivated, this, [this] { m_fake.calls << QStringLiteral("signal"); });
    gApp->appActivated();
    disconnect(gApp, &Application::macApplicationActivated, this, nullptr);
    QCOMPARE(m_fake.calls, QStringList({"signal", "levels:keep"}));
}

void TestApplication::badgeIsTheSumOfChatAndMissedCalls_data()
{
    QTest::addColumn<bool>("withChat");
    QTest::addColumn<int>("pending");
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<int>("missed");
    QTest::addColumn<QString>("badge");
    QTest::newRow("3 chat + 2 missed") << true << 3 << true << 2 << QStringLiteral("5");
    QTest::newRow("none is no badge, not 0") << true << 0 << true << 0 << QString();
    QTest::newRow("chat only") << true << 12 << true << 0 << QStringLiteral("12");
    QTest::newRow("missed only") << true << 0 << true << 1 << QStringLiteral("1");
    QTest::newRow("no chat window") << false << 0 << true << 4 << QStringLiteral("4");
    QTest::newRow("no contacts panel") << true << 7 << false << 0 << QStringLiteral("7");
    QTest::newRow("neither window") << false << 0 << false << 0 << QString();
}

void TestApplication::badgeIsTheSumOfChatAndMissedCalls()
{
    QFETCH(bool, withChat);
    QFETCH(int, pending);
    QFETCH(bool, withContacts);
    QFETCH(int, missed);
    QFETCH(QString, badge);

    std::unique_ptr<FakeCounter> chat;
    std::unique_ptr<FakeCounter> contacts;
    if (withChat)
        chat = std::make_unique<FakeCounter>(pending);
    if (withContacts)
        contacts = std::make_unique<FakeCounter>(missed);

    gApp->UpdateDockIcon();

    QCOMPARE(m_fake.badges, QStringList({badge}));
    QCOMPARE(m_fake.badges.first().isNull(), badge.isNull());
}

void TestApplication::removeBadge()
{
    gApp->RemoveBadgeFromDockIcon();
    QCOMPARE(m_fake.badges.size(), 1);
    QVERIFY(m_fake.badges.first().isEmpty());
}

void TestApplication::darkModeComesFromTheIntegration()
{
    m_fake.dark = true;
    QVERIFY(CocoaInitializer::IsDarkModeOn());
    m_fake.dark = false;
    QVERIFY(!CocoaInitializer::IsDarkModeOn());
}

void TestApplication::closingLastWindowDoesNotQuit()
{
    // The quit on the last window is only posted while the event loop runs,
    // so the window is closed from inside exec().
    QSignalSpy lastClosed(gApp, &QGuiApplication::lastWindowClosed);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer::singleShot(300, gApp, [] { QCoreApplication::exit(42); });
    const int exitCode = QApplication::exec();
    QCOMPARE(lastClosed.count(), 1);
    QCOMPARE(exitCode, 42);
}

void TestApplication::developerMode_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << true << QByteArray("1") << true;
    QTest::newRow("true") << true << QByteArray("true") << false;
    QTest::newRow("01") << true << QByteArray("01") << false;
    QTest::newRow("1 with blank") << true << QByteArray("1 ") << false;
    QTest::newRow("empty") << true << QByteArray() << false;
    QTest::newRow("unset") << false << QByteArray() << false;
}

void TestApplication::developerMode()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(bool, on);

    QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    EnvVars::DevMode = !on;
    if (set)
        qputenv("TAVELO_DEVELOPER", value);
    else
        qunsetenv("TAVELO_DEVELOPER");

    {
        // The General channel of the diagnostic log also writes the log file.
        DiagnosticLog diagnostics;
        EnvVars::init();
    }
    qunsetenv("TAVELO_DEVELOPER");

    QCOMPARE(EnvVars::DevMode, on);
    const QString log = readLogFile();
    QCOMPARE(log.contains(QStringLiteral("Running in developer mode")), on);
    if (on) {
        // Level Info, which the log file spells "Information".
        QVERIFY2(log.contains(QStringLiteral("Information: Running in developer mode")), qPrintable(log));

        // Without the diagnostic log the mode is still read.
        qputenv("TAVELO_DEVELOPER", value);
        EnvVars::DevMode = false;
        EnvVars::init();
        qunsetenv("TAVELO_DEVELOPER");
        QVERIFY(EnvVars::DevMode);
    }
}

void TestApplication::libraryPreloadLeavesNoTlsStateOnItsThread()
{
    // One pool thread: the preload runs on it, then a task that holds it
    // until the TLS library has cleaned up, as the library does at exit
    // while the pool's threads are still ending.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    QSemaphore running;
    QSemaphore release;
    pid_t poolThread = 0;
    Application::PrepareLibrariesInBackground();
    pool->start([&] {
        poolThread = gettid();
        running.release();
        release.acquire();
    });
    QVERIFY(running.tryAcquire(1, testkit::kWaitMs));
    OPENSSL_cleanup();
    release.release();
    QVERIFY(pool->waitForDone(testkit::kWaitMs));
    // Waiting for a Qt thread returns before the thread's own clean-up has
    // run; the thread is gone once the system no longer lists it.
    const QString task = QStringLiteral("/proc/self/task/%1").arg(poolThread);
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(task).exists(), testkit::kWaitMs);
    pool->setMaxThreadCount(QThread::idealThreadCount());
#if defined(__SANITIZE_ADDRESS__)
    // What the thread kept of the library is nobody's now.
    QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// The application object under test is the program's own, so this test has
// its own main() in place of the kit's.
int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    testkit::TestEnvironment::AfterApplication();
    int result = 0;
    {
        TestApplication tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    return testkit::TestEnvironment::Finish(result);
}

#include "tst_application.moc"

// Giving the free heap back after a burst of work: once after a login to a
// company large enough that the directory is read on the thread pool, when
// the login has settled and not while its directory is read; not before the
// pool's work is done, yet not postponed for ever by a pool that stays busy.
#include "core/base/heaptrim.h"

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

// std
#include <memory>

namespace {

/// Holds one thread of the global pool busy until released (or destroyed).
/// The task keeps its own share of the semaphores: it may still be leaving
/// them when the holder is gone.
class BusyPool final
{
public:
    BusyPool()
    {
        QThreadPool::globalInstance()->start([state = m_state] {
            state->started.release();
            state->release.acquire();
        });
        m_state->started.acquire();
    }
    ~BusyPool() { Release(); }
    void Release()
    {
        if (!m_released) {
            m_released = true;
            m_state->release.release();
        }
    }

private:
    struct State {
        QSemaphore started;
        QSemaphore release;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_released = false;
};

} // namespace

class TestHeapTrim final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginTrimsOnceAfterItSettles();
    void burstGivesOneTrimAfterTheBusyPool();
    void busyPoolPostponesABoundedTime();

private:
    std::unique_ptr<ServerFixture> m_fx;
};

void TestHeapTrim::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    QNClient::UpdateRequired = false;
    qnpapi::init();
    // Nothing left running on the pool from an earlier case.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(testkit::kWaitMs));
}

void TestHeapTrim::cleanup()
{
    m_fx.reset();
    g_LoginProfile.clear();
    QThreadPool::globalInstance()->waitForDone(testkit::kWaitMs);
}

void TestHeapTrim::loginTrimsOnceAfterItSettles()
{
    // Enough users that the directory is read in slices on the pool.
    const QString company =
        testkit::TestEnvironment::NewFolder(QStringLiteral("heaptrim-company")) + QStringLiteral("/company.json");
    QProcess generator;
    generator.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                    {"--generate-company", "3000", "--out", company});
    QVERIFY(generator.waitForFinished(60000));
    QCOMPARE(generator.exitCode(), 0);
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start(company));

    m_fx = std::make_unique<ServerFixture>();
    Server &server = *m_fx->server;
    const HeapTrim &trim = server.heapTrim();
    // What the trim had done when the directory was loaded and when the login finished.
    int trimsAtDirectory = -1;
    int trimsAtLoginEnd = -1;
    connect(&server, &Server::directoryLoaded, this, [&](bool reload) {
        if (!reload)
            trimsAtDirectory = trim.TrimsRun();
    });
    connect(&server, &Server::loginFinished, this, [&] {
        trimsAtLoginEnd = trim.TrimsRun();
    });
    g_LoginProfile = QStringLiteral("profiles/test");
    // Offline: the login does not wait for a chat server.
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    QVERIFY(sessionfeed::LogIn(sim, server, *m_fx->windows, QStringLiteral("demo@tavelo.test"),
                               QStringLiteral("demo")));
    QVERIFY(server.GetUsers().size() > 1000);
    QCOMPARE(trimsAtDirectory, 0);
    QCOMPARE(trimsAtLoginEnd, 0);

    // Armed as the login finishes, run once it has settled.
    QTRY_COMPARE_WITH_TIMEOUT(trim.TrimsRun(), 1, 60000);
    QVERIFY(!trim.IsPending());
    QTRY_VERIFY(m_fx->logText().contains(QStringLiteral("KiB of free heap to the system")));

    // A reload of the configuration is no login: nothing more is armed.
    QSignalSpy reloaded(&server, &Server::directoryLoaded);
    server.GetQuarnexConfiguration(true);
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), 60000);
    QCOMPARE(reloaded.first().first().toBool(), true);
    QVERIFY(!trim.IsPending());
    QCOMPARE(trim.TrimsRun(), 1);
}

void TestHeapTrim::burstGivesOneTrimAfterTheBusyPool()
{
    HeapTrim trim(200);
    BusyPool pool;
    trim.Schedule();
    trim.Schedule();
    QVERIFY(trim.IsPending());
    // The pool is busy: the trim waits another interval, and another.
    QTRY_VERIFY(trim.Postponements() >= 2);
    QCOMPARE(trim.TrimsRun(), 0);
    QVERIFY(trim.IsPending());
    pool.Release();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(testkit::kWaitMs));
    QTRY_COMPARE(trim.TrimsRun(), 1);
    QVERIFY(!trim.IsPending());
    QVERIFY(trim.Postponements() < HeapTrim::kMaxPostponements);
}

void TestHeapTrim::busyPoolPostponesABoundedTime()
{
    HeapTrim trim(20);
    BusyPool pool;
    trim.Schedule();
    QTRY_COMPARE(trim.TrimsRun(), 1);
    QCOMPARE(trim.Postponements(), HeapTrim::kMaxPostponements);
    QVERIFY(!trim.IsPending());
    // Armed again, the count of postponements starts afresh.
    trim.Schedule();
    QTRY_COMPARE(trim.TrimsRun(), 2);
    QCOMPARE(trim.Postponements(), 2 * HeapTrim::kMaxPostponements);
}

TAVELO_TEST_MAIN(TestHeapTrim)
#include "tst_heaptrim.moc"

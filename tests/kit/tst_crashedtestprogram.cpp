// A test program that crashes (it aborts, or the system kills it) leaves
// nothing it started running, and a runner that reads the program's output,
// as CTest does, sees that output end as soon as the program has died:
// nothing keeps the runner's pipe open, so the crash is reported as a crash
// and not as a time-out. One copy of this
// program starts the servers the kit starts (the PBX simulator, whose log is
// the program's own output, the fake desk phone, prosody, kamailio with its
// workers, the demo servers' script with its servers, dbus-daemon, sipp,
// Xvfb); another shows a web page, whose web engine runs helper processes
// that write to the program's output, and then starts a program the plain
// way, as a test starts the client, which holds the helpers' sockets.

#include "tests/kit/childprocess.h"
#include "tests/kit/fakepolycomphone.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/privatesessionbus.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebEngineView>
#include <QtTest>

// POSIX
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

extern char **environ;

namespace {

/// Set for the copy of this program that starts processes and aborts: what
/// it starts ("servers" or "web view").
constexpr char kChildVariable[] = "TAVELO_CRASHING_CHILD";
/// The line that copy prints once everything it starts runs, before its
/// HOME; it aborts once its standard input has a byte or ends.
constexpr char kStarted[] = "SERVERS STARTED ";
/// What each of the servers' command lines holds.
const QStringList kServers{"pbxsim",       "fakephone", "prosody",     "kamailio",
                           "run-peers.sh", "sipp",      "dbus-daemon", "Xvfb"};
/// The web engine's helpers (its zygotes, and the page's renderer, which a
/// zygote forked and which keeps its command line) and the program started
/// the plain way (a link to sleep in the copy's HOME).
const QStringList kWebView{"QtWebEngineProcess --type=zygote", "/plainchild 600"};

/// Whether the NUL-separated list holds the entry.
bool HoldsEntry(const QByteArray &list, const QByteArray &entry)
{
    for (const QByteArray &item : list.split('\0')) {
        if (item == entry)
            return true;
    }
    return false;
}

/// The processes a test program with that HOME started: those whose command
/// line names the folder (the servers work in folders of it; kamailio's
/// workers keep their main process's command line) or whose environment has
/// it as HOME (the web engine's helpers, the programs started the plain way).
QStringList ProcessesNaming(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    return testkit::ProcessesWhere([&name](const QString &pid, const QByteArray &line) {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        const bool home = environment.open(QIODevice::ReadOnly) && HoldsEntry(environment.readAll(), "HOME=" + name);
        return home || line.contains(name);
    });
}

/// The process that runs the test in a copy of this program: the copy's
/// child running this program (below the kit's supervisor), or the copy.
pid_t TestIn(pid_t copy)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(copy));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : children.readAll().split(' ')) {
            const qint64 pid = child.trimmed().toLongLong();
            if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == program)
                return static_cast<pid_t>(pid);
        }
    }
    return copy;
}

} // namespace

class TestCrashedTestProgram : public QObject
{
    Q_OBJECT

private slots:
    void processesEndWithTheProgram_data();
    void processesEndWithTheProgram();
    void crashingChild();

private:
    static void StartServers();
    static void ShowPageAndStartPlainly();
};

void TestCrashedTestProgram::StartServers()
{
    // Every server as the tests start them; none is stopped.
    auto *simulator = new testkit::PbxSimulator;
    QVERIFY(simulator->Start());
    auto *phone = new testkit::FakePolycomPhone;
    QVERIFY(phone->Start());
    auto *prosody = new testkit::ProsodyServer;
    QVERIFY(prosody->Start(QStringLiteral("tavelo.test"), {{QStringLiteral("alice"), QStringLiteral("secret")}}));
    auto *kamailio = new testkit::KamailioRegistrar;
    QVERIFY(kamailio->Start());
    auto *peers = new testkit::PeersScript;
    QVERIFY2(peers->Start(testkit::TestEnvironment::NewFolder(QStringLiteral("peers")), testkit::PeersScript::FreePort(),
                          testkit::PeersScript::FreePort(), testkit::PeersScript::FreePort()),
             qPrintable(peers->Errors()));
    auto *bus = new testkit::PrivateSessionBus;
    QString error;
    QVERIFY2(bus->Start(&error), qPrintable(error));
    // sipp waiting for a call, in a folder of this HOME, as the softphone's tests run it.
    const QString sippFolder = testkit::TestEnvironment::NewFolder(QStringLiteral("sipp"));
    auto *sipp = new QProcess;
    sipp->setWorkingDirectory(sippFolder);
    sipp->setProcessChannelMode(QProcess::MergedChannels);
    testkit::StartEndingWithTest(*sipp, QStringLiteral("sipp"),
                                 {QStringLiteral("-sn"), QStringLiteral("uas"), QStringLiteral("-i"),
                                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                  QString::number(testkit::KamailioRegistrar::FreePort()), QStringLiteral("-nostdin"),
                                  QStringLiteral("-trace_err"), QStringLiteral("-error_file"),
                                  sippFolder + QStringLiteral("/errors.log")});
    QVERIFY(sipp->waitForStarted(testkit::kWaitMs));
    // Xvfb, through a link in this HOME so that its command line names it.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (!xvfb.isEmpty()) {
        const QString link = testkit::TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/Xvfb");
        QVERIFY(QFile::link(xvfb, link));
        auto *display = new QProcess;
        display->setProcessChannelMode(QProcess::SeparateChannels);
        testkit::StartEndingWithTest(*display, link,
                                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp")});
        QVERIFY(display->waitForStarted(testkit::kWaitMs));
        QVERIFY(display->waitForReadyRead(testkit::kWaitMs));
    }
}

void TestCrashedTestProgram::ShowPageAndStartPlainly()
{
    auto *view = new QWebEngineView;
    view->resize(400, 300);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QStringLiteral("<html><body><p>page</p></body></html>"));
    view->show();
    QVERIFY(loaded.wait(testkit::kWaitMs));
    QCOMPARE(loaded.first().first().toBool(), true);
    // A program started after the web engine, without a parent-death signal
    // (as a test starts the client), inherits the engine's sockets.
    const QString link = testkit::TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/plainchild");
    QVERIFY(QFile::link(QStringLiteral("/bin/sleep"), link));
    auto *plain = new QProcess;
    plain->start(link, {QStringLiteral("600")});
    QVERIFY(plain->waitForStarted(testkit::kWaitMs));
}

void TestCrashedTestProgram::crashingChild()
{
    const QByteArray kind = qgetenv(kChildVariable);
    if (kind.isEmpty())
        QSKIP("run by processesEndWithTheProgram, in a copy of this program of its own");
    if (kind == "servers")
        StartServers();
    else
        ShowPageAndStartPlainly();
    if (QTest::currentTestFailed())
        return;

    std::printf("%s%s\n", kStarted, qPrintable(testkit::TestEnvironment::home()));
    std::fflush(stdout);
    char go = 0;
    while (::read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) {
    }
    // A crash: no destructor, no teardown of the kit (and no core file).
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
}

void TestCrashedTestProgram::processesEndWithTheProgram_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QStringList>("started");
    // How the test dies: it aborts (a failed assertion, a sanitizer's halt),
    // or the system kills it (SIGKILL, as the out-of-memory killer does).
    QTest::addColumn<int>("death");
    QStringList servers = kServers;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        servers.removeAll(QStringLiteral("Xvfb"));
    QTest::newRow("servers, aborts") << QByteArray("servers") << servers << int(SIGABRT);
    QTest::newRow("servers, killed") << QByteArray("servers") << servers << int(SIGKILL);
    QTest::newRow("web view, aborts") << QByteArray("web view") << kWebView << int(SIGABRT);
    QTest::newRow("web view, killed") << QByteArray("web view") << kWebView << int(SIGKILL);
}

void TestCrashedTestProgram::processesEndWithTheProgram()
{
    QFETCH(QByteArray, kind);
    QFETCH(QStringList, started);
    QFETCH(int, death);

    // The runner's end of the program's output, both streams on one pipe.
    int output[2];
    QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
    // Its input: the word to crash.
    int go[2];
    QVERIFY(::pipe2(go, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // The copy runs as CTest runs a test program, under the kit's supervisor.
    std::vector<QByteArray> environment{QByteArray(kChildVariable) + '=' + kind};
    for (char **variable = environ; *variable; ++variable) {
        if (!QByteArray(*variable).startsWith("TAVELO_TEST_NO_SUPERVISOR="))
            environment.emplace_back(*variable);
    }
    std::vector<char *> envp;
    for (QByteArray &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray function("crashingChild");
    char *argv[] = {program.data(), function.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(go[0]);
    QVERIFY2(spawned == 0, strerror(spawned));

    QString home;
    QByteArray said;
    bool ended = false;
    auto read = [&](int timeoutMs) {
        if (!testkit::ReadFromPipe(output[0], &said, timeoutMs))
            ended = true;
    };
    const auto cleanUp = qScopeGuard([&] {
        if (go[1] >= 0)
            ::close(go[1]);
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(output[0]);
        if (home.isEmpty())
            return;
        // What a broken kit left behind goes now, so that no later test meets it.
        for (const QString &process : ProcessesNaming(home))
            ::kill(static_cast<pid_t>(process.section(QLatin1Char(' '), 0, 0).toLongLong()), SIGKILL);
        QDir(home).removeRecursively();
    });

    // Starting them all takes a while on a loaded machine.
    QElapsedTimer clock;
    clock.start();
    auto startedLine = [&] {
        const int at = said.indexOf(kStarted);
        return at >= 0 && said.indexOf('\n', at) > at;
    };
    while (!ended && !startedLine() && clock.elapsed() < 200000)
        read(200);
    QVERIFY2(startedLine(), said.right(4000).constData());
    const int at = said.indexOf(kStarted) + int(qstrlen(kStarted));
    home = QString::fromLocal8Bit(said.mid(at, said.indexOf('\n', at) - at));
    QVERIFY2(home.startsWith(QDir::tempPath() + QStringLiteral("/tavelo-test-")), qPrintable(home));
    // Each of them shows in the process list (a program just started may
    // take a moment there on a loaded machine).
    QString running;
    const auto allRun = [&] {
        running = ProcessesNaming(home).join(QLatin1Char('\n'));
        return std::all_of(started.cbegin(), started.cend(),
                           [&running](const QString &process) { return running.contains(process); });
    };
    QElapsedTimer shown;
    shown.start();
    while (!allRun() && shown.elapsed() < testkit::kWaitMs)
        QTest::qWait(50);
    for (const QString &process : started)
        QVERIFY2(running.contains(process), qPrintable(process + QStringLiteral(" does not run:\n") + running));

    // The program aborts, or the test in it is killed...
    if (death == SIGKILL) {
        const pid_t test = TestIn(child);
        QVERIFY(test > 0);
        QCOMPARE(::kill(test, SIGKILL), 0);
    } else {
        QCOMPARE(::write(go[1], "x", 1), ssize_t(1));
    }
    ::close(go[1]);
    go[1] = -1;
    int status = 0;
    QVERIFY(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, testkit::kWaitMs));
    child = 0;
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == death, said.right(2000).constData());
    // ...and its output ends with it (CTest then reports the crash), however
    // many of its processes still have to end.
    clock.restart();
    while (!ended && clock.elapsed() < testkit::kWaitMs)
        read(200);
    QVERIFY2(ended, qPrintable(QStringLiteral("the output is still open %1 ms after the crash; running:\n%2")
                                   .arg(clock.elapsed())
                                   .arg(ProcessesNaming(home).join(QLatin1Char('\n')))));
    qInfo("the output ended %lld ms after the crash", static_cast<long long>(clock.elapsed()));
    // Nothing the program started is left.
    QTRY_VERIFY2(ProcessesNaming(home).isEmpty(), qPrintable(ProcessesNaming(home).join(QLatin1Char('\n'))));
}

TAVELO_TEST_MAIN(TestCrashedTestProgram)
#include "tst_crashedtestprogram.moc"

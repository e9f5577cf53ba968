// The X tests' own X server (tools/setup/with-xvfb.sh), run as CTest runs a
// test with it, reading its output to the end: the command takes the
// script's place, so its exit code or the signal it died of is what the
// runner sees, and the X server ends with it however it ends (it exits, it
// crashes, the script is killed), without keeping the runner's output open.

#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"
#include "tests/kit/waits.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

// POSIX
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

/// The command under the X server: it says its display, then exits with 3
/// or aborts, as the line on its input asks.
constexpr char kCommand[] = "ulimit -c 0; echo \"display $DISPLAY\"; read -r what;"
                            " if [ \"$what\" = abort ]; then kill -ABRT $$; fi; exit 3";

/// The state letter of a process (/proc/<pid>/stat), 0 when it is gone.
char StateOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const int end = stat.lastIndexOf(')');
    return end > 0 && end + 2 < stat.size() ? stat.at(end + 2) : 0;
}

/// Whether a process has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid)
{
    const char state = StateOf(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

/// The X server among the children of a process.
pid_t XServerOf(pid_t parent)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &child : children.readAll().split(' ')) {
        const pid_t pid = static_cast<pid_t>(child.trimmed().toLongLong());
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (pid > 0 && name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Xvfb")
            return pid;
    }
    return 0;
}

} // namespace

class TestWithXvfb : public QObject
{
    Q_OBJECT

private slots:
    void xServerEndsWithTheCommand_data();
    void xServerEndsWithTheCommand();
};

void TestWithXvfb::xServerEndsWithTheCommand_data()
{
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the command exits") << QByteArray("exit") << 0 << 3;
    QTest::newRow("the command aborts") << QByteArray("abort") << int(SIGABRT) << 0;
    QTest::newRow("the script is killed") << QByteArray("kill") << int(SIGKILL) << 0;
}

void TestWithXvfb::xServerEndsWithTheCommand()
{
    QFETCH(QByteArray, ending);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");

    // The runner's end of the script's output, both streams on one pipe, and
    // its input.
    int output[2];
    QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
    int input[2];
    QVERIFY(::pipe2(input, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    QByteArray bash("bash");
    QByteArray script = QFile::encodeName(qEnvironmentVariable("TAVELO_SOURCE_DIR") + "/tools/setup/with-xvfb.sh");
    QByteArray option("-c");
    QByteArray command(kCommand);
    char *argv[] = {bash.data(), script.data(), bash.data(), option.data(), command.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "bash", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    QVERIFY2(spawned == 0, strerror(spawned));

    pid_t server = 0;
    QByteArray said;
    bool closed = false;
    auto read = [&](int timeoutMs) {
        if (!testkit::ReadFromPipe(output[0], &said, timeoutMs))
            closed = true;
    };
    const auto cleanUp = qScopeGuard([&] {
        if (input[1] >= 0)
            ::close(input[1]);
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (server > 0 && !Ended(server))
            ::kill(server, SIGKILL);
        ::close(output[0]);
    });

    QElapsedTimer clock;
    clock.start();
    while (!closed && !said.contains("display :") && clock.elapsed() < testkit::kWaitMs)
        read(200);
    QVERIFY2(said.contains("display :"), said.constData());
    server = XServerOf(child);
    QVERIFY2(server > 0, "no X server below the script");

    if (ending == "kill") {
        QCOMPARE(::kill(child, SIGKILL), 0);
    } else {
        const QByteArray line = ending + '\n';
        QCOMPARE(::write(input[1], line.constData(), line.size()), ssize_t(line.size()));
    }
    int status = 0;
    QVERIFY(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, testkit::kWaitMs));
    child = 0;
    if (signal != 0) {
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal,
                 qPrintable(QStringLiteral("status %1: %2").arg(status).arg(QString::fromLocal8Bit(said))));
    } else {
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("status %1").arg(status)));
        QCOMPARE(WEXITSTATUS(status), exitCode);
    }
    // The output ends with the script, and the X server with it.
    clock.restart();
    while (!closed && clock.elapsed() < testkit::kWaitMs)
        read(200);
    QVERIFY2(closed, qPrintable(QStringLiteral("the output is still open %1 ms after the script ended; the X server %2")
                                    .arg(clock.elapsed())
                                    .arg(Ended(server) ? "ended" : "runs")));
    QTRY_VERIFY2(Ended(server), "the X server runs on");
}

TAVELO_TEST_MAIN(TestWithXvfb)
#include "tst_withxvfb.moc"

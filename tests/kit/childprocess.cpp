/*
 * Starts, ends and examines the processes a test works with, by means of QProcess, setpriv, ldd
 * and the /proc file system. The helpers share no state; the caller owns the QProcess and the pipe
 * they are given. StartClientAtLoginWindow builds on CatchesSignal, which it polls to learn when
 * the client is ready. The /proc readers give a snapshot, and a process that has gone meanwhile
 * counts as a plain negative or empty result.
 */
#include "tests/kit/childprocess.h"

#include "tests/kit/testenvironment.h"

// Qt
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// POSIX
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace testkit {

void StartEndingWithTest(QProcess &process, const QString &program, const QStringList &arguments,
                         const QString &deathSignal)
{
    // setpriv replaces itself with the program, so the QProcess's pid and signals are the
    // program's own. The "--" keeps the program's options from being read as setpriv's. A start
    // counts as successful once setpriv runs, even if the program itself cannot be run.
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--pdeathsig"), deathSignal, QStringLiteral("--"), program} + arguments);
}

void StopChildProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        // Collects the killed process, so that the QProcess is not destroyed while it still counts
        // as running.
        process.waitForFinished(5000);
    }
}

QString LinkedLibraries(const QString &program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    // Also false when ldd could not be started.
    if (!ldd.waitForFinished(60000))
        return QString();
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

bool CatchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // Signal n is bit n - 1 of a hexadecimal mask: SIGTERM is 15, so a mask of 4000 means
            // that it is caught. The 7 skips "SigCgt:".
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (signal - 1)));
        }
    }
    return false;
}

QString MappingsOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

bool StartClientAtLoginWindow(QProcess *tavelo, const QString &folderName, QString *error)
{
    const QString home = TestEnvironment::NewFolder(folderName);
    for (const char *sub : {"/config/Drevo Systems", "/data", "/cache", "/run"})
        QDir().mkpath(home + QLatin1String(sub));
    // The runtime folder has to belong to its user alone (mode 0700), as the XDG rules and Qt
    // expect.
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(home + "/config/Drevo Systems/Tavelo.conf");
    if (!conf.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + conf.fileName();
        return false;
    }
    conf.write("[General]\neula_accepted=1\nlogin_email=alice@example.com\n");
    conf.close();
    // The rest of the environment is passed on; the home and XDG folders are replaced so that the
    // client leaves the real user's files alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    tavelo->setProcessEnvironment(env);
    tavelo->start(TestEnvironment::BuiltProgram(QStringLiteral("app/tavelo")), QStringList());
    if (!tavelo->waitForStarted(10000)) {
        *error = tavelo->errorString();
        return false;
    }
    const qint64 pid = tavelo->processId();
    // On a time-out the client is left running, and the caller has to stop it.
    if (!QTest::qWaitFor([pid] { return CatchesSignal(pid, SIGTERM); }, 120000)) {
        *error = QStringLiteral("the client did not reach its login window");
        return false;
    }
    return true;
}

bool ReadFromPipe(int fd, QByteArray *said, int timeoutMs)
{
    pollfd readable{fd, POLLIN, 0};
    // A time-out and an interrupted poll both return true, so the caller just calls again. A
    // closed pipe makes poll return at once, and the read below then gives 0.
    if (::poll(&readable, 1, timeoutMs) <= 0)
        return true;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0)
        said->append(chunk, static_cast<int>(got));
    else if (got == 0 || errno != EINTR)
        return false;
    return true;
}

QStringList ProcessesWhere(const std::function<bool(const QString &pid, const QByteArray &commandLine)> &wanted)
{
    QStringList found;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries of /proc that are not numbers convert to 0 and are skipped.
        if (pid == self || pid.toInt() <= 0)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The process may have ended since the folder was listed.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = file.readAll();
        // Arguments end in a zero byte, so "sleep 5" reaches wanted with a blank at its end; the
        // entry returned is trimmed.
        line.replace('\0', ' ');
        if (wanted(pid, line))
            found.append(pid + QLatin1Char(' ') + QString::fromLocal8Bit(line.trimmed()));
    }
    return found;
}

} // namespace testkit

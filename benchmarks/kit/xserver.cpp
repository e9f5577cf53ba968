/*
 * Runs Xvfb in one of two ways: as a QProcess owned by an XServer object, for programs started
 * later, or through fork and exec for this process's own windows. Both learn the display from the
 * number Xvfb writes to a descriptor, ended by a newline. The second way keeps the server's
 * process id in a global, which an exit handler uses to stop it.
 */
#include "benchmarks/kit/xserver.h"

// Qt
#include <QGuiApplication>
#include <QStandardPaths>

// POSIX
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchkit {

XServer::~XServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The server is first asked to end and gets five seconds to do so before it is killed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XServer::Start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (the package xvfb)");
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the given
    // descriptor (its standard output here) once it accepts connections.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray output;
    // The 20 seconds apply to each wait, not to the whole start. If the server ends or stays
    // silent, the loop stops and the number fails to parse below.
    while (!output.contains('\n') && m_process.waitForReadyRead(20000))
        output += m_process.readAllStandardOutput();
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

namespace {

pid_t g_ownServer = 0;

// Called on a failed start and again at exit. It waits for the child so that no zombie stays, and
// the reset to 0 makes a repeated call do nothing.
void StopOwnServer()
{
    if (g_ownServer <= 0)
        return;
    ::kill(g_ownServer, SIGTERM);
    int status = 0;
    ::waitpid(g_ownServer, &status, 0);
    g_ownServer = 0;
}

} // namespace

bool XServer::StartForThisProcess(QString *error)
{
    if (g_ownServer > 0)
        return true;
    int fds[2];
    if (::pipe(fds) != 0) {
        *error = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        *error = QStringLiteral("cannot start Xvfb");
        return false;
    }
    if (pid == 0) {
        // The server ends with the benchmark, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        // The child shares the benchmark's standard output, so the server's messages are sent away
        // from the results. The display number has its own pipe.
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        // The pipe's write end stays open across exec under the same number, so the server is told
        // that number as text.
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Recorded before the wait, so that StopOwnServer can end a server that never reports its
    // display.
    g_ownServer = pid;
    std::atexit(StopOwnServer);
    // Xvfb writes its display number once it accepts connections.
    QByteArray output;
    while (!output.contains('\n')) {
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, 20000);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[32];
        const ssize_t length = ready > 0 ? ::read(fds[0], buffer, sizeof(buffer)) : 0;
        // Zero stands for a timeout or for the pipe's end. The latter comes at once when exec
        // fails, because the parent has closed its own copy of the write end.
        if (length <= 0)
            break;
        output.append(buffer, int(length));
    }
    ::close(fds[0]);
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        StopOwnServer();
        *error = QStringLiteral("Xvfb did not start (the package xvfb)");
        return false;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(number));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void XServer::UseForChildren() const
{
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void WaitForScreen()
{
    // The cast gives null with no application object or one without a GUI, and then there is no
    // connection to wait for.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::sync();
}

} // namespace benchkit

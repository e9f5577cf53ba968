#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QProcess;

namespace testkit {

/// Starts a server or peer of a test so that it ends with the test program
/// however that ends (a crash, a sanitizer's halt, a fatal test message,
/// SIGKILL), and never keeps the test runner's output pipe open after it:
/// the system sends it `deathSignal` once the test program is gone (setpriv's
/// parent-death signal, which the program keeps across its exec). SIGKILL by
/// default; a server that forks workers is given SIGTERM, on which it ends
/// them itself, and so is a script that ends the servers it started in its
/// SIGTERM trap. Start it from the main thread: the signal comes when the
/// thread that started it ends.
void StartEndingWithTest(QProcess &process, const QString &program, const QStringList &arguments,
                         const QString &deathSignal = QStringLiteral("KILL"));

/// Ends a peer the tests started: SIGTERM, a grace period for a clean exit,
/// then SIGKILL. Nothing happens when it has ended already.
void StopChildProcess(QProcess &process, int graceMs = 5000);

/// Whether the process has a handler of its own for the signal (the
/// caught-signals mask in /proc/<pid>/status): a program that installs its
/// handlers at the end of its start-up is then near its event loop.
bool CatchesSignal(qint64 pid, int signal);

/// What the dynamic linker would load for a program (ldd's report); empty
/// when ldd cannot tell.
QString LinkedLibraries(const QString &program);

/// The library mappings of a running process (/proc/<pid>/maps); empty
/// when it cannot be read.
QString MappingsOf(qint64 pid);

/// Starts the built client with a home of its own (the folder's name given)
/// whose settings skip the licence, and waits until its start-up is through
/// and the login window is up (its signal handlers are in place). False,
/// with the reason in *error, when it does not get there.
bool StartClientAtLoginWindow(QProcess *tavelo, const QString &folderName, QString *error);

/// Waits up to `timeoutMs` for the read end `fd` of a child's output pipe to
/// have something, and appends what one read gives (at most 4096 bytes) to
/// *said. False once the pipe is closed (every writer has ended) or cannot
/// be read; true otherwise, the wait having run out included.
bool ReadFromPipe(int fd, QByteArray *said, int timeoutMs);

/// The other processes of this machine the test may see, each as its pid, a
/// space and its command line (arguments joined by spaces), that `wanted`
/// takes, given the pid and that command line. A process that has ended (a
/// zombie included) has an empty command line.
QStringList ProcessesWhere(const std::function<bool(const QString &pid, const QByteArray &commandLine)> &wanted);

} // namespace testkit

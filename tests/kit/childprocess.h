#pragma once

#include <QtGlobal>

class QProcess;

namespace testkit {

/// Ends a peer the tests started: SIGTERM, a grace period for a clean exit,
/// then SIGKILL. Nothing happens when it has ended already.
void StopChildProcess(QProcess &process, int graceMs = 5000);

/// Whether the process has a handler of its own for the signal (the
/// caught-signals mask in /proc/<pid>/status): a program that installs its
/// handlers at the end of its start-up is then near its event loop.
bool CatchesSignal(qint64 pid, int signal);

} // namespace testkit

#pragma once

class QProcess;

namespace testkit {

/// Ends a peer the tests started: SIGTERM, a grace period for a clean exit,
/// then SIGKILL. Nothing happens when it has ended already.
void StopChildProcess(QProcess &process, int graceMs = 5000);

} // namespace testkit

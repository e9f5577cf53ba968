#pragma once

namespace testkit {

/// Makes every process the test program starts, and everything those start,
/// end with it however it ends (a crash, a sanitizer's halt, a fatal test
/// message, SIGKILL, a normal exit), so that none of them is left running and
/// none keeps the test runner's output pipe open after the test: the web
/// engine's helper processes, a server started without a parent-death signal,
/// a program a test or the client launched.
///
/// Called first thing in main(), before any Qt object exists. The process
/// forks: the child returns and runs the test; the parent stays a small
/// supervisor that never returns. It adopts the test's orphaned descendants
/// (a child subreaper), passes SIGTERM, SIGINT, SIGHUP and SIGQUIT on to the
/// test, waits for the test to end, then ends every process still below it
/// (SIGTERM, and SIGKILL after a grace period) and ends as the test did: with its exit code, or by the same signal, so
/// that a crash stays a crash for the runner. The test dies with the
/// supervisor when the supervisor is killed (a parent-death signal).
///
/// Nothing happens under a debugger or when TAVELO_TEST_NO_SUPERVISOR is set
/// (then the test is the process the debugger or the shell started).
void SuperviseTestProgram();

} // namespace testkit

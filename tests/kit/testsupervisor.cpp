#include "tests/kit/testsupervisor.h"

// POSIX
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace testkit {

namespace {

/// How long what the test left has to end on SIGTERM (a server removes its
/// files, kamailio ends its workers) before it is killed.
constexpr int kGraceMs = 2000;
/// How long the supervisor keeps killing and reaping what the test left
/// before it gives up on a process that does not die (one stuck in the kernel).
constexpr int kLeftoversMs = 30000;

/// The signals passed on to the test.
constexpr int kForwarded[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

volatile sig_atomic_t g_test = 0;

void Forward(int signal)
{
    if (g_test > 0)
        ::kill(static_cast<pid_t>(g_test), signal);
}

/// Whether a debugger traces this process (/proc/self/status's TracerPid).
bool Traced()
{
    const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[4096];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0)
        return false;
    text[got] = '\0';
    const char *line = std::strstr(text, "TracerPid:");
    return line && std::atoi(line + std::strlen("TracerPid:")) != 0;
}

/// The parent of a process (/proc/<pid>/stat), 0 when it is gone.
pid_t ParentOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[1024];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const char *end = std::strrchr(text, ')');
    if (!end)
        return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(end + 1, " %c %d", &state, &parent) == 2 ? static_cast<pid_t>(parent) : 0;
}

/// Every process below this one.
std::vector<pid_t> Descendants()
{
    std::vector<std::pair<pid_t, pid_t>> all;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && end && *end == '\0')
                all.emplace_back(static_cast<pid_t>(pid), ParentOf(static_cast<pid_t>(pid)));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found{::getpid()};
    for (size_t next = 0; next < found.size(); ++next) {
        for (const auto &[pid, parent] : all) {
            if (parent == found[next])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

long long NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// Ends and reaps every process still below the supervisor: SIGTERM, then
/// SIGKILL once the grace period is over; how many there were.
int EndLeftovers()
{
    std::vector<pid_t> asked;
    const long long start = NowMs();
    for (;;) {
        // Orphans are re-parented to this process, so once it has no child
        // left nothing is below it any more.
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if ((reaped < 0 && errno == ECHILD) || NowMs() - start > kLeftoversMs)
            return static_cast<int>(asked.size());
        const bool grace = NowMs() - start < kGraceMs;
        for (const pid_t pid : Descendants()) {
            const bool known = std::find(asked.begin(), asked.end(), pid) != asked.end();
            if (grace && known)
                continue;
            if (::kill(pid, grace ? SIGTERM : SIGKILL) == 0 && !known)
                asked.push_back(pid);
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

[[noreturn]] void EndAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The test wrote its core file already, if any.
        const struct rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        struct sigaction plain{};
        plain.sa_handler = SIG_DFL;
        ::sigaction(signal, &plain, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(::getpid(), signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

void SuperviseTestProgram()
{
    const char *off = std::getenv("TAVELO_TEST_NO_SUPERVISOR");
    if ((off && *off) || Traced())
        return;
    const pid_t supervisor = ::getpid();
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return;
    std::fflush(nullptr);
    const pid_t test = ::fork();
    if (test < 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        return;
    }
    if (test == 0) {
        // The test: it ends when the supervisor is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            ::_exit(1);
        return;
    }

    g_test = test;
    for (const int signal : kForwarded) {
        struct sigaction forward{};
        forward.sa_handler = Forward;
        sigemptyset(&forward.sa_mask);
        forward.sa_flags = SA_RESTART;
        ::sigaction(signal, &forward, nullptr);
    }
    int status = 0;
    for (;;) {
        int any = 0;
        const pid_t ended = ::waitpid(-1, &any, 0);
        if (ended == test) {
            status = any;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            status = 1 << 8;
            break;
        }
        // An orphan adopted meanwhile, reaped.
    }
    g_test = 0;
    const int left = EndLeftovers();
    if (WIFSIGNALED(status) && left > 0)
        std::fprintf(stderr, "test supervisor: the test program died of signal %d; %d processes it left were ended\n",
                     WTERMSIG(status), left);
    // No exit handlers, no leak check: the supervisor only waited.
    EndAs(status);
}

} // namespace testkit

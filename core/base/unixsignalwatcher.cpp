/*
 * Carries termination signals from signal-handler context into the Qt event loop. The handler sets
 * a flag and writes the signal number into one end of a socket pair; a notifier on the other end
 * wakes onReadable, which emits it as a Qt signal. Descriptors and flag are process-wide because a
 * plain handler receives no object pointer.
 */
#include "core/base/unixsignalwatcher.h"

// Qt
#include <QSocketNotifier>

// POSIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFds[2] = {-1, -1};
volatile std::sig_atomic_t g_signalled = 0;

void onSignal(int sig)
{
    const unsigned char byte = static_cast<unsigned char>(sig);
    // Only async-signal-safe calls here.
    g_signalled = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    ::fcntl(g_signalFds[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::onReadable);
    Reinstall();
}

void UnixSignalWatcher::Reinstall()
{
    // Without a notifier there is no socket pair to write to, so the handlers are not installed.
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

bool UnixSignalWatcher::TerminationSignalled()
{
    return g_signalled != 0;
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    // Default handling returns before the descriptors close, so no later signal writes to a closed
    // one.
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    delete m_notifier;
    for (int &fd : g_signalFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void UnixSignalWatcher::onReadable()
{
    unsigned char byte = 0;
    if (::read(g_signalFds[1], &byte, 1) == 1)
        emit terminationRequested(byte);
}

#include "core/sip/sipstack_linphone.h"

#include "core/base/diagnosticlog.h"
#include "core/sip/sipstack_shared.h"
#include "core/sip/sipdatagramgate.h"
#include "core/sip/siptraffic.h"

// Qt
#include <QSocketNotifier>

// liblinphone
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/core.h>

// std
#include <cerrno>
#include <cstdlib>
#include <cstring>

// POSIX
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SipStackDetail;

// The stack's pace. liblinphone wants its iterate called often (every 20 ms
// in its examples): that is where its transport reads what arrived and its
// timers fire. Most of the time nothing is under way, so the stack turns:
// - at once when one of its own sockets has something to read (an INVITE,
//   a NOTIFY, an answer), which the process finds among its descriptors;
// - at once when the softphone asks for something (a call, an answer ...);
// - every 20 ms while anything is in progress (a call, ringing or not, its
//   media, digits being sent, a registration under way, the preview);
// - otherwise every few seconds, for the transport's timers that have
//   seconds to spare: the registration's refresh (a step is a twentieth of
//   its period at most: the refresh, due at nine tenths of the period, goes
//   well before the registration runs out). Nothing else of the stack is
//   due while it is idle: it has no subscriptions, what arrives for it wakes
//   it through its sockets, and the keep-alives have a timer of their own
//   (sipstack_keepalive.cpp).
// The transport reads one datagram a turn. Before a turn the datagram at the
// head of the signalling socket's queue is judged (SipDatagramGate): one
// that holds no SIP message, an answer that matches no request of ours, and
// a stranger's request over its bounds are read off and dropped there, so
// that a flood of them costs a look each, not a turn, and what the
// registrar, the calls and other peers send is read at once. A socket that
// wakes the stack more often than a bound in a second (which only the
// registrar and the calls can reach now) waits for the rest of that second.

namespace {

/// Longest step of an idle stack.
constexpr int kLongestIdleStepMs = 15000;
/// What an idle step adds to its length (see ScheduleNextTurn).
constexpr int kIdleStepLagMs = 50;
/// Datagrams dropped at most before the event loop runs again.
constexpr int kMaxDropsPerWake = 64;
/// Datagrams dropped at most before a turn the socket did not ask for (more
/// than its queue holds).
constexpr int kMaxDropsPerTurn = 4096;
/// The dropped datagrams are counted in the log at most this often.
constexpr qint64 kDroppedReportMs = 60000;
/// Bytes of a datagram looked at for a SIP message (the transport itself
/// looks at as many to place it).
constexpr int kDatagramPeekBytes = 4096;

/// The longest idle step that renews a registration of the period (in
/// seconds, as the registrar grants it: any number) in time: a twentieth of it.
int RegistrationStepMs(int seconds)
{
    const qint64 period = qMax(0, seconds);
    return int(qMin<qint64>(kLongestIdleStepMs, period * 50));
}

/// The process's socket descriptors and their inodes.
QHash<int, quint64> SocketDescriptors()
{
    QHash<int, quint64> sockets;
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return sockets;
    const int folderFd = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != 0 || fd == folderFd)
            continue;
        char link[64] = {};
        const ssize_t length = ::readlinkat(folderFd, entry->d_name, link, sizeof(link) - 1);
        if (length <= 9 || std::strncmp(link, "socket:[", 8) != 0)
            continue;
        sockets.insert(int(fd), std::strtoull(link + 8, nullptr, 10));
    }
    ::closedir(folder);
    return sockets;
}

quint64 InodeOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return 0;
    return quint64(info.st_ino);
}

/// The socket's type (SOCK_DGRAM, SOCK_STREAM) and local port; false when it is no IP socket.
bool LocalEnd(int fd, int *type, int *port)
{
    sockaddr_storage address {};
    socklen_t size = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return false;
    if (address.ss_family == AF_INET)
        *port = ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        *port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    else
        return false;
    socklen_t length = sizeof(*type);
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, type, &length) == 0;
}

} // namespace

void LinphoneSipStack::Iterate()
{
    if (!m_core)
        return;
    if (m_iterating) {
        // A window opened from one of its signals runs an event loop of its
        // own: the stack turns again once this turn is over.
        m_turnAgain = true;
        return;
    }
    m_iterating = true;
    LinphoneSipStack *const outer = t_turningStack;
    t_turningStack = this;
    for (const SocketWatch &watch : qAsConst(m_sockets))
        watch.notifier->setEnabled(false);
    // Every turn reads what is at the head of a datagram socket, a timed one
    // too: the gate looks at it first (a turn its socket asked for has had
    // its look already).
    if (!m_headJudged) {
        for (auto it = m_sockets.constBegin(); it != m_sockets.constEnd(); ++it) {
            if (it->datagram)
                GateDatagrams(it.key(), kMaxDropsPerTurn);
        }
    }
    m_headJudged = false;
    // Sockets the transport opens during a turn (a TLS connection, one a
    // far end opened to us) are its own.
    const bool lookForNew = m_config.tls && linphone_core_get_calls_nb(m_core) == 0;
    const QHash<int, quint64> before = lookForNew ? SocketDescriptors() : QHash<int, quint64>();
    linphone_core_iterate(m_core);
    t_turningStack = outer;
    if (m_core && (!m_calls.isEmpty() || m_hadCalls)) {
        m_hadCalls = !m_calls.isEmpty();
        UpdateCallSources();
    }
    if (m_config.video && m_core)
        WatchVideoWindows();
    m_iterating = false;
    if (!m_core)
        return;
    WatchSockets(lookForNew ? &before : nullptr);
    ScheduleNextTurn();
    ReportDropped();
}

void LinphoneSipStack::Wake()
{
    if (!m_core)
        return;
    if (m_iterating) {
        m_turnAgain = true;
        return;
    }
    if (!m_timer.isActive() || m_timer.remainingTime() > 0)
        m_timer.start(0);
}

bool LinphoneSipStack::Busy() const
{
    // A call counts until the stack has released it (it ends a turn or two
    // after its last state).
    if (linphone_core_get_calls_nb(m_core) > 0 || !m_calls.isEmpty() || !m_pendingDtmf.isEmpty() ||
        !m_infoKeys.isEmpty())
        return true;
    if (m_config.video && linphone_core_video_preview_enabled(m_core))
        return true;
    for (LinphoneAccount *account : qAsConst(m_accounts)) {
        const LinphoneRegistrationState state = linphone_account_get_state(account);
        if (state == LinphoneRegistrationProgress)
            return true;
        // Added, not registering yet: its first REGISTER goes on a coming turn.
        const LinphoneAccountParams *params = linphone_account_get_params(account);
        if (state == LinphoneRegistrationNone && params && linphone_account_params_register_enabled(params) &&
            m_clock.elapsed() < m_registerStartUntilMs)
            return true;
    }
    return false;
}

int LinphoneSipStack::IdleStepMs() const
{
    int step = kLongestIdleStepMs;
    for (LinphoneAccount *account : qAsConst(m_accounts)) {
        const LinphoneAccountParams *params = linphone_account_get_params(account);
        const int expires = params ? linphone_account_params_get_expires(params) : 0;
        if (expires > 0)
            step = qMin(step, RegistrationStepMs(expires));
    }
    // The registrar may grant less than was asked for.
    const int granted = SipTraffic::instance().ShortestRegistration();
    if (granted > 0)
        step = qMin(step, RegistrationStepMs(granted));
    return qMax(kIterateIntervalMs, step);
}

void LinphoneSipStack::ScheduleNextTurn()
{
    if (m_turnAgain) {
        m_turnAgain = false;
        m_timer.start(0);
        return;
    }
    if (Busy()) {
        m_nextIdleTurnMs = -1;
        m_timer.start(kIterateIntervalMs);
        return;
    }
    // An idle step counts from the start of the timed turn before it (one
    // that a socket or a request caused in between moves nothing), plus a
    // little: a timer of the transport that this turn restarted for a
    // whole number of steps is due by then, not a moment after.
    const qint64 now = m_clock.elapsed();
    const int step = IdleStepMs();
    if (m_nextIdleTurnMs < 0 || step != m_idleStep)
        m_nextIdleTurnMs = now + step;
    else if (now >= m_nextIdleTurnMs)
        m_nextIdleTurnMs = now + step + kIdleStepLagMs;
    m_idleStep = step;
    m_timer.start(int(qMax<qint64>(1, m_nextIdleTurnMs - now)));
}

void LinphoneSipStack::WatchSockets(const QHash<int, quint64> *before)
{
    // Sockets that went (closed in the turn, the number reused) are dropped.
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        if (InodeOf(it.key()) != it->inode) {
            // Its own signal may be what runs this turn.
            it->notifier->setEnabled(false);
            it->notifier->deleteLater();
            it = m_sockets.erase(it);
        } else {
            ++it;
        }
    }
    if (m_sipPort <= 0)
        m_sipPort = LocalPort();
    const QHash<int, quint64> now = SocketDescriptors();
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        if (m_sockets.contains(it.key()))
            continue;
        int type = 0;
        int port = 0;
        if (!LocalEnd(it.key(), &type, &port))
            continue;
        // The signalling socket: UDP on the stack's port, or its TLS port
        // (connections are accepted there); TLS connections the transport
        // made or accepted during a turn. Media sockets are never watched:
        // the media threads read them.
        bool own = false;
        if (m_config.tls)
            own = type == SOCK_STREAM && (port == m_sipPort || (before && before->value(it.key()) != it.value()));
        else
            own = type == SOCK_DGRAM && port == m_sipPort;
        if (!own)
            continue;
        SocketWatch watch;
        watch.inode = it.value();
        watch.datagram = type == SOCK_DGRAM;
        watch.notifier = new QSocketNotifier(it.key(), QSocketNotifier::Read, this);
        const int fd = it.key();
        connect(watch.notifier, &QSocketNotifier::activated, this, [this, fd] { SocketReadable(fd); });
        m_sockets.insert(fd, watch);
    }
    const qint64 nowMs = m_clock.elapsed();
    for (SocketWatch &watch : m_sockets) {
        if (watch.paused && nowMs - watch.windowStartMs < 1000)
            continue;
        watch.paused = false;
        watch.notifier->setEnabled(true);
    }
}

void LinphoneSipStack::SocketReadable(int fd)
{
    auto it = m_sockets.find(fd);
    if (it == m_sockets.end())
        return;
    if (it->datagram && !GateDatagrams(fd, kMaxDropsPerWake))
        return;
    const qint64 now = m_clock.elapsed();
    if (now - it->windowStartMs >= 1000) {
        it->windowStartMs = now;
        it->turns = 0;
    }
    // A socket that wakes the stack this many times within a second is left
    // alone until that second is over.
    const int maxTurns = qMax(1, m_config.socketTurnsPerSecond);
    if (++it->turns > maxTurns) {
        // Woken again and again: the socket waits for the rest of its
        // second, whatever the stack's pace (a turn that comes sooner
        // does not watch it again either).
        it->notifier->setEnabled(false);
        it->paused = true;
        const int left = int(qMax<qint64>(1, it->windowStartMs + 1000 - now));
        LogSIP(QStringLiteral("The SIP socket woke the stack %1 times within a second: it waits %2 ms")
                   .arg(maxTurns)
                   .arg(left));
        if (!m_resumeTimer.isActive() || m_resumeTimer.remainingTime() > left)
            m_resumeTimer.start(left);
        return;
    }
    m_headJudged = it->datagram;
    Iterate();
}

bool LinphoneSipStack::GateDatagrams(int fd, int maxDrops)
{
    char head[kDatagramPeekBytes];
    for (int dropped = 0; dropped < maxDrops; ++dropped) {
        sockaddr_storage from {};
        socklen_t fromLength = sizeof(from);
        const ssize_t size = ::recvfrom(fd, head, sizeof(head), MSG_PEEK | MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (size < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false; // nothing queued
            // An error the socket held (an ICMP report of an answer that
            // found no one): reading it cleared it, and the datagram behind
            // it is looked at like any other.
            continue;
        }
        const SipDatagramGate::Verdict verdict =
            m_gate.Judge(head, int(size), SipDatagramGate::SourceKey(&from, fromLength), m_clock.elapsed());
        if (verdict == SipDatagramGate::Pass)
            return true;
        ++m_dropped[verdict];
        // Read off whole; an empty datagram or a keep-alive goes the same way.
        char byte = 0;
        ::recv(fd, &byte, sizeof(byte), MSG_DONTWAIT);
    }
    // More of them: the rest when the event loop has run (the socket is still readable).
    return false;
}

void LinphoneSipStack::ReportDropped()
{
    const qint64 now = m_clock.elapsed();
    if (now - m_droppedReportMs < kDroppedReportMs)
        return;
    m_droppedReportMs = now;
    const int junk = m_dropped[SipDatagramGate::Junk];
    const int stray = m_dropped[SipDatagramGate::StrayResponse];
    const int strangers = m_dropped[SipDatagramGate::StrangerRefused];
    if (junk + stray + strangers == 0)
        return;
    LogSIP(QStringLiteral("Datagrams dropped before the SIP stack read them: %1 without a SIP message, %2 answers "
                          "to no request of ours, %3 requests of strangers over their bounds")
               .arg(junk)
               .arg(stray)
               .arg(strangers));
    m_dropped.clear();
}

void LinphoneSipStack::UpdateCallSources()
{
    QSet<quint64> sources;
    for (LinphoneCall *call : qAsConst(m_calls)) {
        const LinphoneCallLog *log = linphone_call_get_call_log(call);
        const SipTraffic::Source source =
            SipTraffic::instance().InviteSource(log ? Text(linphone_call_log_get_call_id(log)) : QString());
        bool isIpv4 = false;
        const quint32 ipv4 = QHostAddress(source.host).toIPv4Address(&isIpv4);
        if (source.IsValid() && isIpv4)
            sources.insert(SipDatagramGate::SourceKey(ipv4, quint16(source.port)));
    }
    m_gate.SetCallSources(sources, m_clock.elapsed());
}

void LinphoneSipStack::ResumeSockets()
{
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    for (SocketWatch &watch : m_sockets) {
        if (!watch.paused)
            continue;
        const qint64 end = watch.windowStartMs + 1000;
        if (now < end) {
            next = next < 0 ? end : qMin(next, end);
            continue;
        }
        watch.paused = false;
        if (!m_iterating)
            watch.notifier->setEnabled(true);
    }
    if (next >= 0)
        m_resumeTimer.start(int(qMax<qint64>(1, next - now)));
}

void LinphoneSipStack::StopWatchingSockets()
{
    for (const SocketWatch &watch : qAsConst(m_sockets)) {
        watch.notifier->setEnabled(false);
        watch.notifier->deleteLater();
    }
    m_sockets.clear();
    m_resumeTimer.stop();
    m_gate.Clear();
    m_dropped.clear();
    m_hadCalls = false;
    m_sipPort = 0;
    m_nextIdleTurnMs = -1;
}

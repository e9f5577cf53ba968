// Benchmarks of the softphone's calls on loopback, each next to its
// yardstick measured in the same run, in interleaved pairs:
//
// - BM_CallSetup: from the dial (the INVITE goes out) until media run at both
//   ends, for a call through kamailio (the PBX's proxy, digest auth) to a far
//   end that answers at once. Figure: Tavelo's softphone in the running
//   client's objects (the singletons start-up builds, the main window, logged
//   in through its login form to the PBX simulator, registered as 101, idle
//   before each call; dialling with Softphone::Call and following the leg:
//   the call model and the call window take part). Yardstick: a bare
//   liblinphone core registered as 103 placing the same call to the same far
//   end, iterated every 20 ms as liblinphone asks. Goal: ratio <= 1.5.
// - BM_IncomingCallSetup: the far end calls; from its dial until the
//   softphone has the incoming call (the stack idle before, as between calls).
//   Yardstick: the same call to the bare core. Goal: ratio <= 1.5.
// - BM_IncomingRing: an INVITE sent straight to the idle softphone (as a
//   far end whose call comes without the proxy); from the datagram sent
//   until the incoming call's window is on the screen: its first paint
//   flushed and taken by the X server (the running client's objects on the
//   benchmark's own Xvfb; the stack idle for a second before).
//   "ring_180_ms": until its 180 Ringing arrives (read by a thread of the
//   caller's own), which the softphone sends as it starts the ring tone,
//   before the call's windows are built. Yardstick: the same INVITE to the
//   bare core iterated every 20 ms, until its 180 (it has no window). Goal:
//   the window within 30 ms (goal_ms bounds figure_ms).
// - BM_IdleWakeUps: a registered stack's wake-ups per minute while idle, in
//   a process of its own (this program started again), counted over 30 s
//   from its threads' voluntary context switches and scaled to a minute.
//   30 s is two whole periods of the stack's 15 s timers (its idle step
//   and its keep-alive), so that each is counted twice wherever the window
//   starts: a shorter window that meets a timer once or twice by its phase
//   would move the figure by half.
//   Figure: a SipStack configured as the softphone configures it (UDP,
//   keep-alives every 15 s, video on), registered as 103 through kamailio.
//   Yardstick: the bare core registered as 103, iterated every 20 ms.
//   Goal: 15 wake-ups a minute (goal_per_minute bounds figure_per_minute).
// - BM_EstablishedCallCpu: the process's CPU time per minute of an
//   established call (measured over 3 s of talk, scaled to a minute), the far
//   end in the same process for both. Figure: the softphone's call; yardstick:
//   the bare core's call. Goal: ratio <= 1.5.
//
// Run in a build without sanitizers:
//   build-bench/benchmarks/bm_softphone

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/processresources.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "core/base/application.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"
#include "ui/calls/callwindow.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QDir>
#include <QHostAddress>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QEventLoop>
#include <QTimer>

// liblinphone
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/api/c-address.h>
#include <linphone/api/c-auth-info.h>
#include <linphone/core.h>
#include <linphone/factory.h>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// POSIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

testkit::PbxSimulator *g_sim = nullptr;
testkit::KamailioRegistrar *g_kamailio = nullptr;
benchkit::ClientObjects *g_client = nullptr;
testkit::SipPeer *g_farEnd = nullptr;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool Spin(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const double end = benchkit::Now() + timeoutMs / 1000.0;
    while (!done() && benchkit::Now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

/// Lets the event loop run (without polling) for the time: the stacks' timers drive the call.
void Talk(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool FarEndTalking()
{
    const int id = g_farEnd->LastCall();
    if (id < 0)
        return false;
    const SipStack::CallInfo info = g_farEnd->stack().GetCallInfo(id);
    return info.inviteState == 5 && info.mediaState == 1;
}

/// A liblinphone core without any of our code, registered as zoe (103),
/// driven by its own iterate from the same event loop.
class BareCore final
{
public:
    bool Start(const QString &proxy)
    {
        const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("barecore"));
        const QString rc = folder + QStringLiteral("/linphonerc");
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("[sip]\nbind_address=127.0.0.1\nguess_hostname=0\n[rtp]\nbind_address=127.0.0.1\n[storage]\nuri=" +
                   (folder + QStringLiteral("/linphone.db")).toUtf8() + "\n");
        file.close();
        LinphoneFactory *factory = linphone_factory_get();
        m_core = linphone_factory_create_core_3(factory, rc.toUtf8().constData(), nullptr, nullptr);
        linphone_core_set_call_logs_database_path(m_core, (folder + QStringLiteral("/calls.db")).toUtf8().constData());
        linphone_core_set_friends_database_path(m_core, (folder + QStringLiteral("/friends.db")).toUtf8().constData());
        linphone_core_set_zrtp_secrets_file(m_core, (folder + QStringLiteral("/zrtp.db")).toUtf8().constData());
        linphone_core_set_record_file(m_core, (folder + QStringLiteral("/rec.wav")).toUtf8().constData());
        linphone_core_set_use_files(m_core, TRUE);
        linphone_core_set_ring(m_core, nullptr);
        linphone_core_set_ringback(m_core, nullptr);
        linphone_core_enable_video_capture(m_core, FALSE);
        linphone_core_enable_video_display(m_core, FALSE);
        linphone_core_set_primary_contact(m_core, "sip:zoe@127.0.0.1");
        LinphoneTransports *transports = linphone_factory_create_transports(factory);
        linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
        linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_core_set_transports(m_core, transports);
        linphone_transports_unref(transports);
        linphone_core_start(m_core);

        LinphoneAccountParams *params = linphone_core_create_account_params(m_core);
        LinphoneAddress *identity = linphone_factory_create_address(
            factory, QStringLiteral("sip:103@%1").arg(proxy).toUtf8().constData());
        LinphoneAddress *server =
            linphone_factory_create_address(factory, QStringLiteral("sip:%1").arg(proxy).toUtf8().constData());
        linphone_account_params_set_identity_address(params, identity);
        linphone_account_params_set_server_address(params, server);
        linphone_account_params_enable_register(params, TRUE);
        linphone_account_params_enable_outbound_proxy(params, TRUE);
        linphone_address_unref(identity);
        linphone_address_unref(server);
        m_account = linphone_core_create_account(m_core, params);
        linphone_account_params_unref(params);
        LinphoneAuthInfo *auth = linphone_factory_create_auth_info(factory, "103", nullptr, "sip-103", nullptr,
                                                                   nullptr, nullptr);
        linphone_core_add_auth_info(m_core, auth);
        linphone_auth_info_unref(auth);
        linphone_core_add_account(m_core, m_account);
        linphone_core_set_default_account(m_core, m_account);
        m_proxy = proxy;
        return Spin([this] {
            Iterate();
            return linphone_account_get_state(m_account) == LinphoneRegistrationOk;
        });
    }

    ~BareCore()
    {
        if (!m_core)
            return;
        linphone_core_terminate_all_calls(m_core);
        linphone_core_stop(m_core);
        linphone_account_unref(m_account);
        linphone_core_unref(m_core);
    }

    void Iterate() { linphone_core_iterate(m_core); }

    LinphoneCall *Dial(const QString &number)
    {
        LinphoneAddress *to = linphone_factory_create_address(
            linphone_factory_get(), QStringLiteral("sip:%1@%2").arg(number, m_proxy).toUtf8().constData());
        LinphoneCallParams *params = linphone_core_create_call_params(m_core, nullptr);
        linphone_call_params_enable_video(params, FALSE);
        LinphoneCall *call = linphone_core_invite_address_with_params(m_core, to, params);
        linphone_call_params_unref(params);
        linphone_address_unref(to);
        return call;
    }

    bool Idle() const { return linphone_core_get_calls_nb(m_core) == 0; }

    LinphoneCore *core() const { return m_core; }

private:
    LinphoneCore *m_core = nullptr;
    LinphoneAccount *m_account = nullptr;
    QString m_proxy;
};

BareCore *g_bare = nullptr;

/// The softphone dials bob; the seconds until both ends run media, or -1.
double SoftphoneCall(double talkSeconds, double *cpuPerMinute)
{
    Softphone &softphone = *gSoftphone;
    const double start = benchkit::Now();
    SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false);
    if (!leg)
        return -1;
    const int id = leg->GetCallID();
    const bool up = Spin([&] {
        const SIPCall *now = softphone.FindCall(id);
        return now && now->IsAnswered() && now->IsMediaActive() && FarEndTalking();
    });
    const double setup = benchkit::Now() - start;
    if (up && cpuPerMinute) {
        const double cpu = CpuSeconds();
        const double wall = benchkit::Now();
        Talk(talkSeconds);
        *cpuPerMinute = (CpuSeconds() - cpu) / (benchkit::Now() - wall) * 60.0;
    }
    softphone.Hangup(id, false);
    Spin([&] { return !softphone.FindCall(id) && g_farEnd->LastCall() < 0; });
    return up ? setup : -1;
}

/// The bare core dials bob; the seconds until both ends run media, or -1.
double BareCall(double talkSeconds, double *cpuPerMinute)
{
    const double start = benchkit::Now();
    LinphoneCall *call = g_bare->Dial(QStringLiteral("102"));
    if (!call)
        return -1;
    linphone_call_ref(call);
    const bool up = Spin([&] {
        return linphone_call_get_state(call) == LinphoneCallStateStreamsRunning && FarEndTalking();
    });
    const double setup = benchkit::Now() - start;
    if (up && cpuPerMinute) {
        const double cpu = CpuSeconds();
        const double wall = benchkit::Now();
        Talk(talkSeconds);
        *cpuPerMinute = (CpuSeconds() - cpu) / (benchkit::Now() - wall) * 60.0;
    }
    linphone_call_terminate(call);
    linphone_call_unref(call);
    Spin([] { return g_bare->Idle() && g_farEnd->LastCall() < 0; });
    return up ? setup : -1;
}

/// The bare core is iterated every 20 ms, as liblinphone asks of a program
/// (and as the softphone is while it has calls), also while the softphone's
/// call runs (it is idle then).
class BareTicker final : public QObject
{
public:
    BareTicker() { startTimer(20); }

protected:
    void timerEvent(QTimerEvent *) override { g_bare->Iterate(); }
};

/// Lets every stack settle into its idle pace.
void SettleIdle()
{
    Spin([] { return false; }, 1000);
}

void BM_CallSetup(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        SettleIdle();
        const double bare = BareCall(0, nullptr);
        SettleIdle();
        const double ours = SoftphoneCall(0, nullptr);
        if (bare < 0 || ours < 0) {
            state.SkipWithError("a call did not come up");
            break;
        }
        times.AddYardstick(bare);
        times.AddFigure(ours);
        state.SetIterationTime(ours);
    }
    benchkit::ReportRatio(state, times, 1.5, 1e3, "ms");
}

void BM_EstablishedCallCpu(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        double bare = 0;
        double ours = 0;
        if (BareCall(3, &bare) < 0 || SoftphoneCall(3, &ours) < 0) {
            state.SkipWithError("a call did not come up");
            break;
        }
        times.AddYardstick(bare);
        times.AddFigure(ours);
        state.SetIterationTime(3);
    }
    // CPU seconds per minute of talk.
    benchkit::ReportRatio(state, times, 1.5, 1.0, "cpu_s_per_min");
}

/// The far end calls the softphone (idle before): the seconds until the
/// softphone has the incoming call, or -1.
double SoftphoneIncoming()
{
    int incoming = -1;
    const QMetaObject::Connection connection = QObject::connect(
        gSoftphone->Stack(), &SipStack::incomingCall, [&incoming](int, int callId) { incoming = callId; });
    const double start = benchkit::Now();
    const int dialled = g_farEnd->Dial(QStringLiteral("101"));
    const bool rang = dialled >= 0 && Spin([&] { return incoming >= 0; });
    const double elapsed = benchkit::Now() - start;
    QObject::disconnect(connection);
    if (dialled >= 0)
        g_farEnd->stack().Hangup(dialled);
    Spin([&] { return (incoming < 0 || !gSoftphone->FindCall(incoming)) && g_farEnd->LastCall() < 0; });
    return rang ? elapsed : -1;
}

/// The far end calls the bare core: the seconds until the core has the incoming call, or -1.
double BareIncoming()
{
    const double start = benchkit::Now();
    const int dialled = g_farEnd->Dial(QStringLiteral("103"));
    const bool rang = dialled >= 0 && Spin([] {
        const bctbx_list_t *calls = linphone_core_get_calls(g_bare->core());
        return calls && linphone_call_get_state(static_cast<LinphoneCall *>(calls->data)) == LinphoneCallIncomingReceived;
    });
    const double elapsed = benchkit::Now() - start;
    if (dialled >= 0)
        g_farEnd->stack().Hangup(dialled);
    Spin([] { return g_bare->Idle() && g_farEnd->LastCall() < 0; });
    return rang ? elapsed : -1;
}

void BM_IncomingCallSetup(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        SettleIdle();
        const double bare = BareIncoming();
        SettleIdle();
        const double ours = SoftphoneIncoming();
        if (bare < 0 || ours < 0) {
            state.SkipWithError("a call did not ring");
            break;
        }
        times.AddYardstick(bare);
        times.AddFigure(ours);
        state.SetIterationTime(ours);
    }
    benchkit::ReportRatio(state, times, 1.5, 1e3, "ms");
}

/// A caller written from RFC 3261 that sends its INVITE straight to a
/// stack's port over UDP, reads the answers, and cancels the call. It reads
/// on a thread of its own, as a far end in another process would: an answer
/// counts from the moment it arrives, not from when the GUI thread, whose
/// turn sent it and goes on with the call's windows, gets to it.
class RawCaller final
{
public:
    ~RawCaller()
    {
        if (m_reader.joinable()) {
            const quint64 one = 1;
            if (::write(m_stop, &one, sizeof(one)) == sizeof(one))
                m_reader.join();
            else
                m_reader.detach();
        }
        for (int fd : {m_fd, m_stop}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool Start()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_fd < 0 || m_stop < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        m_localPort = ntohs(address.sin_port);
        m_reader = std::thread([this] { Read(); });
        return true;
    }

    /// Calls user at the port: the seconds from the INVITE sent until its
    /// 180 arrives, or -1. With shown given, the call stays until shown()
    /// holds too (at most 10 s), and *shownAt gets the seconds from the
    /// INVITE until then (-1 when it did not). The call is cancelled afterwards.
    double Ring(const QString &user, quint16 port, const std::function<double()> &shown = {},
                double *shownAt = nullptr)
    {
        ++m_count;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callId = QStringLiteral("bm-ring-%1-%2@127.0.0.1").arg(QCoreApplication::applicationPid()).arg(m_count).toUtf8();
            m_answers.clear();
        }
        m_branch = QStringLiteral("z9hG4bK-bm-%1").arg(m_count).toUtf8();
        m_target = QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(port).toUtf8();
        m_to = QStringLiteral("<sip:%1@127.0.0.1>").arg(user).toUtf8();
        m_port = port;
        const QByteArray sdp = "v=0\r\no=bench 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                               "m=audio " + QByteArray::number(m_localPort + 2) +
                               " RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                               "a=sendrecv\r\n";
        const QByteArray invite = Request("INVITE", m_to, "Contact: <sip:200@127.0.0.1:" +
                                          QByteArray::number(m_localPort) +
                                          ">\r\nContent-Type: application/sdp\r\n", sdp);
        const double start = benchkit::Now();
        Send(invite);
        double arrived = 0;
        const bool rang = Await("SIP/2.0 180", &arrived);
        if (shown && shownAt) {
            // shown() is the moment the window was on the screen, 0 before.
            Spin([&] { return shown() > 0; }, 10000);
            *shownAt = shown() > 0 ? shown() - start : -1;
        }
        Cancel();
        return rang ? arrived - start : -1;
    }

private:
    struct Answer {
        QByteArray datagram;
        double arrived = 0;
    };

    /// The reader thread: every answer of the current call, with the time it arrived.
    void Read()
    {
        std::vector<char> buffer(65536);
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0)
                continue;
            if (fds[1].revents)
                return;
            const ssize_t length = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            const double arrived = benchkit::Now();
            if (length <= 0)
                continue;
            const QByteArray datagram(buffer.data(), int(length));
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!datagram.contains(m_callId))
                continue;
            m_answers.append({datagram, arrived});
            if (m_loop && datagram.startsWith(m_awaited))
                QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        }
    }

    void Send(const QByteArray &datagram) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr *>(&address),
                 sizeof(address));
    }

    QByteArray Request(const QByteArray &method, const QByteArray &to, const QByteArray &extra,
                       const QByteArray &body = QByteArray()) const
    {
        return method + " " + m_target + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
               QByteArray::number(m_localPort) + ";branch=" + m_branch +
               ";rport\r\nMax-Forwards: 70\r\nFrom: <sip:200@127.0.0.1>;tag=bm-" + QByteArray::number(m_count) +
               "\r\nTo: " + to + "\r\nCall-ID: " + m_callId + "\r\nCSeq: 1 " + (method == "ACK" ? "INVITE" : method) +
               "\r\n" + extra + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    /// The first answer starting with the text; with the lock held.
    const Answer *Find(const QByteArray &status) const
    {
        for (const Answer &answer : m_answers) {
            if (answer.datagram.startsWith(status))
                return &answer;
        }
        return nullptr;
    }

    /// Waits for an answer starting with the text (already there or
    /// arriving); *arrived is when it came.
    bool Await(const QByteArray &status, double *arrived = nullptr, int timeoutMs = 10000)
    {
        QEventLoop loop;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (const Answer *answer = Find(status)) {
                if (arrived)
                    *arrived = answer->arrived;
                return true;
            }
            m_loop = &loop;
            m_awaited = status;
        }
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loop = nullptr;
        const Answer *answer = Find(status);
        if (answer && arrived)
            *arrived = answer->arrived;
        return answer != nullptr;
    }

    /// CANCEL, then the ACK of the INVITE's 487 (with the tag of its To).
    void Cancel()
    {
        Send(Request("CANCEL", m_to, QByteArray()));
        if (!Await("SIP/2.0 487"))
            return;
        QByteArray to = m_to;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Answer &answer : qAsConst(m_answers)) {
            if (!answer.datagram.startsWith("SIP/2.0 487"))
                continue;
            const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(?mi)^(?:To|t):\\s*(.*?)\\r?$"))
                                                      .match(QString::fromUtf8(answer.datagram));
            if (match.hasMatch())
                to = match.captured(1).toUtf8();
        }
        Send(Request("ACK", to, QByteArray()));
    }

    int m_fd = -1;
    int m_stop = -1;
    quint16 m_localPort = 0;
    std::thread m_reader;
    // What the reader thread shares.
    std::mutex m_mutex;
    QList<Answer> m_answers;
    QEventLoop *m_loop = nullptr;
    QByteArray m_awaited;
    QByteArray m_callId;
    // The GUI thread's alone.
    QByteArray m_branch;
    QByteArray m_target;
    QByteArray m_to;
    quint16 m_port = 0;
    int m_count = 0;
};

RawCaller *g_caller = nullptr;

quint16 BareCorePort()
{
    LinphoneTransports *used = linphone_core_get_transports_used(g_bare->core());
    const int port = linphone_transports_get_udp_port(used);
    linphone_transports_unref(used);
    return quint16(port);
}

/// Notes when the first paint of a call window (docked or on its own) has
/// reached the X server: the paint and its flush run in one go, the next turn
/// of the event loop comes after both, then a round trip to the server.
class CallWindowShown final : public QObject
{
public:
    CallWindowShown() { qApp->installEventFilter(this); }
    ~CallWindowShown() override { qApp->removeEventFilter(this); }
    double at = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            for (QObject *object = watched; object; object = object->parent()) {
                if (qobject_cast<CallWindow *>(object)) {
                    m_seen = true;
                    QTimer::singleShot(0, this, [this] {
                        benchkit::WaitForScreen();
                        at = benchkit::Now();
                    });
                    break;
                }
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void BM_IncomingRing(benchmark::State &state)
{
    benchkit::PairedTimes times;
    std::vector<double> rings;
    for (auto _ : state) {
        SettleIdle();
        const double bare = g_caller->Ring(QStringLiteral("103"), BareCorePort());
        Spin([] { return g_bare->Idle(); });
        SettleIdle();
        double shown = -1;
        CallWindowShown window;
        const double ring = g_caller->Ring(QStringLiteral("101"), quint16(gSoftphone->Stack()->LocalPort()),
                                           [&window] { return window.at; }, &shown);
        Spin([] { return gSoftphone->Stack()->Calls().isEmpty(); });
        if (bare < 0 || ring < 0 || shown < 0) {
            state.SkipWithError("a call did not ring or its window did not show");
            break;
        }
        times.AddYardstick(bare);
        times.AddFigure(shown);
        rings.push_back(ring);
        state.SetIterationTime(shown);
    }
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["goal_ms"] = 30;
    state.counters["ring_180_ms"] = benchkit::PairedTimes::Median(rings) * 1e3;
}

/// The idle child's window: two whole periods of the stack's 15 s timers.
constexpr int kIdleWindowMs = 30000;

/// The idle wake-ups per minute of a registered stack in a process of its
/// own (this program as "--idle-stack=ours|bare"), or -1; its busiest
/// threads go to *detail.
double IdleWakeUpsOfChild(const QString &kind, QString *detail)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--idle-stack=") + kind, QStringLiteral("--proxy=") + g_kamailio->proxy()});
    if (!child.waitForFinished(120000))
        return -1;
    const QByteArray out = child.readAllStandardOutput();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("wakeups_per_minute=([0-9.]+) \\((.*)\\)")).match(QString::fromUtf8(out));
    if (match.hasMatch() && detail)
        *detail = match.captured(2);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

void BM_IdleWakeUps(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        QString detail;
        const double bare = IdleWakeUpsOfChild(QStringLiteral("bare"), nullptr);
        const double ours = IdleWakeUpsOfChild(QStringLiteral("ours"), &detail);
        // The threads of the figure's last run, per minute.
        state.SetLabel(detail.toStdString());
        if (bare < 0 || ours < 0) {
            state.SkipWithError("a stack did not register");
            break;
        }
        times.AddYardstick(bare);
        times.AddFigure(ours);
        state.SetIterationTime(kIdleWindowMs / 1000.0);
    }
    // Wake-ups per minute (the times hold counts).
    benchkit::ReportRatio(state, times, 0, 1.0, "per_minute");
    state.counters["goal"] = 15;
    state.counters["goal_per_minute"] = 15;
}

/// The child of BM_IdleWakeUps: registers its stack, lets it settle, and
/// prints its wake-ups per minute over kIdleWindowMs.
int IdleStackChild(const QString &kind, const QString &proxy)
{
    std::unique_ptr<BareCore> bare;
    std::unique_ptr<SipStack> stack;
    std::unique_ptr<BareTicker> ticker;
    if (kind == QLatin1String("bare")) {
        bare = std::make_unique<BareCore>();
        g_bare = bare.get();
        if (!bare->Start(proxy))
            return 1;
        ticker = std::make_unique<BareTicker>();
    } else {
        stack = SipStack::Create();
        if (!stack)
            return 1;
        SipStack::Config config;
        config.dataFolder = testkit::TestEnvironment::NewFolder(QStringLiteral("idlestack"));
        config.userAgentName = QStringLiteral("bm_softphone");
        config.soundFiles = true;
        config.video = true;
        config.logLevel = 0;
        if (!stack->Start(config))
            return 1;
        const int account = stack->AddAccount(QStringLiteral("sip:103@%1").arg(proxy), QStringLiteral("sip:%1").arg(proxy),
                                              QStringLiteral("103"), QStringLiteral("sip-103"), 300, 15, QString());
        const bool registered = account >= 0 && Spin([&] {
            int code = 0;
            stack->AccountInfo(account, nullptr, &code, nullptr);
            return code == 200;
        }, 30000);
        if (!registered)
            return 1;
    }
    // Settles without polling (the stack's own pace only).
    Talk(3);
    QString detail;
    const double perMinute = benchkit::WakeUpsPerMinute(kIdleWindowMs, &detail);
    std::printf("wakeups_per_minute=%.1f (%s)\n", perMinute, qPrintable(detail));
    std::fflush(stdout);
    if (stack)
        stack->Stop();
    ticker.reset();
    g_bare = nullptr;
    return 0;
}

BENCHMARK(BM_CallSetup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IncomingCallSetup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EstablishedCallCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IncomingRing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IdleWakeUps)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

/// Logs the client in through its login form as alice (101), the PBX's SIP
/// server being kamailio, and waits until the softphone is registered.
bool LogInAndRegister(testkit::PbxSimulator &sim, const testkit::KamailioRegistrar &kamailio)
{
    const QString email = QStringLiteral("alice@example.com");
    sim.ConfigureClient();
    sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                 {{QStringLiteral("sip_config"), QVariantMap{{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                                                             {QStringLiteral("udp_port"), kamailio.port()},
                                                             {QStringLiteral("tcp_port"), kamailio.port()},
                                                             {QStringLiteral("tls_port"), kamailio.tlsPort()},
                                                             {QStringLiteral("external"), 0}}}});
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("127.0.0.1"));
    SetSettingsValue(QStringLiteral("login_email"), email);
    // The simulator has no chat server: the stored presence keeps chat offline.
    SetSettingsValue(QStringLiteral("presence"), 5, QStringLiteral("profiles2/127.0.0.1/") + email);
    bool registered = false;
    const QMetaObject::Connection connection =
        QObject::connect(gSoftphone, &Softphone::softphoneRegistered, [&registered] { registered = true; });
    LoginView *login = g_client->mainWindow().loginView();
    login->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(email);
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("alice-pw"));
    login->findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
    const bool done = Spin([&] { return g_client->mainWindow().IsLoggedIn() && registered; }, 30000);
    QObject::disconnect(connection);
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    // What the benchmark paints is drawn by an X server of its own (Xvfb),
    // through Qt's X11 platform as on a desktop.
    // (Not in the idle stack's child, which shows nothing.)
    QString xError;
    const bool idleChild = argc > 1 && qstrncmp(argv[1], "--idle-stack=", 13) == 0;
    if (!idleChild && !benchkit::XServer::StartForThisProcess(&xError)) {
        std::fprintf(stderr, "bm_softphone: %s\n", qPrintable(xError));
        return 1;
    }
    testkit::TestEnvironment::Prepare();
    if (qEnvironmentVariableIsEmpty("TAVELO_BUILD_DIR"))
        qputenv("TAVELO_BUILD_DIR", TAVELO_BENCH_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    QString idleStack;
    QString idleProxy;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--idle-stack=")))
            idleStack = argument.mid(13);
        else if (argument.startsWith(QLatin1String("--proxy=")))
            idleProxy = argument.mid(8);
    }
    if (!idleStack.isEmpty()) {
        QCoreApplication app(argc, argv);
        testkit::TestEnvironment::AfterApplication();
        SetSettingsValue(QStringLiteral("sip_log_level"), 0);
        return IdleStackChild(idleStack, idleProxy);
    }
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    qnpapi::init();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    Softphone::UseSoundFiles = true;
    // The stack's own log lines stay out of the figures.
    SetSettingsValue(QStringLiteral("sip_log_level"), 0);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    testkit::PbxSimulator sim;
    testkit::KamailioRegistrar kamailio;
    const QString company = softphonetest::Company(QStringLiteral("sip-101"), QStringLiteral("sip-103"));
    if (!sim.Start(company) || !kamailio.Start(company)) {
        std::fprintf(stderr, "bm_softphone: the PBX simulator or kamailio did not start\n");
        return 1;
    }
    g_sim = &sim;
    g_kamailio = &kamailio;
    int result = 0;
    {
        benchkit::ClientObjects client;
        g_client = &client;
        testkit::SipPeer farEnd;
        BareCore bare;
        g_bare = &bare;
        RawCaller caller;
        g_caller = &caller;
        g_farEnd = &farEnd;
        farEnd.autoAnswer = true;
        if (!LogInAndRegister(sim, kamailio) ||
            !farEnd.Start(QStringLiteral("102"), QStringLiteral("sip-102"), kamailio.proxy()) ||
            !bare.Start(kamailio.proxy()) || !caller.Start()) {
            std::fprintf(stderr, "bm_softphone: the accounts did not register\n");
            result = 1;
        } else {
            BareTicker ticker;
            benchmark::RunSpecifiedBenchmarks();
        }
        client.mainWindow().LogOut(true);
        Spin([&] { return !client.mainWindow().IsLoggedIn(); });
        g_client = nullptr;
    }
    benchmark::Shutdown();
    return result;
}

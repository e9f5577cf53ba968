// What the logged-in client costs the machine while the user does nothing
// with it: its memory and its wake-ups, each next to its yardstick measured
// in the same run, in interleaved pairs of fresh processes on an X server of
// the benchmark's own (Xvfb). The company's servers are those of
// tools/setup/run-peers.sh: the PBX simulator, the chat server and the SIP
// registrar; no avatar server answers.
//
// The Qt-only window (bm_barewindow) is the yardstick of memory and wake-ups:
// drawn without OpenGL, as the client draws its widgets (Qt's X11 platform
// then maps no OpenGL driver); the same window at Qt's defaults, which maps
// Mesa's driver, is reported beside it ("gl_window_mib").
//
// - Memory/LoginWindow: the resident memory of the client showing its login
//   window, once it has settled, next to psi's showing its first window
//   (Debian's Qt XMPP client, started with an empty home;
//   tools/setup/bench-deps.sh installs it, without it the benchmark is
//   skipped). Goal: ratio <= 1 (goal_ratio). "bare_window_mib" is the Qt-only
//   window's.
// - Memory/AfterLogin/10000: the resident memory of a client logged in to a
//   company of 10,000 users, once it has settled (the running program's
//   objects as the benchmark kit builds them, logged in through the login
//   form, the softphone registered; the processes it started, such as the
//   web engine's helpers, added with their share of resident memory, so
//   that pages they share count once: "helpers_pss_mib"), less the live heap
//   of the directory ("directory_heap_mib": the PBX session alone, no window
//   objects, logged in to the same company: the heap its login leaves in
//   use). The yardstick is the Qt-only window's resident memory. Goal: ratio
//   <= 1.5 (goal_ratio), i.e. at most 1.5 times the Qt-only window plus the
//   directory's heap. Chat off (the stored presence offline).
// - Idle/LoggedIn/10000: the wake-ups of the client's threads per minute
//   while it sits logged in to 10,000 colleagues with chat on (counted from
//   their voluntary context switches over a minute), next to the same
//   Qt-only window sitting idle. The company's chat is in use: every
//   colleague has a chat account, the rosters hold everyone subscribed both
//   ways, a quarter of the colleagues are online (benchkit::ChatColleagues).
//   The main window is not the active one (the user works in another
//   program: no window has the keyboard focus), the new-voicemail blinks
//   are over. Goal: 15 a minute (goal_per_minute bounds figure_per_minute).
//   Beside it, each from a client of its own, no goal:
//   - Idle/LoggedIn/10000/Focused: the main window active (the contacts
//     page's search field has the keyboard focus);
//   - Idle/LoggedIn/10000/ChatOpen: one chat open, left behind the other
//     program's window;
//   - Idle/LoggedIn/10000/ChatOff: chat off.
//   The user is at the desk all along: the X server's time since the last
//   input starts again every 5 s, as the user's typing in the other program
//   does (away from the computer, the automatic away status would check the
//   desktop's idle time every 2.5 s once its minutes have passed).
// - Memory/ChatOpen/Demo: the client logged in to the demo company with
//   chat, after one chat has been opened (its page and the web engine's
//   helpers, "helpers" of them with "helpers_pss_mib"), next to the Qt-only
//   window; no goal. Idle/LoggedIn/Demo: its wake-ups.
//   Idle/LoggedIn/Demo/FirstMinutes: the demo company's first minutes after
//   the login, no chat open, the new-voicemail blinks running (two 2 Hz
//   timers for "blink_duration" minutes after the login; the demo user has
//   new voicemail).
// "threads" lines name the busiest threads and their wake-ups per minute,
// "timers" lines the GUI thread's timers that fired, by owner.
//
// Run in a build without sanitizers (Xvfb, prosody and kamailio installed):
//   build-bench/benchmarks/bm_resources

#include "benchmarks/kit/chatcolleagues.h"
#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/processresources.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "benchmarks/startup/xwindowwatch.h"
#include "core/base/application.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/unexpectedboxwatch.h"
#include "core/xmpp/jabberclient.h"
#include "tools/pbxsim/companygenerator.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/webenginegraphics.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// glibc
#include <malloc.h>

namespace {

constexpr int kUsers = 10000;
constexpr int kSettleMs = 15000;
/// The idle window: a minute, so that timers of 15 and 30 s count whole
/// (TAVELO_BENCH_IDLE_SECONDS sets another length).
int IdleMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TAVELO_BENCH_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds * 1000 : 60000;
}
/// Clients (and yardstick runs) of the variants that take several: three
/// (TAVELO_BENCH_PAIRS sets another number, e.g. 1 for a quick look).
int Pairs()
{
    bool ok = false;
    const int pairs = qEnvironmentVariableIntValue("TAVELO_BENCH_PAIRS", &ok);
    return ok && pairs > 0 ? pairs : 3;
}
const int kPairs = Pairs();
const char *const kClientChild = "--client-child";
const char *const kLoginWindowChild = "--login-window-child";
const char *const kHeapChild = "--heap-child";
// The client child's flags after its times: a chat opened once logged in,
// the main window made the active one, the new-voicemail blinks' minutes.
const char *const kOpenChat = "open-chat";
const char *const kFocused = "focused";
const char *const kBlinkMinutes = "blink=";
// The colleague whose chat the demo company's client opens (Zoë).
const QString kChatPeer = QStringLiteral("101");
const QString kEmail = QStringLiteral("demo@tavelo.test");
const QString kPassword = QStringLiteral("demo");

bool SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const double end = benchkit::Now() + timeoutMs / 1000.0;
    while (!done() && benchkit::Now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

/// What a child program reported: its "key value..." lines.
using Report = QMap<QString, QString>;

Report RunChild(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    Report report;
    if (!child.waitForFinished(300000)) {
        std::fprintf(stderr, "bm_resources: %s did not end\n", qPrintable(program));
        child.kill();
        child.waitForFinished(5000);
        return report;
    }
    const QByteArray output = child.readAllStandardOutput();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "bm_resources: %s %s ended with %d: %s\n", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))), child.exitCode(), output.constData());
    for (const QByteArray &line : output.split('\n')) {
        const int blank = line.indexOf(' ');
        if (blank > 0)
            report.insert(QString::fromUtf8(line.left(blank)), QString::fromUtf8(line.mid(blank + 1)));
    }
    return report;
}

/// The user at the desk, working in another program, while a client runs:
/// every few seconds the X server's time since the last input starts again,
/// as the user's typing does, from a thread of the benchmark's own (the
/// client's threads are counted, not this one). Ended with the object.
class DeskUser final
{
public:
    DeskUser()
        : m_thread([this] { Run(); })
    {
    }
    ~DeskUser()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run()
    {
        XWindowWatch display;
        if (!display.Open(qgetenv("DISPLAY")))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            display.ResetIdleTime();
            m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_stop; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

/// The samples of one way of sitting idle (a variant), taken once for its benchmarks.
struct Samples {
    bool taken = false;
    bool ok = false;
    benchkit::PairedTimes memory; // bytes
    benchkit::PairedTimes idle; // wake-ups per minute
    std::vector<double> ownRss;
    std::vector<double> helpersRss;
    std::vector<double> helpers;
    std::vector<double> glRss;
    std::vector<double> active;
    double heap = 0;
    QString clientThreads;
    QString bareThreads;
    QString timers;
    QString focus;
};

/// The login window's samples: the client's, psi's and the Qt-only windows'.
struct LoginWindowSamples {
    bool taken = false;
    bool ok = false;
    QString error;
    benchkit::PairedTimes memory; // bytes: the client, psi
    std::vector<double> bare;
    std::vector<double> gl;
};
LoginWindowSamples g_loginWindow;

/// A company's servers and what the client's settings need to reach them.
struct Company {
    testkit::PeersScript *peers = nullptr;
    bool chat = false;
    bool measureHeap = false;
    /// The colleagues of a company whose chat is in use (see the top).
    std::unique_ptr<benchkit::ChatColleagues> colleagues;
    QMap<QString, Samples> samples; // by the variant's flags
};
Company *g_big = nullptr;
Company *g_bigChat = nullptr;
Company *g_demo = nullptr;

/// The settings of a user who has logged in to the company before.
void UseCompany(const Company &company)
{
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("127.0.0.1"));
    SetSettingsValue(QStringLiteral("login_email"), kEmail);
    SetSettingsValue(QStringLiteral("qnproxy_port"), company.peers->Port(QStringLiteral("PBX_PORT")));
    SetSettingsValue(QStringLiteral("chat_server_port"), company.peers->Port(QStringLiteral("CHAT_PORT")));
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), company.peers->Value(QStringLiteral("CA_FILE")));
    const QString profile = QStringLiteral("profiles2/127.0.0.1/") + kEmail;
    if (company.chat)
        RemoveSettingsKey(QStringLiteral("presence"), profile);
    else
        SetSettingsValue(QStringLiteral("presence"), 5, profile);
}

/// How a variant sits idle: the client child's flags, its pairs (with the
/// yardstick each time) or a single client run.
struct Variant {
    QStringList flags;
    int pairs = kPairs;
    /// The yardstick's samples come from this variant's company's main one.
    bool ownYardstick = true;
};

const Samples &TakeSamples(Company &company, const Variant &variant)
{
    Samples &samples = company.samples[variant.flags.join(QLatin1Char(' '))];
    if (samples.taken)
        return samples;
    samples.taken = true;
    UseCompany(company);
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bm_barewindow");
    if (company.measureHeap) {
        const Report heap = RunChild(self, {QString::fromLatin1(kHeapChild)});
        samples.heap = heap.value(QStringLiteral("heap")).toDouble();
        if (samples.heap <= 0)
            return samples;
    }
    const QStringList timing{QString::number(kSettleMs), QString::number(IdleMs())};
    for (int pair = 0; pair < variant.pairs; ++pair) {
        Report yardstick;
        if (variant.ownYardstick) {
            yardstick = RunChild(bare, QStringList{QStringLiteral("--raster"), QStringLiteral("--resources")} + timing);
            const Report gl = RunChild(bare, QStringList{QStringLiteral("--resources"), timing.at(0), QStringLiteral("0")});
            samples.glRss.push_back(gl.value(QStringLiteral("rss")).toDouble());
        }
        Report client;
        {
            DeskUser user;
            client = RunChild(self, QStringList{QString::fromLatin1(kClientChild)} + timing + variant.flags);
        }
        const double bareRss = yardstick.value(QStringLiteral("rss")).toDouble();
        const double clientRss = client.value(QStringLiteral("rss")).toDouble();
        if ((variant.ownYardstick && bareRss <= 0) || clientRss <= 0 || !client.contains(QStringLiteral("wakeups_per_min")))
            return samples;
        const QStringList helpers = client.value(QStringLiteral("helpers_rss")).split(QLatin1Char(' '));
        const double helpersRss = helpers.value(0).toDouble();
        samples.ownRss.push_back(clientRss);
        samples.helpersRss.push_back(helpersRss);
        samples.helpers.push_back(helpers.value(1).toDouble());
        samples.active.push_back(client.value(QStringLiteral("active")).toDouble());
        const QString clientIdle = client.value(QStringLiteral("wakeups_per_min"));
        samples.idle.AddFigure(clientIdle.section(QLatin1Char(' '), 0, 0).toDouble());
        samples.clientThreads = clientIdle.section(QLatin1Char(' '), 1);
        samples.timers = client.value(QStringLiteral("timers"));
        samples.focus = client.value(QStringLiteral("focus"));
        if (variant.ownYardstick) {
            samples.memory.AddFigure(clientRss + helpersRss - samples.heap);
            samples.memory.AddYardstick(bareRss);
            const QString bareIdle = yardstick.value(QStringLiteral("wakeups_per_min"));
            samples.idle.AddYardstick(bareIdle.section(QLatin1Char(' '), 0, 0).toDouble());
            samples.bareThreads = bareIdle.section(QLatin1Char(' '), 1);
        }
    }
    samples.ok = true;
    return samples;
}

/// The flags of the steady state: the new-voicemail blinks over.
const QString kBlinksOver = QString::fromLatin1(kBlinkMinutes) + QLatin1Char('0');
/// The chat-off company's variant (memory and idle), 3 pairs.
Variant ChatOffVariant()
{
    return Variant{{kBlinksOver}, kPairs, true};
}
/// The main idle variant of the company with chat: window inactive, blinks
/// over; three clients, the yardstick's samples those of the chat-off variant
/// (the same Qt-only window, taken in the same run).
Variant MainVariant()
{
    return Variant{{kBlinksOver}, kPairs, false};
}

const Samples &YardstickSamples()
{
    return TakeSamples(*g_big, ChatOffVariant());
}

void BM_MemoryAfterLogin(benchmark::State &state)
{
    const Samples &samples = TakeSamples(*g_big, ChatOffVariant());
    for (auto _ : state) {
        if (!samples.ok) {
            state.SkipWithError("a child program did not report");
            return;
        }
        state.SetIterationTime(1);
    }
    constexpr double kMiB = 1.0 / (1024 * 1024);
    benchkit::ReportRatio(state, samples.memory, 1.5, kMiB, "mib");
    state.counters["goal_ratio"] = 1.5;
    state.counters["own_rss_mib"] = benchkit::PairedTimes::Median(samples.ownRss) * kMiB;
    state.counters["helpers_pss_mib"] = benchkit::PairedTimes::Median(samples.helpersRss) * kMiB;
    state.counters["helpers"] = benchkit::PairedTimes::Median(samples.helpers);
    state.counters["directory_heap_mib"] = samples.heap * kMiB;
    state.counters["gl_window_mib"] = benchkit::PairedTimes::Median(samples.glRss) * kMiB;
}

/// The demo company: a chat open, one client.
Variant DemoVariant()
{
    return Variant{{kBlinksOver, QString::fromLatin1(kOpenChat)}, 1, false};
}

/// The yardstick's samples of a variant that takes none of its own: those of
/// the chat-off variant of the company of 10,000.
const Samples &YardstickSamples();

void BM_MemoryChatOpen(benchmark::State &state)
{
    const Samples &samples = TakeSamples(*g_demo, DemoVariant());
    for (auto _ : state) {
        if (!samples.ok) {
            state.SkipWithError("a child program did not report");
            return;
        }
        state.SetIterationTime(1);
    }
    constexpr double kMiB = 1.0 / (1024 * 1024);
    const Samples &yardstick = YardstickSamples();
    benchkit::PairedTimes memory;
    memory.AddFigure(benchkit::PairedTimes::Median(samples.ownRss) + benchkit::PairedTimes::Median(samples.helpersRss));
    memory.AddYardstick(yardstick.memory.YardstickMedian());
    benchkit::ReportRatio(state, memory, 0, kMiB, "mib");
    state.counters["own_rss_mib"] = benchkit::PairedTimes::Median(samples.ownRss) * kMiB;
    state.counters["helpers_pss_mib"] = benchkit::PairedTimes::Median(samples.helpersRss) * kMiB;
    state.counters["helpers"] = benchkit::PairedTimes::Median(samples.helpers);
}

/// psi's resident bytes once its first window, started with a home it has
/// never run in, is painted and it has settled; 0 on failure.
double PsiResidentBytes(const QString &psi, XWindowWatch &watch, int settleMs)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 0;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(psi, QStringList());
    double rss = 0;
    if (process.waitForStarted(60000)) {
        const double end = benchkit::Now() + 60;
        bool painted = false;
        while (!painted && benchkit::Now() < end && process.state() == QProcess::Running) {
            painted = watch.HasPaintedWindow(process.processId());
            if (!painted)
                QThread::usleep(2000);
        }
        if (painted) {
            QThread::msleep(static_cast<unsigned long>(settleMs));
            rss = static_cast<double>(benchkit::ResidentBytes(process.processId()));
        }
    }
    process.kill();
    process.waitForFinished(10000);
    return rss;
}

constexpr int kLoginWindowSettleMs = 5000;

const LoginWindowSamples &TakeLoginWindowSamples()
{
    LoginWindowSamples &samples = g_loginWindow;
    if (samples.taken)
        return samples;
    samples.taken = true;
    const QString psi = QStandardPaths::findExecutable(QStringLiteral("psi"));
    XWindowWatch watch;
    if (psi.isEmpty()) {
        samples.error = QStringLiteral("psi is not installed (tools/setup/bench-deps.sh)");
        return samples;
    }
    if (!watch.Open(qgetenv("DISPLAY"))) {
        samples.error = QStringLiteral("the benchmark's X server does not answer");
        return samples;
    }
    // A user who has logged in before: the login window is the first one.
    UseCompany(*g_big);
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bm_barewindow");
    const QStringList timing{QString::number(kLoginWindowSettleMs), QStringLiteral("0")};
    for (int pair = 0; pair < kPairs; ++pair) {
        const double psiRss = PsiResidentBytes(psi, watch, kLoginWindowSettleMs);
        const Report client = RunChild(self, QStringList{QString::fromLatin1(kLoginWindowChild)} + timing);
        const Report yardstick =
            RunChild(bare, QStringList{QStringLiteral("--raster"), QStringLiteral("--resources")} + timing);
        const Report gl = RunChild(bare, QStringList{QStringLiteral("--resources")} + timing);
        const double clientRss = client.value(QStringLiteral("rss")).toDouble();
        const double bareRss = yardstick.value(QStringLiteral("rss")).toDouble();
        const double glRss = gl.value(QStringLiteral("rss")).toDouble();
        if (psiRss <= 0 || clientRss <= 0 || bareRss <= 0 || glRss <= 0) {
            samples.error = QStringLiteral("a program did not report");
            return samples;
        }
        samples.memory.AddFigure(clientRss);
        samples.memory.AddYardstick(psiRss);
        samples.bare.push_back(bareRss);
        samples.gl.push_back(glRss);
    }
    samples.ok = true;
    return samples;
}

void BM_MemoryLoginWindow(benchmark::State &state)
{
    const LoginWindowSamples &samples = TakeLoginWindowSamples();
    for (auto _ : state) {
        if (!samples.ok) {
            state.SkipWithError(qPrintable(samples.error));
            return;
        }
        state.SetIterationTime(1);
    }
    constexpr double kMiB = 1.0 / (1024 * 1024);
    benchkit::ReportRatio(state, samples.memory, 1, kMiB, "mib");
    state.counters["goal_ratio"] = 1;
    state.counters["bare_window_mib"] = benchkit::PairedTimes::Median(samples.bare) * kMiB;
    state.counters["gl_window_mib"] = benchkit::PairedTimes::Median(samples.gl) * kMiB;
    // The client against the Qt-only window at its login window.
    state.counters["ratio_bare_window"] =
        samples.memory.FigureMedian() / benchkit::PairedTimes::Median(samples.bare);
}

void BM_IdleLoggedIn(benchmark::State &state, Company *company, Variant variant, const char *name,
                     double goalPerMinute)
{
    const Samples &samples = TakeSamples(*company, variant);
    // A variant of one client run reads the yardstick of its company's main variant.
    const Samples *yardstick = variant.ownYardstick ? &samples : &YardstickSamples();
    for (auto _ : state) {
        if (!samples.ok || !yardstick->ok) {
            state.SkipWithError("a child program did not report");
            return;
        }
        state.SetIterationTime(1);
    }
    // Wake-ups per minute (the times hold counts).
    benchkit::PairedTimes idle = samples.idle;
    if (!variant.ownYardstick) {
        idle = benchkit::PairedTimes();
        idle.AddFigure(samples.idle.FigureMedian());
        idle.AddYardstick(yardstick->idle.YardstickMedian());
    }
    state.counters["per_client_min"] = samples.idle.Pairs() ? *std::min_element(samples.idle.Figures().begin(), samples.idle.Figures().end()) : 0;
    state.counters["per_client_max"] = samples.idle.Pairs() ? *std::max_element(samples.idle.Figures().begin(), samples.idle.Figures().end()) : 0;
    benchkit::ReportRatio(state, idle, 0, 1.0, "per_minute");
    if (goalPerMinute > 0)
        state.counters["goal_per_minute"] = goalPerMinute;
    state.counters["window_active"] = benchkit::PairedTimes::Median(samples.active);
    state.counters["clients"] = double(samples.idle.Pairs());
    std::printf("%s threads (wake-ups per minute): client %s; Qt-only window %s\n", name,
                qPrintable(samples.clientThreads), qPrintable(yardstick->bareThreads));
    std::printf("%s GUI thread's events (per minute): %s; keyboard focus: %s\n", name, qPrintable(samples.timers),
                qPrintable(samples.focus));
    std::fflush(stdout);
}

/// Counts what the GUI thread delivers while idle: timer events by the
/// timer's owner, socket notifications by the notifier's owner, calls queued
/// from other threads by their receiver.
class IdleTimerCount final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            // A QTimer stands for its owner, and tells its interval.
            auto *timer = qobject_cast<QTimer *>(watched);
            QObject *owner = timer && watched->parent() ? watched->parent() : watched;
            QString key = QString::fromLatin1(owner->metaObject()->className()) + QLatin1Char('/') + owner->objectName();
            if (timer)
                key += QStringLiteral("/%1ms").arg(timer->interval());
            ++m_counts[key];
        } else if (event->type() == QEvent::SockAct) {
            // A socket with something to read, by the notifier's owner.
            QObject *owner = watched->parent() ? watched->parent() : watched;
            ++m_counts[QStringLiteral("socket:") + QString::fromLatin1(owner->metaObject()->className())];
        } else if (event->type() == QEvent::MetaCall) {
            // A call queued from another thread (a signal), by its receiver.
            ++m_counts[QStringLiteral("queued:") + QString::fromLatin1(watched->metaObject()->className())];
        }
        return false;
    }
    QString Summary(int idleMs) const
    {
        QList<QPair<int, QString>> rows;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            rows.append({it.value(), it.key()});
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList parts;
        for (const auto &row : rows)
            parts.append(QStringLiteral("%1:%2").arg(row.second).arg(row.first * 60000.0 / idleMs, 0, 'f', 0));
        return parts.join(QLatin1Char(' '));
    }

private:
    QHash<QString, int> m_counts;
};

/// A child: the client's objects, logged in through the login form; after
/// settling it prints its resident memory, that of the processes it started,
/// and its wake-ups per minute while it sits idle.
int RunClientChild(int argc, char **argv)
{
    const bool loginWindowOnly = qstrcmp(argv[1], kLoginWindowChild) == 0;
    const int settleMs = atoi(argv[2]);
    const int idleMs = atoi(argv[3]);
    int childArgc = 1;
    // As the program starts (app/startup.cpp).
    WebEngineGraphics::Defer();
    Application app(childArgc, argv);
    testkit::TestEnvironment::AfterApplication();
    // The test kit's watch for message boxes polls ten times a second: the
    // figure is the client's wake-ups alone.
    delete testkit::UnexpectedBoxWatch::instance();
    benchkit::ClientObjects client;
    if (loginWindowOnly) {
        SpinUntil([] { return false; }, settleMs);
        std::printf("rss %lld\n", static_cast<long long>(benchkit::ResidentBytes(QCoreApplication::applicationPid())));
        std::fflush(stdout);
        std::_Exit(0);
    }
    // Which window has the keyboard focus, as it changes (on the error stream).
    const double started = benchkit::Now();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [started](QWindow *window) {
        std::fprintf(stderr, "bm_resources: %.3f s: keyboard focus to %s\n", benchkit::Now() - started,
                     window ? qPrintable(QLatin1Char('"') + window->title() + QLatin1Char('"')) : "no window");
    });
    bool openChat = false;
    bool focused = false;
    // The clients of one company share its settings folder: a blink length
    // an earlier client was given must not carry over to one without.
    RemoveSettingsKey(QStringLiteral("blink_duration"));
    for (int i = 4; i < argc; ++i) {
        openChat = openChat || qstrcmp(argv[i], kOpenChat) == 0;
        focused = focused || qstrcmp(argv[i], kFocused) == 0;
        // "blink=0": the new-voicemail blinks (the voicemail button's and the
        // tray icon's, two 2 Hz timers for "blink_duration" minutes after the
        // login) have already run out: the idle that follows them.
        if (qstrncmp(argv[i], kBlinkMinutes, qstrlen(kBlinkMinutes)) == 0)
            SetSettingsValue(QStringLiteral("blink_duration"), atoi(argv[i] + qstrlen(kBlinkMinutes)));
    }
    LoginView *login = client.mainWindow().loginView();
    login->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(kEmail);
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(kPassword);
    login->findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
    if (!SpinUntil([&] { return client.mainWindow().IsLoggedIn(); }, 120000))
        return 1;
    // With chat: one chat opened, as the user opens it from the contacts.
    if (openChat) {
        if (!SpinUntil([&] { return client.server().jabberClient()->isRunning(); }, 120000))
            return 1;
        g_pChatWindow->StartChat(kChatPeer, false);
        if (!SpinUntil([] { return g_pChatWindow->chatWindows() > 0 && g_pChatWindow->isVisible(); }, 120000))
            return 1;
    }
    // The chat ready (its roster and presences) before the settling.
    if (client.server().jabberClient())
        SpinUntil([&] { return client.server().jabberClient()->isRunning(); }, 30000);
    SpinUntil([] { return false; }, settleMs);
    // Once settled (what the login and the opened chat do with the focus
    // done): the main window active (the search field has the keyboard
    // focus), or no window of the program (the user works in another one).
    XWindowWatch focus;
    if (focused) {
        client.mainWindow().raise();
        client.mainWindow().activateWindow();
        SpinUntil([&] { return client.mainWindow().isActiveWindow(); }, 5000);
        // Where the user's keyboard is on the contacts page: its search field.
        if (auto *search = client.mainWindow().findChild<QLineEdit *>(QStringLiteral("txtSearch")))
            search->setFocus(Qt::MouseFocusReason);
    } else {
        const bool none = focus.Open(qgetenv("DISPLAY")) && focus.FocusNothing();
        std::fprintf(stderr, "bm_resources: the keyboard focus given to no window: %s\n", none ? "yes" : "no");
        SpinUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 5000);
    }
    // What the change of focus sets going is done before the idle counts.
    SpinUntil([] { return false; }, 3000);
    std::printf("active %d\n", QGuiApplication::focusWindow() ? 1 : 0);
    const QWidget *focusWidget = QApplication::focusWidget();
    std::printf("focus %s\n", focusWidget ? qPrintable(QString::fromLatin1(focusWidget->metaObject()->className()) + QLatin1Char('/') + focusWidget->objectName()) : "none");
    const qint64 pid = QCoreApplication::applicationPid();
    std::printf("rss %lld\n", static_cast<long long>(benchkit::ResidentBytes(pid)));
    qint64 helpersRss = 0;
    const QList<qint64> helpers = benchkit::Descendants(pid);
    for (qint64 helper : helpers)
        helpersRss += benchkit::ProportionalBytes(helper);
    std::printf("helpers_rss %lld %d\n", static_cast<long long>(helpersRss), int(helpers.size()));
    std::fflush(stdout);
    // The GUI thread's timers that fire while idle, by owner, on the error
    // stream: what wakes the program up.
    IdleTimerCount timers;
    qApp->installEventFilter(&timers);
    QString detail;
    const double perMinute = benchkit::WakeUpsPerMinute(idleMs, &detail);
    qApp->removeEventFilter(&timers);
    std::printf("timers %s\n", qPrintable(timers.Summary(idleMs)));
    std::printf("wakeups_per_min %.1f %s\n", perMinute, qPrintable(detail));
    std::fflush(stdout);
    // The figures are out; the servers are the parent's to stop.
    std::_Exit(0);
}

/// A child: the PBX session alone (the log hub, no window objects) logs in
/// to the company; prints the heap its directory keeps in use.
int RunHeapChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    // The stored presence is offline (see UseCompany): no chat engine.
    const QString profile = QStringLiteral("profiles2/127.0.0.1/") + kEmail;
    int result = 1;
    {
        DiagnosticLog log;
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto server = std::make_unique<Server>();
        g_LoginProfile = profile;
        server->Connect(QStringLiteral("127.0.0.1"), kEmail, kPassword, QString());
        if (SpinUntil([&] { return server->GetUsers().size() > kUsers / 2; }, 120000)) {
            SpinUntil([] { return false; }, 2000);
            malloc_trim(0);
            const size_t after = mallinfo2().uordblks;
            std::printf("heap %lld\n", static_cast<long long>(after) - static_cast<long long>(before));
            std::fflush(stdout);
            result = 0;
        }
        server->Disconnect();
        server.reset();
        g_pServer = nullptr;
        g_LoginProfile.clear();
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && (qstrcmp(argv[1], kClientChild) == 0 || qstrcmp(argv[1], kLoginWindowChild) == 0))
        return RunClientChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kHeapChild) == 0) {
        int childArgc = 1;
        return RunHeapChild(childArgc, argv);
    }

    testkit::TestEnvironment::Prepare();
    if (qEnvironmentVariableIsEmpty("TAVELO_BUILD_DIR"))
        qputenv("TAVELO_BUILD_DIR", TAVELO_BENCH_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    benchkit::XServer xserver;
    if (!xserver.Start()) {
        std::fprintf(stderr, "bm_resources: %s\n", qPrintable(xserver.Error()));
        return 1;
    }
    xserver.UseForChildren();
    // The company of 10,000: every colleague with an account (and a chat
    // account) of their own, on one set of servers; the user logs in with
    // chat off or on.
    const QString companyFile =
        testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/company.json");
    QString error;
    if (!CompanyGenerator::Write(CompanyGenerator::WithColleagueAccounts(CompanyGenerator::Generate(kUsers)),
                                 companyFile, &error)) {
        std::fprintf(stderr, "bm_resources: %s\n", qPrintable(error));
        return 1;
    }
    testkit::PeersScript bigPeers;
    testkit::PeersScript demoPeers;
    const QString bigFolder = testkit::TestEnvironment::NewFolder(QStringLiteral("peers"));
    for (testkit::PeersScript *peers : {&bigPeers, &demoPeers}) {
        const bool bigOne = peers == &bigPeers;
        if (!peers->Start(bigOne ? bigFolder : testkit::TestEnvironment::NewFolder(QStringLiteral("peers")),
                          testkit::PeersScript::FreePort(), testkit::PeersScript::FreePort(),
                          testkit::PeersScript::FreePort(), bigOne ? companyFile : QString())) {
            std::fprintf(stderr, "bm_resources: the company's servers did not start: %s\n",
                         qPrintable(peers->Errors()));
            return 1;
        }
    }
    Company big;
    big.peers = &bigPeers;
    big.measureHeap = true;
    Company bigChat;
    bigChat.peers = &bigPeers;
    bigChat.chat = true;
    Company demo;
    demo.peers = &demoPeers;
    demo.chat = true;
    // The chat of the company of 10,000 in use: the rosters, a share online.
    bigChat.colleagues = std::make_unique<benchkit::ChatColleagues>();
    if (!bigChat.colleagues->Start(bigFolder + QStringLiteral("/chat/data/prosody.sqlite"),
                                   bigPeers.Port(QStringLiteral("CHAT_PORT")), QStringLiteral("tavelo.test"),
                                   QStringLiteral("100"), testkit::ProsodyServer::CompanyAccounts(companyFile),
                                   true)) {
        std::fprintf(stderr, "bm_resources: the colleagues of the company's chat did not come online\n");
        return 1;
    }
    g_big = &big;
    g_bigChat = &bigChat;
    g_demo = &demo;
    std::printf("Companies: %d users (%d colleagues online in the chat) and the demo company; each client: "
                "%d s settling, %d s idle\n",
                kUsers, bigChat.colleagues->online(), kSettleMs / 1000, IdleMs() / 1000);
    std::fflush(stdout);
    const auto oneClient = [](QStringList flags) { return Variant{flags, 1, false}; };
    const auto add = [](const char *name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name, function, arguments...)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("Memory/LoginWindow", BM_MemoryLoginWindow);
    add("Memory/AfterLogin/10000", BM_MemoryAfterLogin);
    add("Idle/LoggedIn/10000", BM_IdleLoggedIn, &bigChat, MainVariant(), "Idle/LoggedIn/10000", 15.0);
    add("Idle/LoggedIn/10000/Focused", BM_IdleLoggedIn, &bigChat, oneClient({kBlinksOver, QString::fromLatin1(kFocused)}),
        "Idle/LoggedIn/10000/Focused", 0.0);
    add("Idle/LoggedIn/10000/ChatOpen", BM_IdleLoggedIn, &bigChat,
        oneClient({kBlinksOver, QString::fromLatin1(kOpenChat)}), "Idle/LoggedIn/10000/ChatOpen", 0.0);
    add("Idle/LoggedIn/10000/ChatOff", BM_IdleLoggedIn, &big, ChatOffVariant(), "Idle/LoggedIn/10000/ChatOff", 0.0);
    add("Memory/ChatOpen/Demo", BM_MemoryChatOpen);
    add("Idle/LoggedIn/Demo", BM_IdleLoggedIn, &demo, DemoVariant(), "Idle/LoggedIn/Demo", 0.0);
    // The demo user has new voicemail, on the module bar: the blinks run.
    add("Idle/LoggedIn/Demo/FirstMinutes", BM_IdleLoggedIn, &demo, oneClient({}), "Idle/LoggedIn/Demo/FirstMinutes",
        0.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bigChat.colleagues->Stop();
    demoPeers.Stop();
    bigPeers.Stop();
    return 0;
}

// Start-up of the client to its login window painted, next to a bare Qt
// window and next to psi, each a fresh process timed from its start until its
// first window is painted on the screen, in interleaved pairs, all on an X
// server of the benchmark's own (Xvfb), so that they draw through Qt's X11
// platform as on a desktop.
//
// - StartupToLoginWindow: the yardstick (goal_ratio 2) is a Qt-only program
//   (bm_barewindow, which links Qt Widgets alone and shows one window). The
//   same bare window shown by this benchmark's own program, which loads the
//   shared libraries the client links, is timed too ("with_libraries_ms"):
//   the difference between the two is the loading of those libraries.
// - StartupBesidePsi: the yardstick (goal_ratio 1: faster) is psi, Debian's Qt
//   XMPP client, started with an empty home so that it shows its first
//   window (tools/setup/bench-deps.sh installs it; without it the benchmark is
//   skipped). psi cannot say when it has painted, so its window is watched
//   from the outside: mapped, and its pixels no longer all one colour.
//
// "Painted" for the Qt programs: the top-level window's first paint is done
// and flushed to the X server, which has taken it in (a round trip after
// the flush), and the program prints "painted" and ends at once.
//
// The client is the program's own start-up sequence (startup::Run, the same
// as the tavelo executable) run by this benchmark in a child process. The
// settings are those of a user who has logged in before (agreement accepted,
// an e-mail address stored, a test CA to trust), so the login window is the
// first thing the program shows.
//
// Run in a build without sanitizers (Xvfb installed; psi from
// tools/setup/bench-deps.sh):
//   build-bench/benchmarks/bm_startup

#include "app/startup.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "benchmarks/startup/barewindow.h"
#include "benchmarks/startup/xwindowwatch.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const kClientChild = "--client-child";
const char *const kBareChild = "--bare-window-child";
bool g_watchForLoginWindow = false;

/// In the client child: ends the program when the main window's first paint
/// has reached the X server. The paint of the whole window and its flush run
/// in one go, so the next turn of the event loop comes after both.
class LoginWindowWatcher final : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && g_pMainWindow && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == g_pMainWindow) {
            m_painted = true;
            QTimer::singleShot(0, [] {
                QGuiApplication::sync();
                std::printf("painted\n");
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool m_painted = false;
};

void WatchForLoginWindow()
{
    if (!g_watchForLoginWindow)
        return;
    qApp->installEventFilter(new LoginWindowWatcher);
}

/// Seconds from the start of a program until it prints "painted"; 0 on failure.
double TimeToPainted(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double start = benchkit::Now();
    process.start(program, arguments);
    double shown = 0;
    QByteArray output;
    while (process.waitForReadyRead(60000)) {
        output += process.readAllStandardOutput();
        if (output.contains("painted\n")) {
            shown = benchkit::Now() - start;
            break;
        }
    }
    process.waitForFinished(10000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
    return shown;
}

void BM_StartupToLoginWindow(benchmark::State &state)
{
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/bm_barewindow");
    const QString self = QCoreApplication::applicationFilePath();
    benchkit::PairedTimes times;
    std::vector<double> withLibraries;
    for (auto _ : state) {
        const double yardstick = TimeToPainted(minimal, {});
        const double linked = TimeToPainted(self, {QString::fromLatin1(kBareChild)});
        const double figure = TimeToPainted(self, {QString::fromLatin1(kClientChild)});
        if (yardstick <= 0 || linked <= 0 || figure <= 0) {
            state.SkipWithError("a program did not show its window");
            break;
        }
        times.AddYardstick(yardstick);
        times.AddFigure(figure);
        withLibraries.push_back(linked);
        state.SetIterationTime(figure);
    }
    benchkit::ReportRatio(state, times, 2, 1e3, "ms");
    state.counters["goal_ratio"] = 2;
    state.counters["with_libraries_ms"] = benchkit::PairedTimes::Median(withLibraries) * 1e3;
}
BENCHMARK(BM_StartupToLoginWindow)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Seconds from the start of psi, with a home of its own that it has never
/// run in, until its first window is painted; 0 on failure.
double PsiTimeToPainted(const QString &psi, XWindowWatch &watch)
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
    const double start = benchkit::Now();
    process.start(psi, QStringList());
    double painted = 0;
    if (process.waitForStarted(60000)) {
        const double end = start + 60;
        while (benchkit::Now() < end && process.state() == QProcess::Running) {
            if (watch.HasPaintedWindow(process.processId())) {
                painted = benchkit::Now() - start;
                break;
            }
            QThread::usleep(1000);
        }
    }
    process.kill();
    process.waitForFinished(10000);
    return painted;
}

void BM_StartupBesidePsi(benchmark::State &state)
{
    const QString psi = QStandardPaths::findExecutable(QStringLiteral("psi"));
    if (psi.isEmpty()) {
        state.SkipWithError("psi is not installed (tools/setup/bench-deps.sh)");
        for (auto _ : state) {
        }
        return;
    }
    XWindowWatch watch;
    if (!watch.Open(qgetenv("DISPLAY"))) {
        state.SkipWithError("the benchmark's X server does not answer");
        for (auto _ : state) {
        }
        return;
    }
    const QString self = QCoreApplication::applicationFilePath();
    benchkit::PairedTimes times;
    for (auto _ : state) {
        const double yardstick = PsiTimeToPainted(psi, watch);
        const double figure = TimeToPainted(self, {QString::fromLatin1(kClientChild)});
        if (yardstick <= 0 || figure <= 0) {
            state.SkipWithError("a program did not paint its window");
            break;
        }
        times.AddYardstick(yardstick);
        times.AddFigure(figure);
        state.SetIterationTime(figure);
    }
    benchkit::ReportRatio(state, times, 1, 1e3, "ms");
    state.counters["goal_ratio"] = 1;
}
BENCHMARK(BM_StartupBesidePsi)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForLoginWindow)

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kBareChild) == 0) {
        int childArgc = 1;
        char *childArgv[] = {argv[0], nullptr};
        return RunBareWindow(childArgc, childArgv);
    }
    if (argc > 1 && qstrcmp(argv[1], kClientChild) == 0) {
        // The program's own start-up, with its own command line only.
        g_watchForLoginWindow = true;
        int childArgc = 1;
        char *childArgv[] = {argv[0], nullptr};
        return startup::Run(childArgc, childArgv);
    }

    testkit::TestEnvironment::Prepare();
    if (qEnvironmentVariableIsEmpty("TAVELO_BUILD_DIR"))
        qputenv("TAVELO_BUILD_DIR", TAVELO_BENCH_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    {
        QCoreApplication app(argc, argv);
        // Every program runs on the benchmark's own X server.
        benchkit::XServer xserver;
        if (!xserver.Start()) {
            std::fprintf(stderr, "bm_startup: %s\n", qPrintable(xserver.Error()));
            return 1;
        }
        xserver.UseForChildren();
        // A user who has logged in before, with a test CA to trust.
        SetSettingsValue(QStringLiteral("eula_accepted"), 1);
        SetSettingsValue(QStringLiteral("login_email"), QStringLiteral("demo@tavelo.test"));
        SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("127.0.0.1"));
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        SetSettingsValue(QStringLiteral("extra_ca_certificates"),
                         testkit::PbxSimulator::CertificateFolder() + QStringLiteral("/ca.crt"));
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}

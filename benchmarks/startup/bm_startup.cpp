// Start-up of the client to its login window painted, next to a bare Qt
// window and next to psi, each a fresh process timed from its start until its
// first window is painted on the screen, in interleaved rounds, all on an X
// server of the benchmark's own (Xvfb), so that they draw through Qt's X11
// platform as on a desktop.
//
// Every program is watched the same way, from outside, on the X server: the
// benchmark polls the server (every millisecond) for a top-level window of
// the process (_NET_WM_PID) that is mapped and whose pixels are no longer all
// one colour (XWindowWatch). No program reports on itself, so no program's
// figure holds a report the others' lack. Each program is ended once seen.
//
// - StartupToLoginWindow: the yardstick (goal_ratio 2) is a Qt-only program
//   (bm_barewindow, which links Qt Widgets alone and shows one window) drawing
//   its widgets without OpenGL, as the client does (Qt::AA_ForceRasterWidgets
//   before the application object): Qt's X11 platform then loads no OpenGL
//   driver. Beside it, timed in the same rounds: "gl_window_ms", the same
//   program left at Qt's defaults (it maps Mesa's driver), and
//   "with_libraries_ms", the raster window shown by this benchmark's own
//   program, which loads the shared libraries the client links (the
//   difference to the yardstick is the loading of those libraries).
//   "libraries" and "bare_window_libraries": the shared libraries the
//   client and the raster window had mapped as their windows were seen.
// - StartupBesidePsi: the yardstick (goal_ratio 1: faster) is psi, Debian's Qt
//   XMPP client, started with an empty home so that it shows its first
//   window (tools/setup/bench-deps.sh installs it; without it the benchmark is
//   skipped).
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

// Qt
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const kClientChild = "--client-child";
const char *const kBareChild = "--bare-window-child";

/// The environment of a program that has never run in this home: psi then
/// shows its first window (the client's settings live in the benchmark's
/// own home, shared by its children).
QProcessEnvironment FreshHome(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    return environment;
}

/// The shared libraries a process has mapped: distinct files whose name ends
/// in ".so" or holds ".so.".
int MappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        const QByteArray file = path.mid(path.lastIndexOf('/') + 1);
        if (file.endsWith(".so") || file.contains(".so."))
            libraries.insert(path);
    }
    return libraries.size();
}

/// Seconds from the start of a program until the watch sees its first window
/// painted on the X server; 0 on failure. The program is ended then; the
/// shared libraries it had mapped at that moment go to *libraries.
double TimeToPainted(XWindowWatch &watch, const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                     int *libraries = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const double start = benchkit::Now();
    process.start(program, arguments);
    double painted = 0;
    if (process.waitForStarted(60000)) {
        const double end = start + 60;
        while (benchkit::Now() < end && process.state() == QProcess::Running) {
            if (watch.HasPaintedWindow(process.processId())) {
                painted = benchkit::Now() - start;
                if (libraries)
                    *libraries = MappedLibraries(process.processId());
                break;
            }
            QThread::usleep(1000);
        }
    }
    process.kill();
    process.waitForFinished(10000);
    return painted;
}

/// The benchmark's X server, watched from outside; null (the benchmark
/// skipped) when it does not answer.
XWindowWatch *OpenWatch(benchmark::State &state)
{
    static XWindowWatch watch;
    static const bool open = watch.Open(qgetenv("DISPLAY"));
    if (!open) {
        state.SkipWithError("the benchmark's X server does not answer");
        return nullptr;
    }
    return &watch;
}

void BM_StartupToLoginWindow(benchmark::State &state)
{
    XWindowWatch *watch = OpenWatch(state);
    if (!watch) {
        for (auto _ : state) {
        }
        return;
    }
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/bm_barewindow");
    const QString self = QCoreApplication::applicationFilePath();
    const QString raster = QStringLiteral("--raster");
    benchkit::PairedTimes times;
    std::vector<double> withLibraries, withGl, libraries, bareLibraries;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto _ : state) {
        int mapped = 0;
        int bareMapped = 0;
        const double yardstick = TimeToPainted(*watch, minimal, {raster}, environment, &bareMapped);
        const double figure = TimeToPainted(*watch, self, {QString::fromLatin1(kClientChild)}, environment, &mapped);
        const double gl = TimeToPainted(*watch, minimal, {});
        const double linked = TimeToPainted(*watch, self, {QString::fromLatin1(kBareChild), raster});
        if (yardstick <= 0 || linked <= 0 || figure <= 0 || gl <= 0) {
            state.SkipWithError(yardstick <= 0 ? "the raster window did not show"
                                : figure <= 0  ? "the client did not show its login window"
                                : gl <= 0      ? "the window at Qt's defaults did not show"
                                               : "the window with the client's libraries did not show");
            break;
        }
        times.AddYardstick(yardstick);
        times.AddFigure(figure);
        withLibraries.push_back(linked);
        withGl.push_back(gl);
        libraries.push_back(mapped);
        bareLibraries.push_back(bareMapped);
        state.SetIterationTime(figure);
    }
    benchkit::ReportRatio(state, times, 2, 1e3, "ms");
    state.counters["with_libraries_ms"] = benchkit::PairedTimes::Median(withLibraries) * 1e3;
    state.counters["gl_window_ms"] = benchkit::PairedTimes::Median(withGl) * 1e3;
    // The shared libraries mapped as the window was seen: the client's, the
    // raster window's.
    state.counters["libraries"] = benchkit::PairedTimes::Median(libraries);
    state.counters["bare_window_libraries"] = benchkit::PairedTimes::Median(bareLibraries);
}
BENCHMARK(BM_StartupToLoginWindow)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupBesidePsi(benchmark::State &state)
{
    const QString psi = QStandardPaths::findExecutable(QStringLiteral("psi"));
    if (psi.isEmpty()) {
        state.SkipWithError("psi is not installed (tools/setup/bench-deps.sh)");
        for (auto _ : state) {
        }
        return;
    }
    XWindowWatch *watch = OpenWatch(state);
    if (!watch) {
        for (auto _ : state) {
        }
        return;
    }
    const QString self = QCoreApplication::applicationFilePath();
    benchkit::PairedTimes times;
    for (auto _ : state) {
        QTemporaryDir home;
        const double yardstick = home.isValid() ? TimeToPainted(*watch, psi, {}, FreshHome(home)) : 0;
        const double figure = TimeToPainted(*watch, self, {QString::fromLatin1(kClientChild)});
        if (yardstick <= 0 || figure <= 0) {
            state.SkipWithError("a program did not paint its window");
            break;
        }
        times.AddYardstick(yardstick);
        times.AddFigure(figure);
        state.SetIterationTime(figure);
    }
    benchkit::ReportRatio(state, times, 1, 1e3, "ms");
}
BENCHMARK(BM_StartupBesidePsi)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kBareChild) == 0) {
        // The bare window's own arguments follow.
        return RunBareWindow(argc - 1, argv + 1);
    }
    if (argc > 1 && qstrcmp(argv[1], kClientChild) == 0) {
        // The program's own start-up, with its own command line only.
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

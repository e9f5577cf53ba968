// Start-up of the client to its login window, next to a bare Qt window, each
// a fresh process timed from its start until its window is exposed, in
// interleaved pairs, all on an X server of the benchmark's own (Xvfb), so
// that both draw through Qt's X11 platform as on a desktop.
//
// The yardstick (goal 2x) is a Qt-only program (bm_barewindow, which links
// Qt Widgets alone and shows one window). The same bare window shown by this
// benchmark's own program, which loads the shared libraries the client
// links, is timed too ("with_libraries_ms"): the difference between the two
// is the loading of those libraries.
//
// The client is the program's own start-up sequence (startup::Run, the same
// as the tavelo executable) run by this benchmark in a child process, which
// prints "shown" when the main window with its login page is first exposed
// and ends at once. The settings are those of a user who has logged in
// before (agreement accepted, an e-mail address stored, a test CA to trust),
// so the login window is the first thing the program shows.
//
// Run in a build without sanitizers (Xvfb installed):
//   build-bench/benchmarks/bm_startup

#include "app/startup.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "benchmarks/startup/barewindow.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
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

/// In the client child: ends the program when the main window is first exposed.
class LoginWindowWatcher final : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && g_pMainWindow && g_pMainWindow->windowHandle() == watched
            && g_pMainWindow->windowHandle()->isExposed()) {
            std::printf("shown\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

void WatchForLoginWindow()
{
    if (!g_watchForLoginWindow)
        return;
    qApp->installEventFilter(new LoginWindowWatcher);
}

/// Seconds from the start of a program until it prints "shown"; 0 on failure.
double TimeToShown(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double start = benchkit::Now();
    process.start(program, arguments);
    double shown = 0;
    QByteArray output;
    while (process.waitForReadyRead(60000)) {
        output += process.readAllStandardOutput();
        if (output.contains("shown\n")) {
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
        const double yardstick = TimeToShown(minimal, {});
        const double linked = TimeToShown(self, {QString::fromLatin1(kBareChild)});
        const double figure = TimeToShown(self, {QString::fromLatin1(kClientChild)});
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
    state.counters["with_libraries_ms"] = benchkit::PairedTimes::Median(withLibraries) * 1e3;
}
BENCHMARK(BM_StartupToLoginWindow)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// Benchmarks of the PBX session:
// - the time from Server::Connect to the configuration being loaded (the
//   contacts page shown) against the PBX simulator on loopback, for companies
//   of 1,000 and 10,000 users;
// - the proxy connection's line framing plus JSON parsing, in bytes per
//   second, next to a bare QJsonDocument parse of the same lines (the limit).
//
// Run in a build without sanitizers:
//   build/benchmarks/bm_session --benchmark_min_time=2

#include "core/globals.h"
#include "core/json.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tools/pbxsim/companygenerator.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

// Google Benchmark
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// One simulator per company size, kept for the whole run.
testkit::PbxSimulator *simulatorFor(int users)
{
    static std::map<int, std::unique_ptr<testkit::PbxSimulator>> simulators;
    auto &sim = simulators[users];
    if (!sim) {
        const QString file =
            testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/company.json");
        QString error;
        if (!CompanyGenerator::Write(CompanyGenerator::Generate(users), file, &error))
            return nullptr;
        sim = std::make_unique<testkit::PbxSimulator>();
        if (!sim->Start(file))
            return nullptr;
    }
    return sim.get();
}

void BM_ConnectToConfigurationLoaded(benchmark::State &state)
{
    const int users = static_cast<int>(state.range(0));
    testkit::PbxSimulator *sim = simulatorFor(users);
    if (!sim) {
        state.SkipWithError("the PBX simulator did not start");
        return;
    }
    sim->ConfigureClient();
    // Chat stays offline so the login ends with the configuration load.
    g_LoginProfile = QStringLiteral("profiles/bench");
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);

    ServerFixture fixture;
    for (auto _ : state) {
        fixture.windows->SetLoginInProgress(true);
        fixture.server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("demo@tavelo.test"),
                                QStringLiteral("demo"), QString());
        if (!spinUntil([&] { return fixture.windows->IsLoggedIn(); }, 120000)) {
            state.SkipWithError("the login did not complete");
            break;
        }
        state.PauseTiming();
        fixture.windows->LogOut();
        spinUntil([&] { return !fixture.windows->IsLoggedIn(); }, 10000);
        // Let the simulator see the old connection go before the next one.
        spinUntil([] { return false; }, 50);
        state.ResumeTiming();
    }
    state.counters["users"] = users;
}
BENCHMARK(BM_ConnectToConfigurationLoaded)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a first load puts on the wire: the directory as one big line, then a
// stream of small event lines.
QByteArray makeWireBytes()
{
    const QJsonObject company = CompanyGenerator::Generate(10000);
    QJsonObject reply;
    reply.insert(QStringLiteral("type"), QStringLiteral("response"));
    reply.insert(QStringLiteral("action"), QStringLiteral("extensions"));
    reply.insert(QStringLiteral("success"), 1);
    reply.insert(QStringLiteral("extensions"), company.value(QStringLiteral("directory"))
                                                   .toObject()
                                                   .value(QStringLiteral("extensions")));
    QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
    for (int i = 0; i < 10000; ++i) {
        QJsonObject event;
        event.insert(QStringLiteral("type"), QStringLiteral("event"));
        event.insert(QStringLiteral("event"), QStringLiteral("extension_hint"));
        event.insert(QStringLiteral("extension"), QString::number(100 + i));
        event.insert(QStringLiteral("hint"), i % 10);
        bytes += QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    }
    return bytes;
}

const QByteArray &wireBytes()
{
    static const QByteArray bytes = makeWireBytes();
    return bytes;
}

// The proxy connection's framing (reads of 16 KiB, lines cut only in new
// bytes) followed by json_parse of each line, as the session parses them.
void BM_LineSplitAndParse(benchmark::State &state)
{
    const QByteArray &bytes = wireBytes();
    const int chunk = 16 * 1024;
    for (auto _ : state) {
        QByteArray buffer;
        int scanned = 0;
        int lines = 0;
        for (int at = 0; at < bytes.size(); at += chunk) {
            buffer.append(bytes.constData() + at, qMin(chunk, bytes.size() - at));
            const QList<QByteArray> complete = QNClient::SplitCompleteLines(buffer, scanned);
            for (const QByteArray &line : complete) {
                bool ok = false;
                const QVariant value = json_parse(line, &ok);
                benchmark::DoNotOptimize(value);
                ++lines;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_LineSplitAndParse)->Unit(benchmark::kMillisecond);

// The limit: QJsonDocument alone on the same lines, already split.
void BM_BareQJsonDocumentParse(benchmark::State &state)
{
    const QByteArray &bytes = wireBytes();
    const QList<QByteArray> lines = bytes.split('\n');
    for (auto _ : state) {
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_BareQJsonDocumentParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    if (qEnvironmentVariableIsEmpty("TAVELO_BUILD_DIR"))
        qputenv("TAVELO_BUILD_DIR", TAVELO_BENCH_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    QApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

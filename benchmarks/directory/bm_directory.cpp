// Directory and event costs of the client for a company of 10,000 users,
// in-process (the configuration and event lines handed to the session's line
// dispatch, no network), each next to its yardstick measured in the same run:
//
// - the first configuration load (directory, hints, departments) through the
//   line dispatch, next to a bare QJsonDocument parse of the same lines;
// - one extension-state event ("extension_hint") applied, next to a bare
//   parse of the same line plus one hash look-up of its extension (goal 3x);
//   with the client's objects until what changed on the contacts page is
//   painted (the panel's deferred pass included), in batches of 1,000
//   ("list_paints": the users list's paintings per batch);
// - with the client's objects, one such event alone until the users list on
//   the contacts page has painted it (goal_ms 16: within a frame), next to
//   the same bare parse and look-up of its line;
// - the memory 1,000,000 such events leave behind;
// - number -> user look-ups (a number as written with "+" and blanks, the
//   same with the other form of the international prefix, an unknown
//   number), each next to a plain QHash<QString, User *> keyed by the same
//   input strings (goal 2x); the look-up by extension next to the same;
// - bursts of chat sign-ins and sign-outs.
//
// The benchmarks run twice: first with the session alone (the session and
// the core log hub, no window objects), then with the objects of the running
// client (the singletons start-up builds, the main window shown, the hidden
// Diagnostic Logs window, "debug_info" on), whose figures are the client's.
//
// Run in a build without sanitizers:
//   build-bench/benchmarks/bm_directory

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/proxylines.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "core/base/application.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "tests/kit/testenvironment.h"
#include "tools/pbxsim/companygenerator.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/contacts/contactsviewform.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>

// glibc
#include <malloc.h>

namespace {

constexpr int kUsers = 10000;

/// The configuration replies of the generated company and the keys to look up.
struct Company {
    QList<QByteArray> configurationLines; // begin, sub-replies, end
    QStringList extensions;
    QStringList numbersAsWritten; // "+385 91 234 5678": the number as the user gave it
    QStringList numbersOtherPrefix; // "00385912345678": found with the other prefix form
    QStringList numbersUnknown; // nobody's
    QList<QByteArray> hintEvents; // "extension_hint" lines, two per user (busy, idle)
};

const Company *g_company = nullptr;
/// The session of the current pass, and the client's objects (null while the session runs alone).
Server *g_server = nullptr;
benchkit::ClientObjects *g_client = nullptr;

using benchkit::Line;
using benchkit::Reply;

void BuildCompany(Company &company)
{
    const QJsonObject generated = CompanyGenerator::Generate(kUsers);
    const QJsonObject directory = generated.value(QStringLiteral("directory")).toObject();
    // Every generated extension is shown and active, so that the directory holds all of them.
    QJsonArray extensions;
    for (const QJsonValue &value : directory.value(QStringLiteral("extensions")).toArray()) {
        QJsonObject entry = value.toObject();
        entry.insert(QStringLiteral("show_in_app"), 1);
        entry.insert(QStringLiteral("suspend"), 0);
        extensions.append(entry);
    }

    company.configurationLines.append(
        Line(Reply(QStringLiteral("init"), {{QStringLiteral("state"), QStringLiteral("begin")}})));
    company.configurationLines.append(Line(Reply(
        QStringLiteral("cmd_departments"), {{QStringLiteral("departments"), directory.value(QStringLiteral("departments"))}})));
    company.configurationLines.append(
        Line(Reply(QStringLiteral("extensions"), {{QStringLiteral("extensions"), extensions}})));
    company.configurationLines.append(
        Line(Reply(QStringLiteral("cmd_hints"), {{QStringLiteral("hints"), directory.value(QStringLiteral("hints"))}})));
    company.configurationLines.append(Line(Reply(QStringLiteral("init"), QJsonObject())));

    for (const QJsonValue &value : extensions) {
        const QJsonObject entry = value.toObject();
        const QString extension = entry.value(QStringLiteral("extension")).toString();
        company.extensions.append(extension);
        for (const QJsonValue &phone : entry.value(QStringLiteral("mobile_phones")).toArray()) {
            const QString written = phone.toObject().keys().value(0);
            QString prepared = written;
            PhoneUtils::preparePhoneNumber(prepared);
            company.numbersAsWritten.append(written);
            company.numbersOtherPrefix.append(QStringLiteral("00") + prepared.mid(1));
            company.numbersUnknown.append(QStringLiteral("+999") + prepared.mid(1));
        }
        for (int hint : {1, 0}) {
            company.hintEvents.append(Line({{QStringLiteral("type"), QStringLiteral("event")},
                                            {QStringLiteral("event"), QStringLiteral("extension_hint")},
                                            {QStringLiteral("extension"), extension},
                                            {QStringLiteral("hint"), hint}}));
        }
    }
}

/// One first configuration load of the whole company through the line dispatch.
void LoadCompany()
{
    if (g_client) {
        // What a login does before the configuration arrives: the login is
        // under way for the profile (its stored presence keeps chat offline).
        g_client->mainWindow().SetLoginInProgress(true);
        LoginView::Profile = QStringLiteral("profiles/benchmark");
    }
    g_server->GetQuarnexConfiguration(false);
    for (const QByteArray &line : qAsConst(g_company->configurationLines))
        g_server->DispatchLine(line);
}

/// Undoes a load: the client logs out to its login page, the session alone frees its directory.
void Unload()
{
    if (g_client) {
        g_client->mainWindow().LogOut(true);
        while (g_client->mainWindow().IsLoggedIn())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    } else {
        g_server->FreeResources();
    }
}

bool IsLoaded()
{
    return g_server->GetUsers().size() == kUsers && (!g_client || g_client->mainWindow().IsLoggedIn());
}

void BareParse(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        benchmark::DoNotOptimize(document);
    }
}

/// With the client's objects: the work the events left for later (the
/// panel's and the side panel's passes of the event loop) and the painting
/// of what they changed on the contacts page, as the event loop does it.
/// The session alone has nothing to wait for.
void SettleAndPaint()
{
    if (!g_client)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    benchkit::WaitForScreen();
}

/// Counts the paintings of the users list (a figure that ends "painted"
/// shows that it was).
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

/// The first configuration load (10,000 users) next to a bare parse of its
/// lines; with the client's objects until the contacts page is painted.
void BM_LoadDirectory(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        Unload();
        double start = benchkit::Now();
        BareParse(g_company->configurationLines);
        times.AddYardstick(benchkit::Now() - start);
        start = benchkit::Now();
        LoadCompany();
        SettleAndPaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        if (!IsLoaded()) {
            state.SkipWithError("the configuration load did not build the directory");
            break;
        }
    }
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["users"] = double(g_server->GetUsers().size());
}

/// Extension-state events, in batches of 1,000, next to a bare parse of the
/// same lines plus one look-up of each line's extension (read from the parsed
/// line) in a plain hash of the users. With the client's objects the figure
/// ends when the contacts page is painted.
void BM_ExtensionHint(benchmark::State &state, double goal)
{
    if (!IsLoaded())
        LoadCompany();
    SettleAndPaint();
    QHash<QString, User *> plain;
    for (User *user : g_server->GetUsers())
        plain.insert(user->GetExtension(), user);
    const QList<QByteArray> &events = g_company->hintEvents;
    constexpr int kBatch = 1000;
    int offset = 0;
    benchkit::PairedTimes times;
    PaintCounter painted;
    QWidget *list = g_client ? g_client->mainWindow().contactsView()->form().tree->viewport() : nullptr;
    if (list)
        list->installEventFilter(&painted);
    for (auto _ : state) {
        double start = benchkit::Now();
        for (int i = 0; i < kBatch; ++i) {
            const int at = (offset + i) % events.size();
            const QJsonDocument document = QJsonDocument::fromJson(events.at(at));
            const QString extension = document.object().value(QLatin1String("extension")).toString();
            benchmark::DoNotOptimize(plain.value(extension, nullptr));
        }
        times.AddYardstick(benchkit::Now() - start);
        start = benchkit::Now();
        for (int i = 0; i < kBatch; ++i)
            g_server->DispatchLine(events.at((offset + i) % events.size()));
        SettleAndPaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        offset = (offset + kBatch) % events.size();
    }
    if (list) {
        list->removeEventFilter(&painted);
        state.counters["list_paints"] = double(painted.paints) / double(state.iterations());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    benchkit::PairedTimes perEvent;
    perEvent.AddFigure(times.FigureMedian() / kBatch);
    perEvent.AddYardstick(times.YardstickMedian() / kBatch);
    benchkit::ReportRatio(state, perEvent, goal, 1e9, "ns");
}

/// One extension-state event alone, as the user sees it: the contacts page
/// shown with the directory, a user whose row is in view changes state, and
/// the figure ends when the users list has painted the change (the event
/// loop run as it runs: the panel's deferred pass, then the paint). Next to
/// a bare parse of the same line plus one hash look-up of its extension.
/// Goal: within a frame (16 ms). "unpainted" counts the events after which
/// no paint came within a second (none expected).
void BM_SingleHint(benchmark::State &state)
{
    if (!IsLoaded())
        LoadCompany();
    ContactsView *page = g_client->mainWindow().contactsView();
    page->SelectNavigationLabel(page->form().labelDirectory);
    SettleAndPaint();
    QTreeWidget *tree = page->form().tree;
    QWidget *list = tree->viewport();
    // A row in the middle of the list's view, and its user.
    QTreeWidgetItem *row = tree->itemAt(QPoint(list->width() / 2, list->height() / 2));
    const QString payload = row ? QTaveloTreeWidget::DragPayload({row}) : QString();
    const QString extension = payload.startsWith(QLatin1String("user | ")) ? payload.mid(7) : QString();
    if (!list->isVisible() || extension.isEmpty() || !g_server->FindUser(extension)) {
        state.SkipWithError("no user row in view on the contacts page");
        return;
    }
    const QByteArray lines[] = {
        Line({{QStringLiteral("type"), QStringLiteral("event")},
              {QStringLiteral("event"), QStringLiteral("extension_hint")},
              {QStringLiteral("extension"), extension},
              {QStringLiteral("hint"), 1}}),
        Line({{QStringLiteral("type"), QStringLiteral("event")},
              {QStringLiteral("event"), QStringLiteral("extension_hint")},
              {QStringLiteral("extension"), extension},
              {QStringLiteral("hint"), 0}})};
    // From a known state: free.
    g_server->DispatchLine(lines[1]);
    SettleAndPaint();
    QHash<QString, User *> plain;
    for (User *user : g_server->GetUsers())
        plain.insert(user->GetExtension(), user);
    PaintCounter painted;
    list->installEventFilter(&painted);
    benchkit::PairedTimes times;
    int unpainted = 0;
    int round = 0;
    for (auto _ : state) {
        const QByteArray &line = lines[round % 2];
        double start = benchkit::Now();
        const QJsonDocument document = QJsonDocument::fromJson(line);
        benchmark::DoNotOptimize(plain.value(document.object().value(QLatin1String("extension")).toString(), nullptr));
        times.AddYardstick(benchkit::Now() - start);

        const int before = painted.paints;
        start = benchkit::Now();
        g_server->DispatchLine(line);
        while (painted.paints == before && benchkit::Now() - start < 1.0)
            QCoreApplication::processEvents();
        benchkit::WaitForScreen();
        const double elapsed = benchkit::Now() - start;
        if (painted.paints == before)
            ++unpainted;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        // What the paint left (nothing, normally) does not count for the next event.
        SettleAndPaint();
        ++round;
    }
    list->removeEventFilter(&painted);
    benchkit::ReportRatio(state, times, benchkit::Goal::Ms(16), 1e3, "ms");
    state.counters["unpainted"] = unpainted;
}

/// 1,000,000 extension-state events, the event loop run after each 1,000
/// (with the client's objects, the contacts page painted): the heap they
/// leave in use.
void BM_MillionEvents(benchmark::State &state)
{
    if (!IsLoaded())
        LoadCompany();
    const QList<QByteArray> &events = g_company->hintEvents;
    constexpr int kEvents = 1000000;
    // The log's channels fill to their 500 entries first.
    for (int i = 0; i < 2 * DiagnosticLog::kMaxEntries; ++i)
        g_server->DispatchLine(events.at(i % events.size()));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        // As the connection hands them over: a read's worth of lines, then the event loop.
        for (int i = 0; i < kEvents; ++i) {
            g_server->DispatchLine(events.at(i % events.size()));
            if (i % 1000 == 999)
                SettleAndPaint();
        }
        SettleAndPaint();
        malloc_trim(0);
        const size_t after = mallinfo2().uordblks;
        const double kept = double(after) - double(before);
        state.counters["heap_kept_bytes"] = kept;
        state.counters["bytes_per_event"] = kept / kEvents;
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

/// Look-ups of numbers next to a plain hash keyed by the same input strings.
void FindByNumber(benchmark::State &state, const QStringList &numbers, bool expectFound)
{
    if (!IsLoaded())
        LoadCompany();
    int found = 0;
    for (const QString &number : numbers)
        found += g_server->findUserByPhoneNumber(number) ? 1 : 0;
    if ((expectFound && found != numbers.size()) || (!expectFound && found != 0)) {
        state.SkipWithError("unexpected look-up result");
        return;
    }
    QHash<QString, User *> plain;
    for (const QString &number : numbers)
        plain.insert(number, expectFound ? g_server->findUserByPhoneNumber(number) : nullptr);
    benchkit::PairedTimes times;
    for (auto _ : state) {
        double start = benchkit::Now();
        for (const QString &number : numbers)
            benchmark::DoNotOptimize(plain.value(number, nullptr));
        times.AddYardstick(benchkit::Now() - start);
        start = benchkit::Now();
        for (const QString &number : numbers)
            benchmark::DoNotOptimize(g_server->findUserByPhoneNumber(number));
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    state.SetItemsProcessed(state.iterations() * numbers.size());
    benchkit::PairedTimes perLookUp;
    perLookUp.AddFigure(times.FigureMedian() / numbers.size());
    perLookUp.AddYardstick(times.YardstickMedian() / numbers.size());
    benchkit::ReportRatio(state, perLookUp, 2, 1e9, "ns");
}

void BM_FindUserByExtension(benchmark::State &state)
{
    if (!IsLoaded())
        LoadCompany();
    QHash<QString, User *> plain;
    for (User *user : g_server->GetUsers())
        plain.insert(user->GetExtension(), user);
    const QStringList &keys = g_company->extensions;
    benchkit::PairedTimes times;
    for (auto _ : state) {
        double start = benchkit::Now();
        for (const QString &key : keys)
            benchmark::DoNotOptimize(plain.value(key, nullptr));
        times.AddYardstick(benchkit::Now() - start);
        start = benchkit::Now();
        for (const QString &key : keys)
            benchmark::DoNotOptimize(g_server->FindUser(key));
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
    benchkit::PairedTimes perLookUp;
    perLookUp.AddFigure(times.FigureMedian() / keys.size());
    perLookUp.AddYardstick(times.YardstickMedian() / keys.size());
    benchkit::ReportRatio(state, perLookUp, 0, 1e9, "ns");
}

void SendPresence(int presence)
{
    JabberRosterListener *roster = g_server->jabberClient()->rosterListener();
    const QString resource = QStringLiteral("Tavelo");
    const QString status;
    for (const QString &extension : qAsConst(g_company->extensions))
        emit roster->rosterPresenceChanged(extension, resource, presence, status);
}

/// A burst of 10,000 chat presence changes (every user from one presence to
/// the other, as the roster listener reports them after a reconnection),
/// until the contacts page is painted.
void BM_PresenceBurst(benchmark::State &state, int from, int to)
{
    if (!IsLoaded())
        LoadCompany();
    for (auto _ : state) {
        state.PauseTiming();
        SendPresence(from);
        SettleAndPaint();
        state.ResumeTiming();
        SendPresence(to);
        SettleAndPaint();
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
}

void RegisterLookUps(const std::function<std::string(const char *)> &name);

/// The benchmarks of one pass; names carry the pass ("SessionAlone" or "Client").
void RegisterPass(const char *pass)
{
    const std::string prefix = std::string(pass) + "/";
    const bool client = std::string(pass) == "Client";
    const std::function<std::string(const char *)> name = [&](const char *benchmark) { return prefix + benchmark; };
    benchmark::RegisterBenchmark(name("LoadDirectory").c_str(), BM_LoadDirectory)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("ExtensionHint").c_str(), BM_ExtensionHint, client ? 3.0 : 0.0)
        ->Iterations(60)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    if (client) {
        benchmark::RegisterBenchmark(name("SingleHint").c_str(), BM_SingleHint)
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        RegisterLookUps(name);
        benchmark::RegisterBenchmark(name("PresenceBurst/SignIn").c_str(), BM_PresenceBurst, 5, 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name("PresenceBurst/SignOut").c_str(), BM_PresenceBurst, 0, 5)
            ->Unit(benchmark::kMillisecond);
    }
    // Last: the least forms of the client's windows keep what it leaves behind.
    benchmark::RegisterBenchmark(name("MillionEvents").c_str(), BM_MillionEvents)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

void RegisterLookUps(const std::function<std::string(const char *)> &name)
{
    benchmark::RegisterBenchmark(name("FindUserByPhoneNumber/AsWritten").c_str(), FindByNumber,
                                 g_company->numbersAsWritten, true)
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(name("FindUserByPhoneNumber/OtherPrefix").c_str(), FindByNumber,
                                 g_company->numbersOtherPrefix, true)
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(name("FindUserByPhoneNumber/Unknown").c_str(), FindByNumber,
                                 g_company->numbersUnknown, false)
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(name("FindUserByExtension").c_str(), BM_FindUserByExtension)
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

void RunPass(const char *pass)
{
    // One reporter for both passes: the library's default one does not
    // survive a second run in the same process.
    static benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
    RegisterPass(pass);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
}

} // namespace

int main(int argc, char **argv)
{
    // What the benchmark paints is drawn by an X server of its own (Xvfb),
    // through Qt's X11 platform as on a desktop.
    QString xError;
    if (!benchkit::XServer::StartForThisProcess(&xError)) {
        std::fprintf(stderr, "bm_directory: %s\n", qPrintable(xError));
        return 1;
    }
    testkit::TestEnvironment::Prepare();
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars"));
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    // The session finishes each load without the chat thread (stored presence offline).
    SetSettingsValue(QStringLiteral("presence"), 5, QStringLiteral("profiles/benchmark"));
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);

    Company company;
    BuildCompany(company);
    g_company = &company;
    std::printf("Directory: %d users, %d mobile numbers, configuration lines %.2f MB\n", kUsers,
                int(company.numbersAsWritten.size()),
                double(std::accumulate(company.configurationLines.cbegin(), company.configurationLines.cend(), 0,
                                       [](int sum, const QByteArray &line) { return sum + line.size(); }))
                    / 1e6);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    {
        // The session alone: the session and the log hub, no window objects.
        DiagnosticLog log;
        auto server = std::make_unique<Server>();
        server->SetTreatLinkAsConnected(true);
        g_server = server.get();
        std::printf("\nThe session alone (no window objects):\n");
        LoginView::Profile = QStringLiteral("profiles/benchmark");
        RunPass("SessionAlone");
        server.reset();
        g_pServer = nullptr;
    }
    {
        // The running client's objects.
        benchkit::ClientObjects client;
        g_client = &client;
        g_server = &client.server();
        g_server->SetTreatLinkAsConnected(true);
        std::printf("\nThe client (its singletons and windows, Diagnostic Logs window present, debug_info %s):\n",
                    DiagnosticLog::generateDebugInfo ? "on" : "off");
        RunPass("Client");
        Unload();
        g_client = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

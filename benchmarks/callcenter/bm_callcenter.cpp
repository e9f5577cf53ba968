// The call centre of an agent with 200 queues and 2,000 agents, in-process,
// with the objects of the running client (the agent panel wired to the
// call-centre manager, every agent and queue listed), each figure next to its
// yardstick measured in the same run on the same input:
//
// - Events: a burst of 10,000 call-centre events (agent status and pause,
//   queue figures, renames that move a row, log-ins and log-offs) handed to
//   the session's line dispatch, which updates the model and the panel's rows
//   (each changed row moves alone to its sorted place), next to parsing the
//   same lines into a plain vector of maps (goal: at most 10 times that).
// - PanelRefresh: the panel's full rebuild after a configuration (re)load
//   (filter, both lists, icons, totals, one sort per list), next to a bare
//   QTreeWidget filled with the same rows' texts and sorted once (goal: at
//   most 3 times that).
// - PanelShown/Events and PanelShown/PanelRefresh: the same with the agent
//   panel shown, until it has painted the change (the bare lists of the
//   rebuild's yardstick shown and painted too).
//
// Run in a build without sanitizers:
//   build-bench/benchmarks/bm_callcenter

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/proxylines.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "core/base/application.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <cstdio>
#include <vector>

namespace {

constexpr int kQueues = 200;
constexpr int kAgents = 2000;
constexpr int kEvents = 10000;
constexpr int kQueuesPerAgent = 5;

struct CallCentre {
    QList<QByteArray> configurationLines;
    QList<QByteArray> events;
    QStringList agentNames;
    QStringList queueNames;
};

const CallCentre *g_centre = nullptr;
benchkit::ClientObjects *g_client = nullptr;

using benchkit::Line;
using benchkit::Reply;

QJsonObject Event(const QString &name, QJsonObject keys)
{
    keys.insert(QStringLiteral("type"), QStringLiteral("event"));
    keys.insert(QStringLiteral("event"), name);
    return keys;
}

QString AgentId(int i)
{
    return QStringLiteral("Agent/%1").arg(7000 + i);
}

void Build(CallCentre &centre)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray queues;
    for (int q = 0; q < kQueues; ++q) {
        QJsonArray members;
        for (int a = 0; a < kAgents; ++a) {
            if (a % kQueues == q || (a * kQueuesPerAgent + q) % kQueues == 0)
                members.append(AgentId(a));
        }
        const QString name = QStringLiteral("Queue %1").arg(q, 3, 10, QLatin1Char('0'));
        centre.queueNames.append(name);
        queues.append(QJsonObject{{"name", name}, {"number", QString::number(6000 + q)}, {"members", members},
                                  {"loggedin", 10}, {"busy", q % 4}, {"paused", q % 3}, {"waiting", q % 5},
                                  {"mwt_current", q % 5 ? now - q : 0}, {"awt", 20}});
    }
    QJsonArray agents;
    for (int a = 0; a < kAgents; ++a) {
        const QString name = QStringLiteral("Agent %1 %2").arg(QChar(QLatin1Char('A' + a % 26))).arg(a);
        centre.agentNames.append(name);
        agents.append(QJsonObject{{"id", AgentId(a)}, {"name", name}, {"number", QString::number(7000 + a)},
                                  {"agent_type", 1}, {"status", 1},
                                  {"login", QJsonObject{{"login_type", a % 3 ? 1 : 0},
                                                        {"ext", a % 3 ? QString::number(1000 + a) : QString()},
                                                        {"time", now - 600}}}});
    }
    centre.configurationLines = {
        Line(Reply("init", {{"state", "begin"}})),
        Line(Reply("queues", {{"queues", queues}})),
        Line(Reply("agents", {{"midnight", 0}, {"agents", agents}})),
        Line(Reply("agent_pause_reason_codes", {{"reason_codes", QJsonArray{QJsonObject{{"name", "Lunch"}}}}})),
        Line(Reply("init", QJsonObject())),
    };
    // The burst: status and pause changes, queue figures, renames, log-ins and log-offs.
    for (int i = 0; i < kEvents; ++i) {
        const int a = (i * 7919) % kAgents;
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
            centre.events.append(Line(Event("event_agent_status", {{"id", AgentId(a)}, {"status", 1 + i % 3},
                                                                   {"paused", i % 2}, {"pausereason", "Lunch"}})));
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            centre.events.append(Line(Event("event_queue_status", {{"name", centre.queueNames.at(i % kQueues)},
                                                                   {"loggedin", 10}, {"busy", i % 7}, {"paused", i % 3},
                                                                   {"waiting", i % 9}, {"mwt_current", now - i % 300},
                                                                   {"awt", 20}})));
            break;
        case 7:
            centre.events.append(Line(Event(
                "event_agent_name_changed", {{"id", AgentId(a)}, {"newname", QStringLiteral("Agent %1 renamed %2")
                                                                                  .arg(QChar(QLatin1Char('A' + i % 26)))
                                                                                  .arg(i)}})));
            break;
        case 8:
            centre.events.append(Line(Event("event_agent_logged_in", {{"id", AgentId(a)},
                                                                      {"ext", QString::number(1000 + a)},
                                                                      {"login_type", 1}})));
            break;
        default:
            centre.events.append(Line(Event("event_agent_logged_off", {{"id", AgentId(a)}})));
            break;
        }
    }
}

void LoadCallCentre()
{
    g_client->mainWindow().SetLoginInProgress(true);
    LoginView::Profile = QStringLiteral("profiles/benchmark");
    g_client->server().GetQuarnexConfiguration(false);
    for (const QByteArray &line : qAsConst(g_centre->configurationLines))
        g_client->server().DispatchLine(line);
}

bool IsLoaded()
{
    return g_CallCenterManager->agents().size() == kAgents && g_pAgentPanelWindow
           && g_pAgentPanelWindow->agentsList()->topLevelItemCount() == kAgents - 1; // not the own agent
}

/// With the panel shown: the event loop's passes that the work left (the
/// panel's repaints among them), as the running client's loop does them.
void Paint(bool shown)
{
    if (!shown)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    benchkit::WaitForScreen();
}

/// Shows the agent panel (or hides it) as the user does, painted.
bool ShowPanel(bool shown)
{
    if (!g_pAgentPanelWindow)
        return false;
    if (shown) {
        g_pAgentPanelWindow->resize(900, 700);
        g_pAgentPanelWindow->show();
    } else {
        g_pAgentPanelWindow->hide();
    }
    Paint(true);
    return g_pAgentPanelWindow->isVisible() == shown;
}

/// The burst through the line dispatch next to parsing it into a plain
/// vector; with the panel shown, until the panel has painted what changed.
void BM_Events(benchmark::State &state, bool shown)
{
    if (!IsLoaded() || !ShowPanel(shown)) {
        state.SkipWithError("the call centre did not load");
        return;
    }
    benchkit::PairedTimes times;
    for (auto _ : state) {
        double start = benchkit::Now();
        std::vector<QVariantMap> parsed;
        parsed.reserve(size_t(kEvents));
        for (const QByteArray &line : g_centre->events)
            parsed.push_back(QJsonDocument::fromJson(line).object().toVariantMap());
        benchmark::DoNotOptimize(parsed.data());
        times.AddYardstick(benchkit::Now() - start);

        start = benchkit::Now();
        for (const QByteArray &line : g_centre->events)
            g_client->server().DispatchLine(line);
        Paint(shown);
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    benchkit::ReportRatio(state, times.Scaled(1.0 / kEvents), 10, 1e9, "ns");
    state.counters["rows"] = double(g_pAgentPanelWindow->agentsList()->topLevelItemCount());
}

/// The panel's rebuild next to a bare list filled with the same texts; with
/// the panel shown (and the bare lists shown the same size), until painted.
void BM_PanelRefresh(benchmark::State &state, bool shown)
{
    if (!IsLoaded() || !ShowPanel(shown)) {
        state.SkipWithError("the call centre did not load");
        return;
    }
    QTreeWidget bareAgents;
    bareAgents.setColumnCount(3);
    bareAgents.setSortingEnabled(true);
    QTreeWidget bareQueues;
    bareQueues.setColumnCount(6);
    bareQueues.setSortingEnabled(true);
    if (shown) {
        bareAgents.resize(g_pAgentPanelWindow->agentsList()->size());
        bareQueues.resize(g_pAgentPanelWindow->queuesList()->size());
        bareAgents.show();
        bareQueues.show();
        Paint(true);
    }
    benchkit::PairedTimes times;
    for (auto _ : state) {
        double start = benchkit::Now();
        bareAgents.clear();
        bareQueues.clear();
        bareAgents.setSortingEnabled(false);
        bareQueues.setSortingEnabled(false);
        for (const Agent *agent : g_CallCenterManager->agents()) {
            auto *row = new QTreeWidgetItem(&bareAgents);
            row->setText(0, agent->name);
            row->setText(1, agent->number);
            row->setText(2, QStringLiteral("Callback"));
        }
        for (const Queue *queue : g_CallCenterManager->queues()) {
            auto *row = new QTreeWidgetItem(&bareQueues);
            row->setText(0, queue->name);
            for (int column = 1; column < 6; ++column)
                row->setText(column, QString::number(queue->waiting + column));
        }
        bareAgents.setSortingEnabled(true);
        bareQueues.setSortingEnabled(true);
        bareAgents.sortItems(0, Qt::AscendingOrder);
        bareQueues.sortItems(0, Qt::AscendingOrder);
        Paint(shown);
        times.AddYardstick(benchkit::Now() - start);

        start = benchkit::Now();
        g_pAgentPanelWindow->UpdateAgentsAndQueues(true);
        Paint(shown);
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    benchkit::ReportRatio(state, times, 3, 1e3, "ms");
    state.counters["rows"] = double(g_pAgentPanelWindow->agentsList()->topLevelItemCount()
                                    + g_pAgentPanelWindow->queuesList()->topLevelItemCount());
}

} // namespace

int main(int argc, char **argv)
{
    // What the benchmark paints is drawn by an X server of its own (Xvfb),
    // through Qt's X11 platform as on a desktop.
    QString xError;
    if (!benchkit::XServer::StartForThisProcess(&xError)) {
        std::fprintf(stderr, "bm_callcenter: %s\n", qPrintable(xError));
        return 1;
    }
    testkit::TestEnvironment::Prepare();
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    SetSettingsValue(QStringLiteral("presence"), 5, QStringLiteral("profiles/benchmark"));
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    // An agent whose panel lists every agent and queue, offline ones too.
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("agent_number"), QStringLiteral("7001"));
    SetSettingsValue(QStringLiteral("agent_panel_display_agents"), 1);
    SetSettingsValue(QStringLiteral("agent_panel_display_queues"), 1);
    SetSettingsValue(QStringLiteral("agent_panel_offline_agents"), 1);
    SetSettingsValue(QStringLiteral("agent_module_window_show"), 0);

    CallCentre centre;
    Build(centre);
    g_centre = &centre;
    std::printf("Call centre: %d queues, %d agents, a burst of %d events\n", kQueues, kAgents, kEvents);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        benchkit::ClientObjects client;
        g_client = &client;
        client.server().SetTreatLinkAsConnected(true);
        g_CallCenterManager->init();
        LoadCallCentre();
        benchmark::RegisterBenchmark("Events", BM_Events, false)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PanelRefresh", BM_PanelRefresh, false)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        // The same with the agent panel shown, as an agent works with it.
        benchmark::RegisterBenchmark("PanelShown/Events", BM_Events, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PanelShown/PanelRefresh", BM_PanelRefresh, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        g_client = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

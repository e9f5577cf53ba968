// The presence grid page at 10,000 users: the cost of one presence change
// (the tile updated and put in its place) in a real web view, next to
// sorting the same names in a plain vector. The figure is the work the
// change costs until the page has drawn it: the client's side, the page's
// scripts and the rendering of the next frame (style, layout, paint), which
// the frame budget ("goal_ms", 16 ms, for "figure_ms") bounds; "until_drawn_ms"
// is the time until that frame was drawn, which waits for the frame's turn
// too, and "idle_frame_ms" the page's work for a frame when nothing changed;
// "native_ms", "scripts_ms" and "frame_ms" are the figure's three parts.
// Also a full re-sort of the page for comparison.

#include "benchmarks/kit/ratio.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "ui/common/webview.h"
#include "ui/contacts/gridview.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSignalSpy>

// std
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kUsers = 10000;

WebView *g_view = nullptr;
GridView *g_grid = nullptr;
QList<User *> g_users;

/// Waits until the page has run everything queued before (one round trip).
QVariant RoundTrip(const QString &script = QStringLiteral("0"))
{
    QVariant result;
    bool done = false;
    g_view->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return result;
}

/// Marks the start of the page's work: the scripts queued after it run in order.
void MarkPageStart()
{
    g_view->runJavaScript(QStringLiteral("window.__t0=performance.now();0"));
}

/// The page's own time for a change, in ms: its scripts since MarkPageStart,
/// and the rendering of the next frame (style, layout and paint: from the
/// frame's callback until the first task after it).
struct PageTime {
    double scripts = 0;
    double frame = 0;
    double Total() const { return scripts + frame; }
};

/// Waits until the page has drawn the next frame after everything queued before.
PageTime WaitForFrame()
{
    RoundTrip(QStringLiteral("window.__t1=performance.now();window.__drawn=false;"
                             "requestAnimationFrame(function(){window.__tr=performance.now();"
                             "setTimeout(function(){window.__t2=performance.now();window.__drawn=true;},0);});0"));
    while (!RoundTrip(QStringLiteral("window.__drawn")).toBool())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const QStringList parts =
        RoundTrip(QStringLiteral("(window.__t1-window.__t0)+' '+(window.__t2-window.__tr)")).toString().split(QLatin1Char(' '));
    return {parts.value(0).toDouble(), parts.value(1).toDouble()};
}

void BM_PresenceChange(benchmark::State &state)
{
    QRandomGenerator random(7);
    QStringList names;
    for (User *user : qAsConst(g_users))
        names.append(user->GetName(false));
    benchkit::PairedTimes times;
    std::vector<double> drawn;
    std::vector<double> natives;
    std::vector<double> scripts;
    std::vector<double> frames;
    for (auto _ : state) {
        User *user = g_users.at(random.bounded(g_users.size()));
        user->SetJabberPresence(user->GetJabberPresence() == 0 ? 5 : 0, QString(), QString());
        MarkPageStart();
        const double start = benchkit::Now();
        g_grid->UpdateUser(user);
        g_grid->Sort();
        const double native = benchkit::Now() - start;
        const PageTime page = WaitForFrame();
        drawn.push_back(benchkit::Now() - start);
        natives.push_back(native * 1e3);
        scripts.push_back(page.scripts);
        frames.push_back(page.frame);
        const double figure = native + page.Total() / 1e3;
        state.SetIterationTime(figure);
        times.AddFigure(figure);

        QStringList copy = names;
        const double sortStart = benchkit::Now();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.first().size());
        times.AddYardstick(benchkit::Now() - sortStart);
    }
    // One presence change, drawn, within a frame's work.
    benchkit::ReportRatio(state, times, benchkit::Goal::Ms(16), 1e3, "ms");
    state.counters["until_drawn_ms"] = benchkit::PairedTimes::Median(drawn) * 1e3;
    state.counters["native_ms"] = benchkit::PairedTimes::Median(natives);
    state.counters["scripts_ms"] = benchkit::PairedTimes::Median(scripts);
    state.counters["frame_ms"] = benchkit::PairedTimes::Median(frames);
    {
        std::vector<double> idle;
        for (int i = 0; i < 20; ++i) {
            MarkPageStart();
            idle.push_back(WaitForFrame().Total());
        }
        state.counters["idle_frame_ms"] = benchkit::PairedTimes::Median(idle);
    }
    state.counters["with_layout_us"] =
        RoundTrip(QStringLiteral("(function(){var id=tiles()[5000].id;var u=g_users[id];var t=performance.now();"
                                 "for(var i=0;i<20;++i){updateUser(id,u.name,u.jabber?0:1,u.phone,'../../images2/default_avatar.png','',1,0);"
                                 "sortUsers();document.body.offsetHeight;}return (performance.now()-t)*50;})()"))
            .toDouble();
    state.counters["in_page_us"] =
        RoundTrip(QStringLiteral("(function(){var id=tiles()[5000].id;var u=g_users[id];var t=performance.now();"
                                 "for(var i=0;i<100;++i){updateUser(id,u.name,u.jabber?0:1,u.phone,'../../images2/default_avatar.png','',1,0);"
                                 "sortUsers();}return (performance.now()-t)*10;})()"))
            .toDouble();
}

void BM_FullResort(benchmark::State &state)
{
    for (auto _ : state) {
        const double start = benchkit::Now();
        RoundTrip(QStringLiteral("g_sorted_by=null;sortUsers();0"));
        state.SetIterationTime(benchkit::Now() - start);
    }
}

} // namespace

int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    SetSettingsValue(QStringLiteral("grid_view3"), 1);
    SetSettingsValue(QStringLiteral("sort_contacts_by_status"), 1);

    WebView view;
    view.resize(430, 730);
    view.show();
    GridView grid(&view);
    g_view = &view;
    g_grid = &grid;
    QSignalSpy loaded(&view, &WebView::loadFinished);
    grid.Load();
    if (!loaded.wait(60000))
        return 1;
    while (!RoundTrip(QStringLiteral("GridView !== null")).toBool())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const char *first[] = {"Ann", "Bob", "Chloé", "Dev", "Eva", "Finn", "Gus", "Hana", "Ivo", "Jun"};
    const char *last[] = {"Lee", "Stone", "Martin", "Patel", "Novak", "Berg", "Hale", "Mori", "Ruiz", "Kim"};
    QRandomGenerator random(3);
    for (int i = 0; i < kUsers; ++i) {
        auto *user = new User(QString::number(10000 + i),
                              QStringLiteral("%1 %2 %3")
                                  .arg(QString::fromUtf8(first[random.bounded(10)]),
                                       QString::fromUtf8(last[random.bounded(10)]))
                                  .arg(i));
        user->SetJabberPresence(random.bounded(3) ? 5 : 0, QString(), QString());
        user->SetHint(random.bounded(2) ? 0 : 4);
        g_users.append(user);
    }
    grid.UpdateUsers(g_users);
    grid.Sort();
    RoundTrip();
    std::printf("Grid page: %d tiles\n", RoundTrip(QStringLiteral("tiles().length")).toInt());

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Grid/PresenceChange/10000", BM_PresenceChange)
        ->Iterations(300)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Grid/FullResort/10000", BM_FullResort)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    qDeleteAll(g_users);
    return 0;
}

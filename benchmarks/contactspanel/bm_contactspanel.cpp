// The contacts panel of the running client with a directory of 10,000 users
// and a store of 50,000 contacts, offscreen, each figure next to a plain
// filter of the same names in a QVector<QString> (contains, ignoring case),
// measured in the same run:
//
// - the first fill of the users list after the directory arrived: the
//   directory announced to the windows, the department filter (which reads
//   the user's department choice) included, until the panel is painted;
// - each keystroke of a search on the directory page and on the contacts
//   page, from the text before it: the first letter, one more, one deleted,
//   and the last one deleted (the whole list back), until the panel is
//   painted (a store this big is searched once the typing pauses, so a
//   keystroke on the contacts page costs the text box and a timer);
// - on the contacts page, the search once the typing paused, for each of
//   those keystrokes: the longest pass of the event loop until the four
//   lists are refilled ("first_pass_ms": the first pass, with the panel
//   painted; "total_ms": all passes);
// - on the contacts page, each of those keystrokes as the user waits for it:
//   from the keystroke until the list in view shows the results, painted,
//   the search's pause for the typing included (goal_ms: 166 ms, a fixed
//   bound that the page's 150 ms pause and a frame keep);
// - one extension-state change, and a burst of 1,000 presence and
//   extension-state changes, until the panel is repainted.
//
// "goal_ms" is the frame budget (16 ms) that a keystroke, a step of the
// settled search and a single change must keep; it bounds "figure_ms".
//
// Run in a build without sanitizers:
//   build-bench/benchmarks/bm_contactspanel

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "core/base/application.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "tests/kit/contactstore.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStackedWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVector>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kUsers = 10000;
constexpr int kContacts = 50000;
constexpr double kFrameMs = 16.0;
// What a user waits for a search's results on the contacts page, the pause
// for the typing included: a fixed bound, whatever the page's own pause is,
// so that a longer pause fails it.
constexpr double kKeystrokeUntilShownMs = 166.0;

benchkit::ClientObjects *g_client = nullptr;
QList<QByteArray> g_configuration;
QVector<QString> g_userNames; // the names the users list searches, folded as the panel folds them
QVector<QString> g_contactNames;
QStringList g_extensions;

ContactsView &Panel()
{
    return *g_client->mainWindow().contactsView();
}

QByteArray Line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

/// The configuration replies of a generated company: departments, extensions, hints.
void PrepareDirectory()
{
    const QJsonObject directory = CompanyGenerator::Generate(kUsers).value(QStringLiteral("directory")).toObject();
    auto reply = [](const char *action, const char *key, const QJsonValue &value) {
        QJsonObject object{{QStringLiteral("type"), QStringLiteral("response")},
                           {QStringLiteral("action"), QString::fromLatin1(action)},
                           {QStringLiteral("actionid"), QStringLiteral("tavelo_init")},
                           {QStringLiteral("success"), 1}};
        if (key)
            object.insert(QString::fromLatin1(key), value);
        return Line(object);
    };
    QJsonArray extensions;
    for (const QJsonValue &value : directory.value(QStringLiteral("extensions")).toArray()) {
        QJsonObject entry = value.toObject();
        entry.insert(QStringLiteral("show_in_app"), 1);
        entry.insert(QStringLiteral("suspend"), 0);
        extensions.append(entry);
        g_extensions.append(entry.value(QStringLiteral("extension")).toString());
        g_userNames.append(NormalizeUnicode(entry.value(QStringLiteral("name")).toString()));
    }
    g_configuration = {
        reply("init", "state", QStringLiteral("begin")),
        reply("cmd_departments", "departments", directory.value(QStringLiteral("departments"))),
        reply("extensions", "extensions", extensions),
        reply("cmd_hints", "hints", directory.value(QStringLiteral("hints"))),
        reply("init", nullptr, QJsonValue()),
    };
}

/// 50,000 contacts in the store, named like people and companies.
void PrepareContacts()
{
    static const char *const first[] = {"Anna", "Ben", "Chiara", "Dmitri", "Élodie", "Farid", "Greta", "Hiro",
                                        "Ines", "Jonas", "Kaja", "Luís", "Marta", "Nils", "Olga", "Pavel"};
    static const char *const last[] = {"Andersson", "Brooks", "Čapek", "Duarte", "Eriksen", "Fischer",
                                       "García", "Hansen", "Ivanova", "Jäger", "Kowalski", "Lindqvist"};
    Contact seed;
    seed.name = QStringLiteral("Aaron Seed");
    seed.numbers.insert(QStringLiteral("work"), QStringLiteral("+1 212 555 0000"));
    testkit::AddContact(*g_pContactManager, seed);
    QList<SyncContactsThread::Row> rows;
    rows.reserve(kContacts);
    for (int i = 1; i < kContacts; ++i) {
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromUtf8(first[i % 16]), QString::fromUtf8(last[(i / 16) % 12]))
                                 .arg(i);
        rows.append({name, QStringLiteral("numbers"), QStringLiteral("work=+1 212 555 %1").arg(i, 5, 10, QLatin1Char('0'))});
    }
    testkit::AppendContactRows(rows);
    g_pContactManager->LoadContacts();
    for (const Contact *contact : g_pContactManager->GetContacts())
        g_contactNames.append(NormalizeUnicode(contact->name));
}

/// The yardstick: the names that contain the text, from a plain vector.
double PlainFilter(const QVector<QString> &names, const QString &text)
{
    const double start = benchkit::Now();
    QVector<QString> kept;
    for (const QString &name : names) {
        if (name.contains(text, Qt::CaseInsensitive))
            kept.append(name);
    }
    benchmark::DoNotOptimize(kept);
    return benchkit::Now() - start;
}

/// The work the last step left for the event loop (the panel's deferred
/// passes), then the panel painted.
void Repaint()
{
    QCoreApplication::processEvents();
    Panel().repaint();
    benchkit::WaitForScreen();
}

QLineEdit &Search()
{
    return *Panel().form().txtSearch;
}

void LoadDirectory()
{
    g_client->mainWindow().SetLoginInProgress(true);
    LoginView::Profile = QStringLiteral("profiles/benchmark");
    g_client->server().GetQuarnexConfiguration(false);
    for (const QByteArray &line : qAsConst(g_configuration))
        g_client->server().DispatchLine(line);
    QCoreApplication::processEvents();
}

/// Waits without the event loop, so that the panel's timers are due when it runs next.
void Pause(int msecs)
{
    QThread::msleep(static_cast<unsigned long>(msecs));
}

/// Runs the event loop for the time, each pass timed: the longest pass, the
/// first one and their sum (seconds), so that a refill in steps shows its
/// longest step. The panel is painted in the first pass.
struct Passes {
    double first = 0;
    double longest = 0;
    double total = 0;
};

Passes RunPasses(int msecs)
{
    Passes passes;
    const double end = benchkit::Now() + msecs / 1000.0;
    bool firstPass = true;
    while (benchkit::Now() < end) {
        const double start = benchkit::Now();
        if (firstPass)
            Repaint();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double spent = benchkit::Now() - start;
        if (firstPass)
            passes.first = spent;
        firstPass = false;
        passes.longest = std::max(passes.longest, spent);
        passes.total += spent;
        QThread::usleep(200);
    }
    return passes;
}

/// The users list filled from a directory the panel has not seen yet: the
/// directory announced to the windows (the panel's department filter, which
/// reads the user's department choice, included), until the panel is painted.
void BM_FirstFill(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        Panel().OnLogout();
        Repaint();
        times.AddYardstick(PlainFilter(g_userNames, QString()));
        const double start = benchkit::Now();
        emit g_client->server().directoryLoaded(false);
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["rows"] = double(Panel().form().tree->topLevelItemCount());
}

/// The keystrokes of a search, each from the text before it: the first
/// letter, one more, one deleted again, and the last one deleted (the box
/// emptied, the whole list back).
struct Keystroke {
    const char *name;
    const char *before;
    const char *after;
};
const Keystroke kKeystrokes[] = {{"FirstLetter", "", "a"}, {"Narrow", "a", "an"}, {"Widen", "an", "a"}, {"Clear", "a", ""}};

void ShowPage(int page)
{
    Panel().SelectNavigationLabel(page == 0 ? static_cast<QWidget *>(Panel().form().labelDirectory)
                                            : static_cast<QWidget *>(Panel().form().labelContacts));
}

/// The panel with this text in the search box and every list refilled for it.
void SettleOn(const QString &text)
{
    Search().setText(text);
    Pause(ContactsView::kContactSearchDelayMs + 20);
    RunPasses(500);
}

/// One keystroke in the search box on a page, until the panel is painted
/// (on the contacts page, with a store this big, the search itself waits for
/// the typing to pause: see SearchSettled).
void BM_Keystroke(benchmark::State &state, int page, Keystroke keystroke, const QVector<QString> *names)
{
    ShowPage(page);
    const QString before = QString::fromLatin1(keystroke.before);
    const QString after = QString::fromLatin1(keystroke.after);
    benchkit::PairedTimes times;
    for (auto _ : state) {
        SettleOn(before);
        times.AddYardstick(PlainFilter(*names, after));
        const double start = benchkit::Now();
        Search().setText(after);
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    SettleOn(QString());
    ShowPage(0);
    Repaint();
    benchkit::ReportRatio(state, times, benchkit::Goal::Ms(kFrameMs), 1e3, "ms");
}

/// The contacts page's search once the typing paused, for each keystroke:
/// the event loop's passes from the end of the pause until the four lists
/// are refilled (the list in view first, then those out of view). The
/// figure is the longest pass, the GUI thread's longest time away from the
/// user, which the frame budget bounds; "first_pass_ms" is the first pass
/// (with the panel painted), "total_ms" all passes.
void BM_SearchSettled(benchmark::State &state, Keystroke keystroke)
{
    ShowPage(1);
    const QString before = QString::fromLatin1(keystroke.before);
    const QString after = QString::fromLatin1(keystroke.after);
    benchkit::PairedTimes times;
    std::vector<double> firstPass;
    std::vector<double> total;
    for (auto _ : state) {
        SettleOn(before);
        times.AddYardstick(PlainFilter(g_contactNames, after));
        Search().setText(after);
        Pause(ContactsView::kContactSearchDelayMs + 20);
        const Passes passes = RunPasses(600);
        times.AddFigure(passes.longest);
        firstPass.push_back(passes.first);
        total.push_back(passes.total);
        state.SetIterationTime(passes.longest);
    }
    SettleOn(QString());
    ShowPage(0);
    Repaint();
    benchkit::ReportRatio(state, times, benchkit::Goal::Ms(kFrameMs), 1e3, "ms");
    state.counters["first_pass_ms"] = benchkit::PairedTimes::Median(firstPass) * 1e3;
    state.counters["total_ms"] = benchkit::PairedTimes::Median(total) * 1e3;
}

/// Counts the paintings of a list whose row count is the one wanted.
class ResultPaints final : public QObject
{
public:
    ResultPaints(QTreeWidget *list, int rows)
        : m_list(list)
        , m_rows(rows)
    {
        list->viewport()->installEventFilter(this);
    }
    ~ResultPaints() override { m_list->viewport()->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_list->topLevelItemCount() == m_rows)
            ++paints;
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget *m_list;
    int m_rows;
};

/// The contact list in view on the contacts page.
QTreeWidget &ContactListInView()
{
    const ContactsViewForm &form = Panel().form();
    QTreeWidget *const lists[] = {form.treeAllContacts, form.treeContacts, form.treeGoogle, form.treeCRM};
    return *lists[qBound(0, form.stackedWidgetContacts->currentIndex(), 3)];
}

/// A keystroke on the contacts page as the user waits for it: from the
/// keystroke until the list in view shows its results, painted, the event
/// loop running as it runs (the search's pause for the typing included).
/// Next to the plain filter of the same names; goal_ms: the pause plus a
/// frame.
void BM_KeystrokeUntilShown(benchmark::State &state, Keystroke keystroke)
{
    ShowPage(1);
    const QString before = QString::fromLatin1(keystroke.before);
    const QString after = QString::fromLatin1(keystroke.after);
    // The rows the list shows for each text, as the panel itself fills it.
    SettleOn(after);
    QTreeWidget &list = ContactListInView();
    const int rows = list.topLevelItemCount();
    SettleOn(before);
    if (list.topLevelItemCount() == rows) {
        state.SkipWithError("the keystroke does not change the list");
        return;
    }
    benchkit::PairedTimes times;
    int late = 0;
    for (auto _ : state) {
        SettleOn(before);
        times.AddYardstick(PlainFilter(g_contactNames, after));
        ResultPaints painted(&list, rows);
        const double start = benchkit::Now();
        Search().setText(after);
        while (painted.paints == 0 && benchkit::Now() - start < 5.0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchkit::WaitForScreen();
        const double elapsed = benchkit::Now() - start;
        if (painted.paints == 0)
            ++late;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    SettleOn(QString());
    ShowPage(0);
    Repaint();
    benchkit::ReportRatio(state, times, benchkit::Goal::Ms(kKeystrokeUntilShownMs), 1e3, "ms");
    state.counters["rows"] = rows;
    state.counters["not_shown"] = late;
}

/// Extension-state events through the session's line dispatch, then the panel repainted.
QByteArray HintLine(const QString &extension, int hint)
{
    return Line({{QStringLiteral("type"), QStringLiteral("event")},
                 {QStringLiteral("event"), QStringLiteral("extension_hint")},
                 {QStringLiteral("extension"), extension},
                 {QStringLiteral("hint"), hint}});
}

void BM_SingleStateChange(benchmark::State &state)
{
    benchkit::PairedTimes times;
    int round = 0;
    for (auto _ : state) {
        // A user who is shown goes busy and free again: the row moves within its group.
        const QByteArray line = HintLine(g_extensions.at((round * 7919) % kUsers), round % 2 ? 0 : 1);
        times.AddYardstick(PlainFilter(g_userNames, QStringLiteral("an")));
        const double start = benchkit::Now();
        g_client->server().DispatchLine(line);
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        ++round;
    }
    benchkit::ReportRatio(state, times, benchkit::Goal::Ms(kFrameMs), 1e3, "ms");
}

void BM_StateBurst(benchmark::State &state)
{
    // 1,000 changes: half extension states (busy, unregistered, free), half chat presences.
    QList<QByteArray> lines;
    for (int i = 0; i < 500; ++i)
        lines.append(HintLine(g_extensions.at((i * 31) % kUsers), (i % 3 == 0) ? -1 : (i % 3 == 1) ? 1 : 0));
    benchkit::PairedTimes times;
    int round = 0;
    for (auto _ : state) {
        times.AddYardstick(PlainFilter(g_userNames, QStringLiteral("an")));
        const double start = benchkit::Now();
        for (const QByteArray &line : qAsConst(lines))
            g_client->server().DispatchLine(line);
        for (int i = 0; i < 500; ++i) {
            QMetaObject::invokeMethod(&g_client->server(), "jabberPresenceChanged",
                                      Q_ARG(QString, g_extensions.at((i * 37 + round) % kUsers)),
                                      Q_ARG(QString, QStringLiteral("Tavelo")), Q_ARG(int, (i + round) % 2 ? 0 : 5),
                                      Q_ARG(QString, QString()));
        }
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        ++round;
    }
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["changes"] = 1000;
}

} // namespace

int main(int argc, char **argv)
{
    // What the benchmark paints is drawn by an X server of its own (Xvfb),
    // through Qt's X11 platform as on a desktop.
    QString xError;
    if (!benchkit::XServer::StartForThisProcess(&xError)) {
        std::fprintf(stderr, "bm_contactspanel: %s\n", qPrintable(xError));
        return 1;
    }
    testkit::TestEnvironment::Prepare();
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars"));
    SetSettingsValue(QStringLiteral("presence"), 5, QStringLiteral("profiles/benchmark"));
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    // Every user shows: the list holds the whole directory.
    SetSettingsValue(QStringLiteral("show_only_online_users"), 0);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    PrepareDirectory();
    benchkit::ClientObjects client;
    g_client = &client;
    client.server().SetTreatLinkAsConnected(true);
    PrepareContacts();
    LoadDirectory();
    client.mainWindow().ShowContactsView();
    client.mainWindow().resize(430, 730);
    Repaint();
    std::printf("Panel: %d users listed, %d contacts\n", Panel().form().tree->topLevelItemCount(),
                int(g_pContactManager->GetContacts().size()));

    benchmark::RegisterBenchmark("FirstFill", BM_FirstFill)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const Keystroke &keystroke : kKeystrokes) {
        benchmark::RegisterBenchmark((std::string("Keystroke/Users/") + keystroke.name).c_str(), BM_Keystroke, 0,
                                     keystroke, &g_userNames)
            ->Iterations(15)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Keystroke &keystroke : kKeystrokes) {
        benchmark::RegisterBenchmark((std::string("Keystroke/Contacts/") + keystroke.name).c_str(), BM_Keystroke, 1,
                                     keystroke, &g_contactNames)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Keystroke &keystroke : kKeystrokes) {
        benchmark::RegisterBenchmark((std::string("SearchSettled/Contacts/") + keystroke.name).c_str(),
                                     BM_SearchSettled, keystroke)
            ->Iterations(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Keystroke &keystroke : kKeystrokes) {
        benchmark::RegisterBenchmark((std::string("KeystrokeUntilShown/Contacts/") + keystroke.name).c_str(),
                                     BM_KeystrokeUntilShown, keystroke)
            ->Iterations(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("SingleStateChange", BM_SingleStateChange)
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StateBurst/1000", BM_StateBurst)
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    client.mainWindow().LogOut(true);
    return 0;
}

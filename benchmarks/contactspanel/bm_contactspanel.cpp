// The contacts panel of the running client with a directory of 10,000 users
// and a store of 50,000 contacts, offscreen, each figure next to a plain
// filter of the same names in a QVector<QString> (contains, ignoring case),
// measured in the same run:
//
// - the first fill of the users list after the directory arrived;
// - one search keystroke on the directory page and on the contacts page: the
//   lists filtered and the panel repainted (a store this big is searched once
//   the typing pauses, so a keystroke on the contacts page costs the text box
//   and a timer);
// - on the contacts page, the search once the typing paused: the list in view
//   refilled and repainted, and ("out_of_view_ms") the three lists out of view
//   refilled after that;
// - one extension-state change, and a burst of 1,000 presence and
//   extension-state changes, until the panel is repainted.
//
// "goal" is the frame budget (16 ms) that a keystroke and a single change
// must keep; compare it with "figure_ms".
//
// Run in a build without sanitizers:
//   build-bench/benchmarks/bm_contactspanel

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/ratio.h"
#include "core/application.h"
#include "core/contacts/contactmanager.h"
#include "core/globals.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/settings.h"
#include "core/texthelpers.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/testenvironment.h"
#include "tools/pbxsim/companygenerator.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QDir>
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
#include <cstdio>
#include <memory>

namespace {

constexpr int kUsers = 10000;
constexpr int kContacts = 50000;
constexpr double kFrameMs = 16.0;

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

void Repaint()
{
    QCoreApplication::processEvents();
    Panel().repaint();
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

/// The users list filled from a directory the panel has not seen yet.
void BM_FirstFill(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        Panel().OnLogout();
        times.AddYardstick(PlainFilter(g_userNames, QString()));
        const double start = benchkit::Now();
        Panel().UpdateUsers();
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["rows"] = double(Panel().form().tree->topLevelItemCount());
}

/// One keystroke in the search box on a page: "an" typed after "a", then deleted again.
void Keystroke(benchmark::State &state, int page, const QVector<QString> &names)
{
    Panel().SelectNavigationLabel(page == 0 ? static_cast<QWidget *>(Panel().form().labelDirectory)
                                            : static_cast<QWidget *>(Panel().form().labelContacts));
    Search().setText(QStringLiteral("a"));
    Repaint();
    benchkit::PairedTimes times;
    bool longer = true;
    for (auto _ : state) {
        const QString text = longer ? QStringLiteral("an") : QStringLiteral("a");
        times.AddYardstick(PlainFilter(names, text));
        const double start = benchkit::Now();
        Search().setText(text);
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        longer = !longer;
    }
    Search().clear();
    Panel().SelectNavigationLabel(Panel().form().labelDirectory);
    Repaint();
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["goal"] = kFrameMs;
}

void BM_KeystrokeUsers(benchmark::State &state)
{
    Keystroke(state, 0, g_userNames);
}

void BM_KeystrokeContacts(benchmark::State &state)
{
    Keystroke(state, 1, g_contactNames);
}

/// Waits without the event loop, so that the panel's timers are due when it runs next.
void Pause(int msecs)
{
    QThread::msleep(static_cast<unsigned long>(msecs));
}

/// The contacts page's search once the typing paused: "an" after "a" and back.
void BM_SearchSettledContacts(benchmark::State &state)
{
    Panel().SelectNavigationLabel(Panel().form().labelContacts);
    Search().setText(QStringLiteral("a"));
    Pause(ContactsView::kContactSearchDelayMs + 20);
    Repaint();
    Pause(400);
    Repaint();
    benchkit::PairedTimes times;
    double outOfView = 0;
    bool longer = true;
    for (auto _ : state) {
        const QString text = longer ? QStringLiteral("an") : QStringLiteral("a");
        times.AddYardstick(PlainFilter(g_contactNames, text));
        Search().setText(text);
        Pause(ContactsView::kContactSearchDelayMs + 20);
        const double start = benchkit::Now();
        Repaint();
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        Pause(400);
        const double hiddenStart = benchkit::Now();
        Repaint();
        outOfView += benchkit::Now() - hiddenStart;
        longer = !longer;
    }
    Search().clear();
    Panel().SelectNavigationLabel(Panel().form().labelDirectory);
    Repaint();
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["out_of_view_ms"] = outOfView * 1e3 / double(state.iterations());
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
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
    state.counters["goal"] = kFrameMs;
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

    const struct {
        const char *name;
        void (*run)(benchmark::State &);
        int iterations;
    } benchmarks[] = {{"FirstFill", BM_FirstFill, 10},
                      {"Keystroke/Users", BM_KeystrokeUsers, 40},
                      {"Keystroke/Contacts", BM_KeystrokeContacts, 20},
                      {"SearchSettled/Contacts", BM_SearchSettledContacts, 10},
                      {"SingleStateChange", BM_SingleStateChange, 200},
                      {"StateBurst/1000", BM_StateBurst, 10}};
    for (const auto &entry : benchmarks) {
        benchmark::RegisterBenchmark(entry.name, entry.run)
            ->Iterations(entry.iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    client.mainWindow().LogOut(true);
    return 0;
}

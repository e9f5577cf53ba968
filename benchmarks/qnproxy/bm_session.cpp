// Benchmarks of the PBX session as the running client does it, each next to
// its yardstick measured in the same run:
//
// - login to the contacts page against the PBX simulator on loopback, with
//   the objects of the running client (its singletons, the main window, the
//   hidden Diagnostic Logs window, "debug_info" on): the login form filled and
//   its Login button pressed, until the contacts page is painted. The
//   yardstick is a bare QJsonDocument::fromJson of the lines the simulator
//   sent to the client for that login (captured from the connection). Warm:
//   further logins of one process, next to a parse in that process. Cold: the
//   first login of a fresh client process, next to the first parse of the
//   lines in a fresh process (the benchmark starts itself again for each).
//   Goal: 3x, 10,000 users (1,000 users: the figure only).
// - the same logins with chat on, against the company's chat server as a
//   company whose chat is in use has it (prosody through the kit, an account
//   for every colleague, the rosters of the user and of every colleague
//   holding each other subscribed both ways, a quarter of the colleagues
//   online and answering as their clients do: benchkit::ChatColleagues,
//   "colleagues_online"), the login ending once the chat is ready (the
//   roster and the presences of the colleagues the user is subscribed to).
//   The yardstick is the same work done the cheapest way: the bare parse of
//   the login's lines plus the chat part done on a raw TLS socket with Qt's
//   streaming XML reader, sharing no library or code with the client's chat
//   engine (benchkit::RawChatLogin: STARTTLS, SASL, a bound resource, the
//   roster, the initial presence and the presences of the colleagues the
//   user is subscribed to, with the client's own 4 s cap on them;
//   "chat_raw_ms", "chat_roster_items", "chat_raw_awaited",
//   "chat_raw_presences"). The two take turns at going first, each on a
//   server that is still (at most 30 s). Goal: 3x, 10,000 users.
//   "ratio_parse_only" is the login against the bare parse alone (no goal).
//   A first login (untimed) stays until the server is still
//   ("roster_settled", "roster_settle_s"). "server_cpu_login_s" is the chat
//   server's CPU time during a timed login, "server_cpu_after_s" from its
//   end until the server is still again (medians).
// - a first login with chat of a client that has never logged in to the
//   company's chat (a fresh server process each time, with the company's
//   rosters and colleagues online as above): from the Login button until
//   the contacts page is painted, which waits for the chat to be ready.
//   Goal: 10,000 ms, 10,000 users. Counters: "chat_ready_ms" (the chat
//   engine's report), "server_busy_s" (until the chat server's CPU time stays
//   still for 2 s while the client stays logged in, at most
//   "server_wait_cap_s") and "server_cpu_s" (its CPU time in that span).
//   The client waits at most 4 s for the colleagues' presences after the
//   roster, so the goal can fail only through the connection and the
//   roster taking more than 6 s.
//   ServerIdle: the same login timed from the Login button until the chat
//   server is idle again. Goal: 60,000 ms, 10,000 users. ServerIdle_FileStore:
//   the same against a server that keeps its users' stores in prosody's own
//   files, its defaults, whose rosters are empty: the user's client asks
//   every colleague, the online ones accept and ask back (the figure only;
//   the kit's server uses SQLite).
// - a client logged in with chat to twenty colleagues, sitting idle for a
//   minute once the chat server is still: the chat thread's wake-ups per
//   minute (its voluntary context switches), and the whole process's.
// - the proxy connection's framing (16 KiB reads) and the session's parse of
//   each line (ProxyLine, and the variant map of an event as its processor
//   takes it), in bytes per second, as a share of a bare QJsonDocument parse
//   of the same lines. Goal: at least 50 %.
//
// Run in a build without sanitizers:
//   build-bench/benchmarks/bm_session

#include "benchmarks/kit/chatcolleagues.h"
#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/ratio.h"
#include "benchmarks/kit/xserver.h"
#include "benchmarks/qnproxy/rawchatlogin.h"
#include "core/base/application.h"
#include "core/base/globals.h"
#include "core/qnproxy/proxyline.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testenvironment.h"
#include "tools/pbxsim/companygenerator.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <algorithm>
#include <cstdio>
#include <vector>

// POSIX
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>

namespace {

const QString kEmail = QStringLiteral("demo@tavelo.test");
const QString kPassword = QStringLiteral("demo");
const QString kServer = QStringLiteral("127.0.0.1");
const char *const kColdChild = "--cold-login-child";
const char *const kColdParseChild = "--cold-parse-child";

bool SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const double end = benchkit::Now() + timeoutMs / 1000.0;
    while (!done() && benchkit::Now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

/// The settings a login reads: the login server, the simulator's port and
/// CA, and, for the login's profile, the stored presence offline (the
/// simulator has no chat server, so the login ends with the configuration).
void PrepareLoginSettings(const testkit::PbxSimulator &sim)
{
    sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), kServer);
    SetSettingsValue(QStringLiteral("login_email"), kEmail);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    SetSettingsValue(QStringLiteral("presence"), 5, QStringLiteral("profiles2/") + kServer + QLatin1Char('/') + kEmail);
}

/// Notes the moment the contacts page's first paint after a login has reached
/// the X server.
class ContactsPagePainted final : public QObject
{
public:
    bool painted = false;
    double at = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!seen && event->type() == QEvent::Paint && g_pMainWindow && g_pMainWindow->IsLoggedIn()) {
            // The paint and its flush run in one go: the next turn of the
            // event loop comes after both; then the X server's round trip.
            seen = true;
            QTimer::singleShot(0, this, [this] {
                benchkit::WaitForScreen();
                at = benchkit::Now();
                painted = true;
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen = false;
};

/// Fills the login form and presses its Login button; false when the contacts
/// page did not show. The seconds from the press until the contacts page is
/// painted go to *elapsed.
bool LogIn(benchkit::ClientObjects &client, double *elapsed)
{
    LoginView *login = client.mainWindow().loginView();
    login->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(kEmail);
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(kPassword);
    auto *button = login->findChild<QPushButton *>(QStringLiteral("btnLogin"));
    ContactsPagePainted watcher;
    g_pContactsView->installEventFilter(&watcher);
    const double start = benchkit::Now();
    button->click();
    const bool done = SpinUntil([&] { return watcher.painted; }, 120000);
    g_pContactsView->removeEventFilter(&watcher);
    *elapsed = watcher.at - start;
    return done;
}

void LogOut(benchkit::ClientObjects &client)
{
    client.mainWindow().LogOut(true);
    SpinUntil([&] { return !client.mainWindow().IsLoggedIn(); }, 10000);
    // Let the simulator see the old connection go before the next one.
    SpinUntil([] { return false; }, 50);
}

/// The company file of each size, written once.
QString CompanyFileFor(int users)
{
    static std::map<int, QString> files;
    QString &file = files[users];
    if (file.isEmpty()) {
        const QString path =
            testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/company.json");
        QString error;
        // Every colleague has an account (a chat account too): the company's
        // chat server knows them all.
        if (CompanyGenerator::Write(CompanyGenerator::WithColleagueAccounts(CompanyGenerator::Generate(users)), path,
                                    &error))
            file = path;
    }
    return file;
}

/// One simulator per company size, kept for the whole run.
testkit::PbxSimulator *SimulatorFor(int users)
{
    static std::map<int, std::unique_ptr<testkit::PbxSimulator>> simulators;
    auto &sim = simulators[users];
    if (!sim) {
        const QString file = CompanyFileFor(users);
        if (file.isEmpty())
            return nullptr;
        sim = std::make_unique<testkit::PbxSimulator>();
        if (!sim->Start(file))
            return nullptr;
    }
    return sim.get();
}

/// How long the client waits for the colleagues' presences after the roster
/// at a login; the raw chat login waits as long.
constexpr double kChatPresenceCapSeconds = 4;

/// The user's chat node (tenant code and extension), as the client logs in.
const QString kChatNode = QStringLiteral("100");

/// The chat colleagues of each company size's server.
std::map<int, std::unique_ptr<benchkit::ChatColleagues>> g_colleagues;

/// The colleagues of a server just (re)started: with the SQL storage the
/// rosters of a company whose chat has been in use (everyone subscribed to
/// the user both ways, and the user to everyone), and the share online.
bool StartColleagues(int users, const testkit::ProsodyServer &server, bool prefill)
{
    auto &colleagues = g_colleagues[users];
    if (!colleagues)
        colleagues = std::make_unique<benchkit::ChatColleagues>();
    return colleagues->Start(server, kChatNode, testkit::ProsodyServer::CompanyAccounts(CompanyFileFor(users)),
                             prefill);
}

/// One chat server per company size (the domain the simulator's company
/// names, its accounts, the colleagues), kept for the whole run.
testkit::ProsodyServer *ChatServerFor(int users)
{
    static std::map<int, std::unique_ptr<testkit::ProsodyServer>> servers;
    auto &server = servers[users];
    if (!server) {
        server = std::make_unique<testkit::ProsodyServer>();
        const QString file = CompanyFileFor(users);
        if (file.isEmpty()
            || !server->Start(QStringLiteral("tavelo.test"), testkit::ProsodyServer::CompanyAccounts(file))
            || !StartColleagues(users, *server, true)) {
            server.reset();
            return nullptr;
        }
    }
    return server.get();
}

/// Counters every login with chat reports: how many colleagues there are
/// online and the share they make.
void ReportColleagues(benchmark::State &state, int users)
{
    const auto found = g_colleagues.find(users);
    state.counters["colleagues_online"] = found != g_colleagues.end() && found->second ? found->second->online() : 0;
}

/// The login's settings with the chat on: the profile's stored presence
/// removed (online), the chat server's port and CA.
void UseChat(const testkit::ProsodyServer &chat)
{
    chat.ConfigureClient();
    RemoveSettingsKey(QStringLiteral("presence"), QStringLiteral("profiles2/") + kServer + QLatin1Char('/') + kEmail);
}

/// CPU seconds (user and system) a process has used so far; negative when unknown.
double ProcessCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: utime is the 12th, stime the 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

benchkit::ClientObjects *g_client = nullptr;

/// The lines the simulator sent for one login of each company size, as received.
std::map<int, QList<QByteArray>> g_loginLines;

/// A first login that captures what the client receives (untimed).
const QList<QByteArray> *CaptureLoginLines(int users)
{
    QList<QByteArray> &lines = g_loginLines[users];
    if (!lines.isEmpty())
        return &lines;
    testkit::PbxSimulator *sim = SimulatorFor(users);
    if (!sim)
        return nullptr;
    PrepareLoginSettings(*sim);
    QNClient *connection = g_client->server().GetQNClient();
    const QMetaObject::Connection capture =
        QObject::connect(connection, &QNClient::lineReceived, [&lines](const QByteArray &line) { lines.append(line); });
    double elapsed = 0;
    const bool done = LogIn(*g_client, &elapsed);
    QObject::disconnect(capture);
    if (!done)
        return nullptr;
    LogOut(*g_client);
    return &lines;
}

double TimeBareParse(const QList<QByteArray> &lines)
{
    const double start = benchkit::Now();
    for (const QByteArray &line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        benchmark::DoNotOptimize(document);
    }
    return benchkit::Now() - start;
}

void ReportLines(benchmark::State &state, const QList<QByteArray> &lines)
{
    qint64 bytes = 0;
    for (const QByteArray &line : lines)
        bytes += line.size() + 1;
    state.counters["lines"] = double(lines.size());
    state.counters["line_MB"] = double(bytes) / 1e6;
}

/// The lines a login with this many users receives, captured, with the
/// login's settings made; null (the benchmark skipped) on failure.
const QList<QByteArray> *PrepareLogin(benchmark::State &state, int users)
{
    const QList<QByteArray> *lines = CaptureLoginLines(users);
    if (!lines) {
        state.SkipWithError("the PBX simulator did not start or the login did not complete");
        return nullptr;
    }
    PrepareLoginSettings(*SimulatorFor(users));
    return lines;
}

/// Further logins of one client process, each next to a bare parse of the lines of a login.
void BM_Login_Warm(benchmark::State &state)
{
    const int users = int(state.range(0));
    const QList<QByteArray> *lines = PrepareLogin(state, users);
    if (!lines)
        return;
    benchkit::PairedTimes times;
    for (auto _ : state) {
        times.AddYardstick(TimeBareParse(*lines));
        double elapsed = 0;
        if (!LogIn(*g_client, &elapsed)) {
            state.SkipWithError("the login did not complete");
            break;
        }
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
        LogOut(*g_client);
    }
    benchkit::ReportRatio(state, times, users == 10000 ? 3 : 0, 1e3, "ms");
    ReportLines(state, *lines);
    state.counters["users"] = users;
}

/// Spins the event loop until the process's CPU time stays still for
/// stillSeconds (or capSeconds have passed since start); returns the moment it
/// last moved and puts its CPU seconds at that moment into *cpu.
double WaitUntilStill(qint64 pid, double start, double stillSeconds, double capSeconds, double *cpu)
{
    double lastCpu = ProcessCpuSeconds(pid);
    double stillSince = benchkit::Now();
    while (benchkit::Now() - start < capSeconds && benchkit::Now() - stillSince < stillSeconds) {
        // The client's events run meanwhile; a wait, not a spin, so that this
        // process takes no core from the server it watches.
        QEventLoop wait;
        QTimer::singleShot(250, &wait, &QEventLoop::quit);
        wait.exec();
        const double now = ProcessCpuSeconds(pid);
        if (now - lastCpu > 0.02) {
            lastCpu = now;
            stillSince = benchkit::Now();
        }
    }
    *cpu = lastCpu;
    return stillSince;
}

/// A login's lines (PrepareLogin) and the chat server for that company; null,
/// with the benchmark skipped, when either is missing.
testkit::ProsodyServer *PrepareChatLogin(benchmark::State &state, int users, const QList<QByteArray> **lines)
{
    *lines = PrepareLogin(state, users);
    if (!*lines)
        return nullptr;
    testkit::ProsodyServer *chat = ChatServerFor(users);
    if (!chat)
        state.SkipWithError("the chat server did not start");
    return chat;
}

/// Further logins with chat on, each next to the same work done the cheapest
/// way: a bare parse of the lines of a login plus the chat part on a raw TLS
/// socket, in alternating order.
void BM_Login_Warm_Chat(benchmark::State &state)
{
    const int users = int(state.range(0));
    const QList<QByteArray> *lines = nullptr;
    testkit::ProsodyServer *chat = PrepareChatLogin(state, users, &lines);
    if (!chat)
        return;
    UseChat(*chat);
    // The first login with chat (untimed) makes the user's client known to
    // the chat server and stays until the server is still (at most two
    // minutes; "roster_settled" says whether it was).
    double elapsed = 0;
    if (!LogIn(*g_client, &elapsed)) {
        state.SkipWithError("the login with chat did not complete");
        return;
    }
    double cpu = 0;
    const double settleStart = benchkit::Now();
    const double settled = WaitUntilStill(chat->processId(), settleStart, 3, 120, &cpu);
    state.counters["roster_settled"] = benchkit::Now() - settleStart < 120 ? 1 : 0;
    state.counters["roster_settle_s"] = settled - settleStart;
    LogOut(*g_client);
    benchkit::PairedTimes times;
    // The chat server's CPU seconds during each timed login, and from its
    // end until the server is still again (what the login left it to do).
    std::vector<double> serverDuring;
    std::vector<double> serverAfter;
    // The chat part done the cheapest way (a raw TLS socket, as the same
    // user, until the roster and the presences the client waits for are
    // in), next to each login, in the same conditions: each meets a server
    // that has finished what came before (at most 30 s), the same colleagues
    // online, and the order alternates, so that neither always comes first.
    const QMap<QString, QString> accounts = testkit::ProsodyServer::CompanyAccounts(CompanyFileFor(users));
    const QString chatJid = kChatNode + QLatin1Char('@') + chat->domain();
    const QString chatPassword = accounts.value(kChatNode);
    benchkit::PairedTimes parseOnly;
    std::vector<double> rawChat;
    benchkit::RawChatLogin::Result raw;
    const auto waitForIdleServer = [chat] {
        double cpu = 0;
        WaitUntilStill(chat->processId(), benchkit::Now(), 1, 30, &cpu);
    };
    const auto rawChatPart = [&]() {
        waitForIdleServer();
        raw = benchkit::RawChatLogin::Run(chatJid, chatPassword, QStringLiteral("127.0.0.1"), chat->port(), 60,
                                          kChatPresenceCapSeconds);
        if (raw.seconds <= 0)
            std::fprintf(stderr, "bm_session: the raw chat login failed: %s\n", qPrintable(raw.error));
        return raw.seconds;
    };
    int round = 0;
    bool failed = false;
    for (auto _ : state) {
        const bool rawFirst = round++ % 2 == 0;
        const double rawFirstPart = rawFirst ? rawChatPart() : 0;
        waitForIdleServer();
        const double parse = TimeBareParse(*lines);
        const double before = ProcessCpuSeconds(chat->processId());
        if (!LogIn(*g_client, &elapsed)) {
            failed = true;
            break;
        }
        const double after = ProcessCpuSeconds(chat->processId());
        serverDuring.push_back(after - before);
        state.SetIterationTime(elapsed);
        LogOut(*g_client);
        waitForIdleServer();
        serverAfter.push_back(ProcessCpuSeconds(chat->processId()) - after);
        const double chatPart = rawFirst ? rawFirstPart : rawChatPart();
        if (chatPart <= 0) {
            state.SkipWithError("the raw chat login did not complete");
            return;
        }
        rawChat.push_back(chatPart);
        times.AddYardstick(parse + chatPart);
        times.AddFigure(elapsed);
        parseOnly.AddYardstick(parse);
        parseOnly.AddFigure(elapsed);
    }
    if (failed) {
        state.SkipWithError("the login did not complete");
        return;
    }
    benchkit::ReportRatio(state, times, users == 10000 ? 3 : 0, 1e3, "ms");
    ReportLines(state, *lines);
    ReportColleagues(state, users);
    state.counters["users"] = users;
    state.counters["server_cpu_login_s"] = benchkit::PairedTimes::Median(serverDuring);
    state.counters["server_cpu_after_s"] = benchkit::PairedTimes::Median(serverAfter);
    state.counters["chat_raw_ms"] = benchkit::PairedTimes::Median(rawChat) * 1e3;
    state.counters["chat_roster_items"] = raw.rosterItems;
    state.counters["chat_raw_awaited"] = raw.awaited;
    state.counters["chat_raw_presences"] = raw.presences;
    state.counters["ratio_parse_only"] = parseOnly.FigureMedian() / parseOnly.YardstickMedian();
    std::fprintf(stderr, "bm_session: the raw chat login used SASL %s\n", qPrintable(raw.mechanism));
}

/// What a first login with chat reports as its figure.
enum class FirstLoginFigure {
    Login, // from the Login button until painted (goal 10 s)
    ServerIdle, // from the Login button until the chat server is idle (goal 1 min)
};

/// A first login with chat to a chat server that has never seen the user,
/// until the contacts page is painted; then, still logged in, until the chat
/// server is idle. The server keeps its users' stores as the kit starts it
/// (SQLite), or in prosody's own files.
void FirstLoginChat(benchmark::State &state, FirstLoginFigure figure, testkit::ProsodyServer::Storage storage)
{
    const int users = int(state.range(0));
    const QList<QByteArray> *lines = nullptr;
    testkit::ProsodyServer *chat = PrepareChatLogin(state, users, &lines);
    if (!chat)
        return;
    // TAVELO_BENCH_SERVER_WAIT_S raises the cap to see the whole span.
    const double idleCapS = qEnvironmentVariableIntValue("TAVELO_BENCH_SERVER_WAIT_S") > 0
                                 ? qEnvironmentVariableIntValue("TAVELO_BENCH_SERVER_WAIT_S")
                                 : 180;
    constexpr double kStillS = 2;
    std::vector<double> ready, busy, cpu;
    benchkit::PairedTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        chat->SetStorage(storage);
        const bool restarted = chat->Restart();
        // The other benchmarks find the server as the kit starts it.
        chat->SetStorage(testkit::ProsodyServer::Storage::Sql);
        if (!restarted) {
            state.SkipWithError("the chat server did not start again");
            break;
        }
        // The company's colleagues: on the SQL storage with the rosters of a
        // chat in use (on the file store none: every subscription is asked
        // and answered at this login), the share online.
        if (!StartColleagues(users, *chat, storage == testkit::ProsodyServer::Storage::Sql)) {
            state.SkipWithError("the colleagues did not come online");
            break;
        }
        UseChat(*chat);
        state.ResumeTiming();
        double readyAt = 0;
        const QMetaObject::Connection watch =
            QObject::connect(g_client->server().jabberClient(), &JabberClient::rosterPresenceCompleted,
                             [&readyAt] { readyAt = benchkit::Now(); });
        const double cpuBefore = ProcessCpuSeconds(chat->processId());
        const double start = benchkit::Now();
        double elapsed = 0;
        const bool done = LogIn(*g_client, &elapsed);
        QObject::disconnect(watch);
        if (!done) {
            state.SkipWithError("the first login with chat did not complete");
            break;
        }
        times.AddYardstick(TimeBareParse(*lines));
        ready.push_back((readyAt - start) * 1e3);
        // Until the server's CPU time stays still, logged in all along.
        double lastCpu = 0;
        const double stillSince = WaitUntilStill(chat->processId(), start, kStillS, idleCapS, &lastCpu);
        busy.push_back(stillSince - start);
        cpu.push_back(lastCpu - cpuBefore);
        const double timed = figure == FirstLoginFigure::Login ? elapsed : stillSince - start;
        state.SetIterationTime(timed);
        times.AddFigure(timed);
        LogOut(*g_client);
    }
    if (storage != testkit::ProsodyServer::Storage::Sql) {
        // The benchmarks after this one find the server as the kit starts it.
        if (!chat->Restart() || !StartColleagues(users, *chat, true))
            std::fprintf(stderr, "bm_session: the chat server did not start again\n");
    }
    if (ready.empty())
        return;
    ReportColleagues(state, users);
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["chat_ready_ms"] = median(ready);
    state.counters["server_busy_s"] = median(busy);
    state.counters["server_cpu_s"] = median(cpu);
    state.counters["server_wait_cap_s"] = idleCapS;
    if (figure == FirstLoginFigure::Login) {
        // The goal bounds the figure itself (figure_ms), not the ratio.
        benchkit::ReportRatio(state, times, 0, 1e3, "ms");
        state.counters["goal_ms"] = 10000;
    } else {
        // No yardstick: the server's own work, until it is idle again.
        state.counters["figure_ms"] = times.FigureMedian() * 1e3;
        // A server that keeps its files at prosody's defaults: the figure only.
        if (storage == testkit::ProsodyServer::Storage::Sql)
            benchkit::ReportGoal(state, benchkit::Goal::Ms(60000));
    }
    state.counters["users"] = users;
}

void BM_FirstLogin_Chat(benchmark::State &state)
{
    FirstLoginChat(state, FirstLoginFigure::Login, testkit::ProsodyServer::Storage::Sql);
}

void BM_FirstLogin_Chat_ServerIdle(benchmark::State &state)
{
    FirstLoginChat(state, FirstLoginFigure::ServerIdle, testkit::ProsodyServer::Storage::Sql);
}

void BM_FirstLogin_Chat_ServerIdle_FileStore(benchmark::State &state)
{
    FirstLoginChat(state, FirstLoginFigure::ServerIdle, testkit::ProsodyServer::Storage::Files);
}

/// Voluntary context switches (each a wake-up after a wait) of this
/// process's threads by name ("*" the sum of all).
QHash<QString, double> ThreadWakeups()
{
    QHash<QString, double> counts;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                const double value = line.mid(line.indexOf(':') + 1).trimmed().toDouble();
                counts[name] += value;
                counts[QStringLiteral("*")] += value;
            }
        }
    }
    return counts;
}

/// A client logged in with chat to a small company, once the chat server
/// has settled, sitting idle for a minute: the wake-ups per minute of the
/// chat thread ("chat_wakeups_per_min") and of the whole process
/// ("process_wakeups_per_min", every other thread included, which are not
/// this benchmark's concern). No yardstick: a thread that waits for its
/// socket wakes for traffic and keep-alives alone.
void BM_Idle_Chat(benchmark::State &state)
{
    const int users = int(state.range(0));
    const QList<QByteArray> *lines = nullptr;
    testkit::ProsodyServer *chat = PrepareChatLogin(state, users, &lines);
    if (!chat)
        return;
    UseChat(*chat);
    constexpr int kIdleMs = 60000;
    std::vector<double> thread, process;
    for (auto _ : state) {
        double elapsed = 0;
        if (!LogIn(*g_client, &elapsed)) {
            state.SkipWithError("the login with chat did not complete");
            break;
        }
        // Until the roster work is done and the server is still.
        double cpu = 0;
        WaitUntilStill(chat->processId(), benchkit::Now(), 3, 120, &cpu);
        const QHash<QString, double> before = ThreadWakeups();
        const double idleStart = benchkit::Now();
        QEventLoop idle;
        QTimer::singleShot(kIdleMs, &idle, &QEventLoop::quit);
        idle.exec();
        const double minutes = (benchkit::Now() - idleStart) / 60;
        const QHash<QString, double> after = ThreadWakeups();
        state.SetIterationTime(minutes * 60);
        thread.push_back((after.value(QStringLiteral("JabberClient")) - before.value(QStringLiteral("JabberClient"))) / minutes);
        process.push_back((after.value(QStringLiteral("*")) - before.value(QStringLiteral("*"))) / minutes);
        LogOut(*g_client);
    }
    if (thread.empty())
        return;
    state.counters["chat_wakeups_per_min"] = benchkit::PairedTimes::Median(thread);
    state.counters["process_wakeups_per_min"] = benchkit::PairedTimes::Median(process);
    state.counters["users"] = users;
}

/// Runs this program again in a child mode; the seconds it reports on a
/// "seconds <value>" line, or a negative value on failure.
double RunChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double seconds = line.startsWith("seconds ") ? line.mid(8).toDouble(&ok) : 0;
        if (ok)
            return seconds;
    }
    return -1;
}

/// The first login of a fresh client process, next to the first parse of the
/// same lines in a fresh process: the benchmark starts itself again for each.
void BM_Login_Cold(benchmark::State &state)
{
    const int users = int(state.range(0));
    const QList<QByteArray> *lines = PrepareLogin(state, users);
    if (!lines)
        return;
    const QString linesFile = testkit::TestEnvironment::NewFolder(QStringLiteral("lines")) + QStringLiteral("/lines");
    QFile file(linesFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines->join('\n') + '\n') < 0) {
        state.SkipWithError("cannot write the captured lines");
        return;
    }
    file.close();
    benchkit::PairedTimes times;
    for (auto _ : state) {
        const double yardstick = RunChild({QString::fromLatin1(kColdParseChild), linesFile});
        const double elapsed = RunChild({QString::fromLatin1(kColdChild)});
        if (yardstick <= 0 || elapsed <= 0) {
            state.SkipWithError("a cold child did not complete");
            break;
        }
        times.AddYardstick(yardstick);
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    benchkit::ReportRatio(state, times, users == 10000 ? 3 : 0, 1e3, "ms");
    ReportLines(state, *lines);
    state.counters["users"] = users;
}

/// What a first load puts on the wire: the directory as one big line, then a
/// stream of small event lines.
QByteArray MakeWireBytes()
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

/// The connection's framing (reads of 16 KiB, lines cut only in new bytes)
/// and the session's parse of each line, next to a bare QJsonDocument parse of
/// the same lines, already split. The ratio is the share of the bare parse's
/// bytes per second that framing and parse reach (at least the goal).
void BM_FramingAndParse(benchmark::State &state)
{
    static const QByteArray bytes = MakeWireBytes();
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeAll(QByteArray());
    const int chunk = 16 * 1024;
    benchkit::PairedTimes times;
    for (auto _ : state) {
        times.AddYardstick(TimeBareParse(lines));
        const double start = benchkit::Now();
        QByteArray buffer;
        int scanned = 0;
        for (int at = 0; at < bytes.size(); at += chunk) {
            buffer.append(bytes.constData() + at, qMin(chunk, bytes.size() - at));
            const QList<QByteArray> complete = QNClient::SplitCompleteLines(buffer, scanned);
            for (const QByteArray &line : complete) {
                ProxyLine parsed;
                if (parsed.Parse(line) && parsed.event) {
                    const QVariantMap event = parsed.Map();
                    benchmark::DoNotOptimize(event);
                }
                benchmark::DoNotOptimize(parsed);
            }
        }
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    benchkit::ReportRatio(state, times, 0.5, 1e3, "ms", true);
}

BENCHMARK(BM_Login_Cold)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Login_Warm)->Arg(1000)->Arg(10000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Login_Warm_Chat)->Arg(1000)->Arg(10000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLogin_Chat)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLogin_Chat_ServerIdle)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLogin_Chat_ServerIdle_FileStore)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle_Chat)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FramingAndParse)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A child of BM_Login_Cold: a fresh client that logs in once and prints the
/// seconds of that login. It runs in its parent's environment and settings.
int RunColdLoginChild(int argc, char **argv)
{
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    benchkit::ClientObjects client;
    double elapsed = 0;
    if (!LogIn(client, &elapsed))
        return 1;
    std::printf("seconds %.6f\n", elapsed);
    std::fflush(stdout);
    LogOut(client);
    return 0;
}

/// A child of BM_Login_Cold: the first parse of the captured lines in a fresh
/// process (the file holds one line each); prints its seconds.
int RunColdParseChild(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    std::printf("seconds %.6f\n", TimeBareParse(lines));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kColdChild) == 0)
        return RunColdLoginChild(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], kColdParseChild) == 0)
        return RunColdParseChild(argv[2]);

    // What the benchmark paints is drawn by an X server of its own (Xvfb),
    // through Qt's X11 platform as on a desktop.
    QString xError;
    if (!benchkit::XServer::StartForThisProcess(&xError)) {
        std::fprintf(stderr, "bm_session: %s\n", qPrintable(xError));
        return 1;
    }
    testkit::TestEnvironment::Prepare();
    if (qEnvironmentVariableIsEmpty("TAVELO_BUILD_DIR"))
        qputenv("TAVELO_BUILD_DIR", TAVELO_BENCH_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        benchkit::ClientObjects client;
        g_client = &client;
        benchmark::RunSpecifiedBenchmarks();
        g_client = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

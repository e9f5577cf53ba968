// The chat-history window's search over 1,000,000 messages in the full-text
// table "chat_history" of a client logged in to the PBX simulator (10 people,
// 100 days each, 1,000 index rows per day file; each file on disk holds its
// first 100 records, the size of an ordinary busy day):
// - Word: "budget" (in one message of 100), the window's whole search: the
//   grouped query, each result file's existence test, the ranked result list,
//   the preview of the newest file with the words marked;
// - Prefix: "meet", which begins three words of the vocabulary (one message
//   of 30 holds one of them), the same.
// Yardstick: the same grouped full-text statement run bare on the same
// table (prepared once, every result row read), in the same run.

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/ratio.h"
#include "core/base/appdatabase.h"
#include "core/base/application.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/chathistorystore.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVariant>

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <cstdio>
#include <functional>

namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const int kPeople = 10;
const int kDays = 100;
const int kRowsPerFile = 1000;
const int kRecordsOnDisk = 100;

bool SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const double end = benchkit::Now() + timeoutMs / 1000.0;
    while (!done() && benchkit::Now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

/// A message of the generated history: ordinary words, "budget" in one of
/// 100 messages, one of "meeting", "meets", "meetup" in one of 30.
QString MessageText(int n, const QStringList &vocabulary)
{
    QString text;
    for (int w = 0; w < 8; ++w) {
        if (w)
            text += QLatin1Char(' ');
        text += vocabulary[(n * 7 + w * 131) % vocabulary.size()];
    }
    if (n % 100 == 17)
        text += QStringLiteral(" budget");
    if (n % 30 == 5)
        text += QLatin1Char(' ') + QStringList{"meeting", "meets", "meetup"}[n % 3];
    return text;
}

bool Fill()
{
    QStringList vocabulary;
    for (int i = 0; i < 5000; ++i)
        vocabulary << QStringLiteral("w%1ord%2").arg(i % 97).arg(i);
    QSqlDatabase db = appDatabase();
    if (!db.isOpen() || !db.transaction())
        return false;
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO chat_history (file, data, ext, server) VALUES (?, ?, ?, ?)")))
        return false;
    const qint64 today = ChatHistoryStore::TodayMidnight();
    const QString folder = ChatHistoryStore::ServerFolder(kHost);
    int n = 0;
    for (int p = 0; p < kPeople; ++p) {
        const qint64 ext = 101 + p;
        QDir().mkpath(folder + QString::number(ext));
        for (int d = 0; d < kDays; ++d) {
            const qint64 day = today - qint64(d) * 86400;
            QFile file(ChatHistoryStore::FilePath(folder, ext, day));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            for (int m = 0; m < kRowsPerFile; ++m, ++n) {
                const QString text = MessageText(n, vocabulary);
                if (m < kRecordsOnDisk)
                    file.write(QStringLiteral("<font color=#808080>10:%1 <font color=#FF9226>Person %2: "
                                              "<font color=#000000>%3<br>\n")
                                   .arg(m % 60, 2, 10, QLatin1Char('0'))
                                   .arg(ext)
                                   .arg(text)
                                   .toUtf8());
                insert.addBindValue(day);
                insert.addBindValue(text);
                insert.addBindValue(ext);
                insert.addBindValue(kHost);
                if (!insert.exec())
                    return false;
            }
        }
    }
    return db.commit();
}

/// The bare statement: the same grouped full-text query, every row read.
int BareSearch(QSqlQuery &query, const QString &match)
{
    query.bindValue(0, match);
    query.bindValue(1, kHost);
    if (!query.exec())
        return -1;
    int groups = 0;
    qint64 sum = 0;
    while (query.next()) {
        sum += query.value(0).toLongLong() + query.value(1).toLongLong() + query.value(2).toInt();
        ++groups;
    }
    benchmark::DoNotOptimize(sum);
    return groups;
}

void BM_Search(benchmark::State &state, const QString &text)
{
    auto *field = g_pChatHistoryWindow->findChild<QLineEdit *>(QStringLiteral("txtSearch"));
    auto *results = g_pChatHistoryWindow->findChild<QTreeWidget *>(QStringLiteral("treeSearchResults"));
    QSqlQuery bare(appDatabase());
    bare.setForwardOnly(true);
    bare.prepare(QStringLiteral("SELECT file, ext, COUNT(*) AS matches FROM chat_history "
                                "WHERE data MATCH ? AND server = ? GROUP BY file, ext ORDER BY matches DESC"));
    const QString match = ChatHistoryStore::MatchExpression({text});
    field->setText(text);
    benchkit::PairedTimes times;
    int groups = 0;
    for (auto _ : state) {
        double start = benchkit::Now();
        groups = BareSearch(bare, match);
        times.AddYardstick(benchkit::Now() - start);

        start = benchkit::Now();
        QMetaObject::invokeMethod(g_pChatHistoryWindow, "onSearch");
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed);
        state.SetIterationTime(elapsed);
    }
    if (results->topLevelItemCount() != groups || groups <= 0) {
        state.SkipWithError("the window's results differ from the bare query's");
        return;
    }
    benchkit::ReportRatio(state, times, 1.5, 1e3, "ms");
    state.counters["results"] = double(groups);
}

} // namespace

int main(int argc, char **argv)
{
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
    testkit::PbxSimulator sim;
    if (!sim.Start(QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) +
                   QStringLiteral("/tools/pbxsim/companies/demo.json"))) {
        std::fprintf(stderr, "the PBX simulator did not start\n");
        return 1;
    }
    sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), kHost);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    {
        benchkit::ClientObjects client;
        LoginView *login = client.mainWindow().loginView();
        login->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(QStringLiteral("demo@tavelo.test"));
        login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("demo"));
        login->findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
        if (!SpinUntil([&] { return client.mainWindow().IsLoggedIn(); }, 60000) || client.server().GetServer() != kHost) {
            std::fprintf(stderr, "the login did not complete\n");
            return 1;
        }
        const double start = benchkit::Now();
        if (!Fill()) {
            std::fprintf(stderr, "the history could not be generated\n");
            return 1;
        }
        std::printf("History: %d messages in %d day files, generated in %.1f s\n", kPeople * kDays * kRowsPerFile,
                    kPeople * kDays, benchkit::Now() - start);
        g_pChatHistoryWindow->LoadUsers(true);
        benchmark::RegisterBenchmark("Search/Word", BM_Search, QStringLiteral("budget"))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Search/Prefix", BM_Search, QStringLiteral("meet"))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        client.mainWindow().LogOut(true);
    }
    benchmark::Shutdown();
    return 0;
}

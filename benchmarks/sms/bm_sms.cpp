// The SMS window over a history of 10,000 conversations and 1,000,000
// messages in the application database:
// - Open: the window opened (the conversation list read from
//   "sms_conversations", the first conversation's messages loaded, the scene
//   painted), next to a bare query of the same conversation rows;
// - Switch: another conversation chosen (its messages read from
//   "sms_history" through the number index, the scene painted), next to a
//   bare query of the same messages.
// Messages are read only for the conversation shown, and the scene makes
// rows only for what is visible.

#include "benchmarks/kit/ratio.h"
#include "core/base/appdatabase.h"
#include "core/contacts/contactmanager.h"
#include "core/sms/sms.h"
#include "tests/kit/testenvironment.h"
#include "ui/sms/smsmodulewidget.h"

// Qt
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

// std
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The two sizes multiply to 1,000,000 rows, and Fill() does its index arithmetic in int, so
// growing either must keep i * kMessagesEach + m, and the dates built from it, in range.
const int kConversations = 10000;
const int kMessagesEach = 100;

// Not owned: main() holds the window in a unique_ptr and sets this before the benchmarks run,
// because the benchmark functions receive nothing but their state.
SmsModuleWidget *g_window = nullptr;

// Pads to seven decimal digits, so 42 gives "+15550000042". Fill() and BM_Switch() both build
// numbers here, which is what makes the lookups match stored rows.
QString NumberOf(int i)
{
    return QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'));
}

// Writes both tables in one transaction, so a million inserts don't each commit separately.
// Returns false at the first step that fails.
bool Fill()
{
    QSqlDatabase db = appDatabase();
    if (!db.transaction())
        return false;
    QSqlQuery conversation(db);
    conversation.prepare(QStringLiteral("INSERT INTO sms_conversations (number, message, inbound, read, datetime) "
                                        "VALUES (?, ?, 1, 1, ?)"));
    QSqlQuery message(db);
    message.prepare(QStringLiteral("INSERT INTO sms_history (server_id, number, message, sent_date, delivery_date, "
                                   "status) VALUES (?, ?, ?, ?, ?, ?)"));
    const uint base = 1700000000;
    int serverId = 1;
    for (int i = 0; i < kConversations; ++i) {
        const QString number = NumberOf(i);
        for (int m = 0; m < kMessagesEach; ++m) {
            // Values bind by position, so this order must follow the column list above. After
            // exec() the next addBindValue() starts again at the first placeholder, which lets one
            // prepared statement serve all rows.
            message.addBindValue(serverId++);
            message.addBindValue(number);
            message.addBindValue(QStringLiteral("Message %1 of conversation %2, with some ordinary text in it").arg(m).arg(i));
            // Messages lie 60 seconds apart across the whole history: conversation 2, message 3
            // gets base + 203 * 60 = base + 12180.
            message.addBindValue(base + uint(i * kMessagesEach + m) * 60);
            message.addBindValue(base + uint(i * kMessagesEach + m) * 60 + 5);
            message.addBindValue(m % 2 == 0 ? 0 : 3);
            if (!message.exec())
                return false;
        }
        conversation.addBindValue(number);
        conversation.addBindValue(QStringLiteral("last message"));
        // 6000 is kMessagesEach * 60, the span of one conversation, so change it along with
        // kMessagesEach. Dates rise with i, so conversation 9999 comes first when sorted by
        // datetime descending.
        conversation.addBindValue(base + uint(i) * 6000);
        if (!conversation.exec())
            return false;
    }
    return db.commit();
}

// The first pass delivers events already queued, repaint() then draws at once instead of waiting
// for the event loop, and the second pass handles what the drawing posted. The work thus falls
// inside the caller's timing.
void Paint()
{
    QApplication::processEvents();
    g_window->repaint();
    QApplication::processEvents();
}

void BM_Open(benchmark::State &state)
{
    benchkit::PairedTimes times;
    for (auto _ : state) {
        // Hiding happens before the clock starts, so each pass times a hidden window being shown.
        // The window object itself is reused.
        g_window->hide();
        QApplication::processEvents();
        double start = benchkit::Now();
        g_window->Show();
        Paint();
        const double figure = benchkit::Now() - start;
        times.AddFigure(figure);
        // The benchmark library expects seconds here. Only this figure becomes the iteration's
        // time; the query below goes to the yardstick alone.
        state.SetIterationTime(figure);

        start = benchkit::Now();
        struct Row {
            QString number;
            QString message;
            int inbound;
            int read;
            uint datetime;
        };
        std::vector<Row> rows;
        QSqlQuery query(appDatabase());
        query.exec(QStringLiteral("SELECT * FROM sms_conversations ORDER BY datetime DESC"));
        // Fields are converted and stored so that the yardstick includes decoding the rows. They
        // are read by position, which ties the indexes to the table's column order.
        while (query.next())
            rows.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                            query.value(3).toInt(), query.value(4).toUInt()});
        benchmark::DoNotOptimize(rows.data());
        times.AddYardstick(benchkit::Now() - start);
    }
    state.counters["conversations"] = g_window->Conversations().size();
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
}

void BM_Switch(benchmark::State &state)
{
    benchkit::PairedTimes times;
    int next = 1;
    for (auto _ : state) {
        // 7919 shares no factor with 10000, so the picks jump around the list without repeating
        // within 10000 steps: 7919, 5838, 3757 and so on.
        const QString number = NumberOf((next * 7919) % kConversations);
        ++next;
        double start = benchkit::Now();
        g_window->conversationModel().selectedConversation(number, false);
        Paint();
        const double figure = benchkit::Now() - start;
        times.AddFigure(figure);
        state.SetIterationTime(figure);

        start = benchkit::Now();
        std::vector<std::pair<QString, uint>> rows;
        QSqlQuery query(appDatabase());
        query.prepare(QStringLiteral("SELECT * FROM sms_history WHERE number = ? ORDER BY id ASC"));
        query.addBindValue(number);
        query.exec();
        while (query.next())
            rows.emplace_back(query.value(3).toString(), query.value(4).toUInt());
        benchmark::DoNotOptimize(rows.data());
        times.AddYardstick(benchkit::Now() - start);
    }
    // Read after the loop, so it counts the messages of the last conversation chosen.
    state.counters["messages"] = g_window->Messages().size();
    benchkit::ReportRatio(state, times, 0, 1e3, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    QApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    auto contacts = std::make_unique<ContactManager>();
    auto sms = std::make_unique<SMS>();
    // Accepts every command without sending anything, so the run needs no server.
    sms->SetCommandSender([](QVariantMap &) { return true; });
    sms->setPermissions(SMS::Enabled, QStringLiteral("+385015550000"));
    // The tables are filled before the window is constructed, so it never sees a partial history.
    if (!Fill()) {
        std::fprintf(stderr, "filling the SMS history failed\n");
        return 1;
    }
    std::printf("SMS history: %d conversations, %d messages\n", kConversations, kConversations * kMessagesEach);
    auto window = std::make_unique<SmsModuleWidget>();
    window->ConnectSignals();
    g_window = window.get();

    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows from argv; anything left over ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Open comes first and leaves the window shown. BM_Switch() never calls Show() itself, and
    // repaint() draws nothing on a hidden widget, so keep this order.
    benchmark::RegisterBenchmark("Open", BM_Open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("Switch", BM_Switch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Teardown runs in reverse order of construction, with the shared pointer cleared first, and
    // all of it before app is destroyed, since widgets must not outlive QApplication.
    g_window = nullptr;
    window.reset();
    sms.reset();
    contacts.reset();
    return 0;
}

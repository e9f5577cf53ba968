// Chat text to the conversation page's HTML (BaseChatFrame::
// FormatTextLinksAndEmoticons, the page form), with the chat window's emoji
// and emoticon tables and the style's domain list, as a tab formats every
// message it shows:
// - Format/256KB: a colleague's message of 256 KB (words, web and e-mail
//   addresses, emoji codes, emoticons, markup); "goal_ms" is the bound for
//   figure_ms, 50 ms;
// - Format/Line: a message of one ordinary line; "goal_us" is the bound for
//   figure_us, 10 us.
// Each next to the yardstick of the same text escaped for HTML and nothing
// more (QString::toHtmlEscaped), timed in interleaved pairs.

#include "benchmarks/kit/ratio.h"
#include "tests/kit/testenvironment.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/chattextformatter.h"
#include "ui/chat/chatwindow.h"

// Qt
#include <QApplication>
#include <QFile>
#include <QRegularExpression>

// std
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kBudget256KbMs = 50;
constexpr double kBudgetLineUs = 10;

/// A message of about the size given, of the kinds of words people write.
QString Message(int size)
{
    static const char *const words[] = {"meeting", "at", "ten,", "see", "www.example.com/agenda", ":-)", "and",
                                        "mail", "joe@example.com", "<b>bold?</b>", ":thumbsup:", "it's",
                                        "https://intranet.example.org/x?y=1&z=2", "ok", ":smile:", ";)", "price",
                                        "\"quoted\"", "C:\\path", "10:30:45"};
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i) {
        text += QLatin1String(words[(i * 7 + i / 13) % (sizeof words / sizeof *words)]);
        text += (i % 17 == 16) ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(size);
    return text;
}

void BM_Format(benchmark::State &state, int size, double budget, double unitPerSecond, const char *unit)
{
    const QString text = Message(size);
    benchkit::PairedTimes times;
    // A short text is formatted many times per timing, so the clock's
    // resolution does not count.
    const int repeats = size < 1000 ? 2000 : 1;
    for (auto _ : state) {
        double start = benchkit::Now();
        for (int i = 0; i < repeats; ++i)
            benchmark::DoNotOptimize(text.toHtmlEscaped());
        times.AddYardstick((benchkit::Now() - start) / repeats);
        start = benchkit::Now();
        for (int i = 0; i < repeats; ++i) {
            QString html = text;
            BaseChatFrame::FormatTextLinksAndEmoticons(html, true, false);
            benchmark::DoNotOptimize(html);
        }
        const double elapsed = benchkit::Now() - start;
        times.AddFigure(elapsed / repeats);
        state.SetIterationTime(elapsed);
    }
    state.SetBytesProcessed(state.iterations() * repeats * size * 2);
    // The budget is in the figure's unit: it bounds "figure_ms" or "figure_us".
    benchkit::ReportRatio(state, times, unitPerSecond == 1e3 ? benchkit::Goal::Ms(budget) : benchkit::Goal::Us(budget),
                          unitPerSecond, unit);
    state.counters["formatted_chars"] = std::min(size, ChatTextFormatter::kFormattedLength);
}

} // namespace

int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    QApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    // The tables as the chat window and the first tab read them.
    ChatWindow::SetupEmoticons();
    QFile tlds(QStringLiteral(":/tlds.txt"));
    if (!tlds.open(QIODevice::ReadOnly) || ChatWindow::m_emoticons.isEmpty() || ChatWindow::m_emoji.isEmpty()) {
        std::fprintf(stderr, "the emoji tables or the domain list are missing\n");
        return 1;
    }
    BaseChatFrame::m_tlds = QString::fromLatin1(tlds.readAll())
                                .split(QRegularExpression(QStringLiteral("(\\r\\n)|(\\n\\r)|\\r|\\n")),
                                       Qt::SkipEmptyParts);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("Format/256KB", BM_Format, 256 * 1024, kBudget256KbMs, 1e3, "ms")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark("Format/Line", BM_Format, 60, kBudgetLineUs, 1e6, "us")
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

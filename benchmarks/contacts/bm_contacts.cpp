// The contact store with 50,000 contacts (about 100,000 numbers) from the
// vCard address-book folder:
// - the rebuild: one synchronisation (the folder read, "contacts.db"
//   rewritten) and the reload of the records and indexes that follows it;
// - FindContactByPhoneNumber of numbers as written, with the other
//   international prefix and unknown, next to the same work done plainly:
//   the number's blanks, brackets and dashes dropped into a buffer on the
//   stack and looked up in a plain QHash of every number of the book, each
//   under both its international prefixes (goal 2x);
// - FindContact by name next to a plain QHash of the names (goal 2x).

#include "benchmarks/kit/ratio.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

// std
#include <cstdio>
#include <memory>

namespace {

const int kContacts = 50000;

struct Book {
    QStringList names;
    QStringList numbersAsWritten;
    QStringList numbersOtherPrefix;
    QStringList numbersUnknown;
    // Every number of the book as the vCard files write it, with its contact.
    QList<QPair<QString, int>> numbers;
};

Book *g_book = nullptr;
ContactManager *g_store = nullptr;

/// Fifty vCard files of 1,000 contacts each: a work number written with
/// blanks and brackets, and a mobile number with the international dialing code.
void WriteFolder(const QString &folder, Book &book)
{
    QDir().mkpath(folder);
    QByteArray text;
    for (int i = 0; i < kContacts; ++i) {
        if (i % 1000 == 0 && !text.isEmpty()) {
            QFile file(folder + QStringLiteral("/part%1.vcf").arg(i / 1000));
            file.open(QIODevice::WriteOnly);
            file.write(text);
            text.clear();
        }
        const QString first = QStringLiteral("First%1").arg(i);
        const QString last = QStringLiteral("Last%1").arg(i % 977);
        const QString work = QStringLiteral("+1 (212) %1 %2").arg(100 + i / 1000).arg(i % 1000, 4, 10, QLatin1Char('0'));
        const QString mobile = QStringLiteral("00385 91 %1").arg(1000000 + i);
        text += "BEGIN:VCARD\nVERSION:3.0\nN:" + last.toUtf8() + ";" + first.toUtf8() + "\nTEL;TYPE=WORK:" +
                work.toUtf8() + "\nTEL;TYPE=CELL:" + mobile.toUtf8() + "\nEMAIL:" + first.toUtf8() +
                "@example.test\nEND:VCARD\n";
        book.names.append(first + QLatin1Char(' ') + last);
        book.numbers.append({work, i});
        book.numbers.append({mobile, i});
        book.numbersAsWritten.append(work);
        book.numbersOtherPrefix.append(QStringLiteral("+38591%1").arg(1000000 + i));
        book.numbersUnknown.append(QStringLiteral("+44 20 %1").arg(1000000 + i));
    }
    QFile file(folder + QStringLiteral("/part%1.vcf").arg(kContacts / 1000));
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

/// One synchronisation and the reload after it; false when it failed.
bool Rebuild()
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(g_store, &ContactManager::syncStateChanged, &loop, [&](bool running) {
        if (!running) {
            ok = GetSettingsValue(QStringLiteral("LastContactSync2")).toInt() == 1;
            loop.quit();
        }
    });
    g_store->RefreshContacts(false);
    loop.exec();
    return ok;
}

void BM_Rebuild(benchmark::State &state)
{
    for (auto _ : state) {
        const double start = benchkit::Now();
        if (!Rebuild()) {
            state.SkipWithError("the synchronisation failed");
            return;
        }
        state.SetIterationTime(benchkit::Now() - start);
    }
    state.counters["contacts"] = g_store->GetContacts().size();
    state.SetItemsProcessed(state.iterations() * kContacts);
}

/// The look-ups of the keys by the yardstick and by the figure, interleaved
/// in blocks of a thousand keys (the two taking turns at going first), so
/// that both meet the same moments of the machine's load: each iteration's
/// sums are a pair.
template<typename Plain, typename Ours>
benchkit::PairedTimes InterleavedBlocks(benchmark::State &state, const QStringList &keys, Plain plain, Ours ours)
{
    constexpr int kBlock = 1000;
    benchkit::PairedTimes times;
    for (auto _ : state) {
        double yardstick = 0;
        double figure = 0;
        for (int from = 0, block = 0; from < keys.size(); from += kBlock, ++block) {
            const int to = qMin(int(keys.size()), from + kBlock);
            for (int turn = 0; turn < 2; ++turn) {
                const bool plainTurn = (turn == 0) == (block % 2 == 0);
                const double start = benchkit::Now();
                for (int i = from; i < to; ++i) {
                    if (plainTurn)
                        plain(keys.at(i));
                    else
                        ours(keys.at(i));
                }
                (plainTurn ? yardstick : figure) += benchkit::Now() - start;
            }
        }
        times.AddYardstick(yardstick);
        times.AddFigure(figure);
        state.SetIterationTime(figure);
    }
    return times;
}

/// The number look-up done the plainest way, sharing no code with the
/// store: a number without its blanks, brackets and dashes, kept in a buffer
/// on the stack, looked up in a plain QHash of every number of the book
/// (100,000), each entered under its "+" form and its "00" form.
class PlainNumberIndex
{
public:
    static bool IsDropped(QChar c)
    {
        switch (c.unicode()) {
        case ' ':
        case '(':
        case ')':
        case '-':
            return true;
        default:
            return false;
        }
    }

    explicit PlainNumberIndex(const QList<QPair<QString, int>> &numbers)
    {
        m_index.reserve(2 * numbers.size());
        for (const auto &entry : numbers) {
            QString digits;
            digits.reserve(entry.first.size());
            for (const QChar c : entry.first) {
                if (!IsDropped(c))
                    digits.append(c);
            }
            digits.squeeze();
            m_index.insert(digits, entry.second);
            if (digits.startsWith(QLatin1Char('+')))
                m_index.insert(QStringLiteral("00") + digits.midRef(1), entry.second);
            else if (digits.startsWith(QLatin1String("00")))
                m_index.insert(QLatin1Char('+') + digits.midRef(2), entry.second);
        }
    }

    int Find(const QString &number) const
    {
        QVarLengthArray<QChar, 64> kept;
        for (const QChar c : number) {
            if (!IsDropped(c))
                kept.append(c);
        }
        return m_index.value(QString::fromRawData(kept.constData(), kept.size()), -1);
    }

    int Size() const { return int(m_index.size()); }

private:
    QHash<QString, int> m_index;
};

void BM_FindContactByPhoneNumber(benchmark::State &state, const QStringList *numbers, bool expectFound)
{
    const PlainNumberIndex plain(g_book->numbers);
    int found = 0;
    int plainFound = 0;
    for (int i = 0; i < numbers->size(); ++i) {
        const Contact *contact = g_store->FindContactByPhoneNumber(numbers->at(i));
        found += contact ? 1 : 0;
        // Both find the same contact: the i-th of the book.
        const int index = plain.Find(numbers->at(i));
        plainFound += index >= 0 ? 1 : 0;
        if (contact && index != i) {
            state.SkipWithError("the plain index finds another contact");
            return;
        }
    }
    if ((expectFound && found != numbers->size()) || (!expectFound && found != 0) || plainFound != found) {
        state.SkipWithError("unexpected look-up result");
        return;
    }
    const benchkit::PairedTimes times = InterleavedBlocks(
        state, *numbers, [&plain](const QString &number) { benchmark::DoNotOptimize(plain.Find(number)); },
        [](const QString &number) { benchmark::DoNotOptimize(g_store->FindContactByPhoneNumber(number)); });
    state.SetItemsProcessed(state.iterations() * numbers->size());
    state.counters["plain_index_keys"] = plain.Size();
    benchkit::ReportRatio(state, times.Scaled(1.0 / numbers->size()), 2, 1e9, "ns");
}

void BM_FindContact(benchmark::State &state)
{
    QHash<QString, Contact *> plain;
    for (const QString &name : qAsConst(g_book->names))
        plain.insert(name, g_store->FindContact(name));
    if (plain.size() != kContacts || plain.values().contains(nullptr)) {
        state.SkipWithError("a contact is missing");
        return;
    }
    const benchkit::PairedTimes times = InterleavedBlocks(
        state, g_book->names, [&plain](const QString &name) { benchmark::DoNotOptimize(plain.value(name, nullptr)); },
        [](const QString &name) { benchmark::DoNotOptimize(g_store->FindContact(name)); });
    state.SetItemsProcessed(state.iterations() * kContacts);
    benchkit::ReportRatio(state, times.Scaled(1.0 / kContacts), 2, 1e9, "ns");
}

} // namespace

int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    QCoreApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    SetSettingsValue(QStringLiteral("sync_contacts_daily_2"), 0);

    Book book;
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("addressbook"));
    SetSettingsValue(QStringLiteral("address_book_folder"), folder);
    WriteFolder(folder, book);
    g_book = &book;
    auto store = std::make_unique<ContactManager>();
    g_store = store.get();
    store->init();
    if (!Rebuild()) {
        std::fprintf(stderr, "the first synchronisation failed\n");
        return 1;
    }
    std::printf("Contact store: %d contacts, %d numbers\n", int(store->GetContacts().size()),
                int(book.numbersAsWritten.size() * 2));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("Rebuild", BM_Rebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("FindContactByPhoneNumber/AsWritten", BM_FindContactByPhoneNumber,
                                 &book.numbersAsWritten, true)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FindContactByPhoneNumber/OtherPrefix", BM_FindContactByPhoneNumber,
                                 &book.numbersOtherPrefix, true)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FindContactByPhoneNumber/Unknown", BM_FindContactByPhoneNumber,
                                 &book.numbersUnknown, false)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FindContact", BM_FindContact)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store.reset();
    return testkit::TestEnvironment::Finish(0);
}

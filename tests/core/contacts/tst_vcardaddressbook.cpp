// The vCard folder as the contact synchronisation reads it: the parse of the
// cards, the limits of one file and of the whole book, and the files that are
// not read (links to devices, pipes, files past the size limit).

#include "core/contacts/vcardaddressbook.h"
#include "core/base/diagnosticlog.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

// POSIX
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

void WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), qint64(text.size()));
}

QByteArray Card(const QByteArray &name, int numbers = 1)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + name + ";\r\n";
    for (int i = 0; i < numbers; ++i)
        card += "TEL;TYPE=WORK:" + QByteArray::number(5550100 + i) + "\r\n";
    return card + "END:VCARD\r\n";
}

/// "last/first: label=number, ...; e-mails" of each person.
QStringList Texts(const QList<VCardAddressBook::Person> &people)
{
    QStringList texts;
    for (const VCardAddressBook::Person &person : people) {
        QStringList numbers;
        for (const auto &number : person.numbers)
            numbers << number.first + QLatin1Char('=') + number.second;
        texts << person.lastName + QLatin1Char('/') + person.firstName + QStringLiteral(": ")
                     + numbers.join(QStringLiteral(", ")) + QStringLiteral("; ") + person.emails.join(QLatin1Char(','));
    }
    return texts;
}

} // namespace

class TestVCardAddressBook final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parse_data();
    void parse();
    void limitsOfOneFile_data();
    void limitsOfOneFile();
    void limitsOfTheBook();
    void onlyRegularFilesAreRead();
    void listingStopsAtItsBound();

private:
    QString GeneralLog() const;

    std::unique_ptr<DiagnosticLog> m_log;
    QString m_folder;
};

void TestVCardAddressBook::initTestCase()
{
    m_log = std::make_unique<DiagnosticLog>();
}

void TestVCardAddressBook::init()
{
    testkit::TestEnvironment::ClearSettings();
    VCardAddressBook::SetLimits(VCardAddressBook::Limits());
    m_folder = testkit::TestEnvironment::NewFolder(QStringLiteral("addressbook"));
    SetSettingsValue(QStringLiteral("address_book_folder"), m_folder);
    m_log->ClearChannel(DiagnosticLog::ChannelGeneral);
}

void TestVCardAddressBook::cleanup()
{
    VCardAddressBook::SetLimits(VCardAddressBook::Limits());
}

QString TestVCardAddressBook::GeneralLog() const
{
    QCoreApplication::processEvents();
    return m_log->Entries(DiagnosticLog::ChannelGeneral).join(QString());
}

void TestVCardAddressBook::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("people");

    QTest::newRow("folded lines, line ends of every kind")
        << QByteArray("BEGIN:VCARD\rN:Lee;\r\n Ann\nTEL;TYPE=CELL:+1 555\r\n\t0100\r\nEMAIL:ann@x.exam\n ple\nEND:VCARD")
        << QStringList{"Lee/Ann: Mobile=+1 5550100; ann@x.example"};
    // Folding may cut a character of several bytes: joined byte by byte it is whole again.
    QTest::newRow("character cut by the folding")
        << QByteArray("BEGIN:VCARD\nN:\xC3\n \x85kesson;Zo\xC3\n \xAB\nEND:VCARD\n")
        << QStringList{QString::fromUtf8("Åkesson/Zoë: ; ")};
    // A picture is passed over however long it is; the card stays.
    QTest::newRow("picture of a megabyte")
        << QByteArray("BEGIN:VCARD\nN:Roe;Jo\nPHOTO;ENCODING=b:") + QByteArray(1024 * 1024, 'A') + "\n "
               + QByteArray(4096, 'B') + "\nTEL:1\nEND:VCARD\n"
        << QStringList{"Roe/Jo: Other=1; "};
    QTest::newRow("a name past the property limit gives way to the formatted name")
        << QByteArray("BEGIN:VCARD\nN:") + QByteArray(600, 'x') + ";y\nFN:Short Name\nTEL:2\nEND:VCARD\n"
        << QStringList{"/Short Name: Other=2; "};
    QTest::newRow("lines outside cards and a card without end")
        << QByteArray("N:Out;Side\nBEGIN:VCARD\nN:In;Side\nEND:VCARD\nBEGIN:VCARD\nN:Never;Ended\n")
        << QStringList{"In/Side: ; "};
    QTest::newRow("no text") << QByteArray() << QStringList();
}

void TestVCardAddressBook::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, people);
    QCOMPARE(Texts(VCardAddressBook::ParseVCards(text)), people);
    // A file reads as its text does.
    WriteFile(m_folder + QStringLiteral("/card.vcf"), text);
    QCOMPARE(Texts(VCardAddressBook::People()), people);
}

void TestVCardAddressBook::limitsOfOneFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<QString>("logged");

    QTest::newRow("people") << Card("A") + Card("B") + Card("C") + Card("D")
                            << QStringList{"A/: Work=5550100; ", "B/: Work=5550100; ", "C/: Work=5550100; "}
                            << "holds more than 3 people; the rest is skipped.";
    // Numbers and addresses count together; the card being read when the limit is passed is dropped.
    QTest::newRow("numbers and addresses")
        << Card("A", 2) + QByteArray("BEGIN:VCARD\nN:B\nEMAIL:b@x.example\nEMAIL:c@x.example\nTEL:1\nEND:VCARD\n")
        << QStringList{"A/: Work=5550100, Work=5550101; "} << "holds more than 4 numbers and addresses; the rest is skipped.";
    QTest::newRow("within the limits") << Card("A", 2) + Card("B", 2)
                                       << QStringList{"A/: Work=5550100, Work=5550101; ", "B/: Work=5550100, Work=5550101; "}
                                       << QString();
}

void TestVCardAddressBook::limitsOfOneFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, people);
    QFETCH(QString, logged);

    VCardAddressBook::Limits limits;
    limits.peoplePerFile = 3;
    limits.entriesPerFile = 4;
    VCardAddressBook::SetLimits(limits);
    QCOMPARE(Texts(VCardAddressBook::ParseVCards(text)), people);
    WriteFile(m_folder + QStringLiteral("/book.vcf"), text);
    m_log->ClearChannel(DiagnosticLog::ChannelGeneral);
    QCOMPARE(Texts(VCardAddressBook::People()), people);
    if (logged.isEmpty())
        QVERIFY2(!GeneralLog().contains(QLatin1String("skipped")), qPrintable(GeneralLog()));
    else
        QVERIFY2(GeneralLog().contains(m_folder + QStringLiteral("/book.vcf ") + logged), qPrintable(GeneralLog()));
}

void TestVCardAddressBook::limitsOfTheBook()
{
    // The limits of the whole book hold over many files: the files after it are not read.
    VCardAddressBook::Limits limits;
    limits.people = 4;
    VCardAddressBook::SetLimits(limits);
    for (int i = 0; i < 6; ++i)
        WriteFile(m_folder + QStringLiteral("/p%1.vcf").arg(i), Card("P" + QByteArray::number(i)));
    QCOMPARE(VCardAddressBook::People().size(), 4);
    QVERIFY(GeneralLog().contains(QLatin1String("the book holds more than 4 people; the rest is skipped.")));

    limits = VCardAddressBook::Limits();
    limits.entries = 5;
    VCardAddressBook::SetLimits(limits);
    QCOMPARE(Texts(VCardAddressBook::People()).join(QLatin1Char('|')),
             QStringLiteral("P0/: Work=5550100; |P1/: Work=5550100; |P2/: Work=5550100; |P3/: Work=5550100; |"
                            "P4/: Work=5550100; "));
    QVERIFY(GeneralLog().contains(QLatin1String("the book holds more than 5 numbers and addresses")));

    // Files are listed up to twice the people the book may hold.
    limits = VCardAddressBook::Limits();
    limits.people = 2;
    VCardAddressBook::SetLimits(limits);
    m_log->ClearChannel(DiagnosticLog::ChannelGeneral);
    QCOMPARE(VCardAddressBook::People().size(), 2);
    QVERIFY(GeneralLog().contains(QLatin1String("Address book: more than 4 files; the rest is skipped.")));
}

void TestVCardAddressBook::onlyRegularFilesAreRead()
{
    // A link to a device reports no size and never ends; a pipe without a
    // writer would block the reading; a file past the limit is skipped whole.
    VCardAddressBook::Limits limits;
    limits.fileBytes = 4096;
    VCardAddressBook::SetLimits(limits);
    WriteFile(m_folder + QStringLiteral("/a.vcf"), Card("Kept"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_folder + QStringLiteral("/zero.vcf")));
    QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), m_folder + QStringLiteral("/random.vcf")));
    QCOMPARE(::mkfifo(QFile::encodeName(m_folder + QStringLiteral("/pipe.vcf")).constData(), 0600), 0);
    QVERIFY(QFile::link(m_folder + QStringLiteral("/missing"), m_folder + QStringLiteral("/dangling.vcf")));
    QFile big(m_folder + QStringLiteral("/big.vcf"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(4097));
    big.close();
    // A link to a regular file is read as the file.
    WriteFile(m_folder + QStringLiteral("/target"), Card("Linked"));
    QVERIFY(QFile::link(m_folder + QStringLiteral("/target"), m_folder + QStringLiteral("/link.vcf")));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Texts(VCardAddressBook::People()), (QStringList{"Kept/: Work=5550100; ", "Linked/: Work=5550100; "}));
    QVERIFY(clock.elapsed() < 5000);
    const QString log = GeneralLog();
    for (const char *name : {"zero.vcf", "random.vcf", "pipe.vcf"})
        QVERIFY2(log.contains(QStringLiteral("Address book: skipped %1/%2: not a regular file.").arg(m_folder, name)),
                 qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Address book: skipped %1/big.vcf: larger than 4096 bytes.").arg(m_folder)),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Address book: skipped %1/dangling.vcf: ").arg(m_folder)), qPrintable(log));
}

void TestVCardAddressBook::listingStopsAtItsBound()
{
    // A folder of many files that hold nobody: only twice the people the book
    // may hold are looked at, and the bound is told once.
    VCardAddressBook::Limits limits;
    limits.people = 2;
    limits.fileBytes = 16;
    VCardAddressBook::SetLimits(limits);
    for (int i = 0; i < 12; ++i)
        WriteFile(m_folder + QStringLiteral("/big%1.vcf").arg(i), Card("B" + QByteArray::number(i)));
    QVERIFY(VCardAddressBook::People().isEmpty());
    const QString log = GeneralLog();
    QCOMPARE(log.count(QStringLiteral("Address book: more than 4 files; the rest is skipped.")), 1);
    QCOMPARE(log.count(QStringLiteral(": larger than 16 bytes.")), 4);
}

TAVELO_TEST_MAIN(TestVCardAddressBook)
#include "tst_vcardaddressbook.moc"

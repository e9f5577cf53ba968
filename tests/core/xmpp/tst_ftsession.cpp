/*
 * Exercises file transfer at the level of one session object: hashing, progress, stream host
 * lists, the file a receiving session makes, and the choice of a local name for an offered file.
 * Before each run, init() makes a fresh temporary folder and sets it as the download folder, so a
 * session given a bare name works inside it. The tests build FTSession directly and play the
 * network's part themselves by feeding bytes to dataReceived(), which on the receiving side comes
 * after OpenForWriting(). The name tests call the static helpers of FTHandler, with no session at
 * all.
 */
#include "core/base/json.h"
#include "core/base/settings.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/ftsession.h"
#include "core/xmpp/streamhostprobe.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

const gloox::JID kPeer("101@tavelo.test/Tavelo");

// Creates the file or truncates an existing one. Empty content succeeds too, since write() then
// returns 0 and the size is 0. The QFile closes on return, so the caller can read the content at
// once.
bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds the form SetStreamHosts() takes: JSON text, then Base64. Base64 is plain ASCII, so
// fromLatin1() loses nothing.
QString Description(const QVariant &value)
{
    return QString::fromLatin1(json_serialize(value).toBase64());
}

} // namespace

// QtTest runs the private slots as tests, except for the special names: init() runs before each
// test and again before each data row, and a slot ending in _data fills the table for the test it
// is named after.
class TestFTSession : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void md5Hash();
    void progressTruncates();
    void failedOpenTextIsHandedOutOnce();
    void streamHosts_data();
    void streamHosts();
    void receivedFileIsMadeOnAcceptAndChecked_data();
    void receivedFileIsMadeOnAcceptAndChecked();
    void receivedFileKeptOrRemoved_data();
    void receivedFileKeptOrRemoved();
    void acceptNeverReplacesAFile();
    void localFileName_data();
    void localFileName();
    void offeredNames_data();
    void offeredNames();

private:
    // Replaced by init(); the old object deletes its folder with everything in it, so files made
    // by one data row can't cause name clashes in the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Changes with every row and needs init() to have run, so the _data slots give bare file names
    // and leave the folder to the test bodies.
    QString Folder() const { return m_dir->path(); }
};

void TestFTSession::init()
{
    // Clearing comes before download_folder is set, so that the folder is in place when a test
    // constructs its session.
    testkit::TestEnvironment::ClearSettings();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetSettingsValue(QStringLiteral("download_folder"), Folder());
}

void TestFTSession::md5Hash()
{
    // Larger than one 4096-byte block, so that the blocks are joined right.
    QByteArray content;
    // 10000 bytes make two full blocks and a rest of 1808. The pattern's period of 251 doesn't
    // divide 4096, so the blocks start with different values (0, 80, 160) and a swapped or
    // repeated block changes the hash.
    for (int i = 0; i < 10000; ++i)
        content.append(char(i % 251));
    const QString path = Folder() + QStringLiteral("/data.bin");
    QVERIFY(WriteFile(path, content));
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    QCOMPARE(FTHandler::GetMD5Hash(path), expected);
    QVERIFY(WriteFile(Folder() + QStringLiteral("/empty"), QByteArray()));
    // An empty file still has a hash, that of no bytes, while a file that can't be opened gives an
    // empty string; the two results must stay distinct.
    QCOMPARE(FTHandler::GetMD5Hash(Folder() + QStringLiteral("/empty")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(FTHandler::GetMD5Hash(Folder() + QStringLiteral("/missing")), QString());
}

void TestFTSession::progressTruncates()
{
    // The false argument makes this the receiving side; failedOpenTextIsHandedOutOnce() passes
    // true for a sending one.
    FTSession session(QStringLiteral("sid"), kPeer, QStringLiteral("part.bin"), 1000, QString(), false, nullptr);
    QCOMPARE(session.GetProgress(), 0);
    QVERIFY(session.OpenForWriting());
    // 999 of 1000 bytes are 99.9 percent. Rounding would show 100 for a transfer that still lacks
    // a byte, so the value is cut to 99 and 100 is left to the finished state.
    session.dataReceived(std::string(999, 'x'));
    QCOMPARE(session.GetProgress(), 99);
    QCOMPARE(session.GetProgressInBytes(), 999L);
    QVERIFY(!session.IsFinished());
    session.dataReceived(std::string(1, 'x'));
    QCOMPARE(session.GetProgress(), 100);
    QVERIFY(session.IsFinished());

    // A size of 0 must not become a divisor; progress stays 0.
    FTSession empty(QStringLiteral("sid0"), kPeer, QStringLiteral("zero.bin"), 0, QString(), false, nullptr);
    QCOMPARE(empty.GetProgress(), 0);
}

void TestFTSession::failedOpenTextIsHandedOutOnce()
{
    // A sending session is given a full path and opens it in process(), so a file that isn't there
    // shows up as a false return there and not in the constructor.
    const QString path = Folder() + QStringLiteral("/does-not-exist.txt");
    FTSession session(QStringLiteral("sid"), kPeer, path, 10, QString(), true, nullptr);
    QCOMPARE(session.GetFileName(), QStringLiteral("does-not-exist.txt"));
    QVERIFY(!session.process());
    // Reading the message also clears it, so this comparison must come first and the text can be
    // read only once per failure.
    QCOMPARE(session.GetUIErrorMessage(), QStringLiteral("Failed to open file: %1").arg(path));
    QCOMPARE(session.GetUIErrorMessage(), QString());
}

void TestFTSession::streamHosts_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("hosts");
    QVariantMap first{{QStringLiteral("jid"), QStringLiteral("102@tavelo.test/Tavelo")},
                      {QStringLiteral("ip"), QStringLiteral("127.0.0.2")},
                      {QStringLiteral("port"), 6123}};
    // Only the address differs between the two hosts, which is enough to reveal a changed order.
    QVariantMap second = first;
    second.insert(QStringLiteral("ip"), QStringLiteral("192.0.2.7"));
    QTest::newRow("two hosts in order") << Description(QVariantList{first, second})
                                        << QStringList{QStringLiteral("102@tavelo.test/Tavelo 127.0.0.2:6123"),
                                                       QStringLiteral("102@tavelo.test/Tavelo 192.0.2.7:6123")};
    // Only the first few of a long list are kept (and ever tried).
    QVariantList many;
    QStringList kept;
    // The row tests the cut only while kMaxHosts is below 40; the expected list follows the
    // constant, so changing the limit needs no edit here.
    for (int i = 1; i <= 40; ++i) {
        QVariantMap host = first;
        host.insert(QStringLiteral("ip"), QStringLiteral("127.0.0.%1").arg(i));
        many << host;
        if (i <= StreamHostProbe::kMaxHosts)
            kept << QStringLiteral("102@tavelo.test/Tavelo 127.0.0.%1:6123").arg(i);
    }
    QTest::newRow("forty hosts") << Description(many) << kept;
    QTest::newRow("empty list") << Description(QVariantList()) << QStringList();
    QTest::newRow("empty text") << QString() << QStringList();
    QTest::newRow("not Base64 JSON") << QStringLiteral("%%%not base64") << QStringList();
    // Valid Base64 around JSON that breaks off, so the first decoding step succeeds and the second
    // has to fail.
    QTest::newRow("not JSON") << QString::fromLatin1(QByteArray("[{\"ip\":").toBase64()) << QStringList();
}

void TestFTSession::streamHosts()
{
    QFETCH(QString, description);
    QFETCH(QStringList, hosts);
    FTSession session(QStringLiteral("sid"), kPeer, QStringLiteral("x"), 1, QString(), false, nullptr);
    // Puts one host in beforehand. The call that follows must replace it, even when its
    // description is empty or unreadable; without this line a session that ignored bad input would
    // pass with a list that was empty anyway.
    session.SetStreamHosts(Description(QVariantList{QVariantMap{{QStringLiteral("ip"), QStringLiteral("10.0.0.1")}}}));
    session.SetStreamHosts(description);
    QStringList got;
    for (const gloox::StreamHost &host : session.GetStreamHosts())
        got << QStringLiteral("%1 %2:%3")
                   .arg(QString::fromStdString(host.jid.full()), QString::fromStdString(host.host))
                   .arg(host.port);
    QCOMPARE(got, hosts);
}

void TestFTSession::receivedFileIsMadeOnAcceptAndChecked_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("checked");
    const QByteArray content("hello, file");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    QTest::newRow("matching") << md5 << true;
    // The comparison is exact, so the announced hash has to be lower-case hex, as GetMD5Hash()
    // returns it.
    QTest::newRow("upper-case hex does not match") << md5.toUpper() << false;
    QTest::newRow("other hash") << QStringLiteral("00000000000000000000000000000000") << false;
    // With nothing to compare against, the check counts as passed.
    QTest::newRow("no hash announced") << QString() << true;
}

void TestFTSession::receivedFileIsMadeOnAcceptAndChecked()
{
    QFETCH(QString, announced);
    QFETCH(bool, checked);
    const QString path = Folder() + QStringLiteral("/hello.txt");
    FTSession session(QStringLiteral("sid"), kPeer, QStringLiteral("hello.txt"), 11, announced, false, nullptr);
    QCOMPARE(session.GetPath(), path);
    // An offer alone makes no file, and waiting for the answer is no failure.
    QVERIFY(!QFile::exists(path));
    QVERIFY(session.process());
    QVERIFY(session.OpenForWriting());
    QVERIFY(QFile::exists(path));
    // The pieces of 7 and 4 bytes add up to the announced 11, which is what finishes the session.
    session.dataReceived("hello, ");
    session.dataReceived("file");
    QVERIFY(session.IsFinished());
    QCOMPARE(session.GetMd5CheckResult(), checked);
}

void TestFTSession::receivedFileKeptOrRemoved_data()
{
    // QFETCH and the rows must use exactly this type, hence the L suffix on the sizes below.
    QTest::addColumn<long>("size");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("kept");
    QTest::newRow("no data: removed") << 10L << QByteArray() << false << false;
    QTest::newRow("part of it: kept") << 10L << QByteArray("abc") << false << true;
    QTest::newRow("zero bytes, completed: kept") << 0L << QByteArray() << true << true;
}

void TestFTSession::receivedFileKeptOrRemoved()
{
    QFETCH(long, size);
    QFETCH(QByteArray, received);
    QFETCH(bool, complete);
    QFETCH(bool, kept);
    const QString path = Folder() + QStringLiteral("/f.bin");
    {
        // The inner block ends the session's life before the file is looked for, since the
        // destructor decides whether the file stays.
        FTSession session(QStringLiteral("sid"), kPeer, QStringLiteral("f.bin"), size, QString(), false, nullptr);
        QVERIFY(session.OpenForWriting());
        if (!received.isEmpty())
            session.dataReceived(received.toStdString());
        // A zero-byte transfer has no data to bring it to its end, so completion is reported by
        // this call. That also tells a wanted empty file from one left empty because nothing
        // arrived.
        if (complete)
            session.CompleteEmptyTransfer();
        QCOMPARE(session.IsFinished(), complete);
    }
    QCOMPARE(QFile::exists(path), kept);
}

void TestFTSession::acceptNeverReplacesAFile()
{
    const QString path = Folder() + QStringLiteral("/mine.txt");
    // The session is built while the name is still free and the file is written afterwards; the
    // clash therefore has to be caught on opening.
    FTSession session(QStringLiteral("sid"), kPeer, QStringLiteral("mine.txt"), 5, QString(), false, nullptr);
    // The user's own file appeared under the chosen name before the answer.
    QVERIFY(WriteFile(path, "keep me"));
    QVERIFY(!session.OpenForWriting());
    QVERIFY(!session.GetUIErrorMessage().isEmpty());
    // Still false after the message was read, unlike a session that merely waits for the answer,
    // whose process() returns true.
    QVERIFY(!session.process());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

// Each row gives the files already in the folder, the name offered by the peer and the name
// expected; an empty expected name means the offer's name is refused.
void TestFTSession::localFileName_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("local");
    QTest::newRow("free name") << QStringList() << QStringLiteral("report.pdf") << QStringLiteral("report.pdf");
    // The number goes before the whole suffix, giving backup-1.tar.gz and not backup.tar-1.gz.
    QTest::newRow("tar suffix") << QStringList{QStringLiteral("backup.tar.gz")} << QStringLiteral("backup.tar.gz")
                                << QStringLiteral("backup-1.tar.gz");
    QTest::newRow("second clash") << QStringList{QStringLiteral("photo.JPG"), QStringLiteral("photo-1.JPG")}
                                  << QStringLiteral("photo.JPG") << QStringLiteral("photo-2.JPG");
    QTest::newRow("no suffix") << QStringList{QStringLiteral("notes")} << QStringLiteral("notes")
                               << QStringLiteral("notes-1");
    QTest::newRow("parent folder dropped") << QStringList() << QStringLiteral("../x") << QStringLiteral("x");
    QTest::newRow("absolute path dropped") << QStringList() << QStringLiteral("/etc/passwd")
                                           << QStringLiteral("passwd");
    QTest::newRow("dot-dot only") << QStringList() << QStringLiteral("a/..") << QString();
    QTest::newRow("dot only") << QStringList() << QStringLiteral(".") << QString();
    QTest::newRow("folder only") << QStringList() << QStringLiteral("dir/") << QString();
    QStringList all{QStringLiteral("n.txt")};
    // Together with n.txt this takes 20 names. The search must give up here, although n-20.txt
    // would be free.
    for (int i = 1; i <= 19; ++i)
        all << QStringLiteral("n-%1.txt").arg(i);
    QTest::newRow("all alternatives taken") << all << QStringLiteral("n.txt") << QString();
    // Control characters: a NUL would end the path the system sees.
    QTest::newRow("NUL inside") << QStringList() << QString::fromLatin1("a.txt\0.exe", 10) << QString();
    QTest::newRow("line feed") << QStringList() << QStringLiteral("a\nb.txt") << QString();
    QTest::newRow("tab") << QStringList() << QStringLiteral("a\tb.txt") << QString();
    QTest::newRow("escape sequence") << QStringList() << QStringLiteral("\x1b[31mred.txt") << QString();
    QTest::newRow("delete") << QStringList() << QStringLiteral("a\x7f.txt") << QString();
    // 251 letters and the 4 of ".txt" make 255, the longest name accepted; the next row has one
    // more.
    QTest::newRow("255 bytes") << QStringList() << QString(251, QLatin1Char('n')) + ".txt"
                               << QString(251, QLatin1Char('n')) + ".txt";
    QTest::newRow("256 bytes") << QStringList() << QString(252, QLatin1Char('n')) + ".txt" << QString();
    // The bound is the file system's, in bytes: 130 two-byte letters are 260 bytes.
    QTest::newRow("256 bytes in fewer characters")
        << QStringList() << QString(126, QChar(0xe9)) + ".txt" << QString();
    // 125 letters of two bytes each are 250 bytes, and "n.txt" adds 5: exactly 255 bytes in only
    // 130 characters.
    QTest::newRow("255 bytes in fewer characters")
        << QStringList() << QString(125, QChar(0xe9)) + "n.txt" << QString(125, QChar(0xe9)) + "n.txt";
}

// The last check asks just for a different result, not a certain name, because a 255-byte name has
// no room for a number.
void TestFTSession::localFileName()
{
    QFETCH(QStringList, present);
    QFETCH(QString, offered);
    QFETCH(QString, local);
    for (const QString &name : present)
        QVERIFY(WriteFile(Folder() + QLatin1Char('/') + name, "x"));
    QCOMPARE(FTHandler::LocalFileName(Folder(), offered), local);
    // A name promised to another pending offer counts as taken too.
    if (!local.isEmpty())
        QVERIFY(FTHandler::LocalFileName(Folder(), offered, {local}) != local);
}

void TestFTSession::offeredNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QString>("local");
    // Peers of this program send the name in the date field, Base64-coded.
    QTest::newRow("date field") << QByteArray("ignored.txt") << QByteArray("bm90ZXMgw6kudHh0") << "notes é.txt";
    QTest::newRow("name field") << QByteArray("plain.txt") << QByteArray() << "plain.txt";
    // The expected result is empty and not "x": a decoded name that is refused doesn't fall back
    // to the name field.
    QTest::newRow("NUL in the date field") << QByteArray("x") << QByteArray("YS50eHQAYi5leGU=") << QString();
    QTest::newRow("line end in the date field") << QByteArray("x") << QByteArray("YQ0udHh0") << QString();
    // Other clients send the file's date (XEP-0082) there, as the protocol has it.
    QTest::newRow("standard date") << QByteArray("report 2026.pdf") << QByteArray("2026-12-28T11:59:00Z")
                                   << "report 2026.pdf";
    QTest::newRow("standard date with fraction and zone")
        << QByteArray("Zo\xc3\xab.txt") << QByteArray("2026-12-28T11:59:00.250+01:00") << "Zoë.txt";
}

void TestFTSession::offeredNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, date);
    QFETCH(QString, local);
    // The folder is empty in this test, so no number is ever added and the result shows which
    // field was used, or that the name was refused.
    QCOMPARE(FTHandler::LocalFileName(Folder(), FTHandler::OfferedName(name.toStdString(), date.toStdString())), local);
}

// The class is declared in a .cpp file, so the moc output has to be included below it; otherwise
// its Q_OBJECT members would be undefined at link time.
TAVELO_TEST_MAIN(TestFTSession)

#include "tst_ftsession.moc"

// The chat-history store below the window: which record links may be handed
// to the desktop, which names may become folders, and the index statements
// (search grouping and filters, row deletions, repair) on a real full-text
// table.
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/xmpp/chathistorystore.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Every lookup of the in-memory database goes by this name, so opening, using and removing the
// connection must all pass the same constant.
const QString kConnection = QStringLiteral("historystore-test");

// Creates the missing parent folders first and truncates a file that already exists. A failed or
// short write returns false, because the byte count is compared with the content's size.
bool WriteFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// One in-memory table serves the whole run: initTestCase() builds it once and init() empties it
// before each test function and each data row, so a test sees only the rows it adds itself.
class TestChatHistoryStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test pairs a slot with its table by the _data suffix, so the two have to be renamed
    // together.
    void linksThatMayBeOpened_data();
    void linksThatMayBeOpened();
    void folderNamesFromOutside_data();
    void folderNamesFromOutside();
    void searchGroupsFiltersAndRanks_data();
    void searchGroupsFiltersAndRanks();
    void unparsableExpressionFails();
    void repairDropsRowsOfVanishedFilesOnly();

private:
    // Handed out as a temporary rather than kept in a member, so that no handle is still alive
    // when cleanupTestCase() removes the connection.
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection); }
    // QVERIFY returns only from this helper: a failed insert marks the test as failed, but the
    // calling test runs on to its next line.
    void addRow(qint64 file, const QString &data, qint64 ext, const QString &server)
    {
        QVERIFY(ChatHistoryStore::AddRow(db(), file, data, ext, server));
    }
    // Gives -1 when the query fails, which cannot be mistaken for an empty table's 0.
    int rowCount() const
    {
        QSqlQuery query(db());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM chat_history"));
        return query.next() ? query.value(0).toInt() : -1;
    }

    QTemporaryDir m_transfers;
    QTemporaryDir m_outside;
};

void TestChatHistoryStore::initTestCase()
{
    QSqlDatabase handle = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    handle.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(handle.open());
    QSqlQuery create(handle);
    // FTS3 ignores the declared column types; they only tell the reader what each column holds.
    QVERIFY(create.exec(QStringLiteral(
        "CREATE VIRTUAL TABLE chat_history USING fts3 (file INTEGER, data TEXT, ext INTEGER, server TEXT)")));
    QVERIFY(WriteFile(m_transfers.path() + QStringLiteral("/report.pdf")));
    QVERIFY(WriteFile(m_transfers.path() + QStringLiteral("/sub/notes.txt")));
    QVERIFY(WriteFile(m_transfers.path() + QStringLiteral("/run.sh")));
    // The script lies inside the allowed folder, so the owner's execute bit is what sets it apart
    // from report.pdf.
    QFile::setPermissions(m_transfers.path() + QStringLiteral("/run.sh"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(WriteFile(m_outside.path() + QStringLiteral("/secret.txt")));
    // The link's own path is inside the transfer folder and only its target is outside, so a check
    // on the unresolved path would accept it.
    QVERIFY(QFile::link(m_outside.path() + QStringLiteral("/secret.txt"),
                        m_transfers.path() + QStringLiteral("/innocent.txt")));
    // A folder beside the transfer folder whose name begins with its name.
    QVERIFY(WriteFile(m_transfers.path() + QStringLiteral("-evil/x.txt")));
}

void TestChatHistoryStore::cleanupTestCase()
{
    // This folder lies beside the temporary one, not in it, so QTemporaryDir does not remove it.
    QDir(m_transfers.path() + QStringLiteral("-evil")).removeRecursively();
    QSqlDatabase::database(kConnection).close();
    // Qt wants no handle in use at this point; the one that closed the connection was a temporary
    // and is already gone.
    QSqlDatabase::removeDatabase(kConnection);
}

void TestChatHistoryStore::init()
{
    // Without this the search test, which adds its ten rows again for every data row, would find
    // growing counts: 3 hits would become 6 the second time.
    QSqlQuery(db()).exec(QStringLiteral("DELETE FROM chat_history"));
    // Deletes the whole history tree, so Root() must point into the test environment. Files left
    // behind would make rows look backed by a file in the repair test.
    QDir(ChatHistoryStore::Root()).removeRecursively();
}

void TestChatHistoryStore::linksThatMayBeOpened_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    const QString in = m_transfers.path();
    const QString out = m_outside.path();
    QTest::newRow("http") << "http://example.com/page?a=1" << true;
    // QUrl lower-cases the scheme while parsing, so the spelling in capitals counts as https.
    QTest::newRow("https") << "HTTPS://example.com/" << true;
    QTest::newRow("mailto") << "mailto:zoe@example.com" << true;
    QTest::newRow("http without host") << "http:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://example.com/file" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("smb") << "smb://host/share" << false;
    QTest::newRow("file url inside") << QUrl::fromLocalFile(in + "/report.pdf").toString() << true;
    // Without a scheme, an absolute path is still taken as a local file; the relative path further
    // down is not.
    QTest::newRow("plain path inside") << in + "/report.pdf" << true;
    QTest::newRow("file in a sub-folder") << QUrl::fromLocalFile(in + "/sub/notes.txt").toString() << true;
    QTest::newRow("file url outside") << QUrl::fromLocalFile(out + "/secret.txt").toString() << false;
    // Leads from sub up to the transfer folder, then to its parent and into the outside folder.
    // The target exists, so the refusal cannot come from a missing file.
    QTest::newRow("dot-dot out of the folder") << in + "/sub/../../" + QFileInfo(out).fileName() + "/secret.txt"
                                              << false;
    QTest::newRow("link pointing outside") << in + "/innocent.txt" << false;
    // A bare prefix test would accept this: "/tmp/abc-evil/x.txt" starts with "/tmp/abc". The
    // comparison has to end at a path separator.
    QTest::newRow("neighbour with the same prefix") << in + "-evil/x.txt" << false;
    QTest::newRow("executable inside") << in + "/run.sh" << false;
    QTest::newRow("the folder itself") << QUrl::fromLocalFile(in).toString() << false;
    QTest::newRow("missing file inside") << in + "/gone.pdf" << false;
    QTest::newRow("relative path") << "report.pdf" << false;
    // The path part names an existing file inside the folder; the host alone makes the link
    // unacceptable.
    QTest::newRow("file url with a host") << "file://example.com" + in + "/report.pdf" << false;
    QTest::newRow("system file") << "file:///etc/passwd" << false;
}

void TestChatHistoryStore::linksThatMayBeOpened()
{
    QFETCH(QString, link);
    QFETCH(bool, opens);
    QCOMPARE(ChatHistoryStore::IsOpenableLink(QUrl(link), {m_transfers.path()}), opens);
}

void TestChatHistoryStore::folderNamesFromOutside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("host") << "pbx.example.com" << true;
    QTest::newRow("address") << "127.0.0.1" << true;
    QTest::newRow("extension") << "101" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot-dot") << ".." << false;
    // Stricter than path rules need, since "a..b" is an ordinary single name: two dots in a row
    // are refused anywhere.
    QTest::newRow("dot-dot inside") << "a..b" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("line feed") << "a\nb" << false;
}

void TestChatHistoryStore::folderNamesFromOutside()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(ChatHistoryStore::IsPlainPart(name), plain);
    // The server folder exists only for a plain host; never the history root.
    QCOMPARE(ChatHistoryStore::ServerFolder(name).isEmpty(), !plain);
}

void TestChatHistoryStore::searchGroupsFiltersAndRanks_data()
{
    QTest::addColumn<QString>("text");
    // For ext and since, -1 means no filter. Zero could not serve for ext, because 0 is the group
    // chat.
    QTest::addColumn<qint64>("ext");
    QTest::addColumn<qint64>("since");
    QTest::addColumn<QString>("expected"); // "file/ext:count" in result order

    QTest::newRow("prefix of a word") << "hel" << qint64(-1) << qint64(-1) << "1000/101:3 3000/0:1";
    QTest::newRow("inside a word is no match") << "elp" << qint64(-1) << qint64(-1) << "";
    // Counts are matching rows, not words: "budget meeting at ten" has both words and counts once,
    // giving file 2000 three rows. The larger count comes first, ahead of the lower file number.
    QTest::newRow("either of two words") << "budget meeting" << qint64(-1) << qint64(-1)
                                         << "2000/102:3 1000/101:2 3000/0:1";
    QTest::newRow("case does not matter") << "HELLO" << qint64(-1) << qint64(-1) << "1000/101:2 3000/0:1";
    QTest::newRow("one person") << "hel" << qint64(101) << qint64(-1) << "1000/101:3";
    QTest::newRow("group chat only") << "hel" << qint64(0) << qint64(-1) << "3000/0:1";
    // The bound is compared with the file key and is inclusive: 2000 stays, 1000 drops out.
    QTest::newRow("from a date on") << "budget meeting" << qint64(-1) << qint64(2000) << "2000/102:3 3000/0:1";
    QTest::newRow("single quote is a character") << "o'brien" << qint64(-1) << qint64(-1) << "2000/102:1";
}

void TestChatHistoryStore::searchGroupsFiltersAndRanks()
{
    QFETCH(QString, text);
    QFETCH(qint64, ext);
    QFETCH(qint64, since);
    QFETCH(QString, expected);
    addRow(1000, QStringLiteral("hello there"), 101, QStringLiteral("pbx"));
    addRow(1000, QStringLiteral("Hello again"), 101, QStringLiteral("pbx"));
    addRow(1000, QStringLiteral("I need help with the budget"), 101, QStringLiteral("pbx"));
    addRow(2000, QStringLiteral("budget meeting at ten"), 102, QStringLiteral("pbx"));
    addRow(2000, QStringLiteral("the meeting moved"), 102, QStringLiteral("pbx"));
    addRow(2000, QStringLiteral("ask o'brien"), 102, QStringLiteral("pbx"));
    // Added after rows of file 2000 on purpose of order: grouping has to gather rows of one file
    // that are not adjacent.
    addRow(1000, QStringLiteral("budget again"), 101, QStringLiteral("pbx"));
    addRow(2000, QStringLiteral("meeting notes"), 102, QStringLiteral("pbx"));
    addRow(3000, QStringLiteral("hello room, meeting now"), 0, QStringLiteral("pbx"));
    // Another server's rows never count.
    addRow(1000, QStringLiteral("hello hello help budget meeting"), 101, QStringLiteral("other"));

    QVector<ChatHistoryStore::Group> groups;
    // Each word becomes a prefix term and the terms are joined by OR, so "budget meeting" searches
    // for budget* OR meeting*.
    const QString match = ChatHistoryStore::MatchExpression(ChatHistoryStore::SearchWords(text));
    QVERIFY(ChatHistoryStore::Search(db(), match, QStringLiteral("pbx"), ext, since, &groups));
    QStringList got;
    for (const ChatHistoryStore::Group &group : qAsConst(groups))
        got << QStringLiteral("%1/%2:%3").arg(group.file).arg(group.ext).arg(group.count);
    // No groups join to an empty string, which is what the "elp" row expects; the search itself
    // must still succeed.
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
}

void TestChatHistoryStore::unparsableExpressionFails()
{
    addRow(1000, QStringLiteral("say \"hi\""), 101, QStringLiteral("pbx"));
    QVector<ChatHistoryStore::Group> groups;
    // A double quote inside a word passes into the expression unchanged.
    QCOMPARE(ChatHistoryStore::MatchExpression({QStringLiteral("a\"b"), QStringLiteral("c")}),
             QStringLiteral("a\"b* OR c*"));
    // The unbalanced quote is a syntax error to FTS3. Search() reports it as false, which lets a
    // caller tell it from a valid search without hits.
    QVERIFY(!ChatHistoryStore::Search(db(), QStringLiteral("a\"b*"), QStringLiteral("pbx"), -1, -1, &groups));
    QVERIFY(groups.isEmpty());
}

void TestChatHistoryStore::repairDropsRowsOfVanishedFilesOnly()
{
    const QString pbx = ChatHistoryStore::ServerFolder(QStringLiteral("pbx"));
    const QString other = ChatHistoryStore::ServerFolder(QStringLiteral("other"));
    QVERIFY(WriteFile(ChatHistoryStore::FilePath(pbx, 101, 1000)));
    QVERIFY(WriteFile(ChatHistoryStore::FilePath(pbx, 0, 3000)));
    QVERIFY(WriteFile(ChatHistoryStore::FilePath(other, 101, 1000)));
    addRow(1000, QStringLiteral("kept"), 101, QStringLiteral("pbx"));
    addRow(1000, QStringLiteral("kept too"), 101, QStringLiteral("pbx"));
    addRow(3000, QStringLiteral("kept room"), 0, QStringLiteral("pbx"));
    addRow(2000, QStringLiteral("gone"), 102, QStringLiteral("pbx"));
    addRow(1000, QStringLiteral("kept other"), 101, QStringLiteral("other"));
    addRow(4000, QStringLiteral("gone room"), 0, QStringLiteral("other"));
    // A stored server name that would climb out of the history root.
    addRow(1000, QStringLiteral("gone climb"), 101, QStringLiteral(".."));

    QVector<ChatHistoryStore::Key> keys;
    QVERIFY(ChatHistoryStore::ReadKeys(db(), &keys, nullptr));
    // Seven rows give six keys, because "kept" and "kept too" share server, extension and file.
    QCOMPARE(keys.size(), 6);
    QVERIFY(ChatHistoryStore::DropVanished(db(), keys));
    QSqlQuery left(db());
    QVERIFY(left.exec(QStringLiteral("SELECT data FROM chat_history ORDER BY data")));
    QStringList texts;
    while (left.next())
        texts << left.value(0).toString();
    // Three rows go: two have no file on disk, and ".." is not a plain name, so it has no server
    // folder. The list depends on the query's ORDER BY.
    QCOMPARE(texts, (QStringList{"kept", "kept other", "kept room", "kept too"}));

    // Deleting one file's rows leaves the same file key of another person.
    addRow(1000, QStringLiteral("same key other person"), 102, QStringLiteral("pbx"));
    // Extension comes before file here, while AddRow() takes the file first; both are numbers, so
    // a swap would still compile.
    QVERIFY(ChatHistoryStore::DeleteFileRows(db(), QStringLiteral("pbx"), 101, 1000));
    // Four rows were left and one was added; the deletion takes "kept" and "kept too", and 3
    // remain, among them the other server's row with the same extension and file.
    QCOMPARE(rowCount(), 3);
}

TAVELO_TEST_MAIN(TestChatHistoryStore)

#include "tst_chathistorystore.moc"

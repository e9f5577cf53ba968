/*
 * Checks that a failing statement run through QTaveloSqlQuery leaves one error line in the
 * diagnostic log, and that the application's database connection comes and goes with its
 * ContactManager. The first cases run on an in-memory connection with a table t; init removes the
 * log file and puts back a single row, so expected lines and counts start from a known state. A
 * case runs its SQL and compares the whole of loggedLines() with text built from the query's own
 * lastError(). The last two cases turn to the connection named "sqlite", before, during and after
 * a manager's life.
 */
#include "core/base/appdatabase.h"
#include "core/contacts/contactmanager.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/qtavelosqlquery.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSqlError>

// C++
#include <thread>

namespace {

// Kept apart from "sqlite", the name whose absence the last two cases check.
const QString kTestConnection = QStringLiteral("sqlquery-test");

// Global because Qt takes a plain function as message handler, which cannot carry an object along.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

} // namespace

class TestSqlQuery final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void failingStatementLogsOneError_data();
    void failingStatementLogsOneError();
    void preparedStatementBindsValues();
    void failingPreparedStatementListsBoundValues_data();
    void failingPreparedStatementListsBoundValues();
    void prepareFailureIsNotExecuted();
    void nothingLoggedWithoutDiagnosticLog();
    void failureOnAnotherThreadIsQueued();
    void appDatabaseBeforeContactManagerIsInvalid();
    void contactManagerCreatesChatHistory();

private:
    // Returns a handle to the one connection opened in initTestCase, not a new database. An
    // in-memory database lasts as long as its connection is open, so table t must not be expected
    // after a close.
    static QSqlDatabase testDb() { return QSqlDatabase::database(kTestConnection); }
    // The General channel's lines in "tavelo.log", without their time stamps.
    static QStringList loggedLines();

    // Null while nothingLoggedWithoutDiagnosticLog runs its statements; the other cases need it to
    // exist.
    DiagnosticLog *m_log = nullptr;
};

// Splits the log at its CRLF line ends and cuts the stamp off each line, so "01.02 10:20:30 -
// Error: x" becomes "Error: x" and can be compared exactly.
QStringList TestSqlQuery::loggedLines()
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    // A log that does not exist counts as no lines, which is what the cases expecting silence
    // compare with.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d - "));
    for (QString &line : lines)
        line.remove(stamp);
    return lines;
}

void TestSqlQuery::initTestCase()
{
    m_log = new DiagnosticLog;
    QCOMPARE(DiagnosticLog::instance(), m_log);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kTestConnection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    QSqlQuery create(db);
    // UNIQUE gives the tests a statement that prepares well and fails when executed.
    QVERIFY(create.exec(QStringLiteral("CREATE TABLE t (a INTEGER UNIQUE NOT NULL, b TEXT)")));
}

void TestSqlQuery::cleanupTestCase()
{
    delete m_log;
    m_log = nullptr;
    // The false keeps database() from opening the connection again just to close it. The handle is
    // a temporary and is gone before removeDatabase, which warns about connections still in use.
    QSqlDatabase::database(kTestConnection, false).close();
    QSqlDatabase::removeDatabase(kTestConnection);
}

void TestSqlQuery::init()
{
    // Removing the log before each case and row lets a test compare the complete list of lines
    // instead of searching for its own.
    QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    QSqlQuery clear(testDb());
    QVERIFY(clear.exec(QStringLiteral("DELETE FROM t")));
    // The row with a = 1 is what the constraint rows collide with, and it is the first of the two
    // rows counted in preparedStatementBindsValues.
    QVERIFY(clear.exec(QStringLiteral("INSERT INTO t (a, b) VALUES (1, 'one')")));
}

void TestSqlQuery::failingStatementLogsOneError_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("missing table") << "SELECT * FROM missing_table";
    QTest::newRow("syntax error") << "SELEC 1";
    // Valid SQL on an existing table: it fails because init has already inserted 1.
    QTest::newRow("constraint") << "INSERT INTO t (a, b) VALUES (1, 'again')";
}

void TestSqlQuery::failingStatementLogsOneError()
{
    QFETCH(QString, sql);
    QTaveloSqlQuery query(testDb());
    QVERIFY(!query.exec(sql));
    const QString error = query.lastError().text();
    QVERIFY(!error.isEmpty());
    // Comparing the whole list also catches an error that is logged twice.
    QCOMPARE(loggedLines(),
             QStringList{QStringLiteral("Error: Failed SQL query \"%1\". Error message: %2").arg(sql, error)});
}

void TestSqlQuery::preparedStatementBindsValues()
{
    // Put into the SQL as text, this would close the string and start a second statement. Bound as
    // a value, it has to come back unchanged.
    const QString hostile = QStringLiteral("x'); DELETE FROM t; --");
    QTaveloSqlQuery insert(testDb());
    // The SQL names :b before :a while the values are given the other way round, so binding has to
    // go by name.
    QVERIFY(insert.execPrepared(QStringLiteral("INSERT INTO t (b, a) VALUES (:b, :a)"),
                                {{QStringLiteral(":a"), 2}, {QStringLiteral(":b"), hostile}}));

    QTaveloSqlQuery select(testDb());
    QVERIFY(select.execPrepared(QStringLiteral("SELECT b FROM t WHERE a = :a"), {{QStringLiteral(":a"), 2}}));
    QVERIFY(select.next());
    QCOMPARE(select.value(0).toString(), hostile);
    QVERIFY(select.exec(QStringLiteral("SELECT count(*) FROM t")));
    QVERIFY(select.next());
    // Two rows: the one from init and the one just inserted.
    QCOMPARE(select.value(0).toInt(), 2);
    QCOMPARE(loggedLines(), QStringList());
}

void TestSqlQuery::failingPreparedStatementListsBoundValues_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("boundText");
    QTest::newRow(":a and :b") << "INSERT INTO t (a, b) VALUES (:a, :b)"
                               << QVariantMap{{":a", 1}, {":b", "x"}} << ":a : 1, :b : x";
    // The expected text is the same as in the row above. A QVariantMap is sorted by key, so :a is
    // listed before :b whatever the order in the SQL.
    QTest::newRow("placeholders in other order") << "INSERT INTO t (b, a) VALUES (:b, :a)"
                                                 << QVariantMap{{":b", "x"}, {":a", 1}} << ":a : 1, :b : x";
    QTest::newRow("one value") << "INSERT INTO t (a) VALUES (:a)" << QVariantMap{{":a", 1}} << ":a : 1";
}

void TestSqlQuery::failingPreparedStatementListsBoundValues()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, values);
    QFETCH(QString, boundText);
    // Row 1 exists: the UNIQUE column makes execution (not preparation) fail.
    QTaveloSqlQuery query(testDb());
    QVERIFY(!query.execPrepared(sql, values));
    const QString error = query.lastError().text();
    // Makes sure that execution failed on the constraint; a failed preparation is logged with a
    // different text.
    QVERIFY(error.contains(QLatin1String("UNIQUE")));
    QCOMPARE(loggedLines(), QStringList{QStringLiteral("Error: Failed SQL query \"%1\". Error message: %2 Prepared "
                                                       "statement, bound values: %3")
                                            .arg(sql, error, boundText)});
}

void TestSqlQuery::prepareFailureIsNotExecuted()
{
    const QString sql = QStringLiteral("INSERT INTO missing_table (a) VALUES (:a)");
    QTaveloSqlQuery query(testDb());
    QVERIFY(!query.execPrepared(sql, {{QStringLiteral(":a"), 1}}));
    const QString error = query.lastError().text();
    QVERIFY(error.contains(QLatin1String("missing_table")));
    // A single line also shows that no execution was tried after the failed preparation, as that
    // would have added its own error.
    QCOMPARE(loggedLines(),
             QStringList{QStringLiteral("Error: Failed to prepare query: %1, Last error: %2").arg(sql, error)});
    // A query becomes active by a successful execution, so it must still be inactive here.
    QVERIFY(!query.isActive());
}

void TestSqlQuery::nothingLoggedWithoutDiagnosticLog()
{
    delete m_log;
    m_log = nullptr;
    QTaveloSqlQuery query(testDb());
    // The results are kept and checked after a new log exists. A failing QVERIFY here would return
    // at once and leave the later cases without a log.
    const bool plain = query.exec(QStringLiteral("SELECT * FROM missing_table"));
    const bool prepareFails = query.execPrepared(QStringLiteral("SELECT * FROM missing_table WHERE a = :a"),
                                                 {{QStringLiteral(":a"), 1}});
    const bool executeFails =
        query.execPrepared(QStringLiteral("INSERT INTO t (a) VALUES (:a)"), {{QStringLiteral(":a"), 1}});
    QTaveloSqlQuery::logError(QStringLiteral("direct"));
    m_log = new DiagnosticLog;
    QVERIFY(!plain);
    QVERIFY(!prepareFails);
    QVERIFY(!executeFails);
    // Creating the new log must not bring up errors raised while there was none.
    QVERIFY(!QFile::exists(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log")));
}

void TestSqlQuery::failureOnAnotherThreadIsQueued()
{
    bool result = true;
    QString error;
    std::thread worker([&result, &error] {
        const QString name = QStringLiteral("sqlquery-worker");
        {
            // A Qt connection may be used only in the thread that made it, so the worker opens its
            // own. The inner block destroys the query and the handle before removeDatabase is
            // called on their connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            QTaveloSqlQuery query(db);
            result = query.exec(QStringLiteral("SELECT * FROM missing_table"));
            error = query.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    // The worker writes result and error without a lock; joining first makes them readable here.
    worker.join();
    QVERIFY(!result);
    // Nothing is written until the GUI thread runs the queued call.
    QCOMPARE(loggedLines(), QStringList());
    const QStringList expected{
        QStringLiteral("Error: Failed SQL query \"SELECT * FROM missing_table\". Error message: %1").arg(error)};
    // The waiting macro runs the event loop, which lets the queued log call through.
    QTRY_COMPARE(loggedLines(), expected);
}

void TestSqlQuery::appDatabaseBeforeContactManagerIsInvalid()
{
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("sqlite")));
    // Asking for the database must not create the connection as a side effect, as the check two
    // lines down shows.
    const QSqlDatabase db = appDatabase();
    QVERIFY(!db.isValid());
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("sqlite")));
    QTaveloSqlQuery query(db);
    // Qt prints these warnings when a query runs on a closed database. Announcing them keeps the
    // output quiet and also demands them: the test fails if one does not come.
    QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::exec: database not open");
    QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::prepare: database not open");
    QVERIFY(!query.exec(QStringLiteral("SELECT 1")));
    QVERIFY(!query.execPrepared(QStringLiteral("SELECT :a"), {{QStringLiteral(":a"), 1}}));
    const QStringList lines = loggedLines();
    QCOMPARE(lines.size(), 2);
    // Just the start is compared, as the rest is Qt's error text.
    QVERIFY(lines.at(0).startsWith(QLatin1String("Error: Failed SQL query \"SELECT 1\".")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("Error: Failed to prepare query: SELECT :a, Last error: ")));
}

void TestSqlQuery::contactManagerCreatesChatHistory()
{
    const QString path = g_AppSettingsFolderPath + QStringLiteral("/tavelo.db");
    // Without an old file, the first manager has to create the table itself.
    QFile::remove(path);
    const QString insertSql =
        QStringLiteral("INSERT INTO chat_history (file, data, ext, server) VALUES (:file, :data, :ext, :server)");
    const QString matchSql = QStringLiteral("SELECT file FROM chat_history WHERE data MATCH :word");

    g_messages.clear();
    // From here on Qt's warnings land in g_messages, which must be empty at the end. A connection
    // removed while a query still uses it would be caught this way.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        auto *manager = new ContactManager;
        // The inner block ends the query and the handle before the manager is deleted, because the
        // connection goes with it.
        QCOMPARE(g_pContactManager, manager);
        {
            const QSqlDatabase db = appDatabase();
            QVERIFY(db.isValid());
            QVERIFY(db.isOpen());
            QCOMPARE(db.databaseName(), path);
            QTaveloSqlQuery query(db);
            QVERIFY(query.execPrepared(insertSql, {{":file", 7},
                                                   {":data", "hello quarnex world"},
                                                   {":ext", 101},
                                                   {":server", "pbx.example"}}));
            QVERIFY(query.execPrepared(insertSql, {{":file", 8}, {":data", "other text"}, {":ext", 102}, {":server", "pbx.example"}}));
            // A full-text search for one word: "quarnex" occurs in the row with file 7 and not in
            // the one with 8, so exactly one row may come back.
            QVERIFY(query.execPrepared(matchSql, {{":word", "quarnex"}}));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 7);
            QVERIFY(!query.next());
            QVERIFY(query.execPrepared(matchSql, {{":word", "absent"}}));
            QVERIFY(!query.next());
        }
        delete manager;
        QVERIFY(!g_pContactManager);
    }
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("sqlite")));
    QVERIFY(!appDatabase().isValid());

    // A second start finds the table and its rows and creates nothing.
    {
        // The query is declared after the manager and is therefore destroyed first, which keeps
        // the connection unused when the manager removes it.
        ContactManager manager;
        QTaveloSqlQuery query(appDatabase());
        QVERIFY(query.execPrepared(matchSql, {{":word", "hello"}}));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 7);
    }
    qInstallMessageHandler(previous);
    QVERIFY(QFile::exists(path));
    QCOMPARE(loggedLines(), QStringList());
    QCOMPARE(g_messages, QStringList());
}

TAVELO_TEST_MAIN(TestSqlQuery)
#include "tst_sqlquery.moc"

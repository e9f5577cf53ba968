/*
 * Crashes a second copy of the test binary and checks the dump and the exit status it leaves
 * behind. main either hands over to runCrashChild, when the first argument asks for it, or runs
 * the test cases. The cases call runChild, which starts the same executable with a data home of
 * its own and reads the folder and report id back from its standard output; the id then names the
 * .dmp file to inspect. A normal exit with 0 means that the uploader took over, a crash exit that
 * the signal ended the process. One case starts the uploader directly with unsuitable arguments.
 */
#include "core/base/crashhandler.h"
#include "core/base/globals.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// POSIX
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

// The test binary doubles as the crashing program: started with
// "--crash-child <kind> <uploader or -> <folder> [<second folder>]" it installs
// the crash handler, prints its folder and report id and crashes.

namespace {

// Stays false. Being volatile, it has to be read on each call, so the compiler cannot treat the
// recursion as provably endless.
volatile bool g_stopRecursion = false;

// Real faults; the sanitizers would report them before the signal is raised.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull()
{
    // A volatile store through a pointer the optimiser cannot see: it must happen.
    volatile int *volatile pointer = nullptr;
    *pointer = 42;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int divideByZero()
{
    // Volatile operands keep the compiler from folding 7 / 0, so the division happens at run time,
    // where x86 raises SIGFPE.
    volatile int numerator = 7;
    volatile int zero = 0;
    return numerator / zero;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int recurseForever(int depth)
{
    // Makes each call use at least 4096 bytes of stack: with a limit of 8 MiB the overflow comes
    // within 2048 calls.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (g_stopRecursion)
        return 0;
    // Adding frame[0] after the call keeps this from being a tail call, which could be turned into
    // a loop that uses no further stack.
    return recurseForever(depth + 1) + frame[0];
}

int runCrashChild(int argc, char **argv)
{
    // Program, switch, kind, uploader and folder make five entries. 90 marks bad arguments, apart
    // from the 91 at the end.
    if (argc < 5)
        return 90;
    // A default-action crash must not leave core files behind.
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    const QByteArray kind(argv[2]);
    // Points into argv, which lives as long as the process, so nothing has to be allocated or kept
    // alive for the handler.
    g_DumploaderClientPath = qstrcmp(argv[3], "-") == 0 ? nullptr : argv[3];
    CrashHandler::instance()->Init(QString::fromLocal8Bit(argv[4]));
    if (argc > 5)
        CrashHandler::instance()->Init(QString::fromLocal8Bit(argv[5]));
    std::printf("folder %s\nid %s\n", qPrintable(CrashHandler::instance()->dumpFolder()),
                qPrintable(CrashHandler::instance()->dumpId()));
    // Standard output is a pipe here and therefore buffered. A death by signal, or another program
    // taking over the process, would drop the text, and the parent would have no id.
    std::fflush(stdout);

    // The segv, stack-overflow and fpe kinds run into real faults; bus and ill are only raised, so
    // no faulting instruction stands behind them.
    if (kind == "segv")
        writeThroughNull();
    else if (kind == "stack-overflow")
        return recurseForever(0);
    else if (kind == "abort")
        std::abort();
    else if (kind == "fpe")
        return divideByZero();
    else if (kind == "bus")
        std::raise(SIGBUS);
    else if (kind == "ill")
        std::raise(SIGILL);
    // Reached for an unknown kind, or when a raised signal came back without ending the process.
    return 91;
}

// The defaults are also what a timed-out child gives. NormalExit together with -1 matches no case:
// the tests expect either exit code 0 or CrashExit.
struct ChildResult {
    QProcess::ExitStatus status = QProcess::NormalExit;
    // For a CrashExit the tests rely on QProcess putting the signal number here, for example 11
    // after SIGSEGV.
    int exitCode = -1;
    QString folder;
    QString id;
    QByteArray errors;
};

} // namespace

class TestCrashHandler final : public QObject
{
    Q_OBJECT

private slots:
    void crashWritesReportAndStartsUploader_data();
    void crashWritesReportAndStartsUploader();
    void secondInitKeepsFirstFolder();
    void failedUploaderStartEndsWithTheSignal_data();
    void failedUploaderStartEndsWithTheSignal();
    void uploaderRejectsBadArguments_data();
    void uploaderRejectsBadArguments();

private:
    static QString uploader() { return testkit::TestEnvironment::BuiltProgram(QStringLiteral("app/QtDumploaderClient")); }
    // A data home of its own for one child, so reports of earlier rows don't count.
    static QString newDataHome() { return testkit::TestEnvironment::NewFolder(QStringLiteral("xdg-data")); }
    // The crash child gets this path as an argument, while an uploader started directly learns
    // only the data home, so the path has to lie under that home.
    static QString minidumps(const QString &dataHome) { return dataHome + QStringLiteral("/Tavelo/minidumps"); }
    static ChildResult runChild(const QString &dataHome, const QStringList &args);
    static QByteArray readFile(const QString &path);
};

// Blocks until the child has ended. The folder and id stay empty if the child did not get as far
// as printing them.
ChildResult TestCrashHandler::runChild(const QString &dataHome, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // Leave the crash signals to the handler under test.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("detect_leaks=0:abort_on_error=1:detect_odr_violation=0:handle_segv=0:handle_abort=0:"
                              "handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dataHome);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--crash-child")} + args);
    ChildResult result;
    // Also false if the program could not be started. After a timeout the second wait collects the
    // killed process before its QProcess is destroyed.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.status = child.exitStatus();
    result.exitCode = child.exitCode();
    result.errors = child.readAllStandardError();
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // Other output is skipped. The offsets are the lengths of the prefixes: "id abc" with mid(3)
    // gives "abc".
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("folder ")))
            result.folder = line.mid(7);
        else if (line.startsWith(QLatin1String("id ")))
            result.id = line.mid(3);
    }
    return result;
}

// A missing file reads as empty, so callers notice it only through their checks on the content.
QByteArray TestCrashHandler::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TestCrashHandler::crashWritesReportAndStartsUploader_data()
{
    // signalLine is a prefix of the first report line. Only the null write has a predictable
    // address, so the other rows stop after the signal name. The numbers are those of Linux on
    // x86.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("signalLine");
    QTest::newRow("null pointer write") << "segv" << "signal 11 (SIGSEGV) code 1 address 0x0";
    // Only reportable because the handler runs on its own stack.
    QTest::newRow("stack overflow") << "stack-overflow" << "signal 11 (SIGSEGV)";
    QTest::newRow("abort") << "abort" << "signal 6 (SIGABRT)";
    QTest::newRow("division by zero") << "fpe" << "signal 8 (SIGFPE)";
    QTest::newRow("bus error") << "bus" << "signal 7 (SIGBUS)";
    QTest::newRow("illegal instruction") << "ill" << "signal 4 (SIGILL)";
}

void TestCrashHandler::crashWritesReportAndStartsUploader()
{
    QFETCH(QString, kind);
    QFETCH(QString, signalLine);
    // Checked first, because a missing uploader would otherwise show up only as a puzzling crash
    // exit.
    QVERIFY2(QFileInfo(uploader()).isExecutable(), qPrintable(uploader()));
    const QString home = newDataHome();
    const QString folder = minidumps(home);
    const ChildResult child = runChild(home, {kind, uploader(), folder});

    // The crashed process was replaced by the uploader, which ended normally.
    QVERIFY2(child.status == QProcess::NormalExit, child.errors.constData());
    // 90 and 91 are the child's own codes for bad arguments and a crash that did not happen.
    QCOMPARE(child.exitCode, 0);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(child.id)
                .hasMatch());

    const QString dumpPath = folder + QLatin1Char('/') + child.id + QStringLiteral(".dmp");
    const QByteArray report = readFile(dumpPath);
    const QList<QByteArray> lines = report.split('\n');
    // Four header lines and one backtrace line make five pieces; the sixth may be the empty rest
    // after a final newline. An absent report splits into one piece and fails here, before the
    // indexed reads below.
    QVERIFY2(lines.size() > 5, report.constData());
    QVERIFY2(lines.at(0).startsWith(signalLine.toLatin1()), lines.at(0).constData());
    QVERIFY(lines.at(1).startsWith(QByteArray("Tavelo ") + tavelo::kVersion + " build "));
    QVERIFY(lines.at(2).startsWith("pid "));
    QCOMPARE(lines.at(3), QByteArray("backtrace:"));
    QVERIFY2(!lines.at(4).isEmpty(), report.constData());
    // Comparing the whole listing also rules out a second dump written during the same crash.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files), QStringList{child.id + ".dmp"});

    // The uploader got the id, found the report and kept it.
    const QString list = QString::fromUtf8(readFile(folder + QStringLiteral("/crashes.txt")));
    // The last field is the report's size in bytes, so it must agree with what was read above. The
    // id has only hex digits and hyphens by now and needs no escaping in the pattern.
    const QRegularExpression entry(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d %1 %2\n$")
                                       .arg(child.id, QString::number(report.size())));
    QVERIFY2(entry.match(list).hasMatch(), qPrintable(list));
}

void TestCrashHandler::secondInitKeepsFirstFolder()
{
    const QString home = newDataHome();
    const QString first = minidumps(home);
    const QString second = testkit::TestEnvironment::NewFolder(QStringLiteral("second"));
    const ChildResult child = runChild(home, {QStringLiteral("segv"), uploader(), first, second});

    QVERIFY2(child.status == QProcess::NormalExit, child.errors.constData());
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.folder, first);
    QVERIFY(QFileInfo(first + QLatin1Char('/') + child.id + QStringLiteral(".dmp")).isFile());
    // Covers dumps and crashes.txt alike: the second Init must not redirect either of them.
    QVERIFY(QDir(second).isEmpty());
    QVERIFY(readFile(first + QStringLiteral("/crashes.txt")).contains(child.id.toLatin1()));
}

void TestCrashHandler::failedUploaderStartEndsWithTheSignal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("uploaderPath");
    QTest::addColumn<int>("signalNumber");
    // Here there is a path but nothing to start at it; in the "-" row runCrashChild sets the path
    // to null, so there is nothing to try.
    QTest::newRow("missing uploader, fault") << "segv" << "/nonexistent/QtDumploaderClient" << int(SIGSEGV);
    QTest::newRow("missing uploader, abort") << "abort" << "/nonexistent/QtDumploaderClient" << int(SIGABRT);
    QTest::newRow("no uploader path") << "fpe" << "-" << int(SIGFPE);
}

void TestCrashHandler::failedUploaderStartEndsWithTheSignal()
{
    QFETCH(QString, kind);
    QFETCH(QString, uploaderPath);
    QFETCH(int, signalNumber);
    const QString home = newDataHome();
    const QString folder = minidumps(home);
    const ChildResult child = runChild(home, {kind, uploaderPath, folder});

    // The process still ends by its signal, with the report written.
    QCOMPARE(child.status, QProcess::CrashExit);
    QCOMPARE(child.exitCode, signalNumber);
    const QByteArray report = readFile(folder + QLatin1Char('/') + child.id + QStringLiteral(".dmp"));
    // The bracket closes the number, so an expected 8 would not match a report that starts with
    // "signal 80".
    QVERIFY2(report.startsWith("signal " + QByteArray::number(signalNumber) + " ("), report.constData());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/crashes.txt")));
}

void TestCrashHandler::uploaderRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Exit code 2 stands for an unusable argument, 1 for a well-formed id without a report.
    QTest::newRow("no id") << QStringList() << 2;
    QTest::newRow("two ids") << QStringList{"a", "b"} << 2;
    QTest::newRow("parent folder") << QStringList{"../report"} << 2;
    QTest::newRow("absolute path") << QStringList{"/tmp/report"} << 2;
    QTest::newRow("empty id") << QStringList{""} << 2;
    QTest::newRow("report missing") << QStringList{"0a1b2c3d-0000-0000-0000-000000000000"} << 1;
}

void TestCrashHandler::uploaderRejectsBadArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QVERIFY2(QFileInfo(uploader()).isExecutable(), qPrintable(uploader()));
    const QString home = newDataHome();
    const QString folder = minidumps(home);
    // Creates the Tavelo folder on the way, which the file below needs, since QFile makes no
    // folders.
    QDir().mkpath(folder);
    // A report outside the folder that a path in the id would reach.
    QFile outside(home + QStringLiteral("/Tavelo/report.dmp"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("signal 11\n");
    outside.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(uploader(), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // A refused call must leave no entry in the list either.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/crashes.txt")));
}

int main(int argc, char **argv)
{
    // Decided before the application object and the test environment exist, so the child crashes
    // without either of them.
    if (argc > 1 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(argc, argv);
    testkit::TestEnvironment::Prepare();
    QCoreApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    int result = 0;
    {
        // The inner block destroys the test object before Finish runs, while the application
        // object is still alive.
        TestCrashHandler tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    return testkit::TestEnvironment::Finish(result);
}

#include "tst_crashhandler.moc"

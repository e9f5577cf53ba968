// tools/checkrunpaths.py, the build tree's check that no program or library
// looks for libraries in the folder it is started from: given libraries
// linked with such search paths (an empty entry, a relative one, in RUNPATH
// or in the older RPATH) it names each one and fails; libraries that search
// only absolute folders and their own ($ORIGIN) pass; a folder without any
// program or library fails too (a check that read nothing proved nothing).

#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using testkit::TestEnvironment;

namespace {

/// Runs a program to its end; its exit code, or -1 when it did not end
/// normally. Its output (both streams) goes to *output.
int Run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        *output = QStringLiteral("%1 did not end").arg(program);
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestCheckRunPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchPaths_data();
    void searchPaths();
    void folderWithoutProgramsFails();

private:
    /// The checker's exit code for the folder; what it printed in *output.
    int Check(const QString &folder, QString *output) const
    {
        return Run(m_python, {m_checker, folder}, output);
    }

    QString m_python;
    QString m_compiler;
    QString m_checker;
};

void TestCheckRunPaths::initTestCase()
{
    m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    m_compiler = QStandardPaths::findExecutable(QStringLiteral("cc"));
    m_checker = QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/checkrunpaths.py");
    QVERIFY2(!m_python.isEmpty() && !m_compiler.isEmpty(), "python3 and a C compiler are needed");
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty());
    QVERIFY(QFile::exists(m_checker));
}

void TestCheckRunPaths::searchPaths_data()
{
    QTest::addColumn<QString>("searchPath");
    QTest::addColumn<bool>("runpath"); // RUNPATH (the linker's default) or the older RPATH
    QTest::addColumn<QString>("named"); // empty: the library passes

    QTest::newRow("empty entry between two") << "/usr/lib::/opt/lib" << true << "an empty one";
    QTest::newRow("empty entry first") << ":/usr/lib" << true << "an empty one";
    QTest::newRow("trailing colon, RPATH") << "/usr/lib:" << false << "an empty one";
    QTest::newRow("relative folder") << "/usr/lib:lib" << true << "lib";
    QTest::newRow("relative folder, RPATH") << "../lib" << false << "../lib";
    QTest::newRow("own folder and absolute ones") << "$ORIGIN/../lib:/usr/lib:/opt/lib" << true << "";
    QTest::newRow("own folder, RPATH") << "$ORIGIN" << false << "";
}

void TestCheckRunPaths::searchPaths()
{
    QFETCH(QString, searchPath);
    QFETCH(bool, runpath);
    QFETCH(QString, named);
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("runpaths"));
    QFile source(folder + QStringLiteral("/answer.c"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("int answer(void) { return 42; }\n");
    source.close();
    // A library of a build folder, and a well-linked program beside it.
    const QString library = folder + QStringLiteral("/lib/libanswer.so");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/lib")));
    QString said;
    QCOMPARE(Run(m_compiler,
                 {QStringLiteral("-shared"), QStringLiteral("-fPIC"), QStringLiteral("-o"), library, source.fileName(),
                  runpath ? QStringLiteral("-Wl,--enable-new-dtags") : QStringLiteral("-Wl,--disable-new-dtags"),
                  QStringLiteral("-Wl,-rpath,") + searchPath},
                 &said),
             0);
    QFile program(folder + QStringLiteral("/main.c"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("int answer(void);\nint main(void) { return answer() == 42 ? 0 : 1; }\n");
    program.close();
    QCOMPARE(Run(m_compiler,
                 {QStringLiteral("-o"), folder + QStringLiteral("/answer"), program.fileName(), library,
                  QStringLiteral("-Wl,-rpath,$ORIGIN/lib")},
                 &said),
             0);
    // The linker kept the search path as given.
    const QString kind = runpath ? QStringLiteral("RUNPATH") : QStringLiteral("RPATH");
    QVERIFY(Run(QStringLiteral("readelf"), {QStringLiteral("-d"), library}, &said) == 0);
    QVERIFY2(said.contains(QStringLiteral("(%1)").arg(kind)) && said.contains(QLatin1Char('[') + searchPath + QLatin1Char(']')),
             qPrintable(said));

    const int result = Check(folder, &said);
    QVERIFY2(said.contains(QStringLiteral("2 programs and libraries read")), qPrintable(said));
    if (named.isEmpty()) {
        QVERIFY2(result == 0, qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("relative to the current folder")), qPrintable(said));
    } else {
        QVERIFY2(result == 1, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("lib/libanswer.so: %1 [%2] has entries relative to the current folder: %3")
                                   .arg(kind, searchPath, named)),
                 qPrintable(said));
        // Only the library is named: the program beside it searches its own folder.
        QCOMPARE(said.count(QStringLiteral("relative to the current folder")), 1);
    }
}

void TestCheckRunPaths::folderWithoutProgramsFails()
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("runpaths-empty"));
    QFile text(folder + QStringLiteral("/notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no program here\n");
    text.close();
    QString said;
    QCOMPARE(Check(folder, &said), 1);
    QVERIFY2(said.contains(QStringLiteral("0 programs and libraries read")), qPrintable(said));
}

TAVELO_TEST_MAIN(TestCheckRunPaths)
#include "tst_checkrunpaths.moc"

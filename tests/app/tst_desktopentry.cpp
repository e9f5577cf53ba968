// The desktop entry that makes the client the handler of its URL schemes, and
// the command lines the desktop and the plug-ins start it with.

#include "app/startup.h"
#include "tests/kit/testmain.h"

// Qt
#include <QProcess>

// Checks the entry in the source tree, then its installed copy, then the parsing of command lines.
// The first two find their files through TAVELO_SOURCE_DIR and TAVELO_BUILD_DIR, which must be set
// in the environment.
class TestDesktopEntry final : public QObject
{
    Q_OBJECT

private slots:
    void entryRegistersTheSchemes();
    void installStepPlacesTheEntry();
    void handOffCommandLines_data();
    void handOffCommandLines();
};

void TestDesktopEntry::entryRegistersTheSchemes()
{
    // The desktop-entry format: "key=value" lines, lists ended by ";".
    QFile file(qEnvironmentVariable("TAVELO_SOURCE_DIR") + "/app/tavelo.desktop");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QHash<QString, QString> entry;
    for (const QString &line : lines) {
        // Splits at the first "=", so a value may contain more of them: "Exec=tavelo %u" gives
        // equals 4, key "Exec" and value "tavelo %u". Lines without "=" or with an empty key are
        // passed over.
        const int equals = line.indexOf('=');
        if (equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
    QCOMPARE(entry.value("Name"), QStringLiteral("Vantory"));
    // The link is handed over as the one argument.
    QCOMPARE(entry.value("Exec"), QStringLiteral("tavelo %u"));
    // Checked on its own, since SkipEmptyParts below would hide a missing final ";".
    QVERIFY(entry.value("MimeType").endsWith(';'));
    QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
    // Sorting makes the order in the file irrelevant; the expected list is alphabetical.
    types.sort();
    QCOMPARE(types, QStringList({"x-scheme-handler/callto", "x-scheme-handler/sip", "x-scheme-handler/tavelo",
                                 "x-scheme-handler/tel", "x-scheme-handler/vantory"}));
}

void TestDesktopEntry::installStepPlacesTheEntry()
{
    // Installing under a fresh prefix keeps the test away from the system's own folders.
    const QString prefix = testkit::TestEnvironment::NewFolder("prefix");
    QProcess install;
    install.start("cmake", {"--install", qEnvironmentVariable("TAVELO_BUILD_DIR"), "--prefix", prefix});
    // Also fails when cmake cannot be started, not just after the two minutes.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    QVERIFY(QFileInfo(prefix + "/bin/tavelo").isExecutable());
    QFile installed(prefix + "/share/applications/tavelo.desktop");
    QFile source(qEnvironmentVariable("TAVELO_SOURCE_DIR") + "/app/tavelo.desktop");
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The installed entry must match the source byte for byte.
    QCOMPARE(installed.readAll(), source.readAll());
}

void TestDesktopEntry::handOffCommandLines_data()
{
    // An empty handOff means the arguments are not a hand-off.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("handOff");
    // A lone URL becomes three fields, the last one empty. The URL stays as typed, spaces
    // included, and the upper-case "SIP:" row shows that the scheme's case does not matter.
    for (const char *url : {"tel:+1 555 0100", "callto:200", "SIP:bob@example.com", "tavelo:300", "vantory:400"})
        QTest::newRow(url) << QStringList{url} << QStringList{"open_url", url, ""};
    QTest::newRow("plug-in request") << QStringList{"outlook_call", "browser call", "tel:100"}
                                     << QStringList{"outlook_call", "browser call", "tel:100"};
    // The request form takes exactly three arguments; a fourth gives no hand-off at all rather
    // than a shortened one.
    QTest::newRow("plug-in request with a fourth argument") << QStringList{"outlook_call", "a", "b", "c"}
                                                            << QStringList();
    QTest::newRow("another scheme starts the client") << QStringList{"https://example.com"} << QStringList();
    // The same kind of URL that is handed off alone is not handed off after a switch.
    QTest::newRow("a URL among switches starts the client") << QStringList{"--developer", "tel:100"} << QStringList();
    QTest::newRow("fax stays its own form") << QStringList{"send_fax", "Doc", "/tmp/a.pdf"} << QStringList();
}

void TestDesktopEntry::handOffCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, handOff);
    QCOMPARE(startup::ParseCommandLine(args).handOff, handOff);
}

TAVELO_TEST_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"

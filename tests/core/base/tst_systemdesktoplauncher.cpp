/*
 * Checks how a file or its folder is shown: by a file manager over D-Bus first, and by the
 * xdg-open program when that fails. Both ends are replaced here: FakeFileManager answers on a
 * private session bus, and a script named xdg-open, first on the PATH, writes its arguments to a
 * file. A case sets m_fake.fail or OPENER_EXIT, or takes the service name off the bus, calls the
 * launcher or the program's entry points, and waits for what reached either end. The bus and the
 * PATH are set up once, before the session bus is first used; init puts back what cases change.
 */
#include "core/base/desktophelpers.h"
#include "core/base/systemdesktoplauncher.h"
#include "tests/kit/privatesessionbus.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

/// A file manager on the test's own session bus: records ShowItems calls,
/// or answers them with an error.
class FakeFileManager final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry for each call, so its size tells how many calls arrived.
    QList<QStringList> uris;
    QStringList startupIds;
    // Makes ShowItems answer with an error; the call is recorded all the same.
    bool fail = false;

public slots:
    // Slots are exported under their own names and argument types, so this name and signature are
    // the D-Bus method that callers reach. Changing either would make the call fail as an unknown
    // method.
    void ShowItems(const QStringList &items, const QString &startupId)
    {
        uris.append(items);
        startupIds.append(startupId);
        if (fail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show items"));
    }
};

class TestSystemDesktopLauncher final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void showItemsOverSessionBus_data();
    void showItemsOverSessionBus();
    void errorReplyOpensTheFolder();
    void withoutFileManagerOpensTheFolder();
    void openFileTellsWhetherAProgramTookIt_data();
    void openFileTellsWhetherAProgramTookIt();
    void showInFolderTellsWhetherItWasShown_data();
    void showInFolderTellsWhetherItWasShown();

private:
    QString MakeFile(const QString &folderName, const QString &fileName);
    QString OpenedFolder();

    testkit::PrivateSessionBus m_bus;
    QString m_address;
    FakeFileManager m_fake;
    QString m_openerOutput;
};

void TestSystemDesktopLauncher::initTestCase()
{
    QString error;
    QVERIFY2(m_bus.Start(&error), qPrintable(error));
    m_address = m_bus.address();
    QVERIFY2(!m_address.isEmpty(), "dbus-daemon printed no address");
    // Qt connects to the session bus once and keeps that connection, so the address must be set
    // before the first call of sessionBus(). Otherwise the tests would talk to the user's real
    // bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    // A second connection with its own name makes the fake a separate participant on the bus,
    // although it lives in the same process and thread.
    QDBusConnection fake = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-file-manager"));
    QVERIFY(fake.isConnected());
    // The object is registered before the service name, so whoever finds the name also finds the
    // object.
    QVERIFY(fake.registerObject(kPath, &m_fake, QDBusConnection::ExportAllSlots));
    QVERIFY(fake.registerService(kService));

    // A stand-in "xdg-open" first on the PATH writes its arguments to a file.
    const QString work = testkit::TestEnvironment::NewFolder(QStringLiteral("opener"));
    const QString bin = work + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    // The script writes to a ".part" file and then renames it. Once this path exists its text is
    // complete, and waiting for the file is enough.
    m_openerOutput = work + QStringLiteral("/opened.txt");
    QFile opener(bin + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // It ends with the status the test asks for (xdg-open's 3: no program
    // for the file; 4: the program failed).
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n"
                                "exit \"${OPENER_EXIT:-0}\"\n")
                     .arg(m_openerOutput)
                     .toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Put in front, so that the script is found before an installed xdg-open.
    qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
}

void TestSystemDesktopLauncher::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    m_bus.Stop();
}

void TestSystemDesktopLauncher::init()
{
    m_fake.uris.clear();
    m_fake.startupIds.clear();
    m_fake.fail = false;
    // Several checks take the existence of this file as proof that the opener ran, so one left
    // from an earlier case would mislead them.
    QFile::remove(m_openerOutput);
    // A case that took the file manager away and failed gives it back.
    QDBusConnection fake = QDBusConnection(QStringLiteral("fake-file-manager"));
    if (!fake.interface()->isServiceRegistered(kService).value())
        QVERIFY(fake.registerService(kService));
    // A case that failed half-way did not reach its own reset. Without the variable the script
    // ends with 0.
    qunsetenv("OPENER_EXIT");
}

// Opening for writing creates the file, which stays empty. On failure the path is empty, which
// callers check before they go on.
QString TestSystemDesktopLauncher::MakeFile(const QString &folderName, const QString &fileName)
{
    const QString folder = testkit::TestEnvironment::NewFolder(folderName);
    const QString path = folder + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    return path;
}

// Returns the script's output unchanged. It prints one line for each argument, so comparing with a
// path plus '\n' also proves that the path came as a single argument.
QString TestSystemDesktopLauncher::OpenedFolder()
{
    QFile file(m_openerOutput);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

void TestSystemDesktopLauncher::showItemsOverSessionBus_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\".txt");
    QTest::newRow("apostrophe and blanks") << QStringLiteral("it's a fax.pdf");
    // Unescaped in a URL, '#' would start the fragment, '?' the query, and "%41" would be decoded
    // to "A". In each case the path read back would differ from the one given.
    QTest::newRow("URL characters") << QStringLiteral("a#b?c%41&d;e.txt");
    QTest::newRow("backslash") << QStringLiteral("back\\slash \\\".txt");
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë 日本.pdf");
}

void TestSystemDesktopLauncher::showItemsOverSessionBus()
{
    QFETCH(QString, fileName);
    const QString path = MakeFile(QStringLiteral("reveal"), fileName);
    QVERIFY(!path.isEmpty());

    // The program's own entry point, on the system launcher.
    OpenContainingFolder(path);
    // The waiting macro runs the event loop, and the fake needs it too, as it receives its call in
    // this same thread.
    QTRY_COMPARE(m_fake.uris.size(), 1);
    QCOMPARE(m_fake.uris.first().size(), 1);
    const QString uri = m_fake.uris.first().first();
    QVERIFY2(uri.startsWith(QLatin1String("file:///")), qPrintable(uri));
    // Strict mode rejects characters that should have been escaped instead of repairing them.
    const QUrl url = QUrl::fromEncoded(uri.toLatin1(), QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(uri));
    QCOMPARE(url.toLocalFile(), path);
    QCOMPARE(m_fake.startupIds, QStringList{QString()});
    // That the opener does not run can be seen only by giving it some time.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(m_openerOutput));
}

void TestSystemDesktopLauncher::errorReplyOpensTheFolder()
{
    m_fake.fail = true;
    const QString path = MakeFile(QStringLiteral("Ann \"A\" 'b'"), QStringLiteral("x.txt"));
    QVERIFY(!path.isEmpty());
    SystemDesktopLauncher launcher;
    // The call succeeds although the file manager answers with an error, since the folder is
    // opened instead.
    QVERIFY(launcher.ShowItemInFileManager(path));
    QTRY_COMPARE(m_fake.uris.size(), 1);
    QTRY_VERIFY(QFile::exists(m_openerOutput));
    // The folder's name holds both kinds of quotes and blanks, and still has to arrive as one
    // argument.
    QCOMPARE(OpenedFolder(), QFileInfo(path).absolutePath() + QLatin1Char('\n'));
}

void TestSystemDesktopLauncher::withoutFileManagerOpensTheFolder()
{
    // With the name off the bus nobody answers the call, although the fake's object is still
    // registered.
    QDBusConnection fake = QDBusConnection(QStringLiteral("fake-file-manager"));
    QVERIFY(fake.unregisterService(kService));
    const QString path = MakeFile(QStringLiteral("no fm \"q\""), QStringLiteral("y.txt"));
    QVERIFY(!path.isEmpty());
    SystemDesktopLauncher launcher;
    QVERIFY(launcher.ShowItemInFileManager(path));
    QTRY_VERIFY(QFile::exists(m_openerOutput));
    QCOMPARE(OpenedFolder(), QFileInfo(path).absolutePath() + QLatin1Char('\n'));
    QVERIFY(m_fake.uris.isEmpty());
    // Given back here for the next case; init does the same if a check above returned early.
    QVERIFY(fake.registerService(kService));
}

void TestSystemDesktopLauncher::openFileTellsWhetherAProgramTookIt_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a program took it") << QByteArray("0") << true;
    QTest::newRow("no program for the file") << QByteArray("3") << false;
    QTest::newRow("the program failed") << QByteArray("4") << false;
}

void TestSystemDesktopLauncher::openFileTellsWhetherAProgramTookIt()
{
    QFETCH(QByteArray, status);
    QFETCH(bool, opened);
    const QString path = MakeFile(QStringLiteral("open"), QStringLiteral("minutes #2 'q'.odt"));
    QVERIFY(!path.isEmpty());
    // Set before the call, because the script inherits the environment when it is started.
    qputenv("OPENER_EXIT", status);
    // The program's own entry point, on the system launcher: told only
    // when nothing opened the file.
    QObject context;
    int failures = 0;
    // The callback is for failure alone, so the count ends at 0 when the file was opened and at 1
    // otherwise.
    OpenFileInDefaultSystemApp(path, &context, [&failures] { ++failures; });
    QTRY_VERIFY(QFile::exists(m_openerOutput));
    QCOMPARE(OpenedFolder(), path + QLatin1Char('\n'));
    // The opener has ended once a second call's has too.
    SystemDesktopLauncher launcher;
    bool second = false;
    bool told = false;
    launcher.OpenFile(path, [&](bool result) {
        second = result;
        told = true;
    });
    // The result arrives through the event loop; second and failures mean nothing before that.
    QTRY_VERIFY(told);
    QCOMPARE(second, opened);
    QTRY_COMPARE(failures, opened ? 0 : 1);
    qunsetenv("OPENER_EXIT");
}

void TestSystemDesktopLauncher::showInFolderTellsWhetherItWasShown_data()
{
    QTest::addColumn<QString>("fileManager"); // "answers", "fails" or "none"
    QTest::addColumn<QByteArray>("openerStatus");
    QTest::addColumn<bool>("shown");
    // The opener would fail with 3 here, so the result can be true only if the file manager's
    // answer decided it.
    QTest::newRow("the file manager shows it") << QStringLiteral("answers") << QByteArray("3") << true;
    QTest::newRow("the file manager fails, the opener shows the folder") << QStringLiteral("fails") << QByteArray("0")
                                                                         << true;
    QTest::newRow("the file manager fails, nothing takes the folder") << QStringLiteral("fails") << QByteArray("3")
                                                                      << false;
    QTest::newRow("no file manager, the opener shows the folder") << QStringLiteral("none") << QByteArray("0") << true;
    QTest::newRow("no file manager, nothing takes the folder") << QStringLiteral("none") << QByteArray("3") << false;
    QTest::newRow("no file manager, the folder's program failed") << QStringLiteral("none") << QByteArray("4") << false;
}

void TestSystemDesktopLauncher::showInFolderTellsWhetherItWasShown()
{
    QFETCH(QString, fileManager);
    QFETCH(QByteArray, openerStatus);
    QFETCH(bool, shown);
    const QString path = MakeFile(QStringLiteral("show"), QStringLiteral("plan \"q\".txt"));
    QVERIFY(!path.isEmpty());
    QDBusConnection fake = QDBusConnection(QStringLiteral("fake-file-manager"));
    if (fileManager == QLatin1String("none"))
        QVERIFY(fake.unregisterService(kService));
    m_fake.fail = fileManager == QLatin1String("fails");
    qputenv("OPENER_EXIT", openerStatus);
    // The program's own entry point, on the system launcher: told only
    // when nothing showed the file or its folder.
    QObject context;
    int failures = 0;
    OpenContainingFolder(path, &context, [&failures] { ++failures; });
    SystemDesktopLauncher launcher;
    // Starts as the wrong answer, so a callback that passes nothing useful cannot go unnoticed.
    bool result = !shown;
    bool told = false;
    launcher.ShowInFolder(path, [&](bool answer) {
        result = answer;
        told = true;
    });
    QTRY_VERIFY(told);
    QCOMPARE(result, shown);
    if (fileManager == QLatin1String("answers")) {
        // Two calls are expected: one from OpenContainingFolder and one from ShowInFolder.
        QTRY_COMPARE(m_fake.uris.size(), 2);
        QVERIFY(!QFile::exists(m_openerOutput));
    } else {
        // Both calls start the opener with the same folder, so it does not matter which of them
        // wrote the file last.
        QCOMPARE(OpenedFolder(), QFileInfo(path).absolutePath() + QLatin1Char('\n'));
    }
    QTRY_COMPARE(failures, shown ? 0 : 1);
    qunsetenv("OPENER_EXIT");
    if (fileManager == QLatin1String("none"))
        QVERIFY(fake.registerService(kService));
}

TAVELO_TEST_MAIN(TestSystemDesktopLauncher)
#include "tst_systemdesktoplauncher.moc"

// The machine-wide shared configuration, read from a file of the test and
// written through an injected writer (the administrator's tool stands aside).

#include "core/base/json.h"
#include "core/base/loginsecrets.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "tests/kit/testmain.h"

// POSIX
#include <sys/stat.h>

namespace {

// Gives the map in the form the file holds: JSON in Base64, all on one line. There is no line end
// in the result, so callers add '\n' themselves, and reading_data can cut the text where it likes.
QByteArray encoded(const QVariantMap &map)
{
    return json_serialize(map).toBase64();
}

// Holds all eight keys. The two phones are the numbers 1 and 0, and saveAndRemoveReadBack needs
// them so: it passes true and false to SaveSettings and compares the parsed text with this map.
// The password has non-ASCII letters to show that the text survives JSON, Base64 and the password
// store.
QVariantMap fullMap()
{
    return QVariantMap{{"email", "alice@example.com"}, {"password", QString::fromUtf8("pässwörd")},
                       {"server", "pbx.example.com"},  {"sip_proxy", "sip.example.com"},
                       {"edition", 4},                 {"softphone", 1},
                       {"deskphone", 0},               {"polycom_ip", "10.0.0.7"}};
}

} // namespace

// Tests work on the file at m_path. writeFile fills it directly, while SaveSettings and Remove
// reach it through the writer that init installs. SharedConfig is used through static calls, so
// its path, writer and bEnabled outlive a test; init therefore sets all three again before each
// test function and each data row.
class TestSharedConfig final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void reading_data();
    void reading();
    void loadCopiesIntoSettings();
    void loadLeavesSettingsWithoutAccount_data();
    void loadLeavesSettingsWithoutAccount();
    void onlyASmallPlainFileIsRead();
    void saveAndRemoveReadBack();
    void refusedWriteIsReported();
    void pkexecWriterHandsTheTextToTee();

private:
    void writeFile(const QByteArray &content);

    QString m_path;
    // Texts handed to the writer, oldest first, including those it then refused to write.
    QList<QByteArray> m_writes;
    // When set, the writer still records the text but leaves the file as it was.
    bool m_refuse = false;
};

void TestSharedConfig::init()
{
    testkit::TestEnvironment::ClearSettings();
    // The "no file" rows count on nothing being at this path yet, so a file written by an earlier
    // row must not be found here.
    m_path = testkit::TestEnvironment::NewFolder(QStringLiteral("etc")) + QStringLiteral("/tavelo.conf");
    SharedConfig::SetFilePath(m_path);
    m_writes.clear();
    m_refuse = false;
    // The writer returns nothing, so a refusal can show only in what the file holds afterwards.
    // The lambda keeps a pointer to this object, which is why cleanupTestCase has to replace it.
    SharedConfig::SetWriter([this](const QString &path, const QByteArray &text) {
        m_writes << text;
        if (m_refuse)
            return;
        QFile file(path);
        // QVERIFY leaves just the lambda when it fails; SaveSettings or Remove goes on and reads
        // the file back.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    });
    SharedConfig::bEnabled = false;
}

// The installed writer points to this test object, so it is taken out before the object goes away.
void TestSharedConfig::cleanupTestCase()
{
    SharedConfig::SetWriter({});
    SharedConfig::SetFilePath(QString());
}

// The file is closed, and so flushed, when the local QFile is destroyed; a read right after the
// call sees the whole content.
void TestSharedConfig::writeFile(const QByteArray &content)
{
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void TestSharedConfig::reading_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVariantMap>("map");

    // Three of the eight keys are given, so that reading() can check what the getter makes of the
    // other five.
    const QVariantMap map{{"email", "a@b.c"}, {"password", "x"}, {"edition", 2}};
    const QByteArray line = encoded(map);
    QTest::newRow("no file") << false << QByteArray() << QVariantMap();
    QTest::newRow("only white space") << true << QByteArray(" \n\t\n") << QVariantMap();
    // A lone line end is also what Remove leaves behind.
    QTest::newRow("empty configuration") << true << QByteArray("\n") << QVariantMap();
    QTest::newRow("one line") << true << line + '\n' << map;
    QTest::newRow("CRLF") << true << line + "\r\n" << map;
    // The pieces are 7 and 9 characters and the rest. The first cut falls inside a Base64 group of
    // four, so decoding each line by itself would give wrong bytes; the line ends have to go
    // before decoding.
    QTest::newRow("broken over lines") << true << line.left(7) + "\n" + line.mid(7, 9) + "\r\n" + line.mid(16) + "\n"
                                       << map;
    // This row and the next are valid Base64. The first fails at the JSON step, the second parses
    // but holds no object; both must give an empty map.
    QTest::newRow("not JSON") << true << QByteArray("not json at all").toBase64() + '\n' << QVariantMap();
    QTest::newRow("a JSON array") << true << QByteArray("[1,2]").toBase64() + '\n' << QVariantMap();
}

void TestSharedConfig::reading()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, map);
    if (exists)
        writeFile(content);
    QCOMPARE(SharedConfig::GetData(), map);

    // The getter's defaults for what is missing.
    QString email, password, server, sipProxy, polycom;
    // The start values are the opposite of what is expected for missing keys (6, false and true),
    // so a getter that left its arguments alone would fail.
    int edition = 0;
    bool softphone = true, deskphone = false;
    SharedConfig::GetSettings(email, password, server, sipProxy, edition, softphone, deskphone, polycom);
    QCOMPARE(email, map.value("email").toString());
    QCOMPARE(edition, map.value("edition", 6).toInt());
    QVERIFY(!softphone);
    QVERIFY(deskphone);
    QVERIFY(server.isEmpty() && sipProxy.isEmpty() && polycom.isEmpty());
}

void TestSharedConfig::loadCopiesIntoSettings()
{
    QVariantMap map = fullMap();
    // A value other than 0 and 1 shows that the number is copied as it stands, while the getter at
    // the end reads the same 2 as true.
    map.insert("softphone", 2);
    writeFile(encoded(map) + '\n');
    // An account entered earlier must give way to the shared one.
    SetSettingsValue("login_email", "someone@else.com");

    SharedConfig::LoadSharedConfig();
    QVERIFY(SharedConfig::IsEnabled());
    QCOMPARE(GetSettingsValue("login_email").toString(), QStringLiteral("alice@example.com"));
    QCOMPARE(GetSettingsValue("login_server").toString(), QStringLiteral("pbx.example.com"));
    QCOMPARE(GetSettingsValue("sip_proxy").toString(), QStringLiteral("sip.example.com"));
    QCOMPARE(GetSettingsValue("softphone_enabled").toInt(), 2);
    QCOMPARE(GetSettingsValue("deskphone_enabled").toInt(), 0);
    // The desk phone is off, yet the address is copied and switched on.
    QCOMPARE(GetSettingsValue("polycom_enabled").toInt(), 1);
    QCOMPARE(GetSettingsValue("polycom_ip").toString(), QStringLiteral("10.0.0.7"));
    QCOMPARE(GetSettingsValue("edition").toInt(), 4);
    QCOMPARE(GetSettingsValue("RememberLoginPassword").toInt(), 1);
    // The password is kept as login passwords are, never in the settings file.
    QCOMPARE(ReadLoginSecret(QString(), "login_password"), QString::fromUtf8("pässwörd"));
    QVERIFY(!GetSettingsValue("login_password").isValid());

    QString email, password, server, sipProxy, polycom;
    int edition = 0;
    bool softphone = false, deskphone = true;
    SharedConfig::GetSettings(email, password, server, sipProxy, edition, softphone, deskphone, polycom);
    QVERIFY(softphone);
    QVERIFY(!deskphone);
    QCOMPARE(password, QString::fromUtf8("pässwörd"));
    QCOMPARE(polycom, QString());
}

void TestSharedConfig::loadLeavesSettingsWithoutAccount_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::newRow("no file") << QVariantMap();
    QTest::newRow("empty password") << QVariantMap{{"email", "a@b.c"}, {"password", ""}, {"edition", 4}};
    QTest::newRow("no e-mail") << QVariantMap{{"password", "x"}, {"edition", 4}};
}

void TestSharedConfig::loadLeavesSettingsWithoutAccount()
{
    QFETCH(QVariantMap, map);
    // An empty map stands for the row without a file; the other two rows lack half of the account.
    if (!map.isEmpty())
        writeFile(encoded(map) + '\n');
    // Starts enabled, so the check below proves that the load switches it off. The stored edition
    // 6 likewise differs from the 4 in the files, so a partial copy would show.
    SharedConfig::bEnabled = true;
    SetSettingsValue("edition", 6);
    SharedConfig::LoadSharedConfig();
    QVERIFY(!SharedConfig::IsEnabled());
    QCOMPARE(GetSettingsValue("edition").toInt(), 6);
    QVERIFY(!GetSettingsValue("login_email").isValid());
    QVERIFY(!GetSettingsValue("RememberLoginPassword").isValid());
}

void TestSharedConfig::onlyASmallPlainFileIsRead()
{
    // A pipe without a writer would hold start-up for good, a device would
    // never end: neither is read, nor a file past the size bound.
    const QByteArray line = encoded(fullMap());
    const QString fifo = testkit::TestEnvironment::NewFolder(QStringLiteral("pipe")) + QStringLiteral("/tavelo.conf");
    // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here.
    // If the kind of file were not checked first, this test would hang instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = testkit::TestEnvironment::NewFolder(QStringLiteral("device")) + QStringLiteral("/tavelo.conf");
    // The link has an ordinary name and folder, so the check has to look at what it points to.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), device));
    struct Case {
        QString path;
        QByteArray content;
        bool read;
    };
    // The fourth case is exactly kMaxFileBytes long: the line, one '\n', and kMaxFileBytes -
    // line.size() - 1 blanks. The fifth has one blank more and must be refused. White space does
    // not spoil the account in the first line, so size alone decides.
    const QList<Case> cases{
        {fifo, {}, false},
        {QStringLiteral("/dev/zero"), {}, false},
        {device, {}, false},
        {m_path, line + '\n' + QByteArray(int(SharedConfig::kMaxFileBytes) - line.size() - 1, ' '), true},
        {m_path, line + '\n' + QByteArray(int(SharedConfig::kMaxFileBytes) - line.size(), ' '), false},
        {m_path, line + '\n' + QByteArray(1024 * 1024, ' '), false},
    };
    for (const Case &c : cases) {
        SharedConfig::SetFilePath(c.path);
        // writeFile writes to m_path, not to the case's path, so the pipe and device cases skip
        // it.
        if (!c.content.isEmpty())
            writeFile(c.content);
        // Set to the opposite of the expected result, so a load that does nothing is noticed.
        SharedConfig::bEnabled = !c.read;
        SharedConfig::LoadSharedConfig();
        QVERIFY2(SharedConfig::IsEnabled() == c.read, qPrintable(c.path));
        QCOMPARE(GetSettingsValue("login_email").isValid(), c.read);
        // init does not run between the cases of this loop. Without clearing here, the e-mail
        // copied by the accepted case would still be there when the next one expects none.
        testkit::TestEnvironment::ClearSettings();
    }
}

void TestSharedConfig::saveAndRemoveReadBack()
{
    const QVariantMap map = fullMap();
    QVERIFY(SharedConfig::SaveSettings(map["email"].toString(), map["password"].toString(), map["server"].toString(),
                                       map["sip_proxy"].toString(), 4, true, false, map["polycom_ip"].toString()));
    // One line of Base64 of the JSON object with all eight keys.
    QCOMPARE(m_writes.size(), 1);
    QVERIFY(m_writes.first().endsWith('\n'));
    QCOMPARE(m_writes.first().count('\n'), 1);
    // The maps are compared rather than the text, so the order of keys in the JSON does not
    // matter.
    QCOMPARE(json_parse(QByteArray::fromBase64(m_writes.first().trimmed())).toMap(), map);
    SharedConfig::LoadSharedConfig();
    QVERIFY(SharedConfig::IsEnabled());

    // Removing keeps the file and replaces its content with a single line end, which the load then
    // treats as no account.
    QVERIFY(SharedConfig::Remove());
    QCOMPARE(m_writes.last(), QByteArray("\n"));
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\n"));
    SharedConfig::LoadSharedConfig();
    QVERIFY(!SharedConfig::IsEnabled());
}

void TestSharedConfig::refusedWriteIsReported()
{
    const QByteArray old = encoded(fullMap()) + '\n';
    writeFile(old);
    m_refuse = true;
    QVERIFY(!SharedConfig::SaveSettings("bob@example.com", "secret", "", "", 6, false, true, ""));
    QVERIFY(!SharedConfig::Remove());
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both refused calls must leave the old content byte for byte, so the previous account stays
    // usable.
    QCOMPARE(file.readAll(), old);
    // Unless the file already held exactly the values asked for.
    const QVariantMap map = fullMap();
    // m_refuse is still set, so this success comes from comparing the file with the request and
    // not from the writer.
    QVERIFY(SharedConfig::SaveSettings(map["email"].toString(), map["password"].toString(), map["server"].toString(),
                                       map["sip_proxy"].toString(), 4, true, false, map["polycom_ip"].toString()));
}

void TestSharedConfig::pkexecWriterHandsTheTextToTee()
{
    // A stand-in for pkexec that runs its arguments as given (the real one
    // asks for authorisation first): the writer must name tee and the file as
    // arguments and give the text on the standard input, without a shell.
    const QString bin = testkit::TestEnvironment::NewFolder(QStringLiteral("bin"));
    QFile fake(bin + QStringLiteral("/pkexec"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // "$@" in quotes passes each argument on whole, so a file name with blanks stays one argument.
    fake.write("#!/bin/sh\nexec \"$@\"\n");
    // The script must be closed before it is run: its text has to be on disk, and Linux refuses to
    // execute a file still open for writing.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + savedPath);
    // A shell would split this name at the blanks, end the command at ';' and run $(odd). The file
    // can be found under the full name only if no shell saw it.
    const QString target = m_path + QStringLiteral(" with; $(odd) name");
    SharedConfig::PkexecWrite(target, "abc=\n");
    qputenv("PATH", savedPath);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("abc=\n"));
}

TAVELO_TEST_MAIN(TestSharedConfig)
#include "tst_sharedconfig.moc"

#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/password.h"
#include "tests/kit/testmain.h"

// POSIX
#include <sys/stat.h>

class TestLog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lineFormat_data();
    void lineFormat();
    void resetsAboveOneMebibyte_data();
    void resetsAboveOneMebibyte();
    void unwritableFolderIsSilent();
    void fileIsPrivate();
    void passwordScrambling_data();
    void passwordScrambling();
    void passwordFromLatin1Settings();
    void rot13InPlace();

private:
    QString logPath() const { return g_AppSettingsFolderPath + "/tavelo.log"; }
    QByteArray readLog() const
    {
        QFile f(logPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

void TestLog::init()
{
    QFile::remove(logPath());
}

void TestLog::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("word");
    QTest::newRow("error") << 0 << "Error";
    QTest::newRow("warning") << 1 << "Warning";
    QTest::newRow("information") << 2 << "Information";
    QTest::newRow("unknown 5") << 5 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestLog::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QString, word);
    Log(QString::fromUtf8("naïve 日本"), level);
    const QByteArray text = readLog();
    const QRegularExpression re(QStringLiteral("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d - %1: na\\xefve \\?\\?\r\n$")
                                    .arg(word));
    // The file holds Latin-1: é stays one byte, characters outside Latin-1 become "?".
    QVERIFY2(re.match(QString::fromLatin1(text)).hasMatch(), text.constData());
}

void TestLog::resetsAboveOneMebibyte_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty") << qint64(0) << true;
    QTest::newRow("exactly 1 MiB") << qint64(1048576) << true;
    QTest::newRow("1 MiB + 1") << qint64(1048577) << false;
}

void TestLog::resetsAboveOneMebibyte()
{
    QFETCH(qint64, size);
    QFETCH(bool, kept);
    {
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(int(size), 'z'));
    }
    Log("next", LogInfo);
    const QByteArray text = readLog();
    if (kept) {
        QCOMPARE(text.left(int(size)), QByteArray(int(size), 'z'));
        QVERIFY(text.mid(int(size)).endsWith("Information: next\r\n"));
    } else {
        QVERIFY(!text.contains('z'));
        QVERIFY(text.endsWith("Information: next\r\n"));
        QVERIFY(text.size() < 100);
    }
}

void TestLog::unwritableFolderIsSilent()
{
    const QString saved = g_AppSettingsFolderPath;
    g_AppSettingsFolderPath = "/nonexistent/tavelo-test";
    Log("lost", LogError);
    g_AppSettingsFolderPath = saved;
    QVERIFY(!QFile::exists("/nonexistent/tavelo-test/tavelo.log"));
}

void TestLog::fileIsPrivate()
{
    // Created for the user alone, whatever the umask; an older file open to others is closed.
    const mode_t saved = ::umask(022);
    QFile::remove(logPath());
    Log("first", LogInfo);
    QCOMPARE(QFileInfo(logPath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(logPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Log("second", LogInfo);
    ::umask(saved);
    QCOMPARE(QFileInfo(logPath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(readLog().endsWith("Information: second\r\n"));
}

void TestLog::passwordScrambling_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("stored");
    QTest::newRow("abc") << "abc" << "LJWw";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("ascii with symbols") << "p@ss w0rd!" << "pROmplO3ZUWxVD==";
    // Latin-1 text is stored as Latin-1 bytes, the form every reader of these files knows.
    QTest::newRow("latin-1") << QString::fromUtf8("é") << "6D==";
    QTest::newRow("latin-1 that looks like UTF-8") << QString::fromUtf8("Ã©") << "j6x=";
    QTest::newRow("outside latin-1") << QString::fromUtf8("пароль€") << QString();
    QTest::newRow("replacement character") << QString::fromUtf8("a\xEF\xBF\xBD" "b") << QString();
}

void TestLog::passwordScrambling()
{
    QFETCH(QString, plain);
    QFETCH(QString, stored);
    const QString encoded = EncodePassword(plain);
    if (!stored.isNull()) {
        QCOMPARE(encoded, stored);
        QCOMPARE(DecodePassword(stored), plain);
    }
    QCOMPARE(DecodePassword(encoded), plain);
}

void TestLog::passwordFromLatin1Settings()
{
    // Values written before passwords were stored as UTF-8 hold Latin-1 bytes.
    QString old = QString::fromLatin1(QByteArray("caf\xe9").toBase64());
    rot13(old);
    QCOMPARE(DecodePassword(old), QString::fromUtf8("café"));
    // Old Latin-1 values whose bytes happen to be valid UTF-8 stay what they were.
    for (const QByteArray &latin1 : {QByteArray("\xc3\xa9"), QByteArray("pw\xef\xbf\xbd"), QByteArray("\xc5\x81x")}) {
        QString stored = QString::fromLatin1(latin1.toBase64());
        rot13(stored);
        QCOMPARE(DecodePassword(stored), QString::fromLatin1(latin1));
    }
    // Bytes after a zero byte are not part of the password.
    QString withZero = QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64());
    rot13(withZero);
    QCOMPARE(DecodePassword(withZero), QStringLiteral("ab"));
    // Characters outside the Base64 alphabet are skipped: a text of nothing
    // else decodes to the empty text, and stray ones inside a scrambled
    // password leave it readable.
    QCOMPARE(DecodePassword("!!!***"), QString());
    QCOMPARE(DecodePassword("LJ!W w\n"), QStringLiteral("abc"));
}

void TestLog::rot13InPlace()
{
    QString t = "Hello, World 123 +/=";
    rot13(t);
    QCOMPARE(t, QStringLiteral("Uryyb, Jbeyq 123 +/="));
    rot13(t);
    QCOMPARE(t, QStringLiteral("Hello, World 123 +/="));
}

TAVELO_TEST_MAIN(TestLog)
#include "tst_log.moc"

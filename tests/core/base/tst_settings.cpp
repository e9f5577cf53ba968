#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QThread>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void globalKeysRoundTrip();
    void changesMadeElsewhereAreSeen_data();
    void changesMadeElsewhereAreSeen();
    void spellingsOfAKey_data();
    void spellingsOfAKey();
    void severalThreads();
    void profileHelpersNeedAProfile();
    void unchangedValueIsNotWrittenAgain();
    void profileGroupArgument();
    void simpleLoginMode_data();
    void simpleLoginMode();
    void editionNames_data();
    void editionNames();
    void roleTests();
    void pbxInfoIsStored();
    void validateReply_data();
    void validateReply();
    void errorText_data();
    void errorText();
    void errorBoxIsShown();
};

void TestSettings::init()
{
    testkit::TestEnvironment::ClearSettings();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
}

void TestSettings::globalKeysRoundTrip()
{
    SetSettingsValue("k", 5);
    QCOMPARE(GetSettingsValue("k", 0).toInt(), 5);
    QCOMPARE(GetSettingsValue("absent", "dflt").toString(), QStringLiteral("dflt"));
    SetSettingsValue("inner", "v", "supervisor");
    QCOMPARE(GetSettingsValue("inner", QVariant(), "supervisor").toString(), QStringLiteral("v"));
    QVERIFY(!GetSettingsValue("inner").isValid());
    // A key that holds no value is not absent: the default does not replace it.
    SetSettingsValue("empty", QVariant());
    QVERIFY(!GetSettingsValue("empty", "dflt").isValid());
    // Every write is in the file when the call returns.
    SetSettingsValue("k", 6);
    QVERIFY(ReadAll(SettingsFileName()).contains("k=6"));
    RemoveSettingsKey("supervisor");
    QVERIFY(!GetSettingsValue("inner", QVariant(), "supervisor").isValid());
    QVERIFY(!ReadAll(SettingsFileName()).contains("inner"));
}

void TestSettings::changesMadeElsewhereAreSeen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another copy of the program (a new file renamed into place)") << "renamed";
    QTest::newRow("an editor (the file rewritten in place)") << "in place";
    QTest::newRow("another settings object of this program") << "object";
    QTest::newRow("the file deleted") << "deleted";
}

void TestSettings::changesMadeElsewhereAreSeen()
{
    QFETCH(QString, how);
    SetSettingsValue("k", 5);
    SetSettingsValue("kept", "yes", "profiles/alice");
    QCOMPARE(GetSettingsValue("k", 0).toInt(), 5);
    QCOMPARE(GetSettingsValue("kept", QVariant(), "profiles/alice").toString(), QStringLiteral("yes"));
    const QString path = SettingsFileName();
    const QByteArray text = "[General]\nk=7\nnew=1\n\n[profiles]\nalice\\kept=changed\n";
    if (how == QLatin1String("renamed")) {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        QVERIFY(file.commit());
    } else if (how == QLatin1String("in place")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    } else if (how == QLatin1String("object")) {
        QSettings other(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
        other.setValue("k", 7);
        other.setValue("new", 1);
        other.setValue("profiles/alice/kept", "changed");
    } else {
        QVERIFY(QFile::remove(path));
    }
    // Seen once the event loop has run.
    if (how == QLatin1String("deleted")) {
        QTRY_COMPARE(GetSettingsValue("k", 0).toInt(), 0);
        QCOMPARE(GetSettingsValue("kept", "none", "profiles/alice").toString(), QStringLiteral("none"));
        // The next write makes the file again.
        SetSettingsValue("k", 8);
        QVERIFY(ReadAll(path).contains("k=8"));
        return;
    }
    QTRY_COMPARE(GetSettingsValue("k", 0).toInt(), 7);
    QCOMPARE(GetSettingsValue("new", 0).toInt(), 1);
    QCOMPARE(GetSettingsValue("kept", QVariant(), "profiles/alice").toString(), QStringLiteral("changed"));
    // A later write of this program keeps what the other one wrote.
    SetSettingsValue("mine", 2);
    QSettings raw(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    raw.sync();
    QCOMPARE(raw.value("new").toInt(), 1);
    QCOMPARE(raw.value("k").toInt(), 7);
    QCOMPARE(raw.value("mine").toInt(), 2);
}

void TestSettings::spellingsOfAKey_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("group with a trailing /") << "g/" << "g";
    QTest::newRow("doubled /") << "g//sub" << "g/sub";
    QTest::newRow("leading /") << "/g" << "g";
}

void TestSettings::spellingsOfAKey()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    // Both spellings name one key, also after the value read first has changed.
    SetSettingsValue("k", 1, read);
    QCOMPARE(GetSettingsValue("k", 0, written).toInt(), 1);
    SetSettingsValue("k", 2, written);
    QCOMPARE(GetSettingsValue("k", 0, read).toInt(), 2);
    RemoveSettingsKey("k", written);
    QCOMPARE(GetSettingsValue("k", 0, read).toInt(), 0);
}

void TestSettings::severalThreads()
{
    // Reads and writes from several threads at once, as the chat and the
    // contact threads do: each thread's own keys and one key they all write.
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.append(QThread::create([t] {
            for (int i = 0; i < kRounds; ++i) {
                SetSettingsValue(QStringLiteral("own%1").arg(t), i, QStringLiteral("threads"));
                if (GetSettingsValue(QStringLiteral("own%1").arg(t), -1, QStringLiteral("threads")).toInt() != i)
                    return;
                SetSettingsValue(QStringLiteral("shared"), t * kRounds + i, QStringLiteral("threads"));
                GetSettingsValue(QStringLiteral("shared"), 0, QStringLiteral("threads"));
            }
        }));
    }
    for (QThread *thread : qAsConst(threads))
        thread->start();
    for (QThread *thread : qAsConst(threads))
        QVERIFY(thread->wait(60000));
    qDeleteAll(threads);
    for (int t = 0; t < kThreads; ++t)
        QCOMPARE(GetSettingsValue(QStringLiteral("own%1").arg(t), -1, QStringLiteral("threads")).toInt(), kRounds - 1);
    QSettings raw(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    QCOMPARE(raw.value("threads/own0").toInt(), kRounds - 1);
}

void TestSettings::unchangedValueIsNotWrittenAgain()
{
    // An equal value leaves the file as it is (no rewrite); a new value, a
    // new key and an invalid value for a missing key are written.
    const QString path = QSettings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo")).fileName();
    SetSettingsValue("k", QStringLiteral("v1"));
    SetProfileSettingsValue("p", 1); // no profile: nothing
    g_LoginProfile = QStringLiteral("profiles/alice");
    SetProfileSettingsValue("p", 5);
    // A rewrite replaces the file: its times change (after a pause the clock sees).
    auto fileTimes = [&path] {
        const QFileInfo info(path);
        return qMakePair(info.lastModified(), info.metadataChangeTime());
    };
    const QByteArray before = ReadAll(path);
    const auto beforeTimes = fileTimes();
    QTest::qWait(20);
    SetSettingsValue("k", QStringLiteral("v1"));
    SetSettingsValue("k", QVariant(QStringLiteral("v1")));
    SetProfileSettingsValue("p", 5);
    SetProfileSettingsValue("p", QStringLiteral("5")); // as the file reads it back
    QCOMPARE(fileTimes(), beforeTimes);
    QCOMPARE(ReadAll(path), before);

    SetSettingsValue("k", QStringLiteral("v2"));
    QCOMPARE(GetSettingsValue("k").toString(), QStringLiteral("v2"));
    SetProfileSettingsValue("p", 6);
    QCOMPARE(GetProfileSettingsValue("p").toInt(), 6);
    SetSettingsValue("invalid", QVariant());
    QVERIFY(QSettings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo")).contains("invalid"));
    QVERIFY(ReadAll(path) != before);
}

void TestSettings::profileHelpersNeedAProfile()
{
    SetSettingsValue("presence", 3, "profiles/alice");
    // No login under way: the default, and writes change nothing.
    QCOMPARE(GetProfileSettingsValue("presence", 42).toInt(), 42);
    SetProfileSettingsValue("written", 1);
    RemoveProfileSettingsKey("presence");
    QSettings raw(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    QCOMPARE(raw.allKeys(), QStringList{"profiles/alice/presence"});

    g_LoginProfile = "profiles/alice";
    QCOMPARE(GetProfileSettingsValue("presence", 42).toInt(), 3);
    SetProfileSettingsValue("written", 1);
    QCOMPARE(GetSettingsValue("written", 0, "profiles/alice").toInt(), 1);
    RemoveProfileSettingsKey("presence");
    QCOMPARE(GetProfileSettingsValue("presence", 42).toInt(), 42);
}

void TestSettings::profileGroupArgument()
{
    g_LoginProfile = "profiles2/pbx.example/bob@example.com";
    SetProfileSettingsValue("hidden", QStringList{"101"}, "privacy");
    QCOMPARE(GetSettingsValue("hidden", QVariant(), "profiles2/pbx.example/bob@example.com/privacy").toStringList(),
             QStringList{"101"});
    SetProfileSettingsValue("a", 1, "sub");
    SetProfileSettingsValue("b", 2, "sub");
    RemoveProfileSettingsKey("sub");
    QVERIFY(!GetProfileSettingsValue("a", QVariant(), "sub").isValid());
    QVERIFY(!GetProfileSettingsValue("b", QVariant(), "sub").isValid());
}

void TestSettings::simpleLoginMode_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QVariant>("multiple");
    QTest::addColumn<bool>("simple");
    QTest::newRow("office ignores profiles") << 6 << QVariant(1) << true;
    QTest::newRow("agent, no key") << 2 << QVariant() << true;
    QTest::newRow("agent, profiles off") << 2 << QVariant(0) << true;
    QTest::newRow("agent, profiles on") << 2 << QVariant(1) << false;
    QTest::newRow("supervisor, profiles on as text") << 4 << QVariant("1") << false;
    QTest::newRow("receptionist, 2 is not 1") << 3 << QVariant(2) << true;
}

void TestSettings::simpleLoginMode()
{
    QFETCH(int, edition);
    QFETCH(QVariant, multiple);
    QFETCH(bool, simple);
    gEdition = edition;
    if (multiple.isValid())
        SetSettingsValue("multiple_login_profiles", multiple);
    QCOMPARE(IsSimpleLoginMode(), simple);
}

void TestSettings::editionNames_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("name");
    QTest::newRow("current supervisor") << 4 << -1 << "Supervisor";
    QTest::newRow("agent") << 6 << 2 << "Agent";
    QTest::newRow("receptionist") << 6 << 3 << "Receptionist";
    QTest::newRow("office") << 2 << 6 << "Office";
    QTest::newRow("unknown 9") << 6 << 9 << "";
    QTest::newRow("unknown 1") << 6 << 1 << "";
}

void TestSettings::editionNames()
{
    QFETCH(int, current);
    QFETCH(int, asked);
    QFETCH(QString, name);
    gEdition = current;
    QCOMPARE(GetEditionName(asked), name);
}

void TestSettings::roleTests()
{
    struct Row {
        int edition;
        bool agent, operatorRole, supervisor, callCenter;
    };
    const Row rows[] = {{2, true, false, false, true},   {3, false, true, false, false},
                        {4, false, false, true, true},   {6, false, false, false, false},
                        {1, false, false, false, false}, {5, false, false, false, false}};
    for (const Row &r : rows) {
        gEdition = r.edition;
        QCOMPARE(IsCallCenterEdition(), r.agent);
        QCOMPARE(IsOperatorEdition(), r.operatorRole);
        QCOMPARE(IsSupervisorEdition(), r.supervisor);
        QCOMPARE(isCallCenter(), r.callCenter);
    }
}

void TestSettings::pbxInfoIsStored()
{
    setPbxInfo("7.1", "5.2", "T1");
    QCOMPARE(g_PbxInfo.pbxVersion, QStringLiteral("7.1"));
    QCOMPARE(g_PbxInfo.apiVersion, QStringLiteral("5.2"));
    QCOMPARE(g_PbxInfo.tenant, QStringLiteral("T1"));
    g_PbxInfo = PbxInfo();
    loadPbxInfo();
    QCOMPARE(g_PbxInfo.pbxVersion, QStringLiteral("7.1"));
    QCOMPARE(GetSettingsValue("qnproxy_api_version").toString(), QStringLiteral("5.2"));
    QCOMPARE(GetSettingsValue("quarnex_tenant").toString(), QStringLiteral("T1"));
}

void TestSettings::validateReply_data()
{
    QTest::addColumn<QVariant>("success");
    QTest::addColumn<bool>("valid");
    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("text 1") << QVariant("1") << true;
    QTest::newRow("2") << QVariant(2) << false;
    QTest::newRow("text yes") << QVariant("yes") << false;
}

void TestSettings::validateReply()
{
    QFETCH(QVariant, success);
    QFETCH(bool, valid);
    QVariantMap reply;
    if (success.isValid())
        reply.insert("success", success);
    QCOMPARE(ValidateQNProxyResponse(reply), valid);
}

void TestSettings::errorText_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("117") << QVariantMap{{"error_code", 117}, {"message", "ignored"}}
                         << "Failed. Service provider does not support the requested feature.";
    QTest::newRow("message") << QVariantMap{{"error_code", 5}, {"message", "No such queue"}}
                             << "Failed. No such queue";
    QTest::newRow("no message") << QVariantMap{{"error_code", 5}} << "Failed.";
    QTest::newRow("empty message") << QVariantMap{{"message", ""}} << "Failed.";
}

void TestSettings::errorText()
{
    QFETCH(QVariantMap, reply);
    QFETCH(QString, text);
    QCOMPARE(QNProxyErrorText("Failed.", reply), text);
}

void TestSettings::errorBoxIsShown()
{
    testkit::MessageBoxDriver driver;
    driver.pressOnce("OK");
    DisplayQNProxyError("Could not park.", QVariantMap{{"error_code", 117}});
    QCOMPARE(driver.texts(),
             QStringList{"Could not park. Service provider does not support the requested feature."});
    QCOMPARE(driver.titles(), QStringList{"Vantory"});
}

TAVELO_TEST_MAIN(TestSettings)
#include "tst_settings.moc"

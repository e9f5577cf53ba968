/*
 * Checks the settings, edition and server reply helpers against stored settings and the globals
 * they depend on. init clears the stored settings and the login profile and resets the edition, so
 * each test sets up only what it needs. The profile helpers work below the group named in
 * g_LoginProfile, the edition helpers follow gEdition, and setPbxInfo both fills g_PbxInfo and
 * stores it. Several tests also open their own QSettings to see or change what is really stored.
 */
#include "core/globals.h"
#include "core/msgbox.h"
#include "core/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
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
    void globalKeysRoundTripWithoutCache();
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

void TestSettings::globalKeysRoundTripWithoutCache()
{
    SetSettingsValue("k", 5);
    QCOMPARE(GetSettingsValue("k", 0).toInt(), 5);
    QCOMPARE(GetSettingsValue("absent", "dflt").toString(), QStringLiteral("dflt"));
    // The third argument is a group: the value is stored as supervisor/inner, so the lookup
    // without a group below finds nothing.
    SetSettingsValue("inner", "v", "supervisor");
    QCOMPARE(GetSettingsValue("inner", QVariant(), "supervisor").toString(), QStringLiteral("v"));
    QVERIFY(!GetSettingsValue("inner").isValid());
    // A value written behind the helpers' back is seen by the next call.
    {
        QSettings other(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
        // The block ends the second QSettings here, and its destructor writes the change out
        // before the helper reads again.
        other.setValue("k", 7);
    }
    // A helper that kept its own copy would still answer 5.
    QCOMPARE(GetSettingsValue("k", 0).toInt(), 7);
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
        // QFileInfo caches what it has read, so each call needs a new one to see current times.
        const QFileInfo info(path);
        return qMakePair(info.lastModified(), info.metadataChangeTime());
    };
    const QByteArray before = ReadAll(path);
    const auto beforeTimes = fileTimes();
    // Without the pause, a rewrite could fall on the same clock tick and leave the times looking
    // unchanged.
    QTest::qWait(20);
    SetSettingsValue("k", QStringLiteral("v1"));
    SetSettingsValue("k", QVariant(QStringLiteral("v1")));
    SetProfileSettingsValue("p", 5);
    SetProfileSettingsValue("p", QStringLiteral("5")); // as the file reads it back
    // The times are the real test: a rewrite with identical content would pass the byte comparison
    // that follows.
    QCOMPARE(fileTimes(), beforeTimes);
    QCOMPARE(ReadAll(path), before);

    SetSettingsValue("k", QStringLiteral("v2"));
    QCOMPARE(GetSettingsValue("k").toString(), QStringLiteral("v2"));
    SetProfileSettingsValue("p", 6);
    QCOMPARE(GetProfileSettingsValue("p").toInt(), 6);
    // Reading a missing key also gives an invalid value, so comparing old and new alone would find
    // them equal and skip the write. The key must exist afterwards.
    SetSettingsValue("invalid", QVariant());
    QVERIFY(QSettings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo")).contains("invalid"));
    QVERIFY(ReadAll(path) != before);
}

void TestSettings::profileHelpersNeedAProfile()
{
    // Stored through an explicit group, so a profile read that wrongly went ahead would return 3
    // instead of the default 42.
    SetSettingsValue("presence", 3, "profiles/alice");
    // No login under way: the default, and writes change nothing.
    QCOMPARE(GetProfileSettingsValue("presence", 42).toInt(), 42);
    SetProfileSettingsValue("written", 1);
    RemoveProfileSettingsKey("presence");
    QSettings raw(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    // One check for both calls: "written" was not added and "presence" was not removed.
    QCOMPARE(raw.allKeys(), QStringList{"profiles/alice/presence"});

    g_LoginProfile = "profiles/alice";
    QCOMPARE(GetProfileSettingsValue("presence", 42).toInt(), 3);
    SetProfileSettingsValue("written", 1);
    // Reading through the full group shows where the value went: profiles/alice/written.
    QCOMPARE(GetSettingsValue("written", 0, "profiles/alice").toInt(), 1);
    RemoveProfileSettingsKey("presence");
    QCOMPARE(GetProfileSettingsValue("presence", 42).toInt(), 42);
}

void TestSettings::profileGroupArgument()
{
    // Each slash in the profile opens a further group level, so the profile itself lies several
    // levels deep.
    g_LoginProfile = "profiles2/pbx.example/bob@example.com";
    SetProfileSettingsValue("hidden", QStringList{"101"}, "privacy");
    QCOMPARE(GetSettingsValue("hidden", QVariant(), "profiles2/pbx.example/bob@example.com/privacy").toStringList(),
             QStringList{"101"});
    SetProfileSettingsValue("a", 1, "sub");
    SetProfileSettingsValue("b", 2, "sub");
    // "sub" is a group here and has no value of its own; removing it must take a and b with it.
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
    // An invalid variant means that the key is not stored at all.
    QTest::newRow("agent, no key") << 2 << QVariant() << true;
    QTest::newRow("agent, profiles off") << 2 << QVariant(0) << true;
    QTest::newRow("agent, profiles on") << 2 << QVariant(1) << false;
    QTest::newRow("supervisor, profiles on as text") << 4 << QVariant("1") << false;
    // Only the value 1 turns profiles on; another non-zero number leaves the simple mode in force.
    QTest::newRow("receptionist, 2 is not 1") << 3 << QVariant(2) << true;
}

void TestSettings::simpleLoginMode()
{
    QFETCH(int, edition);
    QFETCH(QVariant, multiple);
    QFETCH(bool, simple);
    gEdition = edition;
    // Skipped for the "no key" row, because storing an invalid value would create the key.
    if (multiple.isValid())
        SetSettingsValue("multiple_login_profiles", multiple);
    QCOMPARE(IsSimpleLoginMode(), simple);
}

void TestSettings::editionNames_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("name");
    // Asking for -1 means the current edition: with gEdition at 4 the name is "Supervisor". The
    // other rows set a different current edition to show that the number asked for wins.
    QTest::newRow("current supervisor") << 4 << -1 << "Supervisor";
    QTest::newRow("agent") << 6 << 2 << "Agent";
    QTest::newRow("receptionist") << 6 << 3 << "Receptionist";
    QTest::newRow("office") << 2 << 6 << "Office";
    // A number without a name gives an empty text, not the name of the current edition.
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
    // Expected answers per edition number: each role belongs to one number, while callCenter holds
    // for both 2 and 4.
    const Row rows[] = {{2, true, false, false, true},   {3, false, true, false, false},
                        {4, false, false, true, true},   {6, false, false, false, false},
                        {1, false, false, false, false}, {5, false, false, false, false}};
    for (const Row &r : rows) {
        gEdition = r.edition;
        // Easily confused with isCallCenter below: for these rows, this one is true for edition 2
        // alone, the other also for 4.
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
    // Emptied so that the values checked next can only come from the stored settings.
    g_PbxInfo = PbxInfo();
    loadPbxInfo();
    QCOMPARE(g_PbxInfo.pbxVersion, QStringLiteral("7.1"));
    // The key names are part of the stored format; renaming one would lose values that are already
    // saved.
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
    // Success must equal 1; being non-zero is not enough.
    QTest::newRow("2") << QVariant(2) << false;
    // Text that is not a number does not count as 1, although the text "1" does.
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
    // Code 117 has a fixed text of its own, which replaces the message in the reply.
    QTest::newRow("117") << QVariantMap{{"error_code", 117}, {"message", "ignored"}}
                         << "Failed. Service provider does not support the requested feature.";
    QTest::newRow("message") << QVariantMap{{"error_code", 5}, {"message", "No such queue"}}
                             << "Failed. No such queue";
    QTest::newRow("no message") << QVariantMap{{"error_code", 5}} << "Failed.";
    // An empty message counts as none, so no space is left hanging after the prefix.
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
    // Set up before the call, because the texts are read straight after it: the box has to open
    // and be closed within DisplayQNProxyError.
    driver.pressOnce("OK");
    DisplayQNProxyError("Could not park.", QVariantMap{{"error_code", 117}});
    QCOMPARE(driver.texts(),
             QStringList{"Could not park. Service provider does not support the requested feature."});
    QCOMPARE(driver.titles(), QStringList{"Vantory"});
}

TAVELO_TEST_MAIN(TestSettings)
#include "tst_settings.moc"

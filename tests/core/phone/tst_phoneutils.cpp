/*
 * Checks the phone helpers with Qt Test: how a dialled number is rewritten, where phone settings
 * are stored, how a device list fills a combo box, and when a music player is paused and resumed.
 * The helpers take much of their input from process-wide state, namely the settings, the statics
 * of PhoneUtils, the edition, the login profile and the desktop integration object. init()
 * therefore sets that state before a test and cleanup() clears part of it afterwards. The slots
 * ending in _data supply rows, and the slot of the same name runs once per row, with init() and
 * cleanup() around each run.
 */
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/base/settings.h"
#include "tests/core/phone/fakemusicplayer.h"
#include "tests/kit/testmain.h"

// Qt
#include <QComboBox>


class TestPhoneUtils final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formatNumber_data();
    void formatNumber();
    void initReadsTheDialingCode();
    void phoneSettingsFollowTheLoginMode();
    void loadDevices_data();
    void loadDevices();
    void pauseMusicPlayer();
};

void TestPhoneUtils::init()
{
    testkit::TestEnvironment::ClearSettings();
    // Set by hand so that rows do not depend on an earlier PhoneUtils::init(). The expected values
    // rely on it: "+4420" becomes "004420".
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    PhoneUtils::bMusicPlayerPaused = false;
    gEdition = EditionOffice;
}

// Runs even when a failed QCOMPARE leaves a test early, so a changed edition or profile does not
// reach the next test.
void TestPhoneUtils::cleanup()
{
    g_LoginProfile.clear();
    gEdition = EditionOffice;
    // pauseMusicPlayer() registers an object on its own stack, which is gone by now; the pointer
    // to it must not stay registered.
    DesktopIntegration::setInstance(nullptr);
}

void TestPhoneUtils::formatNumber_data()
{
    // The order of the columns is the order of the << values in each row, and their types must
    // match those named in QFETCH.
    QTest::addColumn<bool>("autoFormat");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    // Automatic formatting of North-American and UK numbers.
    QTest::newRow("NANP with spaces never matches") << true << none << "tel:+1 (212) 555-1234" << "0012125551234";
    // The plus alone would also give this result, since it turns into "00". The next row has no
    // plus and shows what the automatic match adds: 12125551234 becomes 00 + 12125551234.
    QTest::newRow("NANP with plus") << true << none << "+12125551234" << "0012125551234";
    QTest::newRow("NANP without plus") << true << none << "12125551234" << "0012125551234";
    QTest::newRow("NANP with dashes and dots") << true << none << "1-212.555-1234" << "0012125551234";
    QTest::newRow("NANP area code starting with 1 does not match") << true << none << "11125551234" << "11125551234";
    // The leading 0 gives way to 0044: 0 7911123456 becomes 0044 7911123456.
    QTest::newRow("UK mobile, automatic formatting on") << true << none << "07911123456" << "00447911123456";
    QTest::newRow("UK mobile, automatic formatting off") << false << none << "07911123456" << "07911123456";
    QTest::newRow("UK number with a space never matches") << true << none << "07911 123456" << "07911123456";
    QTest::newRow("UK from 0044") << true << none << "00447911123456" << "00447911123456";
    QTest::newRow("UK number after 0 may not start with 0, 4 or 6") << true << none << "04911123456" << "04911123456";
    // The rule would turn zeros into nines. They survive, so a number that matched automatically
    // does not go through the rules.
    QTest::newRow("automatic formatting ignores the rules") << true << QStringList{"0&&&9"} << "07911123456"
                                                            << "00447911123456";
    // Escapes and prefixes are removed, not decoded.
    QTest::newRow("%2B loses its plus") << false << none << "%2B4420" << "4420";
    // A real plus would have given "004420"; the escape is dropped whole and leaves no trace.
    QTest::newRow("%2b in lower case too") << false << none << "%2b4420" << "4420";
    QTest::newRow("%2F and %20") << false << none << "555%2f12%2034" << "5551234";
    QTest::newRow("tel://") << false << none << "tel://5551234" << "5551234";
    // T, E and L become 8, 3 and 5 and the colon is dropped, which leaves 835 in front of the 5.
    QTest::newRow("TEL: in capitals stays and becomes digits") << false << none << "TEL:5" << "8355";
    // Keypad letters, "+" and the rest.
    QTest::newRow("letters") << false << none << "1-800-FLOWERS" << "18003569377";
    QTest::newRow("lower-case letters") << false << none << "abc wxyz" << "2229999";
    QTest::newRow("plus becomes the dialling code") << false << none << "+4420" << "004420";
    QTest::newRow("feature codes keep * and #") << false << none << "*65*12#" << "*65*12#";
    QTest::newRow("characters outside Latin are dropped") << false << none << QStringLiteral("Ž12€") << "12";
    // Dialing rules.
    QTest::newRow("longer stored text first: the regular expression wins")
        << false << QStringList{"0&&&", "REGEXP:^00&&&+"} << "0012" << "0012";
    // Both occurrences of 555 are deleted: 1[555]1[555] leaves "11".
    QTest::newRow("a plain text replaces everywhere") << false << QStringList{"555&&&"} << "15551555" << "11";
    QTest::newRow("a rule without separator has no effect") << false << QStringList{"5"} << "555" << "555";
    // Each 1 becomes 2, and the third part is ignored.
    QTest::newRow("only the first two parts count") << false << QStringList{"1&&&2&&&3"} << "111" << "222";
    // 12 becomes 34, then the second rule sees that result and turns its 3 into 5, giving 54.
    QTest::newRow("rules apply one after the other") << false << QStringList{"12&&&34", "3&&&5"} << "12" << "54";
    // The groups catch 123 and 4567 and are written back in reverse order.
    QTest::newRow("back-references") << false << QStringList{"REGEXP:^(\\d{3})(\\d+)&&&\\2\\1"} << "1234567"
                                     << "4567123";
    QTest::newRow("an invalid expression matches nothing") << false << QStringList{"REGEXP:(&&&9"} << "123"
                                                           << "123";
    // "(0)" can match only while the brackets are still there, so rules run before punctuation is
    // stripped. The blank in the expected text is mere layout, removed by formatNumber().
    QTest::newRow("rules see spaces and brackets") << false << QStringList{"(0)&&&"} << "+44 (0)20 7946"
                                                   << "00442079 46";
}

void TestPhoneUtils::formatNumber()
{
    QFETCH(bool, autoFormat);
    QFETCH(QStringList, rules);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // FormatNumber() receives nothing but the number, so both options have to reach it through the
    // settings store.
    SetSettingsValue(QStringLiteral("auto_format_phone_numbers_2"), autoFormat ? 1 : 0);
    SetSettingsValue(QStringLiteral("dialing_rules_list"), rules);
    QString number = input;
    PhoneUtils::FormatNumber(number);
    // Lets rows use blanks for legibility. The result itself is not touched, so a blank left in it
    // fails the comparison.
    expected.remove(QLatin1Char(' '));
    QCOMPARE(number, expected);
}

void TestPhoneUtils::initReadsTheDialingCode()
{
    // With an empty code the plus is replaced by nothing, hence 385 without a prefix.
    PhoneUtils::internationalDialingCode.clear();
    QString early = QStringLiteral("+385");
    PhoneUtils::FormatNumber(early);
    QCOMPARE(early, QStringLiteral("385"));

    // The settings are empty here, so "00" is the fallback that init() supplies.
    PhoneUtils::init();
    QCOMPARE(PhoneUtils::internationalDialingCode, QStringLiteral("00"));
    SetSettingsValue(QStringLiteral("international_dialing_code"), QStringLiteral("011"));
    // The code is held in a static, so a changed setting counts once init() has run again.
    PhoneUtils::init();
    QString number = QStringLiteral("+385");
    PhoneUtils::FormatNumber(number);
    QCOMPARE(number, QStringLiteral("011385"));
}

void TestPhoneUtils::phoneSettingsFollowTheLoginMode()
{
    g_LoginProfile = QStringLiteral("profiles/work");
    const QString key = QStringLiteral("phone_default_account");

    // Single-account login: the global store.
    PhoneUtils::SetPhoneSetting(key, 1);
    QCOMPARE(GetSettingsValue(key, -1).toInt(), 1);
    // -1 is the default passed in, so it shows that the profile has no such entry.
    QCOMPARE(GetProfileSettingsValue(key, -1).toInt(), -1);
    QCOMPARE(PhoneUtils::GetPhoneSetting(key, -1).toInt(), 1);

    // Multiple login profiles: the current profile.
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    // The global store still holds 1; getting -1 shows that a missing profile entry does not fall
    // back to it.
    QCOMPARE(PhoneUtils::GetPhoneSetting(key, -1).toInt(), -1);
    PhoneUtils::SetPhoneSetting(key, 0);
    QCOMPARE(GetProfileSettingsValue(key, -1).toInt(), 0);
    QCOMPARE(GetSettingsValue(key, -1).toInt(), 1);

    // No profile current: the default, and nothing is stored.
    g_LoginProfile.clear();
    // 7 is stored nowhere, so it can only be the default from the call.
    QCOMPARE(PhoneUtils::GetPhoneSetting(key, 7).toInt(), 7);
    PhoneUtils::SetPhoneSetting(key, 5);
    // With the profile current again, the old 0 and 1 show that the 5 reached neither store.
    g_LoginProfile = QStringLiteral("profiles/work");
    QCOMPARE(PhoneUtils::GetPhoneSetting(key, -1).toInt(), 0);
    QCOMPARE(GetSettingsValue(key, -1).toInt(), 1);
}

void TestPhoneUtils::loadDevices_data()
{
    QTest::addColumn<QVariantList>("devices"); // id, name pairs
    QTest::addColumn<int>("defaultDevice");
    QTest::addColumn<bool>("withIcons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("selected");

    // The ids are given as 1, 0, 21 but listed in ascending order, so the default 21 ends up at
    // index 2.
    QTest::newRow("phones and a call-back number")
        << QVariantList{1, "Deskphone", 0, "Softphone", 21, "+385 (Mobile)"} << 21 << true
        << QStringList{"Softphone", "Deskphone", "+385 (Mobile)"} << 2;
    // Device 1 is the default but is not in the list, so no entry is selected.
    QTest::newRow("default not among them") << QVariantList{0, "Softphone"} << 1 << false
                                            << QStringList{"Softphone"} << -1;
    QTest::newRow("no devices") << QVariantList{} << -1 << false << QStringList{"No devices"} << 0;
}

void TestPhoneUtils::loadDevices()
{
    QFETCH(QVariantList, devices);
    QFETCH(int, defaultDevice);
    QFETCH(bool, withIcons);
    QFETCH(QStringList, texts);
    QFETCH(int, selected);

    Phone phone;
    // Entries are read in twos, id then name; the i + 1 bound keeps the second read inside the
    // list.
    for (int i = 0; i + 1 < devices.size(); i += 2)
        phone.m_devices.insert(devices.at(i).toInt(), devices.at(i + 1).toString());
    phone.m_defaultDevice = defaultDevice;

    QComboBox combo;
    // Must be gone afterwards, which shows that the box is emptied before it is filled.
    combo.addItem(QStringLiteral("stale"));
    PhoneUtils::LoadDevices(&combo, withIcons);
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown << combo.itemText(i);
    QCOMPARE(shown, texts);
    QCOMPARE(combo.currentIndex(), selected);
    if (devices.isEmpty()) {
        // The "No devices" entry carries no id, and it has an icon although its row asks for none.
        QVERIFY(combo.itemData(0).isNull());
        QVERIFY(!combo.itemIcon(0).isNull());
    } else {
        QCOMPARE(combo.itemData(0).toInt(), phone.m_devices.firstKey());
        QCOMPARE(!combo.itemIcon(0).isNull(), withIcons);
    }
    gPhone = nullptr;
}

void TestPhoneUtils::pauseMusicPlayer()
{
    callmodel::FakeMusicPlayer desktop;
    DesktopIntegration::setInstance(&desktop);

    // A player that was playing is paused once and resumed after the call.
    PhoneUtils::PauseMusicPlayer(true);
    // The mark is already set, so the second request sends no command.
    PhoneUtils::PauseMusicPlayer(true);
    QCOMPARE(desktop.commands, QStringList{"pause"});
    QVERIFY(PhoneUtils::bMusicPlayerPaused);
    PhoneUtils::PauseMusicPlayer(false);
    QCOMPARE(desktop.commands, (QStringList{"pause", "play"}));
    QVERIFY(!PhoneUtils::bMusicPlayerPaused);

    // No player paused: nothing to resume.
    desktop.answer = false;
    desktop.commands.clear();
    // The fake now answers false, so no mark is set and the following resume sends no "play".
    PhoneUtils::PauseMusicPlayer(true);
    PhoneUtils::PauseMusicPlayer(false);
    QCOMPARE(desktop.commands, QStringList{"pause"});

    // Switched off while paused: the mark goes, the player stays paused.
    desktop.answer = true;
    desktop.commands.clear();
    PhoneUtils::PauseMusicPlayer(true);
    // Changed between pause and resume on purpose: the resume must still clear the mark, or it
    // would outlast the call.
    SetSettingsValue(QStringLiteral("pause_music_player_during_call"), 0);
    PhoneUtils::PauseMusicPlayer(false);
    QCOMPARE(desktop.commands, QStringList{"pause"});
    QVERIFY(!PhoneUtils::bMusicPlayerPaused);
    PhoneUtils::PauseMusicPlayer(true);
    QCOMPARE(desktop.commands, QStringList{"pause"});
}

TAVELO_TEST_MAIN(TestPhoneUtils)
#include "tst_phoneutils.moc"

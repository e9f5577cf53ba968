/*
 * Drives the phone mode widget through its child controls and compares what it shows with what it
 * leaves in the settings store. A test loads a settings group, or a null one for a new profile,
 * changes boxes, fields or mobile rows as a user would, and then checks validation, saving or the
 * returned phone list. Settings and widget are fresh for every data row. The Polycom configuration
 * function is shared by the whole process, so it is taken out again after each test.
 */
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/qtavelolabel.h"
#include "ui/wizard/phonemodewidget.h"
#include "ui/wizard/polycomsetup.h"

// Qt
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QValidator>

namespace {

const QString kGroup = QStringLiteral("profiles/Office");
// loadValidateSave() deletes exactly these keys before it saves and reads exactly these back, so a
// phone key missing from this list would go unchecked.
const QStringList kPhoneKeys{"softphone_enabled", "deskphone_enabled", "polycom_enabled", "polycom_ip",
                             "phone_default_account"};

/// The phone keys stored in the group, by name (absent keys left out).
QVariantMap storedPhoneKeys(const QString &group)
{
    QVariantMap keys;
    for (const QString &key : kPhoneKeys) {
        // The invalid default tells an absent key from one stored empty: a saved polycom_ip of ""
        // stays in the map, a key never written does not.
        const QVariant value = GetSettingsValue(key, QVariant(), group);
        if (value.isValid())
            keys.insert(key, value.toString());
    }
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every data row. The
// slots ending in _data only fill the table for the slot they are named after.
class TestPhoneModeWidget final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadValidateSave_data();
    void loadValidateSave();
    void noPhoneQuestion_data();
    void noPhoneQuestion();
    void defaultDeviceLinks();
    void polycomPanelAndConfigure();
    void mobileList();
    void mobileRowsValidated_data();
    void mobileRowsValidated();
    void mobileListFromPbxIsBounded();

private:
    // Finds a control by object name and type. findChild() returns null when either does not
    // match, so a control renamed in the widget has to be renamed here too.
    template <typename T>
    T *child(const char *name) const
    {
        return m_widget->findChild<T *>(QString::fromLatin1(name));
    }

    std::unique_ptr<PhoneModeWidget> m_widget;
};

void TestPhoneModeWidget::init()
{
    // The settings are emptied before the widget is built, so that nothing it reads can come from
    // the row before.
    testkit::TestEnvironment::ClearSettings();
    m_widget = std::make_unique<PhoneModeWidget>();
}

void TestPhoneModeWidget::cleanup()
{
    m_widget.reset();
    // polycomPanelAndConfigure() installs a lambda that refers to one of its locals. Taking it out
    // here also covers a test that returned early on a failed check.
    PolycomSetup::Install({});
}

void TestPhoneModeWidget::loadValidateSave_data()
{
    QTest::addColumn<QString>("group");        // "null", "root" or a profile group
    QTest::addColumn<QVariantMap>("stored");   // keys stored in that group (the root for "null")
    QTest::addColumn<bool>("defaultLinks");    // displayDefaultDeviceLabels(true)
    QTest::addColumn<QString>("edit");         // what the user changes before saving
    QTest::addColumn<QString>("loaded");       // "soft desk polycom ip default" after LoadSettings
    QTest::addColumn<QString>("error");        // ValidateSettings' message; empty: passes
    QTest::addColumn<QVariantMap>("saved");    // the phone keys after SaveSettings (when valid)

    // What a save writes when nothing was changed. phone_default_account is not among these,
    // because it is written only while the default device links are shown.
    const QVariantMap defaults{{"softphone_enabled", "1"}, {"deskphone_enabled", "1"}, {"polycom_enabled", "0"},
                               {"polycom_ip", ""}};
    // Completes a row's keys with the defaults, the row's own values winning:
    // with({{"polycom_enabled", "1"}}) gives both phones "1", Polycom "1" and an empty address.
    auto with = [&](QVariantMap keys) {
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            if (!keys.contains(it.key()))
                keys.insert(it.key(), it.value());
        }
        return keys;
    };

    // The zeros lie in the root, yet a null group loads as both phones on with the desk phone as
    // default.
    QTest::newRow("new profile ignores stored keys")
        << "null" << QVariantMap{{"softphone_enabled", 0}, {"deskphone_enabled", 0}} << true << ""
        << "1 1 0 - 1" << "" << with({{"phone_default_account", "1"}});
    QTest::newRow("root with nothing stored") << "root" << QVariantMap() << false << "" << "1 1 0 - 1" << ""
                                              << defaults;
    // No default is stored here. With the desk phone off it falls to the softphone, hence the
    // final 0.
    QTest::newRow("root keys are read")
        << "root" << QVariantMap{{"softphone_enabled", 1}, {"deskphone_enabled", 0}} << false << ""
        << "1 0 0 - 0" << "" << with({{"deskphone_enabled", "0"}});
    QTest::newRow("default softphone without softphone becomes desk phone")
        << kGroup << QVariantMap{{"softphone_enabled", 0}, {"phone_default_account", 0}} << true << ""
        << "0 1 0 - 1" << "" << with({{"softphone_enabled", "0"}, {"phone_default_account", "1"}});
    QTest::newRow("default desk phone without desk phone becomes softphone")
        << kGroup << QVariantMap{{"deskphone_enabled", 0}, {"phone_default_account", 1}} << true << ""
        << "1 0 0 - 0" << "" << with({{"deskphone_enabled", "0"}, {"phone_default_account", "0"}});
    // With neither phone on, the stored default 0 still becomes 1. Validation then asks its
    // question, which the row answers with Yes.
    QTest::newRow("both phones off default to desk phone")
        << kGroup << QVariantMap{{"softphone_enabled", 0}, {"deskphone_enabled", 0}, {"phone_default_account", 0}}
        << true << "answer yes" << "0 0 0 - 1" << ""
        << with({{"softphone_enabled", "0"}, {"deskphone_enabled", "0"}, {"phone_default_account", "1"}});
    // Loading drops the Polycom values here: the box shows off and the address empty, and both are
    // saved that way.
    QTest::newRow("polycom address of a switched-off desk phone is dropped")
        << kGroup << QVariantMap{{"deskphone_enabled", 0}, {"polycom_enabled", 1}, {"polycom_ip", "10.0.0.9"}}
        << false << "" << "1 0 0 - 0" << "" << with({{"deskphone_enabled", "0"}});
    // Loading keeps the blanks, so the expected text has two spaces on each side of the address:
    // the separator and the stored blank. The trimming is done by the save.
    QTest::newRow("polycom address stored trimmed")
        << kGroup << QVariantMap{{"polycom_enabled", 1}, {"polycom_ip", " 10.0.0.5 "}} << false << ""
        << "1 1 1  10.0.0.5  1" << "" << with({{"polycom_enabled", "1"}, {"polycom_ip", "10.0.0.5"}});
    // The saved column is left empty because the test returns before comparing it when validation
    // fails.
    QTest::newRow("polycom without address fails")
        << kGroup << QVariantMap{{"polycom_enabled", 1}, {"polycom_ip", ""}} << false << "address blanks"
        << "1 1 1 - 1" << "Please specify Polycom IP address and configure the phone." << QVariantMap();
    // Unlike a desk phone that was already off at loading, one unchecked by the user keeps its
    // Polycom address: polycom_enabled is saved as 0, polycom_ip as 10.0.0.5.
    QTest::newRow("unchecked desk phone saves polycom off")
        << kGroup << QVariantMap{{"polycom_enabled", 1}, {"polycom_ip", "10.0.0.5"}} << false << "uncheck desk"
        << "1 1 1 10.0.0.5 1" << "" << with({{"deskphone_enabled", "0"}, {"polycom_ip", "10.0.0.5"}});
    QTest::newRow("the user turns polycom on")
        << kGroup << QVariantMap() << false << "polycom 192.168.1.20" << "1 1 0 - 1" << ""
        << with({{"polycom_enabled", "1"}, {"polycom_ip", "192.168.1.20"}});
    // The stored 0 is loaded, but the links are hidden, so the save must not write
    // phone_default_account at all.
    QTest::newRow("default device written only where the links show")
        << kGroup << QVariantMap{{"phone_default_account", 0}} << false << "" << "1 1 0 - 0" << "" << defaults;
}

// Runs one row: store the keys, load, compare the state, apply the edit, delete the keys,
// validate, save and compare what was written.
void TestPhoneModeWidget::loadValidateSave()
{
    QFETCH(QString, group);
    QFETCH(QVariantMap, stored);
    QFETCH(bool, defaultLinks);
    QFETCH(QString, edit);
    QFETCH(QString, loaded);
    QFETCH(QString, error);
    QFETCH(QVariantMap, saved);

    // "null" and "root" both keep their keys in the root and differ only in what LoadSettings() is
    // given: a null string means a new profile, so the root needs RootGroup() as a marker of its
    // own.
    const QString settingsGroup = group == QLatin1String("null") || group == QLatin1String("root") ? QString() : group;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        SetSettingsValue(it.key(), it.value(), settingsGroup);
    m_widget->displayDefaultDeviceLabels(defaultLinks);
    m_widget->LoadSettings(group == QLatin1String("null")   ? QString()
                           : group == QLatin1String("root") ? PhoneModeWidget::RootGroup()
                                                            : group);

    auto *soft = child<QCheckBox>("chkSoftphone");
    auto *desk = child<QCheckBox>("chkDeskphone");
    auto *polycom = child<QCheckBox>("chkPolycom");
    auto *ip = child<QLineEdit>("txtIP");
    // The default device shows as the tick on its link.
    const int defaultDevice = child<QLabel>("lblDefaultSoftphone")->toolTip() == QLatin1String("Default phone") ? 0 : 1;
    // One string holds all five values, so a failed comparison prints the whole state. "1 1 0 - 1"
    // reads: both phones on, Polycom off, no address, desk phone as default.
    const QString state = QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(int(soft->isChecked()))
                              .arg(int(desk->isChecked()))
                              .arg(int(polycom->isChecked()))
                              .arg(ip->text().isEmpty() ? QStringLiteral("-") : ip->text())
                              .arg(defaultDevice);
    QCOMPARE(state, loaded);

    if (edit == QLatin1String("uncheck desk")) {
        desk->setChecked(false);
        // Any one of the three is enough: the Polycom box disabled, the box unchecked, or the
        // address field disabled.
        QVERIFY(!polycom->isEnabled() || !polycom->isChecked() || !ip->isEnabled());
    } else if (edit.startsWith(QLatin1String("polycom "))) {
        polycom->setChecked(true);
        QVERIFY(ip->isEnabled());
        ip->setText(edit.mid(8));
    } else if (edit == QLatin1String("address blanks")) {
        // Blanks rather than an empty text: validation has to treat an address of spaces as
        // missing.
        ip->setText(QStringLiteral("   "));
    }
    // The driver has to be ready before ValidateSettings(), which does not return until its
    // question box is answered.
    testkit::MessageBoxDriver boxes;
    if (edit == QLatin1String("answer yes"))
        boxes.pressAlways(QStringLiteral("Yes"));

    // Without this, keys stored at the start would look as if SaveSettings() had written them, and
    // a key it leaves out could not be noticed.
    for (const QString &key : kPhoneKeys)
        RemoveSettingsKey(key, settingsGroup);
    QString text;
    const bool valid = m_widget->ValidateSettings(&text);
    // Comparing the text first makes a failure print the message. A passing row expects it to stay
    // empty.
    QCOMPARE(text, error);
    QCOMPARE(valid, error.isEmpty());
    if (!valid) {
        // The user is put at the address.
        QVERIFY(child<QWidget>("widgetPolycom")->isVisibleTo(m_widget.get()));
        // Tab 0 holds the phone boxes, tab 1 the mobile list.
        QCOMPARE(child<QTabWidget>("tabWidget")->currentIndex(), 0);
        // A host that saves all the same stores no Polycom phone without an address.
        m_widget->SaveSettings(settingsGroup);
        QCOMPARE(GetSettingsValue(QStringLiteral("polycom_enabled"), QVariant(), settingsGroup).toString(),
                 QStringLiteral("0"));
        return;
    }
    m_widget->SaveSettings(settingsGroup);
    QCOMPARE(storedPhoneKeys(settingsGroup), saved);
}

void TestPhoneModeWidget::noPhoneQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("valid");
    QTest::newRow("yes goes on") << "Yes" << true;
    QTest::newRow("no stays") << "No" << false;
}

// With both phones off, ValidateSettings() asks in a box, and the answer becomes its result.
void TestPhoneModeWidget::noPhoneQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, valid);
    m_widget->LoadSettings(QString());
    child<QCheckBox>("chkSoftphone")->setChecked(false);
    child<QCheckBox>("chkDeskphone")->setChecked(false);
    // Starting on the other tab makes the outcome visible: Yes leaves tab 1 in front, No brings
    // back tab 0 with the phone boxes.
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(answer);
    // Even with an error string the question is a box.
    QString text;
    QCOMPARE(m_widget->ValidateSettings(&text), valid);
    QCOMPARE(boxes.texts(), QStringList{"You have not selected any phone. You will not be able to place or receive "
                                        "any calls from Vantory. Do you still want to continue?"});
    QCOMPARE(boxes.titles(), QStringList{"Vantory"});
    // A No fails validation without any error text, so a caller has to go by the return value.
    QVERIFY(text.isEmpty());
    QCOMPARE(child<QTabWidget>("tabWidget")->currentIndex(), valid ? 1 : 0);
}

void TestPhoneModeWidget::defaultDeviceLinks()
{
    m_widget->displayDefaultDeviceLabels(true);
    m_widget->LoadSettings(QString());
    auto *softLink = child<QTaveloLabel>("lblDefaultSoftphone");
    auto *deskLink = child<QTaveloLabel>("lblDefaultDeskphone");
    QCOMPARE(deskLink->toolTip(), QStringLiteral("Default phone"));
    QCOMPARE(softLink->text(), QStringLiteral("Set as default"));
    QTest::mouseClick(softLink, Qt::LeftButton);
    QCOMPARE(softLink->toolTip(), QStringLiteral("Default phone"));
    QCOMPARE(deskLink->toolTip(), QStringLiteral("Make default phone"));
    // A link follows its phone's box; a default on a phone turned off is saved on the other one.
    child<QCheckBox>("chkSoftphone")->setChecked(false);
    QVERIFY(!softLink->isEnabled());
    // The softphone is still the chosen default, but it is off, so 1 is written for the desk
    // phone.
    m_widget->SaveSettings(kGroup);
    QCOMPARE(GetSettingsValue("phone_default_account", QVariant(), kGroup).toInt(), 1);
    // The save above did not change the choice held by the widget: with the softphone back on, the
    // next save writes 0 again.
    child<QCheckBox>("chkSoftphone")->setChecked(true);
    m_widget->SaveSettings(kGroup);
    QCOMPARE(GetSettingsValue("phone_default_account", QVariant(), kGroup).toInt(), 0);
}

void TestPhoneModeWidget::polycomPanelAndConfigure()
{
    m_widget->LoadSettings(QString());
    auto *panel = child<QWidget>("widgetPolycom");
    auto *link = child<QTaveloLabel>("lblDeskphoneSettings");
    // The spy is connected before the click, and opening the panel must announce the new size
    // exactly once.
    QSignalSpy resized(m_widget.get(), &PhoneModeWidget::sizeChanged);
    // The widget itself is never shown here, so isVisible() would be false throughout.
    // isVisibleTo() tells whether the panel would show along with it.
    QVERIFY(!panel->isVisibleTo(m_widget.get()));
    QTest::mouseClick(link, Qt::LeftButton);
    QVERIFY(panel->isVisibleTo(m_widget.get()));
    QCOMPARE(link->text(), QStringLiteral("Hide settings"));
    QCOMPARE(resized.count(), 1);

    // Configure runs the installed configuration with the trimmed address and takes the one it ends with.
    child<QCheckBox>("chkPolycom")->setChecked(true);
    child<QLineEdit>("txtIP")->setText(QStringLiteral(" 10.1.1.1 "));
    QString asked;
    PolycomSetup::Install([&asked](const QString &address, QWidget *) {
        asked = address;
        return QStringLiteral("10.1.1.2");
    });
    QTest::mouseClick(child<QPushButton>("BtnConfigure"), Qt::LeftButton);
    QCOMPARE(asked, QStringLiteral("10.1.1.1"));
    QCOMPARE(child<QLineEdit>("txtIP")->text(), QStringLiteral("10.1.1.2"));

    // Turning the desk phone off closes the panel.
    child<QCheckBox>("chkDeskphone")->setChecked(false);
    QVERIFY(!panel->isVisibleTo(m_widget.get()));
    QVERIFY(!child<QPushButton>("BtnConfigure")->isEnabled());
    QCOMPARE(link->text(), QStringLiteral("Change settings"));
}

void TestPhoneModeWidget::mobileList()
{
    m_widget->LoadSettings(QString());
    auto *tree = child<QTreeWidget>("treeMobile");
    auto *mobile = child<QWidget>("widgetMobile");
    // Until a list arrives from the PBX the mobile area is disabled and a label shows in its
    // place.
    QVERIFY(!mobile->isEnabled());
    QVERIFY(!child<QLabel>("lblMobile")->isHidden());
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    QVERIFY(mobile->isVisibleTo(m_widget.get()));

    // Each phone is a map with a single entry, number to label. The outer list carries the order.
    const QVariantList pbx{QVariantMap{{"38591555", "Mobile"}}, QVariantMap{{"38592666", "Private"}}};
    m_widget->SetMobilePhones(pbx);
    QVERIFY(mobile->isEnabled());
    QVERIFY(child<QLabel>("lblMobile")->isHidden());
    QCOMPARE(tree->topLevelItemCount(), 2);
    // Starts as the opposite of what is expected, so that the check fails if GetMobilePhones()
    // leaves it alone.
    bool changed = true;
    QCOMPARE(m_widget->GetMobilePhones(changed), pbx);
    QVERIFY(!changed);

    // Moving a row is a change; moving it back is none.
    QVERIFY(!child<QToolButton>("btnUpMobile")->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(1));
    QVERIFY(child<QToolButton>("btnUpMobile")->isEnabled());
    child<QToolButton>("btnUpMobile")->click();
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("38592666"));
    m_widget->GetMobilePhones(changed);
    QVERIFY(changed);
    // This works only because the moved row stays the current one. The change is judged against
    // the list last set, not by whether a button was pressed.
    child<QToolButton>("btnDownMobile")->click();
    QCOMPARE(m_widget->GetMobilePhones(changed), pbx);
    QVERIFY(!changed);

    // A new row is edited in its number column, which takes digits only.
    child<QToolButton>("btnAddMobile")->click();
    QCOMPARE(tree->topLevelItemCount(), 3);
    // The in-place editor is a child of the tree for as long as the cell is being edited.
    auto *editor = tree->findChild<QLineEdit *>();
    QVERIFY(editor);
    QVERIFY(editor->validator());
    // validate() takes its text and position by reference, hence the variables. A letter must be
    // Invalid, not merely Intermediate, so that it cannot be typed.
    QString typed = QStringLiteral("12a");
    int position = 0;
    QCOMPARE(editor->validator()->validate(typed, position), QValidator::Invalid);
    typed = QStringLiteral("0912345");
    QCOMPARE(editor->validator()->validate(typed, position), QValidator::Acceptable);
    editor->setText(typed);
    tree->topLevelItem(2)->setText(1, QStringLiteral(" Work "));
    // Leaving the row closes the editor and writes its text into the item; before that the number
    // is only in the editor.
    tree->setCurrentItem(nullptr);
    const QVariantList edited = m_widget->GetMobilePhones(changed);
    QVERIFY(changed);
    QCOMPARE(edited.last(), QVariant(QVariantMap{{"0912345", "Work"}}));

    // Remove takes the selected row.
    tree->setCurrentItem(tree->topLevelItem(0));
    child<QToolButton>("btnRemoveMobile")->click();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("38592666"));
}

// A row counts as an error only when one half is filled in. Blanks count as empty.
void TestPhoneModeWidget::mobileRowsValidated_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("valid");
    QTest::newRow("both blank is ignored") << " " << "  " << true;
    QTest::newRow("number without label") << "0911" << " " << false;
    QTest::newRow("label without number") << "" << "Home" << false;
    QTest::newRow("complete") << "0911" << "Home" << true;
}

void TestPhoneModeWidget::mobileRowsValidated()
{
    QFETCH(QString, number);
    QFETCH(QString, label);
    QFETCH(bool, valid);
    m_widget->LoadSettings(QString());
    // Even an empty list makes the area usable, and it must come first: click() does nothing on a
    // disabled button.
    m_widget->SetMobilePhones({});
    child<QToolButton>("btnAddMobile")->click();
    auto *tree = child<QTreeWidget>("treeMobile");
    // Closes the editor opened by Add, so that it cannot write its own text over the cells set
    // next.
    tree->setCurrentItem(nullptr);
    tree->topLevelItem(0)->setText(0, number);
    tree->topLevelItem(0)->setText(1, label);
    QString text;
    QCOMPARE(m_widget->ValidateSettings(&text), valid);
    QCOMPARE(text, valid ? QString() : QStringLiteral("Mobile phone and it's label cannot be empty."));
    QCOMPARE(child<QTabWidget>("tabWidget")->currentIndex(), valid ? 0 : 1);
    bool changed = false;
    // Only the complete row is returned. The all-blank row passes validation and is still left out
    // of the list.
    QCOMPARE(m_widget->GetMobilePhones(changed).size(), valid && !number.trimmed().isEmpty() ? 1 : 0);
}

void TestPhoneModeWidget::mobileListFromPbxIsBounded()
{
    // Entries that are no numbers are left out; a long list shows its first
    // entries and is not reported as changed by being cut.
    QVariantList pbx{QVariant(QStringLiteral("junk")), QVariantMap()};
    // Fifty numbers over the limit, starting at 1000, follow the two unusable entries, which must
    // not use up places in the list.
    for (int i = 0; i < PhoneModeWidget::kMaxMobilePhones + 50; ++i)
        pbx.append(QVariantMap{{QString::number(1000 + i), QStringLiteral("M")}});
    m_widget->LoadSettings(QString());
    m_widget->SetMobilePhones(pbx);
    QCOMPARE(child<QTreeWidget>("treeMobile")->topLevelItemCount(), PhoneModeWidget::kMaxMobilePhones);
    bool changed = true;
    QCOMPARE(m_widget->GetMobilePhones(changed).size(), PhoneModeWidget::kMaxMobilePhones);
    QVERIFY(!changed);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
TAVELO_TEST_MAIN(TestPhoneModeWidget)
#include "tst_phonemodewidget.moc"

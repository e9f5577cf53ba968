// The Preferences window's Phone page without a running softphone: which
// tabs it has, the General and Advanced tabs' keys, the audio devices of the
// system, the dialing rules (and what the dialler makes of them), the speed
// dials with their dialog, and the headset integrations started and stopped
// from their boxes.

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/base/msgbox.h"
#include "core/phone/phoneutils.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/preferences/pagetesthelpers.h"
#include "ui/preferences/audiodevicestab.h"
#include "ui/preferences/codeclist.h"
#include "ui/preferences/codecstab.h"
#include "ui/preferences/dialingrulestab.h"
#include "ui/preferences/headsetstab.h"
#include "ui/preferences/phonepage.h"
#include "ui/preferences/qspeeddialtreeitem.h"
#include "ui/preferences/speeddialitemdialog.h"
#include "ui/preferences/speeddialtab.h"

// Qt
#include <QAudioDeviceInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

using pagetest::Child;
using pagetest::Rows;
using pagetest::Stored;
using pagetest::TabNames;

namespace {

// Entries come back in their stored form and order, such as "7&&&5550107", while the tree shows
// them trimmed and sorted by code. A key that was not stored gives an empty list. The value is
// read under the current login profile, so g_LoginProfile has to be set before.
QStringList SpeedDials()
{
    return GetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList()).toStringList();
}

/// The headset channel's lines that hold the text.
int HeadsetLines(const QString &text)
{
    // The filter matches parts of lines and is case-sensitive, so "Using port: 41083" also counts
    // the longer line "Starting Sennheiser module. Using port: 41083". The count runs from the
    // start of the current test, because init() makes a new log.
    return DiagnosticLog::instance()->Entries(DiagnosticLog::ChannelHeadsets).filter(text).size();
}

/// Runs a speed-dial dialog that the action opens: fills it and presses OK
/// (or Cancel); the message OK shows, if any, is answered and returned. A
/// refused entry leaves the dialog open: it is closed after its message.
QStringList RunSpeedDialDialog(const std::function<void()> &open, const QString &code, const QString &number,
                               bool cancel = false)
{
    // The driver and the arguments are captured by reference below. That holds because open()
    // returns only after the dialog has closed, while all of them are still in scope.
    testkit::MessageBoxDriver boxes;
    // Registered before open() is called: the click that opens the dialog blocks in its modal
    // loop, so the filling has to be done from inside that loop.
    testkit::OnNextModal<SpeedDialItemDialog>([&](SpeedDialItemDialog *dialog) {
        // A null string leaves what the dialog filled in itself, while an empty one that is not
        // null is typed. The refusal rows pass "" for the code and so do clear the field.
        if (!code.isNull())
            dialog->codes()->setEditText(code);
        if (!number.isNull())
            dialog->phone()->setText(number);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (cancel) {
            // Cancel returns before the driver is armed, as no message is expected on this path.
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        // Armed only now: the dialog's own OK is no message's.
        boxes.pressOnce(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Ok)->click();
        // An accepted entry shows no message, so the armed press is still waiting. Taking it back
        // keeps it from answering a later box.
        boxes.disarm();
        if (dialog->isVisible())
            dialog->reject();
    });
    // Comes back once the dialog is closed, by its own OK or by the reject() above. The texts are
    // complete only then.
    open();
    return boxes.texts();
}

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, if there is one. init() and cleanup() run around each data row too, so a row starts from
// empty settings, a new log and new integrations. Most tests store settings, build a PhonePage,
// act on its widgets by object name, call the Save methods that OK stands for, and read the
// settings back. Login state, profile and edition are process-wide and must be set before the page
// is built, since its tabs and boxes are chosen then.
class TestPhonePage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsFollowTheLogin_data();
    void tabsFollowTheLogin();
    void generalTabRoundTrip();
    void phonesGroupNeedsAProfile_data();
    void phonesGroupNeedsAProfile();
    void systemAudioDevices();
    void sipNetworkKeys();
    void encryption_data();
    void encryption();
    void dialingRulesRoundTrip();
    void dialingRulesReachTheDialler_data();
    void dialingRulesReachTheDialler();
    void speedDialSortAndRows();
    void speedDialAddEditRemove();
    void speedDialDialogRefusals_data();
    void speedDialDialogRefusals();
    void speedDialAllCodesTaken();
    void speedDialEditKeepsItsCode();
    void codecRows_data();
    void codecRows();
    void codecListMovesAndKeepsOneChecked();
    void headsetBoxesStartAndStop();
    void headsetLabelsFollowTheIntegrations();
    void sennheiserPortAtOk();

private:
    // Declared first and therefore destroyed last: the log outlives the integrations, in the same
    // order that cleanup() follows.
    std::unique_ptr<DiagnosticLog> m_log;
    // New objects for each test, so a device name that one test writes into an integration does
    // not show up in the labels of the next.
    std::unique_ptr<JabraIntegration> m_jabra;
    std::unique_ptr<PlantronicsIntegration> m_plantronics;
    std::unique_ptr<SennheiserIntegration> m_sennheiser;
};

void TestPhonePage::initTestCase()
{
    // A process-wide value that init() and cleanup() leave alone, so setting it once is enough for
    // the whole run.
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
}

void TestPhonePage::init()
{
    // The store is emptied before the log and the integrations are made, so nothing left by the
    // previous test can reach them.
    testkit::TestEnvironment::ClearSettings();
    SetLoggedIn(false);
    g_LoginProfile.clear();
    // A new log starts without lines, which lets the tests compare HeadsetLines() with fixed
    // counts such as 0 or 1.
    m_log = std::make_unique<DiagnosticLog>();
    m_jabra = std::make_unique<JabraIntegration>();
    m_plantronics = std::make_unique<PlantronicsIntegration>();
    m_sennheiser = std::make_unique<SennheiserIntegration>();
}

void TestPhonePage::cleanup()
{
    // The reverse of the order in init(). The log goes last so that it still exists while the
    // integrations are destroyed.
    m_sennheiser.reset();
    m_plantronics.reset();
    m_jabra.reset();
    // The globals are cleared once the objects are gone, so nothing can follow them to a destroyed
    // integration before the next init().
    g_pJabra = nullptr;
    g_pPlantronics = nullptr;
    g_pSennheiser = nullptr;
    m_log.reset();
    SetLoggedIn(false);
    g_LoginProfile.clear();
    // phonesGroupNeedsAProfile() changes the edition. It is put back here and not in the test,
    // because a failed check returns from the test function at once while cleanup() still runs.
    gEdition = EditionOffice;
}

void TestPhonePage::tabsFollowTheLogin_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QStringList>("tabs");
    // Without a login the speed-dial tab is left out, and the remaining tabs keep their order.
    QTest::newRow("logged out") << false
                                << QStringList{"tabGeneralSoftphone", "tabAudioDevices", "tabDialingRules", "tab_6"};
    // Logged in with the softphone stopped (desk-phone mode): no codec list.
    QTest::newRow("logged in") << true
                               << QStringList{"tabGeneralSoftphone", "tabAudioDevices", "tabDialingRules",
                                              "tabSpeedDial", "tab_6"};
}

void TestPhonePage::tabsFollowTheLogin()
{
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, tabs);
    // Has to come before the page is built: speedDialTab() is null on a page built while logged
    // out.
    SetLoggedIn(loggedIn);
    // A known list is stored first so that a SaveCodecs() that wrote something would be noticed at
    // the end.
    SetSettingsValue(QStringLiteral("codecs_new"), QStringList{"G722"});
    PhonePage page;
    QCOMPARE(TabNames(page.tabs()), tabs);
    QCOMPARE(page.tabs()->currentIndex(), 0);
    // Callers of speedDialTab() and codecsTab() have to expect null, as neither tab is there in
    // every state.
    QCOMPARE(page.speedDialTab() != nullptr, loggedIn);
    QVERIFY(!page.codecsTab());
    // The headset integrations sit on the audio-device tab.
    QVERIFY(page.audioDevicesTab()->isAncestorOf(Child<QTabWidget>(&page, "tabIntegrations")));
    // Without the tab OK leaves the stored codecs alone.
    page.SaveCodecs();
    QCOMPARE(Stored("codecs_new").toStringList(), QStringList{"G722"});
}

void TestPhonePage::generalTabRoundTrip()
{
    {
        // The page lives in its own block, so the checks after it read the settings and not a
        // widget, and the next page is built from what was stored.
        PhonePage page;
        QCOMPARE(Child<QCheckBox>(&page, "chkStopMusicPlayer")->text(), QStringLiteral("Pause iTunes during the call"));
        // Nothing is stored yet, so these are the defaults: three ticked boxes and a ring volume
        // of 80.
        for (const char *box : {"chkStopMusicPlayer", "chkConfirmNumberFromBrowser", "chkCallWaiting"})
            QVERIFY2(Child<QCheckBox>(&page, box)->isChecked(), box);
        QCOMPARE(Child<QSlider>(&page, "hsliderRingVolume")->value(), 80);
        // isHidden() is asked and not isVisible(): the page itself is never shown, so isVisible()
        // would be false for each widget on it.
        for (const char *hidden : {"chkAutoClosePhoneDialog", "lblSIPDynamicMeetme", "cboSoftphoneDynamicConferencing"})
            QVERIFY2(Child<QWidget>(&page, hidden)->isHidden(), hidden);
        Child<QCheckBox>(&page, "chkStopMusicPlayer")->setChecked(false);
        Child<QCheckBox>(&page, "chkCallWaiting")->setChecked(false);
        Child<QSlider>(&page, "hsliderRingVolume")->setValue(35);
        // The group's keys are written by four separate methods. Changing a widget alone does not
        // stand for storing it.
        page.SaveConfirmAndCallWaiting();
        page.SavePauseMusicPlayer();
        page.SaveSystemMeetme();
        page.SaveRingVolume();
    }
    QCOMPARE(Stored("pause_music_player_during_call").toInt(), 0);
    // This box was not touched, so its default of on is written out as 1.
    QCOMPARE(Stored("confirm_number_from_browser").toInt(), 1);
    QCOMPARE(Stored("softphone_call_waiting").toInt(), 0);
    // No stored value and no change by the test: the 1 is the default that SaveSystemMeetme()
    // writes back.
    QCOMPARE(Stored("use_system_meetme").toInt(), 1);
    QCOMPARE(Stored("sip_ring_volume").toInt(), 35);

    // Out-of-range values come back clamped; any non-zero meetme value as 1, zero as 0.
    SetSettingsValue(QStringLiteral("sip_ring_volume"), 150);
    // 7 stands for any value other than 0 and 1. It is stored back as 1, while the volume of 150
    // comes back as 100.
    SetSettingsValue(QStringLiteral("use_system_meetme"), 7);
    {
        PhonePage page;
        // The 0 stored by the first page is read back here, which closes the round trip for a box
        // that is on by default.
        QVERIFY(!Child<QCheckBox>(&page, "chkCallWaiting")->isChecked());
        page.SaveSystemMeetme();
        page.SaveRingVolume();
    }
    QCOMPARE(Stored("use_system_meetme").toInt(), 1);
    QCOMPARE(Stored("sip_ring_volume").toInt(), 100);
    // A stored 0 has to stay apart from a key that is not there, since the missing key was written
    // as 1 above.
    SetSettingsValue(QStringLiteral("use_system_meetme"), 0);
    PhonePage page;
    page.SaveSystemMeetme();
    QCOMPARE(Stored("use_system_meetme").toInt(), 0);
}

void TestPhonePage::phonesGroupNeedsAProfile_data()
{
    QTest::addColumn<int>("multipleProfiles");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("shown");
    QTest::newRow("single account, logged out") << 0 << false << true;
    // The only row that hides the group: profiles are in use, but no one is logged in and so no
    // profile is chosen. With a single account the login does not matter.
    QTest::newRow("profiles, logged out") << 1 << false << false;
    QTest::newRow("profiles, logged in") << 1 << true << true;
}

void TestPhonePage::phonesGroupNeedsAProfile()
{
    QFETCH(int, multipleProfiles);
    QFETCH(bool, loggedIn);
    QFETCH(bool, shown);
    // Login profiles are for the roles other than the standard user.
    gEdition = EditionAgent;
    // Edition, profile setting and login are all in place before the page is built, because the
    // group's visibility is read right after construction.
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), multipleProfiles);
    SetLoggedIn(loggedIn);
    PhonePage page;
    QCOMPARE(!Child<QGroupBox>(&page, "groupBoxPhoneMode")->isHidden(), shown);
    QCOMPARE(Child<QPushButton>(&page, "btnPhoneMode")->text(), QStringLiteral("My Phones..."));
}

void TestPhonePage::systemAudioDevices()
{
    // With the softphone stopped the lists are the system's, and a stored
    // name that is not among them leaves the first entry showing.
    SetSettingsValue(QStringLiteral("sound_input_device"), QStringLiteral("Unplugged headset"));
    PhonePage page;
    auto *input = Child<QComboBox>(&page, "cboSoundInput");
    auto *output = Child<QComboBox>(&page, "cboSoundOutput");
    auto *ring = Child<QComboBox>(&page, "cboRingDevice");
    QStringList inputs;
    // The expected names come from the same Qt call at run time, so the test holds on a machine
    // with many devices as well as on one with none.
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
        inputs << device.deviceName();
    QStringList outputs;
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
        outputs << device.deviceName();
    QStringList shownInputs;
    for (int i = 0; i < input->count(); ++i)
        shownInputs << input->itemText(i);
    QStringList shownOutputs;
    QStringList shownRings;
    for (int i = 0; i < output->count(); ++i)
        shownOutputs << output->itemText(i);
    for (int i = 0; i < ring->count(); ++i)
        shownRings << ring->itemText(i);
    QCOMPARE(shownInputs, inputs);
    QCOMPARE(shownOutputs, outputs);
    // The ringing device is picked from the output devices, so both boxes show the same list.
    QCOMPARE(shownRings, outputs);
    // A combo box without entries has the index -1, which is the case on a machine without a
    // microphone.
    QCOMPARE(input->currentIndex(), input->count() ? 0 : -1);
    QVERIFY(Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());

    // A pick is stored at once (the softphone takes it when it starts); an
    // empty entry is no choice.
    input->addItem(QStringLiteral("USB Headset"));
    // These entries are not devices of the system. They give the picks below something to name on
    // any machine, and the refresh further down has to drop them again.
    ring->addItem(QStringLiteral("Speakers"));
    // textActivated is sent by hand because Qt emits it only when the user picks an entry, not
    // when the index is set from code.
    emit input->textActivated(QString());
    QCOMPARE(Stored("sound_input_device").toString(), QStringLiteral("Unplugged headset"));
    emit input->textActivated(QStringLiteral("USB Headset"));
    QCOMPARE(Stored("sound_input_device").toString(), QStringLiteral("USB Headset"));
    // The note about a changed device appears with the pick. A refresh hides it again, as checked
    // below.
    QVERIFY(!Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());
    emit ring->textActivated(QStringLiteral("Speakers"));
    QCOMPARE(Stored("sound_ringtone_device").toString(), QStringLiteral("Speakers"));
    // Refreshing with the softphone stopped re-reads the system's lists only.
    Child<QPushButton>(&page, "btnRefreshAudioDevices")->click();
    // The count is back to that of the system's devices, so the added "USB Headset" is gone and
    // the list was really filled anew.
    QCOMPARE(input->count(), inputs.size());
    QVERIFY(Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());
    // The refresh changes the list only: the stored name stays even though the list no longer has
    // it.
    QCOMPARE(Stored("sound_input_device").toString(), QStringLiteral("USB Headset"));
}

void TestPhonePage::sipNetworkKeys()
{
    // Neither 0 nor 1, to show that this key is compared with 1, unlike the headset support keys,
    // where any non-zero value ticks the box.
    SetSettingsValue(QStringLiteral("sip_keep_alive"), 2);
    {
        PhonePage page;
        // With nothing stored the register interval shows 300, while the port field stays empty.
        QCOMPARE(Child<QLineEdit>(&page, "txtSIPRegisterTimeout")->text(), QStringLiteral("300"));
        QCOMPARE(Child<QLineEdit>(&page, "txtSIPLocalPort")->text(), QString());
        // Only 1 counts as on.
        QVERIFY(!Child<QCheckBox>(&page, "chkKeepAlives")->isChecked());
        QVERIFY(Child<QCheckBox>(&page, "chkQos")->isChecked());
        QVERIFY(Child<QCheckBox>(&page, "chkICE")->isHidden());
        // The blanks are typed on purpose: they have to be found again in the stored text below.
        Child<QLineEdit>(&page, "txtSIPLocalPort")->setText(QStringLiteral(" 5070 "));
        Child<QLineEdit>(&page, "txtSIPRegisterTimeout")->setText(QStringLiteral("120"));
        Child<QCheckBox>(&page, "chkQos")->setChecked(false);
        page.SaveSipPorts();
        page.SaveSipNetwork();
    }
    // Stored as typed: the softphone reads the port's number at its start.
    QCOMPARE(Stored("sip_local_port").toString(), QStringLiteral(" 5070 "));
    QCOMPARE(Stored("sip_register_interval").toString(), QStringLiteral("120"));
    // The 2 was shown as an unticked box and is saved as such, so opening the page and pressing OK
    // turns it into 0.
    QCOMPARE(Stored("sip_keep_alive").toInt(), 0);
    QCOMPARE(Stored("sip_qos").toInt(), 0);
}

void TestPhonePage::encryption_data()
{
    QTest::addColumn<bool>("loggedIn");
    // A QVariant and not an int, because an invalid one stands for a key that is not stored at
    // all. That differs from a stored 0.
    QTest::addColumn<QVariant>("storedServer");
    QTest::addColumn<QVariant>("storedOwn");
    QTest::addColumn<bool>("serverChecked");
    QTest::addColumn<bool>("ownChecked");
    QTest::addColumn<bool>("ownEnabled");
    QTest::addColumn<bool>("untickServer");
    QTest::addColumn<QVariant>("writtenServer");
    QTest::addColumn<QVariant>("writtenOwn");
    // Logged out: both locked, nothing written.
    QTest::newRow("logged out") << false << QVariant(0) << QVariant(1) << true << false << false << false
                                << QVariant(0) << QVariant(1);
    // The PBX's choice (off in the simulator-free session) shows in place of the own one.
    QTest::newRow("server's choice") << true << QVariant() << QVariant(1) << true << false << false << false
                                     << QVariant(1) << QVariant(1);
    // With the server key at 0 the stored own value of 1 is shown, the box can be changed, and
    // both values are written back as they were.
    QTest::newRow("own choice") << true << QVariant(0) << QVariant(1) << false << true << true << false
                                << QVariant(0) << QVariant(1);
    // Unticking the server box: the own box decides and is written.
    QTest::newRow("switch to own, unchecked") << true << QVariant() << QVariant(1) << true << false << false << true
                                              << QVariant(0) << QVariant(0);
}

void TestPhonePage::encryption()
{
    QFETCH(bool, loggedIn);
    QFETCH(QVariant, storedServer);
    QFETCH(QVariant, storedOwn);
    QFETCH(bool, serverChecked);
    QFETCH(bool, ownChecked);
    QFETCH(bool, ownEnabled);
    QFETCH(bool, untickServer);
    QFETCH(QVariant, writtenServer);
    QFETCH(QVariant, writtenOwn);
    // Both encryption keys are stored per profile, so the profile has to be set before they are
    // written.
    g_LoginProfile = QStringLiteral("profiles/test");
    // For an invalid value the key is left out. The server box then shows its default, which is
    // ticked.
    if (storedServer.isValid())
        SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), storedServer);
    SetProfileSettingsValue(QStringLiteral("sip_encryption"), storedOwn);
    SetLoggedIn(loggedIn);
    PhonePage page;
    auto *server = Child<QCheckBox>(&page, "chkServerSIPEncryption");
    auto *own = Child<QCheckBox>(&page, "chkSIPEncryption");
    QCOMPARE(server->isChecked(), serverChecked);
    // The server box can be changed whenever someone is logged in. The own box needs the server
    // box unticked as well.
    QCOMPARE(server->isEnabled(), loggedIn);
    QCOMPARE(own->isChecked(), ownChecked);
    QCOMPARE(own->isEnabled(), ownEnabled);
    // Exactly one of the two notes is up: the first while logged out, the second while logged in.
    QCOMPARE(Child<QLabel>(&page, "lblEncryptionNote")->isHidden(), loggedIn);
    QCOMPARE(Child<QLabel>(&page, "lblNoteSIPAdvanced")->isHidden(), !loggedIn);
    // Traced for "switch to own, unchecked": own is stored as 1, but under the ticked server box
    // it shows unticked. Unticking the server box enables it without bringing the 1 back, so the
    // save writes 0 for both keys. In the row "server's choice" the server box stays ticked and
    // the stored own 1 is kept.
    if (untickServer) {
        server->setChecked(false);
        QVERIFY(own->isEnabled());
    }
    page.SaveSipNetwork();
    // A missing key reads as 1, the same default the page shows with a ticked box.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 1), writtenServer);
    // Compared as numbers, so the type in which the settings keep the value does not matter.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("sip_encryption")).toInt(), writtenOwn.toInt());
}

void TestPhonePage::dialingRulesRoundTrip()
{
    // Six entries give four rows. " 0049 &&& +49 " is trimmed, "no separator" and "&&&ignored" are
    // dropped, and "a&&&b&&&c" keeps its first two parts only.
    SetSettingsValue(QStringLiteral("dialing_rules_list"),
                     QStringList{" 0049 &&& +49 ", "REGEXP:^9(\\d+)&&&\\1", "no separator", "REGEXP:&&&x",
                                 "&&&ignored", "a&&&b&&&c"});
    // Any non-zero value ticks the box; the 3 is replaced by 0 when the unticked box is saved
    // below.
    SetSettingsValue(QStringLiteral("auto_format_phone_numbers_2"), 3);
    PhonePage page;
    auto *tree = Child<QTreeWidget>(&page, "treeDialingRules");
    // An expression shows without its prefix and with its box ticked; an
    // entry of the prefix alone gives a row with an empty text.
    QCOMPARE(Rows(tree, 2), (QStringList{"0049|+49", "^9(\\d+)|\\1", "|x", "a|b"}));
    // Column 2 holds the box that tells an expression from plain text. The prefix no longer
    // appears in the row, so this box is the only sign of it.
    QCOMPARE(tree->topLevelItem(1)->checkState(2), Qt::Checked);
    QCOMPARE(tree->topLevelItem(0)->checkState(2), Qt::Unchecked);
    QVERIFY(Child<QCheckBox>(&page, "chkAutoFormatPhoneNumbers")->isChecked());

    // Add gives an editable row; an empty unticked row is not written, a
    // blank text with the box ticked is written as the bare prefix.
    Child<QPushButton>(&page, "btnAddDialRule")->click();
    // The new row is appended behind the four loaded ones, so it has index 4. It is left empty and
    // unticked for the check of the save.
    QCOMPARE(tree->topLevelItemCount(), 5);
    QVERIFY(tree->topLevelItem(4)->flags() & Qt::ItemIsEditable);
    Child<QPushButton>(&page, "btnAddDialRule")->click();
    // The second new row has blanks for its text and a replacement with blanks around it. Both are
    // trimmed when saved.
    tree->topLevelItem(5)->setText(0, QStringLiteral("  "));
    tree->topLevelItem(5)->setText(1, QStringLiteral(" 1 "));
    tree->topLevelItem(5)->setCheckState(2, Qt::Checked);
    // Remove takes the current row, without a question.
    tree->setCurrentItem(tree->topLevelItem(3));
    // The current row is now "a|b" at index 3.
    Child<QPushButton>(&page, "btnRemoveDialRule")->click();
    // Without a current row the button does nothing: six rows less the one removed leaves five.
    tree->setCurrentItem(nullptr);
    Child<QPushButton>(&page, "btnRemoveDialRule")->click();
    QCOMPARE(tree->topLevelItemCount(), 5);
    Child<QCheckBox>(&page, "chkAutoFormatPhoneNumbers")->setChecked(false);
    // Five rows go in and four entries come out. The empty unticked row is skipped, the rules read
    // from an expression get their prefix back, and the row of blanks with its box ticked becomes
    // "REGEXP:&&&1".
    page.SaveDialingRules();
    QCOMPARE(Stored("dialing_rules_list").toStringList(),
             (QStringList{"0049&&&+49", "REGEXP:^9(\\d+)&&&\\1", "REGEXP:&&&x", "REGEXP:&&&1"}));
    QCOMPARE(Stored("auto_format_phone_numbers_2").toInt(), 0);
}

void TestPhonePage::dialingRulesReachTheDialler_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("expression");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("sent");
    // 0049 at the front is replaced by 0 and the rest stays: 0049301234 becomes 0301234.
    QTest::newRow("plain prefix") << "0049" << "0" << false << "0049301234" << "0301234";
    // A plain rule is its text as written: characters of expressions match only themselves.
    QTest::newRow("plain text with a star") << "*7" << "" << false << "*75551234" << "5551234";
    // Read as an expression, "5.5" would match the leading 555 and give 91234. As plain text it is
    // not found, so the number stays as it is.
    QTest::newRow("plain text is no pattern") << "5.5" << "9" << false << "5551234" << "5551234";
    // The match is 9555 and the group holds 555. Putting \1 in its place leaves 555 and the
    // untouched 1234.
    QTest::newRow("expression") << "^9(\\d{3})" << "\\1" << true << "95551234" << "5551234";
}

void TestPhonePage::dialingRulesReachTheDialler()
{
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(bool, expression);
    QFETCH(QString, dialled);
    QFETCH(QString, sent);
    {
        PhonePage page;
        Child<QPushButton>(&page, "btnAddDialRule")->click();
        auto *tree = Child<QTreeWidget>(&page, "treeDialingRules");
        // Add appends, so the last row is the new one, however many rules the page has loaded.
        QTreeWidgetItem *row = tree->topLevelItem(tree->topLevelItemCount() - 1);
        row->setText(0, text);
        row->setText(1, replacement);
        row->setCheckState(2, expression ? Qt::Checked : Qt::Unchecked);
        // The save alone has to bring the rule to the dialler: nothing is reloaded before
        // FormatNumber() is called, and the page is gone by then.
        page.SaveDialingRules();
    }
    QString number = dialled;
    // FormatNumber() changes its argument in place, so it works on a copy of the fetched value.
    PhoneUtils::FormatNumber(number);
    QCOMPARE(number, sent);
}

void TestPhonePage::speedDialSortAndRows()
{
    QTreeWidget tree;
    for (const char *code : {"25", "2", "x", "10", "2"}) {
        // addTopLevelItem() hands the row to the tree, which deletes it together with the others.
        auto *row = new QSpeedDialTreeItem;
        row->setText(0, QLatin1String(code));
        // The second column records the position at which the row was added, from 0 to 4. It tells
        // the two rows with code 2 apart after the sort.
        row->setText(1, QString::number(tree.topLevelItemCount()));
        tree.addTopLevelItem(row);
    }
    // Sorting as text would give 10, 2, 2, 25, x. The item's own comparison puts x first and 2
    // before 10.
    tree.sortItems(0, Qt::AscendingOrder);
    // Numerically, a code that is no number as 0, equal codes in their stored order.
    QCOMPARE(Rows(&tree, 2), (QStringList{"x|2", "2|1", "2|4", "10|3", "25|0"}));

    // Login and profile come before the page: without the login there is no speed-dial tab, and
    // the list is stored per profile.
    SetLoggedIn(true);
    g_LoginProfile = QStringLiteral("profiles/test");
    // "broken" has no separator and gives no row. "25&&&" has one and is shown with an empty
    // number. The blanks around 2 and its number are not shown.
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"),
                            QStringList{"10&&&5550110", " 2 &&& 5550102 ", "broken", "25&&&"});
    PhonePage page;
    QCOMPARE(Rows(page.speedDialTab()->tree(), 2), (QStringList{"2|5550102", "10|5550110", "25|"}));
}

void TestPhonePage::speedDialAddEditRemove()
{
    SetLoggedIn(true);
    g_LoginProfile = QStringLiteral("profiles/test");
    // The second entry is stored with blanks on purpose. Adding and editing others must leave it
    // as written, and removing it has to find it although the tree shows "9".
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList{"5&&&5550105", " 9 &&& 5550109 "});
    PhonePage page;
    SpeedDialTab *tab = page.speedDialTab();
    QTreeWidget *tree = tab->tree();
    auto *add = Child<QPushButton>(&page, "btnAddSpeedDial");
    auto *edit = Child<QPushButton>(&page, "btnEditSpeedDial");
    auto *remove = Child<QPushButton>(&page, "btnRemoveSpeedDial");

    // Add: written at once.
    QCOMPARE(RunSpeedDialDialog([&] { add->click(); }, QStringLiteral("7"), QStringLiteral(" 5550107 ")),
             QStringList());
    // The typed number is trimmed, the old entries stay untouched, and the new one goes to the end
    // of the stored list. In the tree the same entry stands in the middle, by its code.
    QCOMPARE(SpeedDials(), (QStringList{"5&&&5550105", " 9 &&& 5550109 ", "7&&&5550107"}));
    QCOMPARE(Rows(tree, 2), (QStringList{"5|5550105", "7|5550107", "9|5550109"}));

    // Edit without a row; edit code 5 to 6: the old entry goes, the new one comes last.
    testkit::MessageBoxDriver boxes;
    // Armed before the click, because the message blocks inside click() until it is answered.
    boxes.pressOnce(QStringLiteral("OK"));
    // No row is current after the add above, so the button answers with a message and opens no
    // dialog.
    edit->click();
    QCOMPARE(boxes.texts(), QStringList{"Please select an item."});
    tree->setCurrentItem(tree->topLevelItem(0));
    QStringList offered;
    QString shownCode;
    QString shownNumber;
    testkit::OnNextModal<SpeedDialItemDialog>([&](SpeedDialItemDialog *dialog) {
        // Read here, compared after the dialog has closed: a failed check
        // inside its modal loop would leave it open.
        offered = dialog->FreeCodes();
        shownCode = dialog->codes()->currentText();
        shownNumber = dialog->phone()->text();
        dialog->codes()->setEditText(QStringLiteral("6"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Should OK refuse the entry, the dialog would stay open and the click below would never
        // return.
        if (dialog->isVisible())
            dialog->reject();
    });
    edit->click();
    QCOMPARE(shownCode, QStringLiteral("5"));
    QCOMPARE(shownNumber, QStringLiteral("5550105"));
    // The code being edited counts as free, or the dialog could not keep it. 7 and 9 are taken,
    // and 9 is recognised in spite of its stored blanks.
    QVERIFY(offered.contains(QStringLiteral("5")));
    QVERIFY(!offered.contains(QStringLiteral("7")));
    QVERIFY(!offered.contains(QStringLiteral("9")));
    // 5 has gone from the front and 6 stands at the end: a changed entry loses its place in the
    // stored list. The number was not touched and is carried over.
    QCOMPARE(SpeedDials(), (QStringList{" 9 &&& 5550109 ", "7&&&5550107", "6&&&5550105"}));

    // Cancel in the speed-dial dialog stores nothing.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Row 0 is now code 6. The values typed are valid and would be stored by OK, so the unchanged
    // list is due to Cancel.
    RunSpeedDialDialog([&] { edit->click(); }, QStringLiteral("8"), QStringLiteral("1"), true);
    QCOMPARE(SpeedDials(), (QStringList{" 9 &&& 5550109 ", "7&&&5550107", "6&&&5550105"}));

    // Remove asks; No keeps it, Yes removes the entry, blanks and all.
    tree->setCurrentItem(tree->findItems(QStringLiteral("9"), Qt::MatchExactly, 0).value(0));
    // Drops the earlier "Please select an item.", so that the comparison below sees only the
    // question.
    boxes.clear();
    boxes.pressOnce(QStringLiteral("No"));
    remove->click();
    QCOMPARE(boxes.texts(), QStringList{"Are you sure you want to remove the selected item?"});
    QCOMPARE(tree->topLevelItemCount(), 3);
    boxes.pressOnce(QStringLiteral("Yes"));
    remove->click();
    QCOMPARE(SpeedDials(), (QStringList{"7&&&5550107", "6&&&5550105"}));
    // The tree is sorted by code, whereas the list just compared holds 7 before 6.
    QCOMPARE(Rows(tree, 1), (QStringList{"6", "7"}));
    boxes.clear();
    boxes.pressOnce(QStringLiteral("OK"));
    // With no current row, Remove shows the same message as Edit and does not ask its question.
    tree->setCurrentItem(nullptr);
    remove->click();
    QCOMPARE(boxes.texts(), QStringList{"Please select an item."});

    // What the page wrote is what the next opening shows.
    PhonePage again;
    QCOMPARE(Rows(again.speedDialTab()->tree(), 2), (QStringList{"6|5550105", "7|5550107"}));
}

void TestPhonePage::speedDialDialogRefusals_data()
{
    // Each row is refused with one message, and the test then checks that the stored list is
    // unchanged.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("messages");
    // The number is looked at before the code.
    QTest::newRow("no number, no code") << "" << "  " << QStringList{"Please enter phone number."};
    // A code of blanks counts as none, just as the number of blanks does in the row above.
    QTest::newRow("no code") << " " << "5550100" << QStringList{"Please enter speed dial code."};
    QTest::newRow("code taken") << "3" << "5550100" << QStringList{"Speed dial code 3 is already used."};
}

void TestPhonePage::speedDialDialogRefusals()
{
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(QStringList, messages);
    SetLoggedIn(true);
    g_LoginProfile = QStringLiteral("profiles/test");
    // Code 3 is stored so that the last row meets a taken code. The other rows are refused before
    // that matters.
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList{"3&&&5550103"});
    PhonePage page;
    QCOMPARE(RunSpeedDialDialog([&] { Child<QPushButton>(&page, "btnAddSpeedDial")->click(); }, code, number),
             messages);
    // A refused entry must neither be added nor disturb the one that is stored.
    QCOMPARE(SpeedDials(), QStringList{"3&&&5550103"});
}

void TestPhonePage::speedDialAllCodesTaken()
{
    // The dialog is built directly and not through the page, so the profile is enough and no login
    // is needed.
    g_LoginProfile = QStringLiteral("profiles/test");
    QStringList all;
    // Fills the codes from 1 to 99, with the number's last two digits padded: 7 gives
    // "7&&&5550107" and 42 gives "42&&&5550142".
    for (int i = 1; i <= 99; ++i)
        all << QStringLiteral("%1&&&55501%2").arg(i).arg(i, 2, 10, QLatin1Char('0'));
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), all);
    // With -1 no stored entry is taken as the one being edited, so no code is exempt and
    // FreeCodes() comes back empty.
    SpeedDialItemDialog dialog(nullptr, -1, QString());
    // show() returns at once, unlike the modal run used elsewhere, so the test can go on with the
    // dialog directly.
    dialog.show();
    QVERIFY(dialog.FreeCodes().isEmpty());
    QCOMPARE(dialog.codes()->count(), 0);
    // The box can be typed into even when its list is empty, so the check at OK is needed besides
    // the list of free codes.
    dialog.codes()->setEditText(QStringLiteral("42"));
    dialog.phone()->setText(QStringLiteral("1"));
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    // Called directly in place of a click on OK. It returns after the armed press has answered the
    // message.
    dialog.accept();
    QCOMPARE(boxes.texts(), QStringList{"Speed dial code 42 is already used."});
    QCOMPARE(SpeedDials(), all);
}

void TestPhonePage::speedDialEditKeepsItsCode()
{
    // A new number under the same code: the entry's own code is no taken one.
    SetLoggedIn(true);
    g_LoginProfile = QStringLiteral("profiles/test");
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList{"3&&&5550103", "5&&&5550105"});
    PhonePage page;
    QTreeWidget *tree = page.speedDialTab()->tree();
    tree->setCurrentItem(tree->findItems(QStringLiteral("5"), Qt::MatchExactly, 0).value(0));
    QCOMPARE(RunSpeedDialDialog([&] { Child<QPushButton>(&page, "btnEditSpeedDial")->click(); },
                                QStringLiteral("5"), QStringLiteral("5550155")),
             QStringList());
    // The changed entry is stored at the end. Code 5 was the last one already, so the order looks
    // the same as before.
    QCOMPARE(SpeedDials(), (QStringList{"3&&&5550103", "5&&&5550155"}));
    // Another entry's code stays taken.
    tree->setCurrentItem(tree->findItems(QStringLiteral("5"), Qt::MatchExactly, 0).value(0));
    // The row was looked up anew after the first edit, so the test does not rely on the old item
    // having survived it.
    QCOMPARE(RunSpeedDialDialog([&] { Child<QPushButton>(&page, "btnEditSpeedDial")->click(); },
                                QStringLiteral("3"), QStringLiteral("5550155")),
             QStringList{"Speed dial code 3 is already used."});
    QCOMPARE(SpeedDials(), (QStringList{"3&&&5550103", "5&&&5550155"}));
}

void TestPhonePage::codecRows_data()
{
    // The enabled and disabled names are compared as ordered lists, so these columns give the
    // order of the rows too.
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    // "identifier priority" as the stack lists them.
    QTest::newRow("priorities") << QStringList{"PCMU/8000/1 254", "PCMA/8000/1 253", "G722/8000/1 252",
                                               "opus/48000/2 0", "GSM/8000/1 0"}
                                << QStringList{"PCMU", "PCMA", "G722"} << QStringList{"GSM", "opus"};
    // The part before the first slash is the row's name, so both rates fold into one speex. PCMU
    // comes first because 254 is above 250.
    QTest::newRow("two speex rates, one row") << QStringList{"speex/8000/1 250", "speex/16000/1 250", "PCMU/8000/1 254"}
                                              << QStringList{"PCMU", "speex"} << QStringList();
    // L16 appears in neither list, whether its priority is 254 or 0. PCMA with a priority of 1
    // still counts as enabled.
    QTest::newRow("L16 never") << QStringList{"L16/44100/1 254", "L16/44100/2 0", "PCMA/8000/1 1"}
                               << QStringList{"PCMA"} << QStringList();
    // One rate at 200 outweighs the other at 0, and the name must not turn up in the disabled list
    // as well.
    QTest::newRow("a name both on and off is on") << QStringList{"speex/8000/1 0", "speex/16000/1 200"}
                                                  << QStringList{"speex"} << QStringList();
}

void TestPhonePage::codecRows()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    // As the softphone gives them: by priority, equal ones in the reverse of the listing.
    QMultiMap<int, QString> codecs;
    // "PCMU/8000/1 254" is split at the blank into the key 254 and the value "PCMU/8000/1".
    // QMultiMap walks its keys upwards and gives the value inserted last first among equal keys,
    // so GSM comes before opus, which was listed ahead of it.
    for (const QString &codec : listed)
        codecs.insert(codec.section(QLatin1Char(' '), 1).toInt(), codec.section(QLatin1Char(' '), 0, 0));
    QStringList on;
    QStringList off;
    CodecsTab::SplitCodecs(codecs, &on, &off);
    QCOMPARE(on, enabled);
    QCOMPARE(off, disabled);
    // The lookup ignores case, and a codec without a name of its own, such as G722, is shown by
    // its identifier.
    QCOMPARE(CodecsTab::DisplayName(QStringLiteral("pcmu")), QStringLiteral("uLaw"));
    QCOMPARE(CodecsTab::DisplayName(QStringLiteral("PCMA")), QStringLiteral("aLaw"));
    QCOMPARE(CodecsTab::DisplayName(QStringLiteral("G722")), QStringLiteral("G722"));
}

void TestPhonePage::codecListMovesAndKeepsOneChecked()
{
    // The list creates its tree and buttons under this widget, where Child() finds them by name.
    // It is declared first so that it outlives the list object.
    QWidget host;
    CodecList list(&host, "treeCodecs", "BtnCodecUp", "BtnCodecDown");
    list.AddRow(QStringLiteral("PCMU"), QStringLiteral("uLaw"), true);
    list.AddRow(QStringLiteral("G722"), QStringLiteral("G722"), false);
    list.AddRow(QStringLiteral("PCMA"), QStringLiteral("aLaw"), true);
    auto *up = Child<QPushButton>(&host, "BtnCodecUp");
    auto *down = Child<QPushButton>(&host, "BtnCodecDown");
    QTreeWidget *tree = list.tree();
    // No row is current yet, so neither button has anything to move.
    QVERIFY(!up->isEnabled() && !down->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(!up->isEnabled() && down->isEnabled());
    down->click();
    // The first column has a box but no text, so each row starts with an empty part. PCMU, shown
    // as uLaw, has moved from index 0 to 1.
    QCOMPARE(Rows(tree, 2), (QStringList{"|G722", "|uLaw", "|aLaw"}));
    // The moved row stays current, so repeated clicks carry the same codec on. Its identifier is
    // kept as data in column 0, apart from the name shown.
    QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("PCMU"));
    down->click();
    QVERIFY(up->isEnabled() && !down->isEnabled());
    // Two steps up bring PCMU from the last place back to the first.
    up->click();
    up->click();
    // Identifiers are returned, not the names shown, in the order of the rows. G722 stands between
    // the two but is unticked.
    QCOMPARE(list.CheckedNames(), (QStringList{"PCMU", "PCMA"}));

    // Unchecking the last checked codec is refused with a message.
    testkit::MessageBoxDriver boxes;
    // Armed for any number of boxes, because the check at the end is what shows that there was
    // exactly one.
    boxes.pressAlways(QStringLiteral("OK"));
    // PCMU may be unticked without a message, since PCMA is still ticked. That makes PCMA the last
    // one.
    tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(list.CheckedNames(), QStringList{"PCMA"});
    tree->findItems(QStringLiteral("aLaw"), Qt::MatchExactly, 1).value(0)->setCheckState(0, Qt::Unchecked);
    // The tick is already back here, before the message has been waited for.
    QCOMPARE(list.CheckedNames(), QStringList{"PCMA"});
    // Polled with the event loop running, as the message may appear only after setCheckState() has
    // returned.
    QTRY_COMPARE(boxes.texts(), QStringList{"At least one codec must stay enabled."});
}

void TestPhonePage::headsetBoxesStartAndStop()
{
    {
        // Opening and closing starts, stops and writes nothing.
        PhonePage page;
        QVERIFY(!Child<QGroupBox>(&page, "jabraGroup")->isEnabled());
    }
    // The key must be absent altogether. A stored 0 would mean that merely opening the page had
    // written the default.
    QVERIFY(!Stored("JabraSupport").isValid());
    QCOMPARE(HeadsetLines(QStringLiteral("Starting Jabra module.")), 0);

    PhonePage page;
    auto *jabra = Child<QCheckBox>(&page, "chkJabraEnabled");
    auto *plantronics = Child<QCheckBox>(&page, "chkPlantronicsEnabled");
    auto *sennheiser = Child<QCheckBox>(&page, "chkSennheiserEnabled");
    QCOMPARE(TabNames(Child<QTabWidget>(&page, "tabIntegrations")),
             (QStringList{"tabPlantronics", "tabJabra", "tabSennheiser"}));
    // Ticking stores the key and starts the integration at once, without any Save method being
    // called.
    jabra->setChecked(true);
    plantronics->setChecked(true);
    sennheiser->setChecked(true);
    QCOMPARE(Stored("JabraSupport").toInt(), 1);
    QCOMPARE(Stored("PlantronicsSupport").toInt(), 1);
    QCOMPARE(Stored("SennheiserSupport").toInt(), 1);
    QCOMPARE(HeadsetLines(QStringLiteral("Starting Jabra module.")), 1);
    QCOMPARE(HeadsetLines(QStringLiteral("Initiating Spokes Runtime.")), 1);
    // No port is stored, so the start uses the default of 41083.
    QCOMPARE(HeadsetLines(QStringLiteral("Starting Sennheiser module. Using port: 41083")), 1);
    for (const char *group : {"jabraGroup", "platronicsGroup", "sennheiserGroup"})
        QVERIFY2(Child<QGroupBox>(&page, group)->isEnabled(), group);

    // Each stop is logged once more (a start that failed may have stopped already).
    const int jabraStops = HeadsetLines(QStringLiteral("Jabra module stopped."));
    const int plantronicsStops = HeadsetLines(QStringLiteral("Spokes runtime disabled."));
    const int sennheiserStops = HeadsetLines(QStringLiteral("Sennheiser module stopped."));
    // Unticking has to write an explicit 0 and log one stop on top of the counts taken just
    // before.
    jabra->setChecked(false);
    plantronics->setChecked(false);
    sennheiser->setChecked(false);
    QCOMPARE(Stored("JabraSupport").toInt(), 0);
    QCOMPARE(Stored("PlantronicsSupport").toInt(), 0);
    QCOMPARE(Stored("SennheiserSupport").toInt(), 0);
    QCOMPARE(HeadsetLines(QStringLiteral("Jabra module stopped.")), jabraStops + 1);
    QCOMPARE(HeadsetLines(QStringLiteral("Spokes runtime disabled.")), plantronicsStops + 1);
    QCOMPARE(HeadsetLines(QStringLiteral("Sennheiser module stopped.")), sennheiserStops + 1);
    QVERIFY(!Child<QGroupBox>(&page, "sennheiserGroup")->isEnabled());

    // Any non-zero support value ticks the box.
    SetSettingsValue(QStringLiteral("PlantronicsSupport"), 5);
    PhonePage again;
    QVERIFY(Child<QCheckBox>(&again, "chkPlantronicsEnabled")->isChecked());
    QVERIFY(!Child<QCheckBox>(&again, "chkJabraEnabled")->isChecked());
}

void TestPhonePage::headsetLabelsFollowTheIntegrations()
{
    // Records the addresses the page asks to open, so that the link at the end is checked without
    // starting a browser.
    testkit::RecordingLauncher launcher;
    // Set before the page exists and announced by no signal, so the labels have to be filled from
    // the integration when the page is built.
    m_jabra->deviceName = QStringLiteral("Jabra Evolve 75");
    m_jabra->deviceVersion = QStringLiteral("3");
    m_jabra->deviceCapabilities = QStringLiteral("Ringer, Mute/Unmute");
    PhonePage page;
    QCOMPARE(Child<QLabel>(&page, "lblJHSName")->text(), QStringLiteral("Jabra Evolve 75"));
    QCOMPARE(Child<QLabel>(&page, "lblJabraCapabilities")->text(), QStringLiteral("Ringer, Mute/Unmute"));
    QCOMPARE(Child<QLabel>(&page, "lblSennheiserState")->text(), QStringLiteral("Unconnected"));

    // The integrations' signals refresh the labels.
    m_plantronics->deviceName = QStringLiteral("Savi 8220");
    m_plantronics->deviceProduct = QStringLiteral("Savi");
    m_plantronics->deviceManufacturer = QStringLiteral("Plantronics");
    // This signal carries no values. The page reads the fields from the integration, so they have
    // to be set before it is sent.
    emit m_plantronics->deviceChanged();
    QCOMPARE(Child<QLabel>(&page, "lblPHSName")->text(), QStringLiteral("Savi 8220"));
    QCOMPARE(Child<QLabel>(&page, "lblPHSManufacturer")->text(), QStringLiteral("Plantronics"));
    // Here the values travel with the signals themselves, and no field of the integration is set.
    emit m_sennheiser->stateChanged(QStringLiteral("Logged in"));
    emit m_sennheiser->headsetConnected(QStringLiteral("SC 660"), QStringLiteral("Wired"));
    QCOMPARE(Child<QLabel>(&page, "lblSennheiserState")->text(), QStringLiteral("Logged in"));
    QCOMPARE(Child<QLabel>(&page, "lblSennheiserName")->text(), QStringLiteral("SC 660"));
    // Empty strings stand for a headset that has gone, and they clear the label.
    emit m_sennheiser->headsetConnected(QString(), QString());
    QCOMPARE(Child<QLabel>(&page, "lblSennheiserType")->text(), QString());

    // Unticking Plantronics empties its labels; unticking Jabra keeps the last device's.
    Child<QCheckBox>(&page, "chkPlantronicsEnabled")->setChecked(true);
    Child<QCheckBox>(&page, "chkPlantronicsEnabled")->setChecked(false);
    QCOMPARE(Child<QLabel>(&page, "lblPHSName")->text(), QString());
    QCOMPARE(Child<QLabel>(&page, "lblPHSProduct")->text(), QString());
    Child<QCheckBox>(&page, "chkJabraEnabled")->setChecked(true);
    Child<QCheckBox>(&page, "chkJabraEnabled")->setChecked(false);
    // Only the group is disabled. The name set at the top of the test stays readable in it.
    QCOMPARE(Child<QLabel>(&page, "lblJHSName")->text(), QStringLiteral("Jabra Evolve 75"));
    QVERIFY(!Child<QGroupBox>(&page, "jabraGroup")->isEnabled());

    // The note names the program and leads to the maker's software page in the browser.
    auto *note = Child<QLabel>(&page, "lblSennheiserNote");
    QVERIFY(note->text().contains(QLatin1String("make sure that Vantory is set as Default Softphone")));
    // Sent by hand in place of a click on the link, with the same constant the recorded address is
    // compared with.
    emit note->linkActivated(QLatin1String(HeadsetsTab::kSennheiserSoftwarePage));
    QCOMPARE(launcher.calls().size(), 1);
    QCOMPARE(launcher.calls().first().url.toString(), QLatin1String(HeadsetsTab::kSennheiserSoftwarePage));
}

void TestPhonePage::sennheiserPortAtOk()
{
    // The support is on before the page is built, so a changed port has an integration to restart.
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 1);
    PhonePage page;
    auto *port = Child<QLineEdit>(&page, "txtSennheiserPort");
    // The default port appears as a placeholder only. The field itself stays empty, and so does
    // the stored key while nothing is typed.
    QCOMPARE(port->placeholderText(), QStringLiteral("41083"));
    // OK with the field unchanged restarts nothing.
    page.SaveSennheiserPort();
    QCOMPARE(HeadsetLines(QStringLiteral("Sennheiser module stopped.")), 0);
    QCOMPARE(Stored("sennheiser_ws_port").toString(), QString());

    // Reconnect before OK uses the stored port; OK stores the new one and reconnects on it.
    port->setText(QStringLiteral("41090"));
    // The typed 41090 is not stored yet, so the reconnect still logs 41083, the default for a
    // missing key.
    Child<QPushButton>(&page, "btnSennheiserReconnect")->click();
    QCOMPARE(HeadsetLines(QStringLiteral("Using port: 41083")), 1);
    page.SaveSennheiserPort();
    QCOMPARE(Stored("sennheiser_ws_port").toString(), QStringLiteral("41090"));
    QCOMPARE(HeadsetLines(QStringLiteral("Using port: 41090")), 1);
    // One stop comes from the Reconnect button and one from the save with the changed port. The
    // first save, with the field unchanged, added none.
    QCOMPARE(HeadsetLines(QStringLiteral("Sennheiser module stopped.")), 2);
}

// The class with Q_OBJECT is defined in this source file, so the moc code has to be included
// below, after the class is complete.
TAVELO_TEST_MAIN(TestPhonePage)
#include "tst_phonepage.moc"

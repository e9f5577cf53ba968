// The Phone page's audio devices and codecs on a running softphone: the
// lists come from the SIP stack (the test's sound system is ALSA's null
// device, so no sound card is touched), a device the user picks is stored and
// applied at once, an unplugged device makes the lists refresh, and the codec
// rows are the stack's codecs, applied in their new order at OK.

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/preferences/pagetesthelpers.h"
#include "ui/preferences/codecstab.h"
#include "ui/preferences/phonepage.h"

// Qt
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

using pagetest::Child;
using pagetest::EnabledCodecs;
using pagetest::Items;

namespace {

/// The real softphone, whose choice of devices can be made to fail as when a
/// headset was pulled out between the listing and the choice.
class UnpluggingSoftphone final : public Softphone
{
public:
    int SetAudioDevices() override
    {
        ++calls;
        return failWith != 0 ? failWith : Softphone::SetAudioDevices();
    }

    int failWith = 0;
    int calls = 0;
};

} // namespace

class TestAudioDevicesTab final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsFromTheStack();
    void pickedDeviceIsApplied();
    void unpluggedDeviceRefreshes();
    void otherFailureIsReported();
    void codecRowsFromTheStack();

private:
    std::unique_ptr<UnpluggingSoftphone> m_softphone;
};

void TestAudioDevicesTab::initTestCase()
{
    Softphone::UseSoundFiles = true;
    QVERIFY(pagetest::UseNullSoundDevice());
}

void TestAudioDevicesTab::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_softphone = std::make_unique<UnpluggingSoftphone>();
    m_softphone->Initialize();
    QVERIFY(m_softphone->IsInitialized());
    SetLoggedIn(true);
}

void TestAudioDevicesTab::cleanup()
{
    m_softphone.reset();
    gSoftphone = nullptr;
    SetLoggedIn(false);
}

void TestAudioDevicesTab::listsFromTheStack()
{
    QStringList inputs;
    QStringList outputs;
    for (const SipStack::AudioDevice &device : m_softphone->Stack()->AudioDevices().mid(0, 20)) {
        if (device.capture)
            inputs << device.name;
        if (device.playback)
            outputs << device.name;
    }
    QVERIFY(!inputs.isEmpty());
    QVERIFY(!outputs.isEmpty());
    // Stored names the stack does not have: the lists show what it uses now.
    SetSettingsValue(QStringLiteral("sound_input_device"), QStringLiteral("Unplugged headset"));
    SetSettingsValue(QStringLiteral("sound_ringtone_device"), outputs.last());
    PhonePage page;
    auto *input = Child<QComboBox>(&page, "cboSoundInput");
    auto *output = Child<QComboBox>(&page, "cboSoundOutput");
    auto *ring = Child<QComboBox>(&page, "cboRingDevice");
    QCOMPARE(Items(input), inputs);
    QCOMPARE(Items(output), outputs);
    QCOMPARE(Items(ring), outputs);
    int capture = -1;
    int playback = -1;
    QVERIFY(m_softphone->Stack()->CurrentAudioDevices(&capture, &playback));
    const QString used = m_softphone->Stack()->AudioDevices().value(capture).name;
    QCOMPARE(input->currentText(), used);
    QCOMPARE(ring->currentIndex(), outputs.size() - 1);
    QVERIFY(Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());
}

void TestAudioDevicesTab::pickedDeviceIsApplied()
{
    PhonePage page;
    auto *input = Child<QComboBox>(&page, "cboSoundInput");
    auto *output = Child<QComboBox>(&page, "cboSoundOutput");
    const int before = m_softphone->calls;
    emit input->textActivated(input->itemText(input->count() - 1));
    emit output->textActivated(output->itemText(output->count() - 1));
    QCOMPARE(GetSettingsValue(QStringLiteral("sound_input_device")).toString(), input->itemText(input->count() - 1));
    QCOMPARE(GetSettingsValue(QStringLiteral("sound_output_device")).toString(),
             output->itemText(output->count() - 1));
    QCOMPARE(m_softphone->calls, before + 2);
    QVERIFY(!Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());
    // The stack uses them now.
    int capture = -1;
    int playback = -1;
    QVERIFY(m_softphone->Stack()->CurrentAudioDevices(&capture, &playback));
    QCOMPARE(m_softphone->Stack()->AudioDevices().value(capture).name, input->itemText(input->count() - 1));
    QCOMPARE(m_softphone->Stack()->AudioDevices().value(playback).name, output->itemText(output->count() - 1));
    // The ring device is stored and the softphone chooses it again; the
    // devices of the calls are left alone.
    auto *ring = Child<QComboBox>(&page, "cboRingDevice");
    emit ring->textActivated(ring->itemText(0));
    QCOMPARE(GetSettingsValue(QStringLiteral("sound_ringtone_device")).toString(), ring->itemText(0));
    QCOMPARE(m_softphone->calls, before + 2);
}

void TestAudioDevicesTab::unpluggedDeviceRefreshes()
{
    PhonePage page;
    auto *input = Child<QComboBox>(&page, "cboSoundInput");
    const QStringList listed = Items(input);
    m_softphone->failWith = Softphone::kSoundDeviceGone;
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    // The lists are filled anew: a test entry that the stack does not have goes.
    input->addItem(QStringLiteral("Pulled-out headset"));
    emit input->textActivated(QStringLiteral("Pulled-out headset"));
    QCOMPARE(boxes.texts(), QStringList{"Seems that you have unplugged selected audio device? Press OK to refresh "
                                        "available audio devices."});
    QCOMPARE(boxes.titles(), QStringList{"Vantory"});
    // The name stays stored; the lists were refilled from the stack.
    QCOMPARE(GetSettingsValue(QStringLiteral("sound_input_device")).toString(), QStringLiteral("Pulled-out headset"));
    QCOMPARE(Items(input), listed);
    QVERIFY(Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());
    QVERIFY(m_softphone->IsInitialized());
}

void TestAudioDevicesTab::otherFailureIsReported()
{
    PhonePage page;
    auto *output = Child<QComboBox>(&page, "cboSoundOutput");
    m_softphone->failWith = 7;
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    emit output->textActivated(output->itemText(0));
    QCOMPARE(boxes.texts(), QStringList{"Failed to set sound devices. Unknown error 7 (error code: 7)."});
    QVERIFY(Child<QLabel>(&page, "lblSoundDeviceChanged")->isHidden());
    QCOMPARE(GetSettingsValue(QStringLiteral("sound_output_device")).toString(), output->itemText(0));
}

void TestAudioDevicesTab::codecRowsFromTheStack()
{
    PhonePage page;
    QVERIFY(page.codecsTab());
    QTreeWidget *tree = Child<QTreeWidget>(&page, "treeCodecs");
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = tree->topLevelItem(i);
        rows << QStringLiteral("%1 %2 %3")
                    .arg(row->data(0, Qt::UserRole).toString(), row->text(1))
                    .arg(row->checkState(0) == Qt::Checked ? 1 : 0);
    }
    // The stack's defaults: the three enabled codecs first, one row per name, no L16.
    QCOMPARE(rows.mid(0, 3), (QStringList{"PCMU uLaw 1", "PCMA aLaw 1", "G722 G722 1"}));
    QCOMPARE(rows.filter(QStringLiteral("speex ")).size(), 1);
    QVERIFY(rows.filter(QStringLiteral("L16")).isEmpty());

    // G722 to the top, PCMA off, opus on: the stack follows at OK.
    tree->setCurrentItem(tree->topLevelItem(2));
    Child<QPushButton>(&page, "BtnCodecUp")->click();
    Child<QPushButton>(&page, "BtnCodecUp")->click();
    tree->findItems(QStringLiteral("aLaw"), Qt::MatchExactly, 1).value(0)->setCheckState(0, Qt::Unchecked);
    tree->findItems(QStringLiteral("opus"), Qt::MatchExactly, 1).value(0)->setCheckState(0, Qt::Checked);
    page.SaveCodecs();
    QCOMPARE(GetSettingsValue(QStringLiteral("codecs_new")).toStringList(), (QStringList{"G722", "PCMU", "opus"}));
    QCOMPARE(EnabledCodecs(m_softphone->Stack()), (QStringList{"G722 254", "PCMU 253", "opus 252"}));
}

TAVELO_TEST_MAIN(TestAudioDevicesTab)
#include "tst_audiodevicestab.moc"

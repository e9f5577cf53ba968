// The softphone's local tones, rendered as the sound device would play them:
// cadences, volume, the choice of the ring device, restarts and key tones.

#include "core/base/settings.h"
#include "core/sip/tonegenerator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QIODevice>
#include <QPointer>

// std
#include <cstdlib>
#include <memory>

namespace {

/// Milliseconds of sound and of silence in the rendered samples, as runs: "+2000 -4000 ...".
QStringList Runs(const QByteArray &pcm)
{
    // The buffer is taken as 16-bit samples of two bytes, so a trailing odd byte is dropped by the
    // division.
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const int count = pcm.size() / 2;
    QStringList runs;
    // A tone is "on" in a 10 ms window when any sample there is loud.
    const int window = ToneGenerator::kClockRate / 100;
    // Counts the windows of the current run. It is 0 only before the first window, which keeps the
    // loop from writing a run that never existed.
    int length = 0;
    bool on = false;
    // Only whole windows are measured; a rest shorter than 10 ms at the end is ignored.
    for (int start = 0; start + window <= count; start += window) {
        // One loud sample is enough for the window, so the zero crossings of a sine do not split a
        // burst.
        bool loud = false;
        for (int i = start; i < start + window; ++i)
            loud = loud || std::abs(samples[i]) > 100;
        // A change of state closes the run before it: 200 loud windows followed by a quiet one
        // give "+2000".
        if (length > 0 && loud != on) {
            runs << QStringLiteral("%1%2").arg(on ? '+' : '-').arg(length * 10);
            length = 0;
        }
        on = loud;
        ++length;
    }
    // The last run has no change after it and is written here. Input shorter than one window gives
    // an empty list.
    if (length > 0)
        runs << QStringLiteral("%1%2").arg(on ? '+' : '-').arg(length * 10);
    return runs;
}

// The largest distance from zero, 0 for an empty buffer. Samples are widened to int first, because
// the negation of -32768 does not fit in 16 bits.
int Peak(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    int peak = 0;
    for (int i = 0; i < pcm.size() / 2; ++i)
        peak = qMax(peak, std::abs(int(samples[i])));
    return peak;
}

// Milliseconds as a number of samples. Multiplying before dividing keeps the precision for rates
// that are not a multiple of 1000.
int Ms(int ms)
{
    return ms * ToneGenerator::kClockRate / 1000;
}

/// The sound devices the tone generator opened, each with the source it pulls from.
struct Outputs {
    Outputs()
    {
        // The opener is static, so it serves every generator while this object lives. It captures
        // this, so the object must not be copied or moved.
        ToneGenerator::SetOutputOpener([this](const QString &device, QIODevice *source) {
            opened.append({device, source});
            // The caller owns the returned player. The list keeps a QPointer, which turns null
            // when the generator destroys the player; that is how a closed device is recognised.
            auto player = std::make_unique<QObject>();
            players.append(player.get());
            return player;
        });
    }
    // Takes the opener away again, or the static would keep a pointer to a destroyed object.
    ~Outputs() { ToneGenerator::SetOutputOpener({}); }
    /// What the device still open under that name plays next (empty when none is open).
    QByteArray Pull(const QString &device, int samples)
    {
        // Searches from the newest entry, since a device closed and opened again is listed twice.
        // Entries whose player is gone are skipped, and their source pointers are not touched.
        for (int i = opened.size() - 1; i >= 0; --i) {
            if (opened.at(i).first == device && players.at(i))
                return opened.at(i).second->read(samples * 2);
        }
        return QByteArray();
    }
    QStringList Devices() const
    {
        QStringList names;
        for (int i = 0; i < opened.size(); ++i) {
            if (players.at(i))
                names << opened.at(i).first;
        }
        return names;
    }
    // Runs parallel to players: the same index means the same opening. Entries are never removed,
    // only their player turns null.
    QList<std::pair<QString, QIODevice *>> opened;
    QList<QPointer<QObject>> players;
};

} // namespace

// Tests that pass false to Initialize pull the sound themselves through Render; the two that pass
// true play through the opener of Outputs.
class TestToneGenerator final : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a volume or ring device stored by one
    // row does not reach the next.
    void init() { testkit::TestEnvironment::ClearSettings(); }

    void cadences_data();
    void cadences();
    void volume_data();
    void volume();
    void silentUntilAsked();
    void ringRequestWhileRingingKeepsTheCadence();
    void ringAfterRingbackStartsFromTheBeginning();
    void keyToneOnTopOfRing();
    void ringDevice_data();
    void ringDevice();
    void ringDevicePlayerLastsWhileCallsRemain();
    void tonesPlayOnTheDevices_data();
    void tonesPlayOnTheDevices();
    void playbackDeviceChange();
    void matchOutputDevice_data();
    void matchOutputDevice();
};

void TestToneGenerator::cadences_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<QStringList>("runs");
    // The rows fill the 12 seconds rendered below exactly: two ring periods of 6 s, and four
    // ringback periods of 400 + 200 + 400 + 2000 = 3000 ms.
    QTest::newRow("ring") << true << QStringList{"+2000", "-4000", "+2000", "-4000"};
    QTest::newRow("ringback") << false << QStringList{"+400", "-200", "+400", "-2000", "+400", "-200", "+400", "-2000",
                                                     "+400", "-200", "+400", "-2000", "+400", "-200", "+400", "-2000"};
}

void TestToneGenerator::cadences()
{
    QFETCH(bool, ring);
    QFETCH(QStringList, runs);
    ToneGenerator tones;
    tones.Initialize(false, {});
    if (ring)
        tones.PlayRingTone();
    else
        tones.PlayRingbackTone();
    QCOMPARE(tones.GetActiveConfSlot(), ring ? tones.RingSlot() : tones.RingbackSlot());
    QCOMPARE(Runs(tones.Render(Ms(12000))), runs);
    tones.StopPlayer();
    QCOMPARE(tones.GetActiveConfSlot(), -1);
    QCOMPARE(Peak(tones.Render(Ms(1000))), 0);
}

void TestToneGenerator::volume_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("volume");
    QTest::newRow("default") << QVariant() << 20000;
    QTest::newRow("100 %") << QVariant(100) << 25000;
    // A stored 0 must not be taken for a missing setting, which would give 20000.
    QTest::newRow("0 %: the quietest, not the default") << QVariant(0) << 1;
}

void TestToneGenerator::volume()
{
    QFETCH(QVariant, setting);
    QFETCH(int, volume);
    // The default row holds an invalid QVariant and leaves the setting unwritten.
    if (setting.isValid())
        SetSettingsValue(QStringLiteral("sip_ring_volume"), setting);
    QCOMPARE(ToneGenerator::getVolume(), volume);
    ToneGenerator tones;
    tones.Initialize(false, {});
    tones.PlayRingTone();
    // Two sines of half amplitude each: the peak stays within the volume.
    const int peak = Peak(tones.Render(Ms(500)));
    // For 20000 the peak may lie between 17999 and 20000. The - 1 matters for volume 1, where
    // rounding may leave a peak of 0.
    QVERIFY2(peak <= volume && peak >= volume * 0.9 - 1, qPrintable(QString::number(peak)));
}

void TestToneGenerator::silentUntilAsked()
{
    ToneGenerator tones;
    tones.PlayRingTone(); // not initialised: nothing
    QCOMPARE(tones.GetActiveConfSlot(), -1);
    tones.Initialize(false, {});
    // The request made before Initialize was dropped, not kept for later: three seconds stay
    // silent.
    QCOMPARE(Peak(tones.Render(Ms(3000))), 0);
    tones.PlayBusyTone();
    QCOMPARE(Peak(tones.Render(Ms(1000))), 0);
    tones.Destroy();
    tones.PlayRingbackTone();
    QCOMPARE(tones.GetActiveConfSlot(), -1);
}

void TestToneGenerator::ringRequestWhileRingingKeepsTheCadence()
{
    ToneGenerator tones;
    tones.Initialize(false, {});
    tones.PlayRingTone();
    tones.Render(Ms(1500));
    // A restart here would give "+2000", "-500" instead.
    tones.PlayRingTone();
    // The first burst goes on: 500 ms more, then the pause.
    QCOMPARE(Runs(tones.Render(Ms(2500))), (QStringList{"+500", "-2000"}));
}

void TestToneGenerator::ringAfterRingbackStartsFromTheBeginning()
{
    ToneGenerator tones;
    tones.Initialize(false, {});
    tones.PlayRingTone();
    tones.Render(Ms(1500));
    tones.PlayRingbackTone();
    tones.Render(Ms(100));
    // Ringback came in between, so the ring does not resume. Resuming at 1500 ms would show a
    // first burst of 500 ms; a fresh start shows 2000 ms and the first second of the pause.
    tones.PlayRingTone();
    QCOMPARE(Runs(tones.Render(Ms(3000))), (QStringList{"+2000", "-1000"}));
}

void TestToneGenerator::keyToneOnTopOfRing()
{
    ToneGenerator tones;
    tones.Initialize(false, {});
    tones.PlayRingTone();
    tones.Render(Ms(2500)); // in the ring's pause
    tones.PlayDTMF(QLatin1Char('5'));
    // The ring's pause lasts from 2000 to 6000 ms, so in the second rendered here only the key
    // tone is heard, for 200 ms.
    QCOMPARE(Runs(tones.Render(Ms(1000))), (QStringList{"+200", "-800"}));
    // The key tone joins the ring instead of replacing it, and its slot stays connected after the
    // sound has ended, until it is disconnected below.
    QVERIFY(tones.ConnectedSlots().contains(tones.DtmfSlot()));
    QVERIFY(tones.ConnectedSlots().contains(tones.RingSlot()));
    tones.ConnectDTMFMediaPortToConfBridge(false);
    QVERIFY(!tones.ConnectedSlots().contains(tones.DtmfSlot()));
    // Not a key: no tone.
    tones.PlayDTMF(QLatin1Char('x'));
    tones.StopPlayer();
    QCOMPARE(Peak(tones.Render(Ms(500))), 0);
}

void TestToneGenerator::ringDevice_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<int>("index");
    // The index is a position in the outputs, with -1 for the normal output. A name that is absent
    // falls back to 0, but an empty list leaves -1.
    QTest::newRow("none set: the normal output") << "" << QStringList{"Speakers", "Bell"} << -1;
    QTest::newRow("named") << "Bell" << QStringList{"Speakers", "Bell"} << 1;
    QTest::newRow("named twice: the last") << "Bell" << QStringList{"Bell", "Speakers", "Bell"} << 2;
    QTest::newRow("absent: the first output") << "Gone" << QStringList{"Speakers", "Bell"} << 0;
    QTest::newRow("no outputs") << "Bell" << QStringList{} << -1;
}

void TestToneGenerator::ringDevice()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, outputs);
    QFETCH(int, index);
    SetSettingsValue(QStringLiteral("sound_ringtone_device"), setting);
    ToneGenerator tones;
    tones.Initialize(false, outputs);
    QCOMPARE(tones.RingDeviceIndex(), index);
    tones.PlayRingTone();
    QByteArray ringDevice;
    // The return value is the normal output; the second buffer receives what the ring device plays
    // over the same time.
    const QByteArray main = tones.Render(Ms(1000), &ringDevice);
    // The ring tone sounds on the ring device instead of the normal output.
    QCOMPARE(Peak(main) > 0, index == -1);
    QCOMPARE(Peak(ringDevice) > 0, index != -1);
}

void TestToneGenerator::ringDevicePlayerLastsWhileCallsRemain()
{
    SetSettingsValue(QStringLiteral("sound_ringtone_device"), QStringLiteral("Bell"));
    ToneGenerator tones;
    tones.Initialize(false, {QStringLiteral("Bell")});
    tones.PlayRingTone();
    QVERIFY(tones.HasRingDevicePlayer());
    // The argument tells whether calls remain: with true the player is kept, with false it is
    // closed.
    tones.StopPlayer(true);
    QVERIFY(tones.HasRingDevicePlayer());
    tones.StopPlayer(false);
    QVERIFY(!tones.HasRingDevicePlayer());
}

void TestToneGenerator::tonesPlayOnTheDevices_data()
{
    QTest::addColumn<QString>("ringDevice");
    QTest::newRow("ring on the playback device") << "";
    QTest::newRow("ring on a device of its own") << "Bell";
}

void TestToneGenerator::tonesPlayOnTheDevices()
{
    QFETCH(QString, ringDevice);
    SetSettingsValue(QStringLiteral("sound_ringtone_device"), ringDevice);
    // Declared before the generator, so the opener is in place for Initialize and is still there
    // when the generator is destroyed.
    Outputs outputs;
    ToneGenerator tones;
    tones.Initialize(true, {QStringLiteral("Speakers"), QStringLiteral("Bell")}, QStringLiteral("Speakers"));
    // Initialize opens no device; that waits for the first tone.
    QCOMPARE(outputs.Devices(), QStringList());
    tones.PlayRingTone();
    // The ring sounds where it should, and only there.
    const QString ringsOn = ringDevice.isEmpty() ? QStringLiteral("Speakers") : ringDevice;
    QVERIFY(outputs.Devices().contains(ringsOn));
    QVERIFY(Peak(outputs.Pull(ringsOn, Ms(1000))) > 0);
    if (!ringDevice.isEmpty())
        QCOMPARE(Peak(outputs.Pull(QStringLiteral("Speakers"), Ms(1000))), 0);
    // The ringback and the key tones play on the playback device.
    tones.PlayRingbackTone();
    tones.PlayDTMF(QLatin1Char('5'));
    QVERIFY(outputs.Devices().contains(QStringLiteral("Speakers")));
    QVERIFY(Peak(outputs.Pull(QStringLiteral("Speakers"), Ms(300))) > 0);
    // The ring device's player goes with the last call.
    tones.StopPlayer(false);
    QVERIFY(!outputs.Devices().contains(QStringLiteral("Bell")));
}

void TestToneGenerator::playbackDeviceChange()
{
    Outputs outputs;
    ToneGenerator tones;
    tones.Initialize(true, {QStringLiteral("Speakers"), QStringLiteral("Headset")}, QStringLiteral("Speakers"));
    tones.PlayRingbackTone();
    QCOMPARE(outputs.Devices(), QStringList{QStringLiteral("Speakers")});
    // The change happens while the ringback sounds: the old player is destroyed and the new device
    // opened, without another Play call.
    tones.SetPlaybackDevice(QStringLiteral("Headset"));
    QCOMPARE(outputs.Devices(), QStringList{QStringLiteral("Headset")});
    QVERIFY(Peak(outputs.Pull(QStringLiteral("Headset"), Ms(400))) > 0);
}

void TestToneGenerator::matchOutputDevice_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<int>("index");
    const QStringList qt{QStringLiteral("default"), QStringLiteral("sysdefault:CARD=PCH"),
                         QStringLiteral("USB Headset")};
    QTest::newRow("same name") << "USB Headset" << qt << 2;
    // Here the available name is found inside the wanted one: "ALSA: default device" contains
    // "default" but not "sysdefault:CARD=PCH".
    QTest::newRow("named within the stack's name") << "ALSA: default device" << qt << 0;
    QTest::newRow("letter case") << "usb headset" << qt << 2;
    QTest::newRow("none: the default output") << "HDMI" << qt << -1;
    // An empty name must not match by containment or otherwise; it means the default output.
    QTest::newRow("no name") << "" << qt << -1;
}

void TestToneGenerator::matchOutputDevice()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, available);
    QFETCH(int, index);
    QCOMPARE(ToneGenerator::MatchOutputDevice(wanted, available), index);
}

TAVELO_TEST_MAIN(TestToneGenerator)
#include "tst_tonegenerator.moc"

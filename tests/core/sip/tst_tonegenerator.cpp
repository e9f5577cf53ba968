// The softphone's local tones, rendered as the sound device would play them:
// cadences, volume, the choice of the ring device, restarts and key tones.

#include "core/settings.h"
#include "core/sip/tonegenerator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// std
#include <cstdlib>

namespace {

/// Milliseconds of sound and of silence in the rendered samples, as runs: "+2000 -4000 ...".
QStringList Runs(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const int count = pcm.size() / 2;
    QStringList runs;
    // A tone is "on" in a 10 ms window when any sample there is loud.
    const int window = ToneGenerator::kClockRate / 100;
    int length = 0;
    bool on = false;
    for (int start = 0; start + window <= count; start += window) {
        bool loud = false;
        for (int i = start; i < start + window; ++i)
            loud = loud || std::abs(samples[i]) > 100;
        if (length > 0 && loud != on) {
            runs << QStringLiteral("%1%2").arg(on ? '+' : '-').arg(length * 10);
            length = 0;
        }
        on = loud;
        ++length;
    }
    if (length > 0)
        runs << QStringLiteral("%1%2").arg(on ? '+' : '-').arg(length * 10);
    return runs;
}

int Peak(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    int peak = 0;
    for (int i = 0; i < pcm.size() / 2; ++i)
        peak = qMax(peak, std::abs(int(samples[i])));
    return peak;
}

int Ms(int ms)
{
    return ms * ToneGenerator::kClockRate / 1000;
}

} // namespace

class TestToneGenerator final : public QObject
{
    Q_OBJECT

private slots:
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
};

void TestToneGenerator::cadences_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<QStringList>("runs");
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
    QTest::newRow("0 %: the quietest, not the default") << QVariant(0) << 1;
}

void TestToneGenerator::volume()
{
    QFETCH(QVariant, setting);
    QFETCH(int, volume);
    if (setting.isValid())
        SetSettingsValue(QStringLiteral("sip_ring_volume"), setting);
    QCOMPARE(ToneGenerator::getVolume(), volume);
    ToneGenerator tones;
    tones.Initialize(false, {});
    tones.PlayRingTone();
    // Two sines of half amplitude each: the peak stays within the volume.
    const int peak = Peak(tones.Render(Ms(500)));
    QVERIFY2(peak <= volume && peak >= volume * 0.9 - 1, qPrintable(QString::number(peak)));
}

void TestToneGenerator::silentUntilAsked()
{
    ToneGenerator tones;
    tones.PlayRingTone(); // not initialised: nothing
    QCOMPARE(tones.GetActiveConfSlot(), -1);
    tones.Initialize(false, {});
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
    QCOMPARE(Runs(tones.Render(Ms(1000))), (QStringList{"+200", "-800"}));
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
    tones.StopPlayer(true);
    QVERIFY(tones.HasRingDevicePlayer());
    tones.StopPlayer(false);
    QVERIFY(!tones.HasRingDevicePlayer());
}

TAVELO_TEST_MAIN(TestToneGenerator)
#include "tst_tonegenerator.moc"

// The audio-device list watcher: a change of the list, and only a change, is announced.

#include "core/desktop/audiodevicewatcher.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

class TestAudioDeviceWatcher final : public QObject
{
    Q_OBJECT

private slots:
    void changesAreAnnounced();
};

void TestAudioDeviceWatcher::changesAreAnnounced()
{
    QStringList devices{"out:speaker", "in:mic"};
    bool active = false;
    int reads = 0;
    AudioDeviceWatcher watcher(
        nullptr, [&] { ++reads; return devices; }, [&active] { return active; }, 20);
    testkit::SignalRecorder signals_(&watcher);
    // Not watched (logged out): the sound system is not even asked.
    devices << "in:usb";
    QTest::qWait(100);
    QCOMPARE(reads, 0);
    active = true;
    QTRY_VERIFY(reads > 0);
    QTest::qWait(100);
    QCOMPARE(signals_.Count("audioDevicesChanged"), 0);

    devices << "in:headset";
    QTRY_COMPARE(signals_.Count("audioDevicesChanged"), 1);
    // The same devices in another order are no change.
    devices = QStringList{"in:usb", "in:headset", "in:mic", "out:speaker"};
    QTest::qWait(100);
    QCOMPARE(signals_.Count("audioDevicesChanged"), 1);
    devices.removeAll("in:headset");
    QTRY_COMPARE(signals_.Count("audioDevicesChanged"), 2);
    // A change while not watched is no news after the pause.
    active = false;
    QTest::qWait(100);
    devices << "in:bluetooth";
    active = true;
    QTest::qWait(200);
    QCOMPARE(signals_.Count("audioDevicesChanged"), 2);
    // The system's own list can be read without a sound server.
    QVERIFY(AudioDeviceWatcher::SystemDevices() == AudioDeviceWatcher::SystemDevices());
}

TAVELO_TEST_MAIN(TestAudioDeviceWatcher)
#include "tst_audiodevicewatcher.moc"

// The audio-device list watcher: a change of the list, and only a change, is
// announced; the list is read when the sound device folder changes, and polled
// only where nothing can be watched.

#include "core/desktop/audiodevicewatcher.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestAudioDeviceWatcher final : public QObject
{
    Q_OBJECT

private slots:
    void changesAreAnnounced();
    void deviceFolderChangesAreNoticed();
};

void TestAudioDeviceWatcher::changesAreAnnounced()
{
    QStringList devices{"out:speaker", "in:mic"};
    bool active = false;
    int reads = 0;
    int askedActive = 0;
    // Nothing to watch: the list is polled.
    AudioDeviceWatcher watcher(
        nullptr, [&] { ++reads; return devices; }, [&] { ++askedActive; return active; }, 20,
        AudioDeviceWatcher::Sources{QString(), false});
    QVERIFY(watcher.IsPolling());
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
    // The same devices in another order are no change: read, then a pause that proves no news follows.
    devices = QStringList{"in:usb", "in:headset", "in:mic", "out:speaker"};
    int before = reads;
    QTRY_VERIFY(reads > before);
    QTest::qWait(100);
    QCOMPARE(signals_.Count("audioDevicesChanged"), 1);
    devices.removeAll("in:headset");
    QTRY_COMPARE(signals_.Count("audioDevicesChanged"), 2);
    // A change while not watched is no news after the pause: the watcher
    // has seen it is not watched, then reads the list again once it is.
    active = false;
    before = askedActive;
    QTRY_VERIFY(askedActive > before);
    devices << "in:bluetooth";
    active = true;
    before = reads;
    QTRY_VERIFY(reads > before);
    QTest::qWait(200);
    QCOMPARE(signals_.Count("audioDevicesChanged"), 2);
    // The system's own list can be read without a sound server.
    QVERIFY(AudioDeviceWatcher::SystemDevices() == AudioDeviceWatcher::SystemDevices());
}

void TestAudioDeviceWatcher::deviceFolderChangesAreNoticed()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("snd"));
    const auto addNode = [&folder](const QString &name) {
        QFile node(folder + QLatin1Char('/') + name);
        QVERIFY(node.open(QIODevice::WriteOnly));
    };
    QStringList devices{"out:speaker"};
    bool active = true;
    int reads = 0;
    // A machine without sound devices yet: the folder appears with the first card.
    AudioDeviceWatcher watcher(
        nullptr, [&] { ++reads; return devices; }, [&active] { return active; }, 5000,
        AudioDeviceWatcher::Sources{folder, false});
    QVERIFY(!watcher.IsPolling());
    testkit::SignalRecorder signals_(&watcher);
    QCOMPARE(reads, 0);

    QVERIFY(QDir().mkpath(folder));
    addNode(QStringLiteral("controlC0"));
    devices << "in:mic";
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("audioDevicesChanged"), 1, 30000);

    // A USB headset: its nodes appear, the list grows.
    devices << "in:headset" << "out:headset";
    addNode(QStringLiteral("pcmC1D0c"));
    addNode(QStringLiteral("pcmC1D0p"));
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("audioDevicesChanged"), 2, 30000);
    // A node that changes no device list is read and is no news.
    const int readsBefore = reads;
    addNode(QStringLiteral("seq"));
    QTRY_VERIFY_WITH_TIMEOUT(reads > readsBefore, 30000);
    QCOMPARE(signals_.Count("audioDevicesChanged"), 2);
    // Unplugged.
    devices.removeAll("in:headset");
    devices.removeAll("out:headset");
    QVERIFY(QFile::remove(folder + QStringLiteral("/pcmC1D0c")));
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("audioDevicesChanged"), 3, 30000);

    // The folder goes (the driver unloaded) and comes back: still watched.
    QVERIFY(QDir(folder).removeRecursively());
    devices = QStringList{"out:speaker"};
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("audioDevicesChanged"), 4, 30000);
    QVERIFY(QDir().mkpath(folder));
    devices << "out:hdmi";
    addNode(QStringLiteral("pcmC2D0p"));
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("audioDevicesChanged"), 5, 30000);
    QVERIFY(!watcher.IsPolling());

}

TAVELO_TEST_MAIN(TestAudioDeviceWatcher)
#include "tst_audiodevicewatcher.moc"

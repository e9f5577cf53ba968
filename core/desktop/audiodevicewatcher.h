#pragma once

// Qt
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class SoundServerMonitor;

/// Watches the system's list of audio devices (Qt Multimedia's inputs and
/// outputs, read while a user is logged in: reading the list loads the sound
/// system) and announces a change of it on the GUI thread.
///
/// The list is read again when the system says a device came or went: the
/// kernel's sound device folder changes (a sound card or a USB headset), or
/// the sound server reports a new or removed sink or source (Bluetooth and
/// network devices, which have no device node). Only where neither can be
/// watched is the list polled at the given interval.
class AudioDeviceWatcher final : public QObject
{
    Q_OBJECT

public:
    /// The device names, inputs and outputs; the default asks Qt Multimedia.
    using DeviceList = std::function<QStringList()>;

    /// Whether the list is watched now; the default: while logged in.
    using Active = std::function<bool()>;

    /// Where the notifications come from.
    struct Sources
    {
        /// The folder of the sound device nodes (empty: none); while it is
        /// missing its parent folder is watched for it to appear.
        QString deviceFolder = QStringLiteral("/dev/snd");
        /// Whether the sound server's device events are followed.
        bool soundServer = true;
    };

    explicit AudioDeviceWatcher(QObject *parent = nullptr, DeviceList devices = {}, Active active = {},
                                int intervalMs = 5000);
    AudioDeviceWatcher(QObject *parent, DeviceList devices, Active active, int intervalMs, const Sources &sources);
    ~AudioDeviceWatcher() override;

    /// Compares the list with the last one seen (done by the fallback poll); the
    /// first look after a pause only takes the list.
    void Poll();
    /// Inputs as "in:<name>" and outputs as "out:<name>", sorted.
    static QStringList SystemDevices();
    /// Whether the list is polled (no notification source could be watched).
    bool IsPolling() const { return m_timer.isActive(); }

signals:
    /// A device came or went.
    void audioDevicesChanged();

private:
    void WatchDeviceFolder();
    void OnFolderChanged(const QString &path);
    void OnNotified();
    void CheckAfterNotification();
    void UpdatePolling();

    DeviceList m_devices;
    Active m_active;
    QStringList m_last;
    bool m_known = false;
    QTimer m_timer;
    QString m_folder;
    QFileSystemWatcher m_folderWatcher;
    bool m_folderWatched = false;
    std::unique_ptr<SoundServerMonitor> m_soundServer;
    /// Several notifications of one plug-in end in one look at the list.
    QTimer m_settle;
};

#pragma once

// Qt
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

/// Watches the system's list of audio devices (Qt Multimedia's inputs and
/// outputs, polled while a user is logged in: reading the list loads the
/// sound system) and announces a change of it on the GUI thread.
class AudioDeviceWatcher final : public QObject
{
    Q_OBJECT

public:
    /// The device names, inputs and outputs; the default asks Qt Multimedia.
    using DeviceList = std::function<QStringList()>;

    /// Whether the list is watched now; the default: while logged in.
    using Active = std::function<bool()>;

    explicit AudioDeviceWatcher(QObject *parent = nullptr, DeviceList devices = {}, Active active = {},
                                int intervalMs = 5000);
    ~AudioDeviceWatcher() override;

    /// Compares the list with the last one seen (done by the timer); the first
    /// look after a pause only takes the list.
    void Poll();
    /// Inputs as "in:<name>" and outputs as "out:<name>", sorted.
    static QStringList SystemDevices();

signals:
    /// A device came or went.
    void audioDevicesChanged();

private:
    DeviceList m_devices;
    Active m_active;
    QStringList m_last;
    bool m_known = false;
    QTimer m_timer;
};

#include "core/desktop/audiodevicewatcher.h"

#include "core/base/msgbox.h"

// Qt
#include <QAudioDeviceInfo>

AudioDeviceWatcher::AudioDeviceWatcher(QObject *parent, DeviceList devices, Active active, int intervalMs)
    : QObject(parent)
    , m_devices(devices ? std::move(devices) : DeviceList(&AudioDeviceWatcher::SystemDevices))
    , m_active(active ? std::move(active) : Active([] { return IsLoggedIn(); }))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AudioDeviceWatcher::Poll);
    m_timer.start();
}

AudioDeviceWatcher::~AudioDeviceWatcher() = default;

QStringList AudioDeviceWatcher::SystemDevices()
{
    QStringList names;
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
        names << QStringLiteral("in:") + device.deviceName();
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
        names << QStringLiteral("out:") + device.deviceName();
    names.sort();
    return names;
}

void AudioDeviceWatcher::Poll()
{
    if (!m_active()) {
        m_known = false;
        return;
    }
    QStringList now = m_devices();
    now.sort();
    const bool changed = m_known && now != m_last;
    m_last = now;
    m_known = true;
    if (changed)
        emit audioDevicesChanged();
}

#include "core/desktop/audiodevicewatcher.h"

#include "core/base/msgbox.h"
#include "core/desktop/soundservermonitor.h"

// Qt
#include <QAudioDeviceInfo>
#include <QDir>
#include <QFileInfo>

namespace {

// A plug-in makes several device nodes, or several server events, one after
// the other: the list is read once they have settled.
constexpr int kSettleMs = 300;

} // namespace

AudioDeviceWatcher::AudioDeviceWatcher(QObject *parent, DeviceList devices, Active active, int intervalMs)
    : AudioDeviceWatcher(parent, std::move(devices), std::move(active), intervalMs, Sources())
{
}

AudioDeviceWatcher::AudioDeviceWatcher(QObject *parent, DeviceList devices, Active active, int intervalMs,
                                       const Sources &sources)
    : QObject(parent)
    , m_devices(devices ? std::move(devices) : DeviceList(&AudioDeviceWatcher::SystemDevices))
    , m_active(active ? std::move(active) : Active([] { return IsLoggedIn(); }))
    , m_folder(sources.deviceFolder.isEmpty() ? QString() : QDir::cleanPath(sources.deviceFolder))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AudioDeviceWatcher::Poll);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &AudioDeviceWatcher::CheckAfterNotification);
    connect(&m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, &AudioDeviceWatcher::OnFolderChanged);
    if (sources.soundServer) {
        m_soundServer = std::make_unique<SoundServerMonitor>();
        connect(m_soundServer.get(), &SoundServerMonitor::devicesChanged, this, &AudioDeviceWatcher::OnNotified);
        connect(m_soundServer.get(), &SoundServerMonitor::availabilityChanged, this,
                &AudioDeviceWatcher::UpdatePolling);
    }
    WatchDeviceFolder();
    UpdatePolling();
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

void AudioDeviceWatcher::WatchDeviceFolder()
{
    m_folderWatched = false;
    if (m_folder.isEmpty())
        return;
    const QStringList watched = m_folderWatcher.directories();
    if (!watched.isEmpty())
        m_folderWatcher.removePaths(watched);
    // The folder itself while it exists (its nodes come and go with the
    // devices), else its parent, to see it appear.
    if (QFileInfo(m_folder).isDir() && m_folderWatcher.addPath(m_folder)) {
        m_folderWatched = true;
        return;
    }
    const QString parent = QFileInfo(m_folder).absolutePath();
    if (parent != m_folder && QFileInfo(parent).isDir() && m_folderWatcher.addPath(parent))
        m_folderWatched = true;
}

void AudioDeviceWatcher::OnFolderChanged(const QString &path)
{
    const QStringList watched = m_folderWatcher.directories();
    const bool folderThere = QFileInfo(m_folder).isDir();
    if (path != m_folder && !folderThere && watched.contains(path))
        return; // something else in the parent folder
    // The folder came or went: the one to watch now is watched.
    const QString wanted = folderThere ? m_folder : QFileInfo(m_folder).absolutePath();
    if (!watched.contains(wanted))
        WatchDeviceFolder();
    UpdatePolling();
    OnNotified();
}

void AudioDeviceWatcher::OnNotified()
{
    m_settle.start();
}

void AudioDeviceWatcher::CheckAfterNotification()
{
    if (!m_active()) {
        m_known = false;
        return;
    }
    // A notification means a device came or went; the first after a pause
    // (the list not known yet) is news too, since the change is newer than
    // what the user's login read.
    QStringList now = m_devices();
    now.sort();
    const bool changed = !m_known || now != m_last;
    m_last = now;
    m_known = true;
    if (changed)
        emit audioDevicesChanged();
}

void AudioDeviceWatcher::UpdatePolling()
{
    const bool notified = m_folderWatched || (m_soundServer && m_soundServer->IsConnected());
    if (notified) {
        m_timer.stop();
    } else if (!m_timer.isActive()) {
        m_known = false;
        m_timer.start();
    }
}

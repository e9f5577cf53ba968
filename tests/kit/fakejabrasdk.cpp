#include "tests/kit/fakejabrasdk.h"

// Qt
#include <QMutexLocker>

namespace testkit {

FakeJabraSdk::FakeJabraSdk() = default;

FakeJabraSdk::~FakeJabraSdk()
{
    Jabra_Uninitialize();
}

void FakeJabraSdk::Record(const char *name, unsigned short id, bool on)
{
    QMutexLocker locker(&m_mutex);
    m_calls << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(id).arg(on ? "on" : "off");
}

QStringList FakeJabraSdk::Calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void FakeJabraSdk::ClearCalls()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

FakeJabraSdk::Device FakeJabraSdk::Find(unsigned short id) const
{
    QMutexLocker locker(&m_mutex);
    for (const Device &device : m_devices) {
        if (device.id == id)
            return device;
    }
    return Device{0, 0, {}, false, false, false, false};
}

void FakeJabraSdk::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (!m_thread.joinable())
            return;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void FakeJabraSdk::Run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

bool FakeJabraSdk::Jabra_Initialize(FirstScanForDeviceDoneFunc firstScanDone, DeviceAttachedFunc attached,
                                    DeviceRemovedFunc removed, ButtonInDataRawHidFunc rawButton,
                                    ButtonInDataTranslatedFunc translatedButton, int reserved)
{
    Q_UNUSED(rawButton)
    Q_UNUSED(reserved)
    if (initializeFails || m_thread.joinable())
        return false;
    m_firstScanDone = firstScanDone;
    m_attached = attached;
    m_removed = removed;
    m_translated = translatedButton;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    Post([this] { m_firstScanDone(); });
    return true;
}

void FakeJabraSdk::Jabra_Uninitialize()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    m_queue.clear();
}

void FakeJabraSdk::Attach(const Device &device, bool announce)
{
    {
        QMutexLocker locker(&m_mutex);
        m_devices << device;
    }
    if (announce)
        Post([this] { m_attached(Jabra_DeviceInfo()); });
}

void FakeJabraSdk::Detach(unsigned short id)
{
    {
        QMutexLocker locker(&m_mutex);
        for (int i = 0; i < m_devices.size(); ++i) {
            if (m_devices.at(i).id == id) {
                m_devices.removeAt(i);
                break;
            }
        }
    }
    Post([this, id] { m_removed(id); });
}

void FakeJabraSdk::Press(unsigned short id, Jabra_HidInput input, bool value)
{
    Post([this, id, input, value] { m_translated(id, input, value); });
}

void FakeJabraSdk::Jabra_GetAttachedJabraDevices(int *count, Jabra_DeviceInfo *devices)
{
    QMutexLocker locker(&m_mutex);
    const int filled = qMin(*count, m_devices.size());
    for (int i = 0; i < filled; ++i) {
        devices[i] = Jabra_DeviceInfo();
        devices[i].deviceID = m_devices.at(i).id;
        devices[i].version = m_devices.at(i).version;
        devices[i].deviceName = m_devices.at(i).name.isNull() ? nullptr : m_devices.at(i).name.constData();
    }
    *count = filled;
}

bool FakeJabraSdk::Jabra_IsRingerSupported(unsigned short id)
{
    return Find(id).ringer;
}

bool FakeJabraSdk::Jabra_IsHoldSupported(unsigned short id)
{
    return Find(id).hold;
}

bool FakeJabraSdk::Jabra_IsMuteSupported(unsigned short id)
{
    return Find(id).mute;
}

bool FakeJabraSdk::Jabra_IsOnlineSupported(unsigned short id)
{
    return Find(id).online;
}

} // namespace testkit

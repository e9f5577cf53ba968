#pragma once

#include "core/devices/jabra/jabrasdk.h"

// Qt
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// std
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace testkit {

/// A Jabra SDK for tests: devices the test attaches, and the SDK's callbacks
/// fired from a thread of its own (as the real SDK does) when the test
/// presses a button or plugs a device in or out. Every set function is
/// recorded ("SetRinger 7 on"). Uninitialize joins the thread. Install it
/// with JabraSdk::setInstance.
class FakeJabraSdk final : public JabraSdk
{
public:
    struct Device {
        unsigned short id = 0;
        unsigned short version = 0;
        QByteArray name;
        bool ringer = true, hold = true, mute = true, online = true;
    };

    FakeJabraSdk();
    ~FakeJabraSdk() override;

    /// Attached before Initialize: found by the first scan.
    void Attach(const Device &device, bool announce);
    void Detach(unsigned short id);
    /// A translated button report from the device, on the SDK's thread.
    void Press(unsigned short id, Jabra_HidInput input, bool value);
    /// The set calls so far.
    QStringList Calls() const;
    void ClearCalls();
    bool initializeFails = false;

    bool Jabra_Initialize(FirstScanForDeviceDoneFunc firstScanDone, DeviceAttachedFunc attached,
                          DeviceRemovedFunc removed, ButtonInDataRawHidFunc rawButton,
                          ButtonInDataTranslatedFunc translatedButton, int reserved) override;
    void Jabra_Uninitialize() override;
    void Jabra_GetAttachedJabraDevices(int *count, Jabra_DeviceInfo *devices) override;
    bool Jabra_IsRingerSupported(unsigned short id) override;
    bool Jabra_IsHoldSupported(unsigned short id) override;
    bool Jabra_IsMuteSupported(unsigned short id) override;
    bool Jabra_IsOnlineSupported(unsigned short id) override;
    void Jabra_SetRinger(unsigned short id, bool on) override { Record("SetRinger", id, on); }
    void Jabra_SetOnline(unsigned short id, bool on) override { Record("SetOnline", id, on); }
    void Jabra_SetHold(unsigned short id, bool on) override { Record("SetHold", id, on); }
    void Jabra_SetMute(unsigned short id, bool on) override { Record("SetMute", id, on); }
    void Jabra_SetOffHook(unsigned short id, bool on) override { Record("SetOffHook", id, on); }

private:
    void Record(const char *name, unsigned short id, bool on);
    Device Find(unsigned short id) const;
    void Post(std::function<void()> task);
    void Run();

    mutable QMutex m_mutex;
    QList<Device> m_devices;
    QStringList m_calls;
    FirstScanForDeviceDoneFunc m_firstScanDone = nullptr;
    DeviceAttachedFunc m_attached = nullptr;
    DeviceRemovedFunc m_removed = nullptr;
    ButtonInDataTranslatedFunc m_translated = nullptr;
    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace testkit

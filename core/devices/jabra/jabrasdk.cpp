/*
 * Decides which SDK object the integration talks to: the one given to setInstance, or else a
 * built-in one that refuses to initialise and ignores every command. Callers ask instance() each
 * time they need it, so a newly installed SDK takes effect at the next call.
 */
#include "core/devices/jabra/jabrasdk.h"

// Qt
#include <QAtomicPointer>

namespace {

/// No Jabra SDK on this system: it never initialises, nothing is attached.
class AbsentJabraSdk final : public JabraSdk
{
public:
    bool Jabra_Initialize(FirstScanForDeviceDoneFunc, DeviceAttachedFunc, DeviceRemovedFunc, ButtonInDataRawHidFunc,
                          ButtonInDataTranslatedFunc, int) override
    {
        return false;
    }
    void Jabra_Uninitialize() override {}
    void Jabra_GetAttachedJabraDevices(int *count, Jabra_DeviceInfo *) override { *count = 0; }
    bool Jabra_IsRingerSupported(unsigned short) override { return false; }
    bool Jabra_IsHoldSupported(unsigned short) override { return false; }
    bool Jabra_IsMuteSupported(unsigned short) override { return false; }
    bool Jabra_IsOnlineSupported(unsigned short) override { return false; }
    void Jabra_SetRinger(unsigned short, bool) override {}
    void Jabra_SetOnline(unsigned short, bool) override {}
    void Jabra_SetHold(unsigned short, bool) override {}
    void Jabra_SetMute(unsigned short, bool) override {}
    void Jabra_SetOffHook(unsigned short, bool) override {}
};

// Read from the SDK's threads as well as the GUI thread. The release store and acquire load make
// sure that a thread seeing the pointer also sees the finished object behind it.
QAtomicPointer<JabraSdk> g_installed;

} // namespace

JabraSdk::~JabraSdk() = default;

JabraSdk *JabraSdk::instance()
{
    if (JabraSdk *sdk = g_installed.loadAcquire())
        return sdk;
    // Built on first use; C++ makes this initialisation safe when several threads arrive together.
    static AbsentJabraSdk absent;
    return &absent;
}

void JabraSdk::setInstance(JabraSdk *sdk)
{
    g_installed.storeRelease(sdk);
}

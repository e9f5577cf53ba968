#pragma once

// The Jabra SDK as the Jabra integration uses it: device records, the five
// callbacks and the functions, behind an interface so that the program runs
// on a system without the vendor's library. The default reports the SDK as
// absent (it cannot be initialised).

/// One attached headset as the SDK describes it (32 bytes).
struct Jabra_DeviceInfo {
    unsigned short deviceID = 0;
    unsigned short reserved1 = 0;
    /// Shown as the device's version.
    unsigned short version = 0;
    unsigned short reserved2 = 0;
    /// Zero-terminated UTF-8; may be null.
    const char *deviceName = nullptr;
    char reserved3[16] = {};
};

/// The translated button input codes the integration acts on.
enum Jabra_HidInput : int {
    HidOffHook = 1,
    HidMute = 2,
    HidHold = 3,
    HidOnline = 18,
};

using FirstScanForDeviceDoneFunc = void (*)();
using DeviceAttachedFunc = void (*)(Jabra_DeviceInfo);
using DeviceRemovedFunc = void (*)(unsigned short);
using ButtonInDataRawHidFunc = void (*)(unsigned short, unsigned short, unsigned short, bool);
using ButtonInDataTranslatedFunc = void (*)(unsigned short, Jabra_HidInput, bool);

/// The SDK's functions. The callbacks come on the SDK's own threads; the
/// functions may be called from those threads and from the GUI thread.
/// Uninitialize returns once no callback runs any more.
class JabraSdk
{
public:
    virtual ~JabraSdk();

    virtual bool Jabra_Initialize(FirstScanForDeviceDoneFunc firstScanDone, DeviceAttachedFunc attached,
                                  DeviceRemovedFunc removed, ButtonInDataRawHidFunc rawButton,
                                  ButtonInDataTranslatedFunc translatedButton, int reserved) = 0;
    virtual void Jabra_Uninitialize() = 0;
    /// count: in, the room in devices; out, the records filled.
    virtual void Jabra_GetAttachedJabraDevices(int *count, Jabra_DeviceInfo *devices) = 0;
    virtual bool Jabra_IsRingerSupported(unsigned short id) = 0;
    virtual bool Jabra_IsHoldSupported(unsigned short id) = 0;
    virtual bool Jabra_IsMuteSupported(unsigned short id) = 0;
    virtual bool Jabra_IsOnlineSupported(unsigned short id) = 0;
    virtual void Jabra_SetRinger(unsigned short id, bool on) = 0;
    virtual void Jabra_SetOnline(unsigned short id, bool on) = 0;
    virtual void Jabra_SetHold(unsigned short id, bool on) = 0;
    virtual void Jabra_SetMute(unsigned short id, bool on) = 0;
    virtual void Jabra_SetOffHook(unsigned short id, bool on) = 0;

    /// The SDK in use: the installed one, else the absent SDK.
    static JabraSdk *instance();
    /// Installs an SDK (not owned); nullptr restores the absent one.
    static void setInstance(JabraSdk *sdk);
};

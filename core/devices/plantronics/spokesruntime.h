#pragma once

// The Plantronics Spokes runtime as the Plantronics integration uses it: the
// runtime's functions, its session manager, session, call command, device
// and call-event interfaces, behind an interface so that the program runs
// on a system without the vendor's runtime. The default reports the runtime
// as absent (it gives no session manager).

// Qt
#include <QtGlobal>

// std
#include <cstddef>

/// Texts of the runtime are 32-bit code points.
using SpokesChar = char32_t;

/// A call-state event of the runtime: the state code at byte 0, the call
/// id (the one the program gave in its ICall) at byte 4112.
struct CallStateEventArgs {
    qint32 state = 0;
    char reserved[4108] = {};
    qint32 callId = 0;
};
static_assert(offsetof(CallStateEventArgs, callId) == 4112, "the runtime's layout");

struct CallRequestEventArgs {
    qint32 reserved = 0;
};

/// A call as the program describes it to the runtime.
class ICall
{
public:
    virtual ~ICall() = default;
    virtual int getID() = 0;
    virtual void setID(int id) = 0;
    virtual int getConferenceID() = 0;
    virtual void setConferenceID(int id) = 0;
    virtual bool getInConference() = 0;
    virtual void setInConference(bool inConference) = 0;
};

/// The program's receiver of the runtime's call events (called on a thread of the runtime).
class ICallEvents
{
public:
    virtual ~ICallEvents() = default;
    virtual bool OnCallStateChanged(const CallStateEventArgs &args) = 0;
    virtual bool OnCallRequest(const CallRequestEventArgs &args) = 0;
};

/// What the program tells the runtime about its calls.
class ICallCommand
{
public:
    virtual ~ICallCommand() = default;
    virtual int IncomingCall(ICall *call, void *contact, int ringTone, int audioRoute) = 0;
    virtual int OutgoingCall(ICall *call, void *contact, int audioRoute) = 0;
    virtual int TerminateCall(ICall *call) = 0;
    virtual int AnsweredCall(ICall *call) = 0;
    virtual int HoldCall(ICall *call) = 0;
    virtual int ResumeCall(ICall *call) = 0;
    virtual int Mute(bool muted) = 0;
};

/// The active headset. The texts fill buffers of `length` code points, NUL-terminated.
class IDevice
{
public:
    virtual ~IDevice() = default;
    /// A further interface of the device; 0 and a non-null pointer when the device can be described.
    virtual int GetDeviceInterface(void **extra) = 0;
    virtual int GetName(SpokesChar *buffer, int length) = 0;
    virtual int GetProduct(SpokesChar *buffer, int length) = 0;
    virtual int GetManufacturer(SpokesChar *buffer, int length) = 0;
    virtual void Release() = 0;
};

class IDefaultSoftphone
{
public:
    virtual ~IDefaultSoftphone() = default;
    virtual int SetDefaultSoftphone(int sessionId) = 0;
};

class ISession
{
public:
    virtual ~ISession() = default;
    virtual int GetID(int *id) = 0;
    virtual int GetCallCommand(ICallCommand **command) = 0;
    virtual int RegisterCallEvents(ICallEvents *events) = 0;
    virtual int UnregisterCallEvents(ICallEvents *events) = 0;
    virtual int GetActiveDevice(IDevice **device) = 0;
    virtual void Release() = 0;
};

class ISessionManager
{
public:
    virtual ~ISessionManager() = default;
    virtual int RegisterSession(const wchar_t *pluginName, ISession **session) = 0;
    virtual int UnregisterSession(ISession *session) = 0;
    virtual int GetDefaultSoftphone(IDefaultSoftphone **softphone) = 0;
};

/// The runtime's functions. Results are 0 on success.
class SpokesRuntime
{
public:
    virtual ~SpokesRuntime();
    virtual void InitSpokesRuntime() = 0;
    virtual void ShutDownSpokesRuntime() = 0;
    virtual int getSessionManager(ISessionManager **manager) = 0;

    /// The runtime in use: the installed one, else the absent runtime.
    static SpokesRuntime *instance();
    /// Installs a runtime (not owned); nullptr restores the absent one.
    static void setInstance(SpokesRuntime *runtime);
};

/*
 * Reports the softphone's calls to the Spokes runtime and carries out what the headset asks for in
 * return. Start collects the session manager, session and call command in that order, then
 * registers a sink for events. The notify methods send through m_callCommand, which also marks the
 * integration as started. Events come back through the sink to onCallStateChanged, and Stop undoes
 * whatever part of the start was reached.
 */
#include "core/devices/plantronics/plantronicsintegration.h"

#include "core/base/diagnosticlog.h"
#include "core/devices/plantronics/calleventsink.h"
#include "core/sip/softphone.h"

PlantronicsIntegration *g_pPlantronics = nullptr;

namespace {

/// A text of the runtime from its buffer of code points, up to the first NUL.
QString FromSpokes(const SpokesChar *buffer, int length)
{
    int size = 0;
    // The length is tested before the character is read, so a buffer without a NUL ends at its
    // last element.
    while (size < length && buffer[size] != 0)
        ++size;
    return QString::fromUcs4(buffer, size);
}

} // namespace

PlantronicsIntegration::PlantronicsIntegration(QObject *parent)
    : QObject(parent)
{
    // Set in the constructor because CallEventSink connects its signal to this pointer when Start
    // creates it.
    g_pPlantronics = this;
}

PlantronicsIntegration::~PlantronicsIntegration()
{
    Stop();
    if (g_pPlantronics == this)
        g_pPlantronics = nullptr;
}

void PlantronicsIntegration::Log(const QString &text)
{
    LogHeadset(text, QStringLiteral("PLANTRONICS"));
}

// Each step needs the pointer obtained by the one before. When a required step fails, Stop gives
// back what was gained so far, and Start can be called again.
void PlantronicsIntegration::Start()
{
    // 1-2.
    if (m_callCommand) {
        Log(QStringLiteral("Warning: trying to initialize already initialized Plantronics module."));
        return;
    }
    SpokesRuntime *runtime = SpokesRuntime::instance();
    Log(QStringLiteral("Initiating Spokes Runtime."));
    runtime->InitSpokesRuntime();

    // 3-4.
    if (runtime->getSessionManager(&m_sessionManager) != 0 || !m_sessionManager) {
        // The result code can report failure with the pointer filled in; clearing it keeps Stop
        // from using it.
        m_sessionManager = nullptr;
        Log(QStringLiteral("Failed to get session manager."));
        Stop();
        return;
    }
    if (m_sessionManager->RegisterSession(L"Tavelo", &m_session) != 0 || !m_session) {
        m_session = nullptr;
        Log(QStringLiteral("Failed to register session."));
        Stop();
        return;
    }

    IDefaultSoftphone *defaultSoftphone = nullptr;
    if (m_sessionManager->GetDefaultSoftphone(&defaultSoftphone) != 0 || !defaultSoftphone) {
        // Not being the default softphone is only logged, as calls can still be reported without
        // it.
        Log(QStringLiteral("Failed to set default softphone."));
    } else {
        int id = 0;
        m_session->GetID(&id);
        defaultSoftphone->SetDefaultSoftphone(id);
    }

    // 6-7.
    if (m_session->GetCallCommand(&m_callCommand) != 0 || !m_callCommand) {
        // A non-null m_callCommand means started to IsStarted and to the check at the top of
        // Start, so a failed step must leave it null.
        m_callCommand = nullptr;
        Log(QStringLiteral("Failed to get call command."));
        Stop();
        return;
    }
    m_sink = new CallEventSink;
    m_session->RegisterCallEvents(m_sink);

    // 8-11.
    ReadDevice();
}

// Reads the texts that describe the active headset. A failure here is only logged and leaves the
// integration running. Once a device has been obtained, every way out releases it.
void PlantronicsIntegration::ReadDevice()
{
    IDevice *device = nullptr;
    if (m_session->GetActiveDevice(&device) != 0 || !device) {
        Log(QStringLiteral("Failed to get device information. Failed to get active device."));
        return;
    }
    void *extra = nullptr;
    // The further interface is not used itself; getting it shows that the device can be described.
    if (device->GetDeviceInterface(&extra) != 0 || !extra) {
        Log(QStringLiteral("Failed to get device information."));
        device->Release();
        return;
    }
    constexpr int kLength = 1024;
    SpokesChar buffer[kLength] = {};
    device->GetName(buffer, kLength);
    deviceName = FromSpokes(buffer, kLength);
    // Cleared between the reads, so that a text the device does not fill in comes out empty and
    // does not repeat the one before.
    std::fill(std::begin(buffer), std::end(buffer), 0);
    device->GetProduct(buffer, kLength);
    deviceProduct = FromSpokes(buffer, kLength);
    std::fill(std::begin(buffer), std::end(buffer), 0);
    device->GetManufacturer(buffer, kLength);
    deviceManufacturer = FromSpokes(buffer, kLength);
    Log(QStringLiteral("Attached device: %1 %2 %3").arg(deviceManufacturer, deviceName, deviceProduct));
    emit deviceChanged();
    device->Release();
}

// Works from any stage of Start, since its failure paths and the destructor call it too: each
// pointer is tested before use and cleared afterwards. The runtime is shut down even if no session
// was registered.
void PlantronicsIntegration::Stop()
{
    // 1-2.
    if (m_sessionManager) {
        if (m_session)
            m_sessionManager->UnregisterSession(m_session);
        m_sessionManager = nullptr;
    }
    if (m_session) {
        if (m_sink)
            m_session->UnregisterCallEvents(m_sink);
        m_session->Release();
        m_session = nullptr;
    }
    // Once the runtime is shut down no event can reach the sink.
    m_callCommand = nullptr;
    SpokesRuntime::instance()->ShutDownSpokesRuntime();
    // Must follow the shutdown above, as the runtime holds this pointer while it can still send
    // events. Deleting null does nothing when Start never got as far as the sink.
    delete m_sink;
    m_sink = nullptr;
    Log(QStringLiteral("Spokes runtime disabled."));
    // The texts are emptied before the signal, so that a listener reading them sees no headset.
    deviceName.clear();
    deviceProduct.clear();
    deviceManufacturer.clear();
    emit deviceChanged();
}

void PlantronicsIntegration::notifyIncomingCall(int callId)
{
    // The runtime hands this id back in CallStateEventArgs::callId, so onCallStateChanged can pass
    // it straight to the softphone without a table of its own.
    PICall call(callId);
    if (m_callCommand)
        m_callCommand->IncomingCall(&call, nullptr, 0, 0);
}

void PlantronicsIntegration::notifyOutgoingCall(int callId)
{
    PICall call(callId);
    if (m_callCommand)
        m_callCommand->OutgoingCall(&call, nullptr, 0);
}

void PlantronicsIntegration::notifyAnswer(int callId)
{
    PICall call(callId);
    if (m_callCommand)
        m_callCommand->AnsweredCall(&call);
}

void PlantronicsIntegration::notifyHangup(int callId)
{
    PICall call(callId);
    if (m_callCommand)
        m_callCommand->TerminateCall(&call);
}

void PlantronicsIntegration::notifyHold(bool hold, int callId)
{
    PICall call(callId);
    // While stopped there is no call command, and the notice is dropped, not kept for a later
    // Start.
    if (!m_callCommand)
        return;
    if (hold)
        m_callCommand->HoldCall(&call);
    else
        m_callCommand->ResumeCall(&call);
}

void PlantronicsIntegration::notifyMute(bool muted)
{
    if (m_callCommand)
        m_callCommand->Mute(muted);
}

// Turns the headset's requests into softphone actions. The event is logged before the softphone is
// checked, so it shows in the log even when nothing can act on it.
void PlantronicsIntegration::onCallStateChanged(int callid, int state)
{
    Log(QStringLiteral("Call state changed to %1 for call id %2")
            .arg(CallEventSink::getCallStateText(state))
            .arg(callid));
    if (!gSoftphone)
        return;
    // The numbers are positions in the table of CallEventSink::getCallStateText: 11 is mute on and
    // 12 mute off, for example. Codes without a case, such as 7 for a ringing call, are only
    // logged.
    switch (state) {
    case 1:
        gSoftphone->Answer(callid, false);
        break;
    case 2:
        gSoftphone->Hangup(callid, false);
        break;
    case 3:
        gSoftphone->Hold(callid, true, false);
        break;
    case 4:
        gSoftphone->Hold(callid, false, false);
        break;
    case 11:
        // Mute applies to the softphone as a whole, so the call id plays no part here.
        gSoftphone->Mute(true, false);
        break;
    case 12:
        gSoftphone->Mute(false, false);
        break;
    case 23:
        gSoftphone->Reject(callid);
        break;
    default:
        break;
    }
}

/*
 * Keeps one headset and the softphone's call list in step, in both directions. SDK callbacks
 * arrive as plain functions, find the object through g_pJabra and queue their events to it; its
 * slots then choose a device or turn buttons into softphone actions. The other way,
 * updateDeviceState compares the calls with the last state known for the headset and sends only
 * the differences. Hook changes go through a timer, because the next hook report after a command
 * counts as its acknowledgement and not as a button press.
 */
#include "core/devices/jabra/jabraintegration.h"

#include "core/base/diagnosticlog.h"
#include "core/devices/jabra/jabrasdk.h"
#include "core/phone/phone.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"

// Qt
#include <QMetaObject>

JabraIntegration *g_pJabra = nullptr;

namespace {

QString OnOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// The SDK's callbacks, on its threads: each hands its event to the GUI
// thread; the button callback first echoes hook, hold and audio link.
void FirstScanDone()
{
    QMetaObject::invokeMethod(g_pJabra, "OnFirstScanDone", Qt::QueuedConnection);
}

void DeviceAttached(Jabra_DeviceInfo)
{
    QMetaObject::invokeMethod(g_pJabra, "OnDeviceAdded", Qt::QueuedConnection);
}

void DeviceRemoved(unsigned short deviceId)
{
    QMetaObject::invokeMethod(g_pJabra, "OnDeviceRemoved", Qt::QueuedConnection, Q_ARG(unsigned short, deviceId));
}

void ButtonRaw(unsigned short, unsigned short, unsigned short, bool)
{
}

// Mute is not echoed here, because OnInputDataTranslated works out the new mute state itself and
// sends it from there.
void ButtonTranslated(unsigned short deviceId, Jabra_HidInput input, bool value)
{
    JabraSdk *sdk = JabraSdk::instance();
    if (input == HidOnline)
        sdk->Jabra_SetOnline(deviceId, value);
    else if (input == HidHold)
        sdk->Jabra_SetHold(deviceId, value);
    else if (input == HidOffHook)
        sdk->Jabra_SetOffHook(deviceId, value);
    // The input code travels as a plain int, a type Qt can queue without registering the enum as a
    // metatype.
    QMetaObject::invokeMethod(g_pJabra, "OnInputDataTranslated", Qt::QueuedConnection,
                              Q_ARG(unsigned short, deviceId), Q_ARG(int, int(input)), Q_ARG(bool, value));
}

} // namespace

JabraIntegration::JabraIntegration(QObject *parent)
    : QObject(parent)
{
    // Set before Start can register the callbacks, since they reach the object only through this
    // pointer.
    g_pJabra = this;
    m_offhookTimer.setSingleShot(true);
    connect(&m_offhookTimer, &QTimer::timeout, this, &JabraIntegration::onOffhookTimer);
}

JabraIntegration::~JabraIntegration()
{
    // The SDK is stopped while g_pJabra still points here, since a callback may use the pointer
    // until Jabra_Uninitialize has returned.
    Stop();
    if (g_pJabra == this)
        g_pJabra = nullptr;
}

void JabraIntegration::Log(const QString &text)
{
    LogHeadset(text, QStringLiteral("JABRA"));
}

void JabraIntegration::Start()
{
    if (m_initialized) {
        Log(QStringLiteral("Warning: trying to initialize already initialized Jabra module."));
        return;
    }
    Log(QStringLiteral("Starting Jabra module."));
    m_initialized = JabraSdk::instance()->Jabra_Initialize(FirstScanDone, DeviceAttached, DeviceRemoved, ButtonRaw,
                                                           ButtonTranslated, 0);
    if (!m_initialized)
        Log(QStringLiteral("Failed to initialize Jabra module."));
}

void JabraIntegration::Stop()
{
    JabraSdk::instance()->Jabra_Uninitialize();
    // Button events still waiting in the queue are dropped from now on, because
    // OnInputDataTranslated checks this flag first.
    m_initialized = false;
    Log(QStringLiteral("Jabra module stopped."));
}

void JabraIntegration::OnFirstScanDone()
{
    Log(QStringLiteral("First scan finished."));
    updateDevice();
}

void JabraIntegration::OnDeviceAdded()
{
    Log(QStringLiteral("Device attached."));
    updateDevice();
}

// Takes the first attached headset and keeps it until that one is removed, so a second headset
// plugged in meanwhile changes nothing.
void JabraIntegration::updateDevice()
{
    // 1-3.
    if (m_deviceChosen)
        return;
    JabraSdk *sdk = JabraSdk::instance();
    Jabra_DeviceInfo devices[10];
    int count = 10;
    sdk->Jabra_GetAttachedJabraDevices(&count, devices);
    // Keeps the count within the array whatever the SDK reports: 12 becomes 10, and a negative
    // number becomes 0.
    count = qBound(0, count, 10);
    Log(QStringLiteral("Devices found: %1").arg(count));
    if (count == 0)
        return;

    // 4-5.
    const Jabra_DeviceInfo &device = devices[0];
    m_deviceId = device.deviceID;
    deviceName = device.deviceName ? QString::fromUtf8(device.deviceName) : QString();
    deviceVersion = QString::number(device.version);
    m_deviceChosen = true;
    QStringList capabilities;
    if (sdk->Jabra_IsRingerSupported(m_deviceId))
        capabilities << QStringLiteral("Ringer");
    if (sdk->Jabra_IsHoldSupported(m_deviceId))
        capabilities << QStringLiteral("Hold/Resume");
    if (sdk->Jabra_IsMuteSupported(m_deviceId))
        capabilities << QStringLiteral("Mute/Unmute");
    if (sdk->Jabra_IsOnlineSupported(m_deviceId))
        capabilities << QStringLiteral("Online mode");
    deviceCapabilities = capabilities.isEmpty() ? tr("None") : capabilities.join(QStringLiteral(", "));

    // 6-8.
    Log(QStringLiteral("Using device with id: %1").arg(m_deviceId));
    // The remembered states and the headset are both set to off, so that updateDeviceState
    // compares against a known start. If a call is already ringing, its next run finds ringing
    // true against m_ringer false and switches the ringer on.
    m_deviceHook = m_ringer = m_audioLink = m_hold = m_mute = m_awaitingAck = false;
    m_offhookTimer.stop();
    sdk->Jabra_SetOffHook(m_deviceId, false);
    sdk->Jabra_SetRinger(m_deviceId, false);
    sdk->Jabra_SetMute(m_deviceId, false);
    sdk->Jabra_SetHold(m_deviceId, false);
    sdk->Jabra_SetOnline(m_deviceId, false);
    emit deviceChanged();
}

void JabraIntegration::OnDeviceRemoved(unsigned short deviceId)
{
    Log(QStringLiteral("Device with id %1 removed.").arg(deviceId));
    if (m_deviceChosen && deviceId == m_deviceId) {
        // Must be cleared first, since updateDevice returns at once while a device is chosen. The
        // removal of any other headset is only logged.
        m_deviceChosen = false;
        updateDevice();
    }
}

void JabraIntegration::OnInputDataTranslated(unsigned short deviceId, int input, bool value)
{
    // 1-2.
    if (!m_initialized)
        return;
    if (input != HidOffHook && input != HidMute && input != HidHold && input != HidOnline)
        return;
    if (!m_deviceChosen || deviceId != m_deviceId) {
        Log(QStringLiteral("Ignoring input from non-paired device."));
        return;
    }
    const QList<SIPCall *> calls = gSoftphone ? gSoftphone->m_callList : QList<SIPCall *>();

    if (input == HidOffHook) {
        Log((m_awaitingAck ? QStringLiteral("Got ACK from device. ") : QStringLiteral("Button press from device. ")) +
            QStringLiteral("OffHook state changed to %1").arg(OnOff(value)));
        // Read before the restart below, which would set it to zero; -1 stands for no earlier
        // report.
        const qint64 sinceLast = m_lastHookReport.isValid() ? m_lastHookReport.elapsed() : -1;
        m_deviceHook = value;
        m_lastHookReport.restart();
        // The first hook report after a command from onOffhookTimer is taken as its
        // acknowledgement, whatever its value. It has already updated m_deviceHook and restarted
        // the clock, so a press 600 ms later is ignored as too fast.
        if (m_awaitingAck) {
            m_awaitingAck = false;
            return;
        }
        // Ignored presses restart the clock too: with reports at 0, 600 and 1200 ms, both later
        // ones are dropped, as each comes 600 ms after the one before.
        if (sinceLast >= 0 && sinceLast < 1000) {
            Log(QStringLiteral("Warning: Ignoring too fast user button press."));
            return;
        }
        // The calls, not the reported hook value, decide what a press does. An outgoing call still
        // being set up or a call in conversation is hung up before a ringing one is answered. With
        // one active and one ringing call, the press ends the active one; with one held and one
        // ringing, it answers the ringing one.
        for (SIPCall *call : calls) {
            if ((!call->IsIncoming() && !call->IsAnswered()) || (call->IsAnswered() && !call->IsOnHold())) {
                gSoftphone->Hangup(call->GetCallID(), false);
                return;
            }
        }
        for (SIPCall *call : calls) {
            if (call->IsIncoming() && !call->IsAnswered()) {
                gSoftphone->Answer(call->GetCallID(), false);
                return;
            }
        }
        // Only answered calls on hold can be left here, and the first of them is ended.
        if (!calls.isEmpty())
            gSoftphone->Hangup(calls.first()->GetCallID(), false);
        return;
    }

    if (input == HidMute) {
        // The reported value is not used: each report flips the remembered state, and headset and
        // phone both get the result.
        m_mute = !m_mute;
        Log(QStringLiteral("Button press from device. Mute state changed to %1").arg(OnOff(m_mute)));
        JabraSdk::instance()->Jabra_SetMute(m_deviceId, m_mute);
        if (gPhone)
            gPhone->muteMicrophone(m_mute, false);
        return;
    }

    if (input == HidHold) {
        Log(QStringLiteral("Hold state changed to %1").arg(OnOff(value)));
        if (!calls.isEmpty()) {
            SIPCall *first = calls.first();
            // The direction comes from the first call's own hold state; the reported value is only
            // logged.
            gSoftphone->Hold(first->GetCallID(), !first->IsOnHold(), false);
        }
        return;
    }

    // 18: audio link.
    Log(QStringLiteral("Audio link state changed to %1").arg(OnOff(value)));
    // Remembering the reported state lets updateDeviceState correct it: if the link goes off
    // during a call, its next run sees a difference and switches it on again.
    m_audioLink = value;
}

void JabraIntegration::updateDeviceState()
{
    if (!m_initialized || !m_deviceChosen || !gSoftphone)
        return;
    JabraSdk *sdk = JabraSdk::instance();

    // 1-2.
    const QList<SIPCall *> calls = gSoftphone->m_callList;
    const bool anyCall = !calls.isEmpty();
    // With only unanswered incoming calls the hook stays as the headset has it. An answered or
    // outgoing call wants it off the hook, and an empty list wants it back on.
    bool desiredHook = anyCall && m_deviceHook;
    bool ringing = false;
    // Starts from anyCall so that an empty list does not count as held. With two calls of which
    // one is held, the result is false.
    bool allHeld = anyCall;
    for (const SIPCall *call : calls) {
        if (call->IsAnswered() || !call->IsIncoming())
            desiredHook = true;
        if (call->IsIncoming() && !call->IsAnswered())
            ringing = true;
        allHeld = allHeld && call->IsOnHold();
    }

    // 3-6.
    if (ringing != m_ringer) {
        m_ringer = ringing;
        Log(QStringLiteral("Set ringer %1").arg(OnOff(ringing)));
        sdk->Jabra_SetRinger(m_deviceId, ringing);
    }
    if (anyCall != m_audioLink) {
        m_audioLink = anyCall;
        Log(QStringLiteral("Set audio link %1").arg(OnOff(anyCall)));
        sdk->Jabra_SetOnline(m_deviceId, anyCall);
    }
    if (allHeld != m_hold) {
        m_hold = allHeld;
        Log(QStringLiteral("Set hold %1").arg(OnOff(allHeld)));
        sdk->Jabra_SetHold(m_deviceId, allHeld);
    }
    const bool muted = gSoftphone->IsMuted();
    if (muted != m_mute) {
        m_mute = muted;
        Log(QStringLiteral("Set mute %1").arg(OnOff(muted)));
        sdk->Jabra_SetMute(m_deviceId, muted);
    }

    if (desiredHook == m_deviceHook) {
        // The hook already is as wanted, so a change still waiting for the timer is dropped.
        m_offhookTimer.stop();
        return;
    }
    m_desiredHook = desiredHook;
    // A running timer is not restarted, so frequent updates cannot put the change off. The timer
    // uses the latest m_desiredHook, which may differ from the one it was started for.
    if (!m_offhookTimer.isActive())
        m_offhookTimer.start(500);
}

void JabraIntegration::onOffhookTimer()
{
    // A report from the headset may have brought the hook to the wanted state while the timer ran.
    if (m_deviceHook == m_desiredHook)
        return;
    // Holds the command back until 900 ms have passed since the last hook report, looking again
    // every 500 ms. If that report is 200 ms old at the first expiry, the checks see about 200,
    // 700 and 1200 ms, and the third one sends.
    if (m_lastHookReport.isValid() && m_lastHookReport.elapsed() < 900) {
        m_offhookTimer.start(500);
        return;
    }
    // Set before the command, so that the report it causes is recognised. m_deviceHook is left
    // alone until that report arrives.
    m_awaitingAck = true;
    Log(QStringLiteral("Set offhook %1").arg(OnOff(m_desiredHook)));
    JabraSdk::instance()->Jabra_SetOffHook(m_deviceId, m_desiredHook);
}

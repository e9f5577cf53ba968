// The messages exchanged with the Sennheiser headset service: the client's
// requests, the service's acknowledgements, notifications and requests.

#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/sip/softphone.h"

// Turns a service return code into log text that keeps the number: 2 gives "BUSY (2)", 42 gives
// "UNKNOWN (42)".
QString SennheiserIntegration::returnCodeToString(int code)
{
    // The position in the table is the code, so the order matters and a new text belongs at the
    // end.
    static const char *const kTexts[] = {"SUCCESS",          "FAILED",          "BUSY",
                                         "CANCELLED",        "INVALIDMESSAGE",  "INVALIDCLIENTID",
                                         "INVALIDREQUESTID", "NETWORKNOTAVAILABLE", "CLIENT_NOTREGISTERED",
                                         "REDIALFAILED",     "OFFHOOKFAILED"};
    // The upper bound must follow the table's last index. Negative codes are turned away here too,
    // before they can index the array.
    if (code >= 0 && code <= 10)
        return QStringLiteral("%1 (%2)").arg(QLatin1String(kTexts[code])).arg(code);
    return QStringLiteral("UNKNOWN (%1)").arg(code);
}

// The way out for the requests and answers built below. The serializer yields one line of ASCII
// JSON, so the conversion to QString loses nothing.
void SennheiserIntegration::Send(const QVariantMap &message)
{
    // Not logged; a message that cannot go out is lost.
    m_socket.sendTextMessage(QString::fromUtf8(json_serialize(message)));
}

// Builds a request that carries no field besides its name. It does not test the login, because
// SystemInformation and TerminateConnection are sent without that test; a caller that needs it
// tests first.
void SennheiserIntegration::sendSimpleRequest(const QString &event)
{
    Send({{QStringLiteral("Event"), event}, {QStringLiteral("EventType"), QStringLiteral("Request")}});
}

// Builds a request about one call, with CallID as a number. Like sendSimpleRequest it leaves the
// login test to its callers.
void SennheiserIntegration::sendCallRequest(const QString &event, int callId, const QString &callerName)
{
    QVariantMap message{{QStringLiteral("Event"), event},
                        {QStringLiteral("EventType"), QStringLiteral("Request")},
                        {QStringLiteral("CallID"), callId}};
    // Without a name the key is left out altogether, rather than sent as an empty text.
    if (!callerName.isEmpty())
        message.insert(QStringLiteral("CallerName"), callerName);
    Send(message);
}

// Sent once the service has reported a working socket; the result arrives in handleAck as the
// EstablishConnection acknowledgement. The options set to "Yes" have their counterparts in this
// class: RedialLastUser and OffHook in handleRequest, the mute events in handleNotification and
// GetSPMuteStatus. Keep the two sides in step when changing an option.
void SennheiserIntegration::registerSoftphone()
{
    Send({{QStringLiteral("Event"), QStringLiteral("EstablishConnection")},
          {QStringLiteral("EventType"), QStringLiteral("Request")},
          {QStringLiteral("SPName"), QStringLiteral("Softphone::") + QString::fromLatin1(tavelo::kDisplayName)},
          {QStringLiteral("SPIconImage"), QString()},
          {QStringLiteral("RedialSupport"), QStringLiteral("Yes")},
          {QStringLiteral("OffHookSupport"), QStringLiteral("Yes")},
          {QStringLiteral("MuteSupport"), QStringLiteral("Yes")},
          {QStringLiteral("AudioDeviceChangesSupport"), QStringLiteral("No")},
          {QStringLiteral("DNDOption"), QStringLiteral("No")}});
}

// The reply only reaches the log, through the SystemInformation branch of handleAck.
void SennheiserIntegration::SendRequestSystemInformation()
{
    sendSimpleRequest(QStringLiteral("SystemInformation"));
}

// Only asks for the end of the connection. The state text changes when the acknowledgement
// arrives, and that branch does not call Stop.
void SennheiserIntegration::terminateConnection()
{
    sendSimpleRequest(QStringLiteral("TerminateConnection"));
}

// Introduces a call to the service and remembers which call uid belongs to the number sent.
// Without a login neither happens, so no entry is left for a call that was not announced.
void SennheiserIntegration::AnnounceCall(const QString &event, int callId, const QString &callUid,
                                         const QString &callerName)
{
    if (!LoggedIn())
        return;
    sendCallRequest(event, callId, callerName);
    // The key is the number as decimal text: call 7 is stored under "7". Announcing the same
    // number again replaces the uid.
    m_calls.insert(QString::number(callId), callUid);
}

// Reports a later step of a call by its number and leaves m_calls untouched. Steps that occur
// without a login are dropped, not queued for later.
void SennheiserIntegration::SendCallStep(const QString &event, int callId)
{
    if (LoggedIn())
        sendCallRequest(event, callId);
}

// The empty name keeps CallerName out of the request.
void SennheiserIntegration::SendIncomingCall(int callId, const QString &callUid)
{
    AnnounceCall(QStringLiteral("IncomingCall"), callId, callUid, QString());
}

void SennheiserIntegration::SendOutgoingCallStarted(int callId, const QString &callUid, const QString &name)
{
    AnnounceCall(QStringLiteral("OutgoingCall"), callId, callUid, name);
}

// InCallAccepted travels both ways. Sent from here it comes back as an acknowledgement and is only
// logged; received as a notification it means the call was answered on the headset and makes
// handleNotification answer it.
void SennheiserIntegration::SendIncomingCallAnswered(int callId)
{
    SendCallStep(QStringLiteral("InCallAccepted"), callId);
}

void SennheiserIntegration::SendOutgoingCallAccepted(int callId)
{
    SendCallStep(QStringLiteral("OutCallAccepted"), callId);
}

void SennheiserIntegration::SendIncomingCallRejected(int callId)
{
    SendCallStep(QStringLiteral("InCallRejected"), callId);
}

void SennheiserIntegration::SendOutgoingCallRejected(int callId)
{
    SendCallStep(QStringLiteral("OutCallRejected"), callId);
}

// For answered calls; the Call destructor picks this or one of the two rejections by the call's
// answered and incoming flags.
void SennheiserIntegration::SendActiveCallEnded(int callId)
{
    SendCallStep(QStringLiteral("CallEnded"), callId);
}

// Concerns the headset as a whole, so no CallID is sent. Besides reporting changes it also serves
// handleNotification when a headset connects while the softphone is muted.
void SennheiserIntegration::SendMuteUnmute(bool mute)
{
    if (LoggedIn())
        sendSimpleRequest(mute ? QStringLiteral("MuteHeadset") : QStringLiteral("UnmuteHeadset"));
}

// Takes the SIP call number, not the headset one, and looks up the Call to translate it into the
// id the service knows.
void SennheiserIntegration::SendActiveCallHeldResumed(int sipCallId, bool held)
{
    if (!LoggedIn() || !gPhone)
        return;
    const Call *call = gPhone->getCallBySIPUid(sipCallId);
    // A call that is unknown or not yet answered has no hold state to report.
    if (!call || !call->answered)
        return;
    sendCallRequest(held ? QStringLiteral("CallHold") : QStringLiteral("HeldCallResumed"), call->GetSennheiserID());
}

// Entry point for everything the service sends: parses the text, reads the common fields once and
// hands the message to one of three handlers by its EventType.
void SennheiserIntegration::onTextMessageReceived(QString recv)
{
    // 1-3.
    Log(QStringLiteral("Message received: ") +
        (recv.size() > kMaxLoggedChars ? recv.left(kMaxLoggedChars) + QStringLiteral("...") : recv));
    bool ok = false;
    // Text that is not valid JSON, or not an object, ends up as an empty map. The type is then
    // empty too, and the message falls through to the "Unknown EventType" log line.
    const QVariantMap message = json_parse(recv.toLatin1(), &ok).toMap();
    const QString type = message.value(QStringLiteral("EventType")).toString();
    const QString event = message.value(QStringLiteral("Event")).toString();
    // A message without a ReturnCode reads as 0, the value the handlers take for success.
    const int returnCode = message.value(QStringLiteral("ReturnCode")).toInt();
    if (type == QLatin1String("Notification"))
        handleNotification(message, event, returnCode);
    else if (type == QLatin1String("Acknowledgement"))
        handleAck(message, event, returnCode);
    else if (type == QLatin1String("Request"))
        handleRequest(message, event, returnCode);
    else
        Log(QStringLiteral("Unknown EventType: ") + type);
}

// Acts on what happened at the service or on the headset. Events without a branch are ignored
// without a log line.
void SennheiserIntegration::handleNotification(const QVariantMap &message, const QString &event, int returnCode)
{
    if (event == QLatin1String("SocketConnected")) {
        // First step of the handshake: registration goes out only after the service confirms the
        // socket. Any other code ends the integration.
        if (returnCode == 0) {
            Log(QStringLiteral("SDK connection is working."));
            registerSoftphone();
        } else {
            LogError(QStringLiteral("SDK connection not working. Return code: ") + returnCodeToString(returnCode));
            Stop();
        }
    } else if (event == QLatin1String("ListenerClosed")) {
        Log(QStringLiteral("SDK listener is being shutdown. Reason: ") +
            message.value(QStringLiteral("Reason")).toString());
        updateStateAndNotify(QStringLiteral("Core shutdown"));
        Stop();
    } else if (event == QLatin1String("HeadsetConnected")) {
        SetHeadset(message.value(QStringLiteral("HeadsetName")).toString(),
                   message.value(QStringLiteral("HeadsetType")).toString());
        // A headset that has just connected is brought in line with a microphone that was muted
        // earlier. When the softphone is not muted, nothing is sent.
        if (gSoftphone && gSoftphone->IsMuted())
            SendMuteUnmute(true);
    } else if (event == QLatin1String("HeadsetDisconnected")) {
        // Empty texts stand for no headset.
        SetHeadset(QString(), QString());
    } else if (event == QLatin1String("InCallAccepted")) {
        // The message may name a call that can't be resolved, for instance one that has ended
        // meanwhile, so the result is tested here and in the branches below.
        if (Call *call = ResolveCall(message)) {
            Log(QStringLiteral("Incoming call answered on headset"));
            call->answerOnSennheiser();
        }
    } else if (event == QLatin1String("CallEnded") || event == QLatin1String("InCallRejected")) {
        // Ending an active call and rejecting a ringing one lead to the same hangup; only the log
        // text differs.
        if (Call *call = ResolveCall(message)) {
            Log(event == QLatin1String("CallEnded") ? QStringLiteral("Active call ended on headset")
                                                    : QStringLiteral("Incoming call rejected on headset"));
            call->hangupFromSennheiser();
        }
    } else if (event == QLatin1String("CallHold") || event == QLatin1String("HeldCallResumed")) {
        if (Call *call = ResolveCall(message)) {
            // One branch serves both directions: CallHold gives true, HeldCallResumed gives false.
            const bool hold = event == QLatin1String("CallHold");
            Log(hold ? QStringLiteral("Active call put on hold on headset")
                     : QStringLiteral("Active call resumed on headset"));
            if (gSoftphone)
                gSoftphone->Hold(call->getSIPUid(), hold, true);
        }
    } else if (event == QLatin1String("OnHook")) {
        Log(QStringLiteral("OnHook triggered. Reason: ") + message.value(QStringLiteral("Reason")).toString());
        // The window hooks are optional, so each is tested before it is called.
        if (m_hooks.hidePhoneWindow)
            m_hooks.hidePhoneWindow();
    } else if (event == QLatin1String("MuteSoftphone") || event == QLatin1String("UnmuteSoftphone")) {
        const bool mute = event == QLatin1String("MuteSoftphone");
        Log(mute ? QStringLiteral("Microphone muted on headset") : QStringLiteral("Microphone unmuted on headset"));
        if (gPhone)
            gPhone->muteMicrophone(mute, true);
    }
}

// Handles the service's answers to the client's requests in two stages: events in the table are
// logged and done, the remaining ones drive the connection's state text.
void SennheiserIntegration::handleAck(const QVariantMap &message, const QString &event, int returnCode)
{
    const bool ok = returnCode == 0;
    const QString code = returnCodeToString(returnCode);
    // The acknowledgements of calls and mute requests are only logged.
    static const struct {
        // The failure texts end in "Return code: " because the code's text is appended, for
        // example "Return code: BUSY (2)".
        const char *event;
        const char *success;
        const char *failure;
    } kLogged[] = {
        {"IncomingCall", "Incoming call acknowledged", "Incoming call acknowledge failed. Return code: "},
        {"InCallAccepted", "Incoming call accepted", "Accept incoming call acknowledge failed. Return code: "},
        {"CallEnded", "Active call ended", "End active call acknowledge failed. Return code: "},
        {"InCallRejected", "Incoming call rejected", "Reject incoming call acknowledge failed. Return code: "},
        {"CallHold", "Active call put on hold", "Hold active call acknowledge failed. Return code: "},
        {"HeldCallResumed", "Active call resumed", "Resume active call acknowledge failed. Return code: "},
        {"OutgoingCall", "Outgoing call started", "Start outgoing call acknowledge failed. Return code: "},
        {"OutCallAccepted", "Outgoing call accepted", "Accept outgoing call acknowledge failed. Return code: "},
        {"OutCallRejected", "Outgoing call rejected", "Reject outgoing call acknowledge failed. Return code: "},
        {"MuteHeadset", "Microphone muted", "Mute microphone acknowledge failed. Return code: "},
        {"UnmuteHeadset", "Microphone unmuted", "Unmute microphone acknowledge failed. Return code: "},
    };
    for (const auto &entry : kLogged) {
        if (event == QLatin1String(entry.event)) {
            if (ok)
                Log(QLatin1String(entry.success));
            else
                LogError(QLatin1String(entry.failure) + code);
            // A table event ends here and never reaches the state changes below.
            return;
        }
    }

    if (event == QLatin1String("EstablishConnection")) {
        if (ok) {
            Log(QStringLiteral("Softphone successfully registered"));
            updateStateAndNotify(QStringLiteral("Registered"));
            // Registration and login are separate steps. When IsLoggedIn() is false the state
            // stays at "Registered" and no login starts here.
            if (IsLoggedIn())
                SoftphoneLogin();
        } else {
            LogError(QStringLiteral("Softphone registration failed. Return code: ") + code);
            updateStateAndNotify(QStringLiteral("Registration failed"));
            // A failed registration or login stops the integration, while a failed logout or
            // termination only changes the state text.
            Stop();
        }
    } else if (event == QLatin1String("TerminateConnection")) {
        if (ok) {
            Log(QStringLiteral("Connection terminated"));
            updateStateAndNotify(QStringLiteral("Connection terminated"));
        } else {
            LogError(QStringLiteral("Connection termination failed. Return code: ") + code);
            updateStateAndNotify(QStringLiteral("Connection termination failed"));
        }
    } else if (event == QLatin1String("SPLoggedIn")) {
        if (ok) {
            Log(QStringLiteral("Softphone logged in"));
            updateStateAndNotify(QStringLiteral("Logged in"));
        } else {
            LogError(QStringLiteral("Softphone login failed. Return code: ") + code);
            updateStateAndNotify(QStringLiteral("Login failed"));
            Stop();
        }
        // Runs after a successful and a failed login alike; on failure Stop has already been
        // called.
        removeStalledCalls();
    } else if (event == QLatin1String("SPLoggedOut")) {
        if (ok) {
            Log(QStringLiteral("Softphone logged out"));
            // Logging out falls back one step, to "Registered", since the connection itself is
            // still established.
            updateStateAndNotify(QStringLiteral("Registered"));
        } else {
            LogError(QStringLiteral("Softphone logout failed. Return code: ") + code);
            updateStateAndNotify(QStringLiteral("Logout failed"));
        }
    } else if (event == QLatin1String("SystemInformation")) {
        if (ok)
            Log(QStringLiteral("System information: ProductName: ") +
                message.value(QStringLiteral("ProductName")).toString() + QStringLiteral(", ProductVersion: ") +
                message.value(QStringLiteral("ProductVersion")).toString());
        else
            LogError(QStringLiteral("System information acknowledge failed. Return code: ") + code);
    }
}

// Answers what the service asks of the softphone. The common part of the answer is prepared first,
// with IDForResponse copied from the request so that the service can match the two; each branch
// then adds its own fields.
void SennheiserIntegration::handleRequest(const QVariantMap &message, const QString &event, int returnCode)
{
    Q_UNUSED(returnCode)
    QVariantMap answer{{QStringLiteral("EventType"), QStringLiteral("Acknowledgement")},
                       {QStringLiteral("IDForResponse"), message.value(QStringLiteral("IDForResponse")).toString()},
                       {QStringLiteral("ReturnCode"), 0}};
    if (event == QLatin1String("OffHook")) {
        // The answer reports success whether or not a hook is set.
        if (m_hooks.showPhoneWindow)
            m_hooks.showPhoneWindow();
        answer.insert(QStringLiteral("Event"), QStringLiteral("OffHook"));
    } else if (event == QLatin1String("RedialLastUser")) {
        // Without a redial hook the name is empty, and CallPlacedTo is still sent.
        const QString name = m_hooks.redial ? m_hooks.redial() : QString();
        answer.insert(QStringLiteral("Event"), QStringLiteral("RedialLastUser"));
        answer.insert(QStringLiteral("CallPlacedTo"), name);
    } else if (event == QLatin1String("GetSPMuteStatus")) {
        // The answer's event name differs from the request's here: GetSPMuteStatus is answered as
        // SPMuteStatus.
        answer.insert(QStringLiteral("Event"), QStringLiteral("SPMuteStatus"));
        // Without a softphone the answer is "No".
        answer.insert(QStringLiteral("Mute"), gSoftphone && gSoftphone->IsMuted() ? QStringLiteral("Yes")
                                                                                   : QStringLiteral("No"));
    } else {
        // An unknown request gets no answer at all, so a new request type needs a branch above to
        // reach Send.
        return;
    }
    Send(answer);
}

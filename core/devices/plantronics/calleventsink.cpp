/*
 * Passes call-state events from the runtime's thread to the Plantronics integration and names
 * state codes for its log. The runtime calls OnCallStateChanged, whose signal is queued to
 * PlantronicsIntegration::onCallStateChanged.
 */
#include "core/devices/plantronics/calleventsink.h"

#include "core/devices/plantronics/plantronicsintegration.h"

CallEventSink::CallEventSink()
{
    // The explicit queued type means the slot never runs inside the runtime's callback, whichever
    // thread emits the signal.
    connect(this, &CallEventSink::callStateChanged, g_pPlantronics, &PlantronicsIntegration::onCallStateChanged,
            Qt::QueuedConnection);
}

bool CallEventSink::OnCallStateChanged(const CallStateEventArgs &args)
{
    // Only two integers are passed on, so the queued event does not depend on args after the
    // return.
    emit callStateChanged(args.callId, args.state);
    return true;
}

bool CallEventSink::OnCallRequest(const CallRequestEventArgs &args)
{
    Q_UNUSED(args)
    return true;
}

// The code is the index into the table: 1 gives the accept text and 23 the reject text. The switch
// in onCallStateChanged uses the same numbers, so an entry's position must not change.
QString CallEventSink::getCallStateText(int state)
{
    // The blanks belong to the texts.
    static const char *const kTexts[] = {
        "CALL_STATE_UNKNOWN  ",
        "CALL_STATE_ACCEPT_CALL  ",
        "  CALL_STATE_TERMINATE_CALL",
        "CALL_STATE_HOLD_CALL  ",
        " CALL_STATE_RESUME_CALL ",
        "CALL_STATE_FLASH  ",
        "CALL_STATE_CALL_IN_PROGRESS  ",
        "CALL_STATE_CALL_RINGING  ",
        "CALL_STATE_CALL_ENDED  ",
        " CALL_STATE_TRANSFER_TO_HEADSET ",
        "CALL_STATE_TRANSFER_TO_SPEAKER  ",
        "CALL_STATE_MUTEON  ",
        "CALL_STATE_MUTEOFF  ",
        " CALL_STATE_MOBILE_CALL_RINGING ",
        "CALL_STATE_MOBILE_CALL_IN_PROGRESS  ",
        "  CALL_STATE_MOBILE_CALL_ENDED",
        " CALL_STATE_DON ",
        "CALL_STATE_DOFF  ",
        "  CALL_STATE_CALL_IDLE",
        "CALL_STATE_PLAY  ",
        "  CALL_STATE_PAUSE",
        "CALL_STATE_STOP  ",
        " CALL_STATE_DTMF_KEY ",
        "CALL_STATE_REJECT_CALL  ",
        " CALL_STATE_MAKE_CALL ",
        "  CALL_STATE_HOOK",
        " CALL_STATE_HOOK_IDLE ",
        "  CALL_STATE_HOOK_DOCKED",
        " CALL_STATE_HOOK_UNDOCKED",
        "CALL_STATE_BASE_EVENT  ",
        "CALL_STATE_CALL_ANSWERED_AND_ENDED  ",
        "CALL_STATE_CALL_UNANSWERED_AND_ENDED  ",
    };
    // Valid codes are 0 to 31; -1 or 32 gets the text below, which has no blanks, unlike entry 0.
    if (state >= 0 && state < int(sizeof(kTexts) / sizeof(kTexts[0])))
        return QLatin1String(kTexts[state]);
    return QStringLiteral("CALL_STATE_UNKNOWN");
}

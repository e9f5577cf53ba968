/*
 * Holds one SIP call leg, derives its call model state, and tells the Plantronics integration of
 * local holds and the leg's end.
 */
#include "core/sip/sipcall.h"

#include "core/phone/phone.h"
#include "core/devices/plantronics/plantronicsintegration.h"

SIPCall::SIPCall(int callId, bool incoming, int inviteState)
    : DevCall(DevCall::SipLeg)
    , m_incoming(incoming)
    , m_inviteState(inviteState)
    , m_callId(callId)
{
}

SIPCall::~SIPCall()
{
    if (gPhone)
        gPhone->removeDevCall(this);
    if (g_pPlantronics)
        g_pPlantronics->notifyHangup(m_callId);
}

void SIPCall::SetCallID(int accountId, int callId)
{
    Q_UNUSED(accountId)
    m_callId = callId;
}

void SIPCall::SetMediaState(int mediaState)
{
    if (mediaState == m_mediaState)
        return;
    if (g_pPlantronics) {
        if (mediaState == 2)
            g_pPlantronics->notifyHold(true, m_callId);
        else if (m_mediaState == 2)
            g_pPlantronics->notifyHold(false, m_callId);
    }
    // Stored last because the checks above need the old state: 1 to 2 reports a hold, 2 to 1 its
    // end, 1 to 3 nothing.
    m_mediaState = mediaState;
}

int SIPCall::getCallState() const
{
    // Hold is tested first, so a confirmed call on hold gives 4, not 5.
    if (m_mediaState == 2 && !m_followsTransfer)
        return 4;
    if (m_inviteState == 5)
        return 5;
    if (m_incoming)
        return 1;
    if (m_statusCode == 180)
        return 2;
    return 3;
}

// The call record: construction from its first leg, the matching and
// adoption of further legs, their loss, the accessors and the destructor.

#include "core/phone/call.h"

#include "core/crm/callpopup.h"
#include "core/crm/crmpopup.h"
#include "core/phone/devcall.h"
#include "core/phone/phone.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"

// Qt
#include <QDateTime>
#include <QUuid>

uint Call::CallRecordingUserActionTimestamp = 0;

// Builds the record around its first leg. Further legs are looked for in init, not here.
Call::Call(DevCall *leg)
    : QObject(nullptr)
{
    // Registering the type lets it travel through queued signal connections.
    qRegisterMetaType<qnpapi::RecordingState>("qnpapi::RecordingState");
    if (g_pServer)
        connect(g_pServer, &Server::addToConfStatusChange, this, &Call::onAddToConfStatusChange);
    if (gPhone)
        connect(this, &Call::callUpdated, gPhone, &Phone::onCallUpdated);

    // Must come before setDevCallData, which stamps this uid on the leg to mark it as taken.
    uid = QUuid::createUuid().toString();
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    stateChangedTime = now;
    startTime = now;
    setDevCallData(leg);

    // -1 stands for a call made without the headset integration.
    sennheiserId = g_pSennheiser ? g_pSennheiser->GetCallId() : -1;
}

// Reports the call's end to the headset and to Phone's listeners, then frees what the call still
// owns.
Call::~Call()
{
    if (g_pSennheiser) {
        // With this flag set no ending is sent to the service, but RemoveCall still runs.
        if (!hungUpFromHeadset) {
            if (!answered) {
                if (incoming)
                    g_pSennheiser->SendIncomingCallRejected(sennheiserId);
                else
                    g_pSennheiser->SendOutgoingCallRejected(sennheiserId);
            } else {
                g_pSennheiser->SendActiveCallEnded(sennheiserId);
            }
        }
        g_pSennheiser->RemoveCall(sennheiserId);
    }

    // The remote-DTMF window stops when it works for this call; the personal
    // dialer learns how its call went.
    if (gPhone)
        emit gPhone->callEnded(astUid, number, answered, startTime, getTalkTime());

    // Normally freed by callFinished, which Phone runs first.
    qDeleteAll(participants);
    delete recent;
    delete crmPopup;
    delete callPopup;
}

// Looks for the leg that is missing: a call begun on the PBX side seeks its SIP leg, one begun in
// the softphone its PBX leg.
void Call::init()
{
    if (astCall)
        updateSipDevice();
    else if (sipCall)
        updateAstDevice();
    updatePolycomDevice();
    update();
}

// Adopts a leg: stamps it with the call's uid and stores it by type. The had... flags are set here
// and stay set after removeDevCall, so a lost leg is not replaced by the searches below.
void Call::setDevCallData(DevCall *leg)
{
    if (!leg)
        return;
    leg->callUid = uid;
    switch (leg->type) {
    case DevCall::SipLeg:
        sipCall = static_cast<SIPCall *>(leg);
        hadSipCall = true;
        break;
    case DevCall::PolycomLeg:
        polycomCall = static_cast<PolycomCall *>(leg);
        hadPolycomCall = true;
        break;
    case DevCall::AstLeg: {
        auto *pbxLeg = static_cast<AstCall *>(leg);
        astCall = pbxLeg;
        hadAstCall = true;
        astUid = pbxLeg->uid;
        cdrUid = pbxLeg->cdrUid;
        ownDeviceLeg = gPhone && gPhone->IsCallbackNumber(pbxLeg->number);
        break;
    }
    }
}

void Call::updateSipDevice()
{
    if (hadSipCall || !astCall || !gSoftphone)
        return;
    // A copy: adopting recomputes the call, which must not disturb the walk.
    const QList<SIPCall *> legs = gSoftphone->m_callList;
    for (SIPCall *leg : legs) {
        // Skips legs that another call has taken, and legs without a link id, as an empty id could
        // equal an empty sipCallId.
        if (!leg->callUid.isEmpty() || leg->m_linkId.isEmpty())
            continue;
        if (leg->m_linkId == astCall->sipCallId || leg->m_linkId == astCall->uid) {
            setDevCallData(leg);
            update();
            return;
        }
    }
}

// The reverse of updateSipDevice: the same link id test, over the server's calls, limited to
// unclaimed legs marked own.
void Call::updateAstDevice()
{
    if (hadAstCall || !sipCall || !g_pServer || sipCall->m_linkId.isEmpty())
        return;
    const QList<AstCall *> legs = g_pServer->GetCalls();
    for (AstCall *leg : legs) {
        if (!leg->own || !leg->callUid.isEmpty())
            continue;
        if (sipCall->m_linkId == leg->sipCallId || sipCall->m_linkId == leg->uid) {
            setDevCallData(leg);
            update();
            return;
        }
    }
}

// Polycom legs are matched by number alone, so the first unclaimed one whose remote number equals
// initialNumber is taken.
void Call::updatePolycomDevice()
{
    if (hadPolycomCall || !gPhone)
        return;
    const QList<PolycomCall *> legs = gPhone->m_polycomCalls.values();
    for (PolycomCall *leg : legs) {
        if (!leg->callUid.isEmpty())
            continue;
        if (leg->GetRemotePhoneNumber() == initialNumber) {
            setDevCallData(leg);
            update();
            return;
        }
    }
}

// Only forgets the pointer; the leg is not deleted here.
void Call::removeDevCall(DevCall *leg)
{
    if (!leg)
        return;
    if (leg == sipCall)
        sipCall = nullptr;
    else if (leg == polycomCall)
        polycomCall = nullptr;
    else if (leg == astCall)
        astCall = nullptr;
    update();
}

// Tests in turn the channel, the conference, the call's own uid and, for a cancel request, its
// participants. The empty checks keep a request without an id from matching a call that has none
// either.
bool Call::IsNamedBy(const QVariantMap &request) const
{
    const QString channel = request.value(QStringLiteral("call_id")).toString();
    if (!channel.isEmpty() && channel == astUid)
        return true;
    const QString bridge = request.value(QStringLiteral("bridge_uid")).toString();
    if (!bridge.isEmpty() && bridge == confUid)
        return true;
    // No empty check is needed, as the constructor gives uid a value.
    if (request.value(QStringLiteral("user_data")).toMap().value(QStringLiteral("call_id")).toString() == uid)
        return true;
    return request.value(QStringLiteral("action")).toString() == QLatin1String("cancel_async_req") &&
           participants.contains(request.value(QStringLiteral("id")).toString());
}

int Call::getDevice() const
{
    // A call with both a SIP and a PBX leg gives 0; 1 means no SIP leg at present.
    return sipCall ? 0 : 1;
}

int Call::getSIPUid() const
{
    return sipCall ? sipCall->GetCallID() : -1;
}

int Call::getRecordState() const
{
    return astCall ? astCall->callRecord : 0;
}

AstConf *Call::getAstConf() const
{
    if (isConference != 1 || !g_pServer)
        return nullptr;
    return g_pServer->findAstConfByUid(confUid);
}

uint Call::getTalkTime() const
{
    if (!answered || !talkTimer.isValid())
        return 0;
    // Whole seconds, rounded down: 59999 ms gives 59.
    return uint(talkTimer.elapsed() / 1000);
}

const CRM::ContactInfo *Call::getCrmContactInfo() const
{
    return crmPopup ? crmPopup->GetContactInfo() : nullptr;
}

/*
 * Turns the PBX's event maps into a call leg record. The constructor fixes what identifies the
 * channel (number, ownership, direction, trunk side) and then runs updateCall, which later events
 * call again for the changing fields. Each update ends by working out where an external call sits
 * now, using the conferences, queues and users of the session's global objects.
 */
#include "core/qnproxy/astcall.h"

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"

// Qt
#include <QDateTime>
#include <QObject>

namespace {

// A missing key and a value that does not convert to a number both give 0.
int intValue(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key), 0).toInt();
}

QString textValue(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

/// The PBX's channel state (1, 2, 3) in the call-state numbering (1, 2, 5).
int callStateFromPbx(int pbxState)
{
    switch (pbxState) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 5;
    default:
        return 0;
    }
}

} // namespace

AstCall::AstCall(const QVariantMap &event)
    : DevCall(DevCall::AstLeg)
    , data(event)
{
    number = textValue(event, "number");
    time = event.value(QStringLiteral("time")).toUInt();

    const int pbxUser = intValue(event, "pbx_user");
    // The leg is the user's own when the number matches the session's user name and pbx_user is 1;
    // otherwise only a callback number known to the phone makes it so.
    if (g_pServer && number == g_pServer->GetUsername(false) && pbxUser == 1)
        own = true;
    else
        own = gPhone && gPhone->IsCallbackNumber(number);

    uid = textValue(event, "uid");
    sipCallId = textValue(event, "sip_call_id");
    callRecord = intValue(event, "callrecord");
    incoming = intValue(event, "incoming") == 1;

    // With pbx_user 0, pbx_inbound_call 1 marks an inbound trunk call and 0 an outbound one. With
    // pbx_user 1, outboundTrunk stays false whatever the other flag says.
    external = pbxUser == 0;
    inboundTrunk = intValue(event, "pbx_inbound_call") == 1;
    if (inboundTrunk)
        did = textValue(event, "did");
    if (external) {
        outboundTrunk = !inboundTrunk;
        if (outboundTrunk)
            callOriginator = textValue(event, "call_originator");
    } else {
        outboundTrunk = false;
    }
    didCalled = textValue(event, "did_called");

    // Comes last because the location step reads external, inboundTrunk, did and time, which are
    // set above.
    updateCall(event);
}

AstCall::~AstCall()
{
    // The phone lets go of the leg first; this may end the user's Call.
    if (own && gPhone)
        gPhone->removeDevCall(this);
}

void AstCall::updateCall(const QVariantMap &event)
{
    data = event;
    ctype = intValue(event, "ctype");

    // Only the fields of the reported ctype are refreshed; those of the other kind keep their
    // earlier values.
    if (ctype == 2) {
        confId = textValue(event, "confid");
    } else if (ctype == 1) {
        connectedNum = textValue(event, "connectedNum");
        connectedName = textValue(event, "connectedName");
        const QVariantMap agent = event.value(QStringLiteral("agent")).toMap();
        if (!agent.isEmpty()) {
            agentQueue = textValue(agent, "queue");
            // Once set, dynamicAgent is not read again, so a later event cannot clear it or the
            // incoming flag it forces.
            if (!dynamicAgent) {
                dynamicAgent = intValue(agent, "dynamic") != 0;
                if (dynamicAgent)
                    incoming = true;
            }
            // "on_call" only means something for a dynamic agent's channel.
            if (dynamicAgent)
                agentOnCall = intValue(agent, "on_call") != 0;
        }
    }

    state = callStateFromPbx(intValue(event, "state"));
    // Stays true once reached: PBX states 2, 3, 1 give state 2, 5, 1, and answered is still true
    // after the last.
    if (!answered)
        answered = state == 5;

    cdrUid = textValue(event, "cdr_uid");
    queue = textValue(event, "queue");

    // Needs the new confId, connectedNum and queue, so it follows them.
    updateCallLocation();
}

void AstCall::updateCallLocation()
{
    if (!IsSupervisorEdition() || !external)
        return;

    // The branches below overwrite the location, so the old number and type are kept for the
    // comparison at the end.
    const QString previousNumber = location.number;
    const QString previousType = location.type;

    // The first match wins: conference, queue, unresolved DID, user, then other destinations. A
    // call in a queue is therefore shown there even if connectedNum belongs to a user.
    if (ctype == 2) {
        location.type = QObject::tr("Conference");
        const AstConf *conf = g_pServer ? g_pServer->findAstConfByUid(confId) : nullptr;
        if (conf) {
            location.name = conf->dynamic ? QObject::tr("Instant conference") : conf->name;
            location.number = conf->number;
        } else {
            location.name.clear();
            location.number.clear();
        }
    } else if (!queue.isEmpty()) {
        location.type = QObject::tr("Queue");
        location.name = queue;
        const Queue *pbxQueue = g_CallCenterManager ? g_CallCenterManager->FindQueue(queue) : nullptr;
        location.number = pbxQueue ? pbxQueue->number : QString();
    } else if (inboundTrunk && connectedNum == did) {
        // Still at its DID: the DID's destination is looked up once per record.
        if (!location.didResolved) {
            // Set before the lookup, so the fallback to the bare DID is kept as well and later
            // events do not search again.
            location.didResolved = true;
            location.didNumber = g_pServer ? g_pServer->FindDIDDestination(did) : QString();
            if (!g_pServer
                || !g_pServer->getDestinationInfo(location.didNumber, location.didName, location.didType)) {
                location.didName = did;
                location.didNumber = did;
                location.didType = QObject::tr("DID");
            }
        }
        location.name = location.didName;
        location.number = location.didNumber;
        location.type = location.didType;
    } else if (const User *user = g_pServer ? g_pServer->FindUser(connectedNum) : nullptr) {
        location.type = QObject::tr("User");
        location.name = user->GetName(false);
        location.number = user->GetExtension();
    } else {
        // Set first because it is the key of the destination lookup; when that fails, the number
        // also serves as the name.
        location.number = connectedNum;
        if (!g_pServer || !g_pServer->getDestinationInfo(location.number, location.name, location.type)) {
            location.name = location.number;
            location.type = QObject::tr("Other");
        }
    }

    // The first location takes the call's own time. Later, a new number or type stamps the current
    // time, while a changed name alone leaves it.
    if (!location.isSet) {
        location.time = time;
        location.isSet = true;
    } else if (location.number != previousNumber || location.type != previousType) {
        location.time = uint(QDateTime::currentSecsSinceEpoch());
    }
}

QString AstCall::getTrunk() const
{
    return data.value(QStringLiteral("trunk")).toString();
}

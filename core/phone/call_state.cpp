// How a call turns the facts of its legs into what every user interface
// shows: number and name, conference, state, allowed actions, the
// recent-calls entry, the pop-ups and a dynamic agent's sub-calls; and the
// close-out when the call ends.

#include "core/phone/call.h"

#include "core/contacts/contactmanager.h"
#include "core/crm/callpopup.h"
#include "core/crm/crmpopup.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/qndestination.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"

// Qt
#include <QDateTime>

namespace {

uint Now()
{
    return uint(QDateTime::currentSecsSinceEpoch());
}

/// The own user name without tenant code.
QString OwnUserName()
{
    return g_pServer ? g_pServer->GetUsername(false) : QString();
}

/// The PBX's caller-ID access code ("*" + "cmd_cidlist", "*65" by default).
QString CallerIDAccessCode()
{
    const QString code = g_pServer ? g_pServer->GetAccessCode(QStringLiteral("cmd_cidlist")) : QString();
    return code.isEmpty() ? QStringLiteral("*65") : code;
}

// An empty uid or a missing session gives null, so callers may pass confUid unchecked.
AstConf *FindRoom(const QString &roomUid)
{
    return g_pServer && !roomUid.isEmpty() ? g_pServer->findAstConfByUid(roomUid) : nullptr;
}

} // namespace

QString Call::StateText(int callState)
{
    switch (callState) {
    case RingIn:
        return tr("Ring In");
    case RingOut:
        return tr("Ring Out");
    case Calling:
        return tr("Calling");
    case OnHold:
        return tr("On Hold");
    case OnCall:
        return tr("On Call");
    // Includes 0, the state before any leg has reported one.
    default:
        return tr("Unknown");
    }
}

// Fills number, name, isConference and confUid. Needs a PBX or softphone leg, which update()
// checks. Returns the address-book contact if this pass looked one up and found it; a room, a PBX
// user or an unchanged number gives null.
const Contact *Call::ResolveNumberAndName()
{
    if (astCall && astCall->ctype == 2) {
        isConference = 1;
        confUid = astCall->confId;
        if (const AstConf *room = FindRoom(confUid)) {
            name = room->name;
            number = room->number;
        } else {
            // The PBX leg can name a room the session does not know, so the call gets a general
            // name and no number.
            name = tr("Conference Call");
            number.clear();
        }
        return nullptr;
    }

    isConference = 0;
    // The PBX leg goes before the softphone leg as the source of both number and name.
    if (astCall) {
        number = astCall->connectedNum;
        name = astCall->connectedName.trimmed();
    } else {
        number = sipCall->GetRemoteNumber();
        name = sipCall->GetRemoteName();
    }

    // A number dialled with a chosen caller ID carries the access code:
    // "*65*<caller id>*<number>" shows as the number.
    const QString codePrefix = CallerIDAccessCode() + QLatin1Char('*');
    // With the default code, "*65*100*204" has its last star at index 7, so the number becomes
    // "204". "*65*204" matches the prefix too and also gives "204".
    if (number.startsWith(codePrefix))
        number = number.mid(number.lastIndexOf(QLatin1Char('*')) + 1);

    // A PBX user keeps the name the leg delivered; neither contacts nor CRM data replace it.
    if (g_pServer && g_pServer->FindUser(number))
        return nullptr;

    const Contact *contact = nullptr;
    QString contactName;
    // After the first pass, an unchanged number needs no new contact search. The customer found by
    // the CRM pop-up wins over the contact name remembered at the start.
    if (!captureIdentity && number == initialNumber) {
        const CRM::ContactInfo *crm = getCrmContactInfo();
        contactName = crm && !crm->name.isEmpty() ? crm->name : initialContactName;
    } else {
        // First pass or changed number: search again. The name found is remembered just while the
        // identity is being captured, so it stays tied to initialNumber.
        initialContactName.clear();
        contact = g_pContactManager ? g_pContactManager->FindContactByPhoneNumber(number) : nullptr;
        if (contact) {
            contactName = contact->name;
            if (captureIdentity)
                initialContactName = contactName;
        }
    }

    // With contact "Anna", the name "Office" becomes "Anna (Office)", while "Unknown" or an empty
    // name becomes "Anna". With no contact, "Office" stays and the other two become the number.
    if (!name.isEmpty() && name.contains(QLatin1String("unknown"), Qt::CaseInsensitive))
        name = contactName.isEmpty() ? number : contactName;
    else if (!name.isEmpty() && !contactName.isEmpty())
        name = QStringLiteral("%1 (%2)").arg(contactName, name);
    else if (name.isEmpty())
        name = contactName.isEmpty() ? number : contactName;
    return contact;
}

// A device leg tells what the user's own device is doing, so it goes before the PBX leg's state; 0
// when no leg is attached.
int Call::StateFromLegs() const
{
    if (sipCall)
        return sipCall->getCallState();
    if (polycomCall)
        return polycomCall->getCallState();
    return astCall ? astCall->state : 0;
}

// Reads `state`, so update() must set that first. A call with just a PBX leg gets no answer, hold,
// keypad or mute actions, as those need a device leg.
QList<Call::Action> Call::ComputeActions() const
{
    QList<Action> list;
    if (sipCall || polycomCall) {
        switch (state) {
        case RingIn:
            list << Answer << Reject << Transfer;
            if (sipCall && sipCall->isVideoCall())
                list << AnswerVideo;
            if (sipCall)
                list << AnswerOnSoftphone;
            if (polycomCall)
                list << AnswerOnPolycom;
            break;
        case RingOut:
        case Calling:
            list << Hangup;
            break;
        case OnHold:
            list << Hangup << Transfer << Resume << Park << SwitchDevice;
            break;
        case OnCall:
            list << Hangup << Transfer << Hold << Park << SwitchDevice;
            break;
        default:
            break;
        }
        // Offered in every state of a device leg, even while ringing. Mute or Unmute follows the
        // softphone's overall mute setting, not one kept per call.
        list << Keypad;
        if (sipCall)
            list << (gSoftphone && gSoftphone->IsMuted() ? Unmute : Mute);
        return list;
    }

    switch (state) {
    case RingIn:
        list << Reject << Transfer;
        break;
    case RingOut:
    case Calling:
        list << Hangup;
        break;
    case OnCall:
        list << Hangup << Transfer << Park << SwitchDevice;
        break;
    default:
        break;
    }
    return list;
}

// The order of steps matters: a finished sub-call is closed while number and name are still its
// own, then identity, room, state and actions are renewed, and the pop-ups come last because they
// read all of these.
void Call::update()
{
    // A desk-phone leg alone is not enough, since ResolveNumberAndName() takes the number from the
    // softphone leg when there is no PBX leg.
    if (!astCall && !sipCall)
        return;

    const QString oldConfUid = confUid;
    // Set again by ResolveNumberAndName() just for a conference, so leaving a room shows up below
    // as a change to empty.
    confUid.clear();

    // Call-centre data and a dynamic agent's sub-calls.
    const bool wasOnCall = agentInfo.onCall;
    if (astCall) {
        didCalled = astCall->didCalled;
        const QVariantMap agent = astCall->data.value(QStringLiteral("agent")).toMap();
        if (!agent.isEmpty()) {
            // Agent id and mode are taken once and then kept; later reports change just onCall and
            // queue.
            if (agentInfo.id.isEmpty() && !agentInfo.dynamic) {
                agentInfo.id = agent.value(QStringLiteral("id")).toString();
                agentInfo.dynamic =
                    IsCallCenterEdition() && agent.value(QStringLiteral("dynamic"), 0).toInt() != 0;
            }
            const bool onCall = agent.value(QStringLiteral("on_call"), 0).toInt() != 0;
            // on_call went from 1 to 0 on a dynamic agent's channel, so the sub-call is closed
            // like a call of its own although the channel lives on. subCallOpen prevents closing
            // one that was never opened.
            if (!onCall && agentInfo.dynamic && wasOnCall && agentInfo.subCallOpen) {
                if (callPopup)
                    callPopup->doCallPopup(CallPopup::Finished);
                const Recent subCall(number, OwnUserName(), Recent::Incoming, startTime, false,
                                     answered ? int(getTalkTime()) : 0, name);
                if (gPhone)
                    emit gPhone->recentCallCompleted(subCall);
                if (g_pCRM)
                    g_pCRM->LogCall(this);
                agentInfo.subCallOpen = false;
                if (gPhone)
                    emit gPhone->callFinished(this);
            }
            agentInfo.onCall = onCall;
            agentInfo.queue = agent.value(QStringLiteral("queue")).toString();
            // on_call went from 0 to 1, so a new queue call begins on the same channel. It gets
            // its own CDR id, start and talk time; without the restart, a channel up for two hours
            // would add those hours to the call.
            if (!wasOnCall && onCall && agentInfo.dynamic) {
                captureIdentity = true;
                cdrUid = astCall->data.value(QStringLiteral("cdr_uid")).toString();
                startTime = Now();
                talkTimer.restart();
            }
        }
    }

    // 3-4.
    const Contact *contact = ResolveNumberAndName();

    // Fixes who the call was first with. Later passes leave these values alone, so callFinished()
    // can tell whether the party changed.
    if (captureIdentity) {
        initialNumber = number;
        initialName = name;
    }
    // lastNumber skips rooms, so it still names the last real party after the call has moved into
    // a conference.
    if (isConference == 1)
        atxferInProgress = false;
    else
        lastNumber = number;

    if (confUid != oldConfUid) {
        if (AstConf *oldRoom = FindRoom(oldConfUid))
            emit conferenceLeave(oldRoom);
        if (AstConf *newRoom = FindRoom(confUid)) {
            emit conferenceJoin(newRoom);
            if (g_pServer) {
                // Reports about added people may have arrived before the call was in the room.
                // They are replayed now because isConference and number are already set, and
                // onAddToConfStatusChange() matches a room by them.
                const QMap<QString, QVariantMap> reports = g_pServer->GetAsyncRequests();
                for (const QVariantMap &report : reports)
                    onAddToConfStatusChange(report);
            }
        }
    }

    const int newState = StateFromLegs();
    // The time moves just when the state differs, so repeated updates do not reset it.
    if (newState != state)
        stateChangedTime = Now();
    state = newState;
    stateText = StateText(state);

    // 8-9.
    actions = ComputeActions();
    // A room can be neither transferred nor parked, whatever the legs would allow.
    if (isConference == 1) {
        actions.removeAll(Transfer);
        actions.removeAll(Park);
    }

    // The agent's channel counts as an answered incoming call from the start, so the pop-ups and
    // signals follow onCall instead of the call state.
    if (agentInfo.dynamic) {
        incoming = true;
        answered = true;
        if (agentInfo.onCall && !wasOnCall) {
            agentInfo.subCallOpen = true;
            // The old pop-ups belong to the previous queue call. Started and Answered follow each
            // other at once, as a call delivered on an open channel has no ringing phase.
            delete crmPopup;
            delete callPopup;
            crmPopup = new CrmPopup(this);
            crmPopup->init(contact);
            crmPopup->doPopup(false);
            callPopup = new CallPopup(this);
            callPopup->doCallPopup(CallPopup::Started);
            callPopup->doCallPopup(CallPopup::Answered);
            if (gPhone) {
                emit gPhone->newCallStarted(this);
                emit gPhone->callAnswered(this);
            }
        }
    } else {
        // Set but not cleared here, so the direction survives the loss of the leg that told it.
        if ((astCall && astCall->incoming) || (sipCall && sipCall->IsIncoming()))
            incoming = true;
        if (!crmPopup)
            crmPopup = new CrmPopup(this);
        if (!callPopup)
            callPopup = new CallPopup(this);
        // Made once, when the PBX leg is first seen, with number and name as of that pass.
        // callFinished() later corrects the number, type and duration.
        if (astCall && !recent) {
            const QString own = OwnUserName();
            recent = incoming ? new Recent(number, own, Recent::Incoming, Now(), false, 0, name)
                              : new Recent(own, number, Recent::Outgoing, Now(), false, 0, name);
        }
        // The capturing pass just prepares the pop-up with the contact; from the next pass on, the
        // first OnHold or OnCall marks the call answered and starts the talk timer. OnHold counts
        // because a held call has been answered.
        if (captureIdentity) {
            crmPopup->init(contact);
        } else if (!answered && (state == OnHold || state == OnCall)) {
            answered = true;
            talkTimer.start();
            if (gPhone)
                emit gPhone->callAnswered(this);
            crmPopup->doPopup(false);
        }
        crmPopup->doSearch();
        callPopup->doCallPopup(CallPopup::Started);
        if (answered)
            callPopup->doCallPopup(CallPopup::Answered);
    }

    // Cleared last because several steps above still test it in this pass.
    captureIdentity = false;
    emit callUpdated();
}

void Call::callFinished()
{
    // The map is emptied before its participants are deleted, so it does not hold pointers to
    // freed objects.
    const QList<AstConf::Participant *> added = participants.values();
    participants.clear();
    qDeleteAll(added);

    // A softphone call the PBX never reported a channel of (refused with 404
    // or 603, a room that cannot be reached, a direct call) still belongs in
    // the recent calls: its entry is made now, with the time it showed up.
    if (!recent && hadSipCall && !hadAstCall && !agentInfo.dynamic) {
        const QString own = OwnUserName();
        const QString remote = initialNumber.isEmpty() ? number : initialNumber;
        if (!remote.isEmpty())
            recent = incoming ? new Recent(remote, own, Recent::Incoming, startTime, false, 0, name)
                              : new Recent(own, remote, Recent::Outgoing, startTime, false, 0, name);
    }
    if (recent) {
        // Still ringing at the end means nobody answered here. A call taken elsewhere stays a
        // plain incoming entry.
        if (recent->type == Recent::Incoming && state == RingIn && !answeredElsewhere) {
            recent->type = Recent::Missed;
            recent->missed = true;
        }
        // The other party changed during the call, for example from 204 to 310 by a transfer. An
        // incoming entry then names 310 as its caller. An outgoing one keeps the dialled number,
        // unless that was a parking extension: then the party picked up there is the useful one.
        if (initialNumber != lastNumber && !lastNumber.isEmpty()) {
            if (incoming) {
                recent->from = lastNumber;
                recent->UpdateCaptionAndDescription();
            } else if (g_pServer && g_pServer->IsParkingExt(initialNumber)) {
                recent->to = lastNumber;
                recent->UpdateCaptionAndDescription();
            }
        }
        recent->updateDuration(answered ? int(getTalkTime()) : 0);
        if (gPhone)
            emit gPhone->recentCallCompleted(*recent);
        // Deleted after the signal, which hands out a reference to this very entry.
        delete recent;
        recent = nullptr;
    }

    // A dynamic agent's queue calls are logged one by one in update(), so logging the channel here
    // would add an extra entry.
    if (!agentInfo.dynamic && crmPopup && callPopup) {
        crmPopup->doPopup(true);
        callPopup->doCallPopup(CallPopup::Finished);
        if (g_pCRM)
            g_pCRM->LogCall(this);
    }
    // Deleted after LogCall(), which receives this call while its pop-up's CRM customer can still
    // be read.
    delete crmPopup;
    crmPopup = nullptr;

    delete callPopup;
    callPopup = nullptr;
}

bool Call::shouldPopup() const
{
    // Judges by the first number, so a later transfer does not change the answer. A leading star
    // marks an access code such as "*65", not a person.
    if (initialNumber.isEmpty() || initialNumber.startsWith(QLatin1Char('*')))
        return false;
    // Numbers of the PBX itself, such as destinations, rooms and parking places, have no customer
    // to show.
    if (g_pServer &&
        (g_pServer->FindDestination(initialNumber) || g_pServer->findAstConfByNumber(initialNumber) ||
         g_pServer->IsParkingExt(initialNumber)))
        return false;
    if (name.compare(QLatin1String("conference"), Qt::CaseInsensitive) == 0 || isConference == 1)
        return false;
    return true;
}

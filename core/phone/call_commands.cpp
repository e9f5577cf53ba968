// The user's commands on a call. Each goes to the leg that can carry it
// out: the softphone leg through the softphone, the desk-phone leg through
// the phone's desk-phone signals, the PBX leg as a PBX request (no reply is
// awaited: the outcome comes back as call events).

#include "core/phone/call.h"

#include "core/phone/phone.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"

// Qt
#include <QDateTime>
#include <QPointer>

namespace {

// Shared by the three answer commands, so they report the same text when no leg can take the call.
QString InternalErrorAnswer()
{
    return Call::tr("Could not answer the call because of an internal error.");
}

// Reported by the commands that need the PBX leg when the call has none.
QString ChannelNotAvailable()
{
    return Call::tr("Channel not available.");
}

} // namespace

// Looks the code up in a fixed table. The table holds untranslated literals marked for
// translation, and tr() runs at lookup, so the text follows the language in use at that moment.
QString Call::getCallFailedErrorMessage(const QString &code)
{
    // The PBX's failure codes, compared exactly.
    static const struct {
        const char *code;
        const char *text;
    } kTexts[] = {
        {"limit_exceeded", QT_TR_NOOP("Outgoing limit exceeded")},
        {"max_limit_exceeded", QT_TR_NOOP("Max. limit exceeded")},
        {"destination_not_recognized", QT_TR_NOOP("Destination not recognized")},
        {"destination_not_supported", QT_TR_NOOP("Destination not supported")},
        {"not_authorized", QT_TR_NOOP("Not authorized")},
        {"user_account_suspended", QT_TR_NOOP("User account suspended")},
        {"insufficient_account_balance", QT_TR_NOOP("Insufficient account balance")},
    };
    for (const auto &entry : kTexts) {
        if (code == QLatin1String(entry.code))
            return tr(entry.text);
    }
    // An unlisted code is returned as it came, so the user sees the raw code rather than an empty
    // message.
    return code;
}

// Without a server session the request is dropped silently. Callers that must report a missing leg
// therefore check for it before they get here.
void Call::SendPbxRequest(QVariantMap request)
{
    if (g_pServer)
        g_pServer->SendCommand(request);
}

// `action` is a Polycom::PolycomAction passed as an int. Does nothing when the desk-phone leg is
// gone, so callers test polycomCall first if they want to report an error.
void Call::ExecuteDeskPhoneAction(int action)
{
    if (gPhone && polycomCall)
        emit gPhone->Polycom_ExecuteAction(static_cast<Polycom::PolycomAction>(action), polycomCall->GetUID(),
                                           QString(), false);
}

// The softphone leg goes first, and `video` matters just there: the desk phone gets the same
// Answer action either way.
void Call::answer(bool video)
{
    if (sipCall && gSoftphone)
        gSoftphone->Answer(sipCall->GetCallID(), video);
    else if (polycomCall)
        ExecuteDeskPhoneAction(Polycom::Answer);
    else
        emit error(InternalErrorAnswer());
}

void Call::answerOnSoftphone()
{
    if (sipCall && gSoftphone)
        gSoftphone->Answer(sipCall->GetCallID(), false);
    else
        emit error(InternalErrorAnswer());
}

void Call::answerOnSennheiser()
{
    // Set before answering, so that whatever reacts to the answer already finds the headset marked
    // as its source.
    answeredFromHeadset = true;
    answerOnSoftphone();
}

void Call::answerOnPolycom()
{
    if (polycomCall)
        ExecuteDeskPhoneAction(Polycom::Answer);
    else
        emit error(InternalErrorAnswer());
}

// With a PBX leg the call ends either on the softphone or by a PBX request; without one the
// softphone leg is the sole way, and a desk-phone leg alone ends in error().
void Call::hangup()
{
    if (astCall) {
        const bool dynamicQueueCall = agentInfo.dynamic && agentInfo.onCall;
        // A dynamic agent's softphone leg belongs to the long channel that carries queue call
        // after queue call, so hanging it up would end more than the current one. Example: OnCall
        // with a softphone leg and dynamic false goes to the softphone; the same call with dynamic
        // and onCall true goes to the PBX, as does a call in RingIn.
        if (state != RingIn && sipCall && !dynamicQueueCall && gSoftphone) {
            gSoftphone->Hangup(sipCall->GetCallID(), false);
        } else {
            SendPbxRequest({{QStringLiteral("action"), QStringLiteral("hangup")},
                            {QStringLiteral("call_id"), astCall->uid}});
        }
        return;
    }
    if (sipCall && gSoftphone)
        gSoftphone->Hangup(sipCall->GetCallID(), false);
    else
        emit error(tr("Could not hangup the call because of an internal error."));
}

void Call::hangupFromSennheiser()
{
    // Set before hangup(), which may end the call at once.
    hungUpFromHeadset = true;
    hangup();
}

// Tries three ways in order: a blind transfer by the answered softphone leg, a PBX request, then a
// consultation by the softphone. The first is closed to dynamic agents, whose softphone leg must
// stay up for later queue calls.
void Call::transfer(QString target, bool bSupervised)
{
    if (sipCall && sipCall->IsAnswered() && !bSupervised && !agentInfo.dynamic && gSoftphone) {
        gSoftphone->Transfer(sipCall->GetCallID(), target);
        return;
    }
    if (astCall) {
        SendPbxRequest({{QStringLiteral("action"), bSupervised ? QStringLiteral("atxfer") : QStringLiteral("transfer")},
                        {QStringLiteral("call_id"), astCall->uid},
                        {QStringLiteral("number"), target}});
        // The PBX sends no reply to wait for, so the consultation counts as running from here. The
        // flag falls in completeAtxfer(), cancelAtxfer(), or in update() once the call is a
        // conference.
        if (bSupervised) {
            atxferInProgress = true;
            emit callUpdated();
        }
        return;
    }
    // A softphone call the PBX does not carry: the softphone consults the
    // target itself (this call is held meanwhile) and hands the far end over
    // when the user completes the transfer.
    if (bSupervised && sipCall && sipCall->IsAnswered() && gSoftphone) {
        const int held = sipCall->GetCallID();
        // Watches whether this call is destroyed during the dialling below; after that, touching
        // any member would be invalid.
        const QPointer<Call> self(this);
        SIPCall *consultation = gSoftphone->Call(SoftphoneAccount(), target, true, held, false);
        // The softphone's message may have run the event loop.
        if (!self || !consultation)
            return;
        // An id of 0 or more switches completeAtxfer() and cancelAtxfer() to their softphone
        // branch; -1 leaves them to the PBX.
        localConsultation = consultation->GetCallID();
        atxferInProgress = true;
        emit callUpdated();
        return;
    }
    emit error(tr("Could not transfer the call because of an internal error."));
}

QString Call::SoftphoneAccount()
{
    return g_pServer ? g_pServer->GetUsername(false) : QString();
}

// Ends an attended transfer by the route that transfer() began it on, which localConsultation
// tells.
void Call::completeAtxfer()
{
    if (localConsultation >= 0) {
        // The far end of this call goes to the consulted party (REFER with Replaces).
        if (gSoftphone && sipCall && gSoftphone->FindCall(localConsultation))
            gSoftphone->TransferToCall(sipCall->GetCallID(), localConsultation);
        else
            emit error(tr("Could not transfer the call because of an internal error."));
        // Reset on failure too, so the call does not stay in transfer mode with a consultation
        // that is gone.
        localConsultation = -1;
        atxferInProgress = false;
        emit callUpdated();
        return;
    }
    // Without a session the version counts as 0.0 and takes the hangup branch, as does every
    // protocol below 5.1. The request uses the call's own astUid, so it needs no attached PBX leg.
    const double version = g_pServer ? g_pServer->GetQNProxyProtocolVersion() : 0.0;
    if (version >= 5.1)
        SendPbxRequest({{QStringLiteral("action"), QStringLiteral("atxfer_complete")},
                        {QStringLiteral("call_id"), astUid}});
    else
        hangup();
    atxferInProgress = false;
    emit callUpdated();
}

void Call::cancelAtxfer()
{
    if (localConsultation >= 0) {
        // The consultation ends and the user is back with the held party.
        const int consultation = localConsultation;
        // Cleared before the softphone is called, so anything that reads this call during the
        // hangup finds the transfer already over. The local copy keeps the id.
        localConsultation = -1;
        atxferInProgress = false;
        // The consulted party may have hung up first, so the leg is looked up again before it is
        // ended.
        if (gSoftphone && gSoftphone->FindCall(consultation))
            gSoftphone->Hangup(consultation, false);
        // Takes the original leg off hold, with the same arguments as resume().
        if (gSoftphone && sipCall)
            gSoftphone->Hold(sipCall->GetCallID(), false, false);
        emit callUpdated();
        return;
    }
    SendPbxRequest({{QStringLiteral("action"), QStringLiteral("atxfer_cancel")}, {QStringLiteral("call_id"), astUid}});
    atxferInProgress = false;
    emit callUpdated();
}

void Call::hold()
{
    if (sipCall && gSoftphone)
        gSoftphone->Hold(sipCall->GetCallID(), true, false);
    else if (polycomCall)
        ExecuteDeskPhoneAction(Polycom::Hold);
    else
        emit error(tr("Could not put call on hold because of an internal error."));
}

void Call::resume()
{
    if (sipCall && gSoftphone)
        gSoftphone->Hold(sipCall->GetCallID(), false, false);
    else if (polycomCall)
        ExecuteDeskPhoneAction(Polycom::Resume);
    else
        emit error(tr("Could not resume call because of an internal error."));
}

void Call::sendDTMF(QString digits)
{
    // The first attached leg decides: softphone, desk phone, then the PBX, which plays the digits
    // itself from protocol 5.2 on. A PBX-only call on an older session ends in the message about
    // the physical keypad.
    if (sipCall && gSoftphone) {
        gSoftphone->SendDTMF(sipCall->GetCallID(), digits);
    } else if (polycomCall) {
        if (gPhone)
            emit gPhone->Polycom_SendDTMF(digits);
    } else if (astCall && g_pServer && g_pServer->GetQNProxyProtocolVersion() >= 5.2) {
        SendPbxRequest({{QStringLiteral("action"), QStringLiteral("cmd_play_dtmf")},
                        {QStringLiteral("call_id"), astCall->uid},
                        {QStringLiteral("digit"), digits}});
    } else {
        emit error(tr("Please use your physical keypad on desk phone."));
    }
}

// Needs the PBX leg, since the parking lot belongs to the PBX and no other leg is tried.
void Call::park(QString parking_lot)
{
    if (!astCall) {
        emit error(tr("Could not park call because of an internal error."));
        return;
    }
    SendPbxRequest({{QStringLiteral("action"), QStringLiteral("park")},
                    {QStringLiteral("call_id"), astCall->uid},
                    {QStringLiteral("parkinglot"), parking_lot}});
}

// confUid is set by update() while the PBX leg sits in a room, so an empty one means there is no
// conference to act on.
void Call::kick(QStringList participantIds)
{
    if (confUid.isEmpty()) {
        emit error(tr("Kick is not possible. Not parf of a conference call."));
        return;
    }
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("kick")}, {QStringLiteral("bridge_uid"), confUid}};
    // One request goes out per participant. Each insert overwrites the previous participant_uid,
    // and the request is passed by value, so the reused map cannot alter one already sent. An
    // empty list sends nothing.
    for (const QString &participant : qAsConst(participantIds)) {
        request.insert(QStringLiteral("participant_uid"), participant);
        SendPbxRequest(request);
    }
}

void Call::mute(QStringList participantIds, bool bMute)
{
    if (confUid.isEmpty()) {
        emit error(tr("Mute is not possible. Not parf of a conference call."));
        return;
    }
    // The flag travels as the number 1 or 0, not as a boolean.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("mute")},
                        {QStringLiteral("bridge_uid"), confUid},
                        {QStringLiteral("mute"), bMute ? 1 : 0}};
    for (const QString &participant : qAsConst(participantIds)) {
        request.insert(QStringLiteral("participant_uid"), participant);
        SendPbxRequest(request);
    }
}

void Call::switchDevice()
{
    if (!astCall) {
        emit error(ChannelNotAvailable());
        return;
    }
    SendPbxRequest({{QStringLiteral("action"), QStringLiteral("switch_device")},
                    {QStringLiteral("call_id"), astCall->uid}});
}

void Call::startRecording(bool start)
{
    if (!astCall) {
        emit error(ChannelNotAvailable());
        return;
    }
    SendPbxRequest({{QStringLiteral("action"), start ? QStringLiteral("cmd_record_start")
                                                      : QStringLiteral("cmd_record_stop")},
                    {QStringLiteral("call_id"), astCall->uid}});
    // Static, thus shared by all calls: it holds the time of the latest recording command on
    // whichever call it was given.
    CallRecordingUserActionTimestamp = uint(QDateTime::currentSecsSinceEpoch());
}

void Call::pauseRecording(bool pause)
{
    if (!astCall) {
        emit error(ChannelNotAvailable());
        return;
    }
    // Nothing is being recorded, so there is nothing to pause or resume; it returns without an
    // error and leaves the timestamp alone.
    if (astCall->callRecord == 0)
        return;
    SendPbxRequest({{QStringLiteral("action"), pause ? QStringLiteral("cmd_record_pause")
                                                      : QStringLiteral("cmd_record_resume")},
                    {QStringLiteral("call_id"), astCall->uid}});
    CallRecordingUserActionTimestamp = uint(QDateTime::currentSecsSinceEpoch());
}

// Joins people and existing calls into this one. A PBX leg sends the whole job to the PBX;
// otherwise the softphone mixes the conference.
void Call::add(QStringList numbers, QStringList calls)
{
    if (!astCall && !(sipCall && gSoftphone)) {
        emit error(ChannelNotAvailable());
        return;
    }
    if (numbers.isEmpty() && calls.isEmpty()) {
        emit error(tr("No phone numbers or calls were added into the call."));
        return;
    }
    if (!astCall) {
        // A softphone call the PBX does not carry: the softphone mixes the
        // conference itself. Other calls join at once; numbers are dialled
        // and join when they answer.
        QList<int> legs{sipCall->GetCallID()};
        // Runs before any number is dialled, so an unknown call or one without a softphone leg
        // aborts while nothing has been started.
        for (const QString &callId : qAsConst(calls)) {
            const Call *other = gPhone ? gPhone->FindCall(callId) : nullptr;
            if (!other || !other->sipCall) {
                emit error(tr("Internal error: could not find call uid."));
                return;
            }
            legs.append(other->sipCall->GetCallID());
        }
        const QPointer<Call> self(this);
        for (const QString &number : qAsConst(numbers)) {
            SIPCall *leg = gSoftphone->Call(SoftphoneAccount(), number, false, -1, false);
            // The softphone's message may have run the event loop.
            if (!self)
                return;
            if (leg)
                pendingLocalJoins.append(leg->GetCallID());
        }
        // The slot runs at later call updates until no dialled leg is pending. The unique
        // connection keeps a second add() from making it run twice per update.
        if (!pendingLocalJoins.isEmpty() && gPhone)
            connect(gPhone, &Phone::callUpdated, this, &Call::JoinAnsweredLegs, Qt::UniqueConnection);
        // With own leg 3 and another call on leg 7 the list is {3, 7} and is mixed now; with
        // numbers alone it is just {3}, and the join is left to JoinAnsweredLegs(). sipCall is
        // tested again because the leg may have gone while dialling.
        if (legs.size() > 1 && sipCall && !gSoftphone->Conference(legs))
            emit error(tr("Could not join calls. Internal error."));
        return;
    }
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("add_into_call")},
                        {QStringLiteral("call_id"), astCall->uid},
                        {QStringLiteral("numbers"), numbers}};
    QStringList pbxCallIds;
    // The user interface names calls by their `uid`, while the PBX knows them by channel, so each
    // is translated. One that cannot be translated aborts the whole request.
    for (const QString &callId : qAsConst(calls)) {
        const Call *other = gPhone ? gPhone->FindCall(callId) : nullptr;
        if (!other || other->astUid.isEmpty()) {
            emit error(tr("Internal error: could not find call uid."));
            return;
        }
        pbxCallIds.append(other->astUid);
    }
    request.insert(QStringLiteral("calls"), pbxCallIds);
    // The PBX returns user_data in its status reports, and onAddToConfStatusChange() recognises
    // its own additions by it. A dynamic agent's request names the device instead, 0 for softphone
    // or 1 for desk phone, so its reports are matched by the room number.
    if (agentInfo.dynamic)
        request.insert(QStringLiteral("device"), getDevice());
    else
        request.insert(QStringLiteral("user_data"), QVariantMap{{QStringLiteral("call_id"), uid}});
    SendPbxRequest(request);
}

void Call::JoinAnsweredLegs()
{
    // Without the own softphone leg there is nothing to join to, so the waiting legs are
    // forgotten, though not hung up.
    if (!gSoftphone || !sipCall) {
        pendingLocalJoins.clear();
        return;
    }
    for (auto it = pendingLocalJoins.begin(); it != pendingLocalJoins.end();) {
        const SIPCall *leg = gSoftphone->FindCall(*it);
        // The dialled party refused or hung up before joining.
        if (!leg) {
            it = pendingLocalJoins.erase(it);
        } else if (leg->IsAnswered()) {
            // The id is copied first because erasing invalidates what the iterator points to. The
            // leg is off the list before the join, so a failed join is reported once and not
            // retried.
            const int joining = *it;
            it = pendingLocalJoins.erase(it);
            if (!gSoftphone->Conference({sipCall->GetCallID(), joining}))
                emit error(tr("Could not join calls. Internal error."));
        } else {
            ++it;
        }
    }
    // Nothing is left to wait for; a later add() connects again.
    if (pendingLocalJoins.isEmpty() && gPhone)
        disconnect(gPhone, &Phone::callUpdated, this, &Call::JoinAnsweredLegs);
}

// The call engine's far ends steered from the control channel, and the calls the SIP server carries.

#include "tools/pbxsim/callengine.h"

#include "tools/pbxsim/callengine_shared.h"
#include "tools/pbxsim/company.h"

using namespace callengine;

// ---------------------------------------------------------------------------
// Far ends

bool CallEngine::IncomingCall(const QJsonObject &command, QJsonObject *answer, QString *error)
{
    // The text() helper also turns a JSON number into text, so {"from": 101} and {"from": "101"}
    // name the same party.
    const QString from = text(command.value(str("from"))).trimmed();
    const QString to = text(command.value(str("to"))).trimmed();
    // Both numbers are checked before any channel is created, so a refused command leaves the
    // engine unchanged.
    if (from.isEmpty()) {
        *error = str("incoming_call needs \"from\"");
        return false;
    }
    if (!m_company->IsExtension(to)) {
        *error = QStringLiteral("\"%1\" is not a directory extension").arg(to);
        return false;
    }
    // A "name" key that is present wins even when it is empty; only a command without the key gets
    // the name looked up.
    const QString name = command.contains(str("name")) ? text(command.value(str("name"))) : nameOf(from);
    const QString did = text(command.value(str("did")));

    Channel &caller = newChannel(from, name, QString());
    caller.incoming = false;
    caller.state = kRingingOut;
    caller.connectedNum = to;
    caller.connectedName = nameOf(to);
    // A directory user's channel is marked as a leg of that user's desk phone and has no DID. An
    // outside caller counts as an inbound trunk call, the one kind for which Record() writes
    // "did".
    if (caller.pbxUser) {
        caller.owner = from;
        caller.device = kDeskPhone;
    } else {
        caller.inboundTrunk = true;
        caller.did = did;
        caller.didCalled = did;
    }
    const QString callerUid = caller.uid;
    // Both channels of a call carry the same cdr uid, so the caller's is passed on when the
    // callee's channel is created.
    const QString cdrUid = caller.cdrUid;
    Channel &own = newChannel(to, nameOf(to), cdrUid);
    own.owner = to;
    own.device = kDeskPhone;
    own.incoming = true;
    own.state = kRinging;
    own.connectedNum = from;
    own.connectedName = name;
    own.didCalled = did;
    // Record() writes these keys last, so "fields": {"queue": "600"} replaces the queue the record
    // would otherwise show.
    own.extra = command.value(str("fields")).toObject();
    // Channels link to each other by uid, not by pointer. A link has to be resolved with find(),
    // which gives null once the channel is gone.
    own.peer = callerUid;
    find(callerUid)->peer = own.uid;

    // The events go out after both peers are set, the caller's first.
    emitCall("event_call_started", *find(callerUid));
    emitCall("event_call_started", own);
    *answer = {{str("uid"), own.uid}, {str("caller"), callerUid}};
    return true;
}

// What an answer means depends on why the channel rings, which its link fields tell. They are
// tested in the order dial, joinConf, replaces, and the first one set decides; with none set it is
// a plain call between two parties.
bool CallEngine::Answer(const QString &uid, QString *error)
{
    Channel *channel = find(uid);
    if (!channel) {
        *error = QStringLiteral("no channel \"%1\"").arg(uid);
        return false;
    }
    if (channel->state == kTalking) {
        *error = QStringLiteral("channel \"%1\" already talks").arg(uid);
        return false;
    }

    // The user's device answered a call the PBX places: now the callee rings.
    if (!channel->dial.isEmpty()) {
        dialFrom(*channel);
        return true;
    }
    // An invited party, or the user's device for a conference: it joins.
    if (!channel->joinConf.isEmpty()) {
        Conference *conf = conference(channel->joinConf);
        // The conference may have ended while the invitation rang. The leg is then dropped, and
        // the command still counts as carried out.
        if (!conf) {
            endChannel(uid, QString());
            return true;
        }
        // The request's id is kept rather than its iterator, and the request is looked up afresh
        // after the join, so an entry removed in between is simply not reported. The client sees
        // "connected" (3) before the join and "done" (4) after it.
        const QString requestId = channel->request;
        auto request = m_requests.find(requestId);
        if (request != m_requests.end())
            report(*request, kRequestConnected);
        channel->joinConf.clear();
        joinConference(*channel, *conf, "event_call_connected");
        request = m_requests.find(requestId);
        if (request != m_requests.end())
            report(*request, kRequestDone);
        return true;
    }
    // The user's other device took the call over: the old leg ends.
    if (!channel->replaces.isEmpty()) {
        Channel *old = find(channel->replaces);
        channel->replaces.clear();
        if (old) {
            Channel *party = find(old->peer);
            // The old leg lets go of the party before it is finished, and the party is tied to the
            // new leg. With old leg A, party P and new leg N, the pair A-P becomes N-P and only A
            // ends.
            old->peer.clear();
            if (party) {
                party->peer = uid;
                channel->peer = party->uid;
            }
            finish(old->uid);
            // Finishing a channel changes the set of channels, so the pointer is fetched again by
            // uid before it is used.
            channel = find(uid);
        }
        channel->state = kTalking;
        emitCall("event_call_connected", *channel);
        return true;
    }

    channel->state = kTalking;
    emitCall("event_call_connected", *channel);
    Channel *party = find(channel->peer);
    // The other side follows into talking: a callee at 1 and a caller at 2 both end at 3. A party
    // that already talks gets no second event.
    if (party && party->state != kTalking) {
        party->state = kTalking;
        emitCall("event_call_connected", *party);
    }
    answerRequests(*channel, party);
    return true;
}

bool CallEngine::Hangup(const QString &uid, bool answeredElsewhere, const QString &stateText, QString *error)
{
    // An unknown uid is the only thing refused here; endChannel does the rest of the work.
    if (!find(uid)) {
        *error = QStringLiteral("no channel \"%1\"").arg(uid);
        return false;
    }
    endChannel(uid, stateText, answeredElsewhere);
    return true;
}

bool CallEngine::UpdateCall(const QString &uid, const QJsonObject &fields, QString *error)
{
    Channel *channel = find(uid);
    if (!channel) {
        *error = QStringLiteral("no channel \"%1\"").arg(uid);
        return false;
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // The state must go into the channel's own field. Kept in extra it would override every
        // later state change in Record(). All other keys do go to extra, and there they hide the
        // channel's own value from then on.
        if (it.key() == str("state"))
            channel->state = Company::ToInt(it.value());
        else
            channel->extra.insert(it.key(), it.value());
    }
    emitCall("event_call_updated", *channel);
    return true;
}

bool CallEngine::FailNext(const QString &action, int errorCode, const QString &message, const QString &stateText,
                          QString *error)
{
    static const QSet<QString> kAsync{str("call"), str("add_into_call"), str("start_conf")};
    // A non-zero error code makes the reply itself fail; code 0 with a state text lets the reply
    // succeed and is meant for the asynchronous request that follows.
    if (action.isEmpty() || (errorCode == 0 && stateText.isEmpty())) {
        *error = str("fail_next needs \"action\" and \"error_code\" or \"state_text\"");
        return false;
    }
    if (errorCode == 0 && !kAsync.contains(action)) {
        *error = QStringLiteral("\"%1\" has no asynchronous part to fail; give \"error_code\"").arg(action);
        return false;
    }
    // Failures queue up per action and are used in the order they were given, one for each
    // command.
    m_failures[action].append(Failure{errorCode, message, stateText});
    return true;
}

bool CallEngine::TakeReplyFailure(const QString &action, const QJsonObject &request, QJsonObject *reply)
{
    const auto it = m_failures.find(action);
    // Only the oldest failure is looked at. One with code 0 belongs to the asynchronous part and
    // stays in the queue, and a reply failure queued behind it waits its turn.
    if (it == m_failures.end() || it->isEmpty() || it->first().errorCode == 0)
        return false;
    const Failure failure = it->takeFirst();
    *reply = this->reply(action, request);
    // The ordinary reply is built first and these fields are written over it, so they win over its
    // "success".
    reply->insert(str("success"), 0);
    reply->insert(str("error_code"), failure.errorCode);
    reply->insert(str("message"), failure.message);
    return true;
}

// ---------------------------------------------------------------------------
// Calls the SIP server carries

bool CallEngine::SipCallStarted(const QString &sipCallId, const QString &from, const QString &to,
                                const QString &calleeUid, const QString &cseq, QString *error)
{
    // A user dials a conference room: the room's own end answers it.
    QString roomName;
    // A number is a room if a running conference uses it or the company lists it. A running
    // conference that is not listed leaves roomName empty.
    bool room = conferenceByNumber(to) != nullptr;
    for (const QJsonValue &value : m_company->Rooms()) {
        if (text(value.toObject().value(str("number"))) == to) {
            room = true;
            roomName = text(value.toObject().value(str("name")));
        }
    }
    // A number that is also an extension is treated as the extension. A room call has one channel
    // only, the caller's, and needs no callee uid.
    if (room && m_company->IsExtension(from) && !m_company->IsExtension(to)) {
        Channel *caller = sipCaller(sipCallId, from, cseq, error);
        if (!caller)
            return false;
        // The room is only noted here; SipCallAnswered() reads it to put the caller into the
        // conference.
        caller->sipRoom = to;
        caller->connectedNum = to;
        caller->connectedName = roomName;
        caller->state = kRingingOut;
        emitCall("event_call_started", *caller);
        return true;
    }
    if (!m_company->IsExtension(from) || !m_company->IsExtension(to)) {
        *error = QStringLiteral("%1 -> %2: not two directory users").arg(from, to);
        return false;
    }
    // This is tested before sipCaller() creates the caller's channel, so a refusal leaves no half
    // of a call behind.
    if (sipCallId.isEmpty() || calleeUid.isEmpty() || find(calleeUid)) {
        *error = QStringLiteral("no call id, or the channel %1 exists").arg(calleeUid);
        return false;
    }
    const Channel *caller = sipCaller(sipCallId, from, cseq, error);
    if (!caller)
        return false;
    const QString callerUid = caller->uid;
    const QString cdrUid = caller->cdrUid;
    const bool hidden = hidesCallerId(from);
    // The callee's, with the uid its INVITE carries.
    Channel &callee = ring(to, *find(callerUid), from);
    // The uid that ring() gave the channel is replaced, so the caller's peer has to be set to
    // calleeUid below for the link to resolve.
    callee.uid = calleeUid;
    callee.owner = to;
    callee.device = kSoftphone;
    callee.sipCarried = true;
    // The flag and the call id are what sipParties() matches on. Without them the answer and the
    // end of the call would not reach this channel.
    callee.sipCallId = sipCallId;
    callee.sipCseq = cseq;
    callee.cdrUid = cdrUid;
    callee.connectedNum = hidden ? kAnonymous : from;
    callee.connectedName = hidden ? kAnonymous : nameOf(from);
    find(callerUid)->peer = calleeUid;
    emitCall("event_call_started", *find(callerUid));
    emitCall("event_call_started", *find(calleeUid));
    return true;
}

bool CallEngine::SipCallAnswered(const QString &sipCallId, const QString &dialog, QString *error)
{
    const QList<Channel *> parties = sipParties(sipCallId);
    if (parties.isEmpty()) {
        *error = QStringLiteral("no call %1").arg(sipCallId);
        return false;
    }
    for (Channel *party : qAsConst(parties)) {
        party->sipDialog = dialog;
        // The ctype test keeps a repeated answer from joining a caller who is already in the
        // conference.
        if (!party->sipRoom.isEmpty() && party->ctype != 2) {
            // The room answered: the caller is in its conference.
            Conference *conf = conferenceByNumber(party->sipRoom);
            // The first caller to be answered opens the room's conference; later ones find it by
            // its number.
            if (!conf) {
                QString name = party->connectedName;
                conf = &startConference(party->sipRoom, name, false);
            }
            joinConference(*party, *conf, "event_call_connected");
            continue;
        }
        // A repeated answer still updates the dialog but sends no second event.
        if (party->state == kTalking)
            continue;
        party->state = kTalking;
        emitCall("event_call_connected", *party);
    }
    return true;
}

bool CallEngine::SipCallEnded(const QString &sipCallId, QString *error)
{
    const QList<Channel *> parties = sipParties(sipCallId);
    if (parties.isEmpty()) {
        *error = QStringLiteral("no call %1").arg(sipCallId);
        return false;
    }
    // Both parties' channels end together.
    endChannel(parties.constFirst()->uid, QString());
    // endChannel() may already have taken the other party along, so the loop finishes whatever is
    // left. The list is read anew each time because finishing a channel makes the old pointers
    // unusable, and the loop ends only because a finished channel is no longer listed.
    for (QList<Channel *> left = sipParties(sipCallId); !left.isEmpty(); left = sipParties(sipCallId))
        finish(left.constLast()->uid);
    return true;
}

Channel *CallEngine::sipCaller(const QString &sipCallId, const QString &from, const QString &cseq, QString *error)
{
    // The SIP call id must be new, or sipParties() would mix the channels of two calls. On null
    // the error text is set and no channel was created.
    if (!sipParties(sipCallId).isEmpty()) {
        *error = QStringLiteral("the call %1 is known").arg(sipCallId);
        return nullptr;
    }
    // The caller's channel, as for a call of the user's own device.
    Channel &caller = newOwnLeg(from, kSoftphone, QString(), QString());
    caller.sipCarried = true;
    caller.sipCallId = sipCallId;
    caller.sipCseq = cseq;
    return &caller;
}

QList<Channel *> CallEngine::sipParties(const QString &sipCallId) const
{
    // The pointers still belong to m_channels and are good only until a channel is removed.
    QList<Channel *> parties;
    for (const auto &channel : m_channels) {
        if (channel->sipCarried && channel->sipCallId == sipCallId)
            parties.append(channel.get());
    }
    return parties;
}

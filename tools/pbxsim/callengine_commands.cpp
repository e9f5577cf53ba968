// The call engine's commands: calls, hang-ups, transfers, parking, conferences, recording, requests and caller ID.

#include "tools/pbxsim/callengine.h"

#include "tools/pbxsim/callengine_shared.h"
#include "tools/pbxsim/company.h"

using namespace callengine;

// Opens a request, rings the user's own device, and dials the number from there once that leg is
// answered. The progress of the call reaches the client through events, apart from the reply.
QJsonObject CallEngine::call(const QJsonObject &request, const Requester &from, const Failure *failure)
{
    const QString action = str("call");
    const QString number = text(request.value(str("number"))).trimmed();
    if (number.isEmpty())
        return this->failure(action, request, NoNumber);

    Request &pending = newRequest(kCallRequest, number, request.value(str("user_data")).toObject());
    report(pending, kRequestCalling);
    // A prepared failure still gets the normal reply; the client learns of it from the request's
    // failed event. No channel is created.
    if (failure) {
        report(pending, kRequestFailed, failure->stateText);
        return reply(action, request);
    }

    // The user's device rings first: the desk phone (or the softphone) on
    // the extension, or a call-back number.
    const QString callback = text(request.value(str("from_number"))).trimmed();
    // A call-back number takes precedence over the device key. A negative device falls back to the
    // desk phone below.
    const int device = callback.isEmpty() ? Company::ToInt(request.value(str("device")), kDeskPhone) : kCallbackDevice;
    Channel &own = newOwnLeg(from.extension, device < 0 ? kDeskPhone : device, callback, QString());
    own.incoming = false;
    own.state = kRinging;
    own.connectedNum = number;
    own.connectedName = nameOf(number);
    // The number is kept on the leg until dialFrom() takes it, so nothing rings at the far end
    // yet.
    own.dial = number;
    // The reference is still valid: creating the leg does not touch m_requests.
    own.request = pending.id;
    // This must come before dialFrom(), which sends an update for the same leg.
    emitCall("event_call_started", own);
    if (m_autoAnswer)
        dialFrom(own);
    return reply(action, request);
}

QJsonObject CallEngine::hangup(const QJsonObject &request)
{
    const QString uid = text(request.value(str("call_id")));
    // endChannel() silently ignores an unknown uid, so the error has to be raised here.
    if (!find(uid))
        return failure(str("hangup"), request, NoSuchChannel);
    // The empty text means a request behind the call is reported as done, not failed.
    endChannel(uid, QString());
    return reply(str("hangup"), request);
}

// Sends one side of a call to a new number without asking first. The other side's leg ends.
QJsonObject CallEngine::transfer(const QJsonObject &request, const Requester &from)
{
    const QString action = str("transfer");
    Channel *channel = find(text(request.value(str("call_id"))));
    const QString number = text(request.value(str("number"))).trimmed();
    if (!channel)
        return failure(action, request, NoSuchChannel);
    if (number.isEmpty())
        return failure(action, request, NoNumber);

    // The user's own channel hands its party over; any other channel (a
    // supervisor's transfer or take of a trunk call) is moved itself.
    Channel *mover = channel;
    // Example: 1001 talks to P. If 1001 names its own leg, P is moved and 1001's leg ends. If a
    // supervisor names P's channel instead, P is again moved and its peer ends. A channel without
    // a peer is moved itself and nothing ends.
    Channel *leaving = find(channel->peer);
    // The empty check keeps a requester without an extension from matching channels that have no
    // owner.
    if (channel->owner == from.extension && !channel->owner.isEmpty() && leaving) {
        mover = leaving;
        leaving = channel;
    }
    // finish() ends just this leg, whereas endChannel() would follow its links to other channels.
    // Cutting both links first leaves the mover free for ring() to connect anew.
    if (leaving) {
        leaving->peer.clear();
        mover->peer.clear();
        finish(leaving->uid);
    }

    Channel &target = ring(number, *mover, from.extension);
    // A user taking the call gets a leg of their own. Without an owner, switchDevice() would
    // refuse it later.
    if (number == from.extension) {
        target.owner = from.extension;
        target.device = kDeskPhone;
    }
    emitCall("event_call_updated", *mover);
    emitCall("event_call_started", target);
    return reply(action, request);
}

// Serves three actions: "atxfer" starts a consultation, "atxfer_complete" joins the two other
// parties, and any other action cancels. During a consultation own->held names the waiting party
// and own->peer the consulted one.
QJsonObject CallEngine::atxfer(const QString &action, const QJsonObject &request)
{
    Channel *own = find(text(request.value(str("call_id"))));
    if (!own)
        return failure(action, request, NoSuchChannel);

    if (action == str("atxfer")) {
        const QString number = text(request.value(str("number"))).trimmed();
        Channel *party = find(own->peer);
        if (number.isEmpty())
            return failure(action, request, NoNumber);
        // A second consultation is refused, since it would overwrite held and lose the first
        // waiting party.
        if (!party || !own->held.isEmpty())
            return failure(action, request, NoSuchChannel);
        // The party waits on hold while the user consults the number.
        own->held = party->uid;
        // ring() points own->peer at the new leg, so from here held is the user's link to the
        // waiting party. That party's peer still names the user.
        Channel &consulted = ring(number, *own, own->owner);
        emitCall("event_call_updated", *own);
        emitCall("event_call_started", consulted);
        return reply(action, request);
    }

    Channel *held = find(own->held);
    if (!held)
        return failure(action, request, NoTransferInProgress);
    Channel *consulted = find(own->peer);
    if (action == str("atxfer_complete")) {
        // The held party and the consulted one talk; the user leaves.
        own->peer.clear();
        own->held.clear();
        // The consulted leg may have ended meanwhile; the held party then stays without a peer.
        if (consulted) {
            held->peer = consulted->uid;
            consulted->peer = held->uid;
            held->connectedNum = consulted->number;
            held->connectedName = consulted->name;
            // The user may leave before the consulted phone answers. The held party is then in
            // kRingingOut instead of kTalking.
            held->state = consulted->state == kTalking ? kTalking : kRingingOut;
            consulted->connectedNum = held->number;
            consulted->connectedName = held->name;
        } else {
            held->peer.clear();
        }
        // The remaining two were linked to each other beforehand, so finish() finds no peer naming
        // the user and leaves the new connection intact.
        finish(own->uid);
        emitCall("event_call_updated", *held);
        if (consulted)
            emitCall("event_call_updated", *consulted);
        return reply(action, request);
    }

    // Cancelled: the consultation ends, the user is back with the held party.
    if (consulted) {
        // Ends the consulted leg alone. Going through finish() keeps the user's and the held
        // party's channels.
        consulted->peer.clear();
        finish(consulted->uid);
    }
    own = find(text(request.value(str("call_id"))));
    // held is untouched by finish(), which cleared just the links naming the consulted leg, so it
    // still leads to the waiting party.
    held = find(own->held);
    own->held.clear();
    own->peer = held->uid;
    held->peer = own->uid;
    own->connectedNum = held->number;
    own->connectedName = held->name;
    own->state = kTalking;
    emitCall("event_call_updated", *own);
    return reply(action, request);
}

// Puts the user's party into the first free slot of a lot and ends the user's own leg. Dialling
// the slot later picks the party up in dialFrom().
QJsonObject CallEngine::park(const QJsonObject &request, const Requester &from)
{
    const QString action = str("park");
    Channel *own = find(text(request.value(str("call_id"))));
    if (!own)
        return failure(action, request, NoSuchChannel);
    Channel *party = find(own->peer);
    if (!party)
        return failure(action, request, NothingToPark);

    // "" is the first lot; other lots are named by their extension, behind
    // "parkinglot_" (or "parkinglot_t" with the tenant code and "_").
    const QString key = text(request.value(str("parkinglot")));
    // The list is kept in a local because lot points into it.
    const QList<Company::ParkingLot> lots = m_company->ParkingLots();
    const Company::ParkingLot *lot = nullptr;
    for (const Company::ParkingLot &candidate : lots) {
        // For a lot with ext "700" and tenant "5", both "parkinglot_700" and "parkinglot_t5_700"
        // match. Without a tenant the second form is not tried.
        const bool named = key == str("parkinglot_") + candidate.ext
                           || (!from.tenant.isEmpty() && key == QStringLiteral("parkinglot_t%1_%2").arg(from.tenant, candidate.ext));
        if ((key.isEmpty() && &candidate == &lots.first()) || named) {
            lot = &candidate;
            break;
        }
    }
    if (!lot)
        return failure(action, request, NoSuchParkingLot);
    QString slot;
    // Both ends of the range count, and the lowest free slot wins: with slots 701 to 703 and 701
    // taken, the result is "702". If all are taken, slot stays empty and the lot is full.
    for (int number = lot->start; number <= lot->end && slot.isEmpty(); ++number) {
        if (!m_parked.contains(QString::number(number)))
            slot = QString::number(number);
    }
    if (slot.isEmpty())
        return failure(action, request, ParkingLotFull);

    // Built while both legs still exist. The same record is stored and sent again as
    // event_unparked_call when the party is picked up or hangs up.
    const QJsonObject parked{{str("uid"), party->uid},          {str("slot"), slot},
                             {str("parker_num"), from.extension}, {str("parker_name"), nameOf(from.extension)},
                             {str("parkee_num"), party->number},  {str("parkee_name"), party->name}};
    m_parked.insert(slot, ParkedCall{slot, parked});
    // Lets endChannel() free the slot if the party hangs up while parked.
    party->parkedSlot = slot;
    party->peer.clear();
    party->connectedNum = slot;
    party->connectedName.clear();
    // With both links cut, the party outlives the user's leg. The own pointer is dead after
    // finish(), while party stays valid for the update.
    own->peer.clear();
    emitEvent("event_parked_call", parked);
    finish(own->uid);
    emitCall("event_call_updated", *party);
    return reply(action, request);
}

// Handles "kick"; any other action sets or clears the mute. The participant must be a current
// member in both cases.
QJsonObject CallEngine::conferenceMember(const QString &action, const QJsonObject &request)
{
    Conference *conf = conference(text(request.value(str("bridge_uid"))));
    if (!conf)
        return failure(action, request, NoSuchConference);
    const QString participant = text(request.value(str("participant_uid")));
    if (!conf->members.contains(participant))
        return failure(action, request, NoSuchParticipant);
    if (action == str("kick")) {
        // A member the SIP server carries: it ends the call, and its report the channel.
        const Channel *member = find(participant);
        // If the SIP side accepts the request to end the dialog, the channel stays for now and is
        // not ended here as well. If there is no handler, no dialog, or it declines, the channel
        // is ended directly.
        if (member && member->sipCarried && !member->sipDialog.isEmpty() && m_sipEnder &&
            m_sipEnder(member->sipDialog))
            return reply(action, request);
        // Kicking the last member also erases the conference, so conf must not be used after this.
        endChannel(participant, QString());
    } else {
        // Any value other than 1 unmutes. The event is sent even if the state does not change.
        const bool mute = Company::ToInt(request.value(str("mute"))) == 1;
        if (mute)
            conf->muted.insert(participant);
        else
            conf->muted.remove(participant);
        emitEvent("event_conf_mute",
                  {{str("uid"), conf->uid}, {str("participant_uid"), participant}, {str("mute"), mute ? 1 : 0}});
    }
    return reply(action, request);
}

// Rings the user's other device while the present leg carries on unchanged.
QJsonObject CallEngine::switchDevice(const QJsonObject &request)
{
    const QString action = str("switch_device");
    Channel *own = find(text(request.value(str("call_id"))));
    // The owner is needed because the new leg is created for that extension.
    if (!own || own->owner.isEmpty())
        return failure(action, request, NoSuchChannel);
    // The other device rings; it takes the call over once it answers.
    const int device = own->device == kSoftphone ? kDeskPhone : kSoftphone;
    const QString replaced = own->uid;
    // Passing on cdrUid keeps both legs in the same call record.
    Channel &other = newOwnLeg(own->owner, device, QString(), own->cdrUid);
    own = find(replaced);
    other.incoming = own->incoming;
    other.state = kRinging;
    other.connectedNum = own->connectedNum;
    other.connectedName = own->connectedName;
    // Through this link endChannel() also ends the ringing device if the old leg ends first.
    other.replaces = replaced;
    emitCall("event_call_started", other);
    return reply(action, request);
}

// callRecord is 0 when stopped, 1 when recording and 2 when paused. Start, pause, resume and stop
// give 1, 2, 1, 0; a pause after that is refused. Start and stop are accepted in any state and
// send their event even when nothing changes.
QJsonObject CallEngine::record(const QString &action, const QJsonObject &request)
{
    Channel *channel = find(text(request.value(str("call_id"))));
    if (!channel)
        return failure(action, request, NoSuchChannel);
    int state = 0;
    if (action == str("cmd_record_start")) {
        state = 1;
    } else if (action == str("cmd_record_stop")) {
        state = 0;
    } else if (channel->callRecord == 0) {
        return failure(action, request, NotRecorded);
    } else {
        state = action == str("cmd_record_pause") ? 2 : 1;
    }
    channel->callRecord = state;
    emitEvent("event_call_record_status", {{str("uid"), channel->uid}, {str("state"), state}});
    return reply(action, request);
}

// Adds parties to the user's call, first turning it into a conference if it is not one. The
// failure parameter hides the method of the same name, hence this->failure.
QJsonObject CallEngine::addIntoCall(const QJsonObject &request, const Failure *failure)
{
    const QString action = str("add_into_call");
    Channel *own = find(text(request.value(str("call_id"))));
    if (!own)
        return this->failure(action, request, NoSuchChannel);
    const QString ownUid = own->uid;
    const QString requester = own->owner;

    // A two-party call becomes a dynamic conference with both parties in it.
    Conference *conf = own->ctype == 2 ? conference(own->confId) : nullptr;
    if (!conf) {
        conf = &startConference(QString(), kDynamicConferenceName, true);
        // The party must be read first, since joinConference() clears own->peer. Joining both
        // sides clears the link in each direction.
        Channel *party = find(own->peer);
        joinConference(*own, *conf, "event_call_updated");
        if (party)
            joinConference(*party, *conf, "event_call_updated");
    }
    // The parties of the user's other calls come in; the user's legs of those calls end.
    for (const QJsonValue &value : request.value(str("calls")).toArray()) {
        Channel *other = find(text(value));
        // Unknown calls are skipped, and so is the user's present leg, which would otherwise be
        // finished below.
        if (!other || other->uid == ownUid)
            continue;
        Channel *party = find(other->peer);
        // Both links are cut so that the party stays in the conference when the user's leg of that
        // call ends.
        other->peer.clear();
        if (party) {
            party->peer.clear();
            joinConference(*party, *conf, "event_call_updated");
        }
        finish(text(value));
    }
    const QJsonObject userData = request.value(str("user_data")).toObject();
    bool first = true;
    for (const QJsonValue &value : request.value(str("numbers")).toArray()) {
        // A prepared failure hits the first number alone: with two numbers, the first is reported
        // as failed and the second rings.
        invite(text(value), *conf, userData, first && failure ? failure->stateText : QString(), requester);
        first = false;
    }
    return reply(action, request);
}

// Finds or starts a conference, rings the user's device if one is named, then invites the listed
// numbers. A room number takes precedence over the dynamic conference keys.
QJsonObject CallEngine::startConf(const QJsonObject &request, const Requester &from, const Failure *failure)
{
    const QString action = str("start_conf");
    const QString room = text(request.value(str("number"))).trimmed();
    Conference *conf = nullptr;
    if (!room.isEmpty()) {
        conf = conferenceByNumber(room);
        if (!conf) {
            // Reached when the room is not running yet. A number that is neither running nor
            // configured leaves conf null and is refused.
            for (const QJsonValue &value : m_company->Rooms()) {
                const QJsonObject configured = value.toObject();
                if (text(configured.value(str("number"))) == room) {
                    conf = &startConference(room, text(configured.value(str("name"))), false);
                    break;
                }
            }
        }
    } else if (Company::ToInt(request.value(str("dynamic-meetme"))) == 1) {
        const QString join = text(request.value(str("join-dynamic-meetme-id")));
        // Without an id a new dynamic conference is started. A given id must be the uid of a
        // running one, otherwise the command fails.
        conf = join.isEmpty() ? &startConference(QString(), kDynamicConferenceName, true) : conference(join);
    }
    if (!conf)
        return this->failure(action, request, NoSuchRoom);
    const QString confUid = conf->uid;

    // The user's device, when named, rings and joins once it answers.
    const QString callback = text(request.value(str("from_number"))).trimmed();
    // With neither key present, no leg is created for the user and the conference goes ahead with
    // the invited numbers.
    if (!callback.isEmpty() || request.contains(str("device"))) {
        const int device = callback.isEmpty() ? Company::ToInt(request.value(str("device")), kDeskPhone) : kCallbackDevice;
        Channel &own = newOwnLeg(from.extension, device < 0 ? kDeskPhone : device, callback, QString());
        own.incoming = false;
        own.state = kRinging;
        own.connectedNum = conf->number;
        own.connectedName = conf->name;
        // joinConf takes the place of the dial number that call() would store, since this leg has
        // nobody to ring.
        own.joinConf = confUid;
        emitCall("event_call_started", own);
        if (m_autoAnswer) {
            QString ignored;
            Answer(own.uid, &ignored);
        }
    }
    // Answer() may have run in between, so the conference is looked up again by uid, and the
    // invitations are skipped if it is gone.
    conf = conference(confUid);
    bool first = true;
    for (const QJsonValue &value : request.value(str("numbers")).toArray()) {
        const QString number = text(value);
        // The user's own extension is not invited. Skipping it leaves first set, so for 1001
        // inviting 1001 and 1002 a prepared failure falls on 1002.
        if (number == from.extension || !conf)
            continue;
        invite(number, *conf, QJsonObject(), first && failure ? failure->stateText : QString(), from.extension);
        first = false;
    }
    return reply(action, request);
}

// Ends the channels of a request that are not talking yet, then closes the request itself. An
// empty id is refused at the lookup, before it could match channels that carry no request.
QJsonObject CallEngine::cancelRequest(const QJsonObject &request)
{
    const QString action = str("cancel_async_req");
    const QString id = text(request.value(str("id")));
    auto it = m_requests.find(id);
    if (it == m_requests.end() || it->state >= kRequestDone)
        return failure(action, request, NoSuchRequest);
    // The channels still ringing for it end; an invited party that already
    // talks stays.
    QStringList ringing;
    // The uids are collected first because endChannel() erases from m_channels, which would break
    // this loop.
    for (const auto &channel : m_channels) {
        if (channel->request == id && channel->state != kTalking)
            ringing.append(channel->uid);
    }
    for (const QString &uid : qAsConst(ringing)) {
        // Both legs of a call can share the request, and ending the first may already have ended
        // the second.
        if (find(uid))
            endChannel(uid, QString());
    }
    // endChannel() may have reported and removed the request, so the old iterator cannot be
    // reused. What is still open here, such as a request with no ringing channel, is closed now.
    it = m_requests.find(id);
    if (it != m_requests.end() && it->state < kRequestDone)
        report(*it, kRequestDone);
    return reply(action, request);
}

// 1 blocks caller ID until it is lifted, 2 blocks it for the next call, and 0 lifts both. The two
// flags are independent: after 1 and then 2, the next call uses up the second and the first stays.
QJsonObject CallEngine::blockCallerId(const QJsonObject &request, const Requester &from)
{
    const QString action = str("cmd_block_callerid");
    const int block = Company::ToInt(request.value(str("block")), -1);
    if (block < 0 || block > 2)
        return failure(action, request, InvalidValue);
    // Creates the entry on first use; it comes after the range check so a refused value adds none.
    BlockState &state = m_blocked[from.extension];
    auto announce = [&](const char *event, bool on) {
        emitEvent(event, {{str("extension"), from.extension}, {str("status"), on ? str("on") : str("off")}});
    };
    // Events are sent on a change only. Repeating the same value gets a normal reply and no event.
    if (block == 1 && !state.block) {
        state.block = true;
        announce("event_block_callerid", true);
    } else if (block == 2 && !state.next) {
        state.next = true;
        announce("event_block_callerid_next", true);
    } else if (block == 0) {
        if (state.block) {
            state.block = false;
            announce("event_block_callerid", false);
        }
        if (state.next) {
            state.next = false;
            announce("event_block_callerid_next", false);
        }
    }
    return reply(action, request);
}

QJsonObject CallEngine::BlockStatus(const QString &extension) const
{
    // An extension without an entry yields a default state, and reading it this way adds nothing
    // to m_blocked.
    const BlockState state = m_blocked.value(extension);
    return {{str("block"), state.block ? 1 : 0}, {str("next"), state.next ? 1 : 0}};
}

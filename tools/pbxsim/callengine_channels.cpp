// The call engine's channels, conferences and asynchronous requests, and the events they send.

#include "tools/pbxsim/callengine.h"

#include "tools/pbxsim/callengine_shared.h"
#include "tools/pbxsim/company.h"

// Qt
#include <QDateTime>
#include <QUuid>

// std
#include <algorithm>

using namespace callengine;

namespace {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// ---------------------------------------------------------------------------
// Channels

Channel *CallEngine::find(const QString &uid)
{
    // An empty uid is answered before the search, so callers can pass peer, held, replaces or
    // returning unchecked and treat null as "no such channel".
    if (uid.isEmpty())
        return nullptr;
    for (const auto &channel : m_channels) {
        if (channel->uid == uid)
            return channel.get();
    }
    return nullptr;
}

const Channel *CallEngine::find(const QString &uid) const
{
    // The lookup changes nothing, so casting const away here is harmless; the const return type
    // keeps the result read-only.
    return const_cast<CallEngine *>(this)->find(uid);
}

// Appends a channel and returns a reference to it. Each channel is a heap object owned by a
// unique_ptr, so references and pointers survive later additions and go stale when finish() erases
// that channel. No event is sent here: callers fill in the remaining fields first.
Channel &CallEngine::newChannel(const QString &number, const QString &name, const QString &cdrUid)
{
    auto channel = std::make_unique<Channel>();
    // Whole seconds, so several channels can share one start time; the sequence keeps their ids
    // apart. With time 1700000000 and a counter at 7, the uid is "1700000000.7" and the next
    // channel gets ".8".
    channel->time = now();
    // Ids in the form the PBX gives them: "<start>.<sequence>".
    channel->uid = QStringLiteral("%1.%2").arg(channel->time).arg(m_nextChannel++);
    channel->sipCallId = QUuid::createUuid().toString(QUuid::Id128) + str("@127.0.0.1");
    // ring() and switchDevice() pass the id of an existing leg, which ties the new leg to the same
    // call; an empty one starts a new id.
    channel->cdrUid = cdrUid.isEmpty() ? newUuid() : cdrUid;
    channel->number = number;
    channel->name = name;
    channel->pbxUser = m_company->IsExtension(number);
    m_channels.push_back(std::move(channel));
    return *m_channels.back();
}

// Creates a leg that belongs to a user. The owner marks it as such, and transfer() and
// switchDevice() test for it. With a call-back number the leg carries that number, but still the
// extension's name.
Channel &CallEngine::newOwnLeg(const QString &extension, int device, const QString &callbackNumber,
                               const QString &cdrUid)
{
    Channel &own = newChannel(callbackNumber.isEmpty() ? extension : callbackNumber, nameOf(extension), cdrUid);
    own.owner = extension;
    own.device = device;
    // This overrides what newChannel() found, which matters when the call-back number happens to
    // be an extension too.
    if (!callbackNumber.isEmpty()) {
        // A call-back number is an outside phone the PBX calls over a trunk.
        own.pbxUser = false;
        own.callOriginator = extension;
    }
    return own;
}

// Queues the event at the end of m_events, so the order of calls is the order of events. The two
// fixed keys go in last and replace any the caller set under the same names.
void CallEngine::emitEvent(const char *event, QJsonObject keys)
{
    keys.insert(str("type"), str("event"));
    keys.insert(str("event"), str(event));
    m_events.append(keys);
}

// Sends the channel's record as it stands at this moment, so fields must be set before the call. A
// negative answeredElsewhere leaves the key out; 0 and 1 are both sent.
void CallEngine::emitCall(const char *event, const Channel &channel, int answeredElsewhere)
{
    QJsonObject keys = channel.Record();
    if (answeredElsewhere >= 0)
        keys.insert(str("answered-elsewhere"), answeredElsewhere);
    emitEvent(event, keys);
}

// Creates the called leg and links it with the party in both directions. The party goes to
// kRingingOut even if it was talking, as in a transfer. Neither leg is announced here, so callers
// can still adjust the fields and then emit the events.
Channel &CallEngine::ring(const QString &number, Channel &party, const QString &originator)
{
    Channel &ringing = newChannel(number, nameOf(number), party.cdrUid);
    ringing.incoming = true;
    ringing.state = kRinging;
    ringing.connectedNum = party.number;
    ringing.connectedName = party.name;
    ringing.callOriginator = originator;
    ringing.peer = party.uid;
    party.peer = ringing.uid;
    party.connectedNum = number;
    party.connectedName = nameOf(number);
    party.state = kRingingOut;
    return ringing;
}

// Resolves the number stored in own.dial, in a fixed order: occupied parking slot, running
// conference, configured room, and last an ordinary number to ring. The first match wins.
void CallEngine::dialFrom(Channel &own)
{
    // The number is copied because own.dial is cleared at once, which keeps it from being dialled
    // a second time.
    const QString ownUid = own.uid;
    const QString number = own.dial;
    own.dial.clear();
    own.state = kRingingOut;
    emitCall("event_call_updated", own);

    // A parking slot in use: the parked call is picked up.
    const auto parked = m_parked.find(number);
    if (parked != m_parked.end()) {
        // The record is copied out first, since erasing the entry invalidates the iterator. If the
        // parked channel can no longer be found, the picker still goes to kTalking, but without a
        // peer.
        const QJsonObject record = parked->record;
        m_parked.erase(parked);
        emitEvent("event_unparked_call", record);
        Channel *party = find(text(record.value(str("uid"))));
        Channel *picker = find(ownUid);
        if (party) {
            party->parkedSlot.clear();
            party->peer = ownUid;
            // The owner is shown rather than the picker's number, which may be a call-back number.
            party->connectedNum = picker->owner;
            party->connectedName = picker->name;
            party->state = kTalking;
            picker->peer = party->uid;
            picker->connectedNum = party->number;
            picker->connectedName = party->name;
        }
        picker->state = kTalking;
        emitCall("event_call_connected", *picker);
        if (party)
            emitCall("event_call_connected", *party);
        answerRequests(*picker, party);
        return;
    }

    // A conference room or a running conference: the user joins it.
    Conference *conf = conferenceByNumber(number);
    // Running conferences are searched before the configured rooms, so a second caller joins the
    // conference already open for a room instead of starting another with the same number.
    if (!conf) {
        for (const QJsonValue &value : m_company->Rooms()) {
            const QJsonObject room = value.toObject();
            if (text(room.value(str("number"))) == number) {
                conf = &startConference(number, text(room.value(str("name"))), false);
                break;
            }
        }
    }
    if (conf) {
        Channel *picker = find(ownUid);
        joinConference(*picker, *conf, "event_call_connected");
        answerRequests(*picker, nullptr);
        return;
    }

    // The callee sees the user's extension (the own leg may be a call-back number).
    const bool hidden = hidesCallerId(own.owner);
    // ring() fills the connected fields from own.number and own.name, so they are overwritten
    // below before the event goes out. Calls to a parking slot or conference have returned by now
    // and do not use up a one-call caller ID block.
    Channel &callee = ring(number, own, own.owner);
    callee.connectedNum = hidden ? kAnonymous : own.owner;
    callee.connectedName = hidden ? kAnonymous : own.name;
    // Both legs carry the same request id, so the outcome can be reported from whichever leg is
    // handled first.
    callee.request = own.request;
    emitCall("event_call_started", callee);
}

// Completes the call requests behind an answered call; invite requests are passed over. When both
// legs carry the same id, the first pass reports and removes the request, so the second finds
// nothing and no double event is sent. b may be null.
void CallEngine::answerRequests(const Channel &a, const Channel *b)
{
    for (const QString &id : {a.request, b ? b->request : QString()}) {
        auto request = m_requests.find(id);
        if (!id.isEmpty() && request != m_requests.end() && request->type == kCallRequest
            && request->state < kRequestDone)
            report(*request, kRequestDone);
    }
}

// Ends a channel together with what depends on it. An empty stateText reports its open requests as
// done, any other text as failed. With answeredElsewhere set, the peer, held party and replacing
// legs are left alone.
void CallEngine::endChannel(QString uid, const QString &stateText, bool answeredElsewhere)
{
    Channel *channel = find(uid);
    if (!channel)
        return;

    // What ends with it: the party it talks to or rings, a party held for a
    // consultation, another device about to take it over. A user whose
    // consultation ends returns to the held party instead.
    QStringList ending{uid};
    QString returning;
    // joinConference() sets ctype to 2. Such a member leaves alone and the others stay.
    Conference *conf = channel->ctype == 2 ? conference(channel->confId) : nullptr;
    if (!answeredElsewhere && !conf) {
        Channel *party = find(channel->peer);
        // The link must be mutual. Say A holds B and consults C: A.peer is C, while B.peer still
        // names A. Ending B leaves A and C talking; ending C returns A to B; ending A ends all
        // three.
        if (party && party->peer == uid && party->ctype != 2) {
            if (find(party->held))
                returning = party->uid;
            else
                ending.append(party->uid);
        }
        if (find(channel->held))
            ending.append(channel->held);
        for (const auto &other : m_channels) {
            if (other->replaces == uid)
                ending.append(other->uid);
        }
    }

    // Requests and parking slots are settled before any channel is erased, because they are
    // reached through the channel's fields.
    for (const QString &id : qAsConst(ending)) {
        Channel *leaving = find(id);
        if (!leaving)
            continue;
        auto request = m_requests.find(leaving->request);
        // An invite is reported here only while its channel is not yet talking; a call request is
        // reported in any state. The first report removes the request, so a second leg sharing it
        // adds nothing.
        if (request != m_requests.end() && request->state < kRequestDone
            && (request->type == kCallRequest || leaving->state != kTalking)) {
            if (stateText.isEmpty())
                report(*request, kRequestDone);
            else
                report(*request, kRequestFailed, stateText);
        }
        if (!leaving->parkedSlot.isEmpty()) {
            const auto parked = m_parked.find(leaving->parkedSlot);
            if (parked != m_parked.end()) {
                emitEvent("event_unparked_call", parked->record);
                m_parked.erase(parked);
            }
        }
    }

    if (conf) {
        // The uid is copied because the conference may be erased below. Events go out in the order
        // leave, call finished, and, after the last member, conference finished.
        const QString confUid = conf->uid;
        emitEvent("event_conf_leave", {{str("uid"), confUid}, {str("participant_uid"), uid}});
        conf->members.removeAll(uid);
        conf->muted.remove(uid);
        finish(uid);
        conf = conference(confUid);
        if (conf && conf->members.isEmpty()) {
            emitEvent("event_conf_finished", {{str("uid"), confUid}});
            m_conferences.erase(std::remove_if(m_conferences.begin(), m_conferences.end(),
                                               [&](const std::unique_ptr<Conference> &c) { return c->uid == confUid; }),
                                m_conferences.end());
        }
        return;
    }
    for (const QString &id : qAsConst(ending)) {
        // The check skips an id that is listed twice or already gone.
        if (find(id))
            finish(id, answeredElsewhere && id == uid ? 1 : 0);
    }
    // Here finish() has already cleared the user's peer, while held still names the waiting party.
    // Both links are rebuilt from it.
    if (Channel *user = find(returning)) {
        Channel *held = find(user->held);
        user->held.clear();
        user->peer = held->uid;
        held->peer = user->uid;
        user->connectedNum = held->number;
        user->connectedName = held->name;
        user->state = kTalking;
        emitCall("event_call_updated", *user);
    }
}

// Removes one channel and clears the links to it; requests, parking slots and conference
// membership are left to endChannel(). The uid is taken by value because callers pass own->uid, a
// string that dies with the channel.
void CallEngine::finish(QString uid, int answeredElsewhere)
{
    const Channel *channel = find(uid);
    if (!channel)
        return;
    // Sent while the channel still exists, since the event is built from its record.
    emitCall("event_call_finished", *channel, answeredElsewhere);
    for (const auto &other : m_channels) {
        if (other->peer == uid)
            other->peer.clear();
        if (other->held == uid)
            other->held.clear();
        if (other->replaces == uid)
            other->replaces.clear();
    }
    m_channels.erase(std::remove_if(m_channels.begin(), m_channels.end(),
                                    [&](const std::unique_ptr<Channel> &c) { return c->uid == uid; }),
                     m_channels.end());
}

QString CallEngine::nameOf(const QString &number) const
{
    return m_company->ExtensionName(number);
}

// Asking has a side effect: a block for the next call is used up and announced as off. With next
// set and block clear, the first query returns true and the second false, so ask once per dialled
// call.
bool CallEngine::hidesCallerId(const QString &extension)
{
    const auto it = m_blocked.find(extension);
    if (it == m_blocked.end())
        return false;
    const bool hidden = it->block || it->next;
    if (it->next) {
        it->next = false;
        emitEvent("event_block_callerid_next", {{str("extension"), extension}, {str("status"), str("off")}});
    }
    return hidden;
}

// ---------------------------------------------------------------------------
// Conferences

Conference &CallEngine::startConference(const QString &number, const QString &name, bool dynamic)
{
    // A dynamic conference ignores the number passed in and takes the next one from 9000 up, so a
    // counter at 3 gives "9003". There is no check for a duplicate number; callers search the
    // running conferences first.
    auto conf = std::make_unique<Conference>();
    conf->uid = newUuid();
    conf->number = dynamic ? QString::number(9000 + m_nextConference++) : number;
    conf->name = name;
    conf->dynamic = dynamic;
    emitEvent("event_conf_started", {{str("uid"), conf->uid},
                                     {str("number"), conf->number},
                                     {str("dynamic_conf"), dynamic ? 1 : 0},
                                     {str("name"), conf->name}});
    m_conferences.push_back(std::move(conf));
    return *m_conferences.back();
}

Conference *CallEngine::conference(const QString &uid)
{
    for (const auto &conf : m_conferences) {
        if (conf->uid == uid)
            return conf.get();
    }
    return nullptr;
}

// Dynamic conferences are found as well, so dialling their number joins them.
Conference *CallEngine::conferenceByNumber(const QString &number)
{
    for (const auto &conf : m_conferences) {
        if (conf->number == number)
            return conf.get();
    }
    return nullptr;
}

// Moves a channel from a two-party call into the conference. Its peer is cleared because confId
// now ties it to the others; the former peer's link back is not touched, so callers must deal with
// that side.
void CallEngine::joinConference(Channel &channel, Conference &conf, const char *event)
{
    channel.peer.clear();
    channel.ctype = 2;
    channel.confId = conf.uid;
    channel.state = kTalking;
    if (!conf.members.contains(channel.uid))
        conf.members.append(channel.uid);
    emitCall(event, channel);
    emitEvent("event_conf_join", {{str("uid"), conf.uid},
                                  {str("num"), channel.number},
                                  {str("name"), channel.name},
                                  {str("participant_uid"), channel.uid}});
}

// Rings a number on behalf of a conference and tracks it with a request of its own. A non-empty
// failure ends the request before any channel is created.
void CallEngine::invite(const QString &number, Conference &conf, const QJsonObject &userData, const QString &failure,
                        const QString &requester)
{
    Request &request = newRequest(kInviteRequest, number, userData);
    request.confNumber = conf.number;
    // The id is copied so the request can be looked up again later without relying on the
    // reference.
    const QString id = request.id;
    report(request, kRequestCalling);
    if (!failure.isEmpty()) {
        report(request, kRequestFailed, failure);
        return;
    }
    Channel &invited = newChannel(number, nameOf(number), QString());
    invited.incoming = true;
    invited.state = kRinging;
    invited.connectedNum = conf.number;
    invited.connectedName = conf.name;
    invited.callOriginator = requester;
    // The invited channel is not a member yet; this records which conference it is meant for.
    invited.joinConf = conf.uid;
    invited.request = id;
    emitCall("event_call_started", invited);
    const auto pending = m_requests.find(id);
    if (pending != m_requests.end())
        report(*pending, kRequestRinging);
}

// ---------------------------------------------------------------------------
// Requests

CallEngine::Request &CallEngine::newRequest(int type, const QString &number, const QJsonObject &userData)
{
    // The returned reference points into m_requests and goes stale once report() removes the
    // entry. Nothing is announced here, so the caller sends the first state.
    Request request;
    request.id = newUuid();
    request.type = type;
    request.number = number;
    request.userData = userData;
    return *m_requests.insert(request.id, request);
}

// Stores the state and announces it. With kRequestDone or above the entry is then removed, so the
// caller must not touch the reference afterwards. The id is copied for that removal because it
// lives inside the entry being destroyed.
void CallEngine::report(Request &request, int state, const QString &stateText)
{
    request.state = state;
    QJsonObject keys{{str("id"), request.id},
                     {str("async_req_type"), request.type},
                     {str("state"), state},
                     {str("number"), request.number}};
    if (!request.userData.isEmpty())
        keys.insert(str("user_data"), request.userData);
    if (request.type == kInviteRequest)
        keys.insert(str("conf_number"), request.confNumber);
    if (state == kRequestFailed)
        keys.insert(str("state_text"), stateText);
    emitEvent("event_async_req_status", keys);
    // A finished request is forgotten.
    if (state >= kRequestDone)
        m_requests.remove(QString(request.id));
}

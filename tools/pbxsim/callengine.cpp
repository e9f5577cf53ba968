#include "tools/pbxsim/callengine.h"

#include "tools/pbxsim/company.h"

// Qt
#include <QDateTime>
#include <QSet>
#include <QUuid>

// std
#include <algorithm>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// Asynchronous request kinds ("async_req_type"): 1 is an invitation into a
// conference (add into call, conference start); 3 a call the PBX places.
constexpr int kInviteRequest = 1;
constexpr int kCallRequest = 3;

// Request states ("state" of "event_async_req_status").
constexpr int kRequestCalling = 1;
constexpr int kRequestRinging = 2;
constexpr int kRequestConnected = 3;
constexpr int kRequestDone = 4;
constexpr int kRequestFailed = 5;

// Channel states ("state"): ringing, ringing the other party, talking.
constexpr int kRinging = 1;
constexpr int kRingingOut = 2;
constexpr int kTalking = 3;

constexpr int kDeskPhone = 1;
constexpr int kSoftphone = 0;
constexpr int kCallbackDevice = 20;

const QString kAnonymous = QStringLiteral("anonymous");
const QString kDynamicConferenceName = QStringLiteral("Conference");

// The simulator's refusals of call commands ("error_code", "message").
enum Error {
    NoSuchChannel = 130,
    NoSuchConference = 131,
    NoSuchParticipant = 132,
    NoSuchRequest = 133,
    NoNumber = 134,
    NoTransferInProgress = 135,
    NotRecorded = 136,
    NoSuchParkingLot = 137,
    ParkingLotFull = 138,
    NoSuchRoom = 139,
    InvalidValue = 140,
    NothingToPark = 141,
    SipCarried = 142,
};

QString errorMessage(int code)
{
    switch (code) {
    case NoSuchChannel: return str("Channel not available.");
    case NoSuchConference: return str("Conference not found.");
    case NoSuchParticipant: return str("Participant not found.");
    case NoSuchRequest: return str("Request not found.");
    case NoNumber: return str("No number given.");
    case NoTransferInProgress: return str("No attended transfer in progress.");
    case NotRecorded: return str("The call is not being recorded.");
    case NoSuchParkingLot: return str("Parking lot not found.");
    case ParkingLotFull: return str("No free parking slot.");
    case NoSuchRoom: return str("Conference room not found.");
    case InvalidValue: return str("Invalid value.");
    case NothingToPark: return str("No call to park.");
    case SipCarried: return str("Not possible for a call the SIP server carries.");
    }
    return str("Request failed.");
}

QString text(const QJsonValue &value)
{
    return Company::ToText(value);
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

CallEngine::CallEngine(const Company *company)
    : m_company(company)
{
}

bool CallEngine::Handles(const QString &action)
{
    static const QSet<QString> kActions{
        str("call"),           str("hangup"),           str("transfer"),         str("atxfer"),
        str("atxfer_complete"), str("atxfer_cancel"),   str("cmd_play_dtmf"),    str("park"),
        str("kick"),           str("mute"),             str("switch_device"),    str("cmd_record_start"),
        str("cmd_record_stop"), str("cmd_record_pause"), str("cmd_record_resume"), str("add_into_call"),
        str("start_conf"),     str("cancel_async_req"), str("cmd_block_callerid")};
    return kActions.contains(action);
}

QJsonObject CallEngine::Handle(const QString &action, const QJsonObject &request, const Requester &from)
{
    // A failure code queued for the request's asynchronous part.
    Failure asyncFailure;
    const Failure *failure = nullptr;
    QList<Failure> &queued = m_failures[action];
    if (!queued.isEmpty() && queued.first().errorCode == 0) {
        asyncFailure = queued.takeFirst();
        failure = &asyncFailure;
    }

    if (action == str("call"))
        return call(request, from, failure);
    // A call the SIP server carries: its media do not pass here, the PBX cannot move it.
    static const QSet<QString> kMoves{str("transfer"), str("atxfer"), str("park"), str("switch_device"),
                                      str("add_into_call")};
    if (kMoves.contains(action) && sipCarried(request))
        return this->failure(action, request, SipCarried);
    if (action == str("hangup")) {
        // A call the SIP server carries: it refuses the call while it rings,
        // or ends the answered one; its report then ends the channels.
        if (const Channel *sip = sipCarried(request)) {
            const bool asked = sip->state != kTalking
                                   ? m_sipRefuser && m_sipRefuser(sip->sipCallId, sip->sipCseq)
                                   : !sip->sipDialog.isEmpty() && m_sipEnder && m_sipEnder(sip->sipDialog);
            if (asked)
                return reply(action, request);
        }
        return hangup(request);
    }
    if (action == str("transfer"))
        return transfer(request, from);
    if (action == str("atxfer") || action == str("atxfer_complete") || action == str("atxfer_cancel"))
        return atxfer(action, request);
    if (action == str("cmd_play_dtmf"))
        return find(text(request.value(str("call_id")))) ? reply(action, request) : this->failure(action, request, NoSuchChannel);
    if (action == str("park"))
        return park(request, from);
    if (action == str("kick") || action == str("mute"))
        return conferenceMember(action, request);
    if (action == str("switch_device"))
        return switchDevice(request);
    if (action.startsWith(str("cmd_record_")))
        return record(action, request);
    if (action == str("add_into_call"))
        return addIntoCall(request, failure);
    if (action == str("start_conf"))
        return startConf(request, from, failure);
    if (action == str("cancel_async_req"))
        return cancelRequest(request);
    return blockCallerId(request, from);
}

QList<QJsonObject> CallEngine::TakeEvents()
{
    queueHintEvents();
    QList<QJsonObject> events;
    events.swap(m_events);
    return events;
}

void CallEngine::queueHintEvents()
{
    // 1 in use, 8 ringing (an incoming channel that rings), 9 both.
    QMap<QString, int> now;
    for (const auto &channel : m_channels) {
        const QString extension = !channel->owner.isEmpty() ? channel->owner
                                                            : (channel->pbxUser ? channel->number : QString());
        if (extension.isEmpty() || !m_company->IsExtension(extension))
            continue;
        now[extension] |= channel->incoming && channel->state == kRinging ? 8 : 1;
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_hints.value(it.key(), -1) != it.value())
            emitEvent("extension_hint", {{str("extension"), it.key()}, {str("hint"), it.value()}});
    }
    for (auto it = m_hints.cbegin(); it != m_hints.cend(); ++it) {
        if (!now.contains(it.key()))
            emitEvent("extension_hint", {{str("extension"), it.key()}, {str("hint"), idleHint(it.key())}});
    }
    m_hints = now;
}

int CallEngine::idleHint(const QString &extension) const
{
    if (m_followRegistrations && !m_registered.contains(extension))
        return 4;
    return m_company->Hint(extension);
}

int CallEngine::HintOf(const QString &extension) const
{
    return m_hints.value(extension, idleHint(extension));
}

bool CallEngine::SipRegistration(const QString &extension, bool registered)
{
    if (!m_company->IsExtension(extension))
        return false;
    const int before = idleHint(extension);
    if (registered)
        m_registered.insert(extension);
    else
        m_registered.remove(extension);
    // An extension with calls keeps the state of its calls until they end.
    if (!m_hints.contains(extension) && idleHint(extension) != before)
        emitEvent("extension_hint", {{str("extension"), extension}, {str("hint"), idleHint(extension)}});
    return true;
}

QJsonObject CallEngine::LiveHints() const
{
    QJsonObject hints;
    if (m_followRegistrations) {
        for (const QString &extension : m_company->Extensions())
            hints.insert(extension, idleHint(extension));
    }
    for (auto it = m_hints.cbegin(); it != m_hints.cend(); ++it)
        hints.insert(it.key(), it.value());
    return hints;
}

const Channel *CallEngine::sipCarried(const QJsonObject &request) const
{
    const Channel *channel = find(text(request.value(str("call_id"))));
    return channel && channel->sipCarried ? channel : nullptr;
}

// ---------------------------------------------------------------------------
// Commands

QJsonObject CallEngine::call(const QJsonObject &request, const Requester &from, const Failure *failure)
{
    const QString action = str("call");
    const QString number = text(request.value(str("number"))).trimmed();
    if (number.isEmpty())
        return this->failure(action, request, NoNumber);

    Request &pending = newRequest(kCallRequest, number, request.value(str("user_data")).toObject());
    report(pending, kRequestCalling);
    if (failure) {
        report(pending, kRequestFailed, failure->stateText);
        return reply(action, request);
    }

    // The user's device rings first: the desk phone (or the softphone) on
    // the extension, or a call-back number.
    const QString callback = text(request.value(str("from_number"))).trimmed();
    const int device = callback.isEmpty() ? Company::ToInt(request.value(str("device")), kDeskPhone) : kCallbackDevice;
    Channel &own = newOwnLeg(from.extension, device < 0 ? kDeskPhone : device, callback, QString());
    own.incoming = false;
    own.state = kRinging;
    own.connectedNum = number;
    own.connectedName = nameOf(number);
    own.dial = number;
    own.request = pending.id;
    emitCall("event_call_started", own);
    if (m_autoAnswer)
        dialFrom(own);
    return reply(action, request);
}

QJsonObject CallEngine::hangup(const QJsonObject &request)
{
    const QString uid = text(request.value(str("call_id")));
    if (!find(uid))
        return failure(str("hangup"), request, NoSuchChannel);
    endChannel(uid, QString());
    return reply(str("hangup"), request);
}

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
    Channel *leaving = find(channel->peer);
    if (channel->owner == from.extension && !channel->owner.isEmpty() && leaving) {
        mover = leaving;
        leaving = channel;
    }
    if (leaving) {
        leaving->peer.clear();
        mover->peer.clear();
        finish(leaving->uid);
    }

    Channel &target = ring(number, *mover, from.extension);
    if (number == from.extension) {
        target.owner = from.extension;
        target.device = kDeskPhone;
    }
    emitCall("event_call_updated", *mover);
    emitCall("event_call_started", target);
    return reply(action, request);
}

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
        if (!party || !own->held.isEmpty())
            return failure(action, request, NoSuchChannel);
        // The party waits on hold while the user consults the number.
        own->held = party->uid;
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
        if (consulted) {
            held->peer = consulted->uid;
            consulted->peer = held->uid;
            held->connectedNum = consulted->number;
            held->connectedName = consulted->name;
            held->state = consulted->state == kTalking ? kTalking : kRingingOut;
            consulted->connectedNum = held->number;
            consulted->connectedName = held->name;
        } else {
            held->peer.clear();
        }
        finish(own->uid);
        emitCall("event_call_updated", *held);
        if (consulted)
            emitCall("event_call_updated", *consulted);
        return reply(action, request);
    }

    // Cancelled: the consultation ends, the user is back with the held party.
    if (consulted) {
        consulted->peer.clear();
        finish(consulted->uid);
    }
    own = find(text(request.value(str("call_id"))));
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
    const QList<Company::ParkingLot> lots = m_company->ParkingLots();
    const Company::ParkingLot *lot = nullptr;
    for (const Company::ParkingLot &candidate : lots) {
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
    for (int number = lot->start; number <= lot->end && slot.isEmpty(); ++number) {
        if (!m_parked.contains(QString::number(number)))
            slot = QString::number(number);
    }
    if (slot.isEmpty())
        return failure(action, request, ParkingLotFull);

    const QJsonObject parked{{str("uid"), party->uid},          {str("slot"), slot},
                             {str("parker_num"), from.extension}, {str("parker_name"), nameOf(from.extension)},
                             {str("parkee_num"), party->number},  {str("parkee_name"), party->name}};
    m_parked.insert(slot, ParkedCall{slot, parked});
    party->parkedSlot = slot;
    party->peer.clear();
    party->connectedNum = slot;
    party->connectedName.clear();
    own->peer.clear();
    emitEvent("event_parked_call", parked);
    finish(own->uid);
    emitCall("event_call_updated", *party);
    return reply(action, request);
}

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
        if (member && member->sipCarried && !member->sipDialog.isEmpty() && m_sipEnder &&
            m_sipEnder(member->sipDialog))
            return reply(action, request);
        endChannel(participant, QString());
    } else {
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

QJsonObject CallEngine::switchDevice(const QJsonObject &request)
{
    const QString action = str("switch_device");
    Channel *own = find(text(request.value(str("call_id"))));
    if (!own || own->owner.isEmpty())
        return failure(action, request, NoSuchChannel);
    // The other device rings; it takes the call over once it answers.
    const int device = own->device == kSoftphone ? kDeskPhone : kSoftphone;
    const QString replaced = own->uid;
    Channel &other = newOwnLeg(own->owner, device, QString(), own->cdrUid);
    own = find(replaced);
    other.incoming = own->incoming;
    other.state = kRinging;
    other.connectedNum = own->connectedNum;
    other.connectedName = own->connectedName;
    other.replaces = replaced;
    emitCall("event_call_started", other);
    return reply(action, request);
}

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
        Channel *party = find(own->peer);
        joinConference(*own, *conf, "event_call_updated");
        if (party)
            joinConference(*party, *conf, "event_call_updated");
    }
    // The parties of the user's other calls come in; the user's legs of those calls end.
    for (const QJsonValue &value : request.value(str("calls")).toArray()) {
        Channel *other = find(text(value));
        if (!other || other->uid == ownUid)
            continue;
        Channel *party = find(other->peer);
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
        invite(text(value), *conf, userData, first && failure ? failure->stateText : QString(), requester);
        first = false;
    }
    return reply(action, request);
}

QJsonObject CallEngine::startConf(const QJsonObject &request, const Requester &from, const Failure *failure)
{
    const QString action = str("start_conf");
    const QString room = text(request.value(str("number"))).trimmed();
    Conference *conf = nullptr;
    if (!room.isEmpty()) {
        conf = conferenceByNumber(room);
        if (!conf) {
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
        conf = join.isEmpty() ? &startConference(QString(), kDynamicConferenceName, true) : conference(join);
    }
    if (!conf)
        return this->failure(action, request, NoSuchRoom);
    const QString confUid = conf->uid;

    // The user's device, when named, rings and joins once it answers.
    const QString callback = text(request.value(str("from_number"))).trimmed();
    if (!callback.isEmpty() || request.contains(str("device"))) {
        const int device = callback.isEmpty() ? Company::ToInt(request.value(str("device")), kDeskPhone) : kCallbackDevice;
        Channel &own = newOwnLeg(from.extension, device < 0 ? kDeskPhone : device, callback, QString());
        own.incoming = false;
        own.state = kRinging;
        own.connectedNum = conf->number;
        own.connectedName = conf->name;
        own.joinConf = confUid;
        emitCall("event_call_started", own);
        if (m_autoAnswer) {
            QString ignored;
            Answer(own.uid, &ignored);
        }
    }
    conf = conference(confUid);
    bool first = true;
    for (const QJsonValue &value : request.value(str("numbers")).toArray()) {
        const QString number = text(value);
        if (number == from.extension || !conf)
            continue;
        invite(number, *conf, QJsonObject(), first && failure ? failure->stateText : QString(), from.extension);
        first = false;
    }
    return reply(action, request);
}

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
    for (const auto &channel : m_channels) {
        if (channel->request == id && channel->state != kTalking)
            ringing.append(channel->uid);
    }
    for (const QString &uid : qAsConst(ringing)) {
        if (find(uid))
            endChannel(uid, QString());
    }
    it = m_requests.find(id);
    if (it != m_requests.end() && it->state < kRequestDone)
        report(*it, kRequestDone);
    return reply(action, request);
}

QJsonObject CallEngine::blockCallerId(const QJsonObject &request, const Requester &from)
{
    const QString action = str("cmd_block_callerid");
    const int block = Company::ToInt(request.value(str("block")), -1);
    if (block < 0 || block > 2)
        return failure(action, request, InvalidValue);
    BlockState &state = m_blocked[from.extension];
    auto announce = [&](const char *event, bool on) {
        emitEvent(event, {{str("extension"), from.extension}, {str("status"), on ? str("on") : str("off")}});
    };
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
    const BlockState state = m_blocked.value(extension);
    return {{str("block"), state.block ? 1 : 0}, {str("next"), state.next ? 1 : 0}};
}

// ---------------------------------------------------------------------------
// Far ends

bool CallEngine::IncomingCall(const QJsonObject &command, QJsonObject *answer, QString *error)
{
    const QString from = text(command.value(str("from"))).trimmed();
    const QString to = text(command.value(str("to"))).trimmed();
    if (from.isEmpty()) {
        *error = str("incoming_call needs \"from\"");
        return false;
    }
    if (!m_company->IsExtension(to)) {
        *error = QStringLiteral("\"%1\" is not a directory extension").arg(to);
        return false;
    }
    const QString name = command.contains(str("name")) ? text(command.value(str("name"))) : nameOf(from);
    const QString did = text(command.value(str("did")));

    Channel &caller = newChannel(from, name, QString());
    caller.incoming = false;
    caller.state = kRingingOut;
    caller.connectedNum = to;
    caller.connectedName = nameOf(to);
    if (caller.pbxUser) {
        caller.owner = from;
        caller.device = kDeskPhone;
    } else {
        caller.inboundTrunk = true;
        caller.did = did;
        caller.didCalled = did;
    }
    const QString callerUid = caller.uid;
    const QString cdrUid = caller.cdrUid;
    Channel &own = newChannel(to, nameOf(to), cdrUid);
    own.owner = to;
    own.device = kDeskPhone;
    own.incoming = true;
    own.state = kRinging;
    own.connectedNum = from;
    own.connectedName = name;
    own.didCalled = did;
    own.extra = command.value(str("fields")).toObject();
    own.peer = callerUid;
    find(callerUid)->peer = own.uid;

    emitCall("event_call_started", *find(callerUid));
    emitCall("event_call_started", own);
    *answer = {{str("uid"), own.uid}, {str("caller"), callerUid}};
    return true;
}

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
        if (!conf) {
            endChannel(uid, QString());
            return true;
        }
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
            old->peer.clear();
            if (party) {
                party->peer = uid;
                channel->peer = party->uid;
            }
            finish(old->uid);
            channel = find(uid);
        }
        channel->state = kTalking;
        emitCall("event_call_connected", *channel);
        return true;
    }

    channel->state = kTalking;
    emitCall("event_call_connected", *channel);
    Channel *party = find(channel->peer);
    if (party && party->state != kTalking) {
        party->state = kTalking;
        emitCall("event_call_connected", *party);
    }
    answerRequests(*channel, party);
    return true;
}

bool CallEngine::Hangup(const QString &uid, bool answeredElsewhere, const QString &stateText, QString *error)
{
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
    if (action.isEmpty() || (errorCode == 0 && stateText.isEmpty())) {
        *error = str("fail_next needs \"action\" and \"error_code\" or \"state_text\"");
        return false;
    }
    if (errorCode == 0 && !kAsync.contains(action)) {
        *error = QStringLiteral("\"%1\" has no asynchronous part to fail; give \"error_code\"").arg(action);
        return false;
    }
    m_failures[action].append(Failure{errorCode, message, stateText});
    return true;
}

bool CallEngine::TakeReplyFailure(const QString &action, const QJsonObject &request, QJsonObject *reply)
{
    const auto it = m_failures.find(action);
    if (it == m_failures.end() || it->isEmpty() || it->first().errorCode == 0)
        return false;
    const Failure failure = it->takeFirst();
    *reply = this->reply(action, request);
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
    bool room = conferenceByNumber(to) != nullptr;
    for (const QJsonValue &value : m_company->Rooms()) {
        if (text(value.toObject().value(str("number"))) == to) {
            room = true;
            roomName = text(value.toObject().value(str("name")));
        }
    }
    if (room && m_company->IsExtension(from) && !m_company->IsExtension(to)) {
        if (!sipParties(sipCallId).isEmpty()) {
            *error = QStringLiteral("the call %1 is known").arg(sipCallId);
            return false;
        }
        Channel &caller = newOwnLeg(from, kSoftphone, QString(), QString());
        caller.sipCarried = true;
        caller.sipCallId = sipCallId;
        caller.sipCseq = cseq;
        caller.sipRoom = to;
        caller.connectedNum = to;
        caller.connectedName = roomName;
        caller.state = kRingingOut;
        emitCall("event_call_started", caller);
        return true;
    }
    if (!m_company->IsExtension(from) || !m_company->IsExtension(to)) {
        *error = QStringLiteral("%1 -> %2: not two directory users").arg(from, to);
        return false;
    }
    if (sipCallId.isEmpty() || calleeUid.isEmpty() || find(calleeUid)) {
        *error = QStringLiteral("no call id, or the channel %1 exists").arg(calleeUid);
        return false;
    }
    if (!sipParties(sipCallId).isEmpty()) {
        *error = QStringLiteral("the call %1 is known").arg(sipCallId);
        return false;
    }
    // The caller's channel, as for a call of the user's own device.
    Channel &caller = newOwnLeg(from, kSoftphone, QString(), QString());
    caller.sipCarried = true;
    caller.sipCallId = sipCallId;
    caller.sipCseq = cseq;
    const QString callerUid = caller.uid;
    const QString cdrUid = caller.cdrUid;
    const bool hidden = hidesCallerId(from);
    // The callee's, with the uid its INVITE carries.
    Channel &callee = ring(to, *find(callerUid), from);
    callee.uid = calleeUid;
    callee.owner = to;
    callee.device = kSoftphone;
    callee.sipCarried = true;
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
        if (!party->sipRoom.isEmpty() && party->ctype != 2) {
            // The room answered: the caller is in its conference.
            Conference *conf = conferenceByNumber(party->sipRoom);
            if (!conf) {
                QString name = party->connectedName;
                conf = &startConference(party->sipRoom, name, false);
            }
            joinConference(*party, *conf, "event_call_connected");
            continue;
        }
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
    for (QList<Channel *> left = sipParties(sipCallId); !left.isEmpty(); left = sipParties(sipCallId))
        finish(left.constLast()->uid);
    return true;
}

QList<Channel *> CallEngine::sipParties(const QString &sipCallId) const
{
    QList<Channel *> parties;
    for (const auto &channel : m_channels) {
        if (channel->sipCarried && channel->sipCallId == sipCallId)
            parties.append(channel.get());
    }
    return parties;
}

// ---------------------------------------------------------------------------
// Channels

Channel *CallEngine::find(const QString &uid)
{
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
    return const_cast<CallEngine *>(this)->find(uid);
}

Channel &CallEngine::newChannel(const QString &number, const QString &name, const QString &cdrUid)
{
    auto channel = std::make_unique<Channel>();
    channel->time = now();
    // Ids in the form the PBX gives them: "<start>.<sequence>".
    channel->uid = QStringLiteral("%1.%2").arg(channel->time).arg(m_nextChannel++);
    channel->sipCallId = QUuid::createUuid().toString(QUuid::Id128) + str("@127.0.0.1");
    channel->cdrUid = cdrUid.isEmpty() ? newUuid() : cdrUid;
    channel->number = number;
    channel->name = name;
    channel->pbxUser = m_company->IsExtension(number);
    m_channels.push_back(std::move(channel));
    return *m_channels.back();
}

Channel &CallEngine::newOwnLeg(const QString &extension, int device, const QString &callbackNumber,
                               const QString &cdrUid)
{
    Channel &own = newChannel(callbackNumber.isEmpty() ? extension : callbackNumber, nameOf(extension), cdrUid);
    own.owner = extension;
    own.device = device;
    if (!callbackNumber.isEmpty()) {
        // A call-back number is an outside phone the PBX calls over a trunk.
        own.pbxUser = false;
        own.callOriginator = extension;
    }
    return own;
}

void CallEngine::emitEvent(const char *event, QJsonObject keys)
{
    keys.insert(str("type"), str("event"));
    keys.insert(str("event"), str(event));
    m_events.append(keys);
}

void CallEngine::emitCall(const char *event, const Channel &channel, int answeredElsewhere)
{
    QJsonObject keys = channel.Record();
    if (answeredElsewhere >= 0)
        keys.insert(str("answered-elsewhere"), answeredElsewhere);
    emitEvent(event, keys);
}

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

void CallEngine::dialFrom(Channel &own)
{
    const QString ownUid = own.uid;
    const QString number = own.dial;
    own.dial.clear();
    own.state = kRingingOut;
    emitCall("event_call_updated", own);

    // A parking slot in use: the parked call is picked up.
    const auto parked = m_parked.find(number);
    if (parked != m_parked.end()) {
        const QJsonObject record = parked->record;
        m_parked.erase(parked);
        emitEvent("event_unparked_call", record);
        Channel *party = find(text(record.value(str("uid"))));
        Channel *picker = find(ownUid);
        if (party) {
            party->parkedSlot.clear();
            party->peer = ownUid;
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
    Channel &callee = ring(number, own, own.owner);
    callee.connectedNum = hidden ? kAnonymous : own.owner;
    callee.connectedName = hidden ? kAnonymous : own.name;
    callee.request = own.request;
    emitCall("event_call_started", callee);
}

void CallEngine::answerRequests(const Channel &a, const Channel *b)
{
    for (const QString &id : {a.request, b ? b->request : QString()}) {
        auto request = m_requests.find(id);
        if (!id.isEmpty() && request != m_requests.end() && request->type == kCallRequest
            && request->state < kRequestDone)
            report(*request, kRequestDone);
    }
}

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
    Conference *conf = channel->ctype == 2 ? conference(channel->confId) : nullptr;
    if (!answeredElsewhere && !conf) {
        Channel *party = find(channel->peer);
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

    for (const QString &id : qAsConst(ending)) {
        Channel *leaving = find(id);
        if (!leaving)
            continue;
        auto request = m_requests.find(leaving->request);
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
        if (find(id))
            finish(id, answeredElsewhere && id == uid ? 1 : 0);
    }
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

void CallEngine::finish(QString uid, int answeredElsewhere)
{
    const Channel *channel = find(uid);
    if (!channel)
        return;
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

Conference *CallEngine::conferenceByNumber(const QString &number)
{
    for (const auto &conf : m_conferences) {
        if (conf->number == number)
            return conf.get();
    }
    return nullptr;
}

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

void CallEngine::invite(const QString &number, Conference &conf, const QJsonObject &userData, const QString &failure,
                        const QString &requester)
{
    Request &request = newRequest(kInviteRequest, number, userData);
    request.confNumber = conf.number;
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
    Request request;
    request.id = newUuid();
    request.type = type;
    request.number = number;
    request.userData = userData;
    return *m_requests.insert(request.id, request);
}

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

// ---------------------------------------------------------------------------

QJsonObject CallEngine::Snapshot() const
{
    QJsonArray calls;
    for (const auto &channel : m_channels)
        calls.append(channel->Record());
    QJsonArray conferences;
    for (const auto &conf : m_conferences) {
        QJsonArray participants;
        for (const QString &member : conf->members) {
            const Channel *channel = find(member);
            participants.append(QJsonObject{{str("uid"), member},
                                            {str("cid"), channel ? channel->number : QString()},
                                            {str("cid_name"), channel ? channel->name : QString()},
                                            {str("muted"), conf->muted.contains(member) ? 1 : 0}});
        }
        conferences.append(QJsonObject{{str("uid"), conf->uid},
                                       {str("number"), conf->number},
                                       {str("dynamic_conf"), conf->dynamic ? 1 : 0},
                                       {str("name"), conf->name},
                                       {str("participants"), participants}});
    }
    QJsonArray parked;
    for (const ParkedCall &call : m_parked)
        parked.append(call.record);
    return {{str("calls"), calls}, {str("conferences"), conferences}, {str("parked_calls"), parked}};
}

QJsonObject CallEngine::reply(const QString &action, const QJsonObject &request) const
{
    QJsonObject answer{{str("type"), str("response")}, {str("action"), action}, {str("success"), 1}};
    if (request.contains(str("actionid")))
        answer.insert(str("actionid"), request.value(str("actionid")));
    return answer;
}

QJsonObject CallEngine::failure(const QString &action, const QJsonObject &request, int code) const
{
    QJsonObject answer = reply(action, request);
    answer.insert(str("success"), 0);
    answer.insert(str("error_code"), code);
    answer.insert(str("message"), errorMessage(code));
    return answer;
}

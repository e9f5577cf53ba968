// The call engine: its command dispatch, the extension states, the snapshot of the calls and the replies.

#include "tools/pbxsim/callengine.h"

#include "tools/pbxsim/callengine_shared.h"
#include "tools/pbxsim/company.h"

// Qt
#include <QSet>

using namespace callengine;

namespace {

// failure() puts this text beside the numeric code. A code without a case still gets the general
// text at the end, so a reply is never left without a message.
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

} // namespace

// The company is held as a plain pointer and used unchecked for the extension states, so it must
// be non-null and outlive the engine.
CallEngine::CallEngine(const Company *company)
    : m_company(company)
{
}

bool CallEngine::Handles(const QString &action)
{
    // Built once, on the first call. Handle relies on this set: an action added here without its
    // own branch there ends up in blockCallerId.
    static const QSet<QString> kActions{
        str("call"),           str("hangup"),           str("transfer"),         str("atxfer"),
        str("atxfer_complete"), str("atxfer_cancel"),   str("cmd_play_dtmf"),    str("park"),
        str("kick"),           str("mute"),             str("switch_device"),    str("cmd_record_start"),
        str("cmd_record_stop"), str("cmd_record_pause"), str("cmd_record_resume"), str("add_into_call"),
        str("start_conf"),     str("cancel_async_req"), str("cmd_block_callerid")};
    return kActions.contains(action);
}

// Expects an action that Handles accepts. The result is just the reply; events queued on the way
// stay in m_events until TakeEvents.
QJsonObject CallEngine::Handle(const QString &action, const QJsonObject &request, const Requester &from)
{
    // A failure code queued for the request's asynchronous part.
    Failure asyncFailure;
    // This local hides the member function of the same name, which is why the refusals below are
    // written this->failure. It points into this stack frame, so it must not be kept beyond the
    // call.
    const Failure *failure = nullptr;
    QList<Failure> &queued = m_failures[action];
    // Only the head of the list is looked at. An entry with a non-zero code is meant for the reply
    // and stays queued for TakeReplyFailure, and it holds back the entries behind it.
    if (!queued.isEmpty() && queued.first().errorCode == 0) {
        asyncFailure = queued.takeFirst();
        failure = &asyncFailure;
    }

    if (action == str("call"))
        return call(request, from, failure);
    // A call the SIP server carries: its media do not pass here, the PBX cannot move it.
    static const QSet<QString> kMoves{str("transfer"), str("atxfer"), str("park"), str("switch_device"),
                                      str("add_into_call")};
    // Checked before the dispatch, so the branches for these actions never start with a
    // SIP-carried channel as their call_id.
    if (kMoves.contains(action) && sipCarried(request))
        return this->failure(action, request, SipCarried);
    if (action == str("hangup")) {
        // A call the SIP server carries: it refuses the call while it rings,
        // or ends the answered one; its report then ends the channels.
        if (const Channel *sip = sipCarried(request)) {
            // Each arm is one whole && chain: the callback is tested before it is called, because
            // calling an empty std::function throws. An answered call also needs the dialog name.
            const bool asked = sip->state != kTalking
                                   ? m_sipRefuser && m_sipRefuser(sip->sipCallId, sip->sipCseq)
                                   : !sip->sipDialog.isEmpty() && m_sipEnder && m_sipEnder(sip->sipDialog);
            // Success here means the SIP server took the request; the channels still exist. When
            // it could not be asked, the ordinary hangup below ends them instead.
            if (asked)
                return reply(action, request);
        }
        return hangup(request);
    }
    if (action == str("transfer"))
        return transfer(request, from);
    if (action == str("atxfer") || action == str("atxfer_complete") || action == str("atxfer_cancel"))
        return atxfer(action, request);
    // The digit is not looked at and no event is queued; an existing channel is enough for
    // success.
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
    // Everything not matched above arrives here, which for the actions of Handles leaves
    // cmd_block_callerid.
    return blockCallerId(request, from);
}

QList<QJsonObject> CallEngine::TakeEvents()
{
    // Must run before the swap, or the state changes would wait for the next call. States are
    // compared once per batch, so a call that starts and ends between two calls of TakeEvents
    // announces none.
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
        // The owner wins over the number, so a leg on a call-back number counts for the user it
        // belongs to. Without an owner, the number counts only for a PBX user.
        const QString extension = !channel->owner.isEmpty() ? channel->owner
                                                            : (channel->pbxUser ? channel->number : QString());
        if (extension.isEmpty() || !m_company->IsExtension(extension))
            continue;
        // A missing entry starts at 0 and the bits add up: a talking channel gives 1, a second one
        // that rings in gives 1 | 8 = 9, and two talking channels stay at 1.
        now[extension] |= channel->incoming && channel->state == kRinging ? 8 : 1;
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // The default -1 matches no state, so an extension that just got its first channel is
        // always announced.
        if (m_hints.value(it.key(), -1) != it.value())
            emitEvent("extension_hint", {{str("extension"), it.key()}, {str("hint"), it.value()}});
    }
    for (auto it = m_hints.cbegin(); it != m_hints.cend(); ++it) {
        if (!now.contains(it.key()))
            emitEvent("extension_hint", {{str("extension"), it.key()}, {str("hint"), idleHint(it.key())}});
    }
    // Replaced last, since both loops compare against the previous states.
    m_hints = now;
}

int CallEngine::idleHint(const QString &extension) const
{
    // The registrations are recorded even while they are not followed, so phones registered
    // earlier count as soon as following begins.
    if (m_followRegistrations && !m_registered.contains(extension))
        return 4;
    return m_company->Hint(extension);
}

int CallEngine::HintOf(const QString &extension) const
{
    // m_hints is renewed in TakeEvents, so for calls this is the state last announced, not one
    // still waiting to be sent.
    return m_hints.value(extension, idleHint(extension));
}

bool CallEngine::SipRegistration(const QString &extension, bool registered)
{
    if (!m_company->IsExtension(extension))
        return false;
    // Taken before the set changes, to tell a real change from a repeat. With registrations
    // followed and a company state of 0, the first registration goes from 4 to 0 and is announced;
    // a second leaves 0 and is silent.
    const int before = idleHint(extension);
    if (registered)
        m_registered.insert(extension);
    else
        m_registered.remove(extension);
    // An extension with calls keeps the state of its calls until they end.
    if (!m_hints.contains(extension) && idleHint(extension) != before)
        emitEvent("extension_hint", {{str("extension"), extension}, {str("hint"), idleHint(extension)}});
    // True means the extension is known, even if nothing changed.
    return true;
}

QJsonObject CallEngine::LiveHints() const
{
    QJsonObject hints;
    if (m_followRegistrations) {
        for (const QString &extension : m_company->Extensions())
            hints.insert(extension, idleHint(extension));
    }
    // Runs second so that the state from calls replaces the idle state inserted above.
    for (auto it = m_hints.cbegin(); it != m_hints.cend(); ++it)
        hints.insert(it.key(), it.value());
    return hints;
}

const Channel *CallEngine::sipCarried(const QJsonObject &request) const
{
    const Channel *channel = find(text(request.value(str("call_id"))));
    // Null covers both an unknown channel and one the SIP server does not carry. The engine owns
    // the channel, so the pointer is good only until that channel ends.
    return channel && channel->sipCarried ? channel : nullptr;
}

// ---------------------------------------------------------------------------
// Snapshot and replies

QJsonObject CallEngine::Snapshot() const
{
    QJsonArray calls;
    for (const auto &channel : m_channels)
        calls.append(channel->Record());
    QJsonArray conferences;
    for (const auto &conf : m_conferences) {
        QJsonArray participants;
        for (const QString &member : conf->members) {
            // A member whose channel is not found is still listed, with empty number and name.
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
    // The map sorts by slot as text, so slot "10" comes before slot "9".
    QJsonArray parked;
    for (const ParkedCall &call : m_parked)
        parked.append(call.record);
    return {{str("calls"), calls}, {str("conferences"), conferences}, {str("parked_calls"), parked}};
}

QJsonObject CallEngine::reply(const QString &action, const QJsonObject &request) const
{
    QJsonObject answer{{str("type"), str("response")}, {str("action"), action}, {str("success"), 1}};
    // Echoed unchanged, whatever its JSON type, and left out when the request had none.
    if (request.contains(str("actionid")))
        answer.insert(str("actionid"), request.value(str("actionid")));
    return answer;
}

QJsonObject CallEngine::failure(const QString &action, const QJsonObject &request, int code) const
{
    // Starting from the success reply keeps the actionid; the insert below then overwrites success
    // 1 with 0.
    QJsonObject answer = reply(action, request);
    answer.insert(str("success"), 0);
    answer.insert(str("error_code"), code);
    answer.insert(str("message"), errorMessage(code));
    return answer;
}

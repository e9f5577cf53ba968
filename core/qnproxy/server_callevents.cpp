// The call and conference events of the session: PBX call records, the
// user's own legs handed to the phone, the supervisor's call lists and
// agents, conference records and their participants, and the snapshot of
// calls, conferences and parked calls the PBX sends at login.

#include "core/qnproxy/server.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/phone/call.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnpapi.h"

namespace {

QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

int number(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key), 0).toInt();
}

/// A list of the snapshot as json_parse's map would give it.
QVariantList ListAt(const QJsonObject &object, QLatin1String key)
{
    return json_variant(object.value(key)).toList();
}

Agent *AgentById(const QString &agentId)
{
    if (agentId.isEmpty() || !g_CallCenterManager)
        return nullptr;
    return g_CallCenterManager->FindAgent(agentId);
}

Agent *AgentLoggedInOn(const QString &extension)
{
    return g_CallCenterManager ? g_CallCenterManager->findAgentByLoggedExt(extension) : nullptr;
}

void RefreshAgentCall(Server &server, Agent *agent)
{
    if (agent)
        emit server.agentCallChanged(agent);
}

/// Applies a later event to a known channel: the record, the phone's Call and,
/// for the supervisor, the agent it belongs to and the trunk call lists.
void ApplyCallUpdate(Server &server, AstCall *call, const QVariantMap &event, bool refreshAgentsView)
{
    const bool wasDynamicAgent = call->dynamicAgent;
    call->updateCall(event);
    if (call->own && gPhone)
        gPhone->updateDevCall(call);

    if (!IsSupervisorEdition())
        return;
    if (!wasDynamicAgent && call->dynamicAgent) {
        if (Agent *agent = AgentLoggedInOn(call->number)) {
            agent->addCall(call);
            if (refreshAgentsView)
                RefreshAgentCall(server, agent);
        }
    } else if (Agent *agent = AgentById(call->agentId)) {
        if (refreshAgentsView)
            RefreshAgentCall(server, agent);
    }
    emit server.pbxCallUpdated(call);
}

/// Takes a call out of the agent it is attached to and out of the trunk call lists.
void DetachCall(Server &server, AstCall *call, bool refreshAgentsView)
{
    if (Agent *agent = AgentById(call->agentId)) {
        agent->removeCall(call);
        if (refreshAgentsView && IsSupervisorEdition())
            RefreshAgentCall(server, agent);
    }
    emit server.pbxCallRemoved(call);
}

} // namespace

bool Server::processCallEvent(const QVariantMap &event, const QString &name)
{
    const QString uid = text(event, "uid");

    if (name == QLatin1String("event_call_started")) {
        createAstCall(event, true);
        return true;
    }

    if (name == QLatin1String("event_call_updated") || name == QLatin1String("event_call_connected")) {
        if (AstCall *call = FindCall(uid))
            ApplyCallUpdate(*this, call, event, true);
        return true;
    }

    if (name == QLatin1String("event_call_record_status")) {
        AstCall *call = FindCall(uid);
        if (!call)
            return true;
        const auto state = static_cast<qnpapi::RecordingState>(number(event, "state"));
        call->callRecord = state;
        Call *phoneCall = gPhone ? gPhone->callMap().value(call->callUid, nullptr) : nullptr;
        if (phoneCall) {
            emit phoneCall->recordingStateChanged(state);
            if (g_CallEventHandler)
                g_CallEventHandler->onCallRecordStateChange(state);
        }
        return true;
    }

    if (name == QLatin1String("event_call_finished")) {
        AstCall *call = FindCall(uid);
        if (!call)
            return true;
        DetachCall(*this, call, true);
        m_calls.remove(uid);
        if (number(event, "answered-elsewhere") != 0 && gPhone) {
            for (Call *phoneCall : gPhone->callList()) {
                if (phoneCall->getAstUid() == uid) {
                    phoneCall->answeredElsewhere = true;
                    break;
                }
            }
        }
        // The destructor detaches an own leg from the phone, which may end the Call.
        delete call;
        return true;
    }

    if (name == QLatin1String("event_conf_started")) {
        createAstConf(event);
        emit conferencesChanged();
        return true;
    }

    if (name == QLatin1String("event_conf_finished")) {
        if (AstConf *conf = findAstConfByUid(uid)) {
            if (conf->dynamic) {
                m_dynamicConferences.remove(uid);
                delete conf;
            } else {
                conf->setID(QString());
            }
        }
        emit conferencesChanged();
        return true;
    }

    if (name == QLatin1String("event_conf_join")) {
        if (AstConf *conf = findAstConfByUid(uid)) {
            const QString num = text(event, "num");
            const QString callerName = text(event, "name");
            conf->bridgeEnter(text(event, "participant_uid"), num, callerName);
            if (g_CallEventHandler)
                g_CallEventHandler->onConferenceJoined(conf, num, callerName);
        }
        emit conferencesChanged();
        return true;
    }

    if (name == QLatin1String("event_conf_leave")) {
        if (AstConf *conf = findAstConfByUid(uid))
            conf->bridgeLeave(text(event, "participant_uid"));
        emit conferencesChanged();
        return true;
    }

    if (name == QLatin1String("event_conf_talking")) {
        if (AstConf *conf = findAstConfByUid(uid)) {
            const bool talking = text(event, "talking").compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
            emit conf->talkStatus(text(event, "participant_uid"), talking);
        }
        return true;
    }

    if (name == QLatin1String("event_conf_mute")) {
        if (AstConf *conf = findAstConfByUid(uid))
            conf->bridgeMute(text(event, "participant_uid"), number(event, "mute") == 1);
        return true;
    }

    return false;
}

AstCall *Server::createAstCall(const QVariantMap &event, bool refreshAgentsView)
{
    const QString uid = text(event, "uid");

    // A channel the session already knows (a repeated start, or a snapshot
    // entry after its start event) is updated in place: replacing it would
    // leave the old record, and its leg in the phone and the agents, behind.
    if (AstCall *known = FindCall(uid)) {
        ApplyCallUpdate(*this, known, event, refreshAgentsView);
        return known;
    }

    auto *call = new AstCall(event);
    m_calls.insert(uid, call);
    if (call->own && gPhone)
        gPhone->newDevCall(call);

    if (IsSupervisorEdition()) {
        if (Agent *agent = AgentLoggedInOn(call->number)) {
            agent->addCall(call);
            if (refreshAgentsView)
                RefreshAgentCall(*this, agent);
        }
        emit pbxCallAdded(call);
    }
    return call;
}

AstConf *Server::createAstConf(const QVariantMap &event)
{
    const QString uid = text(event, "uid");
    const QString confNumber = text(event, "number");

    if (number(event, "dynamic_conf") != 0) {
        // A conference the session already holds keeps its record (which
        // call windows may follow); it only starts again without participants.
        if (AstConf *known = m_dynamicConferences.value(uid, nullptr)) {
            known->number = confNumber;
            known->setID(uid);
            return known;
        }
        auto *conf = new AstConf(text(event, "name"), confNumber, true);
        conf->setID(uid);
        m_dynamicConferences.insert(uid, conf);
        return conf;
    }

    AstConf *room = m_conferences.value(confNumber, nullptr);
    if (room)
        room->setID(uid);
    return room;
}

void Server::loadRealTimeInfo(const QJsonObject &reply)
{
    // Read from the parsed snapshot; each element becomes a variant map for
    // the record builders the call and conference events use as well.
    const QVariantList conferences = ListAt(reply, QLatin1String("conferences"));
    for (const QVariant &item : conferences) {
        const QVariantMap element = item.toMap();
        AstConf *conf = createAstConf(element);
        if (!conf)
            continue;
        const QVariantList participants = element.value(QStringLiteral("participants")).toList();
        for (const QVariant &participantItem : participants) {
            const QVariantMap participant = participantItem.toMap();
            const QString participantUid = text(participant, "uid");
            conf->bridgeEnter(participantUid, text(participant, "cid"), text(participant, "cid_name"));
            if (number(participant, "muted") == 1)
                conf->bridgeMute(participantUid, true);
        }
    }
    emit conferencesChanged();

    const QVariantList calls = ListAt(reply, QLatin1String("calls"));
    for (const QVariant &item : calls)
        createAstCall(item.toMap(), false);

    const QVariantList parked = ListAt(reply, QLatin1String("parked_calls"));
    for (const QVariant &item : parked) {
        emit callParked(item.toMap());
    }
}

void Server::FreeCallsAndConferences(bool detach)
{
    const QList<AstCall *> calls = m_calls.values();
    m_calls.clear();
    for (AstCall *call : calls) {
        // Agents and the trunk lists must not keep pointers to deleted records.
        if (detach)
            DetachCall(*this, call, false);
        delete call;
    }

    QList<AstConf *> conferences = m_conferences.values();
    conferences.append(m_dynamicConferences.values());
    m_conferences.clear();
    m_dynamicConferences.clear();
    qDeleteAll(conferences);
}

// The call-centre events and the supervisor statistics.

#include "core/callcenter/callcentermanager.h"

#include "core/callcenter/callcenterclock.h"
#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"

namespace {

// A missing key gives an empty string, and Number below gives 0 for a missing or non-numeric
// value, so a handler cannot tell an absent field from an empty or zero one.
QString Text(const QVariantMap &event, const char *key)
{
    return event.value(QLatin1String(key)).toString();
}

int Number(const QVariantMap &event, const char *key)
{
    return event.value(QLatin1String(key), 0).toInt();
}

} // namespace

// Both call-centre roles get the agent and queue-status events; what ProcessAgentEvent does not
// claim goes on to ProcessSupervisorEvent, in the supervisor role only. The name is recorded
// before the role is checked.
void CallCenterManager::processEvent(const QVariantMap &event, const QString &name)
{
    if (g_bLeastFormsRecord)
        m_processedEvents.append(name);
    if (!isCallCenter())
        return;
    bool handled = false;
    ProcessAgentEvent(event, name, &handled);
    if (handled || !IsSupervisorEdition())
        return;
    ProcessSupervisorEvent(event, name);
}

// handled starts out true, so the early returns for an unknown agent or queue still count as
// handled and the event does not go on to the supervisor part; only an unmatched name sets it to
// false.
void CallCenterManager::ProcessAgentEvent(const QVariantMap &event, const QString &name, bool *handled)
{
    *handled = true;
    if (name == QLatin1String("event_agent_logged_in")) {
        Agent *agent = FindAgent(Text(event, "id"));
        if (!agent)
            return;
        const QString extension = Text(event, "ext");
        agent->agentLoggedIn(qnpapi::AgentLoginType(Number(event, "login_type")), extension);
        // One entry per agent: an earlier extension of the same agent goes.
        if (!extension.isEmpty())
            EnterExtension(agent, extension);
        if (agent->id == ownAgentId)
            emit ownAgentInfoChanged(false);
        emit agentChanged(agent->id);
        emit agentShown(agent);
        emit agentStatsUpdated(agent);
    } else if (name == QLatin1String("event_agent_logged_off")) {
        Agent *agent = FindAgent(Text(event, "id"));
        if (!agent)
            return;
        // Only the agent's own entry goes: the extension may meanwhile belong to another agent.
        DropExtensionEntriesOf(agent);
        agent->agentLoggedOff();
        if (agent->id == ownAgentId)
            emit ownAgentInfoChanged(false);
        emit agentChanged(agent->id);
        emit agentHidden(agent);
        emit agentStatsUpdated(agent);
    } else if (name == QLatin1String("event_agent_status")) {
        Agent *agent = FindAgent(Text(event, "id"));
        if (!agent)
            return;
        // Kept from before the update, so that a status event that leaves the pause state
        // unchanged does not refresh the own agent's strip.
        const bool wasPaused = agent->paused;
        agent->agentStatusChanged(qnpapi::AstDeviceState(Number(event, "status")), Number(event, "paused") != 0,
                                  Text(event, "pausereason"));
        if (agent->id == ownAgentId && wasPaused != agent->paused) {
            emit ownAgentInfoChanged(false);
            if (agent->agent_type == 1 && agent->login_type == qnpapi::AgentDynamic && gPhone) {
                // The own dynamic channel's window re-reads its actions.
                for (Call *call : gPhone->callList()) {
                    // Only the first call of the own agent is told, then the search stops.
                    if (call->agentInfo.id == ownAgentId) {
                        emit call->callUpdated();
                        break;
                    }
                }
            }
        }
        emit agentChanged(agent->id);
        emit agentStatusUpdated(agent);
        emit agentStatsUpdated(agent);
    } else if (name == QLatin1String("event_agent_name_changed")) {
        Agent *agent = FindAgent(Text(event, "id"));
        if (!agent)
            return;
        agent->name = Text(event, "newname");
        emit agentChanged(agent->id);
        emit agentNameUpdated(agent);
    } else if (name == QLatin1String("event_agent_created")) {
        // The event itself serves as the agent record. If the id is already known,
        // createAndInsertAgent removes and frees the old record first, so the views get a removal
        // followed by a creation.
        Agent *agent = createAndInsertAgent(event);
        emit agentCreated(agent->id);
        emit agentShown(agent);
        emit agentStatsAdded(agent);
    } else if (name == QLatin1String("event_agent_removed")) {
        // Held in a string of its own because agentRemoved is sent after RemoveAgentRecord has
        // freed the agent and its id. An unknown id gets both signals too, so a view with a
        // leftover row can still drop it.
        const QString id = Text(event, "id");
        if (Agent *agent = FindAgent(id))
            RemoveAgentRecord(agent);
        else
            emit agentRemoving(id);
        emit agentRemoved(id);
    } else if (name == QLatin1String("event_queue_status")) {
        Queue *queue = FindQueue(Text(event, "name"));
        if (!queue)
            return;
        queue->updateRealTimeInfo(event);
        emit queueChanged(queue->name);
        emit supervisorQueueChanged(queue);
    } else {
        *handled = false;
    }
}

// A call is created by the join event, marked by the answer event and freed by the leave event, so
// an answered call stays in its queue's list until it leaves.
void CallCenterManager::ProcessSupervisorEvent(const QVariantMap &event, const QString &name)
{
    if (name == QLatin1String("event_queue_call_join")) {
        Queue *queue = FindQueue(Text(event, "queue"));
        if (!queue)
            return;
        auto *call = new Queue::Call;
        call->uid = Text(event, "uid");
        call->callerid = Text(event, "callerid");
        call->queue = queue->name;
        // Start of the waiting time; the answer event sets it again, so from then on it counts
        // from the answer.
        call->time = CallCenterNow();
        queue->calls.append(call);
        queue->updatePositions();
        emit queueCallAdded(call);
    } else if (name == QLatin1String("event_queue_call_leave")) {
        Queue *queue = FindQueue(Text(event, "queue"));
        Queue::Call *call = queue ? queue->findCall(Text(event, "uid")) : nullptr;
        if (!call)
            return;
        // Out of the queue first, then the positions, then the signal, then the delete: slots find
        // the call gone from the list while the pointer they get is still valid.
        queue->takeCall(call);
        queue->updatePositions();
        emit queueCallRemoving(call);
        delete call;
    } else if (name == QLatin1String("event_queue_call_answer")) {
        Queue *queue = FindQueue(Text(event, "queue"));
        if (Queue::Call *call = queue ? queue->findCall(Text(event, "uid")) : nullptr) {
            call->agent = Text(event, "agent");
            call->answered = true;
            call->time = CallCenterNow();
            queue->updatePositions();
            emit queueCallAnswered(call);
        }
        // Outside the test above, so agentCallStarted runs even if the call is not in the model.
        if (Agent *agent = FindAgent(Text(event, "agent"))) {
            agent->agentCallStarted();
            emit agentStatsUpdated(agent);
        }
    } else if (name == QLatin1String("event_queue_call_complete")) {
        Agent *agent = FindAgent(Text(event, "agent"));
        if (!agent)
            return;
        agent->agentCallFinished(event.value(QStringLiteral("talktime"), 0).toUInt());
        emit agentStatsUpdated(agent);
    } else if (name == QLatin1String("event_changed_stats")) {
        const QString queueName = Text(event, "queueName");
        const QString agentId = Text(event, "agentId");
        const QString field = Text(event, "field");
        const int value = Number(event, "value");
        if (!queueName.isEmpty()) {
            // A field may carry a second part after a colon: answered:20 gives fieldName answered
            // and secs 20, while plain answered leaves secs empty. split returns at least one
            // part, so first() is valid.
            const QStringList parts = field.split(QLatin1Char(':'));
            const QString fieldName = parts.first();
            const QString secs = parts.size() >= 2 ? parts.at(1) : QString();
            if (Queue *queue = FindQueue(queueName)) {
                queue->updateDailyStats(fieldName, value, secs, false);
                emit supervisorQueueChanged(queue);
            }
        } else if (Agent *agent = FindAgent(agentId)) {
            // A field not named here changes nothing, but the row is refreshed all the same.
            if (field == QLatin1String("agent_loginCount"))
                agent->setLoginCount(value);
            else if (field == QLatin1String("agent_notReadyCount"))
                agent->setNotReadyCount(value);
            else if (field == QLatin1String("agent_answeredCallsCount"))
                agent->setNumberOfCalls(value);
            emit agentStatsUpdated(agent);
        }
    } else if (name == QLatin1String("event_reset_stats")) {
        // LoadStatistics sets only the figures that the event lists, so the others have to be
        // reset beforehand or they would keep their old values.
        for (Queue *queue : qAsConst(m_queues)) {
            queue->resetStats();
            emit supervisorQueueChanged(queue);
        }
        for (Agent *agent : qAsConst(m_agents))
            agent->resetAgentStats();
        LoadStatistics(event);
    } else if (name == QLatin1String("event_update_graph_stats")) {
        emit chartPoint(Text(event, "key"), Text(event, "time"), Number(event, "value"));
        emit chartTitlesChanged();
    }
}

// chartsReset must come before the keys are applied, because graph_stats keys send their points at
// once. Alert states are worked out after the loop, when all listed figures are in, and the alert
// list is reloaded last.
void CallCenterManager::LoadStatistics(const QVariantMap &reply)
{
    if (g_bLeastFormsRecord)
        ++m_statisticsCount;
    if (!IsSupervisorEdition())
        return;
    const QVariantMap stats = reply.value(QStringLiteral("stats")).toMap();
    emit chartsReset();
    // QVariantMap iterates in ascending key order.
    for (auto it = stats.constBegin(); it != stats.constEnd(); ++it)
        ApplyStatistic(it.key(), it.value().toInt());
    statsLoaded = true;
    emit chartTitlesChanged();
    emit agentStatsReloaded();
    emit supervisorQueuesChanged();
    for (Queue *queue : qAsConst(m_queues))
        queue->updateAlertState();
    emit supervisorAlertsReloaded();
}

// The key is split at colons and its first part picks the target. queue:Sales:answered:20 with
// value 7 calls updateDailyStats with answered, 7, 20 and true on queue Sales;
// agent_loginCount:Agent/1001 with value 3 calls setLoginCount(3) on that agent. Keys with too few
// parts or an unknown queue or agent are skipped.
void CallCenterManager::ApplyStatistic(const QString &key, int value)
{
    const QStringList parts = key.split(QLatin1Char(':'));
    const QString &kind = parts.first();
    if (kind == QLatin1String("queue")) {
        if (parts.size() < 3)
            return;
        Queue *queue = FindQueue(parts.at(1));
        if (!queue)
            return;
        if (parts.size() == 4)
            queue->updateDailyStats(parts.at(2), value, parts.at(3), true);
        else
            queue->updateDailyStats(parts.at(2), value, QString(), true);
    } else if (kind == QLatin1String("graph_stats")) {
        if (parts.size() >= 3)
            emit chartPoint(parts.at(1), parts.at(2), value);
    } else if (parts.size() >= 2) {
        Agent *agent = FindAgent(parts.at(1));
        if (!agent)
            return;
        if (kind == QLatin1String("agent_answeredCallsCount"))
            agent->setNumberOfCalls(value);
        else if (kind == QLatin1String("agent_loginCount"))
            agent->setLoginCount(value);
        else if (kind == QLatin1String("agent_notReadyCount"))
            agent->setNotReadyCount(value);
    }
}

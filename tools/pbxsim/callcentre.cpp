/*
 * Plays the queues and agents of a call centre on top of the company's records. These are loaded
 * once, on the first request or control command, and changed only in memory afterwards. Handle
 * serves clients: it reads the live state or logs an agent in, off or to pause. HandleControl lets
 * a test move calls through a queue: join, answer, then complete or leave. Both append events to
 * m_events, which the caller collects with TakeEvents. Queue figures such as busy or waiting are
 * worked out anew from agents and calls whenever a record is built.
 */
#include "tools/pbxsim/callcentre.h"

#include "tools/pbxsim/company.h"

// Qt
#include <QDateTime>

// std
#include <algorithm>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The texts are found by code minus kFirstRefusal, so they must stay in the order of the codes:
// 152 is entry 2, "Agent is not logged in."
const char *const kRefusals[] = {"Agent not found.", "Wrong agent PIN.", "Agent is not logged in.",
                                 "Permission denied."};
constexpr int kFirstRefusal = 150;
constexpr int kAgentNotFound = 150;
constexpr int kWrongPin = 151;
constexpr int kNotLoggedIn = 152;
constexpr int kPermissionDenied = 153;

} // namespace

CallCentre::CallCentre(Company *company)
    : m_company(company)
{
}

bool CallCentre::Handles(const QString &action)
{
    static const QStringList actions{str("queues"),      str("agents"),       str("agent_login"),
                                     str("agent_pause"), str("agent_logoff"), str("cmd_stats")};
    return actions.contains(action);
}

// Must run before m_queues or m_agents is used; both public handlers call it first. Later calls
// return at once, so records changed in the company afterwards are not picked up.
void CallCentre::ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // The company's records with the keys a PBX always sends.
    const QJsonArray queues = m_company->Reply(str("queues"), QJsonObject()).value(str("queues")).toArray();
    for (const QJsonValue &value : queues) {
        Queue queue;
        queue.record = value.toObject();
        const QString name = queue.record.value(str("name")).toString();
        // The first record of a name wins, and one without a name is dropped. m_queueOrder keeps
        // the order in which the company lists the queues, and the reports follow it.
        if (name.isEmpty() || m_queues.contains(name))
            continue;
        m_queueOrder.append(name);
        m_queues.insert(name, queue);
    }
    const QJsonArray agents = m_company->Reply(str("agents"), QJsonObject()).value(str("agents")).toArray();
    for (const QJsonValue &value : agents) {
        Agent agent;
        agent.record = value.toObject();
        // The PIN moves out of the record, since agentRecords hands records out whole.
        agent.pin = Company::ToText(agent.record.value(str("pin")));
        agent.record.remove(str("pin"));
        const QString id = agent.record.value(str("id")).toString();
        if (id.isEmpty() || m_agents.contains(id))
            continue;
        m_agentOrder.append(id);
        m_agents.insert(id, agent);
    }
}

// Agents of type 1, also the default, go by the login type: 1 or 2 after a login, 0 after a
// logoff. Others go by status, where login writes 1 and logoff writes 5.
bool CallCentre::isLoggedIn(const Agent &agent) const
{
    if (Company::ToInt(agent.record.value(str("agent_type")), 1) == 1)
        return Company::ToInt(agent.record.value(str("login")).toObject().value(str("login_type"))) != 0;
    const int status = Company::ToInt(agent.record.value(str("status")));
    return status != 0 && status != 4 && status != 5;
}

// Clients send the bare number while agents are stored under their full id: "301" finds
// "Agent/301". Null when there is none.
CallCentre::Agent *CallCentre::agentByNumber(const QString &number)
{
    auto it = m_agents.find(str("Agent/") + number);
    return it == m_agents.end() ? nullptr : &it.value();
}

// Starts from a copy of the stored record and puts the live figures over it, so the stored one
// never holds stale counts.
QJsonObject CallCentre::queueRecord(const Queue &queue) const
{
    QJsonObject record = queue.record;
    int loggedin = 0;
    int busy = 0;
    int paused = 0;
    for (const QJsonValue &member : queue.record.value(str("members")).toArray()) {
        const auto agent = m_agents.constFind(member.toString());
        // Members without an agent record and logged-off members count nowhere.
        if (agent == m_agents.constEnd() || !isLoggedIn(agent.value()))
            continue;
        ++loggedin;
        // Paused goes before busy: a paused agent with status 2 is counted as paused only. Neither
        // busy nor paused is ever more than loggedin.
        if (Company::ToInt(agent->record.value(str("paused"))) != 0)
            ++paused;
        else if (Company::ToInt(agent->record.value(str("status"))) == 2)
            ++busy;
    }
    int waiting = 0;
    qint64 longest = 0;
    QJsonArray calls;
    for (const QueueCall &call : queue.calls) {
        if (call.answeredAt == 0) {
            ++waiting;
            // Looks for the earliest join time among the unanswered calls: of joins at 1000 and
            // 990 it keeps 990.
            if (longest == 0 || call.joined < longest)
                longest = call.joined;
        }
        // "time" is the join time while the call waits and the answer time once an agent has it.
        calls.append(QJsonObject{{str("uid"), call.uid},
                                 {str("callerid"), call.callerid},
                                 {str("queue"), queue.record.value(str("name"))},
                                 {str("answered"), call.answeredAt != 0 ? 1 : 0},
                                 {str("agent"), call.agent},
                                 {str("time"), call.answeredAt != 0 ? call.answeredAt : call.joined}});
    }
    record.insert(str("loggedin"), loggedin);
    record.insert(str("busy"), busy);
    record.insert(str("paused"), paused);
    record.insert(str("waiting"), waiting);
    // A point in time in epoch seconds, not a duration; 0 when nobody waits.
    record.insert(str("mwt_current"), longest);
    // Whole seconds, rounded down: waits of 5 and 8 give 13 / 2 = 6. The test avoids dividing by 0
    // before the first answer.
    record.insert(str("awt"), queue.answered != 0 ? int(queue.waitSum / queue.answered) : 0);
    record.insert(str("calls"), calls);
    return record;
}

QJsonArray CallCentre::queueRecords() const
{
    QJsonArray records;
    for (const QString &name : m_queueOrder)
        records.append(queueRecord(m_queues.value(name)));
    return records;
}

QJsonArray CallCentre::agentRecords() const
{
    QJsonArray records;
    for (const QString &id : m_agentOrder)
        records.append(m_agents.value(id).record);
    return records;
}

// A flat object whose keys name the queue or agent, such as "queue:Sales:answered" or
// "agent_loginCount:Agent/301".
QJsonObject CallCentre::statistics() const
{
    // Only what the day has counted: a figure still at 0 is not listed.
    QJsonObject stats;
    auto put = [&stats](const QString &key, qint64 value) {
        if (value != 0)
            stats.insert(key, value);
    };
    for (const QString &name : m_queueOrder) {
        const Queue &queue = m_queues[name];
        const QString prefix = str("queue:") + name + str(":");
        put(prefix + str("total"), queue.total);
        put(prefix + str("answered"), queue.answered);
        put(prefix + str("maxwt"), queue.maxwt);
        put(prefix + str("awt"), queue.answered != 0 ? queue.waitSum / queue.answered : 0);
        // These counts are cumulative: the figure under "sl:30" already includes the calls
        // answered within 10 and 20 seconds.
        for (auto it = queue.serviceLevels.constBegin(); it != queue.serviceLevels.constEnd(); ++it)
            put(prefix + str("sl:") + QString::number(it.key()), it.value());
    }
    for (const QString &id : m_agentOrder) {
        const Agent &agent = m_agents[id];
        put(str("agent_answeredCallsCount:") + id, agent.answered);
        put(str("agent_loginCount:") + id, agent.logins);
        put(str("agent_notReadyCount:") + id, agent.pauses);
    }
    return stats;
}

// Turns a prepared reply into a refusal by overwriting its result and keeping its other fields.
// The code must lie between 150 and 153, as it indexes kRefusals.
QJsonObject CallCentre::refuse(QJsonObject reply, int code) const
{
    reply.insert(str("success"), 0);
    reply.insert(str("error_code"), code);
    reply.insert(str("message"), str(kRefusals[code - kFirstRefusal]));
    return reply;
}

// Events are only collected here and keep their order until TakeEvents. Callers change the state
// first, so that an event shows the new values.
void CallCentre::queueEvent(const QString &name, QJsonObject event)
{
    event.insert(str("event"), name);
    m_events.append(event);
}

void CallCentre::agentStatusEvent(const Agent &agent)
{
    queueEvent(str("event_agent_status"), {{str("id"), agent.record.value(str("id"))},
                                            {str("status"), agent.record.value(str("status"))},
                                            {str("paused"), agent.record.value(str("paused"))},
                                            {str("pausereason"), agent.record.value(str("pausereason"))}});
}

// Reports the queues the agent is a member of, or all queues for an empty id. It has to follow the
// change to the agent's record, because queueRecord counts members from those records.
void CallCentre::queueStatusEvents(const QString &agentId)
{
    for (const QString &name : qAsConst(m_queueOrder)) {
        const Queue &queue = m_queues[name];
        if (!agentId.isEmpty() && !queue.record.value(str("members")).toArray().contains(agentId))
            continue;
        QJsonObject status = queueRecord(queue);
        // Calls, members and the number are part of the full queue record but are left out of the
        // status event.
        status.remove(str("calls"));
        status.remove(str("members"));
        status.remove(str("number"));
        queueEvent(str("event_queue_status"), status);
    }
}

// For a queue's figures; the empty agentId marks them as such. An agent's figure is sent the other
// way round, with an empty queueName.
void CallCentre::changedStat(const QString &queue, const QString &field, int value)
{
    queueEvent(str("event_changed_stats"), {{str("queueName"), queue}, {str("agentId"), QString()},
                                             {str("field"), field}, {str("value"), value}});
}

QJsonObject CallCentre::Handle(const QString &action, const QJsonObject &request, const Requester &requester)
{
    ensureLoaded();
    // The live result first; a reply a test set for the action still wins.
    if (action == str("queues"))
        return m_company->Reply(action, request, {{str("queues"), queueRecords()}});
    if (action == str("agents")) {
        // The start of the current day in local time, in epoch seconds.
        const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
        return m_company->Reply(action, request, {{str("midnight"), midnight}, {str("agents"), agentRecords()}});
    }
    if (action == str("cmd_stats"))
        return m_company->Reply(action, request, {{str("stats"), statistics()}});

    // The reply the remaining actions share. It is returned as it is on success and passed through
    // refuse otherwise.
    const QJsonObject reply = m_company->Reply(action, request, QJsonObject());
    Agent *agent = agentByNumber(Company::ToText(request.value(str("agent_number"))));
    if (!agent)
        return refuse(reply, kAgentNotFound);
    const QString id = agent->record.value(str("id")).toString();
    const qint64 time = now();

    // Handled ahead of the isLoggedIn check, which a logged-off agent could not pass.
    if (action == str("agent_login")) {
        if (agent->pin != Company::ToText(request.value(str("pin"))))
            return refuse(reply, kWrongPin);
        // Only 2 is kept; a missing or different type becomes 1.
        const int type = Company::ToInt(request.value(str("type")), 1) == 2 ? 2 : 1;
        agent->record.insert(str("login"), QJsonObject{{str("login_type"), type},
                                                        {str("ext"), requester.extension},
                                                        {str("time"), time}});
        // Status 1 also makes isLoggedIn true for agents that go by status and not by login type.
        agent->record.insert(str("status"), 1);
        agent->record.insert(str("status_time"), time);
        ++agent->logins;
        queueEvent(str("event_agent_logged_in"),
                   {{str("id"), id}, {str("ext"), requester.extension}, {str("login_type"), type}});
        agentStatusEvent(*agent);
        queueStatusEvents(id);
        return reply;
    }
    if (!isLoggedIn(*agent))
        return refuse(reply, kNotLoggedIn);
    if (action == str("agent_pause")) {
        const bool pause = Company::ToInt(request.value(str("pause"))) != 0;
        const bool wasPaused = Company::ToInt(agent->record.value(str("paused"))) != 0;
        agent->record.insert(str("paused"), pause ? 1 : 0);
        agent->record.insert(str("pausereason"), pause ? request.value(str("reason")).toString() : QString());
        // A second pause while paused changes the reason only. paused_time keeps the start of the
        // pause and the pause is counted once.
        if (pause && !wasPaused) {
            agent->record.insert(str("paused_time"), time);
            ++agent->pauses;
        } else if (!pause) {
            agent->record.insert(str("paused_time"), 0);
        }
        agentStatusEvent(*agent);
        queueStatusEvents(id);
        return reply;
    }
    // agent_logoff: the own agent proves itself with its PIN; another agent is
    // logged off only by a supervisor, decided by the account, not by the request.
    if (request.contains(str("pin"))) {
        if (agent->pin != Company::ToText(request.value(str("pin"))))
            return refuse(reply, kWrongPin);
    } else if (!requester.supervisor) {
        return refuse(reply, kPermissionDenied);
    }
    // Login type 0 and status 5 together make isLoggedIn false for both kinds of agent.
    agent->record.insert(str("login"), QJsonObject{{str("login_type"), 0}, {str("ext"), QString()}, {str("time"), 0}});
    // Clearing the pause keeps it from carrying over into the next login.
    agent->record.insert(str("paused"), 0);
    agent->record.insert(str("pausereason"), QString());
    agent->record.insert(str("status"), 5);
    agent->record.insert(str("status_time"), time);
    queueEvent(str("event_agent_logged_off"), {{str("id"), id}});
    queueStatusEvents(id);
    return reply;
}

// The swap empties the list in the same step, so each event is handed out once.
QList<QJsonObject> CallCentre::TakeEvents()
{
    QList<QJsonObject> events;
    events.swap(m_events);
    return events;
}

// Looks through all queues, since a command names a call only by its uid. The index is written
// only when the call is found; otherwise the result is null.
CallCentre::Queue *CallCentre::queueOfCall(const QString &uid, int *index)
{
    for (const QString &name : qAsConst(m_queueOrder)) {
        Queue &queue = m_queues[name];
        for (int i = 0; i < queue.calls.size(); ++i) {
            if (queue.calls.at(i).uid == uid) {
                *index = i;
                return &queue;
            }
        }
    }
    return nullptr;
}

// The result tells whether the name is one of these commands, not whether it worked. A known
// command that fails returns true as well and puts its reason in *error; for an unknown name
// nothing is touched and the caller can try elsewhere.
bool CallCentre::HandleControl(const QString &name, const QJsonObject &command, QJsonObject *answer, QString *error)
{
    static const QStringList names{str("queue_call_join"), str("queue_call_answer"), str("queue_call_leave"),
                                   str("queue_call_complete"), str("callcentre")};
    if (!names.contains(name))
        return false;
    ensureLoaded();
    const qint64 time = now();
    if (name == str("callcentre")) {
        answer->insert(str("queues"), queueRecords());
        answer->insert(str("agents"), agentRecords());
        return true;
    }
    if (name == str("queue_call_join")) {
        const QString queueName = command.value(str("queue")).toString();
        if (!m_queues.contains(queueName)) {
            *error = QStringLiteral("no queue \"%1\"").arg(queueName);
            return true;
        }
        Queue &queue = m_queues[queueName];
        QueueCall call;
        // The running number keeps calls apart that join within the same second.
        call.uid = QStringLiteral("q%1.%2").arg(time).arg(m_nextCall++);
        call.callerid = Company::ToText(command.value(str("callerid")));
        // A test can backdate a call and need not wait: with "waited" 45 at time 1000 the call
        // joined at 955, and an answer in that same second counts as a wait of 45.
        call.joined = time - Company::ToInt(command.value(str("waited")), 0);
        queue.calls.append(call);
        ++queue.total;
        queueEvent(str("event_queue_call_join"),
                   {{str("queue"), queueName}, {str("uid"), call.uid}, {str("callerid"), call.callerid}});
        changedStat(queueName, str("total"), queue.total);
        QJsonObject status = queueRecord(queue);
        status.remove(str("calls"));
        status.remove(str("members"));
        status.remove(str("number"));
        queueEvent(str("event_queue_status"), status);
        answer->insert(str("uid"), call.uid);
        return true;
    }

    const QString uid = command.value(str("uid")).toString();
    int index = -1;
    Queue *queue = queueOfCall(uid, &index);
    if (!queue) {
        *error = QStringLiteral("no queue call \"%1\"").arg(uid);
        return true;
    }
    QueueCall &call = queue->calls[index];
    const QString queueName = queue->record.value(str("name")).toString();
    // Reads the queue when it is called, not when it is defined, so each branch calls it after its
    // last change. It captures the queue and not the call, which may be gone from the list by
    // then.
    auto statusOfQueue = [this, queue]() {
        QJsonObject status = queueRecord(*queue);
        status.remove(str("calls"));
        status.remove(str("members"));
        status.remove(str("number"));
        queueEvent(str("event_queue_status"), status);
    };

    if (name == str("queue_call_answer")) {
        const QString agentId = command.value(str("agent")).toString();
        auto agent = m_agents.find(agentId);
        // A call is answered once; a second answer would count it twice in the figures.
        if (agent == m_agents.end() || call.answeredAt != 0) {
            *error = QStringLiteral("no agent \"%1\" or the call is answered").arg(agentId);
            return true;
        }
        call.agent = agentId;
        call.answeredAt = time;
        const int waited = int(time - call.joined);
        // Raised before the average is reported below, so that division always has at least 1
        // underneath.
        ++queue->answered;
        queue->waitSum += waited;
        queue->maxwt = std::max(queue->maxwt, waited);
        ++agent->answered;
        // Status 2 is what queueRecord counts as busy; queue_call_complete sets it back to 1.
        agent->record.insert(str("status"), 2);
        agent->record.insert(str("status_time"), time);
        agent->record.insert(str("talk_time"), time);
        queueEvent(str("event_queue_call_answer"), {{str("queue"), queueName}, {str("uid"), uid}, {str("agent"), agentId}});
        agentStatusEvent(agent.value());
        changedStat(queueName, str("answered"), queue->answered);
        changedStat(queueName, str("awt"), int(queue->waitSum / queue->answered));
        changedStat(queueName, str("maxwt"), queue->maxwt);
        // The service-level entry of the smallest 10-second step the wait fits
        // in; the client counts the call in every larger step itself.
        const int step = std::max(10, (waited + 9) / 10 * 10);
        // The step rounds up: waits of 0 and 10 give 10, 11 gives 20. A wait of 121 gives 130 and
        // reaches no service level, though it still counts in the average and maximum.
        if (step <= 120) {
            // A wait of 25 has step 30 and raises the ten entries from 30 to 120.
            for (int k = step; k <= 120; k += 10)
                ++queue->serviceLevels[k];
            // Only the entry of that step is announced; the larger ones change without an event.
            changedStat(queueName, QStringLiteral("sl:%1").arg(step), queue->serviceLevels.value(step));
        }
        queueEvent(str("event_changed_stats"), {{str("queueName"), QString()}, {str("agentId"), agentId},
                                                 {str("field"), str("agent_answeredCallsCount")},
                                                 {str("value"), agent->answered}});
        statusOfQueue();
        return true;
    }
    if (name == str("queue_call_leave")) {
        // From here on the reference call is no longer valid. The events use queueName and uid,
        // which are copies.
        queue->calls.removeAt(index);
        queueEvent(str("event_queue_call_leave"), {{str("queue"), queueName}, {str("uid"), uid}});
        statusOfQueue();
        return true;
    }
    // queue_call_complete: the answered call ends; the agent is idle again.
    if (call.answeredAt == 0) {
        *error = QStringLiteral("queue call \"%1\" was not answered").arg(uid);
        return true;
    }
    // Copied because the call it belongs to is removed before the agent is looked up.
    const QString agentId = call.agent;
    // A test may state the talk time, again to avoid waiting; without it the time since the answer
    // counts, so 1000 to 1030 gives 30.
    const int talktime = command.contains(str("talktime")) ? Company::ToInt(command.value(str("talktime")))
                                                           : int(time - call.answeredAt);
    queue->calls.removeAt(index);
    queueEvent(str("event_queue_call_leave"), {{str("queue"), queueName}, {str("uid"), uid}});
    queueEvent(str("event_queue_call_complete"), {{str("agent"), agentId}, {str("talktime"), talktime}});
    auto agent = m_agents.find(agentId);
    if (agent != m_agents.end()) {
        agent->record.insert(str("status"), 1);
        agent->record.insert(str("status_time"), time);
        agent->record.insert(str("talk_time"), 0);
        agentStatusEvent(agent.value());
    }
    // Sent last, when the call is gone and the agent idle, so the event no longer counts that
    // agent as busy.
    statusOfQueue();
    return true;
}

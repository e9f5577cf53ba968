/*
 * Keeps the queues and agents of a PBX session in hash tables, sends the agent commands and tells
 * the views by signals what changed. A session runs init, then load with the replies to
 * getConfigActions, then onLoginFinished, and ends in doCleanup, which frees the records. Commands
 * change no record themselves; the state follows from later events. Records are owned here as raw
 * pointers, so a removal during the session signals the views before it deletes. Agents are also
 * indexed by extension in two tables that mirror each other and must change together.
 */
#include "core/callcenter/callcentermanager.h"

#include "core/callcenter/callcenterclock.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "core/base/supervisorsettingsmanager.h"

// Qt
#include <QSet>

// std
#include <algorithm>

CallCenterManager *g_CallCenterManager = nullptr;

namespace {

QVariantMap Command(const char *action)
{
    return QVariantMap{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

QString Title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

CallCenterManager::CallCenterManager(QObject *parent)
    : QObject(parent)
{
    g_CallCenterManager = this;
    // The role is chosen at login, so the slot itself waits for a Dynamic
    // agent's log-in (loginWaitStart) rather than the role at start-up.
    if (gSoftphone)
        connect(gSoftphone, &Softphone::softphoneRegistered, this, &CallCenterManager::onSoftphoneRegistered);
}

CallCenterManager::~CallCenterManager()
{
    DeleteAgentsAndQueues();
    if (g_CallCenterManager == this)
        g_CallCenterManager = nullptr;
}

// The tables are emptied before the records are freed, so a lookup made meanwhile finds nothing
// rather than a dangling pointer. No signal is sent from here.
void CallCenterManager::DeleteAgentsAndQueues()
{
    const QList<Agent *> agentRecords = m_agents.values();
    const QList<Queue *> queueRecords = m_queues.values();
    m_extensions.clear();
    m_extensionOf.clear();
    m_agents.clear();
    m_queues.clear();
    qDeleteAll(agentRecords);
    qDeleteAll(queueRecords);
}

// ---------------------------------------------------------------------------
// Life cycle

void CallCenterManager::init()
{
    if (g_bLeastFormsRecord)
        ++m_initCount;
    // A softphone registration during the new connection must not complete a wait left over from
    // the previous one.
    loginWaitStart = 0;
    statsLoaded = false;
    if (!IsCallCenterEdition()) {
        agentNumber.clear();
        ownAgentId.clear();
        return;
    }
    agentNumber = GetSettingsValue(QStringLiteral("agent_number"), QString()).toString();
    // The PIN lives in the keyring; a value an earlier version kept scrambled
    // in the settings moves there on this first read.
    agentPin = ReadLoginSecret(QString(), QStringLiteral("agent_pin"));
    // Number 1001 gives the id Agent/1001, which must match the key in m_agents for taveloAgent to
    // find the record.
    ownAgentId = QStringLiteral("Agent/") + agentNumber;
}

// load recognises the replies by these same action names, so a name changed here must change there
// too.
QVariantList CallCenterManager::getConfigActions(bool full) const
{
    QVariantList actions;
    actions.append(Command("queues"));
    if (full && isCallCenter()) {
        actions.append(Command("agents"));
        actions.append(Command("agent_pause_reason_codes"));
    }
    return actions;
}

// A reload updates known queues in place, adds new ones and removes unlisted ones. A full load
// removes no unlisted queue and sends no closing signals, as onLoginFinished announces the model
// afterwards.
void CallCenterManager::load(const QVariantList &replies, bool full)
{
    if (g_bLeastFormsRecord) {
        ++m_loadCount;
        m_lastLoadedReplies = replies;
        m_lastLoadFull = full;
    }
    bool removedQueueHadCalls = false;
    bool queuesReloaded = false;
    QList<Queue *> removedQueues;
    for (const QVariant &value : replies) {
        const QVariantMap reply = value.toMap();
        const QString action = reply.value(QStringLiteral("action")).toString();
        if (action == QLatin1String("queues")) {
            QSet<QString> listed;
            const QVariantList records = reply.value(QStringLiteral("queues")).toList();
            for (const QVariant &recordValue : records) {
                const QVariantMap record = recordValue.toMap();
                const QString name = record.value(QStringLiteral("name")).toString();
                listed.insert(name);
                Queue *existing = m_queues.value(name, nullptr);
                // Updating in place keeps the record's address, so pointers to this queue held by
                // views stay valid over a reload.
                if (!full && existing) {
                    existing->update(record);
                    continue;
                }
                AddQueue(new Queue(record));
            }
            if (!full) {
                queuesReloaded = true;
                // With queues A, B and C in the table and a reply that lists A and C, only B is
                // erased. erase itself returns the next position.
                for (auto it = m_queues.begin(); it != m_queues.end();) {
                    if (listed.contains(it.key())) {
                        ++it;
                        continue;
                    }
                    if (!it.value()->calls.isEmpty())
                        removedQueueHadCalls = true;
                    // The record leaves the table now but is freed at the end of load, after the
                    // signals have let the views drop their rows.
                    removedQueues.append(it.value());
                    it = m_queues.erase(it);
                }
            }
        } else if (action == QLatin1String("agents") && isCallCenter()) {
            Agent::tmpServerMidnight = reply.value(QStringLiteral("midnight"), 0).toUInt();
            const QVariantList records = reply.value(QStringLiteral("agents")).toList();
            for (const QVariant &recordValue : records)
                createAndInsertAgent(recordValue.toMap());
        } else if (action == QLatin1String("agent_pause_reason_codes") && isCallCenter()) {
            pauseReasons.clear();
            const QVariantList codes = reply.value(QStringLiteral("reason_codes")).toList();
            for (const QVariant &code : codes)
                pauseReasons.append(code.toMap().value(QStringLiteral("name")).toString());
        }
    }
    // A reload without any "queues" reply leaves the queues as they are; one
    // whose reply lacks the list removes them all (handled above).
    if (!full && isCallCenter()) {
        // The views drop their rows before the queues they point at are freed.
        emit supervisorQueuesChanged();
        if (removedQueueHadCalls)
            emit queueCallsChanged();
        emit agentsAndQueuesChanged(true);
    }
    Q_UNUSED(queuesReloaded)
    qDeleteAll(removedQueues);
}

void CallCenterManager::onLoginFinished()
{
    if (g_bLeastFormsRecord)
        ++m_loginFinishedCount;
    if (IsCallCenterEdition()) {
        emit agentsAndQueuesChanged(true);
        emit pauseReasonsChanged();
        emit ownAgentInfoChanged(false);
        const int agentType = GetSettingsValue(QStringLiteral("agent_type"), 0).toInt();
        const int device = gPhone ? gPhone->m_defaultDevice : -1;
        // Only a type other than 0 on device 0 has to wait. Type 0 logs in at once on any device,
        // and so does type 1 without a phone, where the device is -1.
        if (agentType == 0 || device != 0) {
            login(agentType == 0 ? qnpapi::AgentCallback : qnpapi::AgentDynamic, -1);
        } else {
            // A Dynamic agent on the softphone logs in once the softphone has registered.
            loginWaitStart = CallCenterNow();
        }
        emit agentPanelRequested();
    } else if (IsSupervisorEdition()) {
        if (g_pServer) {
            QVariantMap stats = Command("cmd_stats");
            g_pServer->SendCommand(stats);
        }
        emit supervisorQueuesChanged();
        // The agents page's columns and its chat icon follow the supervisor's permissions.
        emit agentsPageScript(QStringLiteral("SetPermissions(%1)").arg(SupervisorSettingsManager::AllowedAgentFields));
        // Bit 0x10 of AllowedActions decides: a value of 0x18 has it set and gives
        // EnableSendMessage(true), 0x08 gives EnableSendMessage(false).
        emit agentsPageScript(QStringLiteral("EnableSendMessage(%1)")
                                  .arg((SupervisorSettingsManager::AllowedActions & 0x10) ? QStringLiteral("true")
                                                                                         : QStringLiteral("false")));
        emit supervisorAgentsChanged();
        emit queueCallsChanged();
        if (GetSettingsValue(QStringLiteral("launch_supervisor_on_login"), 0).toInt() != 0)
            emit supervisorWindowRequested();
    }
}

void CallCenterManager::onSoftphoneRegistered()
{
    if (loginWaitStart == 0)
        return;
    // A wait started at 1000 is honoured up to 1004 and ignored from 1005 on. The difference is
    // unsigned, so a clock set back gives a huge value, not a negative one that would pass the
    // test.
    if (quint32(CallCenterNow() - loginWaitStart) < 5)
        login(qnpapi::AgentDynamic, -1);
}

void CallCenterManager::doCleanup()
{
    if (g_bLeastFormsRecord)
        ++m_cleanupCount;
    if (IsCallCenterEdition()) {
        // The log-off looks up the own agent's record, so it has to precede DeleteAgentsAndQueues.
        logoff(false);
        emit agentsAndQueuesChanged(false);
        emit ownAgentInfoChanged(true);
    } else if (IsSupervisorEdition()) {
        emit supervisorCleared();
    }
    DeleteAgentsAndQueues();
}

// ---------------------------------------------------------------------------
// Agent commands

void CallCenterManager::login(qnpapi::AgentLoginType type, int device)
{
    // Cleared before the checks, so that a wait is used up even when nothing can be sent and a
    // second registration does not log in again.
    loginWaitStart = 0;
    if (!taveloAgent() || !g_pServer)
        return;
    QVariantMap request = Command("agent_login");
    request.insert(QStringLiteral("agent_number"), agentNumber);
    request.insert(QStringLiteral("pin"), agentPin);
    request.insert(QStringLiteral("type"), int(type));
    // An explicit device wins; -1 stands for the phone's m_defaultDevice and stays -1 without a
    // phone. Other log-in types send no device.
    if (type == qnpapi::AgentDynamic)
        request.insert(QStringLiteral("device"), device == -1 ? (gPhone ? gPhone->m_defaultDevice : -1) : device);
    LogGeneral(QStringLiteral("Logging in agent %1 (type %2)").arg(agentNumber).arg(int(type)), LogInfo);
    g_pServer->SendCommand(request);
}

// Only sends the request. The record's paused flag changes when event_agent_status reports it, so
// callers must not expect the new state on return.
void CallCenterManager::pause(bool pauseAgent, const QString &reason, const QString &agentId)
{
    // Another agent is paused only by a supervisor.
    if (!agentId.isEmpty() && !IsSupervisorEdition())
        return;
    Agent *target = agentId.isEmpty() ? taveloAgent() : FindAgent(agentId);
    if (!target || !target->isLoggedIn() || !g_pServer)
        return;
    QVariantMap request = Command("agent_pause");
    request.insert(QStringLiteral("agent_number"), target->number);
    request.insert(QStringLiteral("pause"), pauseAgent ? 1 : 0);
    if (pauseAgent)
        request.insert(QStringLiteral("reason"), reason);
    g_pServer->SendCommand(request);
}

void CallCenterManager::logoff(bool async, const QString &agentId)
{
    // Another agent is logged off only by a supervisor.
    if (!agentId.isEmpty() && !IsSupervisorEdition())
        return;
    Agent *target = agentId.isEmpty() ? taveloAgent() : FindAgent(agentId);
    if (!target || !target->isLoggedIn() || !g_pServer)
        return;
    QVariantMap request = Command("agent_logoff");
    request.insert(QStringLiteral("agent_number"), target->number);
    // The own agent's request carries the PIN; a supervisor's request for another agent carries
    // skip_permissions instead.
    if (agentId.isEmpty())
        request.insert(QStringLiteral("pin"), agentPin);
    else
        request.insert(QStringLiteral("skip_permissions"), 1);
    if (async)
        g_pServer->SendCommand(request);
    else
        g_pServer->SendSyncCommand(request, 10);
}

// ---------------------------------------------------------------------------
// The model's tables

Agent *CallCenterManager::createAndInsertAgent(const QVariantMap &record)
{
    return createAndInsertAgent(new Agent(record));
}

Agent *CallCenterManager::createAndInsertAgent(Agent *agent)
{
    if (!agent)
        return nullptr;
    // The old record is removed and freed before the new one enters a table, so a slot that looks
    // up the id during the removal signals still gets the old record.
    Agent *previous = m_agents.value(agent->id, nullptr);
    if (previous && previous != agent)
        RemoveAgentRecord(previous);
    m_agents.insert(agent->id, agent);
    if (agent->agent_type == 1 && agent->isLoggedIn() && !agent->ext.isEmpty())
        EnterExtension(agent, agent->ext);
    return agent;
}

void CallCenterManager::RemoveAgentRecord(Agent *agent)
{
    // Every row and index entry that points at the record goes before it is freed.
    emit agentRemoving(agent->id);
    emit agentHidden(agent);
    emit agentStatsRemoving(agent);
    // Must run before the delete, as m_extensionOf is keyed by the record's address and a stale
    // key could match a later record at the same address.
    DropExtensionEntriesOf(agent);
    if (m_agents.value(agent->id) == agent)
        m_agents.remove(agent->id);
    delete agent;
}

// m_extensionOf gives the agent's extension directly, without a scan of m_extensions and without
// relying on agent->ext. An agent without an entry is left as it is, so a repeated call changes
// nothing.
void CallCenterManager::DropExtensionEntriesOf(const Agent *agent)
{
    const auto it = m_extensionOf.find(agent);
    if (it == m_extensionOf.end())
        return;
    if (m_extensions.value(it.value()) == agent)
        m_extensions.remove(it.value());
    m_extensionOf.erase(it);
}

// Keeps the two tables exact mirrors. If agent A is entered under 201 and B then logs in on 201,
// A's reverse entry goes and 201 leads to B; when A logs off later, DropExtensionEntriesOf finds
// nothing for A and leaves B's entry alone.
void CallCenterManager::EnterExtension(Agent *agent, const QString &extension)
{
    // One entry per agent, and one agent per extension.
    DropExtensionEntriesOf(agent);
    if (Agent *previous = m_extensions.value(extension, nullptr))
        m_extensionOf.remove(previous);
    m_extensions.insert(extension, agent);
    m_extensionOf.insert(agent, extension);
}

void CallCenterManager::AddQueue(Queue *queue)
{
    if (!queue)
        return;
    Queue *previous = m_queues.value(queue->name, nullptr);
    // The new record is in the table before the signals, so views that refill from queues() pick
    // it up, while the old record stays allocated until they have let go of it.
    m_queues.insert(queue->name, queue);
    if (previous && previous != queue) {
        emit supervisorQueuesChanged();
        // The queue-calls list drops the rows of the old record's calls before they are freed.
        if (!previous->calls.isEmpty())
            emit queueCallsChanged();
        emit agentsAndQueuesChanged(true);
        delete previous;
    }
}

// ---------------------------------------------------------------------------
// Queries

Agent *CallCenterManager::taveloAgent() const
{
    // Looked up afresh each time, since an event can replace the record under the same id.
    return FindAgent(ownAgentId);
}

Agent *CallCenterManager::findAgentByLoggedExt(const QString &extension) const
{
    if (extension.isEmpty())
        return nullptr;
    if (Agent *agent = m_extensions.value(extension, nullptr))
        return agent;
    return m_agents.value(QStringLiteral("PJSIP/") + extension, nullptr);
}

QStringList CallCenterManager::getQueuesForAgent(const QString &agentId) const
{
    QStringList names;
    if (agentId.isEmpty())
        return names;
    // The names come in the hash's order, which is arbitrary; callers that need an order have to
    // sort them.
    for (const Queue *queue : m_queues) {
        if (queue->members.contains(agentId))
            names.append(queue->name);
    }
    return names;
}

bool CallCenterManager::isOurQueue(const QString &name) const
{
    if (!IsCallCenterEdition() || ownAgentId.isEmpty())
        return false;
    const Queue *queue = FindQueue(name);
    return queue && queue->members.contains(ownAgentId);
}

QList<Queue *> CallCenterManager::getQueuesSortedByName() const
{
    QList<Queue *> list = m_queues.values();
    // QString's operator compares character codes, so capitals come before small letters: Zoe
    // sorts ahead of adam. Queues or agents with equal names come in no fixed order.
    std::sort(list.begin(), list.end(), [](const Queue *a, const Queue *b) { return a->name < b->name; });
    return list;
}

QList<Agent *> CallCenterManager::getAgentsSortedByName() const
{
    QList<Agent *> list = m_agents.values();
    std::sort(list.begin(), list.end(), [](const Agent *a, const Agent *b) { return a->name < b->name; });
    return list;
}

void CallCenterManager::RaiseSupervisorAlert(const QString &text)
{
    emit supervisorAlertRaised(text);
}

// ---------------------------------------------------------------------------
// Page-script entry points

void CallCenterManager::showAgentInfo(const QString &agentId)
{
    if (!FindAgent(agentId)) {
        MsgBoxInformation(tr("Agent not found."), QMessageBox::Ok, Title());
        return;
    }
    // The card gets the id, not the record: an agent removed while the card
    // is open must not leave it with a freed pointer.
    emit agentInfoRequested(agentId);
}

void CallCenterManager::startChat(const QString &agentId)
{
    const Agent *agent = FindAgent(agentId);
    if (!agent) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, Title());
        return;
    }
    User *user = agent->getUser();
    if (!user) {
        MsgBoxError(tr("User not found."), QMessageBox::Ok, Title());
        return;
    }
    if (user->IsOurUser()) {
        MsgBoxError(tr("You cannot start chat with your own extension."), QMessageBox::Ok, Title());
        return;
    }
    emit chatRequested(user->GetExtension());
}

#include "core/callcenter/callcentermanager.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/queue.h"
#include "core/globals.h"

CallCenterManager *g_CallCenterManager = nullptr;

CallCenterManager::CallCenterManager(QObject *parent)
    : QObject(parent)
{
    g_CallCenterManager = this;
}

CallCenterManager::~CallCenterManager()
{
    DeleteAgentsAndQueues();
}

void CallCenterManager::DeleteAgentsAndQueues()
{
    const QList<Agent *> agentRecords = m_agents.values();
    const QList<Queue *> queueRecords = m_queues.values();
    m_agents.clear();
    m_queues.clear();
    qDeleteAll(agentRecords);
    qDeleteAll(queueRecords);
}

Agent *CallCenterManager::findAgentByLoggedExt(const QString &extension) const
{
    if (extension.isEmpty())
        return nullptr;
    const QString pjsipId = QStringLiteral("PJSIP/") + extension;
    for (Agent *agent : m_agents) {
        if (agent->loggedExt == extension || agent->id == pjsipId)
            return agent;
    }
    return nullptr;
}

void CallCenterManager::AddAgent(Agent *agent)
{
    if (!agent)
        return;
    Agent *previous = m_agents.value(agent->id, nullptr);
    m_agents.insert(agent->id, agent);
    if (previous != agent)
        delete previous;
}

void CallCenterManager::AddQueue(Queue *queue)
{
    if (!queue)
        return;
    Queue *previous = m_queues.value(queue->name, nullptr);
    m_queues.insert(queue->name, queue);
    if (previous != queue)
        delete previous;
}

void CallCenterManager::init()
{
    if (g_bLeastFormsRecord)
        ++m_initCount;
}

void CallCenterManager::doCleanup()
{
    if (g_bLeastFormsRecord)
        ++m_cleanupCount;
    DeleteAgentsAndQueues();
}

void CallCenterManager::onLoginFinished()
{
    if (g_bLeastFormsRecord)
        ++m_loginFinishedCount;
}

QVariantList CallCenterManager::getConfigActions(bool full) const
{
    QVariantList actions;
    actions.append(QVariantMap{{QStringLiteral("action"), QStringLiteral("queues")}});
    if (full && isCallCenter()) {
        actions.append(QVariantMap{{QStringLiteral("action"), QStringLiteral("agents")}});
        actions.append(QVariantMap{{QStringLiteral("action"), QStringLiteral("agent_pause_reason_codes")}});
    }
    return actions;
}

void CallCenterManager::load(const QVariantList &replies, bool full)
{
    if (g_bLeastFormsRecord) {
        ++m_loadCount;
        m_lastLoadedReplies = replies;
        m_lastLoadFull = full;
    }
}

void CallCenterManager::processEvent(const QVariantMap &event, const QString &name)
{
    Q_UNUSED(event)
    if (g_bLeastFormsRecord)
        m_processedEvents.append(name);
}

void CallCenterManager::LoadStatistics(const QVariantMap &reply)
{
    Q_UNUSED(reply)
    if (g_bLeastFormsRecord)
        ++m_statisticsCount;
}

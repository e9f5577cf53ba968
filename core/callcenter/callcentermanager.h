#pragma once

// Qt
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

/// The call-centre model: queues, queue calls and agents.
class Agent;
struct Queue;

class CallCenterManager final : public QObject
{
    Q_OBJECT

public:
    explicit CallCenterManager(QObject *parent = nullptr);
    ~CallCenterManager() override;

    /// Resets the call-centre state for a new login.
    void init();
    /// Logs an agent off and clears the model (log-out).
    void doCleanup();
    /// Last step of a login for the call-centre roles.
    void onLoginFinished();
    /// The call-centre requests of the configuration load: "queues", and with
    /// full for the agent and supervisor roles also "agents" and "agent_pause_reason_codes".
    QVariantList getConfigActions(bool full) const;
    /// Builds or updates queues, agents and pause codes from the collected replies.
    void load(const QVariantList &replies, bool full);
    /// Handles one call-centre event.
    void processEvent(const QVariantMap &event, const QString &name);
    /// Loads the supervisor statistics of a "cmd_stats" reply.
    void LoadStatistics(const QVariantMap &reply);

    /// The agent logged in on this extension (or whose id is "PJSIP/" + extension), or null.
    Agent *findAgentByLoggedExt(const QString &extension) const;
    /// The agents by agent id.
    const QHash<QString, Agent *> &agents() const { return m_agents; }
    /// The agent with this id, or null.
    Agent *FindAgent(const QString &id) const { return m_agents.value(id, nullptr); }
    /// Adds an agent to the table (the model owns it), replacing one with the same id.
    void AddAgent(Agent *agent);
    /// The queues by queue name.
    const QHash<QString, Queue *> &queues() const { return m_queues; }
    /// The queue with this name, or null.
    Queue *FindQueue(const QString &name) const { return m_queues.value(name, nullptr); }
    /// Adds a queue to the table (the model owns it), replacing one with the same name.
    void AddQueue(Queue *queue);

    int InitCount() const { return m_initCount; }
    int CleanupCount() const { return m_cleanupCount; }
    int LoginFinishedCount() const { return m_loginFinishedCount; }
    QVariantList LastLoadedReplies() const { return m_lastLoadedReplies; }
    bool LastLoadWasFull() const { return m_lastLoadFull; }
    int LoadCount() const { return m_loadCount; }
    QStringList ProcessedEvents() const { return m_processedEvents; }
    int StatisticsCount() const { return m_statisticsCount; }

private:
    void DeleteAgentsAndQueues();

    QHash<QString, Agent *> m_agents;
    QHash<QString, Queue *> m_queues;
    int m_initCount = 0;
    int m_cleanupCount = 0;
    int m_loginFinishedCount = 0;
    int m_loadCount = 0;
    QVariantList m_lastLoadedReplies;
    bool m_lastLoadFull = false;
    QStringList m_processedEvents;
    int m_statisticsCount = 0;
};

extern CallCenterManager *g_CallCenterManager;

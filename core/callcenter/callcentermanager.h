#pragma once

#include "core/callcenter/agent.h"
#include "core/callcenter/queue.h"

// Qt
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class User;

/// The owner of the call-centre model: the queues, their calls and the
/// agents, filled from the configuration load and the call-centre events of
/// the PBX session; sends the agent commands (log-in, pause, log-off) and the
/// statistics request. The only writer of the model. Windows follow it through
/// its signals; a signal that names a record comes before the record is
/// destroyed, so that a view can drop its row first.
class CallCenterManager final : public QObject
{
    Q_OBJECT

public:
    explicit CallCenterManager(QObject *parent = nullptr);
    ~CallCenterManager() override;

    // --- The PBX session's life cycle -------------------------------------
    /// At the start of every connection: credentials and flags.
    void init();
    /// The call-centre requests of the configuration load: "queues", and with
    /// full in a call-centre role also "agents" and "agent_pause_reason_codes".
    QVariantList getConfigActions(bool full) const;
    /// Builds (full) or updates (reload) queues, agents and pause reasons from the replies.
    void load(const QVariantList &replies, bool full);
    /// Once per login, after the configuration load: agent log-in or supervisor statistics.
    void onLoginFinished();
    /// At log-out: logs the own agent off (synchronously) and frees the model.
    void doCleanup();
    /// One call-centre event.
    void processEvent(const QVariantMap &event, const QString &name);
    /// The supervisor statistics of a "cmd_stats" reply (or "event_reset_stats").
    void LoadStatistics(const QVariantMap &reply);

    // --- Agent commands ----------------------------------------------------
    /// Logs the own agent in; device -1 is the phone's current device.
    void login(qnpapi::AgentLoginType type, int device);
    /// Pauses or resumes an agent (empty id: the own agent).
    void pause(bool pause, const QString &reason, const QString &agentId = QString());
    /// Logs an agent off (empty id: the own agent); async false waits up to 10 s.
    void logoff(bool async, const QString &agentId = QString());

    // --- Queries -----------------------------------------------------------
    /// The own agent record, or null.
    Agent *taveloAgent() const;
    /// The queue agent logged in on the extension, else the static member "PJSIP/<ext>", else null.
    Agent *findAgentByLoggedExt(const QString &extension) const;
    /// The names of the queues whose members hold the id.
    QStringList getQueuesForAgent(const QString &agentId) const;
    /// Whether the queue is one of the own agent's (agent role only).
    bool isOurQueue(const QString &name) const;
    QList<Queue *> getQueuesSortedByName() const;
    QList<Agent *> getAgentsSortedByName() const;
    /// The agents by agent id.
    const QHash<QString, Agent *> &agents() const { return m_agents; }
    /// The agent with this id, or null.
    Agent *FindAgent(const QString &id) const { return id.isEmpty() ? nullptr : m_agents.value(id, nullptr); }
    /// The queues by queue name.
    const QHash<QString, Queue *> &queues() const { return m_queues; }
    /// The queue with this name, or null.
    Queue *FindQueue(const QString &name) const { return name.isEmpty() ? nullptr : m_queues.value(name, nullptr); }
    /// The logged-in queue agents by extension.
    const QHash<QString, Agent *> &agentsByExtension() const { return m_extensions; }

    /// Enters an agent (owned from now on); a record with the same id is
    /// replaced in place of its table entries and destroyed after the views
    /// were told. Returns the agent.
    Agent *createAndInsertAgent(Agent *agent);
    /// The same for a record of the agents reply.
    Agent *createAndInsertAgent(const QVariantMap &record);
    /// Short names used by the session's tests.
    void AddAgent(Agent *agent) { createAndInsertAgent(agent); }
    /// Enters a queue (owned from now on), replacing one of the same name.
    void AddQueue(Queue *queue);

    /// Sends a supervisor alert on to the alert list.
    void RaiseSupervisorAlert(const QString &text);

    /// Page script: the agent card of an agent ("Agent not found." otherwise).
    Q_INVOKABLE void showAgentInfo(const QString &agentId);
    /// Page script: a chat with the agent's user (or the reason why not).
    Q_INVOKABLE void startChat(const QString &agentId);

    QStringList pauseReasons;
    QString agentNumber;
    /// The own agent PIN (clear text; kept in the keyring, never logged).
    QString agentPin;
    QString ownAgentId;
    quint32 loginWaitStart = 0;
    bool statsLoaded = false;

    // What the session's routing tests count (only with g_bLeastFormsRecord).
    int InitCount() const { return m_initCount; }
    int CleanupCount() const { return m_cleanupCount; }
    int LoginFinishedCount() const { return m_loginFinishedCount; }
    QVariantList LastLoadedReplies() const { return m_lastLoadedReplies; }
    bool LastLoadWasFull() const { return m_lastLoadFull; }
    int LoadCount() const { return m_loadCount; }
    QStringList ProcessedEvents() const { return m_processedEvents; }
    int StatisticsCount() const { return m_statisticsCount; }

public slots:
    /// The softphone registered: a Dynamic agent waiting for it logs in (within 5 s).
    void onSoftphoneRegistered();

signals:
    // Agent panel and contacts panel (agent role).
    /// The lists are to be filled (true: after login and reloads) or emptied (false: log-out).
    void agentsAndQueuesChanged(bool loaded);
    /// One agent's row is to be refreshed.
    void agentChanged(const QString &agentId);
    /// A new agent: the display filter is to be recomputed, then its row refreshed.
    void agentCreated(const QString &agentId);
    /// The agent is about to be destroyed: rows that show it go now.
    void agentRemoving(const QString &agentId);
    /// The agent is gone (also for an id the model did not know).
    void agentRemoved(const QString &agentId);
    /// One queue's real-time figures changed.
    void queueChanged(const QString &name);
    /// The own agent's strip (log-in state, pause) is to be refreshed; hide at log-out.
    void ownAgentInfoChanged(bool hide);
    /// The pause reasons arrived.
    void pauseReasonsChanged();
    /// Log-in finished in the agent role: the agent panel opens unless the user turned that off.
    void agentPanelRequested();

    // Supervisor views.
    void supervisorQueuesChanged();
    void supervisorQueueChanged(Queue *queue);
    void queueCallsChanged();
    void queueCallAdded(Queue::Call *call);
    /// Before the call is destroyed.
    void queueCallRemoving(Queue::Call *call);
    void queueCallAnswered(Queue::Call *call);
    /// The agents page: an agent is to be shown, hidden, or its entry refreshed.
    void agentShown(Agent *agent);
    void agentHidden(Agent *agent);
    void agentStatusUpdated(Agent *agent);
    void agentNameUpdated(Agent *agent);
    /// The agent statistics table.
    void agentStatsAdded(Agent *agent);
    void agentStatsUpdated(Agent *agent);
    void agentStatsRemoving(Agent *agent);
    void agentStatsReloaded();
    /// The charts: reset before a statistics load, one point, new titles.
    void chartsReset();
    void chartPoint(const QString &type, const QString &time, int value);
    void chartTitlesChanged();
    void supervisorAlertRaised(const QString &text);
    void supervisorAlertsReloaded();
    /// A script for the agents page ("SetPermissions(...)", "EnableSendMessage(...)").
    void agentsPageScript(const QString &script);
    void supervisorAgentsChanged();
    /// The supervisor window is to open ("launch_supervisor_on_login").
    void supervisorWindowRequested();
    /// Log-out in the supervisor role: every supervisor view is emptied.
    void supervisorCleared();

    /// The agent card of this agent is to be shown.
    void agentInfoRequested(const QString &agentId);
    /// A chat with the user of this extension is to be opened.
    void chatRequested(const QString &extension);

private:
    void RemoveAgentRecord(Agent *agent);
    void DeleteAgentsAndQueues();
    void DropExtensionEntriesOf(const Agent *agent);
    void EnterExtension(Agent *agent, const QString &extension);
    void ApplyStatistic(const QString &key, int value);
    void ProcessAgentEvent(const QVariantMap &event, const QString &name, bool *handled);
    void ProcessSupervisorEvent(const QVariantMap &event, const QString &name);

    QHash<QString, Queue *> m_queues;
    QHash<QString, Agent *> m_agents;
    QHash<QString, Agent *> m_extensions;
    /// The extension under which each agent of m_extensions is entered (one per agent).
    QHash<const Agent *, QString> m_extensionOf;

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

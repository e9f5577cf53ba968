#pragma once

// Qt
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Company;

/// The PBX's call centre: queues with their waiting calls, agents and static
/// members with their log-in, pause and device state, the pause reason codes
/// and the day's statistics.
///
/// It answers the configuration sub-requests "queues" and "agents" from its
/// live state (first taken from the company's "queues" and "agents"; an agent
/// record's "pin" is the agent's PIN and never sent), and the commands
/// "agent_login" ("agent_number", "pin", "type" 1 Callback or 2 Dynamic, the
/// requester's extension becomes the agent's), "agent_pause" ("pause" 1 with
/// "reason", or 0), "agent_logoff" (own: "pin"; another agent's: allowed only
/// for an account with the supervisor role 4, whatever "skip_permissions"
/// says) and "cmd_stats" (the "stats" map). A refused command answers
/// "success" 0 with one of the codes 150 "Agent not found.", 151 "Wrong agent
/// PIN.", 152 "Agent is not logged in." or 153 "Permission denied."
///
/// The events a PBX sends for these and for the queue calls the control
/// channel plays ("event_agent_logged_in", "event_agent_logged_off",
/// "event_agent_status", "event_queue_status", "event_queue_call_join",
/// "event_queue_call_answer", "event_queue_call_leave",
/// "event_queue_call_complete", "event_changed_stats") are queued after the
/// reply; TakeEvents hands them to the server.
class CallCentre final
{
public:
    explicit CallCentre(Company *company);

    /// The requester of a command: its extension and whether its account is a supervisor.
    struct Requester
    {
        QString extension;
        bool supervisor = false;
    };

    /// Whether the action is one of the requests above.
    static bool Handles(const QString &action);
    /// The reply to one of them (the company's reply frame with the live result).
    QJsonObject Handle(const QString &action, const QJsonObject &request, const Requester &requester);
    /// The events queued since the last call, in order.
    QList<QJsonObject> TakeEvents();

    /// The control commands "queue_call_join" ({"queue", "callerid"}; answers
    /// the new "uid"), "queue_call_answer" ({"uid", "agent"}),
    /// "queue_call_leave" ({"uid"}), "queue_call_complete" ({"uid",
    /// "talktime"}) and "callcentre" (the live queues and agents). False when
    /// the name is not one of them.
    bool HandleControl(const QString &name, const QJsonObject &command, QJsonObject *answer, QString *error);

private:
    struct Agent
    {
        QJsonObject record;
        QString pin;
        int answered = 0;
        int logins = 0;
        int pauses = 0;
    };
    struct QueueCall
    {
        QString uid;
        QString callerid;
        QString agent;
        qint64 joined = 0;
        qint64 answeredAt = 0;
    };
    struct Queue
    {
        QJsonObject record;
        QList<QueueCall> calls;
        int total = 0;
        int answered = 0;
        int maxwt = 0;
        qint64 waitSum = 0;
        QMap<int, int> serviceLevels;
    };

    void ensureLoaded();
    QJsonArray queueRecords() const;
    QJsonArray agentRecords() const;
    QJsonObject queueRecord(const Queue &queue) const;
    QJsonObject statistics() const;
    QJsonObject refuse(QJsonObject reply, int code) const;
    Agent *agentByNumber(const QString &number);
    bool isLoggedIn(const Agent &agent) const;
    void queueEvent(const QString &name, QJsonObject event);
    void agentStatusEvent(const Agent &agent);
    void queueStatusEvents(const QString &agentId);
    void changedStat(const QString &queue, const QString &field, int value);
    Queue *queueOfCall(const QString &uid, int *index);

    Company *const m_company;
    bool m_loaded = false;
    QStringList m_queueOrder;
    QHash<QString, Queue> m_queues;
    QStringList m_agentOrder;
    QHash<QString, Agent> m_agents;
    QList<QJsonObject> m_events;
    int m_nextCall = 1;
};

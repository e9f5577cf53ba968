#pragma once

#include "core/qnproxy/qnpapi.h"

// Qt
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

class AstCall;
class User;


/// A call-centre agent: a queue agent ("Agent/<number>") that logs in and out,
/// or a static queue member ("PJSIP/<extension>"), with its device state,
/// pause, log-in and the day's statistics. Owned by the call-centre manager.
class Agent final
{
public:
    /// An agent built from one record of the "agents" reply (or "event_agent_created").
    explicit Agent(const QVariantMap &record);
    /// A queue agent logged in by call-back on the extension (logged off when it is empty).
    Agent(const QString &agentId, const QString &loggedExtension);
    ~Agent();

    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;

    /// The PBX's start of the current day, from the agents reply; 0 when none.
    static quint32 tmpServerMidnight;

    /// Queue agent: logged in by log-in type; static member: by device state.
    bool isLoggedIn() const;
    void agentLoggedIn(qnpapi::AgentLoginType type, const QString &extension);
    void agentLoggedOff();
    void agentStatusChanged(qnpapi::AstDeviceState state, bool isPaused, const QString &reason);
    void agentCallStarted();
    void agentCallFinished(unsigned duration);
    /// Zeroes the day's counters and totals; running periods restart now.
    void resetAgentStats();

    /// The agent's directory user, or null.
    User *getUser() const;
    /// The user's avatar, or the unknown-person image.
    QImage getAvatar() const;
    /// Whether this is the logged-in user's own agent record.
    bool isOurAgent() const;
    /// In use, busy, ringing in use or on hold.
    bool isOnCall() const;

    /// Appends the call when it is not yet listed and writes the agent's id into it.
    void addCall(AstCall *call);
    /// Removes every occurrence of the call.
    void removeCall(AstCall *call);
    /// The current call: the first, unless it is a dynamic-agent leg not on a call.
    AstCall *getCall() const;

    /// The day's figures with the running periods: answered calls, pauses,
    /// log-ins, log-in seconds, pause seconds, talk seconds.
    void getAgentStats(long &calls, long &pauses, long &logins, unsigned &loginSeconds, unsigned &pauseSeconds,
                       unsigned &talkSeconds) const;
    void setNumberOfCalls(int value) { numberOfCalls = value; }
    void setLoginCount(int value) { loginCount = value; }
    void setNotReadyCount(int value) { notReadyCount = value; }
    /// "Dynamic", "Callback", "Agent" or "Static Member" (translated).
    QString getAgentType() const;

    int agent_type = 0;
    QString id;
    QString name;
    QString number;
    qnpapi::AstDeviceState status = qnpapi::DeviceStateUnknown;
    quint32 status_time = 0;
    bool paused = false;
    quint32 paused_time = 0;
    QString pausereason;
    qnpapi::AgentLoginType login_type = qnpapi::AgentLoggedOff;
    quint32 loginTime = 0;
    QString ext;
    QList<AstCall *> calls;
    qint64 numberOfCalls = 0;
    qint64 notReadyCount = 0;
    qint64 loginCount = 0;
    quint32 totalLoginTime = 0;
    quint32 notReadyTime = 0;
    quint32 totalTalkTime = 0;
    quint32 talkStart = 0;
};

Q_DECLARE_METATYPE(Agent *)

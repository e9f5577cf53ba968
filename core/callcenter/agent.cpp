/*
 * Keeps the live state and the day's figures of one call-centre agent, fed by a PBX record at
 * first and by events afterwards. Finished periods are summed in totals, while a running one is
 * held as its start time, with 0 for none; getAgentStats joins the two without changing either.
 * All durations rest on CallCenterNow, so start times must be on that same clock. The agent type
 * decides how log-in, directory user and ownership are found: 1 is a queue agent, 0 a static
 * member.
 */
#include "core/callcenter/agent.h"

#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/defaultavatars.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

// Qt
#include <QCoreApplication>

quint32 Agent::tmpServerMidnight = 0;

Agent::Agent(const QVariantMap &record)
{
    agent_type = record.value(QStringLiteral("agent_type"), 0).toInt();
    id = record.value(QStringLiteral("id")).toString();
    name = record.value(QStringLiteral("name")).toString();
    number = record.value(QStringLiteral("number")).toString();
    status = qnpapi::AstDeviceState(record.value(QStringLiteral("status"), 0).toInt());
    status_time = record.value(QStringLiteral("status_time"), 0).toUInt();
    paused = record.value(QStringLiteral("paused"), 0).toInt() != 0;
    paused_time = record.value(QStringLiteral("paused_time"), 0).toUInt();
    pausereason = record.value(QStringLiteral("pausereason")).toString();
    const QVariantMap login = record.value(QStringLiteral("login")).toMap();
    login_type = qnpapi::AgentLoginType(login.value(QStringLiteral("login_type"), 0).toInt());
    ext = login.value(QStringLiteral("ext")).toString();
    loginTime = login.value(QStringLiteral("time"), 0).toUInt();
    talkStart = record.value(QStringLiteral("talk_time"), 0).toUInt();
    // A static member has no separate log-in extension, so its own number replaces whatever the
    // record's log-in part held.
    if (agent_type == 0)
        ext = number;
    totalLoginTime = record.value(QStringLiteral("total_logintime"), 0).toUInt();
    notReadyTime = record.value(QStringLiteral("total_pausetime"), 0).toUInt();
    totalTalkTime = record.value(QStringLiteral("total_talktime"), 0).toUInt();
    // The midnight value must be set before the records are read, as it is applied only here. With
    // midnight at 1000, a log-in at 400 becomes 1000, so only today's seconds count; 0 stays 0
    // because it means that no period is running.
    if (IsSupervisorEdition() && tmpServerMidnight != 0) {
        // Running periods count from the PBX's start of the day.
        for (quint32 *time : {&loginTime, &paused_time, &talkStart}) {
            if (*time != 0 && *time < tmpServerMidnight)
                *time = tmpServerMidnight;
        }
    }
}

Agent::Agent(const QString &agentId, const QString &loggedExtension)
    : agent_type(1)
    , id(agentId)
    , login_type(loggedExtension.isEmpty() ? qnpapi::AgentLoggedOff : qnpapi::AgentCallback)
    , ext(loggedExtension)
{
    // "Agent/1001" gives the number "1001"; an id without the prefix leaves the number empty.
    if (agentId.startsWith(QLatin1String("Agent/")))
        number = agentId.mid(6);
}

Agent::~Agent() = default;

bool Agent::isLoggedIn() const
{
    if (agent_type == 1)
        return login_type != qnpapi::AgentLoggedOff;
    return status != qnpapi::DeviceStateUnknown && status != qnpapi::DeviceStateInvalid && status != qnpapi::DeviceStateUnavailable;
}

void Agent::agentLoggedIn(qnpapi::AgentLoginType type, const QString &extension)
{
    login_type = type;
    ext = extension;
    loginTime = CallCenterNow();
}

void Agent::agentLoggedOff()
{
    login_type = qnpapi::AgentLoggedOff;
    ext.clear();
    // A log-in at 1000 and a log-off at 1600 add 600 seconds. Clearing the start time afterwards
    // makes a repeated log-off add nothing.
    if (loginTime != 0)
        totalLoginTime += CallCenterNow() - loginTime;
    loginTime = 0;
}

// Only a change of the pause flag opens or closes a pause period, so a repeated event or a new
// reason during a pause does not restart it. The old state is compared before it is overwritten
// below.
void Agent::agentStatusChanged(qnpapi::AstDeviceState state, bool isPaused, const QString &reason)
{
    const quint32 now = CallCenterNow();
    if (!isPaused && paused) {
        notReadyTime += now - paused_time;
        paused_time = 0;
    } else if (isPaused && !paused) {
        paused_time = now;
    }
    if (state != status)
        status_time = now;
    status = state;
    paused = isPaused;
    pausereason = reason;
}

void Agent::agentCallStarted()
{
    talkStart = CallCenterNow();
}

void Agent::agentCallFinished(unsigned duration)
{
    // The duration passed in wins over the locally measured one. With 0, the time since
    // agentCallStarted is used, and without a recorded start nothing is added.
    if (duration != 0)
        totalTalkTime += duration;
    else if (talkStart != 0)
        totalTalkTime += CallCenterNow() - talkStart;
    talkStart = 0;
}

void Agent::resetAgentStats()
{
    numberOfCalls = 0;
    notReadyCount = 0;
    loginCount = 0;
    totalLoginTime = 0;
    notReadyTime = 0;
    totalTalkTime = 0;
    const quint32 now = CallCenterNow();
    // Running periods restart at the moment of the reset, otherwise their earlier seconds would
    // return with the next figures. Idle ones keep their 0.
    for (quint32 *time : {&loginTime, &paused_time, &talkStart}) {
        if (*time != 0)
            *time = now;
    }
}

User *Agent::getUser() const
{
    if (!g_pServer)
        return nullptr;
    // A queue agent is looked up by the extension it is logged in on, so its user can change with
    // each log-in; a static member is looked up by its fixed number.
    if (agent_type == 1)
        return login_type == qnpapi::AgentLoggedOff ? nullptr : g_pServer->FindUser(ext);
    return g_pServer->FindUser(number);
}

QImage Agent::getAvatar() const
{
    if (const User *user = getUser())
        return user->GetAvatar();
    return DefaultAvatars::Unknown;
}

bool Agent::isOurAgent() const
{
    // The tests for empty values keep an agent without a number or id from matching a user name or
    // own agent id that is not yet known.
    if (agent_type == 0)
        return g_pServer && !number.isEmpty() && number == g_pServer->GetUsername(false);
    return g_CallCenterManager && !g_CallCenterManager->ownAgentId.isEmpty() && g_CallCenterManager->ownAgentId == id;
}

bool Agent::isOnCall() const
{
    return status == qnpapi::DeviceStateInUse || status == qnpapi::DeviceStateBusy || status == qnpapi::DeviceStateRingingInUse
           || status == qnpapi::DeviceStateOnHold;
}

// The list holds plain pointers and does not own the calls, so a call must leave through
// removeCall before it is destroyed; getCall would otherwise read freed memory.
void Agent::addCall(AstCall *call)
{
    if (!call || calls.contains(call))
        return;
    calls.append(call);
    call->agentId = id;
}

void Agent::removeCall(AstCall *call)
{
    calls.removeAll(call);
}

AstCall *Agent::getCall() const
{
    if (calls.isEmpty())
        return nullptr;
    AstCall *first = calls.first();
    // When the first entry is a dynamic agent's leg that is not on a call, the second entry is
    // returned without the same test, or null if there is none.
    if (first->dynamicAgent && !first->agentOnCall)
        return calls.size() > 1 ? calls.at(1) : nullptr;
    return first;
}

void Agent::getAgentStats(long &callsAnswered, long &pauses, long &logins, unsigned &loginSeconds,
                          unsigned &pauseSeconds, unsigned &talkSeconds) const
{
    const quint32 now = CallCenterNow();
    callsAnswered = long(numberOfCalls);
    pauses = long(notReadyCount);
    logins = long(loginCount);
    loginSeconds = totalLoginTime + (isLoggedIn() ? now - loginTime : 0u);
    pauseSeconds = notReadyTime + (paused ? now - paused_time : 0u);
    // With 300 seconds in total and a call begun at 1000, asking at 1060 gives 360. The total
    // itself is unchanged, so asking repeatedly counts nothing twice.
    talkSeconds = totalTalkTime + (talkStart != 0 ? now - talkStart : 0u);
}

QString Agent::getAgentType() const
{
    if (agent_type == 1) {
        if (login_type == qnpapi::AgentDynamic)
            return QCoreApplication::translate("QObject", "Dynamic");
        if (login_type == qnpapi::AgentCallback)
            return QCoreApplication::translate("QObject", "Callback");
        // This covers each remaining log-in type, logged off included.
        return QCoreApplication::translate("QObject", "Agent");
    }
    return QCoreApplication::translate("QObject", "Static Member");
}

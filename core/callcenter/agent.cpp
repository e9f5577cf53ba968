#include "core/callcenter/agent.h"

#include "core/qnproxy/astcall.h"

Agent::Agent(const QString &agentId, const QString &loggedExtension)
    : id(agentId)
    , loggedExt(loggedExtension)
{
}

Agent::~Agent() = default;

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

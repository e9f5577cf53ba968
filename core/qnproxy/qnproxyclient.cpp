/*
 * Keeps the six texts of one client connection exactly as passed in, with no check or conversion
 * of empty values.
 */
#include "core/qnproxy/qnproxyclient.h"

QNProxyClient::QNProxyClient(const QString &clientUsername, const QString &clientAgent, const QString &clientUid,
                             const QString &clientName, const QString &clientType, const QString &clientBuildNumber)
    : username(clientUsername)
    , agent(clientAgent)
    , uid(clientUid)
    , name(clientName)
    , type(clientType)
    , buildNumber(clientBuildNumber)
{
}

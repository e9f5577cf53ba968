/*
 * Turns a supervisor's redirect of a queued call into a "queue_call_leave" command for the call
 * centre and wraps the outcome in the company's reply. An empty action is accepted too, but yields
 * an empty object without reaching either collaborator.
 */
#include "tools/pbxsim/supervisoractions.h"

#include "tools/pbxsim/callcentre.h"
#include "tools/pbxsim/company.h"

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

SupervisorActions::SupervisorActions(CallCentre *callCentre, Company *company)
    : m_callCentre(callCentre)
    , m_company(company)
{
}

bool SupervisorActions::Handles(const QString &action)
{
    return action.isEmpty() || action == str("cmd_native_transfer");
}

QJsonObject SupervisorActions::Handle(const QString &action, const QJsonObject &request)
{
    if (action.isEmpty())
        return {};
    QJsonObject answer;
    QString error;
    // The request's "uniqueid" is passed on as "uid". Only error is read afterwards; the contents
    // of answer are dropped.
    m_callCentre->HandleControl(str("queue_call_leave"), QJsonObject{{str("uid"), request.value(str("uniqueid"))}},
                                &answer, &error);
    if (!error.isEmpty() || request.value(str("number")).toString().isEmpty())
        return m_company->Reply(action, request,
                                {{str("success"), 0}, {str("error_code"), 154}, {str("message"), str("Call not found.")}});
    return m_company->Reply(action, request, {});
}

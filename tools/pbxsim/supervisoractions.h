#pragma once

// Qt
#include <QJsonObject>
#include <QString>

class CallCentre;
class Company;

/// The supervisor's commands that the call centre itself does not answer:
/// "cmd_native_transfer" ({"uniqueid", "number"}) redirects a call waiting
/// in a queue, which leaves the queue ("event_queue_call_leave"); a uniqueid
/// that is no queue call is refused with code 154 "Call not found.". Lines
/// without an "action" word (a supervisor's message with "message", "from",
/// "to", "type"; the completion of an assistance request with "uid",
/// "completed_by") are accepted and recorded, and answered with nothing.
class SupervisorActions final
{
public:
    SupervisorActions(CallCentre *callCentre, Company *company);

    /// Whether the request is one of the above.
    static bool Handles(const QString &action);
    /// The reply; an empty object when the PBX answers nothing.
    QJsonObject Handle(const QString &action, const QJsonObject &request);

private:
    CallCentre *const m_callCentre;
    Company *const m_company;
};

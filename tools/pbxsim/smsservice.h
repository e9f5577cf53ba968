#pragma once

// Qt
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// std
#include <functional>

class Company;

/// The PBX's SMS service between the colleagues of a company. An account
/// with an "sms_number" in the company file is granted SMS ("permissions" 2
/// and that number in "cmd_get_sms_permissions"); the others are not (0).
///
/// "cmd_send_sms" {"tavelo_id", "to", "message"} of a granted account is
/// answered "success" 1; then the sender gets "event_sms_sent" {"tavelo_id",
/// "id" (the PBX's id of the sender's copy)}. A "to" that is the SMS number
/// of a granted colleague of the same tenant (compared without spaces,
/// parentheses and dashes, "+" and "00" alike) gets "event_sms_received"
/// {"id" (the recipient's copy has an id of its own), "timestamp", "from"
/// (the sender's SMS number), "message"}; once the colleague's client
/// acknowledges the message ("cmd_sms_ack" with its id in "message_ids"),
/// the sender gets "event_sms_delivered" {"id" of the sender's copy}. Any other number gets
/// "event_sms_failed" {"tavelo_id", "id"}: the company has no gateway to the
/// outside. Refusals answer "success" 0: 180 "SMS is not enabled." (an
/// account without SMS), 181 "No number given.", 182 "Invalid message."
/// (empty, or longer than kMaxMessage characters).
///
/// Every SMS event waits for its user until acknowledged: it goes to the
/// user's logged-in sessions at once and "cmd_get_sms" lists those still
/// waiting ("events": [{"id": event id, "data": the event as JSON text}]), so
/// a colleague who is not logged in gets the message at the next login;
/// "cmd_sms_ack" "event_ids" removes them. At most kMaxWaiting events wait per
/// user (the oldest go first).
class SmsService final
{
public:
    /// An SMS event for the sessions of one user.
    struct Delivery
    {
        QString tenant;
        QString extension;
        QJsonObject event;
    };

    /// The events' ids come from the PBX's one sequence of event ids.
    SmsService(const Company *company, std::function<qint64()> nextEventId);

    static bool Handles(const QString &action);
    /// The reply to one of the requests above from the user (tenant, extension).
    QJsonObject Handle(const QString &action, const QJsonObject &request, const QString &tenant,
                       const QString &extension);
    /// The events to send since the last call, in order.
    QList<Delivery> TakeDeliveries();

    static constexpr int kMaxMessage = 1600;
    static constexpr int kMaxWaiting = 500;

private:
    struct Waiting
    {
        qint64 eventId = 0;
        QJsonObject event;
    };
    struct Sent
    {
        QString tenant;
        QString extension;
        qint64 id = 0; ///< the sender's copy
    };

    /// The account's SMS number (empty: SMS not granted).
    QString smsNumber(const QString &tenant, const QString &extension) const;
    /// The granted account of the tenant whose SMS number the number is; false when none.
    bool findRecipient(const QString &tenant, const QString &number, QString *extension) const;
    void queue(const QString &tenant, const QString &extension, const char *name, QJsonObject keys);
    QJsonObject refusal(const QString &action, const QJsonObject &request, int code, const QString &text) const;

    const Company *const m_company;
    std::function<qint64()> m_nextEventId;
    /// By tenant code and extension: the events not yet acknowledged.
    QHash<QString, QList<Waiting>> m_waiting;
    /// The senders of the messages not yet acknowledged by their recipient,
    /// by the id of the recipient's copy.
    QHash<qint64, Sent> m_undelivered;
    QList<Delivery> m_deliveries;
    qint64 m_nextMessageId = 1;
};

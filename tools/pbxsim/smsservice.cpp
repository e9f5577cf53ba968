/*
 * Answers the SMS requests of a company's users and creates the events that follow from them.
 * Handle() serves one request and returns its reply, while queue() records each resulting event
 * twice: in m_waiting, where it stays until acknowledged or pushed out, and in m_deliveries, which
 * the caller collects with TakeDeliveries(). Sending also notes the sender in m_undelivered under
 * the id of the recipient's copy, and the recipient's acknowledgement uses that entry to tell the
 * sender. All of this state is held in memory.
 */
#include "tools/pbxsim/smsservice.h"

#include "core/base/json.h"
#include "tools/pbxsim/company.h"
#include "tools/pbxsim/refusal.h"

// Qt
#include <QDateTime>
#include <QJsonArray>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

/// The number as the PBX compares it: no spaces, parentheses or dashes, and
/// "00" for a leading "+".
QString Comparable(const QString &number)
{
    QString digits;
    digits.reserve(number.size());
    for (const QChar c : number) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('-'))
            digits.append(c);
    }
    // The "+" is looked for after the other characters are gone, so "(+1) 23-45" becomes "+12345"
    // and then "0012345", the same as for "00 1 2345".
    if (digits.startsWith(QLatin1Char('+')))
        digits.replace(0, 1, str("00"));
    return digits;
}

QString Key(const QString &tenant, const QString &extension)
{
    // The line break keeps the pairs apart: without it, tenant "1" with extension "23" and tenant
    // "12" with extension "3" would share one list.
    return tenant + QLatin1Char('\n') + extension;
}

} // namespace

SmsService::SmsService(const Company *company, std::function<qint64()> nextEventId)
    : m_company(company)
    , m_nextEventId(std::move(nextEventId))
{
}

// Ask this before Handle(), which treats every action it does not recognise as "cmd_send_sms". A
// new action needs a branch there as well as a name here.
bool SmsService::Handles(const QString &action)
{
    return action == str("cmd_get_sms_permissions") || action == str("cmd_send_sms") || action == str("cmd_get_sms") ||
           action == str("cmd_sms_ack");
}

// The first account that matches decides. A number of spaces only is trimmed to nothing and so
// counts as not granted.
QString SmsService::smsNumber(const QString &tenant, const QString &extension) const
{
    for (const QJsonObject &account : m_company->Accounts()) {
        if (Company::ToText(account.value(str("extension"))) == extension &&
            Company::ToText(account.value(str("tenant"))) == tenant)
            return Company::ToText(account.value(str("sms_number"))).trimmed();
    }
    return QString();
}

bool SmsService::findRecipient(const QString &tenant, const QString &number, QString *extension) const
{
    // A number made up only of spaces, parentheses and dashes leaves nothing to compare and
    // matches nobody. The sender is not excluded, so a message to one's own number is received by
    // oneself.
    const QString wanted = Comparable(number);
    if (wanted.isEmpty())
        return false;
    for (const QJsonObject &account : m_company->Accounts()) {
        const QString own = Company::ToText(account.value(str("sms_number"))).trimmed();
        if (!own.isEmpty() && Company::ToText(account.value(str("tenant"))) == tenant && Comparable(own) == wanted) {
            *extension = Company::ToText(account.value(str("extension")));
            return !extension->isEmpty();
        }
    }
    return false;
}

QJsonObject SmsService::refusal(const QString &action, const QJsonObject &request, int code,
                                const QString &text) const
{
    return Refusal(*m_company, action, request, code, text);
}

void SmsService::queue(const QString &tenant, const QString &extension, const char *name, QJsonObject keys)
{
    keys.insert(str("type"), str("event"));
    keys.insert(str("event"), str(name));
    const qint64 eventId = m_nextEventId();
    keys.insert(str("event_id"), eventId);
    QList<Waiting> &waiting = m_waiting[Key(tenant, extension)];
    waiting.append({eventId, keys});
    // The new event is already in the list, so the 501st pushes out the first. For a received
    // message the m_undelivered entry goes too, since an acknowledgement counts only while its
    // event still waits and could no longer clear it.
    while (waiting.size() > kMaxWaiting) {
        // A message nobody will read any more is never reported delivered.
        const QJsonObject dropped = waiting.takeFirst().event;
        if (dropped.value(str("event")).toString() == str("event_sms_received"))
            m_undelivered.remove(static_cast<qint64>(dropped.value(str("id")).toDouble()));
    }
    m_deliveries.append({tenant, extension, keys});
}

QJsonObject SmsService::Handle(const QString &action, const QJsonObject &request, const QString &tenant,
                               const QString &extension)
{
    const QString own = smsNumber(tenant, extension);
    if (action == str("cmd_get_sms_permissions")) {
        return m_company->Reply(action, request,
                                {{str("permissions"), own.isEmpty() ? 0 : 2}, {str("sms_number"), own}});
    }
    if (action == str("cmd_get_sms")) {
        QJsonArray events;
        // value() gives a copy and creates no entry for a user without events. Listing removes
        // nothing, so the same events come again until acknowledged.
        for (const Waiting &waiting : m_waiting.value(Key(tenant, extension))) {
            QJsonObject data = waiting.event;
            data.remove(str("type"));
            // The event id moves to the outer "id"; the "id" left inside the data is the message's
            // own, from a different sequence.
            data.remove(str("event_id"));
            events.append(QJsonObject{{str("id"), waiting.eventId},
                                      {str("data"), QString::fromLatin1(json_serialize(data.toVariantMap()))}});
        }
        return m_company->Reply(action, request, {{str("events"), events}});
    }
    if (action == str("cmd_sms_ack")) {
        QList<Waiting> &waiting = m_waiting[Key(tenant, extension)];
        const QJsonArray eventIds = request.value(str("event_ids")).toArray();
        const QJsonArray messageIds = request.value(str("message_ids")).toArray();
        // Senders are told before the events are erased below, because the check for "ours" needs
        // the received event still in the list.
        for (const QJsonValue &value : messageIds) {
            // A value that is no number becomes -1, which matches no message, as ids start at 1.
            const qint64 id = static_cast<qint64>(value.toDouble(-1));
            // Only the recipient's acknowledgement tells the sender.
            bool ours = false;
            for (const Waiting &item : qAsConst(waiting)) {
                ours = ours || (item.event.value(str("event")).toString() == str("event_sms_received") &&
                                static_cast<qint64>(item.event.value(str("id")).toDouble()) == id);
            }
            const auto sent = m_undelivered.constFind(id);
            if (ours && sent != m_undelivered.constEnd()) {
                // The entry is copied because erasing it destroys it. With the entry gone, the
                // same id acknowledged again tells the sender nothing more.
                const Sent sender = *sent;
                m_undelivered.erase(sent);
                queue(sender.tenant, sender.extension, "event_sms_delivered", {{str("id"), sender.id}});
            }
        }
        // An event id removes an event of any kind. A message id removes received messages only,
        // because the sender's own events carry message ids as well.
        for (auto it = waiting.begin(); it != waiting.end();) {
            const qint64 messageId = static_cast<qint64>(it->event.value(str("id")).toDouble());
            const bool received = it->event.value(str("event")).toString() == str("event_sms_received");
            if (eventIds.contains(QJsonValue(static_cast<double>(it->eventId))) ||
                (received && messageIds.contains(QJsonValue(static_cast<double>(messageId)))))
                it = waiting.erase(it);
            else
                ++it;
        }
        // The lookup above creates an entry even for a user with no events, so an empty list is
        // taken out again. The reference "waiting" is invalid from here on.
        if (waiting.isEmpty())
            m_waiting.remove(Key(tenant, extension));
        return m_company->Reply(action, request, QJsonObject());
    }

    // cmd_send_sms
    if (own.isEmpty())
        return refusal(action, request, 180, str("SMS is not enabled."));
    const QString to = Company::ToText(request.value(str("to"))).trimmed();
    if (to.isEmpty() || to.size() > 64)
        return refusal(action, request, 181, str("No number given."));
    // A message that is not a JSON string reads as empty and is refused. The length counts UTF-16
    // units, so an emoji outside the basic plane takes two.
    const QString message = request.value(str("message")).toString();
    if (message.isEmpty() || message.size() > kMaxMessage)
        return refusal(action, request, 182, str("Invalid message."));
    const qint64 tavelo = static_cast<qint64>(request.value(str("tavelo_id")).toDouble());
    // Ids are drawn only once the request has passed its checks. "event_sms_sent" is queued first,
    // so it precedes the outcome; "tavelo_id" is echoed so the client can match the event to its
    // request.
    const qint64 id = m_nextMessageId++;
    queue(tenant, extension, "event_sms_sent", {{str("tavelo_id"), tavelo}, {str("id"), id}});
    QString recipient;
    if (findRecipient(tenant, to, &recipient)) {
        // Both copies draw from one sequence. For the very first message the sender's id is 1 and
        // the copy's is 2; m_undelivered maps 2 to the sender and 1, and acknowledging 2 yields
        // "event_sms_delivered" with id 1.
        const qint64 copy = m_nextMessageId++;
        m_undelivered.insert(copy, {tenant, extension, id});
        queue(tenant, recipient, "event_sms_received",
              {{str("id"), copy},
               {str("timestamp"), QDateTime::currentSecsSinceEpoch()},
               {str("from"), own},
               {str("message"), message}});
    } else {
        // An unknown number is no refusal: the request is still answered like a delivered one, and
        // the failure reaches the sender as an event.
        queue(tenant, extension, "event_sms_failed", {{str("tavelo_id"), tavelo}, {str("id"), id}});
    }
    return m_company->Reply(action, request, QJsonObject());
}

QList<SmsService::Delivery> SmsService::TakeDeliveries()
{
    QList<Delivery> deliveries;
    // The swap leaves the member list empty, so each event is handed out once. The copies in
    // m_waiting stay for "cmd_get_sms".
    deliveries.swap(m_deliveries);
    return deliveries;
}

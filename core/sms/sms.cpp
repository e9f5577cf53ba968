/*
 * Keeps the SMS history and the conversation list in the application database in step with the
 * PBX. Messages and status reports come in live through processEvent or as a backlog through
 * loadSMSFromServer, and both end in handleEvent, which writes the tables, emits the signals and
 * acknowledges what has been dealt with. Sending goes the other way: sendSMS stores the row first,
 * and its id travels with the request so that later events can be tied back to it. The unread
 * count is recomputed from the conversation table, not counted up and down.
 */
#include "core/sms/sms.h"

#include "core/base/appdatabase.h"
#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/base/diagnosticlog.h"
#include "core/base/json.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/qtavelosqlquery.h"

// Qt
#include <QDateTime>
#include <QSqlDatabase>
#include <QVariantList>

SMS *g_pSMS = nullptr;

namespace {

// The stored format: the readers take the columns by position.
const char kHistoryTable[] =
    "CREATE TABLE sms_history ( `id` INTEGER PRIMARY KEY AUTOINCREMENT, `server_id` INTEGER UNIQUE, `number` TEXT, "
    "`message` TEXT, `sent_date` INTEGER, `delivery_date` INTEGER, `status` INTEGER )";
// The number is the primary key, so there is one row per number, and each INSERT OR REPLACE
// overwrites it with the latest message.
const char kConversationsTable[] =
    "CREATE TABLE sms_conversations ( `number` TEXT, `message` TEXT, `inbound` INTEGER, `read` INTEGER, `datetime` "
    "INTEGER, PRIMARY KEY(`number`) )";

/// Message states of "sms_history".
enum Status : int { Received = 0, Sent = 1, Failed = 2, Delivered = 3 };

uint Now()
{
    return static_cast<uint>(QDateTime::currentSecsSinceEpoch());
}

// Works on a copy because preparePhoneNumber changes its argument in place. Numbers are brought to
// this form before they are stored, or differently written forms of one number would end up in
// separate conversations.
QString Normalised(QString number)
{
    PhoneUtils::preparePhoneNumber(number);
    return number;
}

/// Whether a number can name a conversation: it holds no zero character.
bool IsStorableNumber(const QString &number)
{
    return !number.contains(QChar(0));
}

/// The application database when it is open.
bool OpenDatabase(QSqlDatabase *db)
{
    *db = appDatabase();
    return db->isValid() && db->isOpen();
}

} // namespace

SMS::SMS(QObject *parent)
    : QObject(parent)
{
    g_pSMS = this;
    QSqlDatabase db;
    if (OpenDatabase(&db)) {
        ContactManager::CreateDBTable(QStringLiteral("sms_history"), QString::fromLatin1(kHistoryTable), db);
        ContactManager::CreateDBTable(QStringLiteral("sms_conversations"), QString::fromLatin1(kConversationsTable),
                                      db);
        // Run on every start; when the index exists the statement fails, and that is fine.
        QSqlQuery index(db);
        index.exec(QStringLiteral("CREATE INDEX index_sms_history_number ON sms_history (number)"));
        index.exec(QStringLiteral("CREATE INDEX index_sms_conversations_datetime ON sms_conversations ( datetime DESC )"));
    }
    updateUnreadCount();
}

SMS::~SMS()
{
    if (g_pSMS == this)
        g_pSMS = nullptr;
}

void SMS::setPermissions(int permissions, const QString &smsNumber)
{
    m_permissions = static_cast<Permissions>(permissions);
    m_smsNumber = smsNumber;
}

bool SMS::sendCommand(QVariantMap &request)
{
    if (m_sender)
        return m_sender(request);
    return g_pServer && g_pServer->SendCommand(request);
}

void SMS::log(const QString &text, int level)
{
    LogGeneral(text, level);
}

void SMS::processEvent(const QVariantMap &event, bool live)
{
    handleEvent(event, live);
}

// Returns false only for a received message that was refused or could not be stored; the caller
// must then leave the event unacknowledged. Status events and unknown names return true.
bool SMS::handleEvent(const QVariantMap &event, bool live)
{
    const QString name = event.value(QStringLiteral("event")).toString();
    QVariantMap ack;
    // Live events are acknowledged here one at a time. Backlog events put no event id into this
    // map, because loadSMSFromServer acknowledges theirs together; a received message from the
    // backlog still has its own message id acknowledged here.
    if (live)
        ack.insert(QStringLiteral("event_ids"), QVariantList{event.value(QStringLiteral("event_id")).toUInt()});

    QSqlDatabase db;
    const bool open = OpenDatabase(&db);
    if (name == QLatin1String("event_sms_received")) {
        const uint id = event.value(QStringLiteral("id")).toUInt();
        const uint timestamp = event.value(QStringLiteral("timestamp")).toUInt();
        const QString number = Normalised(event.value(QStringLiteral("from")).toString());
        const QString text = event.value(QStringLiteral("message")).toString();
        // A number with a zero character names no conversation of its own:
        // the database's text functions and the windows read it cut there,
        // as another person's number. It is refused like a message that
        // cannot be stored.
        if (!IsStorableNumber(number)) {
            log(QStringLiteral("Refused SMS %1: its sender's number holds a zero character; it stays on the PBX.")
                    .arg(id),
                LogError);
            return false;
        }
        // A message is acknowledged only once it is stored here (or was
        // stored already): one that could not be stored stays with the PBX,
        // which hands it over again with the next backlog.
        if (!open || !storeReceived(db, id, timestamp, number, text)) {
            log(QStringLiteral("Failed to store SMS %1; it stays on the PBX.").arg(id), LogError);
            return false;
        }
        ack.insert(QStringLiteral("message_ids"), QVariantList{id});
        if (live) {
            // Backlog messages skip this, so a long backlog does not raise one notification per
            // message; loadSMSFromServer recounts once at its end.
            updateUnreadCount();
            notifyReceived(number);
        }
    } else if (name == QLatin1String("event_sms_sent")) {
        if (open) {
            // Ties the PBX's id to the local row that sendSMS created. If row 12 comes back with
            // id 900, a later delivery or failure report for 900 finds row 12 through server_id.
            QTaveloSqlQuery query(db);
            query.execPrepared(QStringLiteral("UPDATE sms_history SET server_id = :server_id WHERE id = :id"),
                               {{QStringLiteral(":server_id"), event.value(QStringLiteral("id")).toUInt()},
                                {QStringLiteral(":id"), event.value(QStringLiteral("tavelo_id")).toUInt()}});
        }
    } else if (name == QLatin1String("event_sms_delivered")) {
        if (open) {
            const uint id = event.value(QStringLiteral("id")).toUInt();
            QTaveloSqlQuery update(db);
            update.execPrepared(QStringLiteral("UPDATE sms_history SET status = 3 WHERE server_id = :server_id"),
                                {{QStringLiteral(":server_id"), id}});
            // The row was found by the PBX's id, but listeners get the number and the local row
            // id, so both are read back. An id that matches no row emits nothing.
            QTaveloSqlQuery select(db);
            if (select.execPrepared(QStringLiteral("SELECT number, id FROM sms_history WHERE server_id = :server_id"),
                                    {{QStringLiteral(":server_id"), id}}) &&
                select.next()) {
                emit smsDelivered(select.value(0).toString(), select.value(1).toInt());
            }
        }
    } else if (name == QLatin1String("event_sms_failed")) {
        if (open) {
            // A failure can name the message by its local row id or, without tavelo_id, by the
            // PBX's id; -1 marks the second case.
            const int localId = event.contains(QStringLiteral("tavelo_id"))
                                    ? event.value(QStringLiteral("tavelo_id")).toInt()
                                    : -1;
            QString number;
            int rowId = -1;
            if (localId != -1) {
                QTaveloSqlQuery update(db);
                update.execPrepared(QStringLiteral("UPDATE sms_history SET status = 2 WHERE id = :id"),
                                    {{QStringLiteral(":id"), localId}});
                QTaveloSqlQuery select(db);
                if (select.execPrepared(QStringLiteral("SELECT number FROM sms_history WHERE id = :id"),
                                        {{QStringLiteral(":id"), localId}}) &&
                    select.next()) {
                    number = select.value(0).toString();
                }
                rowId = localId;
            } else {
                const int serverId = event.value(QStringLiteral("id")).toInt();
                QTaveloSqlQuery update(db);
                update.execPrepared(QStringLiteral("UPDATE sms_history SET status = 2 WHERE server_id = :server_id"),
                                    {{QStringLiteral(":server_id"), serverId}});
                QTaveloSqlQuery select(db);
                if (select.execPrepared(
                        QStringLiteral("SELECT id, number FROM sms_history WHERE server_id = :server_id"),
                        {{QStringLiteral(":server_id"), serverId}}) &&
                    select.next()) {
                    rowId = select.value(0).toInt();
                    number = select.value(1).toString();
                }
            }
            if (!number.isEmpty())
                emit smsFailed(number, rowId);
            else
                log(QStringLiteral("Failed to handle sms failed event."), LogError);
        }
    }

    if (!ack.isEmpty()) {
        ack.insert(QStringLiteral("action"), QStringLiteral("cmd_sms_ack"));
        sendCommand(ack);
    }
    return true;
}

bool SMS::storeReceived(QSqlDatabase &db, uint id, uint timestamp, const QString &number, const QString &text)
{
    QTaveloSqlQuery known(db);
    if (!known.execPrepared(QStringLiteral("SELECT id FROM sms_history WHERE server_id = :server_id"),
                            {{QStringLiteral(":server_id"), id}}))
        return false;
    const bool storedBefore = known.next();
    const uint now = Now();
    QTaveloSqlQuery conversation(db);
    // The conversation takes the local time of arrival, while the history row below keeps the
    // event's timestamp as sent_date and the arrival as delivery_date.
    if (!conversation.execPrepared(
            QStringLiteral("INSERT OR REPLACE INTO sms_conversations (number, message, inbound, read, datetime) "
                           "VALUES (:number, :message, 1, 0, :datetime)"),
            {{QStringLiteral(":number"), number}, {QStringLiteral(":message"), text}, {QStringLiteral(":datetime"), now}}))
        return false;
    // The same message a second time (same server id) adds no row and no signal.
    if (storedBefore)
        return true;
    QTaveloSqlQuery history(db);
    // When this insert fails, the false result keeps the message unacknowledged; the next attempt
    // finds no history row for it and tries the insert again.
    if (!history.execPrepared(
            QStringLiteral("INSERT INTO sms_history (server_id, number, message, sent_date, delivery_date, status) "
                           "VALUES (:server_id, :number, :message, :sent_date, :delivery_date, 0)"),
            {{QStringLiteral(":server_id"), id},
             {QStringLiteral(":number"), number},
             {QStringLiteral(":message"), text},
             {QStringLiteral(":sent_date"), timestamp},
             {QStringLiteral(":delivery_date"), now}}))
        return false;
    emit smsReceived(number, text, history.lastInsertId().toInt(), timestamp);
    return true;
}

void SMS::loadSMSFromServer(const QVariantMap &reply)
{
    const QVariantList events = reply.value(QStringLiteral("events")).toList();
    QVariantList eventIds;
    for (const QVariant &item : events) {
        const QVariantMap entry = item.toMap();
        // This id numbers the backlog entry and is the one to acknowledge; the id inside a
        // received event's data is the message's own.
        const int id = entry.value(QStringLiteral("id")).toInt();
        // The backlog's data is the event's JSON text; read as UTF-8 so that
        // a message in any script arrives as it was written.
        bool ok = false;
        const QVariantMap event = json_parse(entry.value(QStringLiteral("data")).toString().toUtf8(), &ok).toMap();
        if (ok) {
            // A refused event is left out of the acknowledgement: of entries 5, 6 and 7 with 6
            // refused, the list is 5 and 7.
            if (!handleEvent(event, false))
                continue;
        } else {
            // Text that cannot be parsed would fail the same way every time, so its id is still
            // acknowledged below and the entry does not keep coming back.
            log(QStringLiteral("Failed to parse SMS event with id %1.").arg(id), LogError);
        }
        eventIds.append(id);
    }
    if (events.isEmpty())
        return;
    // With every event refused there is nothing to acknowledge, but storeReceived may have changed
    // a conversation before it failed, so the count is still refreshed.
    if (eventIds.isEmpty()) {
        updateUnreadCount();
        return;
    }
    QVariantMap ack{{QStringLiteral("action"), QStringLiteral("cmd_sms_ack")}, {QStringLiteral("event_ids"), eventIds}};
    sendCommand(ack);
    updateUnreadCount();
}

// Returns the local row id, or -1 when nothing was stored or sent. An id means that the message is
// in the history, not that the PBX has taken it; a failure reported later changes the row's status
// through handleEvent.
int SMS::sendSMS(QString number, QString text)
{
    if (!isEnabled())
        return -1;
    PhoneUtils::preparePhoneNumber(number);
    if (!IsStorableNumber(number)) {
        log(QStringLiteral("SMS not sent: the number holds a zero character."), LogError);
        return -1;
    }
    QSqlDatabase db;
    if (!OpenDatabase(&db))
        return -1;
    const uint now = Now();
    QTaveloSqlQuery insert(db);
    // server_id stays NULL until event_sms_sent fills it in; SQLite lets a UNIQUE column hold many
    // NULLs, so several messages can wait at once.
    if (!insert.execPrepared(QStringLiteral("INSERT INTO sms_history (number, message, sent_date, status) VALUES "
                                            "(:number, :message, :sent_date, 1)"),
                             {{QStringLiteral(":number"), number},
                              {QStringLiteral(":message"), text},
                              {QStringLiteral(":sent_date"), now}})) {
        return -1;
    }
    // The row must exist before the request is built, as its id goes out as tavelo_id and is
    // looked up again when sent and failed events return it.
    const int rowId = insert.lastInsertId().toInt();
    QTaveloSqlQuery conversation(db);
    // Outgoing messages are written as already read, so they do not count as unread.
    conversation.execPrepared(
        QStringLiteral("INSERT OR REPLACE INTO sms_conversations (number, message, inbound, read, datetime) VALUES "
                       "(:number, :message, 0, 1, :datetime)"),
        {{QStringLiteral(":number"), number}, {QStringLiteral(":message"), text}, {QStringLiteral(":datetime"), now}});
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_send_sms")},
                        {QStringLiteral("tavelo_id"), rowId},
                        {QStringLiteral("to"), number},
                        {QStringLiteral("message"), text}};
    sendCommand(request);
    return rowId;
}

void SMS::markAsRead(QString number)
{
    QSqlDatabase db;
    if (!OpenDatabase(&db))
        return;
    PhoneUtils::preparePhoneNumber(number);
    QTaveloSqlQuery query(db);
    query.execPrepared(QStringLiteral("UPDATE sms_conversations SET read = 1 WHERE number = :number"),
                       {{QStringLiteral(":number"), number}});
    updateUnreadCount();
}

// An empty number deletes all conversations and the whole history, so a caller that means one
// conversation must not pass it. Other numbers are compared as given, without preparePhoneNumber,
// and have to be in the stored form.
void SMS::deleteConversation(QString number)
{
    QSqlDatabase db;
    if (OpenDatabase(&db)) {
        QTaveloSqlQuery query(db);
        if (number.isEmpty()) {
            query.exec(QStringLiteral("DELETE FROM sms_conversations"));
            query.exec(QStringLiteral("DELETE FROM sms_history"));
        } else {
            query.execPrepared(QStringLiteral("DELETE FROM sms_conversations WHERE number = :number"),
                               {{QStringLiteral(":number"), number}});
            query.execPrepared(QStringLiteral("DELETE FROM sms_history WHERE number = :number"),
                               {{QStringLiteral(":number"), number}});
        }
    }
    updateUnreadCount();
}

void SMS::updateUnreadCount()
{
    QSqlDatabase db;
    if (!OpenDatabase(&db))
        return;
    QTaveloSqlQuery query(db);
    // Counts conversations, not messages: three unread messages from one number count as 1. A
    // failed query keeps the previous count and emits nothing.
    if (!query.exec(QStringLiteral("select count(read) from sms_conversations where read=0")) || !query.next())
        return;
    const int count = query.value(0).toInt();
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    // The main window follows this signal with its notifications and badge.
    emit unreadChanged(count);
}

// A PBX user wins over a contact with the same number. Only a user supplies an avatar; with no
// match both strings come back empty.
void SMS::findContactByNumber(const QString &number, QString &name, QString &avatar)
{
    name.clear();
    avatar.clear();
    if (User *user = g_pServer ? g_pServer->findUserByPhoneNumber(number) : nullptr) {
        name = user->GetName(false);
        avatar = user->GetAvatarPath(false);
        return;
    }
    if (Contact *contact = g_pContactManager ? g_pContactManager->FindContactByPhoneNumber(number) : nullptr)
        name = contact->name;
}

void SMS::notifyReceived(const QString &number)
{
    if (!isEnabled())
        return;
    // The number itself stands in for the name when neither lookup knows it; the extension stays
    // empty unless the sender is a PBX user.
    QString name = number;
    QString extension;
    if (User *user = g_pServer ? g_pServer->findUserByPhoneNumber(number) : nullptr) {
        name = user->GetName(false);
        extension = user->GetExtension();
    } else if (Contact *contact = g_pContactManager ? g_pContactManager->FindContactByPhoneNumber(number) : nullptr) {
        name = contact->name;
    }
    // "New SMS from:\n%1": the first line is the notification's title, the rest its body.
    const QString text = tr("New SMS from:\n%1").arg(name);
    // Splits "New SMS from:\n100" at index 13 into the title "New SMS from:" and the body "100". A
    // text without a line feed becomes the title alone.
    const int lineFeed = text.indexOf(QLatin1Char('\n'));
    emit notificationRequested(lineFeed < 0 ? text : text.left(lineFeed),
                               lineFeed < 0 ? QString() : text.mid(lineFeed + 1), extension, 10000,
                               QSystemTrayIcon::Information);
}

// The SMS core: events and the backlog stored in the application database
// and acknowledged (a received message only once it is stored), sending,
// delivery and failure reports, read marks, deletion, the unread count of
// conversations, the desktop notice, the stored table format, the length
// counting; and the acknowledgements reaching the PBX simulator over a real
// session.

#include "core/base/appdatabase.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/settings.h"
#include "core/qnproxy/server.h"
#include "core/sms/sms.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// std
#include <memory>

namespace {

/// The rows of a table as "column|column|..." in row-id order.
QStringList Rows(const QString &select)
{
    // Reads through the application database that the SMS core writes to, so the tests see the
    // stored rows and not the object's own state.
    QStringList rows;
    QSqlQuery query(appDatabase());
    // A failed query gives one row with its text. A check for an empty table therefore fails on a
    // missing table instead of passing.
    if (!query.exec(select))
        return {QStringLiteral("failed: ") + select};
    while (query.next()) {
        QStringList columns;
        // NULL is written out, so a column never filled differs from an empty string or 0.
        for (int i = 0; i < query.record().count(); ++i)
            columns << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

// Builds an event as processEvent takes it: a copy of the fields with the name added under
// "event", replacing such a field if there is one.
QVariantMap Event(const QString &name, const QVariantMap &fields)
{
    QVariantMap event = fields;
    event.insert(QStringLiteral("event"), name);
    return event;
}

} // namespace

// Each test starts with empty tables and a new SMS object whose commands are collected in m_sent
// instead of going to a PBX. The last test drops that object and works with a real session.
class TestSms final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lengthCounting_data();
    void lengthCounting();
    void liveReceivedMessage();
    void backlog();
    void backlogDataIsUtf8();
    void sameMessageTwice();
    void notStoredIsNotAcknowledged();
    void numberWithAZeroCharacterIsRefused();
    void sendDeliverFail();
    void unknownEventIsAcknowledgedOnly();
    void readMarksDeletionAndUnreadCount();
    void storedFormatIsChecked();
    void acknowledgementsReachThePbx();

private:
    // Created before m_sms and released after it, in init() and cleanup().
    std::unique_ptr<ContactManager> m_contacts;
    std::unique_ptr<SMS> m_sms;
    // The commands in the order they were sent; tests clear it between steps to look at one step
    // alone.
    QList<QVariantMap> m_sent;
};

void TestSms::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_contacts = std::make_unique<ContactManager>();
    // The tables go before the SMS object is made, because its constructor creates them when they
    // are missing and counts the unread conversations found in them.
    QSqlQuery drop(appDatabase());
    drop.exec(QStringLiteral("DROP TABLE IF EXISTS sms_history"));
    drop.exec(QStringLiteral("DROP TABLE IF EXISTS sms_conversations"));
    m_sms = std::make_unique<SMS>();
    m_sent.clear();
    // Stands in for the connection: it keeps a copy of the request and returns true, as for a
    // command that went out.
    m_sms->SetCommandSender([this](QVariantMap &request) {
        m_sent.append(request);
        return true;
    });
}

void TestSms::cleanup()
{
    // The SMS object goes first, the reverse of the order in init().
    m_sms.reset();
    m_contacts.reset();
}

void TestSms::lengthCounting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("remaining");

    // Texts in the GSM 7-bit alphabet hold 160 characters in one part and 153 in each part of
    // several. So 161 characters need two parts with 306 - 161 = 145 left, and 307 need three with
    // 459 - 307 = 152 left.
    const QString a(QLatin1Char('a'));
    QTest::newRow("empty") << QString() << 0 << 160;
    QTest::newRow("one") << a << 1 << 159;
    QTest::newRow("160") << a.repeated(160) << 1 << 0;
    QTest::newRow("161") << a.repeated(161) << 2 << 145;
    QTest::newRow("306") << a.repeated(306) << 2 << 0;
    QTest::newRow("307") << a.repeated(307) << 3 << 152;
    QTest::newRow("612") << a.repeated(612) << 4 << 0;
    QTest::newRow("613") << a.repeated(613) << 5 << 152;
    // A character of the extension table takes two places: ten capitals and one bracket use 12 of
    // 160, leaving 148.
    QTest::newRow("Greek capitals and one [") << QString(10, QChar(0x0394)) + QStringLiteral("[") << 1 << 148;
    // The euro sign also takes two places, so 160 characters count as 161 and spill into a second
    // part.
    QTest::newRow("159 and a euro") << a.repeated(159) + QChar(0x20AC) << 2 << 145;
    QTest::newRow("80 [") << QString(80, QLatin1Char('[')) << 1 << 0;
    // Nine characters of two places each use 18, leaving 142.
    QTest::newRow("every extension character") << QStringLiteral("^{}\\[~]|\u20AC") << 1 << 142;
    QTest::newRow("line ends and Ç") << QStringLiteral("\r\n\u00C7") << 1 << 157;
    // The small ç is not in the 7-bit alphabet, though the capital is. One such character turns
    // the whole text into UCS-2, with 70 characters in one part and 67 in each of several.
    QTest::newRow("70 ç") << QString(70, QChar(0x00E7)) << 1 << 0;
    // Two parts hold 134, so 63 are left.
    QTest::newRow("71 ç") << QString(71, QChar(0x00E7)) << 2 << 63;
    QTest::newRow("268 ç") << QString(268, QChar(0x00E7)) << 4 << 0;
    // Five parts hold 335, so 66 are left.
    QTest::newRow("269 ç") << QString(269, QChar(0x00E7)) << 5 << 66;
    QTest::newRow("form feed is UCS-2") << QStringLiteral("\f") << 1 << 69;
    // The emoji lies outside the basic plane and counts as two UTF-16 units: 70 - 2 = 68.
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << 1 << 68;
    QTest::newRow("lower-case Greek is UCS-2") << QStringLiteral("\u03B4") << 1 << 69;
}

void TestSms::lengthCounting()
{
    QFETCH(QString, text);
    QFETCH(int, parts);
    QFETCH(int, remaining);
    // Starts at a value that no row expects, so an output left unwritten cannot pass.
    int gotParts = -1;
    int gotRemaining = -1;
    SMS::getCount(text, gotParts, gotRemaining);
    QCOMPARE(gotParts, parts);
    QCOMPARE(gotRemaining, remaining);
}

void TestSms::liveReceivedMessage()
{
    // Permission 2 with a number enables SMS; the notice depends on it, as the second half of the
    // test shows.
    m_sms->setPermissions(2, QStringLiteral("+15550100"));
    QSignalSpy received(m_sms.get(), &SMS::smsReceived);
    QSignalSpy unread(m_sms.get(), &SMS::unreadChanged);
    QSignalSpy notices(m_sms.get(), &SMS::notificationRequested);
    // The true marks a live event, which is acknowledged on its own. The sender is written with
    // spaces and brackets, and the text has quotes and SQL in it, to show that both are stored as
    // data.
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 41},
                               {QStringLiteral("id"), 9001},
                               {QStringLiteral("timestamp"), 1700000000},
                               {QStringLiteral("from"), QStringLiteral("+1 (555) 123-4567")},
                               {QStringLiteral("message"), QStringLiteral("It's \"done\"; DROP TABLE x; --")}}),
                        true);

    // One acknowledgement with both lists.
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.at(0).value(QStringLiteral("action")).toString(), QStringLiteral("cmd_sms_ack"));
    QCOMPARE(m_sent.at(0).value(QStringLiteral("event_ids")).toList(), QVariantList{41u});
    QCOMPARE(m_sent.at(0).value(QStringLiteral("message_ids")).toList(), QVariantList{9001u});
    // Stored with the number normalised and the text unchanged.
    const QStringList history = Rows(QStringLiteral("SELECT server_id, number, message, sent_date, status FROM "
                                                    "sms_history"));
    // The number keeps its plus sign and loses spaces, brackets and dashes. Status 0 is a received
    // message.
    QCOMPARE(history, QStringList{QStringLiteral("9001|+15551234567|It's \"done\"; DROP TABLE x; --|1700000000|0")});
    // A new inbound message leaves its conversation unread.
    QCOMPARE(Rows(QStringLiteral("SELECT number, inbound, read FROM sms_conversations")),
             QStringList{QStringLiteral("+15551234567|1|0")});
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("+15551234567"));
    QCOMPARE(received.at(0).at(3).toUInt(), 1700000000u);
    QCOMPARE(unread.size(), 1);
    QCOMPARE(m_sms->getUnreadCount(), 1);
    // The notice: title and body from "New SMS from:\n%1".
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("New SMS from:"));
    QCOMPARE(notices.at(0).at(1).toString(), QStringLiteral("+15551234567"));

    // With SMS not enabled the message is stored, without a notice.
    m_sms->setPermissions(0, QString());
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 42},
                               {QStringLiteral("id"), 9002},
                               {QStringLiteral("timestamp"), 1700000001},
                               {QStringLiteral("from"), QStringLiteral("5551234")},
                               {QStringLiteral("message"), QStringLiteral("hi")}}),
                        true);
    // Still the one notice from before, while smsReceived was emitted again.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(received.size(), 2);
    // The second message came from another number and so opened a second unread conversation.
    QCOMPARE(m_sms->getUnreadCount(), 2);
}

void TestSms::backlog()
{
    QSignalSpy unread(m_sms.get(), &SMS::unreadChanged);
    // A backlog entry carries its event as JSON text in "data". The id inside it is the message's
    // (7); the id of the entry around it is the event's (11).
    const QString one = QString::fromUtf8(json_serialize(QVariantMap{{QStringLiteral("event"), QStringLiteral("event_sms_received")},
                                                                     {QStringLiteral("id"), 7},
                                                                     {QStringLiteral("timestamp"), 100},
                                                                     {QStringLiteral("from"), QStringLiteral("5550001")},
                                                                     {QStringLiteral("message"), QStringLiteral("first")}}));
    const QString two = QString::fromUtf8(json_serialize(QVariantMap{{QStringLiteral("event"), QStringLiteral("event_sms_delivered")},
                                                                     {QStringLiteral("id"), 3}}));
    // The second entry is broken JSON and must not stop the third from being handled.
    m_sms->loadSMSFromServer({{QStringLiteral("events"),
                               QVariantList{QVariantMap{{QStringLiteral("id"), 11}, {QStringLiteral("data"), one}},
                                            QVariantMap{{QStringLiteral("id"), 12}, {QStringLiteral("data"), QStringLiteral("{broken")}},
                                            QVariantMap{{QStringLiteral("id"), 13}, {QStringLiteral("data"), two}}}}});
    // The received message with its message id only, then one list of every event id.
    QCOMPARE(m_sent.size(), 2);
    QCOMPARE(m_sent.at(0).value(QStringLiteral("message_ids")).toList(), QVariantList{7u});
    QVERIFY(!m_sent.at(0).contains(QStringLiteral("event_ids")));
    QCOMPARE(m_sent.at(1).value(QStringLiteral("action")).toString(), QStringLiteral("cmd_sms_ack"));
    // Event 12 is in the list although its data could not be read. Event 13 reports on an unknown
    // message and sent no command of its own.
    QCOMPARE(m_sent.at(1).value(QStringLiteral("event_ids")).toList(), (QVariantList{11, 12, 13}));
    QVERIFY(!m_sent.at(1).contains(QStringLiteral("message_ids")));
    // The unread count is announced once for this backlog.
    QCOMPARE(unread.size(), 1);

    // An empty backlog sends nothing and does not recount.
    m_sent.clear();
    // Written behind the back of the SMS object: a recount would now give 0. The count staying at
    // 1 shows that it is kept in memory and that an empty backlog does not touch it.
    QSqlQuery(appDatabase()).exec(QStringLiteral("UPDATE sms_conversations SET read = 1"));
    m_sms->loadSMSFromServer({{QStringLiteral("events"), QVariantList()}});
    QVERIFY(m_sent.isEmpty());
    QCOMPARE(m_sms->getUnreadCount(), 1);
}

void TestSms::backlogDataIsUtf8()
{
    const QString text = QStringLiteral("Żółw \u4F60\u597D \U0001F600");
    // The JSON writer escapes characters outside ASCII, so data is the escaped form.
    const QString data = QString::fromUtf8(json_serialize(QVariantMap{{QStringLiteral("event"), QStringLiteral("event_sms_received")},
                                                                      {QStringLiteral("id"), 8},
                                                                      {QStringLiteral("timestamp"), 100},
                                                                      {QStringLiteral("from"), QStringLiteral("5550002")},
                                                                      {QStringLiteral("message"), text}}));
    // Both forms a PBX may send: escaped ASCII and raw UTF-8.
    QString raw = data;
    // Only the first word is turned back into plain characters, so one text mixes both forms. The
    // case is ignored because the hex digits of an escape may be written either way.
    raw.replace(QStringLiteral("\\u017b\\u00f3\\u0142w"), QStringLiteral("Żółw"), Qt::CaseInsensitive);
    // Guards the test itself: if the escapes were not found, the raw form would go untested.
    QVERIFY(raw != data);
    m_sms->loadSMSFromServer({{QStringLiteral("events"),
                               QVariantList{QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("data"), raw}}}}});
    // The text comes back whole, including the emoji outside the basic plane.
    QCOMPARE(Rows(QStringLiteral("SELECT message FROM sms_history")), QStringList{text});
}

void TestSms::sameMessageTwice()
{
    QSignalSpy received(m_sms.get(), &SMS::smsReceived);
    const QVariantMap event = Event(QStringLiteral("event_sms_received"),
                                    {{QStringLiteral("event_id"), 1},
                                     {QStringLiteral("id"), 55},
                                     {QStringLiteral("timestamp"), 100},
                                     {QStringLiteral("from"), QStringLiteral("5550003")},
                                     {QStringLiteral("message"), QStringLiteral("once")}});
    m_sms->processEvent(event, true);
    // Marked as read in between, so that the second arrival has a visible effect on the count.
    m_sms->markAsRead(QStringLiteral("5550003"));
    QCOMPARE(m_sms->getUnreadCount(), 0);
    // The same message id comes again. It adds no row and emits no second smsReceived.
    m_sms->processEvent(event, true);
    QCOMPARE(Rows(QStringLiteral("SELECT server_id FROM sms_history")), QStringList{QStringLiteral("55")});
    QCOMPARE(received.size(), 1);
    // Stored already: acknowledged again, and the conversation is unread again.
    QCOMPARE(m_sent.size(), 2);
    QCOMPARE(m_sent.at(1).value(QStringLiteral("message_ids")).toList(), QVariantList{55u});
    QCOMPARE(m_sms->getUnreadCount(), 1);
}

void TestSms::notStoredIsNotAcknowledged()
{
    // A received message that cannot be stored stays on the PBX: neither its
    // event nor its message is acknowledged, live or from the backlog.
    QSqlQuery(appDatabase()).exec(QStringLiteral("DROP TABLE sms_history"));
    // The history table was dropped under the running object, so storing the message fails.
    QSignalSpy received(m_sms.get(), &SMS::smsReceived);
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 5},
                               {QStringLiteral("id"), 77},
                               {QStringLiteral("timestamp"), 100},
                               {QStringLiteral("from"), QStringLiteral("5550004")},
                               {QStringLiteral("message"), QStringLiteral("lost?")}}),
                        true);
    // An acknowledgement now would lose the message, since the PBX is told that it was stored.
    QVERIFY(m_sent.isEmpty());
    QVERIFY(received.isEmpty());
    const QString data = QString::fromUtf8(json_serialize(QVariantMap{{QStringLiteral("event"), QStringLiteral("event_sms_received")},
                                                                      {QStringLiteral("id"), 78},
                                                                      {QStringLiteral("from"), QStringLiteral("5550004")},
                                                                      {QStringLiteral("message"), QStringLiteral("again")}}));
    // The event id 21 is held back too. An entry with unreadable data is acknowledged, as
    // backlog() shows, but a readable message that could not be stored is not.
    m_sms->loadSMSFromServer({{QStringLiteral("events"),
                               QVariantList{QVariantMap{{QStringLiteral("id"), 21}, {QStringLiteral("data"), data}}}}});
    QVERIFY(m_sent.isEmpty());
    // Status reports are acknowledged as before.
    m_sms->processEvent(Event(QStringLiteral("event_sms_delivered"), {{QStringLiteral("event_id"), 6}, {QStringLiteral("id"), 1}}), true);
    // A delivery report brings no message that could be lost, so event 6 is acknowledged even
    // without the table.
    QCOMPARE(m_sent.size(), 1);
}

void TestSms::numberWithAZeroCharacterIsRefused()
{
    // "+1555<NUL>999" would be read back as "+1555": another person's conversation.
    m_sms->setPermissions(2, QStringLiteral("+15550100"));
    // The zero is put in as a QChar, so the string keeps the characters after it and is nine
    // characters long.
    const QString withZero = QStringLiteral("+1555") + QChar(0) + QStringLiteral("999");
    QSignalSpy received(m_sms.get(), &SMS::smsReceived);
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 7},
                               {QStringLiteral("id"), 90},
                               {QStringLiteral("timestamp"), 100},
                               {QStringLiteral("from"), withZero},
                               {QStringLiteral("message"), QStringLiteral("not yours")}}),
                        true);
    // This sender is exactly what the first number would shrink to, so a mix-up would show in the
    // same conversation.
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 8},
                               {QStringLiteral("id"), 91},
                               {QStringLiteral("timestamp"), 101},
                               {QStringLiteral("from"), QStringLiteral("+1555")},
                               {QStringLiteral("message"), QStringLiteral("mine")}}),
                        true);
    // Refused like a message that cannot be stored: it stays on the PBX.
    QCOMPARE(received.size(), 1);
    QCOMPARE(m_sent.size(), 1);
    // Only message 91 is acknowledged; message 90 appears in no command.
    QCOMPARE(m_sent.at(0).value(QStringLiteral("message_ids")).toList(), QVariantList{91u});
    QCOMPARE(Rows(QStringLiteral("SELECT number, message FROM sms_history")), QStringList{QStringLiteral("+1555|mine")});
    // One conversation holding the second text: the refused message left no trace in either table.
    QCOMPARE(Rows(QStringLiteral("SELECT number, message FROM sms_conversations")),
             QStringList{QStringLiteral("+1555|mine")});
    QCOMPARE(m_sms->getUnreadCount(), 1);

    // Nothing is sent to such a number either.
    QCOMPARE(m_sms->sendSMS(withZero, QStringLiteral("reply")), -1);
    // Still only the acknowledgement from above; the refused reply made neither a command nor a
    // row.
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(Rows(QStringLiteral("SELECT number FROM sms_history")), QStringList{QStringLiteral("+1555")});
}

void TestSms::sendDeliverFail()
{
    // No permission has been set yet, so sending is refused with -1 before anything is stored or
    // sent.
    QCOMPARE(m_sms->sendSMS(QStringLiteral("555 0005"), QStringLiteral("refused")), -1);
    QVERIFY(m_sent.isEmpty());
    QVERIFY(Rows(QStringLiteral("SELECT id FROM sms_history")).isEmpty());

    m_sms->setPermissions(2, QStringLiteral("+15550100"));
    // The result is the local row id. It travels to the PBX as tavelo_id and comes back in its
    // reports, which ties them to the row before the PBX has given an id of its own.
    const int first = m_sms->sendSMS(QStringLiteral("555 (0005)"), QStringLiteral("hello"));
    const int second = m_sms->sendSMS(QStringLiteral("5550006"), QStringLiteral("world"));
    QVERIFY(first > 0 && second > first);
    QCOMPARE(m_sent.size(), 2);
    // Compares the whole command, so an extra field would fail too. The number is normalised from
    // "555 (0005)".
    QCOMPARE(m_sent.at(0), (QVariantMap{{QStringLiteral("action"), QStringLiteral("cmd_send_sms")},
                                        {QStringLiteral("tavelo_id"), first},
                                        {QStringLiteral("to"), QStringLiteral("5550005")},
                                        {QStringLiteral("message"), QStringLiteral("hello")}}));
    // Own messages make a conversation that is outbound and already read, so they do not raise the
    // unread count.
    QCOMPARE(Rows(QStringLiteral("SELECT number, inbound, read FROM sms_conversations ORDER BY number")),
             (QStringList{QStringLiteral("5550005|0|1"), QStringLiteral("5550006|0|1")}));
    // Stored as sent (status 1) before the PBX answers.
    QCOMPARE(Rows(QStringLiteral("SELECT id, status FROM sms_history ORDER BY id")),
             (QStringList{QStringLiteral("%1|1").arg(first), QStringLiteral("%1|1").arg(second)}));

    QSignalSpy delivered(m_sms.get(), &SMS::smsDelivered);
    QSignalSpy failed(m_sms.get(), &SMS::smsFailed);
    // Carries both ids: tavelo_id finds the row, and 500 is stored in it as server_id for the
    // later reports.
    m_sms->processEvent(Event(QStringLiteral("event_sms_sent"), {{QStringLiteral("tavelo_id"), first}, {QStringLiteral("id"), 500}}), true);
    // The PBX's id joins the row, which stays sent.
    QCOMPARE(Rows(QStringLiteral("SELECT server_id, status FROM sms_history WHERE id = %1").arg(first)),
             QStringList{QStringLiteral("500|1")});
    // This report has only the PBX's id, so it depends on the event before it having stored 500.
    m_sms->processEvent(Event(QStringLiteral("event_sms_delivered"), {{QStringLiteral("id"), 500}}), true);
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered.at(0).at(0).toString(), QStringLiteral("5550005"));
    // The signal hands out the local row id, not the 500 from the event.
    QCOMPARE(delivered.at(0).at(1).toInt(), first);
    // Failed before the PBX named its id: found by the local id.
    m_sms->processEvent(Event(QStringLiteral("event_sms_failed"), {{QStringLiteral("tavelo_id"), second}}), true);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(1).toInt(), second);
    // Status 3 is delivered and 2 is failed. The second row never got an id from the PBX, so its
    // server_id stays NULL.
    QCOMPARE(Rows(QStringLiteral("SELECT id, server_id, status FROM sms_history ORDER BY id")),
             (QStringList{QStringLiteral("%1|500|3").arg(first), QStringLiteral("%1|NULL|2").arg(second)}));
    // By the PBX's id; an unknown one is logged and announces nothing.
    m_sms->processEvent(Event(QStringLiteral("event_sms_failed"), {{QStringLiteral("id"), 500}}), true);
    // A failure is announced even for a message already reported as delivered.
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(1).at(1).toInt(), first);
    // No row has server id 999, so there is no number or local id to announce.
    m_sms->processEvent(Event(QStringLiteral("event_sms_failed"), {{QStringLiteral("id"), 999}}), true);
    QCOMPARE(failed.size(), 2);
    m_sms->processEvent(Event(QStringLiteral("event_sms_delivered"), {{QStringLiteral("id"), 999}}), true);
    QCOMPARE(delivered.size(), 1);
}

void TestSms::unknownEventIsAcknowledgedOnly()
{
    // A live event is acknowledged by its event id whatever its name, and without a message_ids
    // field, as no message was stored.
    m_sms->processEvent(Event(QStringLiteral("event_sms_something"), {{QStringLiteral("event_id"), 77}}), true);
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.at(0), (QVariantMap{{QStringLiteral("action"), QStringLiteral("cmd_sms_ack")},
                                        {QStringLiteral("event_ids"), QVariantList{77u}}}));
    // From the backlog an unknown event adds nothing of its own.
    m_sent.clear();
    // With false the event counts as part of a backlog, whose event ids loadSMSFromServer
    // acknowledges together at the end.
    m_sms->processEvent(Event(QStringLiteral("event_sms_something"), {}), false);
    QVERIFY(m_sent.isEmpty());
}

void TestSms::readMarksDeletionAndUnreadCount()
{
    QSignalSpy unread(m_sms.get(), &SMS::unreadChanged);
    int id = 1;
    // Three messages from one number and one from another, with message ids 101 to 104, make two
    // conversations.
    for (const char *number : {"5550010", "5550010", "5550010", "5550020"}) {
        m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                                  {{QStringLiteral("event_id"), id},
                                   {QStringLiteral("id"), 100 + id},
                                   {QStringLiteral("from"), QString::fromLatin1(number)},
                                   {QStringLiteral("message"), QStringLiteral("m%1").arg(id)}}),
                            true);
        ++id;
    }
    // Conversations, not messages.
    QCOMPARE(m_sms->getUnreadCount(), 2);
    // The number is normalised here as well: "555-0010" finds the conversation of 5550010.
    m_sms->markAsRead(QStringLiteral("555-0010"));
    QCOMPARE(m_sms->getUnreadCount(), 1);
    m_sms->deleteConversation(QStringLiteral("5550020"));
    QCOMPARE(m_sms->getUnreadCount(), 0);
    // Deleting took the one message of 5550020 and left the three of the other number, which was
    // only marked as read.
    QCOMPARE(Rows(QStringLiteral("SELECT number FROM sms_history")).size(), 3);
    // An event without text or timestamp is still stored. It makes one conversation unread, so
    // that deleting everything below changes the count.
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 9}, {QStringLiteral("id"), 200}, {QStringLiteral("from"), QStringLiteral("5550030")}}),
                        true);
    unread.clear();
    // An empty number deletes all conversations with their messages.
    m_sms->deleteConversation(QString());
    QVERIFY(Rows(QStringLiteral("SELECT * FROM sms_history")).isEmpty());
    QVERIFY(Rows(QStringLiteral("SELECT * FROM sms_conversations")).isEmpty());
    QCOMPARE(unread.size(), 1);
    // The count goes from 1 to 0 and is announced once with the new value, not once for each
    // conversation.
    QCOMPARE(unread.at(0).at(0).toInt(), 0);
    // Nothing changed, nothing announced.
    m_sms->markAsRead(QStringLiteral("5550010"));
    m_sms->deleteConversation(QString());
    QCOMPARE(unread.size(), 1);
}

void TestSms::storedFormatIsChecked()
{
    // Unread conversations of an earlier run count at once.
    m_sms->processEvent(Event(QStringLiteral("event_sms_received"),
                              {{QStringLiteral("event_id"), 1}, {QStringLiteral("id"), 1}, {QStringLiteral("from"), QStringLiteral("5550040")}}),
                        true);
    // The old object is destroyed before the new one is made, as on a restart: the unread count
    // can then come only from the database.
    m_sms.reset();
    m_sms = std::make_unique<SMS>();
    QCOMPARE(m_sms->getUnreadCount(), 1);
    // Tables of the expected shape are kept with their rows.
    QCOMPARE(Rows(QStringLiteral("SELECT count(*) FROM sms_history")), QStringList{QStringLiteral("1")});

    // A table of another shape is made again, empty.
    m_sms.reset();
    QSqlQuery query(appDatabase());
    QVERIFY(query.exec(QStringLiteral("DROP TABLE sms_history")));
    // Lacks most of the columns the SMS core uses, so the constructor has to notice the difference
    // itself; the table's name alone would match.
    QVERIFY(query.exec(QStringLiteral("CREATE TABLE sms_history ( `id` INTEGER, `text` TEXT )")));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO sms_history VALUES (1, 'x')")));
    m_sms = std::make_unique<SMS>();
    // An empty result also shows that the table exists, since Rows() returns a "failed" line for a
    // missing one.
    QVERIFY(Rows(QStringLiteral("SELECT * FROM sms_history")).isEmpty());
    // SQLite drops a table's indexes with the table, so the one on sms_history must have been
    // created again along with it.
    QCOMPARE(Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'index_sms%' "
                                 "ORDER BY name")),
             (QStringList{QStringLiteral("index_sms_conversations_datetime"), QStringLiteral("index_sms_history_number")}));
}

void TestSms::acknowledgementsReachThePbx()
{
    // Over a real session: the backlog at login and a live event, each
    // acknowledged to the simulator as the PBX expects.
    m_sms.reset();
    // The session below uses the SMS object of the server fixture, so those from init() are
    // released first. cleanup() then finds empty pointers, which it may reset again.
    m_contacts.reset();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    // Held by pointer so that it can be destroyed at a chosen point, while the simulator still
    // exists.
    auto fx = std::make_unique<ServerFixture>();
    g_LoginProfile = QStringLiteral("profiles/test");
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    sim.ConfigureClient();
    const QString data = QString::fromUtf8(json_serialize(QVariantMap{{QStringLiteral("event"), QStringLiteral("event_sms_received")},
                                                                      {QStringLiteral("id"), 4001},
                                                                      {QStringLiteral("timestamp"), 1700000000},
                                                                      {QStringLiteral("from"), QStringLiteral("+385 91 555 0101")},
                                                                      {QStringLiteral("message"), QStringLiteral("while you were out")}}));
    // Both replies are set before Connect, because the client asks for them during the login.
    sim.SetReply(QStringLiteral("cmd_get_sms"),
                 {{QStringLiteral("events"), QVariantList{QVariantMap{{QStringLiteral("id"), 31}, {QStringLiteral("data"), data}}}}});
    sim.SetReply(QStringLiteral("cmd_get_sms_permissions"),
                 {{QStringLiteral("permissions"), 2}, {QStringLiteral("sms_number"), QStringLiteral("+385015550000")}});
    fx->windows->SetLoginInProgress(true);
    fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"),
                        QString());
    // The login runs through the event loop. SMS becomes enabled once the permissions reply has
    // arrived, so this also waits for the session.
    QTRY_VERIFY_WITH_TIMEOUT(fx->sms->isEnabled(), 15000);
    QCOMPARE(fx->sms->getSmsNumber(), QStringLiteral("+385015550000"));

    // Searches all received commands anew on each call, because the QTRY macros evaluate their
    // expression repeatedly until it holds.
    auto acks = [&sim] {
        QList<QVariantMap> found;
        for (const QVariant &command : sim.ReceivedCommands()) {
            if (command.toMap().value(QStringLiteral("action")).toString() == QLatin1String("cmd_sms_ack"))
                found.append(command.toMap());
        }
        return found;
    };
    // The same two steps as in backlog(): first the stored message by its id, then the list of
    // event ids.
    QTRY_COMPARE_WITH_TIMEOUT(acks().size(), 2, 10000);
    QCOMPARE(acks().at(0).value(QStringLiteral("message_ids")).toList(), QVariantList{4001});
    QCOMPARE(acks().at(1).value(QStringLiteral("event_ids")).toList(), QVariantList{31});
    QCOMPARE(fx->sms->getUnreadCount(), 1);

    QSignalSpy received(fx->sms.get(), &SMS::smsReceived);
    // A live event is acknowledged in one command with both ids, so the total rises from two to
    // three.
    sim.PushEvent({{QStringLiteral("event"), QStringLiteral("event_sms_received")},
                   {QStringLiteral("event_id"), 77},
                   {QStringLiteral("id"), 4002},
                   {QStringLiteral("timestamp"), 1700000100},
                   {QStringLiteral("from"), QStringLiteral("+385915550101")},
                   {QStringLiteral("message"), QStringLiteral("back now")}});
    // The signal and the acknowledgement are waited for separately, because the command still has
    // to travel to the simulator after the message is stored.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(acks().size(), 3, 10000);
    QCOMPARE(acks().at(2).value(QStringLiteral("event_ids")).toList(), QVariantList{77});
    QCOMPARE(acks().at(2).value(QStringLiteral("message_ids")).toList(), QVariantList{4002});
    // Both messages went to one conversation.
    QCOMPARE(fx->sms->getUnreadCount(), 1);

    // Sending reaches the PBX with the local row id.
    const int id = fx->sms->sendSMS(QStringLiteral("+385 91 555 0101"), QStringLiteral("ok"));
    // A positive result means that the message was stored and accepted for sending; a refusal
    // would be -1.
    QVERIFY(id > 0);
    // Waits, because the command crosses a real connection.
    QVERIFY(sim.WaitForCommand(QStringLiteral("cmd_send_sms")));
    // Ends the client side first, then clears the global profile name, which would otherwise
    // outlive this test.
    fx.reset();
    g_LoginProfile.clear();
}

// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
TAVELO_TEST_MAIN(TestSms)
#include "tst_sms.moc"

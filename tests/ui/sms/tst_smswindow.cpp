// The SMS window and its two list models over the SMS core's tables: the
// scene loads, the models pass Qt's model checks, opening needs SMS enabled,
// conversations come newest first with the first one shown, search by name
// or number and a typed number to start a conversation with, date lines,
// sending with its checks, new, delivered and failed messages as they
// arrive, deletion after the question, the default avatars' rotation, and
// message text that reaches the scene escaped with only web and mail links.

#include "core/base/appdatabase.h"
#include "core/contacts/contactmanager.h"
#include "core/sms/sms.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "ui/sms/conversationmodel.h"
#include "ui/sms/messagesmodel.h"
#include "ui/sms/smsmodulewidget.h"

// Qt
#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QQmlError>
#include <QQuickWidget>
#include <QSqlQuery>

// std
#include <memory>

using testkit::MessageBoxDriver;

namespace {

/// One received message straight into the store, as the PBX would hand it over.
void Receive(SMS &sms, int id, const QString &from, const QString &text, uint timestamp)
{
    // One id gives two: id 3 becomes event 3 and message 1003, so a case has to pass a new id for
    // each message. The timestamp is the sending time, not the arrival.
    sms.processEvent({{QStringLiteral("event"), QStringLiteral("event_sms_received")},
                      {QStringLiteral("event_id"), id},
                      {QStringLiteral("id"), 1000 + id},
                      {QStringLiteral("timestamp"), timestamp},
                      {QStringLiteral("from"), from},
                      {QStringLiteral("message"), text}},
                     true);
}

// Reads through the model's role, as the scene does, so the result reflects the current search and
// row order.
QStringList Numbers(const ConversationModel &model)
{
    QStringList numbers;
    for (int row = 0; row < model.rowCount(); ++row)
        numbers << model.data(model.index(row), ConversationModel::NumberRole).toString();
    return numbers;
}

// Built in local time so that the calendar days in dateLines() hold in whatever time zone the test
// runs.
uint LocalTime(int month, int day, int hour)
{
    return static_cast<uint>(QDateTime(QDate(2026, month, day), QTime(hour, 0)).toSecsSinceEpoch());
}

} // namespace

// init() builds the contacts, the SMS core on fresh tables and the window on top of them. The
// cases then feed in PBX events through Receive() or processEvent(), act through the window's two
// models, and check the models, the window's lists, the message boxes and the requests collected
// in m_sent.
class TestSmsWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sceneLoadsAndModelsAreSound();
    void openingNeedsSmsEnabled();
    void conversationsNewestFirst();
    void searchAndTypedNumbers();
    void validNumbers_data();
    void validNumbers();
    void dateLines();
    void sendingChecks();
    void messagesAsTheyArrive();
    void deletionAsksFirst();
    void defaultAvatarsRotate();
    void messageTextIsEscaped_data();
    void messageTextIsEscaped();
    void onlyWebAndMailLinksOpen();
    void screenshot();

private:
    // Declared in the order of construction, so the implicit destruction also runs from the window
    // back to the contacts, as in cleanup().
    std::unique_ptr<ContactManager> m_contacts;
    std::unique_ptr<SMS> m_sms;
    std::unique_ptr<SmsModuleWidget> m_window;
    // What the SMS core passed to its command sender, in order. Receiving a message can add
    // entries too, so sendingChecks() compares the size with an earlier one and not with a fixed
    // number.
    QList<QVariantMap> m_sent;
};

void TestSmsWindow::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_contacts = std::make_unique<ContactManager>();
    // Both tables are dropped while no SMS object exists, so the one created below starts without
    // the messages of an earlier case.
    QSqlQuery(appDatabase()).exec(QStringLiteral("DROP TABLE IF EXISTS sms_history"));
    QSqlQuery(appDatabase()).exec(QStringLiteral("DROP TABLE IF EXISTS sms_conversations"));
    m_sms = std::make_unique<SMS>();
    m_sent.clear();
    // Takes the place of the connection to the PBX: it keeps a copy of the request and reports
    // success. It captures this, which is sound because cleanup() destroys m_sms while the test
    // object is still alive.
    m_sms->SetCommandSender([this](QVariantMap &request) {
        m_sent.append(request);
        return true;
    });
    // SMS enabled and an own number, the state in which the window opens and can send.
    // openingNeedsSmsEnabled() and sendingChecks() each take one of the two away.
    m_sms->setPermissions(2, QStringLiteral("+385015550000"));
    m_window = std::make_unique<SmsModuleWidget>();
    // Connected once the SMS core and the window both exist, and before a case delivers its first
    // message.
    m_window->ConnectSignals();
}

// The reverse of init(): the window goes first, while the SMS core and the contacts it works with
// are still there.
void TestSmsWindow::cleanup()
{
    m_window.reset();
    m_sms.reset();
    m_contacts.reset();
}

void TestSmsWindow::sceneLoadsAndModelsAreSound()
{
    // The scene module's widget.
    auto *scene = qobject_cast<QQuickWidget *>(m_window->view());
    QVERIFY(scene);
    QCOMPARE(scene->status(), QQuickWidget::Ready);
    QVERIFY(scene->errors().isEmpty());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("SMS"));
    // Both testers are attached while the models are still empty, so the changes made by the
    // messages and by Show() are checked as they happen. In QtTest mode a broken model rule fails
    // the case.
    QAbstractItemModelTester conversations(&m_window->conversationModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester messages(&m_window->messagesModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Receive(*m_sms, 1, QStringLiteral("5550001"), QStringLiteral("one"), LocalTime(5, 1, 9));
    Receive(*m_sms, 2, QStringLiteral("5550002"), QStringLiteral("two"), LocalTime(5, 1, 10));
    m_window->Show();
    QCOMPARE(m_window->conversationModel().rowCount(), 2);
    QVERIFY(m_window->messagesModel().rowCount() > 0);
    // Role names as the scene uses them; role 257 is unused; rows out of range are invalid.
    QCOMPARE(m_window->conversationModel().roleNames().value(Qt::UserRole), QByteArray("avatar"));
    // Qt::UserRole is 256, so "phone_type" is the ninth number of the range. A role inserted
    // before it would shift the values checked here.
    QCOMPARE(m_window->conversationModel().roleNames().value(264), QByteArray("phone_type"));
    QVERIFY(!m_window->conversationModel().roleNames().contains(257));
    QCOMPARE(m_window->messagesModel().roleNames().value(262), QByteArray("outbound_status"));
    // Row 99 is past the end, so data() gets an index without a valid row and has to answer with
    // an invalid QVariant rather than read the list.
    QVERIFY(!m_window->messagesModel().data(m_window->messagesModel().index(99), MessagesModel::MessageRole).isValid());
}

void TestSmsWindow::openingNeedsSmsEnabled()
{
    // Takes back the permission that init() gave.
    m_sms->setPermissions(0, QString());
    MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    m_window->Show();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("SMS is not enabled. Please contact your Administrator.")});
    QVERIFY(!m_window->isVisible());
    // Shown any other way, it closes itself.
    m_window->show();
    QTRY_VERIFY(!m_window->isVisible());
}

void TestSmsWindow::conversationsNewestFirst()
{
    Receive(*m_sms, 1, QStringLiteral("5550001"), QStringLiteral("older"), LocalTime(5, 1, 9));
    // The conversation's time is the arrival time, in seconds: the next one arrives in a later second.
    const qint64 arrived = QDateTime::currentSecsSinceEpoch();
    // The time was read after the first message came in, so once the clock has passed it the
    // second message gets a later second. Within the same second the order of the two rows would
    // not be settled.
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > arrived);
    Receive(*m_sms, 2, QStringLiteral("5550002"), QStringLiteral("newer"), LocalTime(5, 1, 10));
    m_window->Show();
    QCOMPARE(Numbers(m_window->conversationModel()), (QStringList{"5550002", "5550001"}));
    // The first one is shown, and read now.
    QCOMPARE(m_window->messagesModel().SelectedNumber(), QStringLiteral("5550002"));
    QCOMPARE(m_window->Messages().size(), 1);
    QCOMPARE(m_window->Messages().constFirst()->message, QStringLiteral("newer"));
    // Two unread messages came in. Showing the conversation of 5550002 marked its message as read,
    // which leaves the one from 5550001.
    QCOMPARE(m_sms->getUnreadCount(), 1);
}

void TestSmsWindow::searchAndTypedNumbers()
{
    Receive(*m_sms, 1, QStringLiteral("5551234"), QStringLiteral("a"), LocalTime(5, 1, 9));
    Receive(*m_sms, 2, QStringLiteral("5559999"), QStringLiteral("b"), LocalTime(5, 1, 9));
    m_window->Show();
    ConversationModel &model = m_window->conversationModel();

    // A matching conversation, and the typed digits offered as a number of their own.
    model.filterConversations(QStringLiteral("1234"), true);
    // "1234" occurs in 5551234 but not in 5559999, and the offered number stands above the match.
    QCOMPARE(Numbers(model), (QStringList{"1234", "5551234"}));
    // A typed number that matches nothing is offered at the top.
    model.filterConversations(QStringLiteral("12345"), true);
    QCOMPARE(Numbers(model), QStringList{"12345"});
    // 0 marks an offered number with no conversation behind it; choosing it below turns this into
    // 1.
    QCOMPARE(model.data(model.index(0), ConversationModel::ExistRole).toInt(), 0);
    // Two digits are no number to offer (the conversation still matches).
    model.filterConversations(QStringLiteral("12"), true);
    QCOMPARE(Numbers(model), QStringList{"5551234"});
    // The letter rules the text out as a number, and no conversation contains it, so neither kind
    // of row is left.
    model.filterConversations(QStringLiteral("12a45"), true);
    QVERIFY(Numbers(model).isEmpty());
    // A typed number equal to a listed one adds nothing.
    model.filterConversations(QStringLiteral("5551234"), true);
    QCOMPARE(Numbers(model), QStringList{"5551234"});
    // "(555) 000-1111" is offered normalised.
    model.filterConversations(QStringLiteral("(555) 000-1111"), true);
    QCOMPARE(Numbers(model), QStringList{"5550001111"});

    // Choosing the offered number starts a conversation at the top of the full list.
    model.filterConversations(QStringLiteral("12345"), true);
    model.pressedEnterInSearchBox(QStringLiteral("12345"));
    QCOMPARE(m_window->Conversations().constFirst()->number, QStringLiteral("12345"));
    QCOMPARE(m_window->Conversations().constFirst()->exist, 1);
    QCOMPARE(m_window->messagesModel().SelectedNumber(), QStringLiteral("12345"));
    QVERIFY(m_window->Messages().isEmpty());

    // Clearing the search shows everything and keeps the selection.
    model.filterConversations(QString(), false);
    const QStringList all = Numbers(model);
    // The two received conversations and the started one. 12345 stays listed although it has no
    // message yet.
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.constFirst(), QStringLiteral("12345"));
    QVERIFY(all.contains("5559999") && all.contains("5551234"));
    QCOMPARE(model.SelectedNumber(), QStringLiteral("12345"));
}

void TestSmsWindow::validNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two digits") << "12" << false;
    QTest::newRow("three digits") << "123" << true;
    // Blanks, brackets, plus and dash are accepted but do not count: this text has eight digits,
    // and three are enough.
    QTest::newRow("punctuation") << "+1 (555) 12-34" << true;
    QTest::newRow("letter") << "12a45" << false;
    // A dot is not among the accepted punctuation, so seven digits do not help.
    QTest::newRow("dot") << "555.1234" << false;
    // The digits one to three in another script: digits other than 0 to 9 count too.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662\u0663") << true;
    // Five accepted characters but no digit, which shows that the minimum of three applies to
    // digits and not to the length.
    QTest::newRow("punctuation only") << "+() -" << false;
}

void TestSmsWindow::validNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(ConversationModel::isValidNumber(text), valid);
}

void TestSmsWindow::dateLines()
{
    // The times are the sending and then the arrival, 0 for a message sent from here; the last two
    // numbers are status and id. Status 0 marks the received message.
    QList<QSharedPointer<SmsMessage>> list{
        QSharedPointer<SmsMessage>::create("1", "a", LocalTime(5, 1, 9), 0u, 1, 1),
        QSharedPointer<SmsMessage>::create("1", "b", LocalTime(5, 1, 23), 0u, 3, 2),
        // Received: judged by its arrival, not its sending.
        QSharedPointer<SmsMessage>::create("1", "c", LocalTime(5, 1, 8), LocalTime(5, 3, 7), 0, 3),
        QSharedPointer<SmsMessage>::create("1", "d", LocalTime(5, 3, 20), 0u, 1, 4),
    };
    // The flags are written into the shared message objects, so the results are read from the same
    // list. It has to be in display order, as a message is compared with the one before it.
    MessagesModel::ShowOrHideMessagesDate(list);
    QList<bool> shown;
    for (const auto &message : list)
        shown << message->date_visible;
    // a opens 1 May and b falls on the same day. c was sent on 1 May but arrived on 3 May, so it
    // opens that day, and d follows on it. Judged by sending time, c would have no date line and d
    // would get one.
    QCOMPARE(shown, (QList<bool>{true, false, true, false}));
}

void TestSmsWindow::sendingChecks()
{
    Receive(*m_sms, 1, QStringLiteral("5550001"), QStringLiteral("hi"), LocalTime(5, 1, 9));
    m_window->Show();
    MessagesModel &messages = m_window->messagesModel();
    MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    messages.sendSms(QString(), QStringLiteral("x"));
    messages.sendSms(QStringLiteral("5550001"), QString());
    // One character too many: a message split into parts holds 153 plain characters in each, and 4
    // x 153 = 612.
    messages.sendSms(QStringLiteral("5550001"), QString(613, QLatin1Char('a')));
    QCOMPARE(boxes.texts(), (QStringList{"There is no selected conversation.", "You can not send an empty SMS message",
                                         "You have exceeded the maximum number of messages (4) you can send."}));
    // Counted after the refused attempts and before the valid one, so the difference of one
    // belongs to that message alone.
    const int acks = m_sent.size();
    messages.sendSms(QStringLiteral("5550001"), QString(612, QLatin1Char('a')));
    QCOMPARE(m_sent.size(), acks + 1);
    QCOMPARE(m_sent.constLast().value(QStringLiteral("action")).toString(), QStringLiteral("cmd_send_sms"));
    // Status 1 is a message handed over with no report yet. messagesAsTheyArrive() follows it on
    // to 3 for delivered and 2 for failed.
    QCOMPARE(m_window->Messages().constLast()->status, 1);
    QCOMPARE(m_window->Conversations().constFirst()->message, QString(612, QLatin1Char('a')));

    // Without an own SMS number nothing is sent.
    m_sms->setPermissions(2, QString());
    boxes.clear();
    messages.sendSms(QStringLiteral("5550001"), QStringLiteral("again"));
    QCOMPARE(boxes.texts(), QStringList{"Your account does not have associated SMS number, you cannot send SMS "
                                        "messages. Please contact your Administrator."});
    QCOMPARE(m_sent.size(), acks + 1);

    // The counter follows the typed text.
    QSignalSpy counted(&messages, &MessagesModel::messagesCountChanged);
    messages.typeSms(QString(161, QLatin1Char('a')));
    // 161 characters no longer fit into one message of 160, so parts of 153 apply: two parts hold
    // 306, which leaves 145.
    QCOMPARE(counted.constLast(), (QVariantList{2, 145}));
}

void TestSmsWindow::messagesAsTheyArrive()
{
    Receive(*m_sms, 1, QStringLiteral("5550001"), QStringLiteral("first"), LocalTime(5, 1, 9));
    // The next one arrives in a later second.
    const qint64 arrived = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > arrived);
    Receive(*m_sms, 2, QStringLiteral("5550002"), QStringLiteral("second"), LocalTime(5, 1, 9));
    m_window->Show();
    QCOMPARE(m_window->messagesModel().SelectedNumber(), QStringLiteral("5550002"));
    // Created before the messages below, so that it records how the selected conversation moves as
    // others overtake it.
    QSignalSpy kept(&m_window->conversationModel(), &ConversationModel::conversationUpdatedAferSelection);

    // For the shown conversation: the message appears at once.
    Receive(*m_sms, 3, QStringLiteral("5550002"), QStringLiteral("more"), LocalTime(5, 1, 10));
    QCOMPARE(m_window->Messages().constLast()->message, QStringLiteral("more"));
    // For another one: only its row changes (to the top, unread).
    Receive(*m_sms, 4, QStringLiteral("5550001"), QStringLiteral("hello again"), LocalTime(5, 1, 10));
    QCOMPARE(Numbers(m_window->conversationModel()).constFirst(), QStringLiteral("5550001"));
    QCOMPARE(m_window->Conversations().constFirst()->read, 0);
    // Still "second" and "more": the message for 5550001 did not get into the conversation on
    // screen.
    QCOMPARE(m_window->Messages().size(), 2);
    // A new number: a new unread row at the top; the selection stays.
    Receive(*m_sms, 5, QStringLiteral("+1 555 000 3"), QStringLiteral("new here"), LocalTime(5, 1, 11));
    // The sender's number is stored without its blanks, so "+1 555 000 3" and "+15550003" are one
    // conversation.
    QCOMPARE(m_window->Conversations().constFirst()->number, QStringLiteral("+15550003"));
    QCOMPARE(m_window->messagesModel().SelectedNumber(), QStringLiteral("5550002"));
    QCOMPARE(kept.constLast().at(0).toString(), QStringLiteral("5550002"));
    // The signal gives the number and its new row: below 5550003 and 5550001, the selected 5550002
    // is now in row 2.
    QCOMPARE(kept.constLast().at(1).toInt(), 2);

    // Delivery and failure reports change the shown messages only.
    m_window->messagesModel().sendSms(QStringLiteral("5550002"), QStringLiteral("ok?"));
    const int id = m_window->Messages().constLast()->id;
    // Links the local id, sent as tavelo_id, with the PBX's id 77. The delivery report names just
    // 77, so this event has to come first for the report to find the message.
    m_sms->processEvent({{QStringLiteral("event"), QStringLiteral("event_sms_sent")}, {QStringLiteral("tavelo_id"), id}, {QStringLiteral("id"), 77}}, true);
    m_sms->processEvent({{QStringLiteral("event"), QStringLiteral("event_sms_delivered")}, {QStringLiteral("id"), 77}}, true);
    QCOMPARE(m_window->Messages().constLast()->status, 3);
    m_window->GetMessagesForSelectedNumber(QStringLiteral("5550001"));
    m_window->messagesModel().sendSms(QStringLiteral("5550001"), QStringLiteral("lost"));
    const int lost = m_window->Messages().constLast()->id;
    // Another conversation is on screen when the failure report comes, so the report concerns a
    // message that is not shown.
    m_window->GetMessagesForSelectedNumber(QStringLiteral("5550002"));
    m_sms->processEvent({{QStringLiteral("event"), QStringLiteral("event_sms_failed")}, {QStringLiteral("tavelo_id"), lost}}, true);
    // The last message shown is "ok?", and it keeps its delivered status.
    QCOMPARE(m_window->Messages().constLast()->status, 3);
    m_window->GetMessagesForSelectedNumber(QStringLiteral("5550001"));
    // Loading the conversation again shows the failure, so the report was stored although the
    // message was not on screen.
    QCOMPARE(m_window->Messages().constLast()->status, 2);
}

void TestSmsWindow::deletionAsksFirst()
{
    Receive(*m_sms, 1, QStringLiteral("5550001"), QStringLiteral("x"), LocalTime(5, 1, 9));
    m_window->Show();
    MessageBoxDriver boxes;
    // The answer is armed before the call, because deleteConversation() waits for it: the rows are
    // checked straight after it returns. "No" leaves the conversation in place.
    boxes.pressOnce(QStringLiteral("No"));
    m_window->conversationModel().deleteConversation(QStringLiteral("5550001"));
    QCOMPARE(boxes.texts(), QStringList{"Are you sure you want to delete all sms messages for selected user?"});
    QCOMPARE(m_window->Conversations().size(), 1);
    boxes.pressOnce(QStringLiteral("Yes"));
    m_window->conversationModel().deleteConversation(QStringLiteral("5550001"));
    QVERIFY(m_window->Conversations().isEmpty());
    QVERIFY(m_window->Messages().isEmpty());
    QVERIFY(m_window->messagesModel().SelectedNumber().isEmpty());
    // The empty lists show the window's state alone. The table is read as well, since rows left
    // there would bring the messages back on the next load.
    QSqlQuery rows(appDatabase());
    QVERIFY(rows.exec(QStringLiteral("SELECT count(*) FROM sms_history")) && rows.next());
    QCOMPARE(rows.value(0).toInt(), 0);
}

void TestSmsWindow::defaultAvatarsRotate()
{
    // Existing conversations advance the rotation; search results do not.
    const QString start = SmsModuleWidget::getDefaultAvatarPath(false);
    // The 6 is the length of "avatar", so this takes the digit after it: "avatar4.png" gives 4.
    // The start is read and not assumed, because the rotation goes on across cases in the same
    // process.
    const int first = start.mid(start.indexOf(QLatin1String("avatar")) + 6, 1).toInt();
    QStringList seen;
    // Seven conversations for six pictures, so the step from the last picture back to the first is
    // covered.
    for (int i = 0; i < 7; ++i)
        seen << Conversation(QStringLiteral("9%1").arg(i), QString(), QString(), 0, 1, 1, 0).avatar;
    QStringList expected;
    // With first = 5, (5 - 1 + i) % 6 + 1 gives 5, 6, 1, 2, 3, 4, 5.
    for (int i = 0; i < 7; ++i)
        expected << QStringLiteral("qrc:/images3/avatar%1.png").arg((first - 1 + i) % 6 + 1);
    QCOMPARE(seen, expected);
    const QString next = SmsModuleWidget::getDefaultAvatarPath(false);
    // The sixth argument is 0 here and 1 above: a search result gets the next picture but does not
    // use it up, so the same path is returned afterwards.
    QCOMPARE(Conversation(QStringLiteral("1"), QString(), QString(), 0, 1, 0, 0).avatar, next);
    QCOMPARE(SmsModuleWidget::getDefaultAvatarPath(false), next);
}

void TestSmsWindow::messageTextIsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("styled");
    QTest::newRow("markup") << "<b>bold</b> & <script>x()</script>"
                            << "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;script&gt;x()&lt;/script&gt;";
    // The ampersand is escaped in both the address and the visible text, and the words around the
    // link stay outside it.
    QTest::newRow("web link") << "see https://example.com/a?b=1&c=2 now"
                              << "see <a href=\"https://example.com/a?b=1&amp;c=2\">https://example.com/a?b=1&amp;c=2</a> now";
    // The link ends before the quote, which would otherwise close the href attribute. The rest of
    // the text follows as escaped plain text.
    QTest::newRow("attribute injection") << "http://x.test/\"onmouseover=\"alert(1)"
                                         << "<a href=\"http://x.test/\">http://x.test/</a>&quot;onmouseover=&quot;alert(1)";
    QTest::newRow("script scheme") << "javascript:alert(1)" << "javascript:alert(1)";
    QTest::newRow("mail") << "mailto:a@b.test" << "<a href=\"mailto:a@b.test\">mailto:a@b.test</a>";
    // Rich text treats a newline as a blank, so it has to become an explicit line break.
    QTest::newRow("lines") << "one\ntwo" << "one<br>two";
}

void TestSmsWindow::messageTextIsEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, styled);
    QCOMPARE(MessagesModel::richText(text), styled);
}

void TestSmsWindow::onlyWebAndMailLinksOpen()
{
    // Created before the first openLink(), so that accepted links are recorded here.
    testkit::RecordingLauncher launcher;
    QVERIFY(!MessagesModel::openLink(QStringLiteral("javascript:alert(1)")));
    QVERIFY(!MessagesModel::openLink(QStringLiteral("file:///etc/passwd")));
    // The scheme is compared without regard to letter case.
    QVERIFY(MessagesModel::openLink(QStringLiteral("HTTPS://example.com/")));
    QVERIFY(MessagesModel::openLink(QStringLiteral("mailto:a@b.test")));
    // Just the two accepted links reached the launcher; the refused ones were stopped before it.
    QCOMPARE(launcher.calls().size(), 2);
}

void TestSmsWindow::screenshot()
{
    Receive(*m_sms, 1, QStringLiteral("+385 91 555 0101"), QStringLiteral("Hi! Are we still on for the demo at 10?"),
            static_cast<uint>(QDateTime::currentSecsSinceEpoch()) - 600);
    m_window->Show();
    // The number is given without blanks, the form in which the received "+385 91 555 0101" is
    // stored, so the reply joins that conversation and does not start another.
    m_window->messagesModel().sendSms(QStringLiteral("+385915550101"),
                                      QStringLiteral("Yes, room 2. Slides: https://intranet.example/demo"));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // An exposed window may not have painted its scene yet, so the picture is taken after the
    // drawing too.
    QVERIFY(testkit::WaitDrawn(m_window.get()));
    QVERIFY(!testkit::SaveScreenshot(m_window.get(), QStringLiteral("sms_window")).isEmpty());
}

TAVELO_TEST_MAIN(TestSmsWindow)

#include "tst_smswindow.moc"

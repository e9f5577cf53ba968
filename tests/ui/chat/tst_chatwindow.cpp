// The chat windows of a logged-in client against a real prosody, with a
// colleague (extension 101, a second chat engine) at the other end: messages
// both ways reach the pages, the day files, the search table and the recent
// records; typing and delivery notices; a hostile message stays text; a
// nudge; a group chat; file offers accepted and refused from the page.
#include "core/base/appdatabase.h"
#include "core/base/globals.h"
#include "core/desktop/desktopintegration.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/chathistory.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/filedialogchoice.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/rawxmppclient.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/chatfixture.h"
#include "tests/ui/chat/recordingdesktop.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/mucframe.h"
#include "ui/common/qtavelowebview.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QThread>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

// std
#include <atomic>

using chattest::ChatFixture;
using chattest::RunInPage;
using chattest::WaitInPage;
using testkit::ProsodyServer;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kPeer = QStringLiteral("101");
const QString kPeerName = QStringLiteral("Zoë O'Brien");

QString ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// A colleague whose directory name carries line ends (as a PBX may hand it out).
const QString kOddExt = QStringLiteral("107");
const QString kOddName = QStringLiteral("Emma\r\nPopescu") + QChar(0x2028) + QStringLiteral("Jr");

/// The demo company, with that colleague's name.
QString CompanyWithOddName(const QString &folder)
{
    return chattest::WriteDemoCompany(folder, [](QJsonObject &entry) {
        if (entry.value(QStringLiteral("extension")).toString() == kOddExt)
            entry.insert(QStringLiteral("name"), kOddName);
    });
}

/// A file of the given content; its path.
QString WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path : QString();
}

/// Keeps the chat thread busy (its loop serves nothing) for the time given.
void HoldChatThread(JabberClient *chat, int ms)
{
    QMetaObject::invokeMethod(chat, [ms] { QThread::msleep(ulong(ms)); }, Qt::QueuedConnection);
}

} // namespace

class TestChatWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void messagesBothWaysAreShownAndRecorded();
    void typingAndDeliveryNotices();
    void ownTypingIsSentToTheColleague_data();
    void ownTypingIsSentToTheColleague();
    void historyFollowsTheDayAndTheSwitch();
    void messagesFormBlocksByDirectionAndMinute();
    void noticesFollowTheWindowAndTheSettings();
    void hostileMessageIsShownAsText_data();
    void hostileMessageIsShownAsText();
    void mailLinksGoToTheMailProgram();
    void nudgesGoThroughThePbx();
    void groupChatOpensATab();
    void fileOffersAcceptedAndRefusedFromThePage();
    void droppedFileIsOffered();
    void sidePanelSearchesTheDirectory();
    void sidePanelEntriesAndKeys();
    void closingTheLastTabEndsTheSession();
    void chatStatesAloneOpenNothing();
    void reopenedConversationReplaysRecentMessages();
    void offerWaitsForABusyChatThreadOnlySoLong();
    void cardsThatComeBeforeThePageAreAllShown();
    void lineEndsInANameStillShowTheMessage();
    void unwritableHistoryIsToldOnceAndMessagesShow();
    void burstOfFileOffersIsToldOnce();
    void conversationListKeepsItsWidth();
    // Last: it closes the tabs the ones above use.
    void tabClosedWhileAFileIsChosen();

private:
    ChatFrame *peerFrame() const { return m_chat.chat->FindChatFrame(kPeer); }
    QWebEnginePage *peerPage() const { return webtest::Page(peerFrame()->webView()); }
    QString pageText() const
    {
        return RunInPage(peerPage(), QStringLiteral("document.getElementById('Chat').innerText"));
    }
    bool waitPageContains(const QString &text, int timeoutMs = testkit::kWaitMs)
    {
        return QTest::qWaitFor([&] { return peerFrame() && pageText().contains(text); }, timeoutMs);
    }
    void peerSays(const QString &text)
    {
        QMetaObject::invokeMethod(&m_colleague, "sendMessage", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                                  Q_ARG(QString, text));
    }

    logintest::FakeSrvResolver m_resolver;
    testkit::PbxSimulator m_sim;
    ProsodyServer m_prosody;
    QTemporaryDir m_downloads;
    QTemporaryDir m_companyFolder;
    ChatFixture m_chat;
    JabberClient m_colleague;
    QObject m_context;
    QStringList m_peerReceived; // messages the colleague received from 100
    QStringList m_peerRooms;
    QStringList m_peerFtEvents;
    QStringList m_peerOffers; // "sid file size"
    QStringList m_peerStates; // chat states the colleague received from 100
    bool m_peerConnected = false;
    bool m_windowActive = false;
};

void TestChatWindow::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    const QString company = CompanyWithOddName(m_companyFolder.path());
    QVERIFY(!company.isEmpty());
    QVERIFY(m_sim.Start(company));
    QMap<QString, QString> accounts = ProsodyServer::CompanyAccounts(company);
    accounts.insert(kPeer, QStringLiteral("sip-101"));
    QVERIFY(m_prosody.Start(kDomain, accounts));
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("download_folder"), m_downloads.path());

    m_colleague.Initialize(kPeer, QStringLiteral("sip-101"), QStringLiteral("127.0.0.1"), kDomain,
                           {QStringLiteral("100"), kPeer}, kPeerName, QString());
    m_colleague.ftHandler()->SetLocalStreamHostEnabled(false);
    connect(&m_colleague, &JabberClient::connected, &m_context, [this] { m_peerConnected = true; });
    connect(&m_colleague, &JabberClient::messageReceived, &m_context,
            [this](const QString &ext, const QString &text) { m_peerReceived << ext + QLatin1Char(':') + text; });
    connect(&m_colleague, &JabberClient::mucRoomCreated, &m_context,
            [this](const QString &room) { m_peerRooms << room; });
    FTHandler *ft = m_colleague.ftHandler();
    connect(ft, &FTHandler::declined, &m_context, [this](const QString &sid) { m_peerFtEvents << "declined " + sid; });
    connect(ft, &FTHandler::finished, &m_context, [this](const QString &sid, bool md5) {
        m_peerFtEvents << QStringLiteral("finished %1 %2").arg(sid).arg(md5);
    });
    connect(ft, &FTHandler::fileRequest, &m_context, [this](const QString &sid, const QString &, const QString &name, long size) {
        m_peerOffers << QStringLiteral("%1 %2 %3").arg(sid, name).arg(size);
    });
    connect(&m_colleague, &JabberClient::chatState, &m_context,
            [this](const QString &ext, int state) { m_peerStates << QStringLiteral("%1:%2").arg(ext).arg(state); });
    m_colleague.start();
    QVERIFY(QTest::qWaitFor([this] { return m_peerConnected; }, 10000));

    QVERIFY(m_chat.logIn());
    Server &session = *m_chat.fx->server;
    // The client offers files in-band too (no stream host on this machine's addresses).
    QTRY_VERIFY_WITH_TIMEOUT(session.jabberClient()->isRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(kPeer) && session.FindUser(kPeer)->IsJabberOnline(), 10000);
}

void TestChatWindow::cleanupTestCase()
{
    ChatWindow::SetActiveTest(nullptr);
    // The drop events made Qt's drag manager; it goes with the drags.
    const QObjectList children = QCoreApplication::instance()->children();
    for (QObject *child : children) {
        if (child->inherits("QDragManager"))
            delete child;
    }
    m_colleague.Stop();
    m_colleague.wait(3000);
    m_resolver.Release();
}

void TestChatWindow::init()
{
    // The chat window stays in the background unless a test brings it forward.
    m_windowActive = false;
    ChatWindow::SetActiveTest([this](const ChatWindow *) { return m_windowActive; });
}

void TestChatWindow::messagesBothWaysAreShownAndRecorded()
{
    const QDateTime start = QDateTime::currentDateTime();
    peerSays(QStringLiteral("Hello | it's me \\ Zoë"));
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 10000);
    QVERIFY(waitPageContains(QStringLiteral("Hello | it's me \\ Zoë")));
    // The block carries the sender's name as the directory has it.
    QVERIFY(pageText().contains(kPeerName));
    ChatWindow &chat = *m_chat.chat;
    QCOMPARE(chat.tabWidget()->tabText(chat.FindChatTabIndex(kPeer)), kPeerName);
    // The window is not active here: the message is unread.
    QVERIFY(chat.GetPendingUsersNotifications().contains(kPeer));

    // The day file: one line, the text formatted, the name escaped.
    const QString server = m_chat.fx->server->GetServer();
    const QString dayFile = QStringLiteral("%1/chat_history/%2/%3/%4.gch")
                                .arg(g_AppSettingsFolderPath, server, kPeer)
                                .arg(ChatFrame::DayNumber(start.date()));
    const QString history = ReadFile(dayFile);
    QCOMPARE(history,
             QStringLiteral("<font color=#808080>%1 <font color=#FF9226>Zoë O&#39;Brien: <font color=#000000>"
                            "Hello | it&#39;s me \\\\ Zoë<br>\n")
                 .arg(history.mid(20, 5)));
    // The search row holds the text as received.
    QSqlQuery query(appDatabase());
    QVERIFY(query.exec(QStringLiteral("SELECT file, data, ext, server FROM chat_history WHERE data MATCH 'Hello'")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toLongLong(), ChatFrame::DayNumber(start.date()));
    QCOMPARE(query.value(1).toString(), QStringLiteral("Hello | it's me \\ Zoë"));
    QCOMPARE(query.value(2).toString(), kPeer);
    QCOMPARE(query.value(3).toString(), server);
    // The recent record and the side panel's preview come back unchanged.
    QSettings settings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    settings.beginGroup(g_LoginProfile + QStringLiteral("/chat/recents/") + kPeer);
    const QStringList recents = settings.value(QStringLiteral("history")).toStringList();
    QCOMPARE(recents.size(), 1);
    const QStringList parts = recents.first().split(QLatin1Char('|'));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(parts.at(0).toLatin1())), QStringLiteral("Hello | it's me \\ Zoë"));
    QCOMPARE(parts.at(2), QStringLiteral("0"));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(settings.value(QStringLiteral("last_incoming_msg")).toByteArray())),
             QStringLiteral("Hello | it's me \\ Zoë"));
    QCOMPARE(WaitInPage(webtest::Page(chat.sidePanel()), QStringLiteral("document.getElementById('101').querySelector('.msg').textContent"),
                        QStringLiteral("Hello | it's me \\ Zoë")),
             QStringLiteral("Hello | it's me \\ Zoë"));

    // The reply: typed into the input, sent with Return, shown as outgoing
    // and received by the colleague; Shift+Return only breaks the line.
    QTextEdit *input = peerFrame()->inputTextBox();
    chat.tabWidget()->setCurrentWidget(peerFrame());
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("Fine"));
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("thanks"));
    QCOMPARE(input->toPlainText(), QStringLiteral("Fine\nthanks"));
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(input->toPlainText().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_peerReceived.contains(QStringLiteral("100:Fine\nthanks")), 10000);
    QVERIFY(waitPageContains(QStringLiteral("thanks")));
    QCOMPARE(RunInPage(peerPage(), QStringLiteral("document.querySelectorAll('.outgoingMsg').length")),
             QStringLiteral("1"));
    const QString written = ReadFile(dayFile);
    QVERIFY2(written.endsWith(QStringLiteral(" <font color=#1588C9>Łukasz Nguyễn: <font color=#000000>Fine<br>thanks<br>\n")),
             qPrintable(written));
}

void TestChatWindow::typingAndDeliveryNotices()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    ChatWindow &chat = *m_chat.chat;
    auto *typing = peerFrame()->findChild<QLabel *>(QStringLiteral("lblTyping"));
    QVERIFY(typing);

    QMetaObject::invokeMethod(&m_colleague, "setChatState", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(int, 2));
    QTRY_VERIFY_WITH_TIMEOUT(chat.GetTypingList().contains(kPeer), 10000);
    QVERIFY(typing->isVisibleTo(peerFrame()));
    QCOMPARE(chat.TabIcon(chat.FindChatTabIndex(kPeer)), QStringLiteral(":/images3/typing.png"));

    // The colleague pauses; with the unread message still pending the unread icon comes back.
    QMetaObject::invokeMethod(&m_colleague, "setChatState", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(int, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!chat.GetTypingList().contains(kPeer), 10000);
    QVERIFY(!typing->isVisibleTo(peerFrame()));
    QCOMPARE(chat.GetChatState(kPeer), 4);
    QCOMPARE(chat.TabIcon(chat.FindChatTabIndex(kPeer)), chat.GetPendingUsersNotifications().contains(kPeer)
                                                            ? QStringLiteral(":/images2/newmsg_im_new.png")
                                                            : QStringLiteral(":/images2/online_im_new.png"));

    // A message to a peer whose conversation is open (paused): the receipt shows "Seen".
    QTextEdit *input = peerFrame()->inputTextBox();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("did you get it?"));
    QTest::keyClick(input, Qt::Key_Enter);
    QVERIFY(peerFrame()->DeliveryText().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(peerFrame()->DeliveryText(), QStringLiteral("Seen"), 10000);

    // The colleague goes inactive; the next message is only "Delivered", and
    // becomes "Seen" when the colleague turns active.
    QMetaObject::invokeMethod(&m_colleague, "setChatState", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(int, 8));
    QTRY_COMPARE_WITH_TIMEOUT(chat.GetChatState(kPeer), 8, 10000);
    QTest::keyClicks(input, QStringLiteral("still there?"));
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(peerFrame()->DeliveryText(), QStringLiteral("Delivered"), 10000);
    QMetaObject::invokeMethod(&m_colleague, "setChatState", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(int, 1));
    QTRY_COMPARE_WITH_TIMEOUT(peerFrame()->DeliveryText(), QStringLiteral("Seen"), 10000);
}

void TestChatWindow::ownTypingIsSentToTheColleague_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("seen"); // "send_seen_messages_in_chat"
    QTest::addColumn<int>("afterPause");
    QTest::newRow("window in front") << true << 1 << 4;
    QTest::newRow("window behind") << false << 1 << 8;
    QTest::newRow("no seen states, in front") << true << 0 << 8;
}

void TestChatWindow::ownTypingIsSentToTheColleague()
{
    QFETCH(bool, active);
    QFETCH(int, seen);
    QFETCH(int, afterPause);
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    m_windowActive = active;
    SetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), seen);
    // The pause of earlier typing comes first: wait for a quiet stretch
    // longer than the timer's (2 s without edits, checked every second).
    do {
        m_peerStates.clear();
        QTest::qWait(3500);
    } while (!m_peerStates.isEmpty());
    QTextEdit *input = peerFrame()->inputTextBox();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("abc"));
    // Composing once, however many keys; then the pause after two quiet seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_peerStates, QStringList{QStringLiteral("100:2")}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_peerStates, (QStringList{QStringLiteral("100:2"), QStringLiteral("100:%1").arg(afterPause)}),
                              6000);
    input->clear();
    QTRY_COMPARE_WITH_TIMEOUT(m_peerStates.size(), 4, 6000);
    SetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), 1);
}

void TestChatWindow::historyFollowsTheDayAndTheSwitch()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    const QString folder = QStringLiteral("%1/chat_history/%2/%3/")
                               .arg(g_AppSettingsFolderPath, m_chat.fx->server->GetServer(), kPeer);
    const QDate day(2031, 3, 9);
    QDateTime now(day, QTime(23, 59));
    ChatFrame::SetClock([&now] { return now; });
    // Ten messages late in the day, the eleventh after midnight.
    for (int i = 1; i <= 11; ++i) {
        if (i == 11)
            now = QDateTime(day.addDays(1), QTime(0, 1));
        peerSays(QStringLiteral("late %1").arg(i));
        QVERIFY(waitPageContains(QStringLiteral("late %1").arg(i)));
    }
    QCOMPARE(ReadFile(folder + QString::number(ChatFrame::DayNumber(day)) + ".gch").count(QLatin1Char('\n')), 10);
    QCOMPARE(ReadFile(folder + QString::number(ChatFrame::DayNumber(day.addDays(1))) + ".gch"),
             QStringLiteral("<font color=#808080>00:01 <font color=#FF9226>Zoë O&#39;Brien: <font color=#000000>late 11<br>\n"));
    QSqlQuery query(appDatabase());
    QVERIFY(query.exec(QStringLiteral("SELECT file FROM chat_history WHERE data MATCH '11'")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toLongLong(), ChatFrame::DayNumber(day.addDays(1)));
    // The recent records keep the last ten, oldest first.
    QSettings settings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    const QStringList recents =
        settings.value(g_LoginProfile + QStringLiteral("/chat/recents/") + kPeer + QStringLiteral("/history")).toStringList();
    QCOMPARE(recents.size(), 10);
    QCOMPARE(recents.first(), QString::fromLatin1(QByteArray("late 2").toBase64()) + QStringLiteral("|23:59|0"));
    QCOMPARE(recents.last(), QString::fromLatin1(QByteArray("late 11").toBase64()) + QStringLiteral("|00:01|0"));

    // With saving off a message is shown and nothing is recorded.
    ChatHistoryDialog::bSaveChatHistory = false;
    peerSays(QStringLiteral("unrecorded"));
    QVERIFY(waitPageContains(QStringLiteral("unrecorded")));
    ChatHistoryDialog::bSaveChatHistory = true;
    ChatFrame::SetClock(nullptr);
    QVERIFY(!ReadFile(folder + QString::number(ChatFrame::DayNumber(day.addDays(1))) + ".gch").contains("unrecorded"));
    QVERIFY(query.exec(QStringLiteral("SELECT file FROM chat_history WHERE data MATCH 'unrecorded'")));
    QVERIFY(!query.next());
    QCOMPARE(settings.value(g_LoginProfile + QStringLiteral("/chat/recents/") + kPeer + QStringLiteral("/history"))
                 .toStringList(),
             recents);
}

void TestChatWindow::messagesFormBlocksByDirectionAndMinute()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    QDateTime now(QDate(2031, 4, 1), QTime(10, 15));
    ChatFrame::SetClock([&now] { return now; });
    const QString blocks = QStringLiteral("document.querySelectorAll('#Chat > .block').length");
    // An own message first, so that the colleague's next one starts a block.
    peerFrame()->AppendMessage(QStringLiteral("ready"), 1, QString(), false);
    QVERIFY(waitPageContains(QStringLiteral("ready")));
    const int before = RunInPage(peerPage(), blocks).toInt();
    // Two incoming in one minute: one block, the second without its time.
    peerSays(QStringLiteral("first of the minute"));
    QVERIFY(waitPageContains(QStringLiteral("first of the minute")));
    peerSays(QStringLiteral("second of the minute"));
    QVERIFY(waitPageContains(QStringLiteral("second of the minute")));
    // A third in the next minute stays in the block and shows its time.
    now = now.addSecs(60);
    peerSays(QStringLiteral("next minute"));
    QVERIFY(waitPageContains(QStringLiteral("next minute")));
    // An answer starts an outgoing block, the colleague's next message a new incoming one.
    peerFrame()->AppendMessage(QStringLiteral("an answer"), 1, QString(), false);
    peerSays(QStringLiteral("after the answer"));
    QVERIFY(waitPageContains(QStringLiteral("after the answer")));
    ChatFrame::SetClock(nullptr);
    QCOMPARE(RunInPage(peerPage(), blocks).toInt(), before + 3);
    QCOMPARE(RunInPage(peerPage(), QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#Chat > .block'),"
                                                  " function (b) { return Array.prototype.map.call("
                                                  "b.querySelectorAll('.time'), function (t) { return t.textContent; })"
                                                  ".join('+'); }).slice(-3).join(' / ')")),
             QStringLiteral("10:15++10:16 / 10:16 / 10:16"));
}

void TestChatWindow::noticesFollowTheWindowAndTheSettings()
{
    ChatWindow &chat = *m_chat.chat;
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    chattest::RecordingDesktop desktop;
    DesktopIntegration::setInstance(&desktop);
    const QString words = QStringLiteral("%1 %2").arg(QString(60, QLatin1Char('a')), QString(60, QLatin1Char('b')));

    // In the background: a notice with the shortened text.
    peerSays(words);
    QVERIFY(waitPageContains(words));
    QCOMPARE(desktop.shown, QStringList{kPeerName + QStringLiteral("|") + QString(60, QLatin1Char('a')) + QStringLiteral("...")});
    // Clicking it brings the conversation forward.
    chat.tabWidget()->setCurrentIndex(-1);
    desktop.click();
    QCOMPARE(chat.tabWidget()->currentWidget(), peerFrame());

    // The current conversation of the active window: no notice, no pending entry...
    m_windowActive = true;
    const int pending = chat.GetPendingNotifications();
    peerSays(QStringLiteral("while you look"));
    QVERIFY(waitPageContains(QStringLiteral("while you look")));
    QCOMPARE(desktop.shown.size(), 1);
    QCOMPARE(chat.GetPendingNotifications(), pending);
    // ...unless always asked for.
    SetSettingsValue(QStringLiteral("notify_new_im_always"), 1);
    peerSays(QStringLiteral("always"));
    QVERIFY(waitPageContains(QStringLiteral("always")));
    QCOMPARE(desktop.shown.last(), kPeerName + QStringLiteral("|always"));
    SetSettingsValue(QStringLiteral("notify_new_im_always"), 0);

    // Messages can be kept quiet; file offers are announced regardless.
    m_windowActive = false;
    SetSettingsValue(QStringLiteral("notify_new_im"), 0);
    peerSays(QStringLiteral("quietly"));
    QVERIFY(waitPageContains(QStringLiteral("quietly")));
    QCOMPARE(desktop.shown.size(), 2);
    QTemporaryDir source;
    const QString offered = WriteFile(source.path() + QStringLiteral("/offer.txt"), "x");
    QVERIFY(!offered.isEmpty());
    QString sid;
    QMetaObject::invokeMethod(m_colleague.ftHandler(), "sendFile", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(QString, sid), Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(QString, offered), Q_ARG(long, 1L));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.shown.size(), 3, 10000);
    QCOMPARE(desktop.shown.last(), kPeerName + QStringLiteral("|wants to send you file: offer.txt"));
    SetSettingsValue(QStringLiteral("notify_new_im"), 1);
    peerFrame()->FileTransferReject(sid);
    DesktopIntegration::setInstance(nullptr);
}

void TestChatWindow::hostileMessageIsShownAsText_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("script") << QStringLiteral("<script>document.title='owned'</script><b>bold</b>");
    QTest::newRow("attribute injection in a link")
        << QStringLiteral("http://a.com/\"onmouseover=\"document.title='owned'\"x <img src=x onerror=document.title='owned'>");
    QTest::newRow("javascript link") << QStringLiteral("javascript:document.title='owned'//x.com");
    QTest::newRow("entity and quote") << QStringLiteral("&lt;i&gt; '); document.title='owned'; ('");
}

void TestChatWindow::hostileMessageIsShownAsText()
{
    QFETCH(QString, message);
    const QString marker = QStringLiteral("end-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    peerSays(message + QLatin1Char(' ') + marker);
    QVERIFY(waitPageContains(marker));
    QWebEnginePage *page = peerPage();
    // Shown as typed; no element, handler or script link came from it.
    QVERIFY2(pageText().contains(message), qPrintable(pageText()));
    QCOMPARE(RunInPage(page, QStringLiteral("document.querySelectorAll('#Chat script, #Chat .text b, #Chat .text i, #Chat .text img:not(.emoji)').length")),
             QStringLiteral("0"));
    QCOMPARE(RunInPage(page, QStringLiteral("Array.prototype.some.call(document.querySelectorAll('#Chat *'), function (e) {"
                                            " return Array.prototype.some.call(e.attributes, function (a) {"
                                            " return a.name.indexOf('on') === 0; }); })")),
             QStringLiteral("false"));
    QCOMPARE(RunInPage(page, QStringLiteral("Array.prototype.every.call(document.querySelectorAll('#Chat a'), function (a) {"
                                            " return /^(https?:|mailto:)/i.test(a.getAttribute('href')); })")),
             QStringLiteral("true"));
    QVERIFY(RunInPage(page, QStringLiteral("document.title")) != QLatin1String("owned"));
}

void TestChatWindow::mailLinksGoToTheMailProgram()
{
    testkit::RecordingLauncher launcher;
    peerSays(QStringLiteral("write to joe@example.com"));
    QVERIFY(waitPageContains(QStringLiteral("write to joe@example.com")));
    RunInPage(peerPage(), QStringLiteral("var links = document.querySelectorAll('#Chat a[href^=\"mailto:\"]');"
                                         " links[links.length - 1].click();"));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.calls().size(), 1, 5000);
    QCOMPARE(launcher.calls().first().url, QUrl(QStringLiteral("mailto:joe@example.com")));
    // The page's bridge opens nothing but mail links.
    peerFrame()->OpenMailLink(QStringLiteral("file:///etc/passwd"));
    peerFrame()->OpenMailLink(QStringLiteral("javascript:alert(1)"));
    QCOMPARE(launcher.calls().size(), 1);
}

void TestChatWindow::nudgesGoThroughThePbx()
{
    ChatWindow &chat = *m_chat.chat;
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    chat.tabWidget()->setCurrentWidget(peerFrame());
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));

    // The first nudge goes at once, addressed to the colleague; the PBX names the sender.
    const int before = m_sim.ReceivedCommands().size();
    chat.onSendNudgeClicked();
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("user_event")));
    const QVariantList commands = m_sim.ReceivedCommands().mid(before);
    QVariantMap nudge;
    for (const QVariant &command : commands) {
        if (command.toMap().value(QStringLiteral("action")) == QLatin1String("user_event"))
            nudge = command.toMap();
    }
    QCOMPARE(nudge.value(QStringLiteral("event")).toString(), QStringLiteral("ue_nudge"));
    QCOMPARE(nudge.value(QStringLiteral("to")).toString(), kPeer);
    QVERIFY(!nudge.contains(QStringLiteral("from")));
    QCOMPARE(boxes.count(), 0);
    // A second one within the limit is refused with the wait message.
    chat.onSendNudgeClicked();
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.texts().first(), QStringLiteral("You have to wait  30 seconds if you want to nudge again."));

    // A nudge from the colleague: the notice and the box name the colleague.
    m_sim.PushEvent({{QStringLiteral("event"), QStringLiteral("user_event")},
                     {QStringLiteral("user_event"), QStringLiteral("ue_nudge")},
                     {QStringLiteral("from"), kPeer},
                     {QStringLiteral("to"), QStringLiteral("100")}});
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 2, 10000);
    QCOMPARE(boxes.texts().last(), QStringLiteral("%1 wants your attention.").arg(kPeerName));
    QCOMPARE(chat.tabWidget()->currentWidget(), peerFrame());
}

void TestChatWindow::groupChatOpensATab()
{
    ChatWindow &chat = *m_chat.chat;
    chattest::RecordingDesktop desktop;
    DesktopIntegration::setInstance(&desktop);
    m_peerRooms.clear();
    QMetaObject::invokeMethod(&m_colleague, "createMUC", Qt::QueuedConnection,
                              Q_ARG(QStringList, QStringList{QStringLiteral("100")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_peerRooms.size(), 1, 10000);
    const QString room = m_peerRooms.first();
    QTRY_VERIFY_WITH_TIMEOUT(chat.FindMUCFrame(room) != nullptr, 10000);
    // The invitation was announced and accepted without a question.
    QCOMPARE(desktop.shown.size(), 1);
    QVERIFY2(desktop.shown.first().endsWith(QStringLiteral(" added you into group chat.")), qPrintable(desktop.shown.first()));
    MUCFrame *frame = chat.FindMUCFrame(room);
    const int index = chat.FindMUCTabIndex(room);
    QCOMPARE(chat.tabWidget()->tabText(index), QStringLiteral("Group Chat"));
    QCOMPARE(chat.tabWidget()->currentIndex(), index);
    // In the room once the room has reported the user's own entry.
    QTRY_VERIFY_WITH_TIMEOUT(frame->m_joinedAt > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->IsPageReady(), 10000);

    QMetaObject::invokeMethod(&m_colleague, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, room),
                              Q_ARG(QString, QStringLiteral("<u>team</u> meeting")));
    QVERIFY(QTest::qWaitFor([&] {
        return RunInPage(webtest::Page(frame->webView()), QStringLiteral("document.getElementById('Chat').innerText"))
            .contains(QStringLiteral("<u>team</u> meeting"));
    }, 10000));
    QCOMPARE(RunInPage(webtest::Page(frame->webView()), QStringLiteral("document.querySelectorAll('#Chat u').length")),
             QStringLiteral("0"));
    // Closing the tab leaves the room.
    chat.tabCloseRequested(index);
    QVERIFY(!chat.FindMUCFrame(room));
    QCOMPARE(chat.FindMUCTabIndex(room), -1);

    // A department's room is joined without a notice.
    desktop.shown.clear();
    QMetaObject::invokeMethod(&m_colleague, "createMUC", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("dazaduduzavuz_sales")),
                              Q_ARG(QStringList, QStringList{QStringLiteral("100")}));
    QTRY_VERIFY_WITH_TIMEOUT(chat.FindMUCFrame(QStringLiteral("dazaduduzavuz_sales")) != nullptr, 10000);
    QVERIFY(desktop.shown.isEmpty());
    chat.tabCloseRequested(chat.FindMUCTabIndex(QStringLiteral("dazaduduzavuz_sales")));
    DesktopIntegration::setInstance(nullptr);
}

void TestChatWindow::fileOffersAcceptedAndRefusedFromThePage()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    QTemporaryDir source;
    const QString path = WriteFile(source.path() + QStringLiteral("/notes 'q'.txt"), QByteArray(5000, 'n'));
    QVERIFY(!path.isEmpty());
    auto offer = [&] {
        QString sid;
        QMetaObject::invokeMethod(m_colleague.ftHandler(), "sendFile", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(QString, sid), Q_ARG(QString, QStringLiteral("100")),
                                  Q_ARG(QString, path), Q_ARG(long, 5000L));
        return sid;
    };
    const QString dayFile = QStringLiteral("%1/chat_history/%2/%3/%4.gch")
                                .arg(g_AppSettingsFolderPath, m_chat.fx->server->GetServer(), kPeer)
                                .arg(ChatFrame::DayNumber(QDate::currentDate()));
    const int cardsBefore = ReadFile(dayFile).count(QStringLiteral("File received: <font color=#000000><a href="));
    auto cardStatus = [&](const QString &sid) {
        return RunInPage(peerPage(), QStringLiteral("(function () { var c = card('%1'); return c ? "
                                                    "c.querySelector('.status').textContent : 'none'; })()")
                                         .arg(sid));
    };

    // Accepted with the card's button: the file arrives whole in the download folder.
    const QString accepted = offer();
    QVERIFY(!accepted.isEmpty());
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1') ? card('%1').querySelector('.fileName').textContent : ''")
                                        .arg(accepted),
                        QStringLiteral("notes 'q'.txt")),
             QStringLiteral("notes 'q'.txt"));
    QCOMPARE(cardStatus(accepted), QStringLiteral("Waiting"));
    // Every state the card shows, with its buttons, as "status:button,button".
    const auto watchCard = [&](const QString &sid) {
        RunInPage(peerPage(), QStringLiteral("(function () { var c = card('%1'); window.shown_%2 = [];"
                                             " new MutationObserver(function () {"
                                             " var line = c.querySelector('.status').textContent + ':' +"
                                             " Array.prototype.map.call(c.querySelectorAll('.buttons button'),"
                                             " function (b) { return b.textContent; }).join(',');"
                                             " var seen = window.shown_%2;"
                                             " if (seen[seen.length - 1] !== line) seen.push(line); })"
                                             ".observe(c, {subtree: true, childList: true, characterData: true}); })()")
                                  .arg(sid, QString(sid).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")))));
    };
    const auto cardStates = [&](const QString &sid) {
        return RunInPage(peerPage(), QStringLiteral("window.shown_%1.join(' / ')")
                                         .arg(QString(sid).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")))));
    };
    watchCard(accepted);
    // The answer to an offer does not wait for the chat thread: a busy one
    // (or one whose loop has ended) leaves the window free.
    JabberClient *engine = m_chat.fx->server->jabberClient();
    HoldChatThread(engine, 1500);
    QElapsedTimer answer;
    answer.start();
    peerFrame()->FileTransferAccept(accepted);
    QVERIFY2(answer.elapsed() < 500, qPrintable(QString::number(answer.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(m_peerFtEvents.contains(QStringLiteral("finished %1 1").arg(accepted)), 15000);
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1').querySelector('.status').textContent").arg(accepted),
                        QStringLiteral("Finished")),
             QStringLiteral("Finished"));
    // The click was answered at once (no Accept left, the transfer can be
    // cancelled), before the file came.
    const QString states = cardStates(accepted);
    QVERIFY2(states.startsWith(QStringLiteral("Accepted:Cancel / ")) &&
                 states.endsWith(QStringLiteral(" / Finished:Open,Show in folder")),
             qPrintable(states));
    const QString received = m_downloads.path() + QStringLiteral("/notes 'q'.txt");
    QCOMPARE(QFileInfo(received).size(), 5000);
    QVERIFY(peerFrame()->FileTransfers().value(accepted).bDone);
    // The finished card's buttons hand the file to the desktop.
    {
        testkit::RecordingLauncher launcher;
        RunInPage(peerPage(), QStringLiteral("card('%1').querySelector('.OpenFile').click()").arg(accepted));
        RunInPage(peerPage(), QStringLiteral("card('%1').querySelector('.OpenDownloadFolder').click()").arg(accepted));
        QTRY_COMPARE_WITH_TIMEOUT(launcher.calls().size(), 2, 5000);
        QCOMPARE(launcher.calls().at(0).kind, QStringLiteral("url"));
        QCOMPARE(launcher.calls().at(0).url, QUrl::fromLocalFile(received));
        QCOMPARE(launcher.calls().at(1).kind, QStringLiteral("reveal"));
        QCOMPARE(launcher.calls().at(1).arguments, QStringList{received});
        // A desktop with no program for the file: the card says so.
        QCOMPARE(RunInPage(peerPage(), QStringLiteral("card('%1').querySelector('.warning').textContent").arg(accepted)),
                 QString());
        launcher.succeed = false;
        RunInPage(peerPage(), QStringLiteral("card('%1').querySelector('.OpenFile').click()").arg(accepted));
        QCOMPARE(WaitInPage(peerPage(),
                            QStringLiteral("card('%1').querySelector('.warning').textContent").arg(accepted),
                            QStringLiteral("No program on this computer opened \"notes 'q'.txt\". \"Show in folder\" "
                                           "finds the file.")),
                 QStringLiteral("No program on this computer opened \"notes 'q'.txt\". \"Show in folder\" finds the file."));
        QCOMPARE(launcher.calls().size(), 3);
        // Nor a file manager for its folder: the card says where the file is.
        RunInPage(peerPage(), QStringLiteral("card('%1').querySelector('.OpenDownloadFolder').click()").arg(accepted));
        const QString nowhere = QStringLiteral("No file manager on this computer showed the folder of \"notes 'q'.txt\". "
                                               "The file is in %1.")
                                    .arg(m_downloads.path());
        QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1').querySelector('.warning').textContent").arg(accepted),
                            nowhere),
                 nowhere);
        QCOMPARE(launcher.calls().size(), 4);
        QCOMPARE(launcher.calls().at(3).kind, QStringLiteral("reveal"));
    }

    // Refused with the card's button: the colleague is told.
    const QString refused = offer();
    QVERIFY(!refused.isEmpty());
    QVERIFY(WaitInPage(peerPage(), QStringLiteral("card('%1') ? 'yes' : 'no'").arg(refused), QStringLiteral("yes")) ==
            QLatin1String("yes"));
    HoldChatThread(engine, 1500);
    answer.restart();
    peerFrame()->FileTransferReject(refused);
    QVERIFY2(answer.elapsed() < 500, qPrintable(QString::number(answer.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(m_peerFtEvents.contains(QStringLiteral("declined ") + refused), 15000);
    // The receiver's card says what the sender's says: declined.
    QCOMPARE(cardStatus(refused), QStringLiteral("Declined"));
    QVERIFY(!QFile::exists(m_downloads.path() + QStringLiteral("/notes 'q'-1.txt")));

    // Accepted, but the file cannot be made (a file took its name
    // meanwhile): the user is told, and the card says it failed.
    const QString failing = offer();
    QVERIFY(!failing.isEmpty());
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1') ? 'yes' : 'no'").arg(failing), QStringLiteral("yes")),
             QStringLiteral("yes"));
    const QString taken = m_downloads.path() + QStringLiteral("/notes 'q'-1.txt");
    QVERIFY(!WriteFile(taken, "taken").isEmpty());
    {
        testkit::MessageBoxDriver boxes;
        boxes.pressAlways(QStringLiteral("OK"));
        peerFrame()->FileTransferAccept(failing);
        QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1').querySelector('.status').textContent").arg(failing),
                            QStringLiteral("Failed")),
                 QStringLiteral("Failed"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 15000);
        QVERIFY2(boxes.texts().constFirst().startsWith(QStringLiteral("File transfer failed.")),
                 qPrintable(boxes.texts().constFirst()));
    }
    QCOMPARE(ReadFile(taken), QStringLiteral("taken"));
    QVERIFY(QFile::remove(taken));

    // Left unanswered past the offer limit (a second, from this offer on):
    // the offer ends and the card says it expired, not that it failed.
    SetSettingsValue(QStringLiteral("file_transfer_offer_seconds"), 1);
    const QString unanswered = offer();
    QVERIFY(!unanswered.isEmpty());
    // The engine took the limit when the offer came, before its card.
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame()->FileTransfers().contains(unanswered), 15000);
    RemoveSettingsKey(QStringLiteral("file_transfer_offer_seconds"));
    QCOMPARE(WaitInPage(peerPage(),
                        QStringLiteral("card('%1') ? card('%1').querySelector('.status').textContent : ''")
                            .arg(unanswered),
                        QStringLiteral("Expired")),
             QStringLiteral("Expired"));
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame()->FileTransfers().value(unanswered).bEnded, 15000);
    QVERIFY(!QFile::exists(m_downloads.path() + QStringLiteral("/notes 'q'-1.txt")));

    // The history has the file that came, not the one refused, the one that
    // failed nor the one left unanswered.
    QCOMPARE(ReadFile(dayFile).count(QStringLiteral("File received: <font color=#000000><a href=")), cardsBefore + 1);
    QVERIFY(ReadFile(dayFile).contains(QStringLiteral("File received: ")));
}

void TestChatWindow::droppedFileIsOffered()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    QTemporaryDir source;
    const QString path = WriteFile(source.path() + QStringLiteral("/plan.txt"), "plan");
    QVERIFY(!path.isEmpty());
    QTextEdit *input = peerFrame()->inputTextBox();
    auto drop = [&](const QList<QUrl> &urls) {
        auto *mime = new QMimeData;
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input, &event);
        delete mime;
    };
    // A folder is no file to offer; the file is, once.
    m_peerOffers.clear();
    drop({QUrl::fromLocalFile(source.path())});
    drop({QUrl::fromLocalFile(path)});
    QTRY_COMPARE_WITH_TIMEOUT(m_peerOffers.size(), 1, 10000);
    const QString sid = m_peerOffers.first().section(QLatin1Char(' '), 0, 0);
    QCOMPARE(m_peerOffers.first(), sid + QStringLiteral(" plan.txt 4"));
    QVERIFY(peerFrame()->FileTransfers().contains(sid));
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1') ? card('%1').className : ''").arg(sid),
                        QStringLiteral("transfer outgoingItem")),
             QStringLiteral("transfer outgoingItem"));
    // The colleague declines: the card says so, and the history has no file sent.
    QMetaObject::invokeMethod(m_colleague.ftHandler(), "rejectFile", Qt::QueuedConnection, Q_ARG(QString, sid));
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1').querySelector('.status').textContent").arg(sid),
                        QStringLiteral("Declined")),
             QStringLiteral("Declined"));
    const QString dayFile = QStringLiteral("%1/chat_history/%2/%3/%4.gch")
                                .arg(g_AppSettingsFolderPath, m_chat.fx->server->GetServer(), kPeer)
                                .arg(ChatFrame::DayNumber(QDate::currentDate()));
    const auto sentRecords = [&] {
        return ReadFile(dayFile).count(QStringLiteral("File sent: <font color=#000000><a href=\"%1\">plan.txt</a>")
                                           .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped()));
    };
    QCOMPARE(sentRecords(), 0);
    // Offered again and taken: recorded once it has gone whole, once.
    m_peerOffers.clear();
    drop({QUrl::fromLocalFile(path)});
    QTRY_COMPARE_WITH_TIMEOUT(m_peerOffers.size(), 1, 10000);
    const QString taken = m_peerOffers.first().section(QLatin1Char(' '), 0, 0);
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1') ? 'yes' : 'no'").arg(taken), QStringLiteral("yes")),
             QStringLiteral("yes"));
    QCOMPARE(sentRecords(), 0);
    QMetaObject::invokeMethod(m_colleague.ftHandler(), "acceptFile", Qt::QueuedConnection, Q_ARG(QString, taken));
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1').querySelector('.status').textContent").arg(taken),
                        QStringLiteral("Finished")),
             QStringLiteral("Finished"));
    QCOMPARE(sentRecords(), 1);
    QVERIFY(QFile::remove(m_downloads.path() + QStringLiteral("/plan.txt")));
    // A transfer that did not finish is not opened; an unknown one is reported.
    testkit::RecordingLauncher launcher;
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    peerFrame()->OpenFile(sid);
    peerFrame()->OpenFile(QStringLiteral("no-such-transfer"));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Coult not find file location.")});
    QVERIFY(launcher.calls().isEmpty());
}

void TestChatWindow::sidePanelSearchesTheDirectory()
{
    ChatWindow &chat = *m_chat.chat;
    auto *search = chat.findChild<QLineEdit *>(QStringLiteral("txtUserSearch"));
    QVERIFY(search);
    QWebEnginePage *panel = webtest::Page(chat.sidePanel());
    const QString visible = QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('.user-container'),"
                                           " function (e) { return e.style.display === 'block'; })"
                                           ".map(function (e) { return e.id; }).sort().join(',')");
    // Only the open conversations are listed.
    QCOMPARE(WaitInPage(panel, visible, QStringLiteral("101")), QStringLiteral("101"));
    // A search lists the matching people, the own entry never.
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("10"));
    const QString matches = WaitInPage(panel, visible, QStringLiteral("101,102,103,104,105,106,107,108,109,110"));
    QCOMPARE(matches, QStringLiteral("101,102,103,104,105,106,107,108,109,110"));
    // Escape ends the search: the open conversations come back.
    QTest::keyClick(search, Qt::Key_Escape);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(WaitInPage(panel, visible, QStringLiteral("101")), QStringLiteral("101"));
}

void TestChatWindow::sidePanelEntriesAndKeys()
{
    ChatWindow &chat = *m_chat.chat;
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    QWebEnginePage *panel = webtest::Page(chat.sidePanel());
    // Entries of people who are not in the directory, for the page's own rules.
    RunInPage(panel, QStringLiteral("updateUser('t1', 'Dora', 0, 0, '', '', 0, 0, false);"
                                    "updateUser('t2', 'carl', 0, 2, '', '', 0, 0, false);"
                                    "updateUser('t3', 'Bert', 2, 0, '', '', 1, 0, false);"
                                    "updateUser('t4', 'Anna', 1, 4, '', '<b>hi</b>', 0, 0, true);"
                                    "updateUser('t5', 'Abe', 3, 3, '', '', 0, 0, false);"
                                    "['t1','t2','t3','t4','t5'].forEach(show); sortUsers();"));
    // Chat presence first, then phone presence, then by name (code unit order).
    QCOMPARE(RunInPage(panel, QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.user-container'),"
                                             " function (e) { return e.id; }).filter(function (id) {"
                                             " return id[0] === 't'; }).join(',')")),
             QStringLiteral("t5,t4,t3,t2,t1"));
    auto corner = [&](const QString &id) {
        return RunInPage(panel, QStringLiteral("document.getElementById('%1').querySelector('.corner').className").arg(id));
    };
    QCOMPARE(corner(QStringLiteral("t1")), QStringLiteral("corner"));
    QCOMPARE(corner(QStringLiteral("t2")), QStringLiteral("corner corner-busy-on-phone"));
    QCOMPARE(corner(QStringLiteral("t3")), QStringLiteral("corner corner-away"));
    QCOMPARE(corner(QStringLiteral("t4")), QStringLiteral("corner corner-dnd"));
    QCOMPARE(corner(QStringLiteral("t5")), QStringLiteral("corner corner-busy-on-phone"));
    // Typing shows the image instead of the text; unread is red; messages are text.
    QCOMPARE(RunInPage(panel, QStringLiteral("document.getElementById('t3').querySelector('.msg').className")),
             QStringLiteral("msg msg-linux typing"));
    QCOMPARE(RunInPage(panel, QStringLiteral("document.getElementById('t4').querySelector('.msg').className + '|' +"
                                             " document.getElementById('t4').querySelector('.msg b')")),
             QStringLiteral("msg msg-linux unread|null"));
    // The close mark of an entry without a tab only hides it.
    RunInPage(panel, QStringLiteral("document.getElementById('t1').querySelector('.close').click()"));
    QCOMPARE(WaitInPage(panel, QStringLiteral("document.getElementById('t1').style.display"), QStringLiteral("none")),
             QStringLiteral("none"));
    RunInPage(panel, QStringLiteral("['t2','t3','t4','t5'].forEach(hide)"));

    // A letter typed while the list has the focus goes into the conversation's input.
    chat.show();
    chat.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chat));
    chat.tabWidget()->setCurrentWidget(peerFrame());
    peerFrame()->inputTextBox()->clear();
    QWidget *page = chat.sidePanel()->focusProxy();
    QVERIFY(page);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Q);
    QCOMPARE(peerFrame()->inputTextBox()->toPlainText(), QStringLiteral("q"));
    QVERIFY(peerFrame()->inputTextBox()->hasFocus());
    // So does one typed while the conversation page has it.
    QWidget *conversation = peerFrame()->webView()->focusProxy();
    QVERIFY(conversation);
    conversation->setFocus();
    QTest::keyClick(conversation, Qt::Key_W);
    QCOMPARE(peerFrame()->inputTextBox()->toPlainText(), QStringLiteral("qw"));
    peerFrame()->inputTextBox()->clear();
}

void TestChatWindow::closingTheLastTabEndsTheSession()
{
    ChatWindow &chat = *m_chat.chat;
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    chat.show();
    QCOMPARE(chat.chatWindows(), 1);
    m_peerStates.clear();
    chat.onCloseChatShortcutActivated();
    QCOMPARE(chat.chatWindows(), 0);
    QVERIFY(!chat.FindChatFrame(kPeer));
    QVERIFY(!chat.GetPendingUsersNotifications().contains(kPeer));
    QCOMPARE(chat.GetChatState(kPeer), 0);
    QVERIFY(!chat.isVisible());
    // The session with the colleague ended with "gone".
    QTRY_VERIFY_WITH_TIMEOUT(m_peerStates.contains(QStringLiteral("100:16")), 10000);
}

void TestChatWindow::chatStatesAloneOpenNothing()
{
    ChatWindow &chat = *m_chat.chat;
    QVERIFY(!chat.FindChatFrame(kPeer));
    QVERIFY(!chat.isVisible());
    // The colleague opens a chat with the user and closes it again without
    // a word: her window says "active", then "gone".
    QMetaObject::invokeMethod(&m_colleague, "startNewMessageSession", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("100")));
    QMetaObject::invokeMethod(&m_colleague, "setChatState", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(int, 1));
    QMetaObject::invokeMethod(&m_colleague, "setChatState", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(int, 2));
    QTRY_VERIFY_WITH_TIMEOUT(chat.GetTypingList().contains(kPeer), 10000);
    QMetaObject::invokeMethod(&m_colleague, "disposeMessageSession", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("100")));
    QTRY_VERIFY_WITH_TIMEOUT(!chat.GetTypingList().contains(kPeer), 10000);
    // Nothing opened on the user's screen, and nothing is unread.
    QTest::qWait(300);
    QVERIFY(!chat.FindChatFrame(kPeer));
    QVERIFY(!chat.isVisible());
    QVERIFY(!chat.GetPendingUsersNotifications().contains(kPeer));
}

void TestChatWindow::reopenedConversationReplaysRecentMessages()
{
    ChatWindow &chat = *m_chat.chat;
    QVERIFY(!chat.FindChatFrame(kPeer));
    QSettings settings(QStringLiteral("Drevo Systems"), QStringLiteral("Tavelo"));
    const QStringList recents =
        settings.value(g_LoginProfile + QStringLiteral("/chat/recents/") + kPeer + QStringLiteral("/history")).toStringList();
    QCOMPARE(recents.size(), 10);
    const QString lastRecorded =
        QString::fromUtf8(QByteArray::fromBase64(recents.last().section(QLatin1Char('|'), 0, 0).toLatin1()));
    peerSays(QStringLiteral("back again"));
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 10000);
    QVERIFY(waitPageContains(QStringLiteral("back again")));
    // The last ten recorded messages come first, then the date line, then the new one.
    const QString text = pageText();
    const int replayed = text.indexOf(lastRecorded);
    const int date = text.indexOf(QLocale().toString(QDate::currentDate(), QStringLiteral("dddd, dd MMMM yyyy")));
    QVERIFY2(replayed >= 0 && date > replayed && text.indexOf(QStringLiteral("back again")) > date, qPrintable(text));
    // Recorded when it came, shown once; from here on the recent records are this page's.
    QCOMPARE(text.count(QStringLiteral("back again")), 1);
    const QStringList now =
        settings.value(g_LoginProfile + QStringLiteral("/chat/recents/") + kPeer + QStringLiteral("/history")).toStringList();
    QCOMPARE(now.size(), 1);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(now.first().section(QLatin1Char('|'), 0, 0).toLatin1())),
             QStringLiteral("back again"));
    auto *last = peerFrame()->findChild<QLabel *>(QStringLiteral("lblLastConversation"));
    QVERIFY(last->isVisibleTo(peerFrame()));
    QVERIFY2(last->text().startsWith(QStringLiteral("Last conversation with %1 started at: ").arg(kPeerName)),
             qPrintable(last->text()));
}

void TestChatWindow::unwritableHistoryIsToldOnceAndMessagesShow()
{
    // The history window follows the writer as start-up wires it.
    m_chat.chatHistory->ConnectSignals();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    const QString folder = m_chat.fx->server->GetServer().isEmpty()
                               ? QString()
                               : ChatHistory::ConversationFolder(m_chat.fx->server->GetServer(), kPeer);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).removeRecursively());
    {
        // A file where the conversation's folder belongs.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QVERIFY(blocker.write("not a folder") > 0);
    }
    const QString log = g_AppSettingsFolderPath + QStringLiteral("/tavelo.log");
    const int logged = ReadFile(log).count(QStringLiteral("Chat history: cannot create the folder"));

    peerSays(QStringLiteral("not kept one"));
    peerSays(QStringLiteral("not kept two"));
    // The messages show; the user is told once that the history is not kept.
    QVERIFY(waitPageContains(QStringLiteral("not kept two"), 60000));
    QVERIFY(pageText().contains(QStringLiteral("not kept one")));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 60000);
    QVERIFY2(boxes.texts().at(0).contains(folder), qPrintable(boxes.texts().at(0)));
    QCOMPARE(ReadFile(log).count(QStringLiteral("Chat history: cannot create the folder")), logged + 2);
    // A box that were to follow for the second message would be queued before this.
    bool turned = false;
    QMetaObject::invokeMethod(m_chat.chat.get(), [&turned] { turned = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(turned, 60000);
    QCOMPARE(boxes.count(), 1);

    // The folder back: the next message is kept, and no box comes.
    QVERIFY(QFile::remove(folder));
    peerSays(QStringLiteral("kept again"));
    QVERIFY(waitPageContains(QStringLiteral("kept again"), 60000));
    const QString dayFile =
        folder + QLatin1Char('/') + QString::number(ChatFrame::DayNumber(QDate::currentDate())) + QStringLiteral(".gch");
    QVERIFY(ReadFile(dayFile).contains(QStringLiteral(">kept again<br>")));
    QVERIFY(!ReadFile(dayFile).contains(QStringLiteral("not kept")));
    QCOMPARE(boxes.count(), 1);
}

void TestChatWindow::tabClosedWhileAFileIsChosen()
{
    // The tabs close (as at a log-out) while the user picks a file to send:
    // nothing is offered, and nothing of the closed tab is touched.
    peerSays(QStringLiteral("Send me the plan"));
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 10000);
    QTemporaryDir source;
    const QString path = source.path() + QStringLiteral("/plan.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plan");
    file.close();
    QPointer<ChatFrame> frame = peerFrame();
    m_peerOffers.clear();
    bool closed = false;
    testkit::OnNextModal<QFileDialog>([&](QFileDialog *files) {
        ChatWindow::CloseChatWindows();
        closed = true;
        QVERIFY(testkit::ChooseFile(files, path));
    });
    frame->SendFile(QString());
    QVERIFY(closed);
    QVERIFY(frame.isNull());
    QTest::qWait(500);
    QCOMPARE(m_peerOffers, QStringList());
}

void TestChatWindow::offerWaitsForABusyChatThreadOnlySoLong()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, 1000);
    QTemporaryDir source;
    const QString path = WriteFile(source.path() + QStringLiteral("/late.txt"), "late");
    QVERIFY(!path.isEmpty());
    m_peerOffers.clear();
    // The chat thread serves nothing for longer than an offer waits: the
    // user is told, no card is made, and no offer goes out afterwards.
    HoldChatThread(m_chat.fx->server->jabberClient(), 7000);
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QElapsedTimer waited;
    waited.start();
    peerFrame()->SendFile(path);
    QVERIFY2(waited.elapsed() < 6500, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Failed to send file.")});
    const int cards = peerFrame()->FileTransfers().size();
    // The thread serves again (what it was asked before this runs first);
    // then a pause that proves the refused offer does not go out after all.
    std::atomic<bool> served{false};
    QMetaObject::invokeMethod(m_chat.fx->server->jabberClient(), [&served] { served = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(served);
    QTest::qWait(1000);
    QCOMPARE(peerFrame()->FileTransfers().size(), cards);
    QVERIFY(m_peerOffers.isEmpty());
    // Once the thread serves again, offers go out as before.
    peerFrame()->SendFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(m_peerOffers.size(), 1, 10000);
    QMetaObject::invokeMethod(m_colleague.ftHandler(), "rejectFile", Qt::QueuedConnection,
                              Q_ARG(QString, m_peerOffers.first().section(QLatin1Char(' '), 0, 0)));
}

void TestChatWindow::cardsThatComeBeforeThePageAreAllShown()
{
    // A tab whose page is not loaded yet gets two offers: both cards wait
    // and are shown, in order, when it is.
    ChatFrame frame(QStringLiteral("999"));
    QVERIFY(!frame.IsPageReady());
    frame.AppendFileTransfer(QStringLiteral("first-sid"), QStringLiteral("Waiting"), QStringLiteral("one.txt"), 10, true);
    frame.AppendFileTransfer(QStringLiteral("second-sid"), QStringLiteral("Waiting"), QStringLiteral("two.txt"), 20, true);
    // The page is made when the tab is first shown.
    QVERIFY(!frame.IsPageReady());
    frame.show();
    QTRY_VERIFY_WITH_TIMEOUT(frame.IsPageReady(), 10000);
    QCOMPARE(WaitInPage(webtest::Page(frame.webView()),
                        QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.transfer .fileName'),"
                                       " function (e) { return e.textContent; }).join(',')"),
                        QStringLiteral("one.txt,two.txt")),
             QStringLiteral("one.txt,two.txt"));
    QCOMPARE(frame.FileTransfers().size(), 2);
}

void TestChatWindow::lineEndsInANameStillShowTheMessage()
{
    // The colleague of the odd name writes from a client of another make.
    testkit::RawXmppClient emma;
    QVERIFY2(emma.LogIn(m_prosody.port(), kDomain, kOddExt, QStringLiteral("demo-sip-107"), QStringLiteral("Tavelo")),
             qPrintable(emma.error()));
    emma.Send(QStringLiteral("<presence/>"));
    emma.Send(QStringLiteral("<message type='chat' to='100@tavelo.test' id='e1'>"
                             "<body>first&#13;second&#x2028;third</body></message>"));
    ChatWindow &chat = *m_chat.chat;
    QTRY_VERIFY_WITH_TIMEOUT(chat.FindChatFrame(kOddExt) != nullptr, 10000);
    ChatFrame *frame = chat.FindChatFrame(kOddExt);
    // The user opens the conversation: its page is made when it is shown.
    chat.show();
    chat.tabWidget()->setCurrentWidget(frame);
    const QString text = QStringLiteral("document.getElementById('Chat').innerText");
    QVERIFY(QTest::qWaitFor(
        [&] { return frame->IsPageReady() && RunInPage(webtest::Page(frame->webView()), text).contains(QLatin1String("third")); },
        10000));
    const QString shown = RunInPage(webtest::Page(frame->webView()), text);
    QVERIFY2(shown.contains(QLatin1String("first")) && shown.contains(QLatin1String("second")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("Emma")) && shown.contains(QLatin1String("Popescu")), qPrintable(shown));
    // The side panel's entry came through as well.
    QCOMPARE(WaitInPage(webtest::Page(chat.sidePanel()),
                        QStringLiteral("document.getElementById('107') ? 'yes' : 'no'"), QStringLiteral("yes")),
             QStringLiteral("yes"));
}

void TestChatWindow::burstOfFileOffersIsToldOnce()
{
    // A colleague on a client of another make offers thirty files at once.
    testkit::RawXmppClient emma;
    QVERIFY2(emma.LogIn(m_prosody.port(), kDomain, kOddExt, QStringLiteral("demo-sip-107"), QStringLiteral("Raw")),
             qPrintable(emma.error()));
    QStringList refused;
    emma.onStanza = [&refused](const testkit::RawXmppClient::Stanza &s) {
        if (s.name == QLatin1String("iq") && s.attribute(QStringLiteral("type")) == QLatin1String("error"))
            refused << s.attribute(QStringLiteral("id"));
        return s.name == QLatin1String("iq") && s.attribute(QStringLiteral("type")) == QLatin1String("error");
    };
    // She is online (offers of a colleague who is not are cancelled).
    emma.Send(QStringLiteral("<presence/>"));
    Server &session = *m_chat.fx->server;
    QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(kOddExt) && session.FindUser(kOddExt)->IsJabberOnline(), testkit::kWaitMs);
    chattest::RecordingDesktop desktop;
    DesktopIntegration::setInstance(&desktop);
    ChatWindow &chat = *m_chat.chat;
    chat.show();
    constexpr int kOffers = 30;
    for (int i = 0; i < kOffers; ++i)
        emma.Send(QStringLiteral(
                      "<iq type='set' id='burst-%1' to='100@tavelo.test/Tavelo'><si xmlns='http://jabber.org/protocol/si' "
                      "id='burst-%1' profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
                      "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='part-%1.txt' size='100'/>"
                      "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' type='form'>"
                      "<field var='stream-method' type='list-single'><option><value>http://jabber.org/protocol/ibb"
                      "</value></option></field></x></feature></si></iq>")
                      .arg(i));
    // The excess is refused to the sender; the user gets a card for each
    // offer kept, and one notice for the burst.
    const int kept = FTHandler::kMaxPendingOffersPerSender;
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), kOffers - kept, testkit::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(chat.FindChatFrame(kOddExt) != nullptr, testkit::kWaitMs);
    ChatFrame *frame = chat.FindChatFrame(kOddExt);
    chat.tabWidget()->setCurrentWidget(frame);
    QTRY_COMPARE_WITH_TIMEOUT(frame->FileTransfers().size(), kept, testkit::kWaitMs);
    QCOMPARE(refused.constLast(), QStringLiteral("burst-%1").arg(kOffers - 1));
    QCOMPARE(desktop.shown.filter(QStringLiteral("|wants to send you file: ")),
             QStringList{chat.GetName(kOddExt) + QStringLiteral("|wants to send you file: part-0.txt")});
    // Declined from the cards, they are all answered.
    for (const QString &sid : frame->FileTransfers().keys())
        frame->FileTransferReject(sid);
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), kOffers, testkit::kWaitMs);
    DesktopIntegration::setInstance(nullptr);
    emma.Disconnect();
}

void TestChatWindow::conversationListKeepsItsWidth()
{
    // The user makes the window narrower or wider, closes it and opens it
    // again; or the next start builds it at the size kept. The conversation
    // list keeps the width it had when the window first opened, also beside
    // a conversation whose "Last conversation with ..." line is long.
    const auto listWidth = [](ChatWindow &window) {
        return window.findChild<QWidget *>(QStringLiteral("widget_3"))->width();
    };
    ChatWindow &chat = *m_chat.chat;
    chat.resize(700, 600);
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    chat.tabWidget()->setCurrentWidget(peerFrame());
    const int first = listWidth(chat);
    QVERIFY2(first >= 150, qPrintable(QString::number(first)));
    auto *last = peerFrame()->findChild<QLabel *>(QStringLiteral("lblLastConversation"));
    QVERIFY(last && !last->isHidden() && last->toolTip().startsWith(QStringLiteral("Last conversation with ")));
    for (const QSize &size : {QSize(620, 600), QSize(1100, 700)}) {
        chat.resize(size);
        QTRY_COMPARE(chat.size(), size);
        QTRY_COMPARE(listWidth(chat), first);
        chat.close();
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        QTRY_COMPARE(listWidth(chat), first);
    }
    chat.resize(620, 600);
    QTRY_COMPARE(listWidth(chat), first);
    chat.close();
    {
        ChatWindow *const running = g_pChatWindow;
        ChatWindow again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(620, 600));
        QTRY_COMPARE(listWidth(again), first);
        again.close();
        g_pChatWindow = running;
    }
    // The window is left open, as the tests after this one expect it.
    chat.resize(700, 600);
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
}

TAVELO_TEST_MAIN(TestChatWindow)

#include "tst_chatwindow.moc"

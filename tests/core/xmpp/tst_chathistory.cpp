// The chat history as the session's engines write it, with no window built:
// a colleague (extension 101, a second chat engine over a real prosody)
// writes to the logged-in demo user (100); what comes is recorded in the day
// file, the search table and the recent records, a file once it has arrived,
// a group chat's messages as they come. A history folder that cannot be
// written loses the day file's line only, is logged, and is reported once
// until a record goes through again.

#include "core/base/appdatabase.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/chathistory.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/muchandler.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

// std
#include <memory>

using testkit::PbxSimulator;
using testkit::ProsodyServer;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kPeer = QStringLiteral("101");
/// Anything that crosses the chat server and another thread on a loaded machine.
constexpr int kWaitMs = 60000;

QString ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString Base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

class TestChatHistory final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void receivedMessagesAreRecordedWithoutAWindow();
    void longMessagesKeepAShortRecent();
    void recentLineIsCutBetweenCharacters_data();
    void recentLineIsCutBetweenCharacters();
    void onlyFilesThatArriveAreRecorded();
    void unwritableFolderIsLoggedAndReportedOnce();
    void roomFileEndsWithItsTabAndNeverTakesAnExistingNumber();
    void roomReplayAtEachJoinIsRecordedOnceWithItsTime();
    // Last: it logs out.
    void roomMessagesAreRecordedAsTheyCome();

private:
    void peerSays(const QString &text)
    {
        QMetaObject::invokeMethod(&m_colleague, "sendMessage", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("100")), Q_ARG(QString, text));
    }
    void colleagueSaysInRoom(const QString &room, const QString &text)
    {
        QMetaObject::invokeMethod(&m_colleague, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, room),
                                  Q_ARG(QString, text));
    }
    /// The colleague's room, with the user invited; its name (empty when no invitation came).
    QString colleagueRoom(const QString &name);
    QString host() const { return m_fx->server->GetServer(); }
    QString roomFolder() const { return g_AppSettingsFolderPath + QStringLiteral("/chat_history/%1/muc/").arg(host()); }
    QString dayFile() const
    {
        return ChatHistory::ConversationFolder(host(), kPeer) + QLatin1Char('/') +
               QString::number(ChatHistory::DayNumber(QDate::currentDate())) + QStringLiteral(".gch");
    }
    QStringList recents() const
    {
        return GetSettingsValue(QStringLiteral("history"), QVariant(), ChatHistory::RecentGroup(kPeer)).toStringList();
    }
    /// The search rows of the peer (or, with ext "0", of the group chats)
    /// on the host, as "file|data|ext".
    QStringList searchRows(const QString &ext = kPeer) const
    {
        QStringList rows;
        QSqlQuery query(appDatabase());
        query.prepare(QStringLiteral("SELECT file, data, ext FROM chat_history WHERE server = :server AND ext = :ext"));
        query.bindValue(QStringLiteral(":server"), host());
        query.bindValue(QStringLiteral(":ext"), ext.toLongLong());
        if (!query.exec())
            return {QStringLiteral("<query failed>")};
        while (query.next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(query.value(0).toLongLong())
                        .arg(query.value(1).toString(), query.value(2).toString());
        return rows;
    }

    PbxSimulator m_sim;
    ProsodyServer m_prosody;
    QTemporaryDir m_downloads;
    std::unique_ptr<ServerFixture> m_fx;
    JabberClient m_colleague;
    QObject m_context;
    bool m_peerConnected = false;
};

void TestChatHistory::initTestCase()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    QNClient::UpdateRequired = false;
    qnpapi::init();
    const QString company = QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) +
                            QStringLiteral("/tools/pbxsim/companies/demo.json");
    QVERIFY(m_sim.Start(company));
    QMap<QString, QString> accounts = ProsodyServer::CompanyAccounts(company);
    accounts.insert(kPeer, QStringLiteral("sip-101"));
    QVERIFY(m_prosody.Start(kDomain, accounts));
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("download_folder"), m_downloads.path());

    m_colleague.Initialize(kPeer, QStringLiteral("sip-101"), QStringLiteral("127.0.0.1"), kDomain,
                           {QStringLiteral("100"), kPeer}, QStringLiteral("Zoë"), QString());
    // Offers go in-band (no stream host on this machine's addresses).
    m_colleague.ftHandler()->SetLocalStreamHostEnabled(false);
    connect(&m_colleague, &JabberClient::connected, &m_context, [this] { m_peerConnected = true; });
    m_colleague.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_peerConnected, kWaitMs);

    // The engines as start-up builds them, logged in as the demo user (100).
    g_LoginProfile = QStringLiteral("profiles/history");
    m_fx = std::make_unique<ServerFixture>();
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"),
                          QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->windows->IsLoggedIn(), kWaitMs);
    Server &session = *m_fx->server;
    QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(kPeer) && session.FindUser(kPeer)->IsJabberOnline(), kWaitMs);
    QVERIFY(ChatHistory::IsPlainName(host()));
}

void TestChatHistory::cleanupTestCase()
{
    m_colleague.Stop();
    m_colleague.wait(5000);
    if (m_fx && m_fx->windows->IsLoggedIn())
        m_fx->windows->LogOut();
    m_fx.reset();
    g_LoginProfile.clear();
}

void TestChatHistory::init()
{
    ChatHistory::Saving = true;
    QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/chat_history/") + host());
    QDir(g_AppSettingsFolderPath + QStringLiteral("/chat_history")).removeRecursively();
    QSqlQuery(appDatabase()).exec(QStringLiteral("DELETE FROM chat_history"));
    SetSettingsValue(QStringLiteral("history"), QStringList(), ChatHistory::RecentGroup(kPeer));
}

void TestChatHistory::receivedMessagesAreRecordedWithoutAWindow()
{
    // Ten records of an earlier conversation: the new ones push the oldest out.
    QStringList earlier;
    for (int i = 0; i < 10; ++i)
        earlier << QStringLiteral("%1|09:0%2|1").arg(Base64(QStringLiteral("earlier %1").arg(i))).arg(i % 10);
    SetSettingsValue(QStringLiteral("history"), earlier, ChatHistory::RecentGroup(kPeer));

    const QString first = QStringLiteral("Hello | it's <me> \\ Zoë\nsecond line");
    const QString second = QStringLiteral("and again");
    peerSays(first);
    peerSays(second);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(dayFile()).count(QLatin1Char('\n')), 2, kWaitMs);

    // The day file: one line a message, the peer's directory name, the text
    // escaped and its line break kept as "<br>".
    const QStringList lines = ReadFile(dayFile()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    const QString time = lines.at(0).mid(20, 5);
    QVERIFY2(QTime::fromString(time, QStringLiteral("hh:mm")).isValid(), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(0), QStringLiteral("<font color=#808080>%1 <font color=#FF9226>Zoë O&#39;Brien: "
                                         "<font color=#000000>Hello | it&#39;s &#60;me&#62; \\\\ Zoë<br>second line<br>")
                              .arg(time));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("<font color=#000000>and again<br>")), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QString());

    // The search rows hold the texts as received, under the day and the extension.
    const QString day = QString::number(ChatHistory::DayNumber(QDate::currentDate()));
    QCOMPARE(searchRows(), QStringList({day + QLatin1Char('|') + first + QStringLiteral("|101"),
                                        day + QLatin1Char('|') + second + QStringLiteral("|101")}));

    // The recent records: the last ten, the new ones last; the last incoming text.
    const QStringList records = recents();
    QCOMPARE(records.size(), 10);
    QCOMPARE(records.mid(0, 8), earlier.mid(2));
    QCOMPARE(records.at(8), QStringLiteral("%1|%2|0").arg(Base64(first), time));
    QVERIFY2(records.at(9).startsWith(Base64(second) + QLatin1Char('|')), qPrintable(records.at(9)));
    QCOMPARE(GetSettingsValue(QStringLiteral("last_incoming_msg"), QVariant(), ChatHistory::RecentGroup(kPeer))
                 .toByteArray(),
             second.toUtf8().toBase64());

    // With saving off nothing is written anywhere.
    ChatHistory::Saving = false;
    QSignalSpy received(m_fx->server->jabberClient(), &JabberClient::messageReceived);
    peerSays(QStringLiteral("not kept"));
    peerSays(QStringLiteral("nor this"));
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kWaitMs);
    // The writer's own (queued) turn for those messages has passed once an
    // event posted after them ran.
    bool turned = false;
    QMetaObject::invokeMethod(m_fx->server->chatHistory(), [&turned] { turned = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(turned, kWaitMs);
    QCOMPARE(ReadFile(dayFile()).count(QLatin1Char('\n')), 2);
    QCOMPARE(searchRows().size(), 2);
    QCOMPARE(recents(), records);
}

void TestChatHistory::longMessagesKeepAShortRecent()
{
    // Recent records of an older version keep whole messages; they still
    // load, and are cut when the records are written again.
    const QString older = QStringLiteral("x").repeated(20000);
    SetSettingsValue(QStringLiteral("history"), QStringList{QStringLiteral("%1|08:00|0").arg(Base64(older))},
                     ChatHistory::RecentGroup(kPeer));
    const auto decoded = [](const QString &record) {
        return QString::fromUtf8(QByteArray::fromBase64(record.section(QLatin1Char('|'), 0, 0).toLatin1()));
    };
    // Eleven long messages (the settings file took each whole before).
    const QString body = QStringLiteral("Zoë ").repeated(20000);
    peerSays(QStringLiteral("0") + body);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(dayFile()).count(QLatin1Char('\n')), 1, kWaitMs);
    QCOMPARE(recents().size(), 2);
    QCOMPARE(recents().constFirst().section(QLatin1Char('|'), 1), QStringLiteral("08:00|0"));
    QCOMPARE(decoded(recents().constFirst()), QStringLiteral("x").repeated(500) + QChar(0x2026));
    for (int i = 1; i < 11; ++i)
        peerSays(QString::number(i) + body);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(dayFile()).count(QLatin1Char('\n')), 11, kWaitMs);
    // The day file and the search table have each message whole...
    QVERIFY(ReadFile(dayFile()).contains(QStringLiteral("10") + body + QStringLiteral("<br>")));
    QCOMPARE(searchRows().size(), 11);
    // ...the recent records the start of the last ten, marked as cut.
    const QStringList records = recents();
    QCOMPARE(records.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const QStringList parts = records.at(i).split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        const QString text = decoded(records.at(i));
        QVERIFY2(text.size() <= 501 && text.endsWith(QChar(0x2026)), qPrintable(QString::number(text.size())));
        QVERIFY(text.startsWith(QString::number(i + 1) + QStringLiteral("Zoë Zoë")));
        QCOMPARE(parts.at(2), QStringLiteral("0"));
    }
    const QString last = QString::fromUtf8(QByteArray::fromBase64(
        GetSettingsValue(QStringLiteral("last_incoming_msg"), QVariant(), ChatHistory::RecentGroup(kPeer)).toByteArray()));
    QVERIFY(last.size() <= 501 && last.startsWith(QStringLiteral("10Zoë")));
    QVERIFY2(QFileInfo(SettingsFileName()).size() < 100000, qPrintable(QString::number(QFileInfo(SettingsFileName()).size())));
}

void TestChatHistory::recentLineIsCutBetweenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("recent");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("emoji across the cut") << QString(499, QLatin1Char('x')) + emoji + QStringLiteral("tail")
                                          << QString(499, QLatin1Char('x')) + ellipsis;
    QTest::newRow("emoji just before the cut") << QString(498, QLatin1Char('x')) + emoji + QStringLiteral("tail")
                                               << QString(498, QLatin1Char('x')) + emoji + ellipsis;
    QTest::newRow("emoji ends the text at the cut") << QString(498, QLatin1Char('x')) + emoji
                                                    << QString(498, QLatin1Char('x')) + emoji;
    QTest::newRow("plain text one over") << QString(501, QLatin1Char('y')) << QString(500, QLatin1Char('y')) + ellipsis;
}

void TestChatHistory::recentLineIsCutBetweenCharacters()
{
    // The recent line keeps the start of a long message, never half of a
    // character: what the side panel and the reopened tab show is text.
    QFETCH(QString, text);
    QFETCH(QString, recent);
    peerSays(text);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(dayFile()).count(QLatin1Char('\n')), 1, kWaitMs);
    QVERIFY(ReadFile(dayFile()).contains(text));
    QCOMPARE(recents().size(), 1);
    const QString record = recents().constFirst();
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(record.section(QLatin1Char('|'), 0, 0).toLatin1())), recent);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(
                 GetSettingsValue(QStringLiteral("last_incoming_msg"), QVariant(), ChatHistory::RecentGroup(kPeer))
                     .toByteArray())),
             recent);
}

void TestChatHistory::onlyFilesThatArriveAreRecorded()
{
    // The colleague offers three files: one declined, one never answered,
    // one accepted. Only the one that arrives is in the history.
    FTHandler *ours = m_fx->server->jabberClient()->ftHandler();
    QStringList offers; // "sid name"
    QObject listener;
    connect(ours, &FTHandler::fileRequest, &listener,
            [&offers](const QString &sid, const QString &, const QString &file, long) { offers << sid + QLatin1Char(' ') + file; });
    QTemporaryDir outbox;
    auto offer = [&](const QString &name) {
        const QString path = outbox.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2000, 'p')) != 2000)
            return QString();
        file.close();
        QString sid;
        QMetaObject::invokeMethod(m_colleague.ftHandler(), "sendFile", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(QString, sid), Q_ARG(QString, QStringLiteral("100")), Q_ARG(QString, path),
                                  Q_ARG(long, 2000L));
        return sid;
    };
    const QString declined = offer(QStringLiteral("declined.txt"));
    const QString waiting = offer(QStringLiteral("waiting.txt"));
    const QString accepted = offer(QStringLiteral("plan & notes.txt"));
    QVERIFY(!declined.isEmpty() && !waiting.isEmpty() && !accepted.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 3, kWaitMs);
    QMetaObject::invokeMethod(ours, "rejectFile", Qt::QueuedConnection, Q_ARG(QString, declined));
    QMetaObject::invokeMethod(ours, "acceptFile", Qt::QueuedConnection, Q_ARG(QString, accepted));
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(dayFile()).count(QLatin1Char('\n')), 1, kWaitMs);

    // The record links the file where it was received, and the file is there.
    const QString line = ReadFile(dayFile()).chopped(1);
    const QString received = JabberClient::GetDownloadFolder() + QStringLiteral("/plan & notes.txt");
    QCOMPARE(QFileInfo(received).size(), 2000);
    const QString link = QStringLiteral("<a href=\"%1\">plan &amp; notes.txt</a>")
                             .arg(QUrl::fromLocalFile(received).toString(QUrl::FullyEncoded).toHtmlEscaped());
    QCOMPARE(line, QStringLiteral("<font color=#808080>%1 <font color=#FF9226>File received: <font color=#000000>%2<br>")
                       .arg(line.mid(20, 5), link));
    const QString label = QStringLiteral("File received: plan & notes.txt");
    QCOMPARE(searchRows(),
             QStringList(QString::number(ChatHistory::DayNumber(QDate::currentDate())) + QLatin1Char('|') + label +
                         QStringLiteral("|101")));
    QCOMPARE(recents(), QStringList(QStringLiteral("%1|%2|0").arg(Base64(label), line.mid(20, 5))));
    // The unanswered offer stays without a record; it goes with a decline.
    QMetaObject::invokeMethod(ours, "rejectFile", Qt::QueuedConnection, Q_ARG(QString, waiting));
    bool turned = false;
    QMetaObject::invokeMethod(m_fx->server->chatHistory(), [&turned] { turned = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(turned, kWaitMs);
    QCOMPARE(ReadFile(dayFile()).count(QLatin1Char('\n')), 1);
}

void TestChatHistory::unwritableFolderIsLoggedAndReportedOnce()
{
    ChatHistory *history = m_fx->server->chatHistory();
    QSignalSpy told(history, &ChatHistory::historyNotWritten);
    // A file where the server's history folder belongs.
    QVERIFY(QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/chat_history")));
    const QString blocker = g_AppSettingsFolderPath + QStringLiteral("/chat_history/") + host();
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("not a folder") > 0);
    }
    const auto failures = [this] { return m_fx->logText().count(QStringLiteral("Chat history: cannot create")); };
    const int before = failures();

    peerSays(QStringLiteral("lost line one"));
    peerSays(QStringLiteral("lost line two"));
    QTRY_COMPARE_WITH_TIMEOUT(failures(), before + 2, kWaitMs);
    // Told once for both; the search rows and the recent records still came.
    QCOMPARE(told.count(), 1);
    QVERIFY2(told.at(0).at(0).toString().contains(ChatHistory::ConversationFolder(host(), kPeer)),
             qPrintable(told.at(0).at(0).toString()));
    QCOMPARE(searchRows().size(), 2);
    QVERIFY(recents().last().startsWith(Base64(QStringLiteral("lost line two")) + QLatin1Char('|')));
    QCOMPARE(QFileInfo(blocker).isFile(), true);

    // Once a record goes through again, the next failure is told again.
    QVERIFY(QFile::remove(blocker));
    peerSays(QStringLiteral("kept"));
    QTRY_VERIFY_WITH_TIMEOUT(ReadFile(dayFile()).contains(QStringLiteral(">kept<br>")), kWaitMs);
    QVERIFY(QDir(ChatHistory::ConversationFolder(host(), kPeer)).removeRecursively());
    QVERIFY(QDir(g_AppSettingsFolderPath + QStringLiteral("/chat_history/")).rmdir(host()));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("not a folder") > 0);
    }
    peerSays(QStringLiteral("lost again"));
    QTRY_COMPARE_WITH_TIMEOUT(failures(), before + 3, kWaitMs);
    QCOMPARE(told.count(), 2);
}

void TestChatHistory::roomFileEndsWithItsTabAndNeverTakesAnExistingNumber()
{
    ChatHistory *history = m_fx->server->chatHistory();
    const QDateTime begun(QDate::currentDate(), QTime(9, 15, 0));
    ChatHistory::SetClock([begun] { return begun; });
    const uint t = uint(begun.toSecsSinceEpoch());
    const QString a = QStringLiteral("room-a"), b = QStringLiteral("room-b"), c = QStringLiteral("room-c");
    // A room's number is when its file was begun, and stays while its tab does.
    QCOMPARE(history->RoomNumber(a), t);
    history->RecordRoomStatus(a, QStringLiteral("Zoë joined"), QStringLiteral("09:15"));
    QVERIFY(QFile::exists(roomFolder() + QStringLiteral("%1.gch").arg(t)));
    QCOMPARE(history->RoomNumber(a), t);
    // Another room begun in the same second takes the next number...
    QCOMPARE(history->RoomNumber(b), t + 1);
    // ...and none takes the number of a file that is there (an earlier run's).
    {
        QFile earlier(roomFolder() + QStringLiteral("%1.gch").arg(t + 2));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QVERIFY(earlier.write("<font color=#808080>08:00 <font color=#000000>earlier<br>\n") > 0);
    }
    QCOMPARE(history->RoomNumber(c), t + 3);
    // The end of a tab that had another file leaves the room's file alone.
    history->EndRoom(a, t + 7);
    QCOMPARE(history->RoomNumber(a), t);
    // Its own tab's end does: the next record begins a new file, which
    // takes no number that a room or a file holds.
    history->EndRoom(a, t);
    QCOMPARE(history->RoomNumber(a), t + 4);
    history->RecordRoomStatus(a, QStringLiteral("Zoë joined again"), QStringLiteral("09:15"));
    ChatHistory::SetClock(nullptr);
    QCOMPARE(ReadFile(roomFolder() + QStringLiteral("%1.gch").arg(t)),
             QStringLiteral("<font color=#808080>09:15 <font color=#000000>Zoë joined<br>\n"));
    QCOMPARE(ReadFile(roomFolder() + QStringLiteral("%1.gch").arg(t + 4)),
             QStringLiteral("<font color=#808080>09:15 <font color=#000000>Zoë joined again<br>\n"));
    QCOMPARE(ReadFile(roomFolder() + QStringLiteral("%1.gch").arg(t + 2)),
             QStringLiteral("<font color=#808080>08:00 <font color=#000000>earlier<br>\n"));
    for (const QString &room : {a, b, c})
        history->EndRoom(room, history->RoomNumber(room));
}

QString TestChatHistory::colleagueRoom(const QString &name)
{
    QStringList invitations;
    QObject listener;
    connect(m_fx->server->jabberClient(), &JabberClient::mucInvitation, &listener,
            [&invitations](const QString &, const QString &room) { invitations << room; });
    QMetaObject::invokeMethod(&m_colleague, "createMUC", Qt::QueuedConnection, Q_ARG(QString, name),
                              Q_ARG(QStringList, QStringList{QStringLiteral("100")}));
    if (!QTest::qWaitFor([&invitations] { return !invitations.isEmpty(); }, kWaitMs))
        return QString();
    return invitations.constFirst();
}

void TestChatHistory::roomReplayAtEachJoinIsRecordedOnceWithItsTime()
{
    // The room keeps its recent messages and replays them at every join,
    // stamped with when they were sent.
    const QString room = colleagueRoom(QStringLiteral("Replay"));
    QVERIFY(!room.isEmpty());
    JabberClient *ours = m_fx->server->jabberClient();
    ChatHistory *history = m_fx->server->chatHistory();
    QObject listener;
    QStringList presences; // as the colleague sees them: "nick presence"
    connect(m_colleague.mucHandler(), &MUCHandler::mucParticipantPresence, &listener,
            [&presences, room](const QString &in, const QString &nick, const QString &, const QString &, int, int,
                               int presence) {
                if (in == room)
                    presences << QStringLiteral("%1 %2").arg(nick).arg(presence);
            });
    QStringList echoes; // the colleague's own messages back from the room
    connect(m_colleague.mucHandler(), &MUCHandler::mucMessage, &listener,
            [&echoes](const QString &, const QString &text) { echoes << text; });
    QStringList replayed; // what the room replayed to the user
    connect(ours->mucHandler(), &MUCHandler::mucMessage, &listener,
            [&replayed, room](const QString &in, const QString &text, const QString &, const QDateTime &sent) {
                if (in == room && sent.isValid())
                    replayed << text;
            });
    const auto minute = [] { return QTime::currentTime().toString(QStringLiteral("hh:mm")); };
    const auto sayAndTime = [&](const QString &text) {
        const QString before = minute();
        colleagueSaysInRoom(room, text);
        if (!QTest::qWaitFor([&] { return echoes.contains(text); }, kWaitMs))
            return QStringList();
        return QStringList{before, minute()};
    };
    const auto join = [&] {
        const int entries = presences.count(QStringLiteral("100 0"));
        QMetaObject::invokeMethod(ours, "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
        return QTest::qWaitFor([&] { return presences.count(QStringLiteral("100 0")) > entries; }, kWaitMs);
    };
    const auto leave = [&] {
        const int exits = presences.count(QStringLiteral("100 5"));
        QMetaObject::invokeMethod(ours, "destroyMUC", Qt::QueuedConnection, Q_ARG(QString, room));
        return QTest::qWaitFor([&] { return presences.count(QStringLiteral("100 5")) > exits; }, kWaitMs);
    };
    const auto writerTurned = [&history] {
        bool turned = false;
        QMetaObject::invokeMethod(history, [&turned] { turned = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&turned] { return turned; }, kWaitMs);
    };
    const auto line = [](const QString &time, const QString &text) {
        return QStringLiteral("<font color=#808080>%1 <font color=#FF9226>Zoë O&#39;Brien: <font color=#000000>%2<br>")
            .arg(time, text);
    };
    // Records made as messages come say 03:21 here; a replay says when it was sent.
    const QDateTime clock(QDate::currentDate(), QTime(3, 21, 0));
    ChatHistory::SetClock([clock] { return clock; });

    // Sent before the user was in the room: recorded once, at the first join.
    const QStringList oneSent = sayAndTime(QStringLiteral("room msg one"));
    QVERIFY(!oneSent.isEmpty());
    QVERIFY(join());
    const uint first = history->RoomNumber(room);
    const QString firstFile = roomFolder() + QStringLiteral("%1.gch").arg(first);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(firstFile).count(QLatin1Char('\n')), 1, kWaitMs);
    const QString oneLine = ReadFile(firstFile).chopped(1);
    QVERIFY2(oneLine == line(oneSent.first(), QStringLiteral("room msg one")) ||
                 oneLine == line(oneSent.last(), QStringLiteral("room msg one")),
             qPrintable(oneLine));
    // Sent while the user is in it: recorded as it comes.
    colleagueSaysInRoom(room, QStringLiteral("room msg two"));
    QMetaObject::invokeMethod(ours, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, room),
                              Q_ARG(QString, QStringLiteral("my own")));
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(firstFile).count(QLatin1Char('\n')), 2, kWaitMs);
    QCOMPARE(ReadFile(firstFile).split(QLatin1Char('\n')).at(1), line(QStringLiteral("03:21"), QStringLiteral("room msg two")));

    // The user leaves (the tab closes) and the colleague goes on.
    QVERIFY(leave());
    history->EndRoom(room, first);
    const QStringList threeSent = sayAndTime(QStringLiteral("room msg three"));
    QVERIFY(!threeSent.isEmpty());
    // A new join replays all three: only the one the user did not see is
    // recorded, in the room's new file, with its time.
    QVERIFY(join());
    QTRY_VERIFY_WITH_TIMEOUT(replayed.count(QStringLiteral("room msg three")) == 1, kWaitMs);
    QVERIFY(writerTurned());
    const uint second = history->RoomNumber(room);
    QVERIFY(second != first);
    const QString secondFile = roomFolder() + QStringLiteral("%1.gch").arg(second);
    const QString threeLine = ReadFile(secondFile).chopped(1);
    QVERIFY2(threeLine == line(threeSent.first(), QStringLiteral("room msg three")) ||
                 threeLine == line(threeSent.last(), QStringLiteral("room msg three")),
             qPrintable(ReadFile(secondFile)));
    QCOMPARE(ReadFile(firstFile).count(QLatin1Char('\n')), 2);

    // A third join (its tab stayed) records nothing again.
    QVERIFY(leave());
    QVERIFY(join());
    QTRY_VERIFY_WITH_TIMEOUT(replayed.count(QStringLiteral("room msg three")) == 2, kWaitMs);
    QVERIFY(writerTurned());
    ChatHistory::SetClock(nullptr);
    QCOMPARE(ReadFile(secondFile).count(QLatin1Char('\n')), 1);
    QCOMPARE(ReadFile(firstFile).count(QLatin1Char('\n')), 2);
    QCOMPARE(QDir(roomFolder()).entryList(QDir::Files).size(), 2);
    QStringList rows = searchRows(QStringLiteral("0"));
    QStringList expected{QStringLiteral("%1|room msg one|0").arg(first), QStringLiteral("%1|room msg two|0").arg(first),
                         QStringLiteral("%1|room msg three|0").arg(second)};
    rows.sort();
    expected.sort();
    QCOMPARE(rows, expected);
    QVERIFY(leave());
    history->EndRoom(room, second);

    // A restart: a new writer over the same data folder and database, which
    // has seen nothing of the room. The next join replays all four: only
    // the one sent while the program was away is recorded.
    const QStringList fourSent = sayAndTime(QStringLiteral("room msg four"));
    QVERIFY(!fourSent.isEmpty());
    ChatHistory *session = history;
    QVERIFY(QObject::disconnect(ours->mucHandler(), &MUCHandler::mucMessage, session, nullptr));
    // The session's writer follows the room again for the tests after this
    // one, whatever the outcome here.
    const auto resume = qScopeGuard([ours, session] {
        ChatHistory::SetClock(nullptr);
        QObject::connect(ours->mucHandler(), SIGNAL(mucMessage(QString, QString, QString, QDateTime)), session,
                         SLOT(onRoomMessage(QString, QString, QString, QDateTime)), Qt::QueuedConnection);
    });
    auto restarted = std::make_unique<ChatHistory>(m_fx->server.get(), ours);
    history = restarted.get();
    ChatHistory::SetClock([clock] { return clock; });
    QVERIFY(join());
    QTRY_VERIFY_WITH_TIMEOUT(replayed.count(QStringLiteral("room msg four")) == 1, kWaitMs);
    QVERIFY(writerTurned());
    ChatHistory::SetClock(nullptr);
    const uint third = history->RoomNumber(room);
    const QString thirdFile = roomFolder() + QStringLiteral("%1.gch").arg(third);
    const QString fourLine = ReadFile(thirdFile).chopped(1);
    QVERIFY2(fourLine == line(fourSent.first(), QStringLiteral("room msg four")) ||
                 fourLine == line(fourSent.last(), QStringLiteral("room msg four")),
             qPrintable(ReadFile(thirdFile)));
    QCOMPARE(ReadFile(secondFile).count(QLatin1Char('\n')), 1);
    QCOMPARE(ReadFile(firstFile).count(QLatin1Char('\n')), 2);
    QCOMPARE(QDir(roomFolder()).entryList(QDir::Files).size(), 3);
    rows = searchRows(QStringLiteral("0"));
    expected << QStringLiteral("%1|room msg four|0").arg(third);
    rows.sort();
    expected.sort();
    QCOMPARE(rows, expected);
    QVERIFY(leave());
    history->EndRoom(room, third);
}

void TestChatHistory::roomMessagesAreRecordedAsTheyCome()
{
    // The colleague's room, which the user's engine joins (no window asks it to).
    QStringList invitations;
    QObject listener;
    JabberClient *ours = m_fx->server->jabberClient();
    connect(ours, &JabberClient::mucInvitation, &listener,
            [&invitations](const QString &, const QString &room) { invitations << room; });
    QStringList joined;
    connect(m_colleague.mucHandler(), &MUCHandler::mucParticipantPresence, &listener,
            [&joined](const QString &room, const QString &nick) { joined << room + QLatin1Char(' ') + nick; });
    QMetaObject::invokeMethod(&m_colleague, "createMUC", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("Lunch")),
                              Q_ARG(QStringList, QStringList{QStringLiteral("100")}));
    QTRY_COMPARE_WITH_TIMEOUT(invitations.size(), 1, kWaitMs);
    const QString room = invitations.constFirst();
    QMetaObject::invokeMethod(ours, "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
    QTRY_VERIFY_WITH_TIMEOUT(joined.contains(room + QStringLiteral(" 100")), kWaitMs);

    // Messages come at 12:34: they are recorded then, with that time, and
    // the room's copy of the user's own message is not recorded twice.
    const QDateTime arrival(QDate::currentDate(), QTime(12, 34, 10));
    ChatHistory::SetClock([arrival] { return arrival; });
    ChatHistory *history = m_fx->server->chatHistory();
    const QString file = history->RoomFile(room);
    QVERIFY(!file.isEmpty());
    const uint number = history->RoomNumber(room);
    QCOMPARE(file, g_AppSettingsFolderPath + QStringLiteral("/chat_history/%1/muc/%2.gch").arg(host()).arg(number));
    const auto say = [&](const QString &text) {
        QMetaObject::invokeMethod(&m_colleague, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, room),
                                  Q_ARG(QString, text));
    };
    say(QStringLiteral("Table for <two>?"));
    QMetaObject::invokeMethod(ours, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, room),
                              Q_ARG(QString, QStringLiteral("my own")));
    say(QStringLiteral("Noon it is"));
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(file).count(QLatin1Char('\n')), 2, kWaitMs);
    ChatHistory::SetClock(nullptr);
    const QStringList lines = ReadFile(file).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("<font color=#808080>12:34 <font color=#FF9226>Zoë O&#39;Brien: "
                                         "<font color=#000000>Table for &#60;two&#62;?<br>"));
    QCOMPARE(lines.at(1), QStringLiteral("<font color=#808080>12:34 <font color=#FF9226>Zoë O&#39;Brien: "
                                         "<font color=#000000>Noon it is<br>"));
    QCOMPARE(searchRows(QStringLiteral("0")),
             (QStringList{QStringLiteral("%1|Table for <two>?|0").arg(number),
                          QStringLiteral("%1|Noon it is|0").arg(number)}));

    // The log-out leaves them there: nothing waited for a tab.
    m_fx->windows->LogOut();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->windows->IsLoggedIn(), kWaitMs);
    QCOMPARE(ReadFile(file).count(QLatin1Char('\n')), 2);
}

TAVELO_TEST_MAIN(TestChatHistory)

#include "tst_chathistory.moc"

// The chat engine against a colleague on a client nobody here wrote
// (slixmpp, tests/kit/xmppcolleague.py): receipts as standard clients send
// them, group chat with a name outside ASCII, messages the server returns.

#include "core/base/settings.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "core/xmpp/muchandler.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/rawxmppclient.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/kit/xmppcolleague.h"

// gloox
#include <gloox/mucroom.h>

// Qt
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// std
#include <algorithm>
#include <memory>

using testkit::ProsodyServer;
using testkit::XmppColleague;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
/// Anything that crosses the server and another process on a loaded machine.
constexpr int kWaitMs = 30000;
const QString kOwnAddress = QStringLiteral("101@tavelo.test/Tavelo");
const QString kName = QStringLiteral("Zoë Ødegård");

/// The user's chat engine and what it reported, in the test's thread.
struct Engine {
    std::unique_ptr<JabberClient> chat = std::make_unique<JabberClient>();
    QObject context;
    int completed = 0;
    QStringList events; // "session ext here|there", "message ext text", "delivered ext", "undelivered ext"
    QStringList presences; // "ext=presence", newest last
    QStringList files;     // "offer sid ext file size", "refused ext file", "finished sid md5-ok", "error sid"
    QStringList rooms;  // "invited room", "presence room nick role=n", "message room nick text", "participants room a,b"

    explicit Engine(const QStringList &directory)
    {
        chat->Initialize(QStringLiteral("101"), QStringLiteral("sip-101"), QStringLiteral("127.0.0.1"), kDomain,
                         directory, QStringLiteral("101"), QString());
        QObject::connect(chat.get(), &JabberClient::rosterPresenceCompleted, &context, [this] { ++completed; });
        QObject::connect(chat->rosterListener(), &JabberRosterListener::rosterPresenceChanged, &context,
                         [this](const QString &ext, const QString &, int presence, const QString &) {
                             presences << QStringLiteral("%1=%2").arg(ext).arg(presence);
                         });
        QObject::connect(chat.get(), &JabberClient::newMessageSessionStarted, &context,
                         [this](const QString &ext, bool here) {
                             events << QStringLiteral("session %1 %2").arg(ext, here ? "here" : "there");
                         });
        QObject::connect(chat.get(), &JabberClient::messageReceived, &context,
                         [this](const QString &ext, const QString &text) {
                             events << QStringLiteral("message %1 %2").arg(ext, text);
                         });
        QObject::connect(chat.get(), &JabberClient::messageDeliveryReceipts, &context,
                         [this](const QString &ext, int) { events << QStringLiteral("delivered %1").arg(ext); });
        QObject::connect(chat.get(), &JabberClient::messageNotDelivered, &context,
                         [this](const QString &ext) { events << QStringLiteral("undelivered %1").arg(ext); });
        QObject::connect(chat.get(), &JabberClient::mucInvitation, &context,
                         [this](const QString &, const QString &room) { rooms << QStringLiteral("invited ") + room; });
        FTHandler *ft = chat->ftHandler();
        QObject::connect(ft, &FTHandler::fileRequest, &context,
                         [this](const QString &sid, const QString &ext, const QString &file, long size) {
                             files << QStringLiteral("offer %1 %2 %3 %4").arg(sid, ext, file).arg(size);
                         });
        QObject::connect(ft, &FTHandler::fileOfferRefused, &context, [this](const QString &ext, const QString &file) {
            files << QStringLiteral("refused %1 %2").arg(ext, file);
        });
        QObject::connect(ft, &FTHandler::finished, &context, [this](const QString &sid, bool md5) {
            files << QStringLiteral("finished %1 %2").arg(sid, md5 ? "md5-ok" : "md5-bad");
        });
        QObject::connect(ft, &FTHandler::error, &context,
                         [this](const QString &sid) { files << QStringLiteral("error ") + sid; });
        MUCHandler *muc = chat->mucHandler();
        QObject::connect(muc, &MUCHandler::mucMessage, &context,
                         [this](const QString &room, const QString &msg, const QString &nick) {
                             rooms << QStringLiteral("message %1 %2 %3").arg(room, nick, msg);
                         });
        QObject::connect(muc, &MUCHandler::mucParticipantPresence, &context,
                         [this](const QString &room, const QString &nick, const QString &, const QString &, int,
                                int role, int) {
                             rooms << QStringLiteral("presence %1 %2 role=%3").arg(room, nick).arg(role);
                         });
        QObject::connect(muc, &MUCHandler::mucParticipants, &context,
                         [this](const QString &room, const QStringList &participants, int) {
                             rooms << QStringLiteral("participants %1 %2").arg(room, participants.join(QLatin1Char(',')));
                         });
    }
    ~Engine()
    {
        chat->Stop();
        chat->wait(5000);
    }
    bool Start()
    {
        chat->PrepareRestart();
        chat->start();
        return QTest::qWaitFor([this] { return completed >= 1; }, kWaitMs);
    }
    void Invoke(const char *slot, const QString &first, const QString &second)
    {
        QMetaObject::invokeMethod(chat.get(), slot, Qt::QueuedConnection, Q_ARG(QString, first),
                                  Q_ARG(QString, second));
    }
    void Invoke(const char *slot, const QString &first)
    {
        QMetaObject::invokeMethod(chat.get(), slot, Qt::QueuedConnection, Q_ARG(QString, first));
    }
};

} // namespace

class TestForeignChat final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receiptsWithAndWithoutType_data();
    void receiptsWithAndWithoutType();
    void groupChatWithNamesOutsideAscii();
    void fileOffersInTheStandardForm();
    void returnedMessageIsNotDelivered_data();
    void returnedMessageIsNotDelivered();
    void errorsForOtherStanzasLeaveTheMessageDelivered_data();
    void errorsForOtherStanzasLeaveTheMessageDelivered();

private:
    ProsodyServer m_prosody;
};

void TestForeignChat::initTestCase()
{
    // 104 is in the directory but has no chat account: the server returns
    // what is sent to it.
    QVERIFY(m_prosody.Start(kDomain, ProsodyServer::BuiltInAccounts()));
}

void TestForeignChat::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_prosody.ConfigureClient();
    g_LoginProfile = QStringLiteral("profiles/test");
    JabberClient::m_TenantCode.clear();
}

void TestForeignChat::cleanup()
{
    g_LoginProfile.clear();
}

void TestForeignChat::receiptsWithAndWithoutType_data()
{
    QTest::addColumn<QString>("mode");
    // slixmpp and profanity answer a receipt request with a message of no
    // type (XEP-0184 leaves it open); others answer with type="chat".
    QTest::newRow("receipt without type") << QStringLiteral("none");
    QTest::newRow("receipt of type chat") << QStringLiteral("chat");
}

void TestForeignChat::receiptsWithAndWithoutType()
{
    QFETCH(QString, mode);
    Engine user({QStringLiteral("101"), QStringLiteral("102")});
    QVERIFY(user.Start());
    XmppColleague zoe;
    QVERIFY(zoe.Start(m_prosody.port(), kDomain, QStringLiteral("102"), QStringLiteral("sip-102")));
    zoe.Send(QStringLiteral("receipts ") + mode);

    // The colleague opens the conversation; each side confirms the other's
    // messages, round after round, in the one conversation.
    for (int round = 1; round <= 3; ++round) {
        const QString text = QStringLiteral("Question %1 ✓").arg(round);
        zoe.clearEvents();
        zoe.Send(QStringLiteral("msg 101@tavelo.test ") + text);
        const QString sent = zoe.WaitForPrefix(QStringLiteral("sent "));
        QVERIFY(!sent.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(user.events.contains(QStringLiteral("message 102 ") + text),
                                  qPrintable(user.events.join(QLatin1Char('|'))), kWaitMs);
        const QString ownReceipt = QStringLiteral("receipt %1 %2").arg(kOwnAddress, sent.mid(5));
        QVERIFY2(!zoe.WaitFor([&](const QString &line) { return line == ownReceipt; }).isEmpty(),
                 qPrintable(zoe.events().join(QLatin1Char('|'))));

        user.events.clear();
        const QString reply = QStringLiteral("Answer %1").arg(round);
        user.Invoke("sendMessage", QStringLiteral("102"), reply);
        QVERIFY2(!zoe.WaitFor([&](const QString &line) {
                         return line.startsWith(QStringLiteral("message %1 chat ").arg(kOwnAddress))
                                && line.endsWith(QLatin1Char(' ') + reply);
                     }).isEmpty(),
                 qPrintable(zoe.events().join(QLatin1Char('|'))));
        QTRY_VERIFY2_WITH_TIMEOUT(user.events.contains(QStringLiteral("delivered 102")),
                                  qPrintable(user.events.join(QLatin1Char('|'))), kWaitMs);
    }
    // A later message arrives after anything the engine sent before it: a
    // "gone" would be among the colleague's events by now.
    user.Invoke("sendMessage", QStringLiteral("102"), QStringLiteral("Bye for now"));
    QVERIFY(!zoe.WaitFor([](const QString &line) { return line.endsWith(QStringLiteral(" Bye for now")); }).isEmpty());
    const QStringList gone =
        zoe.events().filter(QRegularExpression(QStringLiteral("^state \\S+ gone$")));
    QVERIFY2(gone.isEmpty(), qPrintable(zoe.events().join(QLatin1Char('|'))));
}

void TestForeignChat::groupChatWithNamesOutsideAscii()
{
    Engine user({QStringLiteral("101"), QStringLiteral("102")});
    QVERIFY(user.Start());
    XmppColleague zoe;
    QVERIFY(zoe.Start(m_prosody.port(), kDomain, QStringLiteral("102"), QStringLiteral("sip-102")));

    // The user's room: the colleague is invited, joins under a name of her
    // own choosing and writes; the name is shown as she wrote it.
    const QString room = QStringLiteral("sales\\20team");
    QMetaObject::invokeMethod(user.chat.get(), "createMUC", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("Sales Team")),
                              Q_ARG(QStringList, QStringList{QStringLiteral("102")}));
    QVERIFY2(!zoe.WaitForPrefix(QStringLiteral("invited ") + room + QStringLiteral("@c1.tavelo.test")).isEmpty(),
             qPrintable(zoe.events().join(QLatin1Char('|'))));
    // The invitation may overtake the room's configuration: a room still
    // locked refuses her, and she tries again.
    const QString joined = QStringLiteral("presence %1 %2 role=2").arg(room, kName);
    for (int attempt = 0; attempt < 5 && !user.rooms.contains(joined); ++attempt) {
        zoe.clearEvents();
        zoe.Send(QStringLiteral("join %1@c1.tavelo.test %2").arg(room, kName));
        // The loop checks what came, and tries again after a refusal.
        (void)QTest::qWaitFor([&] {
            return user.rooms.contains(joined)
                   || zoe.Has([](const QString &line) { return line.startsWith(QStringLiteral("join-error ")); });
        }, kWaitMs);
    }
    QVERIFY2(user.rooms.contains(joined),
             qPrintable(user.rooms.join(QLatin1Char('|')) + QStringLiteral(" / ") + zoe.events().join(QLatin1Char('|'))));
    zoe.Send(QStringLiteral("groupmsg %1@c1.tavelo.test Hej allihop, %2 här").arg(room, kName));
    QTRY_VERIFY2_WITH_TIMEOUT(
        user.rooms.contains(QStringLiteral("message %1 %2 Hej allihop, %2 här").arg(room, kName)),
        qPrintable(user.rooms.join(QLatin1Char('|'))), kWaitMs);
    user.Invoke("getParticipants", room);
    QTRY_VERIFY2_WITH_TIMEOUT(user.rooms.contains(QStringLiteral("participants %1 101,%2").arg(room, kName)),
                              qPrintable(user.rooms.join(QLatin1Char('|'))), kWaitMs);

    // Her room: she invites the user, who sees the invitation.
    zoe.Send(QStringLiteral("join lunch@c1.tavelo.test %1").arg(kName));
    QVERIFY(!zoe.WaitFor([&](const QString &line) {
                    return line == QStringLiteral("occupant lunch@c1.tavelo.test ") + kName;
                }).isEmpty());
    zoe.Send(QStringLiteral("invite lunch@c1.tavelo.test 101@tavelo.test"));
    QTRY_VERIFY2_WITH_TIMEOUT(user.rooms.contains(QStringLiteral("invited lunch")),
                              qPrintable(user.rooms.join(QLatin1Char('|'))), kWaitMs);
}

void TestForeignChat::fileOffersInTheStandardForm()
{
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    SetSettingsValue(QStringLiteral("download_folder"), downloads.path());
    QTemporaryDir outbox;
    QVERIFY(outbox.isValid());
    const QString path = outbox.filePath(QStringLiteral("Kvartal rapport.txt"));
    QByteArray content;
    for (int i = 0; content.size() < 20000; ++i)
        content += QByteArray::number(i) + " Zoë Ødegård\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    Engine user({QStringLiteral("101"), QStringLiteral("102")});
    QVERIFY(user.Start());
    XmppColleague zoe;
    QVERIFY(zoe.Start(m_prosody.port(), kDomain, QStringLiteral("102"), QStringLiteral("sip-102")));

    // In-band (stream initiation, XEP-0096, with XEP-0047): the offer names
    // the file and its date as the protocol has them; the user accepts and
    // the file arrives whole; the sender's close is answered.
    zoe.Send(QStringLiteral("ibb %1 %2").arg(kOwnAddress, path));
    QTRY_VERIFY2_WITH_TIMEOUT(!user.files.filter(QStringLiteral("offer ")).isEmpty(),
                              qPrintable(user.files.join(QLatin1Char('|')) + zoe.events().join(QLatin1Char('|'))),
                              kWaitMs);
    const QStringList offer = user.files.filter(QStringLiteral("offer ")).constFirst().split(QLatin1Char(' '));
    const QString sid = offer.at(1);
    QCOMPARE(offer.at(2), QStringLiteral("102"));
    QCOMPARE(user.files.constFirst(),
             QStringLiteral("offer %1 102 Kvartal rapport.txt %2").arg(sid).arg(content.size()));
    QMetaObject::invokeMethod(user.chat->ftHandler(), "acceptFile", Qt::QueuedConnection, Q_ARG(QString, sid));
    QTRY_VERIFY2_WITH_TIMEOUT(user.files.contains(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(user.files.join(QLatin1Char('|'))), kWaitMs);
    QVERIFY2(!zoe.WaitFor([&](const QString &line) { return line == QStringLiteral("stream-closed ") + sid; })
                  .isEmpty(),
             qPrintable(zoe.events().join(QLatin1Char('|'))));
    QFile received(downloads.filePath(QStringLiteral("Kvartal rapport.txt")));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), content);
    received.close();
    QVERIFY(received.remove());

    // SOCKS5 only, over a stream host of the sender's: refused at once,
    // with a word for the user, and nothing is left in the download folder.
    user.files.clear();
    zoe.Send(QStringLiteral("socks5 %1 %2").arg(kOwnAddress, path));
    QVERIFY2(!zoe.WaitForPrefix(QStringLiteral("offer-refused ")).isEmpty(),
             qPrintable(zoe.events().join(QLatin1Char('|'))));
    QTRY_COMPARE_WITH_TIMEOUT(user.files, QStringList{QStringLiteral("refused 102 Kvartal rapport.txt")}, kWaitMs);
    QCOMPARE(QDir(downloads.path()).entryList(QDir::Files), QStringList());
}

void TestForeignChat::returnedMessageIsNotDelivered_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("colleagueOpensFirst");
    // No chat account behind the extension: the server answers for it.
    QTest::newRow("unknown address") << QStringLiteral("104") << false;
    // The colleague wrote, then left; the server keeps no messages.
    QTest::newRow("colleague gone offline") << QStringLiteral("102") << true;
}

void TestForeignChat::returnedMessageIsNotDelivered()
{
    QFETCH(QString, ext);
    QFETCH(bool, colleagueOpensFirst);
    Engine user({QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("104")});
    QVERIFY(user.Start());
    if (colleagueOpensFirst) {
        XmppColleague zoe;
        QVERIFY(zoe.Start(m_prosody.port(), kDomain, ext, QStringLiteral("sip-") + ext));
        zoe.Send(QStringLiteral("msg 101@tavelo.test Back in five"));
        QTRY_VERIFY_WITH_TIMEOUT(user.events.contains(QStringLiteral("message %1 Back in five").arg(ext)), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(user.presences.contains(ext + QStringLiteral("=0")), kWaitMs);
        zoe.Stop();
        // Offline (5) once the server has seen her go.
        QTRY_VERIFY2_WITH_TIMEOUT(user.presences.constLast() == ext + QStringLiteral("=5"),
                                  qPrintable(user.presences.join(QLatin1Char('|'))), kWaitMs);
    } else {
        user.Invoke("startNewMessageSession", ext);
    }
    user.events.clear();
    user.Invoke("sendMessage", ext, QStringLiteral("Anyone there?"));
    QTRY_VERIFY2_WITH_TIMEOUT(user.events.contains(QStringLiteral("undelivered ") + ext),
                              qPrintable(user.events.join(QLatin1Char('|'))), kWaitMs);
    QVERIFY(!user.events.contains(QStringLiteral("delivered ") + ext));
}

void TestForeignChat::errorsForOtherStanzasLeaveTheMessageDelivered_data()
{
    QTest::addColumn<QString>("id");
    // What a colleague's client returns for the user's chat states and
    // receipts carries their ids, not the message's; some errors carry none.
    QTest::newRow("bounced chat state") << QStringLiteral("state-composing-7");
    QTest::newRow("bounced receipt") << QStringLiteral("receipt-3");
    QTest::newRow("error without an id") << QString();
}

void TestForeignChat::errorsForOtherStanzasLeaveTheMessageDelivered()
{
    QFETCH(QString, id);
    Engine user({QStringLiteral("101"), QStringLiteral("102")});
    QVERIFY(user.Start());
    // The colleague is a client of another make, written from the protocol.
    testkit::RawXmppClient bob;
    QVERIFY2(bob.LogIn(m_prosody.port(), kDomain, QStringLiteral("102"), QStringLiteral("sip-102"),
                       QStringLiteral("desk")),
             qPrintable(bob.error()));
    bob.Send(QStringLiteral("<presence/>"));
    QTRY_VERIFY_WITH_TIMEOUT(user.presences.contains(QStringLiteral("102=0")), kWaitMs);

    // The user writes; the colleague confirms it.
    user.Invoke("sendMessage", QStringLiteral("102"), QStringLiteral("Are you in today?"));
    QString messageId;
    QVERIFY(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        if (s.name != QLatin1String("message") || s.texts.value(QStringLiteral("body")) != QLatin1String("Are you in today?"))
            return false;
        messageId = s.attribute(QStringLiteral("id"));
        return true;
    }));
    QVERIFY(!messageId.isEmpty() && messageId != id);
    bob.Send(QStringLiteral("<message to='%1' id='ack-1'><received xmlns='urn:xmpp:receipts' id='%2'/></message>")
                 .arg(kOwnAddress, testkit::RawXmppClient::Escape(messageId)));
    QTRY_VERIFY2_WITH_TIMEOUT(user.events.contains(QStringLiteral("delivered 102")),
                              qPrintable(user.events.join(QLatin1Char('|'))), kWaitMs);

    // An error for another stanza of the user's, then a message: once the
    // message is in, the error was read before it and changed nothing.
    const QString error = QStringLiteral("<message type='error' to='%1'%2><error type='cancel'><service-unavailable "
                                         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
    bob.Send(error.arg(kOwnAddress,
                       id.isEmpty() ? QString() : QStringLiteral(" id='%1'").arg(testkit::RawXmppClient::Escape(id))));
    bob.Send(QStringLiteral("<message type='chat' to='%1' id='b1'><body>Yes, at the desk</body></message>").arg(kOwnAddress));
    QTRY_VERIFY_WITH_TIMEOUT(user.events.contains(QStringLiteral("message 102 Yes, at the desk")), kWaitMs);
    QVERIFY2(!user.events.contains(QStringLiteral("undelivered 102")), qPrintable(user.events.join(QLatin1Char('|'))));

    // The bounce of the message itself is told.
    bob.Send(error.arg(kOwnAddress, QStringLiteral(" id='%1'").arg(testkit::RawXmppClient::Escape(messageId))));
    QTRY_VERIFY2_WITH_TIMEOUT(user.events.contains(QStringLiteral("undelivered 102")),
                              qPrintable(user.events.join(QLatin1Char('|'))), kWaitMs);
    bob.Disconnect();
}

TAVELO_TEST_MAIN(TestForeignChat)
#include "tst_foreignchat.moc"

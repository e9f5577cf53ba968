/*
 * Runs one or two chat engines, each a thread of its own, and judges them only by what they
 * report. A Peer wraps an engine and turns its signals into counters and short strings, which the
 * tests compare while Qt's event loop runs. Commands go the other way as queued slot calls, so a
 * test posts a command and then polls for its effect. A Peer connects its signals when it is
 * built, gets connectRooms() before start() if the test needs rooms, and is acted on once its
 * counters show it online. The server lives for the whole run, while the settings, the login
 * profile and the static tenant code are reset around each test.
 */
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "core/xmpp/muchandler.h"
#include "tests/kit/closedport.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/rawxmppclient.h"
#include "tests/kit/tlsabortingchatserver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// gloox
#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/jid.h>
#include <gloox/message.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>
#include <gloox/tlsdefault.h>

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

// std
#include <algorithm>
#include <memory>

using testkit::ProsodyServer;

namespace {

// The data rows, the raw XML stanzas and the expected addresses spell this domain out, so a change
// here has to be made there too.
const QString kDomain = QStringLiteral("tavelo.test");

/// One chat engine and what it reported, received in the test's thread.
struct Peer {
    // Declared before context and therefore destroyed after it: the connections are already cut
    // when the engine is torn down, so a late signal cannot reach lists that no longer exist.
    std::unique_ptr<JabberClient> chat = std::make_unique<JabberClient>();
    // Receiver of all the connections below. It lives in the test's thread, so signals emitted by
    // the engine's thread are queued and the lists need no lock. The price is that nothing changes
    // until the event loop runs, as it does in QTRY_* and qWait().
    QObject context;
    // Counts over the life of the Peer, not per run: after a restart the value to wait for is 2.
    int connected = 0;
    int completed = 0;
    QStringList disconnects; // "reconnect|text"
    QStringList presences;   // "ext/resource=presence:status"
    QList<QStringList> blockLists; // each privacyListReceived
    QStringList rooms;       // group chat: "created name", "invited name", "message room nick text", ...
    QStringList events;      // conversations: "session ext opened-here", "message ext text", "state ext n", "delivered ext"

    // Connects everything before start() can be called, so no signal of the first run is missed.
    // The connections belong to the object and not to a run, which is why a restarted Peer goes on
    // recording without any further setup.
    explicit Peer(const QString &user, const QString &password, const QStringList &extensions = {},
                  const QString &domain = kDomain)
    {
        // The last argument is the tenant code. It is empty here, so extensions and server
        // accounts have the same text, 101 for 101.
        chat->Initialize(user, password, QStringLiteral("127.0.0.1"), domain, extensions, user, QString());
        QObject::connect(chat.get(), &JabberClient::connected, &context, [this] { ++connected; });
        QObject::connect(chat.get(), &JabberClient::rosterPresenceCompleted, &context, [this] { ++completed; });
        // The flag becomes the first half of the entry, so a single comparison checks both the
        // text and whether the engine wants a new attempt.
        QObject::connect(chat.get(), &JabberClient::disconnected, &context, [this](const QString &text, bool again) {
            disconnects << QStringLiteral("%1|%2").arg(again ? "reconnect" : "final", text);
        });
        // Connected once for all runs. presenceBothWays() restarts an engine and still expects its
        // presences here, so the listener has to outlive a run.
        QObject::connect(chat->rosterListener(), &JabberRosterListener::rosterPresenceChanged, &context,
                         [this](const QString &ext, const QString &resource, int presence, const QString &status) {
                             // Gives for example "102/Tavelo=2:Away". Without a status text the
                             // entry ends in the colon, "102/Tavelo=0:".
                             presences << QStringLiteral("%1/%2=%3:%4").arg(ext, resource).arg(presence).arg(status);
                         });
        // Appends one inner list per signal, so comparing the whole of blockLists also proves how
        // often the list was reported.
        QObject::connect(chat.get(), &JabberClient::privacyListReceived, &context,
                         [this](const QStringList &addresses) { blockLists << addresses; });
        // The flag tells who began: "here" follows the own startNewMessageSession(), "there"
        // follows the partner's first message with text.
        QObject::connect(chat.get(), &JabberClient::newMessageSessionStarted, &context,
                         [this](const QString &ext, bool here) {
                             events << QStringLiteral("session %1 %2").arg(ext, here ? "here" : "there");
                         });
        QObject::connect(chat.get(), &JabberClient::messageReceived, &context,
                         [this](const QString &ext, const QString &text) {
                             events << QStringLiteral("message %1 %2").arg(ext, text);
                         });
        // The states are recorded as plain numbers. The tests use 1 for active, 2 for typing and
        // 16 for gone.
        QObject::connect(chat.get(), &JabberClient::chatState, &context, [this](const QString &ext, int state) {
            events << QStringLiteral("state %1 %2").arg(ext).arg(state);
        });
        QObject::connect(chat.get(), &JabberClient::messageDeliveryReceipts, &context,
                         [this](const QString &ext, int event) {
                             events << QStringLiteral("delivered %1 %2").arg(ext).arg(event);
                         });
    }
    // Kept apart from the constructor because only the group chat test needs it. Call it once and
    // before start(): a second call would record all room events twice.
    void connectRooms()
    {
        QObject::connect(chat.get(), &JabberClient::mucRoomCreated, &context,
                         [this](const QString &name) { rooms << QStringLiteral("created %1").arg(name); });
        QObject::connect(chat.get(), &JabberClient::mucInvitation, &context,
                         [this](const QString &, const QString &room) { rooms << QStringLiteral("invited %1").arg(room); });
        MUCHandler *muc = chat->mucHandler();
        // The signal passes the text before the nick, but the entry has the nick first, as in
        // "message sales\20team 101 Welcome, Bob". A prefix can then name the sender without the
        // text.
        QObject::connect(muc, &MUCHandler::mucMessage, &context,
                         [this](const QString &room, const QString &msg, const QString &nick) {
                             rooms << QStringLiteral("message %1 %2 %3").arg(room, nick, msg);
                         });
        QObject::connect(muc, &MUCHandler::mucStatusMessage, &context, [this](const QString &room, const QString &msg) {
            rooms << QStringLiteral("status %1 %2").arg(room, msg);
        });
        // Only the kicked bit of the flags is kept, as 1 or 0, so other bits the server may set do
        // not disturb the comparisons. A kicked guest gives "presence sales\20team 102 role=0
        // presence=5 kicked=1".
        QObject::connect(muc, &MUCHandler::mucParticipantPresence, &context,
                         [this](const QString &room, const QString &nick, const QString &, const QString &,
                                int flags, int role, int presence) {
                             rooms << QStringLiteral("presence %1 %2 role=%3 presence=%4 kicked=%5")
                                          .arg(room, nick)
                                          .arg(role)
                                          .arg(presence)
                                          .arg((flags & gloox::UserKicked) ? 1 : 0);
                         });
        // The names are joined in the order in which they were reported, so a comparison with
        // "101,102" checks the order as well.
        QObject::connect(muc, &MUCHandler::mucParticipants, &context,
                         [this](const QString &room, const QStringList &participants, int role) {
                             rooms << QStringLiteral("participants %1 %2 own-role=%3")
                                          .arg(room, participants.join(QLatin1Char(',')))
                                          .arg(role);
                         });
    }
    // Compares only the beginning, so a test can leave out the fields it does not care about:
    // "presence sales\20team 101 role=3" matches whatever presence and kicked values follow. It
    // looks through the whole history, so clear rooms before waiting for something that has
    // happened before.
    bool hasRoomEvent(const QString &prefix) const
    {
        return std::any_of(rooms.cbegin(), rooms.cend(), [&](const QString &e) { return e.startsWith(prefix); });
    }
    // Posts the call instead of making it, and calls posted one after the other to the same engine
    // keep their order. The slot is looked up by name at run time and the argument types must
    // match exactly. The result is dropped, so a misspelt name shows only as a Qt warning and a
    // wait that times out.
    void call(const char *slot, const QString &ext)
    {
        QMetaObject::invokeMethod(chat.get(), slot, Qt::QueuedConnection, Q_ARG(QString, ext));
    }
    // Has its own helper because setChatState takes an int, and the argument type is part of how
    // Qt finds the slot.
    void sendState(const QString &ext, int state)
    {
        QMetaObject::invokeMethod(chat.get(), "setChatState", Qt::QueuedConnection, Q_ARG(QString, ext),
                                  Q_ARG(int, state));
    }
    // Fits slots taking two strings, whatever they mean: an extension and a text for sendMessage,
    // a room and a text for sendMUCMessage, a room and an extension for kickUserFromMUC.
    void invoke(const char *slot, const QString &ext, const QString &text)
    {
        QMetaObject::invokeMethod(chat.get(), slot, Qt::QueuedConnection, Q_ARG(QString, ext), Q_ARG(QString, text));
    }
    // Used for the first run as well as for later ones, so PrepareRestart() precedes the thread's
    // start in both cases. Returns at once; wait on connected or completed for the outcome.
    void start()
    {
        chat->PrepareRestart();
        chat->start();
    }
    /// Stops the engine and waits for its thread.
    bool stop()
    {
        // False means that the thread was still running after two seconds. The disconnected signal
        // may not have been recorded yet on return, because it is delivered only when the event
        // loop runs again.
        chat->Stop();
        return chat->wait(2000);
    }
    // The whole entry has to match, status text included: "102/Tavelo=0:" is found only if the
    // status was empty. Old entries stay in the list until a test clears it.
    bool hasPresence(const QString &entry) const { return presences.contains(entry); }
    // For cases where the status text does not matter, such as "102/Tavelo=5:" for a peer that
    // went offline.
    bool hasPresenceStarting(const QString &entry) const
    {
        return std::any_of(presences.cbegin(), presences.cend(), [&](const QString &p) { return p.startsWith(entry); });
    }
};

/// Starts both and waits until both have their roster's presences.
bool StartBoth(Peer &first, Peer &second)
{
    // Meant for two fresh peers only: the counters must be exactly 1, so a peer that has completed
    // a run before would let this time out and return false.
    first.start();
    second.start();
    return QTest::qWaitFor([&] { return first.completed == 1 && second.completed == 1; }, 10000);
}

/// A user of another chat domain on the same server, driven from the test's
/// thread: a plain gloox client that trusts the test CA.
class Outsider final : public gloox::ConnectionListener
{
public:
    // Sets up TLS by hand because the test CA is not among the system's certificates.
    Outsider(const std::string &jid, const std::string &password, int port, const QString &caFile)
        : m_client(gloox::JID(jid), password, port)
    {
        // Changes only where the socket connects. The domain of the address stays the one the
        // client logs in to, and it needs no DNS entry.
        m_client.setServer("127.0.0.1");
        // Without encryption the login is given up rather than continued in the clear.
        m_client.setTls(gloox::TLSRequired);
        auto *tls = new gloox::TLSDefault(&m_client, gloox::JID(jid).server());
        tls->init();
        tls->setCACerts({caFile.toStdString()});
        m_client.setEncryptionImpl(tls);
        m_client.registerConnectionListener(this);
    }
    // Disconnects while the client and this listener are both still whole, since gloox calls
    // onDisconnect() on the way.
    ~Outsider() override { m_client.disconnect(); }
    // The argument makes it return without waiting for the login. From then on the connection
    // advances only through pump().
    bool connect() { return m_client.connect(false); }
    // A timeout of zero takes what has arrived and returns, so the test's event loop is not held
    // up.
    void pump() { m_client.recv(0); }
    void onConnect() override { connected = true; }
    void onDisconnect(gloox::ConnectionError) override {}
    // Returning false ends the connection. The status is a set of problem bits and CertOk means
    // that none is set, so one defect is enough to refuse.
    bool onTLSConnect(const gloox::CertInfo &info) override { return info.status == gloox::CertOk; }
    gloox::Client m_client;
    // Written inside pump() and read by the test, both in the same thread, so a plain bool will
    // do.
    bool connected = false;
};

} // namespace

/// The chat engine against a real prosody on loopback (accounts 101/sip-101,
/// 102/sip-102 and 103/sip-103 of the chat domain "tavelo.test", certificate
/// from the test CA).
class TestJabberClient final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these by name: initTestCase() once before the tests, init() and cleanup()
    // around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data is not a test of its own; it fills the table for the test whose name
    // it carries.
    void addressing_data();
    void addressing();
    void connectsAndStops();
    void connectionFailures_data();
    void connectionFailures();
    void silentServerTimesOut();
    void sameResourceElsewhereEndsWithoutReconnect();
    void presenceBothWays();
    void messagesWithReceiptsAndChatStates();
    void chatStatesAloneOpenNoConversation();
    void partnerAwayStillReceivesEverything();
    void addressesOutsideTheCompanyAreIgnored();
    void groupChatWithInvitationAndKick();
    void blockAndUnblock();
    void destroyedWhileRunningStopsFirst();

private:
    // Shared by all tests, so what the server stores for an account can outlast a test. One that
    // blocks a user has to unblock it again before it ends.
    ProsodyServer m_prosody;
};

// If the server does not start, the failed check here makes Qt Test skip all the tests instead of
// letting them time out one by one.
void TestJabberClient::initTestCase()
{
    QMap<QString, QString> accounts = ProsodyServer::BuiltInAccounts();
    accounts.insert(QStringLiteral("103"), QStringLiteral("sip-103"));
    // A key with a domain of its own creates an account outside the company. It has the node 101
    // on purpose, so that only the domain tells it from the company's 101.
    accounts.insert(QStringLiteral("101@outside.test"), QStringLiteral("outside-pw"));
    QVERIFY(m_prosody.Start(kDomain, accounts));
}

// The settings are cleared first, so that whatever ConfigureClient() stores is kept. Tests that
// need another server overwrite the port afterwards.
void TestJabberClient::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_prosody.ConfigureClient();
    g_LoginProfile = QStringLiteral("profiles/test");
    JabberClient::m_TenantCode.clear();
}

// Runs after a failed test too. The tenant code is static and outlives the engine that set it: the
// code 5 from an addressing row would otherwise change the extensions in the tests that follow.
void TestJabberClient::cleanup()
{
    g_LoginProfile.clear();
    JabberClient::m_TenantCode.clear();
}

// Each row holds two conversions: extension to node, the way out to the server, and address to
// ext, the way back.
void TestJabberClient::addressing_data()
{
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("ext");

    QTest::newRow("no tenant") << "" << "21" << "21" << "21@tavelo.test/Tavelo" << "21";
    // Out, 5 and 21 make 521. Back, the domain and the resource are cut off and the leading 5 is
    // removed, which leaves 21.
    QTest::newRow("tenant prefixed") << "5" << "21" << "521" << "521@tavelo.test/Tavelo" << "21";
    // 521 already carries the tenant code and stays as it is; a second prefix would make it 5521.
    QTest::newRow("already prefixed") << "5" << "521" << "521" << "521@tavelo.test" << "21";
    // 55 also begins with 5 but has two digits like the own extension 20, so it counts as a bare
    // extension and becomes 555. Looking at the first digit alone would leave it at 55 and address
    // somebody else.
    QTest::newRow("begins with tenant, own length") << "5" << "55" << "555" << "555@tavelo.test/Tavelo" << "55";
    // The node equals the tenant code. Stripping it would leave an empty extension, so 5 is
    // returned whole.
    QTest::newRow("node no longer than tenant") << "5" << "" << "5" << "5@tavelo.test" << "5";
}

// Needs no connection: Initialize() alone sets what the conversions depend on. It stores the
// tenant code for the whole class, which is why the static functions can be called without an
// object.
void TestJabberClient::addressing()
{
    QFETCH(QString, tenant);
    QFETCH(QString, extension);
    QFETCH(QString, node);
    QFETCH(QString, address);
    QFETCH(QString, ext);

    JabberClient chat;
    chat.Initialize(QStringLiteral("20"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"), kDomain, {},
                    QStringLiteral("Own"), tenant);
    // The row with an empty extension tests only the way back.
    if (!extension.isEmpty())
        QCOMPARE(chat.getRealExt(extension), node);
    // The text and the parsed form of an address go through different overloads and have to agree.
    QCOMPARE(JabberClient::getExt(address), ext);
    QCOMPARE(JabberClient::getExt(gloox::JID(address.toStdString())), ext);
    // Tenant code stripping ignores case; the real-extension rule does not.
    if (!tenant.isEmpty())
        QCOMPARE(JabberClient::getTenantExt(tenant.toUpper() + QStringLiteral("77")), QStringLiteral("77"));
    // Peers are judged by the whole address.
    QVERIFY(chat.IsCompanyAddress(gloox::JID("102@TAVELO.test")));
    QVERIFY(!chat.IsCompanyAddress(gloox::JID("102@elsewhere.test")));
    // A bare domain is the server itself and not a person, so it is refused although the domain
    // matches.
    QVERIFY(!chat.IsCompanyAddress(gloox::JID("tavelo.test")));
    // The PBX may write the chat domain in capitals; addresses come lower-case.
    JabberClient upper;
    upper.Initialize(QStringLiteral("20"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("Tavelo.TEST"), {}, QStringLiteral("Own"), tenant);
    QVERIFY(upper.IsCompanyAddress(gloox::JID("102@tavelo.test")));
    QVERIFY(!upper.IsCompanyAddress(gloox::JID("102@elsewhere.test")));
}

void TestJabberClient::connectsAndStops()
{
    // Everything, the XML traffic included, goes to the protocol log.
    SetSettingsValue(QStringLiteral("jabber_log_level_2"), 3);
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"),
               {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")});
    alice.start();
    QTRY_COMPARE_WITH_TIMEOUT(alice.connected, 1, 10000);
    // No other peer is started in this test, so completion has to come although the two colleagues
    // send no presence.
    QTRY_COMPARE_WITH_TIMEOUT(alice.completed, 1, 10000);
    QVERIFY(alice.disconnects.isEmpty());
    QVERIFY(JabberClient::StartTime > 0);

    // Stop() must end the run promptly and not leave it to a network timeout. The wait allows more
    // time than the check, so a slow stop fails with its measured time.
    QElapsedTimer timer;
    timer.start();
    alice.chat->Stop();
    QVERIFY(alice.chat->wait(2000));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    // An ordinary stop is reported with the reconnect flag set and an empty text. Polling is
    // needed because the signal is still in the queue when wait() returns.
    QTRY_COMPARE(alice.disconnects, QStringList{QStringLiteral("reconnect|")});

    QFile log(testkit::TestEnvironment::dataFolder() + QStringLiteral("/jabber.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Proves that the traffic was really logged. Without it, the checks for missing text below
    // would also pass on an empty log.
    QVERIFY(text.contains("<presence"));
    QVERIFY(!text.contains("Starting jabber..."));
    // The SASL exchange is never written: no mechanism, no credentials.
    QVERIFY(!text.contains("xmpp-sasl"));
    QVERIFY(!text.contains("sip-101"));
    // The SASL PLAIN form is a zero byte, the user, a zero byte and the password: 1 + 3 + 1 + 7 =
    // 12 bytes. The length is passed because the text contains zero bytes. The literal is split
    // because "\0101" would be read as the octal escape \010 followed by a 1.
    QVERIFY(!text.contains(QByteArray("\0" "101\0sip-101", 12).toBase64()));
}

// The expected column holds whole entries of Peer::disconnects, flag included, and is compared
// letter by letter.
void TestJabberClient::connectionFailures_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("server"); // "prosody", "untrusted", "aborts TLS" or "closed"
    QTest::addColumn<QString>("expected");

    QTest::newRow("bad password")
        << "wrong" << "tavelo.test" << "prosody"
        << "reconnect|Chat server auhtentication failed. Please try to re-save your extension on Quarnex, or "
           "contact your Administrator.";
    QTest::newRow("untrusted certificate") << "sip-101" << "tavelo.test" << "untrusted"
                                           << "reconnect|Chat server TLS failed.";
    // The server says <proceed/> to STARTTLS, then a fatal alert to the hello.
    QTest::newRow("handshake aborted by the server") << "sip-101" << "tavelo.test" << "aborts TLS"
                                                     << "reconnect|Chat server TLS failed.";
    QTest::newRow("connection refused") << "sip-101" << "tavelo.test" << "closed"
                                        << "reconnect|Chat server connection refused.";
    // A working server is configured here, so the empty domain alone is what prevents the
    // connection.
    QTest::newRow("empty domain")
        << "sip-101" << "" << "prosody"
        << "reconnect|Instant messaging domain is empty. Connection will not be established.";
}

void TestJabberClient::connectionFailures()
{
    QFETCH(QString, password);
    QFETCH(QString, domain);
    QFETCH(QString, server);
    QFETCH(QString, expected);

    // All three helpers exist for each row, but at most one is put to use. They are declared
    // before the Peer, so the engine is gone before the server it talks to.
    ProsodyServer untrusted;
    testkit::TlsAbortingChatServer aborting;
    testkit::ClosedPort closed;
    // The port is stored before the Peer is built. The "prosody" rows take no branch and keep what
    // init() has configured.
    if (server == QLatin1String("aborts TLS")) {
        QVERIFY(aborting.Start());
        SetSettingsValue(QStringLiteral("chat_server_port"), aborting.port());
    } else if (server == QLatin1String("untrusted")) {
        // The last argument is what sets this server apart from the shared one: it runs with a
        // certificate the engine does not trust.
        QVERIFY(untrusted.Start(kDomain, ProsodyServer::BuiltInAccounts(), false));
        SetSettingsValue(QStringLiteral("chat_server_port"), untrusted.port());
    } else if (server == QLatin1String("closed")) {
        QVERIFY(closed.port() > 0);
        SetSettingsValue(QStringLiteral("chat_server_port"), closed.port());
    }
    Peer alice(QStringLiteral("101"), password, {QStringLiteral("102")}, domain);
    alice.start();
    QTRY_COMPARE_WITH_TIMEOUT(alice.disconnects.size(), 1, 15000);
    QCOMPARE(alice.disconnects.constFirst(), expected);
    // A failure has to be reported without a connected signal before it, even where the TCP
    // connection itself was made.
    QCOMPARE(alice.connected, 0);
    QVERIFY(alice.chat->wait(2000));
    // The untrusted certificate gives the same text, so the count shows that the engine really got
    // as far as the TLS hello, and that it tried just once.
    if (server == QLatin1String("aborts TLS"))
        QCOMPARE(aborting.hellos(), 1);
}

void TestJabberClient::silentServerTimesOut()
{
    // Accepts the connection (the kernel's backlog) and never says a word.
    QTcpServer silent;
    // Port 0 lets the system choose a free one. The connection is never taken from the backlog, so
    // connecting succeeds and only the engine's own timeout can end the attempt.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SetSettingsValue(QStringLiteral("chat_server_port"), silent.serverPort());
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    QElapsedTimer timer;
    timer.start();
    alice.start();
    QTRY_COMPARE_WITH_TIMEOUT(alice.disconnects.size(), 1, 40000);
    QCOMPARE(alice.disconnects.constFirst(), QStringLiteral("reconnect|Connection timeout"));
    // The lower limit shows that the engine waited and did not give up early on some other error.
    // Together with the 40 seconds above it accepts a timeout of about half a minute, which is
    // also how long this test takes.
    QVERIFY(timer.elapsed() >= 29000);
    QVERIFY(alice.chat->wait(2000));
}

void TestJabberClient::sameResourceElsewhereEndsWithoutReconnect()
{
    Peer first(QStringLiteral("102"), QStringLiteral("sip-102"));
    first.start();
    // The first login has to be complete before the second begins; otherwise it would be open
    // which of the two is the older one that has to go.
    QTRY_COMPARE_WITH_TIMEOUT(first.connected, 1, 10000);
    Peer second(QStringLiteral("102"), QStringLiteral("sip-102"));
    second.start();
    QTRY_COMPARE_WITH_TIMEOUT(second.connected, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(first.disconnects.size(), 1, 10000);
    // The entry must say "final": if the first engine reconnected, it would throw out the second,
    // which would then do the same in return.
    QCOMPARE(first.disconnects.constFirst(),
             QStringLiteral("final|Another user signed in with the same username and resource."));
    QVERIFY(second.disconnects.isEmpty());
    second.chat->Stop();
    QVERIFY(second.chat->wait(2000));
}

void TestJabberClient::presenceBothWays()
{
    const QStringList directory{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), directory);
    Peer bob(QStringLiteral("102"), QStringLiteral("sip-102"), directory);
    alice.start();
    // Alice is complete before Bob starts, so she first settles without him and then has to notice
    // his arrival during her run.
    QTRY_COMPARE_WITH_TIMEOUT(alice.completed, 1, 10000);
    bob.start();
    QTRY_COMPARE_WITH_TIMEOUT(bob.completed, 1, 10000);
    // Each asked the other; both requests are granted within the company.
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasPresence(QStringLiteral("102/Tavelo=0:")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(bob.hasPresence(QStringLiteral("101/Tavelo=0:")), 10000);

    // Away, busy and do-not-disturb go out with their texts.
    QMetaObject::invokeMethod(bob.chat.get(), "setPresence", Qt::QueuedConnection, Q_ARG(int, 2));
    // The number was all that was passed to setPresence; the text "Away" is added by the engine.
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasPresence(QStringLiteral("102/Tavelo=2:Away")), 10000);
    QMetaObject::invokeMethod(bob.chat.get(), "setPresence", Qt::QueuedConnection, Q_ARG(int, 3));
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasPresence(QStringLiteral("102/Tavelo=3:Busy")), 10000);
    // Stored before the call is posted, so that the engine finds it when it sends the presence.
    // Both engines run in this process and share the profile, which is why Bob shows the same text
    // after his restart below.
    SetProfileSettingsValue(QStringLiteral("personal_message"), QStringLiteral("At the desk"));
    QMetaObject::invokeMethod(alice.chat.get(), "setPresence", Qt::QueuedConnection, Q_ARG(int, 0));
    QTRY_VERIFY2_WITH_TIMEOUT(bob.hasPresence(QStringLiteral("101/Tavelo=0:At the desk")),
                              qPrintable(bob.presences.join(QLatin1Char(' '))), 10000);

    // A new connection waits for the presences of those it follows.
    bob.chat->Stop();
    QVERIFY(bob.chat->wait(2000));
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasPresenceStarting(QStringLiteral("102/Tavelo=5:")), 10000);
    // Alice's "At the desk" is already in the list from the first run. Without clearing it, the
    // check after the restart would prove nothing.
    bob.presences.clear();
    bob.start();
    QTRY_COMPARE_WITH_TIMEOUT(bob.completed, 2, 10000);
    QVERIFY(bob.hasPresence(QStringLiteral("101/Tavelo=0:At the desk")));
    // The personal message goes out with the first presence of a run.
    QTRY_VERIFY_WITH_TIMEOUT(alice.presences.constLast() == QStringLiteral("102/Tavelo=0:At the desk"), 10000);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestJabberClient::messagesWithReceiptsAndChatStates()
{
    const QStringList directory{QStringLiteral("101"), QStringLiteral("102")};
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), directory);
    Peer bob(QStringLiteral("102"), QStringLiteral("sip-102"), directory);
    QVERIFY(StartBoth(alice, bob));

    // The user opens a conversation and writes; the partner's side opens on
    // the first message, and its receipt confirms the delivery.
    QMetaObject::invokeMethod(alice.chat.get(), "startNewMessageSession", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("102")));
    // Relies on posted calls keeping their order: the conversation is open by the time the message
    // is handled.
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("Hello Bob ✓"));
    // Compares the whole list, so the session has to come before the message and nothing else may
    // appear. The check mark shows that text beyond ASCII survives the trip.
    QTRY_COMPARE_WITH_TIMEOUT(bob.events,
                              (QStringList{QStringLiteral("session 101 there"), QStringLiteral("message 101 Hello Bob ✓")}),
                              10000);
    QTRY_VERIFY2_WITH_TIMEOUT(alice.events.contains(QStringLiteral("delivered 102 1")),
                              qPrintable(alice.events.join(QLatin1Char(','))), 10000);
    QCOMPARE(alice.events.constFirst(), QStringLiteral("session 102 here"));

    // Two messages in a row: only the receipt of the second counts. The
    // marked message before them is dropped unseen and unconfirmed.
    alice.events.clear();
    bob.events.clear();
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("<tavelo:im:header:xmlns>internal"));
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("one"));
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("two"));
    // No new session entry is expected, because the conversation is still open on Bob's side.
    QTRY_COMPARE_WITH_TIMEOUT(bob.events,
                              (QStringList{QStringLiteral("message 101 one"), QStringLiteral("message 101 two")}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(alice.events, QStringList{QStringLiteral("delivered 102 1")}, 10000);
    // The comparison above passes as soon as it matches, so a second receipt could still be on its
    // way. The pause gives it time to arrive before the list is compared again.
    QTest::qWait(300);
    QCOMPARE(alice.events, QStringList{QStringLiteral("delivered 102 1")});

    // Chat states; a message that asks for a receipt while the user types
    // makes the user active again before the receipt goes out.
    alice.events.clear();
    bob.events.clear();
    QMetaObject::invokeMethod(bob.chat.get(), "setChatState", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("101")), Q_ARG(int, 2));
    QTRY_COMPARE_WITH_TIMEOUT(alice.events, QStringList{QStringLiteral("state 102 2")}, 10000);
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("are you typing?"));
    // The order matters: the typing state from before, then active, then the receipt. Bob's engine
    // sends the last two on its own account when the message arrives.
    QTRY_COMPARE_WITH_TIMEOUT(alice.events,
                              (QStringList{QStringLiteral("state 102 2"), QStringLiteral("state 102 1"),
                                           QStringLiteral("delivered 102 1")}),
                              10000);
    QCOMPARE(bob.events, QStringList{QStringLiteral("message 101 are you typing?")});

    // The user's typing still reaches the partner after the receipts.
    QMetaObject::invokeMethod(alice.chat.get(), "setChatState", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("102")), Q_ARG(int, 2));
    QTRY_VERIFY_WITH_TIMEOUT(bob.events.contains(QStringLiteral("state 101 2")), 10000);
    // A chat state for somebody without a conversation goes nowhere.
    QMetaObject::invokeMethod(alice.chat.get(), "setChatState", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("103")), Q_ARG(int, 2));
    // Ending the conversation tells the partner.
    bob.events.clear();
    QMetaObject::invokeMethod(alice.chat.get(), "disposeMessageSession", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("102")));
    // Closing the conversation is enough to send the state 16; the test does not set it.
    QTRY_COMPARE_WITH_TIMEOUT(bob.events, QStringList{QStringLiteral("state 101 16")}, 10000);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestJabberClient::chatStatesAloneOpenNoConversation()
{
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), {QStringLiteral("101"), QStringLiteral("102")});
    Peer bob(QStringLiteral("102"), QStringLiteral("sip-102"), {QStringLiteral("101"), QStringLiteral("102")});
    QVERIFY(StartBoth(alice, bob));

    // Alice merely opens a chat (her window says "active"), then closes it
    // ("gone"): Bob hears the states, and no conversation opens on his side.
    alice.call("startNewMessageSession", QStringLiteral("102"));
    alice.sendState(QStringLiteral("102"), 1);
    // An exact match: a "session 101 there" entry in front of the state would fail it.
    QTRY_COMPARE_WITH_TIMEOUT(bob.events, QStringList{QStringLiteral("state 101 1")}, 10000);
    alice.call("disposeMessageSession", QStringLiteral("102"));
    QTRY_COMPARE_WITH_TIMEOUT(bob.events, (QStringList{QStringLiteral("state 101 1"), QStringLiteral("state 101 16")}),
                              10000);
    // Bob's "gone" in return opens nothing on Alice's side either.
    bob.call("disposeMessageSession", QStringLiteral("101"));
    // That nothing happens cannot be polled for, so the test waits a fixed time and then compares.
    QTest::qWait(500);
    QCOMPARE(alice.events, QStringList{QStringLiteral("session 102 here")});

    // The first message with text opens the conversation, once.
    alice.events.clear();
    bob.events.clear();
    // Alice has closed her conversation, so this typing state has nowhere to go. That is why Bob's
    // expected list begins with the session and has no "state 101 2" in it.
    alice.sendState(QStringLiteral("102"), 2);
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("now with text"));
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("and more"));
    QTRY_COMPARE_WITH_TIMEOUT(bob.events,
                              (QStringList{QStringLiteral("session 101 there"), QStringLiteral("message 101 now with text"),
                                           QStringLiteral("message 101 and more")}),
                              10000);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestJabberClient::partnerAwayStillReceivesEverything()
{
    // Bob is a client of another make (written from the protocol), on the
    // resource "desk"; Alice is the engine.
    testkit::RawXmppClient bob;
    QVERIFY2(bob.LogIn(m_prosody.port(), kDomain, QStringLiteral("102"), QStringLiteral("sip-102"),
                       QStringLiteral("desk")),
             qPrintable(bob.error()));
    // Logging in alone does not make the resource visible. This first presence does, and Alice
    // sees it as "102/desk=0:".
    bob.Send(QStringLiteral("<presence/>"));
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), {QStringLiteral("101"), QStringLiteral("102")});
    alice.start();
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasPresence(QStringLiteral("102/desk=0:")), 10000);

    // Alice's client says what it answers: chat states and receipts.
    bob.Send(QStringLiteral("<iq type='get' to='101@tavelo.test/Tavelo' id='d1'>"
                            "<query xmlns='http://jabber.org/protocol/disco#info'/></iq>"));
    // Filled by the predicate once the answer with the id d1 is found, so that the checks below
    // can print the whole reply when they fail.
    QString disco;
    QVERIFY(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        if (s.name != QLatin1String("iq") || s.attribute(QStringLiteral("id")) != QLatin1String("d1"))
            return false;
        disco = s.xml;
        return true;
    }));
    // The quotation marks are part of the search, so the feature has to match as a whole attribute
    // value and not as the beginning of a longer one.
    QVERIFY2(disco.contains(QLatin1String("\"urn:xmpp:receipts\"")), qPrintable(disco));
    QVERIFY2(disco.contains(QLatin1String("\"http://jabber.org/protocol/chatstates\"")), qPrintable(disco));

    // Bob writes first and asks for a receipt: the conversation binds to his
    // resource, and the receipt reaches him.
    auto isMessage = [](const testkit::RawXmppClient::Stanza &s) { return s.name == QLatin1String("message"); };
    // Sent to the address without a resource, as a first message is, which leaves the delivery to
    // Alice's engine to the server.
    bob.Send(QStringLiteral("<message type='chat' to='101@tavelo.test' id='b1'><body>hi</body>"
                            "<request xmlns='urn:xmpp:receipts'/></message>"));
    QVERIFY(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        // A receipt carries the id of the message it confirms in its "received" element, so b1
        // ties it to exactly this message.
        return isMessage(s) && s.childAttributes.value(QStringLiteral("received@id")) == QLatin1String("b1");
    }));
    QCOMPARE(alice.events, (QStringList{QStringLiteral("session 102 there"), QStringLiteral("message 102 hi")}));

    // Bob's desk goes away (auto-away). Everything Alice sends afterwards
    // still reaches him: her typing, her message, a receipt, her "gone".
    bob.Send(QStringLiteral("<presence><show>away</show></presence>"));
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasPresence(QStringLiteral("102/desk=2:")), 10000);
    // Drops the first receipt and whatever came before, so the waits below and the loop over the
    // stanzas see only what was sent after Bob went away.
    bob.clearStanzas();
    alice.sendState(QStringLiteral("102"), 2);
    QVERIFY2(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        return isMessage(s) && s.has(QStringLiteral("http://jabber.org/protocol/chatstates"), QStringLiteral("composing"));
    }),
             "the typing notice did not reach the partner");
    alice.invoke("sendMessage", QStringLiteral("102"), QStringLiteral("still there?"));
    QVERIFY2(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        return isMessage(s) && s.texts.value(QStringLiteral("body")) == QLatin1String("still there?");
    }),
             "the message did not reach the partner");
    bob.Send(QStringLiteral("<message type='chat' to='101@tavelo.test' id='b2'><body>yes</body>"
                            "<request xmlns='urn:xmpp:receipts'/></message>"));
    QVERIFY2(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        return isMessage(s) && s.childAttributes.value(QStringLiteral("received@id")) == QLatin1String("b2");
    }),
             "the receipt did not reach the partner");
    // Sent again after Bob's second message, so that the "gone" too follows a change of presence
    // and not a fresh message from him.
    bob.Send(QStringLiteral("<presence><show>away</show></presence>"));
    alice.call("disposeMessageSession", QStringLiteral("102"));
    QVERIFY2(bob.WaitFor([&](const testkit::RawXmppClient::Stanza &s) {
        return isMessage(s) && s.has(QStringLiteral("http://jabber.org/protocol/chatstates"), QStringLiteral("gone"));
    }),
             "the end of the conversation did not reach the partner");
    // Every message went to Bob's address, none back to Alice's own account.
    for (const testkit::RawXmppClient::Stanza &stanza : bob.stanzas()) {
        // Only the beginning is compared, because the address may come with or without a resource.
        if (isMessage(stanza))
            QVERIFY2(stanza.attribute(QStringLiteral("to")).startsWith(QLatin1String("102@tavelo.test")),
                     qPrintable(stanza.xml));
    }
    // In Alice's entries the extension follows a space, so " 101" would be a conversation with
    // herself.
    QVERIFY2(!alice.events.join(QLatin1Char(',')).contains(QLatin1String(" 101")), qPrintable(alice.events.join(',')));
    QVERIFY(alice.stop());
}

void TestJabberClient::addressesOutsideTheCompanyAreIgnored()
{
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), {QStringLiteral("102")});
    alice.start();
    QTRY_COMPARE_WITH_TIMEOUT(alice.completed, 1, 10000);

    // Same node, another domain: asks to follow alice and writes to her.
    Outsider outsider("101@outside.test/x", "outside-pw", m_prosody.port(),
                      testkit::PbxSimulator::CertificateFolder() + QStringLiteral("/ca.crt"));
    // The gloox client has no thread of its own. The timer drives it from the same event loop that
    // the QTRY_* waits run, so it advances while the test waits for something else. Declared after
    // the outsider, it is destroyed first and cannot call a dead object.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&outsider] { outsider.pump(); });
    pump.start(10);
    QVERIFY(outsider.connect());
    QTRY_VERIFY_WITH_TIMEOUT(outsider.connected, 10000);
    const gloox::JID aliceAddress("101@tavelo.test");
    // Also puts Alice on the outsider's own roster, and the check further down reads the
    // subscription from that item.
    outsider.m_client.rosterManager()->subscribe(aliceAddress);
    outsider.m_client.send(gloox::Message(gloox::Message::Chat, aliceAddress, "buy now"));

    // A colleague's message after it arrives; the outsider's never does.
    Peer bob(QStringLiteral("102"), QStringLiteral("sip-102"), {QStringLiteral("101")});
    bob.start();
    QTRY_COMPARE_WITH_TIMEOUT(bob.completed, 1, 10000);
    bob.invoke("sendMessage", QStringLiteral("101"), QStringLiteral("hi"));
    QTRY_VERIFY_WITH_TIMEOUT(alice.events.contains(QStringLiteral("message 102 hi")), 10000);
    // An exact list: the outsider's text would have added entries for 101, since the domain is not
    // part of the recorded extension.
    QCOMPARE(alice.events, (QStringList{QStringLiteral("session 102 there"), QStringLiteral("message 102 hi")}));
    // The request was refused: the outsider follows nobody.
    QTRY_VERIFY_WITH_TIMEOUT(outsider.m_client.rosterManager()->getRosterItem(aliceAddress)
                                 && outsider.m_client.rosterManager()->getRosterItem(aliceAddress)->subscription()
                                        == gloox::S10nNone,
                             10000);
    // An outsider's presence would show up under 101 as well, for the same reason.
    for (const QString &presence : qAsConst(alice.presences))
        QVERIFY2(!presence.startsWith(QLatin1String("101/")), qPrintable(presence));
    pump.stop();
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestJabberClient::groupChatWithInvitationAndKick()
{
    const QStringList directory{QStringLiteral("101"), QStringLiteral("102")};
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), directory);
    Peer bob(QStringLiteral("102"), QStringLiteral("sip-102"), directory);
    // The rooms are connected before the engines start, so that no invitation or presence can be
    // missed.
    alice.connectRooms();
    bob.connectRooms();
    QVERIFY(StartBoth(alice, bob));

    // A named room: lower case, node-escaped; made with the service's
    // defaults, its maker moderates it. The invitee joins.
    const QString room = QStringLiteral("sales\\20team");
    // createMUC exists in two forms, and Qt picks one by the argument types: a name with invitees
    // here, invitees alone for the ad-hoc rooms below. The expected name comes from "Sales Team"
    // by lowering the case and writing the space as \20.
    QMetaObject::invokeMethod(alice.chat.get(), "createMUC", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("Sales Team")),
                              Q_ARG(QStringList, QStringList{QStringLiteral("102")}));
    QTRY_VERIFY_WITH_TIMEOUT(alice.rooms.contains(QStringLiteral("created ") + room), 10000);
    // Role 3 is the moderator and role 2, expected for Bob below, an ordinary participant.
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasRoomEvent(QStringLiteral("presence %1 101 role=3").arg(room)), 10000);
    // Bob joins only after his invitation has arrived, with the room name exactly as it was
    // announced.
    QTRY_VERIFY_WITH_TIMEOUT(bob.rooms.contains(QStringLiteral("invited ") + room), 10000);
    QMetaObject::invokeMethod(bob.chat.get(), "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasRoomEvent(QStringLiteral("presence %1 102 role=2 presence=0").arg(room)),
                             10000);

    // Room messages; one whose text is the room's name is not shown.
    alice.invoke("sendMUCMessage", room, room);
    alice.invoke("sendMUCMessage", room, QStringLiteral("Welcome, Bob"));
    // The room keeps the order of messages, so once this one has arrived, the hidden one sent
    // before it would have arrived too. That makes the negative check below meaningful.
    QTRY_VERIFY_WITH_TIMEOUT(bob.rooms.contains(QStringLiteral("message %1 101 Welcome, Bob").arg(room)), 10000);
    QVERIFY(!bob.hasRoomEvent(QStringLiteral("message %1 101 %1").arg(room)));
    // The service answers the participant question (prosody lists no
    // occupants to it) with the own role: moderator. The engine names the
    // occupants the room has announced, the maker first.
    alice.rooms.clear();
    QMetaObject::invokeMethod(alice.chat.get(), "getParticipants", Qt::QueuedConnection, Q_ARG(QString, room));
    QTRY_VERIFY2_WITH_TIMEOUT(alice.hasRoomEvent(QStringLiteral("participants %1 ").arg(room)),
                              qPrintable(alice.rooms.join(QLatin1Char('|'))), 10000);
    QVERIFY(alice.rooms.filter(QStringLiteral("participants")).constLast().endsWith(QStringLiteral("own-role=3")));
    // Checks the names and their order as well as the role: the maker 101 first, then the guest
    // 102.
    QCOMPARE(alice.rooms.filter(QStringLiteral("participants")).constLast(),
             QStringLiteral("participants %1 101,102 own-role=3").arg(room));

    // The moderator kicks the guest out; the guest is no occupant any more.
    alice.invoke("kickUserFromMUC", room, QStringLiteral("102"));
    QTRY_VERIFY_WITH_TIMEOUT(bob.hasRoomEvent(QStringLiteral("presence %1 102 role=0 presence=5 kicked=1").arg(room)),
                             10000);
    // The moderator is told as well, and waiting for it makes sure that her engine has dropped the
    // guest before the participants are asked for again.
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasRoomEvent(QStringLiteral("presence %1 102 role=0 presence=5 kicked=1").arg(room)),
                             10000);
    // The earlier answer with both names must not be taken for the new one.
    alice.rooms.clear();
    QMetaObject::invokeMethod(alice.chat.get(), "getParticipants", Qt::QueuedConnection, Q_ARG(QString, room));
    QTRY_VERIFY_WITH_TIMEOUT(alice.hasRoomEvent(QStringLiteral("participants %1 101 own-role=3").arg(room)), 10000);

    // Two ad-hoc rooms made at once get names of their own.
    alice.rooms.clear();
    QMetaObject::invokeMethod(alice.chat.get(), "createMUC", Qt::QueuedConnection,
                              Q_ARG(QStringList, QStringList{QStringLiteral("102")}));
    // Posted without waiting for the first room, so the name cannot depend on the first one having
    // been created already.
    QMetaObject::invokeMethod(alice.chat.get(), "createMUC", Qt::QueuedConnection,
                              Q_ARG(QStringList, QStringList{QStringLiteral("102")}));
    QTRY_COMPARE_WITH_TIMEOUT(alice.rooms.filter(QStringLiteral("created ")).size(), 2, 10000);
    const QStringList made = alice.rooms.filter(QStringLiteral("created "));
    QVERIFY2(made.constFirst() != made.constLast(), qPrintable(made.join(QLatin1Char(' '))));
    // An ad-hoc room has no name given by the user; the engine begins it with the maker's
    // extension.
    QVERIFY(made.constFirst().startsWith(QStringLiteral("created 101")));
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestJabberClient::blockAndUnblock()
{
    const QStringList directory{QStringLiteral("101"), QStringLiteral("102")};
    Peer alice(QStringLiteral("101"), QStringLiteral("sip-101"), directory);
    Peer bob(QStringLiteral("102"), QStringLiteral("sip-102"), directory);
    QVERIFY(StartBoth(alice, bob));
    // Bob has to see Alice online first, otherwise her going offline later would not be a change.
    QTRY_VERIFY_WITH_TIMEOUT(bob.hasPresenceStarting(QStringLiteral("101/Tavelo=0:")), 10000);
    // Nobody blocked yet: no list on the server, nothing reported.
    QVERIFY(alice.blockLists.isEmpty());

    // Blocking: the blocked user sees the user go offline, and the user no
    // longer gets the blocked user's messages.
    bob.presences.clear();
    QMetaObject::invokeMethod(alice.chat.get(), "blockUser", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("102")), Q_ARG(bool, true));
    // Alice is still connected at this point; the offline presence is what blocking looks like
    // from Bob's side.
    QTRY_VERIFY_WITH_TIMEOUT(bob.hasPresenceStarting(QStringLiteral("101/Tavelo=5:")), 10000);
    bob.invoke("sendMessage", QStringLiteral("101"), QStringLiteral("blocked?"));

    // The next connection reads the list back from the server and stays hidden.
    alice.chat->Stop();
    QVERIFY(alice.chat->wait(2000));
    QVERIFY(!alice.events.contains(QStringLiteral("message 102 blocked?")));
    // From here on the list holds only what Alice's next run shows to Bob.
    bob.presences.clear();
    alice.start();
    // Exactly one report, holding the full address and not the bare extension.
    QTRY_COMPARE_WITH_TIMEOUT(alice.blockLists, QList<QStringList>{QStringList{QStringLiteral("102@tavelo.test")}},
                              10000);
    QTest::qWait(500);
    QVERIFY2(!bob.hasPresenceStarting(QStringLiteral("101/Tavelo=0:")), qPrintable(bob.presences.join(' ')));

    // Unblocking the only blocked user removes the list and shows the user again.
    QMetaObject::invokeMethod(alice.chat.get(), "blockUser", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("102")), Q_ARG(bool, false));
    QTRY_VERIFY_WITH_TIMEOUT(bob.hasPresenceStarting(QStringLiteral("101/Tavelo=0:")), 10000);
    bob.invoke("sendMessage", QStringLiteral("101"), QStringLiteral("welcome back"));
    QTRY_VERIFY_WITH_TIMEOUT(alice.events.contains(QStringLiteral("message 102 welcome back")), 10000);
    alice.chat->Stop();
    QVERIFY(alice.chat->wait(2000));
    alice.blockLists.clear();
    // Taken as it stands and not assumed, because it depends on how far the runs before have come;
    // the test then waits for one more.
    const int completedBefore = alice.completed;
    alice.start();
    // (The run before may have ended before its wait for the blocked
    // contact's presence, which its probe never got, timed out.)
    QTRY_COMPARE_WITH_TIMEOUT(alice.completed, completedBefore + 1, 10000);
    QTest::qWait(500);
    // The removed list must not come back with the new connection. The pause before this gives a
    // late report time to arrive.
    QVERIFY(alice.blockLists.isEmpty());
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestJabberClient::destroyedWhileRunningStopsFirst()
{
    // Held by pointer so that the test itself decides when the Peer is destroyed, namely while its
    // engine is running.
    auto alice = std::make_unique<Peer>(QStringLiteral("101"), QStringLiteral("sip-101"));
    alice->start();
    QTRY_COMPARE_WITH_TIMEOUT(alice->connected, 1, 10000);
    // Re-initialising a running engine stops and joins it first.
    alice->chat->Initialize(QStringLiteral("103"), QStringLiteral("sip-103"), QStringLiteral("127.0.0.1"), kDomain, {},
                            QStringLiteral("103"), QString());
    // Checked without running the event loop in between, so the old thread must have ended before
    // Initialize() returned.
    QVERIFY(!alice->chat->isRunning());
    QCOMPARE(alice->chat->GetUsername(), QStringLiteral("103"));
    alice->start();
    // The same object with its old connections, now logged in as 103, so the counter goes on to 2.
    QTRY_COMPARE_WITH_TIMEOUT(alice->connected, 2, 10000);
    // Qt aborts the program when a QThread is destroyed while it runs, so coming out of this line
    // alive is the result of the test.
    alice.reset(); // the destructor stops and joins the running thread
}

// The test class is declared in this source file, so the moc output has to be included below,
// after the class.
TAVELO_TEST_MAIN(TestJabberClient)

#include "tst_jabberclient.moc"

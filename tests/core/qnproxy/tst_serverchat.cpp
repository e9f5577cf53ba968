/*
 * Checks how a logged-in PBX session reacts to its chat link: finishing the login, losing and
 * regaining chat, colleagues' presence, waiting callbacks and the block list. init() gives each
 * data row a fresh session whose clock is m_now, and StartLogin() and LogIn() bring it to the
 * point where a test begins. A test then emits a chat signal or calls the server, and reads the
 * fake windows, the recorded announcements or the commands the simulator received. The simulator's
 * replies and some static members outlive a session, so init() and cleanup() put them back.
 */
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/chatthreadhold.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>

// std
#include <memory>

using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

QVariant Field(const char *name, const char *value)
{
    return QVariantMap{{"name", QString::fromLatin1(name)}, {"value", QString::fromLatin1(value)}};
}

} // namespace

/// The session's side of the chat link. The chat thread is the session's
/// own JabberClient with a chat domain, held at the start of each run
/// (ChatThreadHold), so that it connects nowhere and reports nothing until
/// the session stops it; the tests emit its signals as the chat engine would. The
/// session logs in as "alice" (101) against the PBX simulator; the directory
/// holds 102 Bob (Support), 103 Zoë (Sales), 104 Łukasz (Support) and
/// 105 José (Sales and Support).
class TestServerChat final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginWaitsForChat_data();
    void loginWaitsForChat();
    void chatConnectedRestoresPresence_data();
    void chatConnectedRestoresPresence();
    void chatLossAfterLogin_data();
    void chatLossAfterLogin();
    void chatLossIgnoredOnLoginPage();
    void reconnectStopsAfter15Ticks();
    void reconnectTickWhileRunningOnlyCounts();
    void reconnectStopsWhenChatDisabled();

    void presenceChanges_data();
    void presenceChanges();
    void signInNoticeRateLimit();
    void callbacks_data();
    void callbacks();
    void blockListOnlyAddsBlocks();

private:
    /// Connects and waits until the configuration has started the chat thread.
    bool StartLogin();
    /// StartLogin, then the roster completes.
    bool LogIn();
    // A presence of 5 is offline; 0 and 2 are online states. The tests read the outcome straight
    // after the emit, with no event loop in between, so they rely on the server's handler being
    // called directly.
    void SetPresence(const QString &extension, int presence, const QString &status = QString(),
                     const QString &resource = QStringLiteral("Tavelo"))
    {
        emit m_fx->server->jabberClient()->rosterListener()->rosterPresenceChanged(extension, resource, presence,
                                                                                   status);
    }

    PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
    // Built on the chat client that belongs to m_fx's server, so it has to go first. The order of
    // declaration and cleanup() both keep to that.
    std::unique_ptr<testkit::ChatThreadHold> m_hold;
    // The session's present time. The clock lambda set in init() reads this member on each call,
    // so assigning to it moves the time without waiting.
    QDateTime m_now;
};

void TestServerChat::initTestCase()
{
    QVERIFY(m_sim.Start());
}

void TestServerChat::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    // Set afresh for each row, because reconnectStopsWhenChatDisabled() replaces this reply with
    // one that turns chat off, and the simulator is shared by all tests.
    m_sim.SetReply("cmd_quarnex_config", {{"fields", QVariantList{Field("jabberid", "chat.test")}}});
    m_fx = std::make_unique<ServerFixture>();
    m_hold = std::make_unique<testkit::ChatThreadHold>(m_fx->server->jabberClient());
    g_LoginProfile = QStringLiteral("profiles/test");
    m_now = QDateTime::currentDateTime();
    m_fx->server->SetClock([this] { return m_now; });
}

// The hold is released before the fixture destroys the chat client it was built on. The static
// members are cleared because a waiting callback or a tenant code such as "t7" would otherwise
// reach the next row.
void TestServerChat::cleanup()
{
    m_hold.reset();
    m_fx.reset();
    g_LoginProfile.clear();
    User::m_CallbackUsers.clear();
    JabberClient::m_TenantCode.clear();
}

// Returns true only in the state the login tests start from: the chat thread runs, but the login
// is unfinished because the roster is still missing. A session that is already logged in counts as
// a failure too.
bool TestServerChat::StartLogin()
{
    m_sim.ConfigureClient();
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"),
                          QStringLiteral("alice-pw"), QString());
    QElapsedTimer timer;
    timer.start();
    // qWait() runs the event loop, which the exchange with the simulator needs in order to
    // advance. After 20 s the loop gives up and the return value reports the failure.
    while (!m_fx->server->jabberClient()->isRunning() && timer.elapsed() < 20000)
        QTest::qWait(10);
    return m_fx->server->jabberClient()->isRunning() && !m_fx->windows->IsLoggedIn();
}

bool TestServerChat::LogIn()
{
    if (!StartLogin())
        return false;
    emit m_fx->server->jabberClient()->rosterPresenceCompleted();
    return m_fx->windows->IsLoggedIn();
}

// ---------------------------------------------------------------------------
// Login, connection and loss

void TestServerChat::loginWaitsForChat_data()
{
    // Each row ends the wait for chat in one way. A failure finishes the login just as a complete
    // roster does; what differs is the status text, which is the given reason or "Not connected",
    // and whether a retry follows.
    QTest::addColumn<bool>("rosterCompletes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("retrying");
    QTest::newRow("roster complete") << true << "" << false << "" << false;
    QTest::newRow("chat fails with a reason") << false << "Connection refused" << true << "Connection refused" << true;
    QTest::newRow("chat fails without a reason") << false << "" << false << "Not connected" << false;
}

void TestServerChat::loginWaitsForChat()
{
    QFETCH(bool, rosterCompletes);
    QFETCH(QString, error);
    QFETCH(bool, reconnect);
    QFETCH(QString, statusText);
    QFETCH(bool, retrying);

    QVERIFY(StartLogin());
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    if (rosterCompletes)
        emit chat->rosterPresenceCompleted();
    else
        emit chat->disconnected(error, reconnect);
    QVERIFY(m_fx->windows->IsLoggedIn());
    QCOMPARE(m_fx->logText().count(QStringLiteral("Login completed, application is ready.")), 1);
    QCOMPARE(server.IsChatReconnecting(), retrying);
    if (!rosterCompletes) {
        QCOMPARE(m_fx->windows->OwnChatPresence(), 5);
        QCOMPARE(m_fx->windows->OwnChatStatusText(), statusText);
        bool withError = false;
        QVERIFY(server.IsJabberDisconnected(&withError));
        QCOMPARE(withError, !error.isEmpty());
    } else {
        // Starts as true, so the check below passes only if the server writes false through the
        // pointer.
        bool withError = true;
        QVERIFY(!server.IsJabberDisconnected(&withError));
        QVERIFY(!withError);
    }

    // The login finishes once: later chat signals do not finish it again.
    emit chat->rosterPresenceCompleted();
    emit chat->disconnected(QString(), false);
    QCOMPARE(m_fx->logText().count(QStringLiteral("Login completed, application is ready.")), 1);
}

void TestServerChat::chatConnectedRestoresPresence_data()
{
    // The stored setting is compared with the presence the window shows once chat connects. They
    // are equal for 0 and 2, but a stored 9 is shown as 3.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("available") << 0 << 0;
    QTest::newRow("away") << 2 << 2;
    QTest::newRow("do not disturb choice") << 9 << 3;
}

void TestServerChat::chatConnectedRestoresPresence()
{
    QFETCH(int, stored);
    QFETCH(int, shown);

    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    // A loss with an error first, then the connection comes back.
    emit chat->connected();
    emit chat->disconnected(QStringLiteral("Stream error"), true);
    QVERIFY(server.IsChatReconnecting());
    bool withError = false;
    QVERIFY(server.IsJabberDisconnected(&withError));
    QVERIFY(withError);

    SetProfileSettingsValue(QStringLiteral("presence"), stored);
    emit chat->connected();
    QCOMPARE(m_fx->windows->OwnChatPresence(), shown);
    QVERIFY(m_fx->windows->OwnChatStatusText().isEmpty());
    QCOMPARE(m_fx->windows->StatusText(), QStringLiteral("Waiting for Chat server initialization..."));
    QVERIFY(!server.IsChatReconnecting());
    QCOMPARE(server.ChatReconnectAttempts(), 0);
    // The connection alone does not end the disconnected state: the server still reports it while
    // chat initializes. Only the error flag has changed, from true to false.
    QVERIFY(server.IsJabberDisconnected(&withError));
    QVERIFY(!withError);
}

void TestServerChat::chatLossAfterLogin_data()
{
    // A retry needs three things: chat had been connected, the signal asks for it and the stored
    // presence is not 5. Each of the last three rows breaks one of them; a stored 5, for example,
    // prevents the retry although reconnect is true.
    QTest::addColumn<bool>("wasConnected");
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<int>("storedPresence");
    QTest::addColumn<bool>("retrying");
    QTest::newRow("connected, retry asked") << true << true << 0 << true;
    QTest::newRow("connected, no retry asked") << true << false << 0 << false;
    QTest::newRow("offline chosen by the user") << true << true << 5 << false;
    QTest::newRow("never connected") << false << true << 0 << false;
}

void TestServerChat::chatLossAfterLogin()
{
    QFETCH(bool, wasConnected);
    QFETCH(bool, reconnect);
    QFETCH(int, storedPresence);
    QFETCH(bool, retrying);

    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    if (wasConnected)
        emit chat->connected();
    // Puts one colleague online first; otherwise the loop that expects presence 5 for everybody
    // could pass without the loss changing anything.
    SetPresence(QStringLiteral("102"), 0);
    QVERIFY(server.FindUser("102")->IsJabberOnline());
    SetProfileSettingsValue(QStringLiteral("presence"), storedPresence);
    m_fx->announced->Mark();

    emit chat->disconnected(QString(), reconnect);
    QCOMPARE(server.IsChatReconnecting(), retrying);
    QTRY_VERIFY(!chat->isRunning());
    for (const User *user : server.GetUsers())
        QCOMPARE(user->GetJabberPresence(), 5);
    // The lists of people are redrawn with everybody offline.
    QCOMPARE(m_fx->announced->TextsSinceMark("usersChanged"), QStringList{"usersChanged()"});
    QCOMPARE(m_fx->announced->TextsSinceMark("chatLinkChanged"), QStringList{"chatLinkChanged()"});
    QCOMPARE(m_fx->windows->OwnChatPresence(), 5);
    QCOMPARE(m_fx->windows->OwnChatStatusText(), QStringLiteral("Not connected"));
}

void TestServerChat::chatLossIgnoredOnLoginPage()
{
    QVERIFY(LogIn());
    emit m_fx->server->jabberClient()->connected();
    m_fx->windows->ShowLoginView();
    // Counted after the switch to the login page, so a status change made by the switch itself is
    // not taken for one made by the loss.
    const int statusChanges = m_fx->windows->OwnChatStatusCount();
    emit m_fx->server->jabberClient()->disconnected(QStringLiteral("gone"), true);
    QCOMPARE(m_fx->windows->OwnChatStatusCount(), statusChanges);
    QVERIFY(!m_fx->server->IsChatReconnecting());
}

void TestServerChat::reconnectStopsAfter15Ticks()
{
    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    server.SetChatReconnectInterval(10);
    emit chat->connected();
    emit chat->disconnected(QStringLiteral("Connection reset"), true);
    QVERIFY(server.IsChatReconnecting());

    // The stopped thread is started again by the ticks and ends at once.
    QSignalSpy starts(chat, &QThread::started);
    QTRY_VERIFY_WITH_TIMEOUT(!server.IsChatReconnecting(), 10000);
    QCOMPARE(server.ChatReconnectAttempts(), 15);
    QVERIFY(starts.count() >= 1);
    // A range, because a tick that finds the thread still running counts as an attempt without
    // starting it. The number of starts therefore depends on timing.
    QVERIFY(starts.count() <= 15);
    QTest::qWait(50);
    QCOMPARE(server.ChatReconnectAttempts(), 15);
}

void TestServerChat::reconnectTickWhileRunningOnlyCounts()
{
    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    emit chat->connected();
    emit chat->disconnected(QStringLiteral("Connection reset"), true);
    QTRY_VERIFY(!chat->isRunning());

    // The chat thread runs again before the ticks come.
    chat->Initialize(QStringLiteral("101"), QStringLiteral("sip-101"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("chat.test"), {}, QStringLiteral("Alice"), QString());
    QSignalSpy starts(chat, &QThread::started);
    chat->start();
    QTRY_COMPARE(starts.count(), 1);
    // Shortened only now that the thread runs again. Fast ticks before that point could start the
    // thread themselves and spoil the expected count of one start.
    server.SetChatReconnectInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(!server.IsChatReconnecting(), 10000);
    QCOMPARE(server.ChatReconnectAttempts(), 15);
    QCOMPARE(starts.count(), 1);
    QVERIFY(chat->isRunning());
}

void TestServerChat::reconnectStopsWhenChatDisabled()
{
    // Chat off for the standard user's role (6): the login does not wait for it.
    m_sim.SetReply("cmd_quarnex_config", {{"fields", QVariantList{Field("jabberid", "chat.test"),
                                                                  Field("tavelo_disable_chat", "2,6")}}});
    // The class's own LogIn() cannot be used here: it waits for the chat thread to run, and with
    // chat disabled that does not happen.
    QVERIFY(sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows));
    Server &server = *m_fx->server;
    QVERIFY(server.isFeatureDisabled(Server::FeatureChat));
    JabberClient *chat = server.jabberClient();
    QVERIFY(!chat->isRunning());
    server.SetChatReconnectInterval(10);
    emit chat->connected();
    emit chat->disconnected(QStringLiteral("Connection reset"), true);
    QVERIFY(server.IsChatReconnecting());
    QSignalSpy starts(chat, &QThread::started);
    QTRY_VERIFY(!server.IsChatReconnecting());
    QCOMPARE(server.ChatReconnectAttempts(), 0);
    QCOMPARE(starts.count(), 0);
}

// ---------------------------------------------------------------------------
// Presence and sign-in notices

void TestServerChat::presenceChanges_data()
{
    // A notice needs all of these: an offline colleague comes online, at least 15 s have passed
    // since the chat started, notices are on, and the chosen department, if any, contains the
    // person. sidePanel depends only on a known user switching between offline and online, so it
    // is true in several rows without a notice. A notice is written as title, text and display
    // time joined by bars.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("before"); // -1: no earlier presence (offline)
    QTest::addColumn<int>("presence");
    QTest::addColumn<int>("sinceChatStart");
    QTest::addColumn<QString>("department");
    QTest::addColumn<int>("notify");
    QTest::addColumn<bool>("sidePanel");
    QTest::addColumn<QString>("notice"); // empty: none
    QTest::newRow("colleague signs in") << "102" << -1 << 0 << 20 << "" << 1 << true << "Bob Example|Connected|10000";
    QTest::newRow("colleague signs in away") << "102" << -1 << 2 << 20 << "" << 1 << true
                                             << "Bob Example|Connected|10000";
    QTest::newRow("14 s after the chat started") << "102" << -1 << 0 << 14 << "" << 1 << true << "";
    QTest::newRow("15 s after the chat started") << "102" << -1 << 0 << 15 << "" << 1 << true
                                                 << "Bob Example|Connected|10000";
    QTest::newRow("own user") << "101" << -1 << 0 << 20 << "" << 1 << true << "";
    QTest::newRow("online to another online state") << "102" << 2 << 0 << 20 << "" << 1 << false << "";
    QTest::newRow("goes offline") << "102" << 0 << 5 << 20 << "" << 1 << true << "";
    QTest::newRow("member of the chosen department")
        << "104" << -1 << 0 << 20 << "Support" << 1 << true << QString::fromUtf8("Łukasz Nowak|Connected|10000");
    QTest::newRow("not a member of the chosen department") << "103" << -1 << 0 << 20 << "Support" << 1 << true << "";
    QTest::newRow("notices switched off") << "102" << -1 << 0 << 20 << "" << 0 << true << "";
    QTest::newRow("unknown extension") << "999" << -1 << 0 << 20 << "" << 1 << false << "";
}

void TestServerChat::presenceChanges()
{
    QFETCH(QString, extension);
    QFETCH(int, before);
    QFETCH(int, presence);
    QFETCH(int, sinceChatStart);
    QFETCH(QString, department);
    QFETCH(int, notify);
    QFETCH(bool, sidePanel);
    QFETCH(QString, notice);

    QVERIFY(LogIn());
    SetProfileSettingsValue(QStringLiteral("department_selection_2"), department);
    SetSettingsValue(QStringLiteral("notify_sign_in"), notify);
    // This earlier presence may raise a notice of its own, which is why trayBefore is read only
    // after it.
    if (before >= 0)
        SetPresence(extension, before);
    m_now = QDateTime::fromSecsSinceEpoch(qint64(JabberClient::StartTime) + sinceChatStart);
    const QString trayBefore = m_fx->windows->LastTrayMessage();
    m_fx->announced->Mark();

    SetPresence(extension, presence, QStringLiteral("Working"));
    const QString tray = m_fx->windows->LastTrayMessage();
    // The fake window keeps its last message, so an unchanged text stands for no notice. An
    // expected notice must therefore differ from whatever was shown before.
    QCOMPARE(tray == trayBefore ? QString() : tray, notice);

    if (User *user = m_fx->server->FindUser(extension)) {
        QCOMPARE(user->GetJabberPresence(), presence);
        QCOMPARE(m_fx->announced->TextsSinceMark("userChanged"),
                 QStringList{QStringLiteral("userChanged(%1)").arg(extension)});
        // The side panels redraw the whole row only when the user came online or went offline.
        QCOMPARE(m_fx->announced->TextsSinceMark("userAppearanceChanged"),
                 sidePanel ? QStringList{QStringLiteral("userAppearanceChanged(%1)").arg(extension)} : QStringList());
    } else {
        QVERIFY(m_fx->announced->TextsSinceMark().isEmpty());
    }
}

void TestServerChat::signInNoticeRateLimit()
{
    QVERIFY(LogIn());
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(JabberClient::StartTime) + 60);
    // Moves the clock, signs the colleague in and returns the title of the last tray message, the
    // part before the first bar. If the notice is held back, this is still the previous title.
    auto signIn = [this, &start](const char *extension, int msecs) {
        m_now = start.addMSecs(msecs);
        SetPresence(QString::fromLatin1(extension), 0);
        return m_fx->windows->LastTrayMessage().section(QLatin1Char('|'), 0, 0);
    };
    QCOMPARE(signIn("102", 0), QStringLiteral("Bob Example"));
    QCOMPARE(signIn("103", 1000), QString::fromUtf8("Zoë Åkesson"));
    QCOMPARE(signIn("104", 2000), QString::fromUtf8("Łukasz Nowak"));
    // A fourth within 3 s is not shown.
    QCOMPARE(signIn("105", 2500), QString::fromUtf8("Łukasz Nowak"));
    // Once the first notice is more than 3 s old, notices resume.
    SetPresence(QStringLiteral("102"), 5);
    // At 3500 ms the notice from 0 ms is older than 3 s, which leaves those from 1000 and 2000 ms,
    // so a third may be shown. Bob had to go offline first, because only a change from offline to
    // online gives a notice.
    QCOMPARE(signIn("102", 3500), QStringLiteral("Bob Example"));
}

// ---------------------------------------------------------------------------
// Callbacks and the block list

void TestServerChat::callbacks_data()
{
    // Kind 1 waits for the colleague's phone and asks once hint is 0, even with chat offline. Kind
    // 2 waits for chat and asks once the person is online, even with hint 1. Do not disturb,
    // presence 3, holds back both, and a busy own phone stops the check. The column changed names
    // the user whose update triggers it.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("ownHint");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question"); // empty: no question
    QTest::addColumn<bool>("called");

    const QString available = "Bob Example is now available. Do you want to call this person now?";
    const QString loggedIn = "Bob Example has logged in. Do you want to call this person now?";
    QTest::newRow("free again, call") << "102" << 1 << 0 << 5 << "" << 0 << "102" << "Yes" << available << true;
    QTest::newRow("free again, no call") << "102" << 1 << 0 << 5 << "" << 0 << "102" << "No" << available << false;
    QTest::newRow("still on a call") << "102" << 1 << 1 << 0 << "" << 0 << "102" << "Yes" << "" << false;
    QTest::newRow("free but in DND") << "102" << 1 << 0 << 3 << "dnd" << 0 << "102" << "Yes" << "" << false;
    QTest::newRow("online in chat") << "102" << 2 << 1 << 2 << "" << 0 << "102" << "Yes" << loggedIn << true;
    QTest::newRow("online in chat but in DND") << "102" << 2 << 0 << 3 << "DND" << 0 << "102" << "Yes" << "" << false;
    QTest::newRow("offline in chat") << "102" << 2 << 0 << 5 << "" << 0 << "102" << "Yes" << "" << false;
    QTest::newRow("own phone busy") << "102" << 1 << 0 << 0 << "" << 1 << "102" << "Yes" << "" << false;
    QTest::newRow("change of a user not asked for") << "102" << 1 << 0 << 0 << "" << 0 << "103" << "Yes" << ""
                                                    << false;
    QTest::newRow("change of the own user checks the list")
        << "102" << 1 << 0 << 0 << "" << 0 << "101" << "Yes" << available << true;
}

void TestServerChat::callbacks()
{
    QFETCH(QString, extension);
    QFETCH(int, kind);
    QFETCH(int, hint);
    QFETCH(int, presence);
    QFETCH(QString, status);
    QFETCH(int, ownHint);
    QFETCH(QString, changed);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, called);

    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    User *user = server.FindUser(extension);
    server.FindTaveloUser()->SetHint(ownHint);
    user->SetHint(hint);
    user->SetJabberPresence(presence, status, QStringLiteral("Tavelo"));
    // SetCallBack() also has to enter the extension in User::m_CallbackUsers, since the rows
    // without a question expect to find it there at the end.
    user->SetCallBack(static_cast<User::UserCallback>(kind));
    // An extension that left the directory is dropped silently.
    User::m_CallbackUsers.prepend(QStringLiteral("999"));

    const int commandsBefore = m_sim.ReceivedCommands().size();
    MessageBoxDriver driver;
    // A colleague still busy on the phone meets the dial's busy prompt first.
    const bool busy = called && hint != 0;
    // Prepared before the check, because the questions open and are answered inside
    // CheckForCallbacks(). In the row with kind 2 and hint 1 the dial asks a second question, so a
    // second button is needed.
    driver.pressInOrder(busy ? QStringList{answer, QStringLiteral("Call now anyway")} : QStringList{answer});
    server.CheckForCallbacks(server.FindUser(changed));
    QStringList texts = question.isEmpty() ? QStringList() : QStringList{question};
    if (busy)
        texts << QStringLiteral("Bob Example is currently not available.");
    QCOMPARE(driver.texts(), texts);
    // The dial goes to the PBX as a desk-phone call (the default device after login).
    QStringList dialled;
    QElapsedTimer waited;
    waited.start();
    // Where a dial is expected, the loop ends with the first one found, within 5 s. Where none is
    // expected, it watches for the full 200 ms, as an unwanted dial would arrive with a delay.
    do {
        QTest::qWait(20);
        dialled.clear();
        const QVariantList received = m_sim.ReceivedCommands().mid(commandsBefore);
        for (const QVariant &command : received) {
            const QVariantMap request = command.toMap();
            if (request.value(QStringLiteral("action")).toString() == QLatin1String("call")) {
                QCOMPARE(request.value(QStringLiteral("device")).toInt(), 1);
                dialled << request.value(QStringLiteral("number")).toString();
            }
        }
    } while (waited.elapsed() < (called ? 5000 : 200) && (called ? dialled.isEmpty() : true));
    QCOMPARE(dialled, called ? QStringList{extension} : QStringList());
    // Asking uses up the request whatever the answer: after "No" the kind is 0 as well and the
    // extension leaves the list. Without a question the request stays for a later change.
    QCOMPARE(int(user->GetCallBack()), question.isEmpty() ? kind : 0);
    QCOMPARE(User::m_CallbackUsers.contains(extension), question.isEmpty());
    // The unknown 999 shows whether the list was walked. It goes when the changed user is the one
    // waited for or the own user, but stays while the own phone is busy, because the check then
    // leaves the list alone.
    const bool walked = changed == extension || changed == QLatin1String("101");
    QCOMPARE(User::m_CallbackUsers.contains(QStringLiteral("999")), !walked || ownHint != 0);
}

void TestServerChat::blockListOnlyAddsBlocks()
{
    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    JabberClient::m_TenantCode = QStringLiteral("t7");
    m_fx->announced->Mark();

    // Four spellings at once: a tenant prefix in capitals, a prefix with a resource after the
    // slash, an extension outside the directory and a bare extension. One usersChanged() covers
    // the whole list instead of one per entry.
    server.jabberPrivacyListReceived({"T7102@chat.test", "t7103@chat.test/Tavelo", "999@chat.test", "104"});
    QVERIFY(server.FindUser("102")->IsBlocked());
    QVERIFY(server.FindUser("103")->IsBlocked());
    QVERIFY(server.FindUser("104")->IsBlocked());
    QVERIFY(!server.FindUser("105")->IsBlocked());
    QCOMPARE(m_fx->announced->TextsSinceMark(), QStringList{"usersChanged()"});

    // 102 is missing from this second list and still stays blocked: a received list adds blocks
    // and lifts none.
    server.jabberPrivacyListReceived({"t7105@chat.test"});
    QVERIFY(server.FindUser("102")->IsBlocked());
    QVERIFY(server.FindUser("105")->IsBlocked());
}

// The moc output has to be included below because the Q_OBJECT class is declared in this source
// file and not in a header.
TAVELO_TEST_MAIN(TestServerChat)
#include "tst_serverchat.moc"

/*
 * Sends the PBX session status, directory, user and call events and checks what it stores, logs,
 * announces and shows. Events take one of two roads: Push() sends them through the simulator after
 * a login, when the own extension 101 is known, while Feed() hands them to a session without a
 * link, prepared by LoadDirectory() or by treating the link as connected. Many tests mark the
 * signal recorder just before the event and compare what was announced since then. The edition,
 * the simulator's account and the global call handler outlive a session, so cleanup() resets them.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/desktop/keyinjection.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/fakecallmodelwindows.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>

// std
#include <memory>

using sessionfeed::Event;
using sessionfeed::Feed;
using sessionfeed::Reply;
using sessionfeed::UserEntry;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

// Matches the part anywhere in the text, so a searched piece must be long enough to be distinct:
// "Total: 1" is also found in "Total: 12".
int CountOf(const QString &text, const QString &part)
{
    return text.count(part);
}

// One entry of a user's number list. The number is the key and the label the value, which is why
// mobileNumbersChanged() reads the number back with firstKey().
QVariantMap MobileList(const QString &number, const QString &label = QStringLiteral("Mobile"))
{
    return QVariantMap{{number, label}};
}

} // namespace

/// Status, directory and other PBX events. Events that need the own account
/// come from the PBX simulator after a login as "alice" (extension 101; 102
/// Bob, 103 Zoë with DND on, 104 busy, 105 ringing); the others are fed to
/// the line dispatch of a session whose directory was loaded without a link.
class TestServerEvents final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void asyncRequestsTracked();
    void asyncRequestTableBounded_data();
    void asyncRequestTableBounded();
    void asyncAddToConferenceStatus_data();
    void asyncAddToConferenceStatus();
    void asyncFailureShown_data();
    void asyncFailureShown();
    void reloadReplacesPendingDelay();

    void extensionHint_data();
    void extensionHint();
    void extensionHintRunsCallbackCheck();
    void voicemailAndFaxForOwnExtension_data();
    void voicemailAndFaxForOwnExtension();
    void otherClientsOfTheAccount();
    void avatarChanged_data();
    void avatarChanged();
    void avatarReset_data();
    void avatarReset();
    void mobileNumbersChanged_data();
    void mobileNumbersChanged();
    void userEvents_data();
    void userEvents();
    void phoneDnd_data();
    void phoneDnd();
    void parkedCalls_data();
    void parkedCalls();
    void callerIdBlocking_data();
    void callerIdBlocking();
    void remoteDtmf_data();
    void remoteDtmf();
    void remoteDtmfKeyTable_data();
    void remoteDtmfKeyTable();

private:
    bool LogIn() { return sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows); }
    // Sends the event over the simulator's link, so LogIn() must have succeeded first. The tests
    // read the outcome as soon as this returns true.
    bool Push(const QVariantMap &event) { return sessionfeed::Push(m_sim, *m_fx->server, event); }
    /// A directory of five users loaded without a link (no own extension).
    void LoadDirectory();
    QString generalLog() const { return m_fx->log->Entries(DiagnosticLog::ChannelGeneral).join(QString()); }
    /// What the session announced since the last mark, one signal's emissions.
    QStringList Announced(const char *name) const { return m_fx->announced->TextsSinceMark(QLatin1String(name)); }

    PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
    std::unique_ptr<CallEventHandler> m_callEvents;
    // m_callEvents holds a pointer to this object, so it must live longer; cleanup() drops
    // m_callEvents after each row. As a member it also keeps its notices between rows until init()
    // clears them.
    testkit::RecordingCallNotifier m_notifier;
};

void TestServerEvents::initTestCase()
{
    // One simulator serves the whole run, so what a test changes in it, such as the account's
    // tenant, stays until cleanup() puts it back.
    QVERIFY(m_sim.Start());
    // Remote DTMF must never type into a real desktop from a test.
    qunsetenv("DISPLAY");
}

void TestServerEvents::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_fx = std::make_unique<ServerFixture>();
    g_LoginProfile = QStringLiteral("profiles/test");
    // The chat thread is not started: the login finishes with the configuration.
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    m_callEvents = std::make_unique<CallEventHandler>();
    m_notifier.notices.clear();
    m_callEvents->SetNotifier(&m_notifier);
}

// The handler goes before the fixture, and its global pointer is cleared by hand so that the next
// row does not find a deleted object. Edition and tenant are reset because phoneDnd() and
// userEvents() change them.
void TestServerEvents::cleanup()
{
    m_callEvents.reset();
    g_CallEventHandler = nullptr;
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
    m_sim.SetAccount(QStringLiteral("alice@example.com"), {{"tenant", ""}});
}

// Feeds one extensions reply straight to the server, without simulator traffic. The names differ
// from those of the simulator's directory: here 104 is Dan, the name that
// extensionHintRunsCallbackCheck() expects in its question.
void TestServerEvents::LoadDirectory()
{
    const QVariantList users{UserEntry("101", "Ana"), UserEntry("102", "Ben"), UserEntry("103", "Cleo"),
                             UserEntry("104", "Dan"), UserEntry("105", "Eva")};
    sessionfeed::LoadConfiguration(*m_fx->server, {Reply("extensions", {{"extensions", users}})});
    QCOMPARE(m_fx->server->GetUsers().size(), 5);
}

// ---------------------------------------------------------------------------
// Asynchronous requests and reload

void TestServerEvents::asyncRequestsTracked()
{
    // Follows two requests through their states, where 1 is started, 2 a later status of a running
    // request and 4 finished. Treating the link as connected takes the place of a login.
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    // A fixed clock makes the recorded completion time exact: 1700000123 must come back as
    // completed_timestamp.
    const QDateTime finishedAt = QDateTime::fromSecsSinceEpoch(1700000123);
    server.SetClock([finishedAt] { return finishedAt; });

    Feed(server, Event("event_async_req_status", {{"id", "r1"}, {"state", 1}}));
    QCOMPARE(CountOf(generalLog(), "Async req started. Total: 1"), 1);
    // A second status for a known id updates the entry in place. It is not logged as a new start,
    // so the start of r2 below reports a total of 2 and not 3.
    Feed(server, Event("event_async_req_status", {{"id", "r1"}, {"state", 2}}));
    QCOMPARE(CountOf(generalLog(), "Async req started."), 1);
    QCOMPARE(server.GetAsyncRequests().value("r1").value("state").toInt(), 2);
    QVERIFY(!server.IsAsyncCleanupRunning());

    Feed(server, Event("event_async_req_status", {{"id", "r2"}, {"state", 1}}));
    QCOMPARE(CountOf(generalLog(), "Async req started. Total: 2"), 1);

    Feed(server, Event("event_async_req_status", {{"id", "r1"}, {"state", 4}, {"number", "555"}}));
    QCOMPARE(CountOf(generalLog(), "Async req completed. Schedulling for cleanup."), 1);
    // The final status is stored with its state, number and completion time, and the entry stays
    // in the table. Removing it is left to the clean-up timer, which starts with the first
    // finished request and not before.
    const QVariantMap finished = server.GetAsyncRequests().value("r1");
    QCOMPARE(finished.value("state").toInt(), 4);
    QCOMPARE(finished.value("number").toString(), QStringLiteral("555"));
    QCOMPARE(finished.value("completed_timestamp").toUInt(), 1700000123u);
    QVERIFY(!server.GetAsyncRequests().value("r2").contains("completed_timestamp"));
    QVERIFY(server.IsAsyncCleanupRunning());
    // A finished request is no failure: nothing is shown.
    QVERIFY(m_fx->windows->LastTrayMessage().isEmpty());
}

void TestServerEvents::asyncRequestTableBounded_data()
{
    // The value 0 leaves the server's own limit in place, which the test then takes to be 1000.
    QTest::addColumn<int>("limit");
    QTest::newRow("limit 3") << 3;
    QTest::newRow("default limit") << 0;
}

void TestServerEvents::asyncRequestTableBounded()
{
    QFETCH(int, limit);
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    if (limit > 0)
        server.SetAsyncRequestLimit(limit);
    else
        limit = 1000;
    auto status = [&server](const QString &id, int state) {
        Feed(server, Event("event_async_req_status", {{"id", id}, {"state", state}}));
    };

    for (int i = 0; i < limit; ++i)
        status(QStringLiteral("r%1").arg(i), 1);
    QCOMPARE(server.GetAsyncRequests().size(), limit);
    QCOMPARE(CountOf(generalLog(), "dropped"), 0);
    // A new status keeps a request; the request silent for the longest time leaves first.
    status("r0", 2);
    // With limit 3 the order by last status is now r1, r2, r0, since r0 has just been heard from.
    // new-1 pushes out r1 and new-2 pushes out r2, which leaves r0, new-1 and new-2.
    status("new-1", 1);
    status("new-2", 4);
    QCOMPARE(server.GetAsyncRequests().size(), limit);
    QVERIFY(server.GetAsyncRequests().contains("r0"));
    QVERIFY(server.GetAsyncRequests().contains("new-1"));
    QVERIFY(server.GetAsyncRequests().contains("new-2"));
    QVERIFY(!server.GetAsyncRequests().contains("r1"));
    QVERIFY(!server.GetAsyncRequests().contains("r2"));
    const QString log = generalLog();
    QCOMPARE(CountOf(log, QStringLiteral("Async req dropped, the table is full: r1. Total: %1").arg(limit)), 1);
    QCOMPARE(CountOf(log, QStringLiteral("Async req dropped, the table is full: r2. Total: %1").arg(limit)), 1);
    QCOMPARE(CountOf(log, "Async req dropped"), 2);

    // The finished one still leaves through the clean-up, and the table stays usable.
    QVERIFY(server.IsAsyncCleanupRunning());
    // Moves the clock 120 s ahead instead of waiting, so the finished new-2 is old enough to be
    // removed. The slot is then called by name in place of the timer.
    server.SetClock([] { return QDateTime::currentDateTime().addSecs(120); });
    QVERIFY(QMetaObject::invokeMethod(&server, "onAsyncReqCleanupTimer"));
    QVERIFY(!server.GetAsyncRequests().contains("new-2"));
    QCOMPARE(server.GetAsyncRequests().size(), limit - 1);
    status("new-3", 1);
    QCOMPARE(server.GetAsyncRequests().size(), limit);
    QCOMPARE(CountOf(generalLog(), "Async req dropped"), 2);
}

void TestServerEvents::asyncAddToConferenceStatus_data()
{
    // Type 1 is an add-to-conference request. Its status is signalled for states 2, 4 and 5 alike,
    // a failure included; a request of type 0 gives no signal.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("add to conference, running") << 1 << 2 << true;
    QTest::newRow("add to conference, done") << 1 << 4 << true;
    QTest::newRow("add to conference, failed") << 1 << 5 << true;
    QTest::newRow("other request kind") << 0 << 2 << false;
}

void TestServerEvents::asyncAddToConferenceStatus()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(bool, emitted);

    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    QSignalSpy spy(&server, &Server::addToConfStatusChange);
    const QVariantMap event = Event("event_async_req_status", {{"id", "r9"}, {"state", state}, {"async_req_type", type}});
    Feed(server, event);
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(spy.at(0).at(0).toMap().value("id").toString(), QStringLiteral("r9"));
}

void TestServerEvents::asyncFailureShown_data()
{
    // The title takes its number from the event's number field; when that is empty, the brackets
    // are left out too.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("title");
    QTest::newRow("without number") << "" << "Call failed";
    QTest::newRow("with number") << "5550199" << "Call failed (5550199)";
}

void TestServerEvents::asyncFailureShown()
{
    QFETCH(QString, number);
    QFETCH(QString, title);

    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    // State 5 is a failure. Of the two numbers in the event, number goes into the title, while
    // callRequestFailed carries number_dialed from user_data, here 0015550199.
    Feed(server, Event("event_async_req_status",
                       {{"id", "r3"},
                        {"state", 5},
                        {"state_text", "limit_exceeded"},
                        {"number", number},
                        {"user_data", QVariantMap{{"number_dialed", "0015550199"}}}}));
    // Only the start with the title and the 5000 at the end are compared; the text between them is
    // left open.
    const QString shown = m_fx->windows->LastTrayMessage();
    QVERIFY2(shown.startsWith(title + QLatin1Char('|')), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("|5000")), qPrintable(shown));
    QCOMPARE(m_fx->announced->Texts("callRequestFailed"), QStringList{"callRequestFailed(0015550199)"});
}

void TestServerEvents::reloadReplacesPendingDelay()
{
    LoadDirectory();
    Server &server = *m_fx->server;
    // Scales the delay: each of its seconds lasts 5 ms, so the longest, 59 seconds, is over after
    // 295 ms.
    server.SetReloadSecondLength(5);
    const QString requested = QStringLiteral("Requesting PBX configuration after reload.");

    // The second event takes the place of the delay started by the first. Both activations are
    // logged, but a single configuration request may follow.
    Feed(server, Event("reload"));
    Feed(server, Event("reload"));
    QCOMPARE(CountOf(generalLog(), "Activating reload in "), 2);
    const QRegularExpression delay(QStringLiteral("Activating reload in (\\d+) seconds\\."));
    auto match = delay.globalMatch(generalLog());
    while (match.hasNext()) {
        // The length of the delay is not fixed, so each logged value is checked against the range
        // 0 to 59 and not against one number.
        const int seconds = match.next().captured(1).toInt();
        QVERIFY(seconds >= 0 && seconds <= 59);
    }
    // At most 59 x 5 ms: one reload for both events.
    QTRY_COMPARE_WITH_TIMEOUT(CountOf(generalLog(), requested), 1, 2000);
    // 400 ms is longer than the greatest scaled delay of 295 ms, so a first delay that had not
    // been replaced would have fired by now and raised the count to 2.
    QTest::qWait(400);
    QCOMPARE(CountOf(generalLog(), requested), 1);
}

// ---------------------------------------------------------------------------
// Extension states

void TestServerEvents::extensionHint_data()
{
    // registrationRefreshes counts the phone's registration signals. One comes when the own
    // extension goes into or out of hint 4, unavailable: 4 to 0 and 0 to 4 give one each, while 0
    // to 1 gives none. Hints of other extensions give none either.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("before"); // -2: no earlier event
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("registrationRefreshes");
    QTest::newRow("own extension: unavailable to idle") << "101" << 4 << 0 << 1;
    QTest::newRow("own extension: idle to in use") << "101" << -2 << 1 << 0;
    QTest::newRow("own extension: idle to unavailable") << "101" << -2 << 4 << 1;
    QTest::newRow("colleague: unavailable to idle") << "103" << -2 << 0 << 0;
    QTest::newRow("unknown extension") << "999" << -2 << 0 << 0;
}

void TestServerEvents::extensionHint()
{
    QFETCH(QString, extension);
    QFETCH(int, before);
    QFETCH(int, hint);
    QFETCH(int, registrationRefreshes);

    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    if (before != -2)
        QVERIFY(Push(Event("extension_hint", {{"extension", extension}, {"hint", before}})));
    // Created after the earlier hint was pushed, so that only a refresh caused by the tested hint
    // is counted.
    QSignalSpy statusRefreshes(m_fx->phone.get(), &Phone::registrationStatusChanged);
    m_fx->announced->Mark();

    QVERIFY(Push(Event("extension_hint", {{"extension", extension}, {"hint", hint}})));
    QCOMPARE(statusRefreshes.count(), registrationRefreshes);
    if (User *user = server.FindUser(extension)) {
        QCOMPARE(user->GetHint(), hint);
        // Without a name, TextsSinceMark() covers all recorded signals, so this also shows that
        // nothing besides userChanged was announced.
        QCOMPARE(m_fx->announced->TextsSinceMark(), QStringList{QStringLiteral("userChanged(%1)").arg(extension)});
    } else {
        QVERIFY(m_fx->announced->TextsSinceMark().isEmpty());
    }
}

void TestServerEvents::extensionHintRunsCallbackCheck()
{
    LoadDirectory();
    Server &server = *m_fx->server;
    // Busy first, so that the 0 fed below is a change from busy to free, which is when a waiting
    // callback gets its question.
    Feed(server, Event("extension_hint", {{"extension", "104"}, {"hint", 1}}));
    server.FindUser("104")->SetCallBack(User::CallbackWhenAvailable);

    // Nothing is dialled: a dial would meet the phone-not-configured prompt.
    MessageBoxDriver driver;
    driver.pressInOrder({QStringLiteral("No"), QStringLiteral("Cancel")});
    Feed(server, Event("extension_hint", {{"extension", "104"}, {"hint", 0}}));
    QTest::qWait(100);
    QCOMPARE(driver.texts(), QStringList{"Dan is now available. Do you want to call this person now?"});
    // The question uses up the request, even though it was answered with "No".
    QCOMPARE(int(server.FindUser("104")->GetCallBack()), 0);
}

// ---------------------------------------------------------------------------
// Voicemail, fax and other clients

void TestServerEvents::voicemailAndFaxForOwnExtension_data()
{
    // The own extension is 101, so events for 102 must leave the count, the tray and the
    // announcements untouched. Of the voicemail totals, new 4 and old 2, only the new ones make up
    // the count shown. The fax row expects the notification before faxReceived(), as the list is
    // compared in order.
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<int>("voicemails");
    QTest::addColumn<QString>("tray");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("voicemail for us") << Event("event_voicemail_message_waiting", {{"ext", "101"}, {"new", 4}, {"old", 2}})
                                      << 4 << "" << QStringList{"voicemailCountChanged(4,2,true)"};
    QTest::newRow("voicemail for another extension")
        << Event("event_voicemail_message_waiting", {{"ext", "102"}, {"new", 4}, {"old", 2}}) << 0 << ""
        << QStringList();
    QTest::newRow("fax for us") << Event("event_fax_received", {{"extension", "101"}, {"callerid", "5550123"}}) << 0
                                << "Fax received|You received fax from 5550123|10000"
                                << QStringList{"notificationRequested(Fax received,You received fax from 5550123,,10000,"
                                               "QSystemTrayIcon::MessageIcon)",
                                               "faxReceived()"};
    QTest::newRow("fax for another extension")
        << Event("event_fax_received", {{"extension", "102"}, {"callerid", "5550123"}}) << 0 << "" << QStringList();
}

void TestServerEvents::voicemailAndFaxForOwnExtension()
{
    QFETCH(QVariantMap, event);
    QFETCH(int, voicemails);
    QFETCH(QString, tray);
    QFETCH(QStringList, announced);

    QVERIFY(LogIn());
    // The login may already have left a tray message, so only a text that differs from this one
    // counts as shown by the event.
    const QString trayBefore = m_fx->windows->LastTrayMessage();
    m_fx->announced->Mark();
    QVERIFY(Push(event));
    QCOMPARE(m_fx->windows->VoicemailCount(), voicemails);
    const QString shown = m_fx->windows->LastTrayMessage();
    QCOMPARE(shown == trayBefore ? QString() : shown, tray);
    QCOMPARE(m_fx->announced->TextsSinceMark(), announced);
}

void TestServerEvents::otherClientsOfTheAccount()
{
    LoadDirectory();
    Server &server = *m_fx->server;
    auto connected = [](const QString &uuid, const QString &type, const QString &name) {
        return Event("event_client_connected", {{"client_type", type},
                                                {"username", "101"},
                                                {"agent", "Tavelo/5.3.7"},
                                                {"client_uuid", uuid},
                                                {"client_name", name},
                                                {"client_build_number", "207"}});
    };
    // Loading the directory may already have listed clients, so the counts below are relative to
    // this number.
    const int loaded = server.GetQNProxyClients().size();

    Feed(server, connected("u1", "tavelo2", "Laptop"));
    // Use this pointer only until the next event: a connect with the same uuid replaces the
    // record, which is why it is looked up again each time below.
    QNProxyClient *client = server.FindQNProxyClient("u1");
    QVERIFY(client);
    QCOMPARE(client->GetUsername(), QStringLiteral("101"));
    QCOMPARE(client->GetAgent(), QStringLiteral("Tavelo/5.3.7"));
    QCOMPARE(client->GetName(), QStringLiteral("Laptop"));
    QCOMPARE(client->GetType(), QStringLiteral("tavelo2"));
    QCOMPARE(client->GetBuildNumber(), QStringLiteral("207"));

    // The same uuid again replaces the record.
    Feed(server, connected("u1", "tavelo2", "Desktop"));
    QCOMPARE(server.GetQNProxyClients().size(), loaded + 1);
    QCOMPARE(server.FindQNProxyClient("u1")->GetName(), QStringLiteral("Desktop"));

    // Helpers are not listed.
    Feed(server, connected("u2", "helper", "Helper"));
    QVERIFY(!server.FindQNProxyClient("u2"));

    Feed(server, Event("event_client_disconnected", {{"client_uuid", "u9"}}));
    QCOMPARE(server.GetQNProxyClients().size(), loaded + 1);
    Feed(server, Event("event_client_disconnected", {{"client_uuid", "u1"}}));
    QVERIFY(!server.FindQNProxyClient("u1"));
    QCOMPARE(server.GetQNProxyClients().size(), loaded);
}

// ---------------------------------------------------------------------------
// Avatars and mobile numbers

void TestServerEvents::avatarChanged_data()
{
    // The hash is the file name up to the first dot, so ab.c.png gives ab. A colleague's avatar is
    // fetched again even if the hash is unchanged, while for the own entry h1.jpg after h1.png is
    // skipped, as both give h1. A name without a dot gives no hash and no download.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("downloads");
    QTest::addColumn<QString>("hash");
    QTest::newRow("colleague: hash before the first dot") << "103" << QStringList{"ab.c.png"} << QStringList{"103"}
                                                          << "ab";
    QTest::newRow("colleague: same hash downloads again")
        << "103" << QStringList{"abc.png", "abc.png"} << QStringList{"103", "103"} << "abc";
    QTest::newRow("name without a dot changes nothing") << "103" << QStringList{"abcdef"} << QStringList() << "";
    QTest::newRow("own entry: same hash is skipped")
        << "101" << QStringList{"h1.png", "h1.jpg"} << QStringList{"101"} << "h1";
    QTest::newRow("own entry: new hash") << "101" << QStringList{"h1.png", "h2.png"} << QStringList{"101", "101"}
                                         << "h2";
    QTest::newRow("unknown user") << "999" << QStringList{"abc.png"} << QStringList() << "";
}

void TestServerEvents::avatarChanged()
{
    QFETCH(QString, from);
    QFETCH(QStringList, files);
    QFETCH(QStringList, downloads);
    QFETCH(QString, hash);

    QVERIFY(LogIn());
    QSignalSpy reset(m_fx->server.get(), &Server::setDefaultAvatar);
    m_fx->announced->Mark();
    for (const QString &file : files)
        QVERIFY(Push(Event("event_avatar_changed", {{"from", from}, {"file_name", file}})));
    QStringList asked;
    for (const QString &extension : downloads)
        asked << QStringLiteral("avatarChanged(%1)").arg(extension);
    QCOMPARE(Announced("avatarChanged"), asked);
    if (User *user = m_fx->server->FindUser(from))
        QCOMPARE(user->GetAvatarHash(), hash);
    // None of these names is empty, so no row may fall back to the default avatar, not even the
    // one without a dot.
    QCOMPARE(reset.count(), 0);
}

void TestServerEvents::avatarReset_data()
{
    // An empty file name resets the avatar. A colleague's reset is logged and redrawn only while
    // logged in. The own entry sends setDefaultAvatar instead of a redraw, on the login page too,
    // but only if there was an avatar to remove.
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("hadAvatar");
    QTest::addColumn<bool>("loginPage");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<bool>("viewsRefreshed");
    QTest::addColumn<int>("defaultAvatarSignals");
    QTest::newRow("colleague while logged in") << "103" << true << false << true << true << 0;
    QTest::newRow("own entry while logged in") << "101" << true << false << true << false << 1;
    QTest::newRow("own entry without avatar") << "101" << false << false << false << false << 0;
    QTest::newRow("colleague on the login page") << "103" << true << true << false << false << 0;
    QTest::newRow("own entry on the login page") << "101" << true << true << false << false << 1;
}

void TestServerEvents::avatarReset()
{
    QFETCH(QString, from);
    QFETCH(bool, hadAvatar);
    QFETCH(bool, loginPage);
    QFETCH(bool, logged);
    QFETCH(bool, viewsRefreshed);
    QFETCH(int, defaultAvatarSignals);

    QVERIFY(LogIn());
    if (hadAvatar)
        QVERIFY(Push(Event("event_avatar_changed", {{"from", from}, {"file_name", "old.png"}})));
    // The page is switched after the first push. The link stays up, so the reset below still
    // reaches the session.
    if (loginPage)
        m_fx->windows->ShowLoginView();
    QSignalSpy reset(m_fx->server.get(), &Server::setDefaultAvatar);
    m_fx->announced->Mark();

    QVERIFY(Push(Event("event_avatar_changed", {{"from", from}, {"file_name", ""}})));
    // Holds for all rows: on the login page the log line and the redraw are left out, but the
    // stored hash is cleared all the same.
    QVERIFY(m_fx->server->FindUser(from)->GetAvatarHash().isEmpty());
    QCOMPARE(generalLog().contains(QStringLiteral("Reset to default avatar for ext %1").arg(from)), logged);
    // A colleague's rows are redrawn; the own header follows setDefaultAvatar.
    QCOMPARE(Announced("userChanged"),
             viewsRefreshed ? QStringList{QStringLiteral("userChanged(%1)").arg(from)} : QStringList());
    QCOMPARE(Announced("userAppearanceChanged"),
             viewsRefreshed ? QStringList{QStringLiteral("userAppearanceChanged(%1)").arg(from)} : QStringList());
    QVERIFY(Announced("avatarChanged").isEmpty());
    QCOMPARE(reset.count(), defaultAvatarSignals);
}

void TestServerEvents::mobileNumbersChanged_data()
{
    // Must be the number that the own user already has after the login. The first row depends on
    // it, as it expects no refresh when the same list arrives.
    const QVariantMap own = MobileList("+385 91 555 0101");
    const QVariantMap work = MobileList("+1 (555) 010-0100", "Work");
    const QVariantMap zoe = MobileList("+44 7700 900103");
    const QVariantMap zoeNew = MobileList("+44 7700 900999");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QVariantList>("pushes");
    QTest::addColumn<QVariantList>("numbers");
    QTest::addColumn<int>("phoneModes");
    QTest::addColumn<QString>("goneNumber");
    QTest::newRow("own: the same numbers") << "101" << QVariantList{QVariantList{own}} << QVariantList{own} << 0
                                           << "";
    QTest::newRow("own: one more number")
        << "101" << QVariantList{QVariantList{own, work}} << QVariantList{own, work} << 1 << "";
    // Two pushes give two refreshes: the first adds the work number, the second only swaps the
    // order. The lists are compared in order, so a swap counts as a change.
    QTest::newRow("own: same numbers in another order")
        << "101" << QVariantList{QVariantList{own, work}, QVariantList{work, own}} << QVariantList{work, own} << 2
        << "";
    // A colleague's change leaves the own phone devices alone, hence 0. The old number must no
    // longer find Zoë, so the lookup has to forget it and not just learn the new one.
    QTest::newRow("colleague: number replaced") << "103" << QVariantList{QVariantList{zoeNew}} << QVariantList{zoeNew}
                                                << 0 << "+44 7700 900103";
}

void TestServerEvents::mobileNumbersChanged()
{
    QFETCH(QString, from);
    QFETCH(QVariantList, pushes);
    QFETCH(QVariantList, numbers);
    QFETCH(int, phoneModes);
    QFETCH(QString, goneNumber);

    QVERIFY(LogIn());
    Server &server = *m_fx->server;
    QSignalSpy phoneModes_(m_fx->phone.get(), &Phone::phoneDevicesChanged);
    for (const QVariant &phones : pushes)
        QVERIFY(Push(Event("event_mobile_phones_changed", {{"from", from}, {"phones", phones}})));
    QCOMPARE(server.FindUser(from)->GetMobileNumbers(), numbers);
    QCOMPARE(phoneModes_.count(), phoneModes);
    for (const QVariant &entry : numbers) {
        // Each stored number must lead back to its owner. It is passed as written, with spaces,
        // brackets and dashes, so the lookup has to accept that form.
        const User *found = server.findUserByPhoneNumber(entry.toMap().firstKey());
        QVERIFY(found);
        QCOMPARE(found->GetExtension(), from);
    }
    if (!goneNumber.isEmpty())
        QVERIFY(!server.findUserByPhoneNumber(goneNumber));

    // Unknown senders change nothing.
    QVERIFY(Push(Event("event_mobile_phones_changed",
                       {{"from", "999"}, {"phones", QVariantList{MobileList("+385 91 000 0999")}}})));
    QVERIFY(!server.findUserByPhoneNumber(QStringLiteral("+385910000999")));
    QCOMPARE(phoneModes_.count(), phoneModes);
}

// ---------------------------------------------------------------------------
// User events

void TestServerEvents::userEvents_data()
{
    const QByteArray card = QStringLiteral("BEGIN:VCARD\r\nFN:Zoë Åkesson\r\nEND:VCARD").toUtf8();
    // The payload is the Base64 form of the UTF-8 card, a NUL and eight more letters. The length 9
    // is given because the added string begins with the NUL and would otherwise count as empty.
    // The session ends the card at the NUL, so the rows expect the card alone.
    const QString cardData = QString::fromLatin1((card + QByteArray("\0trailing", 9)).toBase64());
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<QString>("vcardFrom"); // empty: no card
    QTest::addColumn<QString>("vcardText");
    QTest::addColumn<QString>("nudgeFrom"); // empty: no nudge
    QTest::addColumn<bool>("loggedOut");

    auto userEvent = [](const char *kind, const char *to, const QString &from, const QString &data) {
        return Event("user_event",
                     {{"user_event", QString::fromLatin1(kind)}, {"to", QString::fromLatin1(to)}, {"from", from},
                      {"data", data}});
    };
    QTest::newRow("contact card") << "" << userEvent("ue_vcard", "101", "102", cardData) << "102"
                                  << QString::fromUtf8(card) << "" << false;
    // With tenant t7 the sender T7102 is reported as 102: the prefix is removed although its case
    // differs.
    QTest::newRow("contact card, sender with tenant code") << "t7" << userEvent("ue_vcard", "101", "T7102", cardData)
                                                           << "102" << QString::fromUtf8(card) << "" << false;
    QTest::newRow("contact card for another extension")
        << "" << userEvent("ue_vcard", "102", "103", cardData) << "" << "" << "" << false;
    QTest::newRow("nudge") << "" << userEvent("ue_nudge", "101", "103", "") << "" << "" << "103" << false;
    QTest::newRow("nudge for another extension") << "" << userEvent("ue_nudge", "104", "103", "") << "" << "" << ""
                                                 << false;
    // A log-out is obeyed when three things match: it is addressed to the own extension, its data
    // names the client type tavelo2, and the sender without the own tenant prefix is the own
    // extension. With tenant t7, t7101 passes, while t8101 is refused because t8 is not the own
    // prefix.
    QTest::newRow("log-out from another client of the account")
        << "" << userEvent("ue_logout_tavelo_dev_req", "101", "101", "tavelo2") << "" << "" << "" << true;
    QTest::newRow("log-out from the account with tenant code")
        << "t7" << userEvent("ue_logout_tavelo_dev_req", "101", "t7101", "tavelo2") << "" << "" << "" << true;
    QTest::newRow("log-out from another extension is refused")
        << "" << userEvent("ue_logout_tavelo_dev_req", "101", "102", "tavelo2") << "" << "" << "" << false;
    QTest::newRow("log-out from another tenant's extension is refused")
        << "t7" << userEvent("ue_logout_tavelo_dev_req", "101", "t8101", "tavelo2") << "" << "" << "" << false;
    QTest::newRow("log-out for another client type") << "" << userEvent("ue_logout_tavelo_dev_req", "101", "101", "tavelo1")
                                                     << "" << "" << "" << false;
    QTest::newRow("log-out for another extension") << "" << userEvent("ue_logout_tavelo_dev_req", "102", "102", "tavelo2")
                                                   << "" << "" << "" << false;
    QTest::newRow("unknown kind") << "" << userEvent("ue_other", "101", "101", "tavelo2") << "" << "" << "" << false;
}

void TestServerEvents::userEvents()
{
    QFETCH(QString, tenant);
    QFETCH(QVariantMap, event);
    QFETCH(QString, vcardFrom);
    QFETCH(QString, vcardText);
    QFETCH(QString, nudgeFrom);
    QFETCH(bool, loggedOut);

    // The tenant belongs to the account and reaches the session with the login, so it must be set
    // before LogIn().
    m_sim.SetAccount(QStringLiteral("alice@example.com"), {{"tenant", tenant}});
    QVERIFY(LogIn());
    QCOMPARE(m_fx->server->GetTenantCode(), tenant);
    QSignalSpy cards(m_fx->server.get(), &Server::contactVCardReceived);
    QSignalSpy nudges(m_fx->server.get(), &Server::nudgeReceived);

    QVERIFY(Push(event));
    QCOMPARE(cards.count(), vcardFrom.isEmpty() ? 0 : 1);
    if (!vcardFrom.isEmpty()) {
        QCOMPARE(cards.at(0).at(0).toString(), vcardFrom);
        QCOMPARE(cards.at(0).at(1).toString(), vcardText);
    }
    QCOMPARE(nudges.count(), nudgeFrom.isEmpty() ? 0 : 1);
    if (!nudgeFrom.isEmpty())
        QCOMPARE(nudges.at(0).at(0).toString(), nudgeFrom);

    QCOMPARE(!m_fx->windows->IsLoggedIn(), loggedOut);
    QCOMPARE(m_fx->announced->Texts("loggedOutRemotely"),
             loggedOut ? QStringList{"loggedOutRemotely(You have Logged In from another computer.)"} : QStringList());
    // The reason is announced with the signal and also left as the window's error text, so both
    // places are checked.
    const QString error = m_fx->windows->ErrorText();
    QCOMPARE(error.contains(QStringLiteral("You have Logged In from another computer.")), loggedOut);
    // Only a request that is addressed to 101 and names tavelo2, but is not obeyed, is logged as
    // refused. That is so for the sender 102; a request for tavelo1 or to extension 102 is passed
    // over without this log line.
    const bool refused = event.value("user_event") == QLatin1String("ue_logout_tavelo_dev_req")
                         && event.value("to") == QLatin1String("101") && event.value("data") == QLatin1String("tavelo2")
                         && !loggedOut;
    QCOMPARE(generalLog().contains(QStringLiteral("Log-out request from another extension")), refused);
}

// ---------------------------------------------------------------------------
// Phone DND, parking, caller ID, remote DTMF

void TestServerEvents::phoneDnd_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("dnd");
    QTest::addColumn<bool>("phoneDnd");
    QTest::addColumn<bool>("ownRefresh");
    QTest::addColumn<QStringList>("agentStatus"); // agent ids
    QTest::newRow("colleague on") << int(EditionOffice) << "102" << "on" << true << false << QStringList();
    // The value is compared with its case, so ON does not switch DND on. Zoë has DND on after the
    // login, which makes the expected false a real change.
    QTest::newRow("ON in capitals is off") << int(EditionOffice) << "103" << "ON" << false << false << QStringList();
    QTest::newRow("own phone") << int(EditionOffice) << "101" << "on" << true << true << QStringList();
    // The agent on 102 is refreshed in the supervisor edition. The first row has the same agent
    // and event in the office edition and expects no agent signal.
    QTest::newRow("supervisor: agent status refreshed")
        << int(EditionSupervisor) << "102" << "on" << true << false << QStringList{"Agent/7"};
    QTest::newRow("unknown extension") << int(EditionOffice) << "999" << "on" << false << false << QStringList();
}

void TestServerEvents::phoneDnd()
{
    QFETCH(int, edition);
    QFETCH(QString, extension);
    QFETCH(QString, dnd);
    QFETCH(bool, phoneDnd);
    QFETCH(bool, ownRefresh);
    QFETCH(QStringList, agentStatus);

    gEdition = edition;
    QVERIFY(LogIn());
    // An agent logged in on 102 in the call-centre model.
    m_fx->callCenter->AddAgent(new Agent(QStringLiteral("Agent/7"), QStringLiteral("102")));
    m_fx->announced->Mark();

    QVERIFY(Push(Event("event_dnd", {{"extension", extension}, {"dnd", dnd}})));
    User *user = m_fx->server->FindUser(extension);
    // Built in the order in which the signals must come, as the whole list is compared: the user
    // first, then the agent status or the own phone.
    QStringList expected;
    if (user) {
        QCOMPARE(user->IsPhoneDND(), phoneDnd);
        expected << QStringLiteral("userChanged(%1)").arg(extension);
        if (!agentStatus.isEmpty())
            expected << QStringLiteral("agentStatusChanged(Agent*)");
        if (ownRefresh)
            expected << QStringLiteral("ownPhoneDndChanged()");
    }
    QCOMPARE(m_fx->announced->TextsSinceMark(), expected);
    // The recorder's text shows an agent only as Agent*, so the id is read from the recorded
    // argument to tell which agent was meant.
    QStringList agents;
    for (const auto &emission : m_fx->announced->Of(QStringLiteral("agentStatusChanged")))
        agents << emission.arguments.at(0).value<Agent *>()->id;
    QCOMPARE(agents, agentStatus);
}

void TestServerEvents::parkedCalls_data()
{
    // The notice appears only when the own extension parked the call. The parking itself is
    // announced in both rows, with one callParked and one parkingsChanged().
    QTest::addColumn<QString>("parker");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("parked by us") << "101" << QStringList{"tray|Call parked|Ext: 705||10000|1"};
    QTest::newRow("parked by a colleague") << "102" << QStringList();
}

void TestServerEvents::parkedCalls()
{
    QFETCH(QString, parker);
    QFETCH(QStringList, notices);

    QVERIFY(LogIn());
    m_fx->announced->Mark();
    const QVariantMap parked = Event("event_parked_call", {{"uid", "call-7"},
                                                            {"slot", "705"},
                                                            {"parker_num", parker},
                                                            {"parker_name", "Parker"},
                                                            {"parkee_num", "5550100"},
                                                            {"parkee_name", "Caller"}});
    QVERIFY(Push(parked));
    const QList<testkit::SignalRecorder::Emission> parkings = m_fx->announced->Of(QStringLiteral("callParked"));
    QCOMPARE(parkings.size(), 1);
    QCOMPARE(parkings.at(0).arguments.at(0).toMap().value("slot").toString(), QStringLiteral("705"));
    QCOMPARE(m_notifier.notices, notices);
    QCOMPARE(Announced("parkingsChanged"), QStringList{"parkingsChanged()"});

    // The event names the call by its uid alone. If no signal came, value(0) yields an empty
    // element, so the comparison fails instead of reading past the end of the list.
    QVERIFY(Push(Event("event_unparked_call", {{"uid", "call-7"}})));
    QCOMPARE(m_fx->announced->Of(QStringLiteral("callUnparked")).value(0).arguments.value(0).toMap().value("uid"),
             QVariant(QStringLiteral("call-7")));
    // Two since the mark: one from parking the call and one from releasing it.
    QCOMPARE(Announced("parkingsChanged").size(), 2);
}

void TestServerEvents::callerIdBlocking_data()
{
    // The event name decides the status, 1 for blocking and 2 for blocking the next call; the
    // extension and the "on" are the same in both rows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::newRow("block") << "event_block_callerid" << 1;
    QTest::newRow("block next call") << "event_block_callerid_next" << 2;
}

void TestServerEvents::callerIdBlocking()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QVERIFY(LogIn());
    QCOMPARE(m_fx->phone->callerIDBlockStatus(), 0);
    QSignalSpy shown(m_fx->phone.get(), &Phone::callerIDBlockStatusChanged);
    QVERIFY(Push(Event(name, {{"extension", "101"}, {"status", "on"}})));
    QCOMPARE(m_fx->phone->callerIDBlockStatus(), status);
    QCOMPARE(shown.count(), 1);
}

void TestServerEvents::remoteDtmf_data()
{
    // The digit is passed on as received, and an empty call id does not stop it. An empty digit is
    // dropped without a signal.
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("digit") << "call-1" << "5" << QStringList{"remoteDtmfReceived(call-1,5)"};
    QTest::newRow("hash") << "call-1" << "#" << QStringList{"remoteDtmfReceived(call-1,#)"};
    QTest::newRow("no call id") << "" << "5" << QStringList{"remoteDtmfReceived(,5)"};
    QTest::newRow("empty digit") << "call-1" << "" << QStringList();
}

void TestServerEvents::remoteDtmf()
{
    QFETCH(QString, uid);
    QFETCH(QString, digit);
    QFETCH(QStringList, announced);

    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    // Leaves the word none as the last injected key. If the session typed the digit itself,
    // LastInjectedKey() would return something else below.
    processKeyEventMac(QStringLiteral("none"));
    Feed(server, Event("event_call_remote_dtmf", {{"uid", uid}, {"digit", digit}}));
    QCOMPARE(m_fx->announced->Texts(QStringLiteral("remoteDtmfReceived")), announced);
    // The remote-DTMF window decides what is typed; the session types nothing itself.
    QCOMPARE(LastInjectedKey(), QStringLiteral("none"));
}

void TestServerEvents::remoteDtmfKeyTable_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qulonglong>("keysym");
    // A digit maps to 0x30 plus its value, its ASCII code, so 5 gives 0x35. The remaining rows
    // expect 0, which stands for no key; "10" shows that the string must be a single digit and is
    // not judged by its first character.
    for (int digit = 0; digit <= 9; ++digit)
        QTest::addRow("digit %d", digit) << QString::number(digit) << qulonglong(0x30 + digit);
    QTest::newRow("star") << "*" << qulonglong(0);
    QTest::newRow("hash") << "#" << qulonglong(0);
    QTest::newRow("letter") << "A" << qulonglong(0);
    QTest::newRow("two digits") << "10" << qulonglong(0);
    QTest::newRow("empty") << "" << qulonglong(0);
}

void TestServerEvents::remoteDtmfKeyTable()
{
    QFETCH(QString, key);
    QFETCH(qulonglong, keysym);
    QCOMPARE(qulonglong(KeysymForKey(key)), keysym);
}

TAVELO_TEST_MAIN(TestServerEvents)
#include "tst_serverevents.moc"

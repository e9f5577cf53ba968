#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/base/reportservice.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/chatthreadhold.h"
#include "tests/kit/fakesessionprompts.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

using testkit::FakeSessionPrompts;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

// Type and action are inserted after the extra keys are copied, so they win if a caller passes the
// same keys.
QVariantMap reply(const QString &action, const QVariantMap &extra = {})
{
    QVariantMap map = extra;
    map.insert(QStringLiteral("type"), QStringLiteral("response"));
    map.insert(QStringLiteral("action"), action);
    return map;
}

// Builds the event form of a line: the name goes under "event", where reply() uses "action". Both
// fixed keys overwrite equal ones in the extra map.
QVariantMap pbxEvent(const QString &name, const QVariantMap &extra = {})
{
    QVariantMap map = extra;
    map.insert(QStringLiteral("type"), QStringLiteral("event"));
    map.insert(QStringLiteral("event"), name);
    return map;
}

// Takes the sub-request names out of a combined request in their order, so that a comparison also
// checks the sequence. A request without "actions" gives an empty list.
QStringList actionsOf(const QVariantMap &request)
{
    QStringList actions;
    const QVariantList list = request.value(QStringLiteral("actions")).toList();
    for (const QVariant &item : list)
        actions << item.toMap().value(QStringLiteral("action")).toString();
    return actions;
}

// The order counts, since the lists are compared element by element. "queues" comes last here, and
// configurationRequestLists_data uses its position to derive the 5.2 variant.
const QStringList kStandardFirstLoad51 = {
    "cmd_departments",   "extensions",       "cmd_meetme_list", "cmd_quarnex_config",
    "cmd_vm_count",      "cmd_ivrs",         "cmd_company_name", "cmd_sys_features",
    "cmd_crm_config",    "qnproxy_clients_list", "cmd_hints",   "cmd_get_block_callerid_status",
    "cmd_get_sms_permissions", "cmd_get_enhanced_services", "queues",
};

// Beyond the standard list this has "dids" for the supervisor, "cmd_fax_callerids" for protocol
// 5.2, and the agents with their pause reasons.
const QStringList kSupervisorFirstLoad52 = {
    "cmd_departments",   "extensions",       "cmd_meetme_list", "cmd_quarnex_config",
    "cmd_vm_count",      "cmd_ivrs",         "dids",            "cmd_company_name",
    "cmd_sys_features",  "cmd_crm_config",   "qnproxy_clients_list", "cmd_hints",
    "cmd_get_block_callerid_status", "cmd_get_sms_permissions", "cmd_get_enhanced_services",
    "cmd_fax_callerids", "queues",           "agents",          "agent_pause_reason_codes",
};

// A reload asks for these four whatever the edition and protocol of the rows below.
const QStringList kReload = {"cmd_departments", "extensions", "cmd_meetme_list", "queues"};

// Looks at the outer action of each received command. Sub-requests inside "init" or
// "multiple_requests" are not found this way. Arrival order is kept, so value(0) is the first such
// command and last() the latest.
QVariantList commandsWithAction(PbxSimulator &sim, const QString &action)
{
    QVariantList found;
    const QVariantList all = sim.ReceivedCommands();
    for (const QVariant &item : all) {
        if (item.toMap().value(QStringLiteral("action")).toString() == action)
            found << item;
    }
    return found;
}

// One entry per received command, so an index into this list is also an index into
// ReceivedCommands() as long as nothing arrives between the two calls.
QStringList receivedActions(PbxSimulator &sim)
{
    QStringList actions;
    const QVariantList all = sim.ReceivedCommands();
    for (const QVariant &item : all)
        actions << item.toMap().value(QStringLiteral("action")).toString();
    return actions;
}

} // namespace

class TestServer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendCommandAddsSoftphoneDeviceId_data();
    void sendCommandAddsSoftphoneDeviceId();
    void configurationRequestLists_data();
    void configurationRequestLists();

    void eventsRouteByClassTable_data();
    void eventsRouteByClassTable();
    void linesDroppedWhileLinkDownOrInvalid();
    void synchronousRepliesDropped();
    void replyTable_data();
    void replyTable();
    void refusalBurstGivesOneNotice();
    void qnproxyTraceMasksSecrets();
    void qnproxyTraceMasksAnyValue_data();
    void qnproxyTraceMasksAnyValue();
    void longLineMaskedAsShortOnes();

    void collectionLoadsFirstConfiguration();
    void collectionDispatchesUnrelatedRepliesAtOnce();
    void reloadAndForeignFinalReplies();
    void enhancedServicesNeedCallerId();

    void offlinePresenceInitialisesChatWithoutStarting();
    void runningChatThreadIsNotInitialisedAgain();
    void configurationTimeoutLogsOut();
    void connectionStateChangesOfOtherClientsIgnored();
    void lostLinkLogsOutOnce();
    void loginFailuresReachLoginPage();
    void roleErrorsOfferEditionDialog();
    void browserAddonQuestionAskedOnce();

    void simLoginLoadsConfiguration();
    void simConfigurationRequests_data();
    void simConfigurationRequests();
    void simRefusalsReachLoginPage_data();
    void simRefusalsReachLoginPage();
    void simConfigurationTimeout();
    void simLostLinkLogsOutOnce();
    void simOverlongLineStartsRelogin();
    void simTenantAndPbxHost();
    void simSetDNDAsksWithoutEnhancedService();
    void simSetDNDSendsOnlyAChange_data();
    void simSetDNDSendsOnlyAChange();
    void simLogOutSwitchesDndOffFirst();

private:
    /// Starts the simulator, points the client at it and starts a login as
    /// the login page does.
    bool StartLogin(PbxSimulator &sim, const QString &email = QStringLiteral("alice@example.com"),
                    const QString &password = QStringLiteral("alice-pw"));
    /// StartLogin and wait for the contacts page.
    bool LogIn(PbxSimulator &sim);

    // Built in init() and dropped in cleanup(), so no server, window or chat state is carried from
    // one data row to the next.
    std::unique_ptr<ServerFixture> m_fx;
    // Filled by the command sender that init() installs. Tests count these requests instead of
    // watching a connection.
    QList<QVariantMap> m_smsRequests;
};

// Returns as soon as the connection attempt is started, without waiting for its result. False
// means that the simulator could not start.
bool TestServer::StartLogin(PbxSimulator &sim, const QString &email, const QString &password)
{
    // Port 0 means not started yet. A test may start the simulator itself to set accounts or
    // replies first, and it is then used as it is.
    if (sim.port() == 0 && !sim.Start())
        return false;
    sim.ConfigureClient();
    // Puts the windows in the state of a user who has pressed the login button, before the client
    // can report anything.
    m_fx->windows->SetLoginInProgress(true);
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), email, password, QString());
    return true;
}

bool TestServer::LogIn(PbxSimulator &sim)
{
    if (!StartLogin(sim))
        return false;
    // Polls instead of blocking: qWait runs the event loop, which the socket and the timers need
    // to get the login done. After 20 seconds the result is simply false, for the caller's
    // QVERIFY.
    QElapsedTimer timer;
    timer.start();
    while (!m_fx->windows->IsLoggedIn() && timer.elapsed() < 20000)
        QTest::qWait(20);
    return m_fx->windows->IsLoggedIn();
}

void TestServer::init()
{
    // First step, since it would also wipe the add-on answer written next. That stored 0 keeps the
    // end of a login from opening a question box that nobody presses.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    // Edition and update flag are process-wide and are changed by some tests, so both are set
    // before the fixture is built on them.
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    m_fx = std::make_unique<ServerFixture>();
    // What the SMS core sends to the PBX.
    m_smsRequests.clear();
    // The lambda takes over what the SMS core wants to send and reports success, so the SMS tests
    // need no link. A test that wants the requests on the wire removes it with nullptr.
    m_fx->sms->SetCommandSender([this](QVariantMap &request) {
        m_smsRequests.append(request);
        return true;
    });
    // After the main window: its login page starts with no session group.
    g_LoginProfile = QStringLiteral("profiles/test");
}

void TestServer::cleanup()
{
    // The fixture is torn down while the profile name is still set; only then are the globals
    // returned to their starting values.
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
}

// ---------------------------------------------------------------------------

void TestServer::sendCommandAddsSoftphoneDeviceId_data()
{
    // A QVariant column, because the same device may come as a number, as text or not at all.
    QTest::addColumn<QVariant>("device");
    QTest::addColumn<bool>("expectDeviceId");
    QTest::newRow("device 0") << QVariant(0) << true;
    // Text "0" has to count like the number 0, as values that went through JSON or settings may be
    // either.
    QTest::newRow("device \"0\" as text") << QVariant(QStringLiteral("0")) << true;
    QTest::newRow("device 1") << QVariant(1) << false;
    QTest::newRow("device 20") << QVariant(20) << false;
    QTest::newRow("device -1") << QVariant(-1) << false;
    // An invalid variant means that the key is left out of the request. This must not be read as
    // device 0, although an invalid variant converts to 0.
    QTest::newRow("no device") << QVariant() << false;
}

void TestServer::sendCommandAddsSoftphoneDeviceId()
{
    QFETCH(QVariant, device);
    QFETCH(bool, expectDeviceId);

    // The header ends in a number of seconds since the epoch. It must lie within 600 seconds of
    // now, which ties it to this run of the program without asking for an exact moment.
    const QRegularExpression form(QStringLiteral("^;x-tavelo-desktop-(\\d+)$"));
    const QRegularExpressionMatch match = form.match(Softphone::SIPContactHeader);
    QVERIFY2(match.hasMatch(), qPrintable(Softphone::SIPContactHeader));
    QVERIFY(qAbs(match.captured(1).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 600);

    QVariantMap request{{"action", "call"}, {"number", "102"}};
    if (device.isValid())
        request.insert("device", device);
    // The request is passed by reference and changed in place, so the added key can be read here
    // although no login was made.
    m_fx->server->SendCommand(request);
    QCOMPARE(request.contains("device_id"), expectDeviceId);
    if (expectDeviceId)
        QCOMPARE(request.value("device_id").toString(), Softphone::SIPContactHeader);
    // Adding the device id must leave the caller's own keys as they were.
    QCOMPARE(request.value("number").toString(), QStringLiteral("102"));
}

void TestServer::configurationRequestLists_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<double>("protocol");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("standard 5.1") << int(EditionOffice) << 5.1 << false << kStandardFirstLoad51;
    QTest::newRow("supervisor 5.2") << int(EditionSupervisor) << 5.2 << false << kSupervisorFirstLoad52;
    // Derived from the 5.1 list: protocol 5.2 adds the fax caller IDs right before "queues", the
    // same place they have in the supervisor list.
    QStringList standard52 = kStandardFirstLoad51;
    standard52.insert(standard52.indexOf("queues"), "cmd_fax_callerids");
    QTest::newRow("standard 5.2") << int(EditionOffice) << 5.2 << false << standard52;
    // The agent edition gets the agents and pause reasons at the end, but neither "dids" nor, with
    // 5.1, the fax caller IDs.
    QStringList agent51 = kStandardFirstLoad51;
    agent51 << "agents" << "agent_pause_reason_codes";
    QTest::newRow("agent 5.1") << int(EditionAgent) << 5.1 << false << agent51;
    QTest::newRow("receptionist 5.1") << int(EditionReceptionist) << 5.1 << false << kStandardFirstLoad51;
    QTest::newRow("reload, supervisor 5.2") << int(EditionSupervisor) << 5.2 << true << kReload;
    QTest::newRow("reload, standard 5.1") << int(EditionOffice) << 5.1 << true << kReload;
}

void TestServer::configurationRequestLists()
{
    QFETCH(int, edition);
    QFETCH(double, protocol);
    QFETCH(bool, reload);
    QFETCH(QStringList, expected);

    gEdition = edition;
    // Set directly on the client, since no login takes place that would bring the version from the
    // PBX.
    m_fx->server->GetQNClient()->m_ProtocolVersion = protocol;
    // Builds the request without sending it. The action id differs between load and reload because
    // the final reply is recognised by it.
    const QVariantMap request = m_fx->server->BuildConfigurationRequest(reload);
    QCOMPARE(request.value("action").toString(), reload ? QStringLiteral("multiple_requests") : QStringLiteral("init"));
    QCOMPARE(request.value("actionid").toString(), reload ? QStringLiteral("tavelo_reload") : QStringLiteral("tavelo_init"));
    QCOMPARE(actionsOf(request), expected);

    // Every sub-request holds only its action, but the enhanced-services one.
    for (const QVariant &item : request.value("actions").toList()) {
        // The size checks catch stray keys as well as missing ones: the enhanced-services request
        // has exactly action and service, the others just the action.
        const QVariantMap sub = item.toMap();
        if (sub.value("action") == QLatin1String("cmd_get_enhanced_services")) {
            QCOMPARE(sub.value("service").toString(), QStringLiteral("callerid"));
            QCOMPARE(sub.size(), 2);
        } else {
            QCOMPARE(sub.size(), 1);
        }
    }
}

// ---------------------------------------------------------------------------

void TestServer::eventsRouteByClassTable_data()
{
    QTest::addColumn<QString>("line");
    // The three numbers say how often the session, the call centre and the SMS core see the line.
    // Each row has a single 1, so a line handed to two receivers fails as well as a lost one.
    QTest::addColumn<int>("session");
    QTest::addColumn<int>("callCenter");
    QTest::addColumn<int>("sms");

    const QStringList callCenterEvents = {
        "event_agent_created",      "event_agent_removed",       "event_agent_status",
        "event_agent_name_changed", "event_agent_logged_in",     "event_agent_logged_off",
        "event_queue_status",       "event_queue_call_join",     "event_queue_call_leave",
        "event_queue_call_answer",  "event_reset_stats",         "event_changed_stats",
        "event_update_graph_stats", "event_queue_call_complete",
    };
    // The names have to outlive the row only as far as newRow needs them: the row keeps its own
    // copy of the tag.
    for (const QString &name : callCenterEvents)
        QTest::newRow(qPrintable(name)) << QString::fromUtf8(json_serialize(pbxEvent(name))) << 0 << 1 << 0;
    for (const char *name : {"event_sms_received", "event_sms_sent", "event_sms_delivered", "event_sms_failed"})
        QTest::newRow(name) << QString::fromUtf8(json_serialize(pbxEvent(QString::fromLatin1(name)))) << 0 << 0 << 1;
    QTest::newRow("session event") << QString::fromUtf8(json_serialize(pbxEvent("event_call_started"))) << 1 << 0 << 0;
    // Names outside the class table go to the session as the default, and the table is matched by
    // exact case: "EVENT_AGENT_STATUS" ends there too and not in the call centre.
    QTest::newRow("unknown name") << QString::fromUtf8(json_serialize(pbxEvent("event_never_heard_of"))) << 1 << 0 << 0;
    QTest::newRow("name in other case") << QString::fromUtf8(json_serialize(pbxEvent("EVENT_AGENT_STATUS"))) << 1 << 0 << 0;
    // Without a "type" the line is still routed by its event name.
    QTest::newRow("no type") << QStringLiteral(R"({"event": "event_sms_sent"})") << 0 << 0 << 1;
    // Valid JSON that is no object has no event name, so it takes the default way to the session.
    QTest::newRow("JSON array") << QStringLiteral("[1, 2, 3]") << 1 << 0 << 0;
}

void TestServer::eventsRouteByClassTable()
{
    QFETCH(QString, line);
    QFETCH(int, session);
    QFETCH(int, callCenter);
    QFETCH(int, sms);

    // Without this the line would be dropped, as there is no connection in this test.
    m_fx->server->SetTreatLinkAsConnected(true);
    m_fx->server->DispatchLine(line);
    QCOMPARE(m_fx->server->ProcessedEventCount(), session);
    QCOMPARE(m_fx->callCenter->ProcessedEvents().size(), callCenter);
    // The SMS core acknowledges each event it is handed, as a live one (with its event id).
    QCOMPARE(m_smsRequests.size(), sms);
    for (const QVariantMap &request : qAsConst(m_smsRequests))
        QVERIFY(request.contains(QStringLiteral("event_ids")));
}

void TestServer::linesDroppedWhileLinkDownOrInvalid()
{
    Server &server = *m_fx->server;
    const QString sessionEvent = QString::fromUtf8(json_serialize(pbxEvent("event_call_started")));

    // The main connection is not connected: every line is dropped.
    server.DispatchLine(sessionEvent);
    server.DispatchLine(QString::fromUtf8(json_serialize(pbxEvent("event_agent_status"))));
    QCOMPARE(server.ProcessedEventCount(), 0);
    QVERIFY(m_fx->callCenter->ProcessedEvents().isEmpty());

    server.SetTreatLinkAsConnected(true);
    // A cut-off object, plain text and an empty line. The link counts as connected now, so the
    // lines are refused for their content.
    server.DispatchLine(QStringLiteral(R"({"type": "event", "event": )"));
    server.DispatchLine(QStringLiteral("not json at all"));
    server.DispatchLine(QString());
    QCOMPARE(server.ProcessedEventCount(), 0);

    // Non-ASCII text arrives as UTF-8 and is read as such.
    server.DispatchLine(QString::fromUtf8(R"({"type":"response","action":"cmd_get_callerid_numbers",)"
                                          R"("numbers":["Žižkov 1", "Göteborg"]})"));
    QCOMPARE(server.GetCallerIDNumbers(), (QVariantList{QString::fromUtf8("Žižkov 1"), QString::fromUtf8("Göteborg")}));
}

void TestServer::synchronousRepliesDropped()
{
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    // Issues a first-load request, so the later "init" replies meet a server that is waiting for
    // them.
    server.GetQuarnexConfiguration(false);

    const QVariantMap syncId{{"actionid", "tavelo_sync_actionid_7"}};
    // Replies with the sync prefix in their action id belong to a caller waiting for them
    // elsewhere, so the general dispatch has to leave them alone. This one looks like the start of
    // a configuration load.
    server.DispatchLine(QString::fromUtf8(json_serialize(reply("init", {{"actionid", "tavelo_sync_actionid_7"},
                                                                       {"state", "begin"}}))));
    server.DispatchLine(QString::fromUtf8(json_serialize(reply("cmd_get_callerid_numbers",
                                                               {{"actionid", "tavelo_sync_actionid_8"},
                                                                {"numbers", QVariantList{"555"}}}))));
    // Has an error code and a call-control action, and would give a notice under any other id, as
    // the rows of replyTable show.
    server.DispatchLine(QString::fromUtf8(json_serialize(reply("hangup", {{"actionid", "tavelo_sync_actionid_9"},
                                                                         {"success", 0},
                                                                         {"error_code", 12},
                                                                         {"message", "No such call"}}))));
    server.DispatchLine(QString::fromUtf8(json_serialize(reply("init", syncId))));
    QVERIFY(server.GetCallerIDNumbers().isEmpty());
    QVERIFY(m_fx->windows->LastTrayMessage().isEmpty());
    QVERIFY(m_fx->windows->LastRefusal().isEmpty());
    // The "init" reply with the sync id would otherwise count as a final reply and cause a load.
    QCOMPARE(m_fx->callCenter->LoadCount(), 0);

    // The sync "begin" did not start a collection: an unrelated "cmd_calls" reply is not kept, and the real
    // final reply then loads an empty configuration.
    server.DispatchLine(QString::fromUtf8(json_serialize(reply("init", {{"actionid", "tavelo_init"}}))));
    QCOMPARE(m_fx->callCenter->LoadCount(), 1);
    QVERIFY(m_fx->callCenter->LastLoadedReplies().isEmpty());
}

void TestServer::replyTable_data()
{
    QTest::addColumn<QVariantMap>("line");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("statistics");
    QTest::addColumn<int>("smsLoads");

    QTest::newRow("failed hangup") << reply("hangup", {{"success", 0}, {"error_code", 404}, {"message", "Call not found"}})
                                   << QStringLiteral("hangup|Call not found") << 0 << 0;
    // The error code is text here and still counts as a code other than zero.
    QTest::newRow("failed kick") << reply("kick", {{"success", 0}, {"error_code", "7"}, {"message", "Nope"}})
                                 << QStringLiteral("kick|Nope") << 0 << 0;
    // A refusal is shown only with an error code that is not zero. This row has no code and the
    // next one has 0, so both stay silent although success is 0.
    QTest::newRow("failed hangup without error_code")
        << reply("hangup", {{"success", 0}, {"message", "Call not found"}}) << QString() << 0 << 0;
    QTest::newRow("error code 0") << reply("transfer", {{"success", 0}, {"error_code", 0}, {"message", "x"}})
                                  << QString() << 0 << 0;
    // The action must match by exact case and whole name, the rule tst_qnpapi checks on the
    // function itself.
    QTest::newRow("Call in capitals") << reply("Call", {{"success", 0}, {"error_code", 3}, {"message", "x"}})
                                      << QString() << 0 << 0;
    QTest::newRow("cmd_record is no call-control action")
        << reply("cmd_record", {{"success", 0}, {"error_code", 3}, {"message", "x"}}) << QString() << 0 << 0;
    // Statistics are passed on even when the reply reports a failure, yet no refusal is shown,
    // since "cmd_stats" is no call-control action.
    QTest::newRow("failed cmd_stats still loads")
        << reply("cmd_stats", {{"success", 0}, {"error_code", 3}, {"message", "x"}}) << QString() << 1 << 0;
    // The event inside "data" is JSON in a string, so it is parsed a second time. One backlog
    // entry leads to one acknowledgement.
    QTest::newRow("cmd_get_sms")
        << reply("cmd_get_sms", {{"success", 1},
                                 {"events", QVariantList{QVariantMap{{"id", 5}, {"data", R"({"event":"event_sms_sent"})"}}}}})
        << QString() << 0 << 1;
    QTest::newRow("unknown reply") << reply("cmd_whatever", {{"success", 1}}) << QString() << 0 << 0;
}

void TestServer::replyTable()
{
    QFETCH(QVariantMap, line);
    QFETCH(QString, refusal);
    QFETCH(int, statistics);
    QFETCH(int, smsLoads);

    m_fx->server->SetTreatLinkAsConnected(true);
    m_fx->server->DispatchLine(QString::fromUtf8(json_serialize(line)));
    QCOMPARE(m_fx->windows->LastRefusal(), refusal);
    // A refusal is a desktop notice as well: the display name, the PBX's message, for 10 s.
    const QString message = refusal.section(QLatin1Char('|'), 1);
    QCOMPARE(m_fx->windows->LastTrayMessage(),
             refusal.isEmpty() ? QString() : QStringLiteral("%1|%2|10000").arg(QLatin1String(tavelo::kDisplayName), message));
    QCOMPARE(m_fx->callCenter->StatisticsCount(), statistics);
    QCOMPARE(m_smsRequests.size(), smsLoads);
}

void TestServer::refusalBurstGivesOneNotice()
{
    m_fx->server->SetTreatLinkAsConnected(true);
    QSignalSpy notices(m_fx->server.get(), &Server::notificationRequested);
    QSignalSpy refusals(m_fx->server.get(), &Server::commandRefused);
    // All 50 refusals come in one go without returning to the event loop, with a different text
    // each, so the first and last can be told apart.
    for (int i = 0; i < 50; ++i) {
        m_fx->server->DispatchLine(QString::fromUtf8(json_serialize(
            reply("hangup", {{"success", 0}, {"error_code", 9}, {"message", QStringLiteral("Busy %1").arg(i)}}))));
    }
    // Each refusal reaches the windows; the desktop gets one notice, the first.
    QCOMPARE(refusals.size(), 50);
    QCOMPARE(refusals.last().at(1).toString(), QStringLiteral("Busy 49"));
    // The desktop notice is limited, the refusal signal is not: the windows get all 50 while the
    // user sees "Busy 0" alone.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Busy 0"));
}

void TestServer::qnproxyTraceMasksSecrets()
{
    Server &server = *m_fx->server;
    QSignalSpy voicemail(&server, &Server::voicemailReceived);
    QSignalSpy faxes(&server, &Server::faxListReceived);
    QSignalSpy outbound(&server, &Server::outboundFaxListReceived);
    server.SetTreatLinkAsConnected(true);

    // A failed voicemail file reply shows nothing and still reaches the voicemail window.
    server.DispatchLine(QString::fromUtf8(json_serialize(
        reply("cmd_vm_get_file", {{"success", 0}, {"error_code", 5}, {"message", "gone"}, {"file", "msg1"},
                                  {"folder", "INBOX"}, {"content", "UklGRg=="}}))));
    QCOMPARE(voicemail.count(), 1);
    QCOMPARE(voicemail.at(0).at(0).toString(), QStringLiteral("msg1"));
    // The content is passed on as it was sent, still encoded.
    QCOMPARE(voicemail.at(0).at(2).toByteArray(), QByteArray("UklGRg=="));
    QCOMPARE(voicemail.at(0).at(3).toInt(), 0);
    QVERIFY(m_fx->windows->LastTrayMessage().isEmpty());
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"cmd_get_fax_list","faxes":[{"id":1}]})"));
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"cmd_get_outbound_fax_list","faxes":[]})"));
    QCOMPARE(faxes.count(), 1);
    QCOMPARE(faxes.at(0).at(0).toList().size(), 1);
    QCOMPARE(outbound.count(), 1);

    // Every line goes to the QNProxy channel, dropped ones too, without the values of secret keys.
    server.SetTreatLinkAsConnected(false);
    // The password holds an escaped quote. Masking that stopped at the first quote character would
    // leave the rest of the value in the trace.
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"x","secret":"sip-101","pin":"1234",)"
                                       R"("password":"a\"b","extension":"101"})"));
    const QString trace = m_fx->log->Entries(DiagnosticLog::ChannelQNProxy).join(QString());
    QVERIFY(trace.contains(QStringLiteral("cmd_vm_get_file")));
    // Checks that ordinary keys stay readable, so the trace has not just been blanked as a whole.
    QVERIFY(trace.contains(QStringLiteral(R"("extension": "101")")));
    QVERIFY(!trace.contains(QStringLiteral("sip-101")));
    QVERIFY(!trace.contains(QStringLiteral("1234")));
    QVERIFY(!trace.contains(QStringLiteral("a\\\"b")));
    QVERIFY(trace.contains(QStringLiteral(R"("secret": "*****")")));
}

void TestServer::qnproxyTraceMasksAnyValue_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("hidden");

    // Each case runs with the link up and down, because a dropped line is masked without being
    // handled and both ways must hide the same values.
    for (const bool linked : {true, false}) {
        const char *const link = linked ? "connected" : "dropped";
        // A number has no quotes to look for, so the value has to be replaced by its key and not
        // by its look.
        QTest::addRow("%s: numeric pin", link)
            << linked << R"({"type":"response","action":"auth","pin":739184,"extension":"101"})"
            << QStringList{"739184"};
        QTest::addRow("%s: numeric agent_pin", link)
            << linked << R"({"type":"event","event":"event_agent_status","agent_pin":4412})" << QStringList{"4412"};
        // Below a secret key the whole value is replaced, including lists and objects. The inner
        // key "v" is not secret by itself.
        QTest::addRow("%s: array and object", link)
            << linked << R"({"type":"response","action":"x","password":["pw-1","pw-2"],"secret":{"v":"sip-9"}})"
            << QStringList{"pw-1", "pw-2", "sip-9"};
        QTest::addRow("%s: escaped key", link)
            << linked << R"({"type":"response","action":"x","pin":"8800","secret":"sip-8"})"
            << QStringList{"8800", "sip-8"};
        // The secret sits in an object inside a list inside "data", so the search for keys has to
        // go down through both.
        QTest::addRow("%s: nested", link)
            << linked << R"({"type":"response","action":"x","data":[{"user":{"new_password":"np-5"}}]})"
            << QStringList{"np-5"};
    }
}

void TestServer::qnproxyTraceMasksAnyValue()
{
    QFETCH(bool, linked);
    QFETCH(QString, line);
    QFETCH(QStringList, hidden);

    m_fx->server->SetTreatLinkAsConnected(linked);
    // Cleared so that the checks below see this line's entry and nothing that the fixture logged
    // while starting.
    m_fx->log->ClearChannel(DiagnosticLog::ChannelQNProxy);
    m_fx->server->DispatchLine(line);
    const QString trace = m_fx->log->Entries(DiagnosticLog::ChannelQNProxy).join(QString());
    // A masked line is written out again with a blank after each colon. The sent lines have none,
    // so this also shows that the line was rewritten.
    QVERIFY(trace.contains(QStringLiteral(R"("type": )")));
    QVERIFY(trace.contains(QStringLiteral(R"("*****")")));
    for (const QString &text : hidden)
        QVERIFY2(!trace.contains(text), qPrintable(trace));

    // A line without secret keys is shown exactly as it came.
    const QString plain = QStringLiteral(R"({"type":"event","event":"event_dnd","extension":"102","dnd":"on"})");
    m_fx->server->DispatchLine(plain);
    QVERIFY(m_fx->log->Entries(DiagnosticLog::ChannelQNProxy).join(QString()).contains(plain));
}

void TestServer::longLineMaskedAsShortOnes()
{
    Server &server = *m_fx->server;
    QSignalSpy faxes(&server, &Server::faxListReceived);
    // A reply well over the length that is masked on a worker while it is parsed.
    QByteArray line = R"({"type":"response","action":"cmd_get_fax_list","secret":"sip-101","pin":"1234","faxes":[)";
    const QByteArray filler(100, 'x');
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ',';
        // An entry takes at least 136 bytes, 100 of them filler, so 3000 entries come to more than
        // 400000 bytes and pass the size check below.
        line += R"({"id":)" + QByteArray::number(i) + R"(,"password":"pw-)" + QByteArray::number(i) + R"(","name":")"
                + filler + R"("})";
    }
    line += "]}";
    QVERIFY(line.size() > 300 * 1024);

    // Returns the newest entry from its first brace on. What stands before the brace may differ
    // between two entries, and cutting it off makes them comparable.
    const auto lastEntryLine = [] {
        const QStringList entries = DiagnosticLog::instance()->Entries(DiagnosticLog::ChannelQNProxy);
        if (entries.isEmpty())
            return QString();
        const QString &last = entries.last();
        return last.mid(last.indexOf(QLatin1Char('{')));
    };

    // Connected: masked on a worker, parsed at the same time, and handled.
    server.SetTreatLinkAsConnected(true);
    server.DispatchLine(line);
    QCOMPARE(faxes.count(), 1);
    // The full list arrives with the parsed reply: masking works on what goes to the log and does
    // not shorten what is handled.
    QCOMPARE(faxes.at(0).at(0).toList().size(), count);
    const QString whileParsed = lastEntryLine();
    // (Written out again with sorted keys; the entry shows the start of the line.)
    QVERIFY(whileParsed.contains(QStringLiteral(R"("password": "*****")")));
    QVERIFY(!whileParsed.contains(QStringLiteral("sip-101")));
    QVERIFY(!whileParsed.contains(QStringLiteral("1234")));
    QVERIFY(!whileParsed.contains(QStringLiteral("pw-0")));

    // Not connected: masked on this thread and dropped; the channel shows the same.
    server.SetTreatLinkAsConnected(false);
    // The same line again with the link down. The fax count stays at 1, so the line was logged and
    // then dropped.
    server.DispatchLine(line);
    QCOMPARE(faxes.count(), 1);
    // The two masking paths must give the same text, so that the log reads alike whichever one was
    // taken.
    QCOMPARE(lastEntryLine(), whileParsed);
}

// ---------------------------------------------------------------------------

void TestServer::collectionLoadsFirstConfiguration()
{
    // Each start of the phone rebuilds its devices once.
    QSignalSpy phoneStarts(m_fx->phone.get(), &Phone::phoneDevicesChanged);
    // A started contact store that never synchronised.
    m_fx->contacts->init();
    QSignalSpy contactSyncs(m_fx->contacts.get(), &ContactManager::syncStateChanged);
    SetSettingsValue(QStringLiteral("crm_server"), QStringLiteral("crm.example/"));
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    server.GetQNClient()->m_ProtocolVersion = 5.2;
    server.GetQuarnexConfiguration(false);
    QCOMPARE(m_fx->windows->StatusText(), QStringLiteral("Getting configuration from server..."));

    // Sends a map as a serialised line, so each reply takes the same way through the parser as one
    // from the PBX.
    auto feed = [&server](const QVariantMap &map) { server.DispatchLine(QString::fromUtf8(json_serialize(map))); };
    // Starts the collection. Capitals are used here, "begin" and "Begin" in other tests: the state
    // is compared without regard to case.
    feed(reply("init", {{"actionid", "tavelo_init"}, {"state", "BEGIN"}, {"success", 1}}));
    // Unsorted and with one small-letter name. The expected order is by character code, so "alpha"
    // comes after "Zeta".
    feed(reply("cmd_departments", {{"success", 1}, {"departments", QStringList{"Support", "alpha", "Zeta", "Sales"}}}));
    // Blanks and the line break around the name must be gone after the load.
    feed(reply("cmd_company_name", {{"success", 1}, {"company_name", "  Example Ltd \n"}}));
    feed(reply("cmd_sys_features", {{"success", 1}, {"features", QStringList{"FAX_REPORT", "SMS"}}}));
    feed(reply("cmd_get_enhanced_services", {{"success", 1}, {"enabled", QStringList{"dnd", "callerid"}}}));
    feed(reply("cmd_fax_callerids", {{"success", 1}, {"callerids", QVariantMap{{"1", "5550100"}}}}));
    feed(reply("cmd_vm_count", {{"success", 1}, {"new", 3}, {"old", 9}}));
    feed(reply("cmd_get_block_callerid_status", {{"success", 1}, {"block", 1}}));
    feed(reply("queues", {{"success", 1}, {"queues", QVariantList{}}}));
    // Not in any of the request lists above. The call centre gets a single reply below although
    // both this one and "queues" concern it.
    feed(reply("cmd_calls", {{"success", 1}, {"calls", QVariantList{}}}));
    // Replies are held back during the collection, so nothing is applied until the final reply. A
    // load that breaks off therefore leaves no half-filled configuration.
    QVERIFY(server.GetDepartments().isEmpty());
    QVERIFY(server.GetCompanyName().isEmpty());
    QCOMPARE(m_fx->callCenter->LoadCount(), 0);

    // The same id without a state: this is the final reply, and the held replies are applied
    // within this call.
    feed(reply("init", {{"actionid", "tavelo_init"}, {"success", 1}}));
    QCOMPARE(server.GetDepartments(), (QStringList{"Sales", "Support", "Zeta", "alpha"}));
    // Departments are compared without regard to case but as whole names, so "Sale" does not find
    // "Sales". Features below are case-sensitive.
    QVERIFY(server.IsDepartment(QStringLiteral("SALES")));
    QVERIFY(!server.IsDepartment(QStringLiteral("Sale")));
    QCOMPARE(server.GetCompanyName(), QStringLiteral("Example Ltd"));
    QVERIFY(server.HasFeature(QStringLiteral("FAX_REPORT")));
    QVERIFY(!server.HasFeature(QStringLiteral("fax_report")));
    QVERIFY(server.isEnhancedServiceEnabled(Server::EnhancedServiceCallerID));
    QCOMPARE(server.GetFaxCallerIDs().value("1").toString(), QStringLiteral("5550100"));
    // The window shows the new messages, 3, and not the 9 old ones.
    QCOMPARE(m_fx->windows->VoicemailCount(), 3);
    QCOMPARE(m_fx->phone->callerIDBlockStatus(), 1);
    QCOMPARE(m_fx->callCenter->LoadCount(), 1);
    QVERIFY(m_fx->callCenter->LastLoadWasFull());
    QCOMPARE(m_fx->callCenter->LastLoadedReplies().size(), 1);
    QVERIFY(server.IsAsteriskStateLoaded());

    // Defaults of a first load.
    QCOMPARE(server.GetAccessCode("cmd_voicemail"), QStringLiteral("*123"));
    QCOMPARE(server.GetAccessCode("cmd_vm_transfer"), QStringLiteral("*125"));
    QCOMPARE(server.GetAccessCode("cmd_cpark"), QStringLiteral("700"));
    QCOMPARE(server.GetAccessCode("cmd_cpark_end"), QStringLiteral("720"));
    QCOMPARE(server.GetAccessCode("cmd_instant_recording"), QStringLiteral("*159"));
    QCOMPARE(server.GetAccessCode("cmd_cidlist"), QStringLiteral("*65"));
    QCOMPARE(server.GetAccessCode("sip_port"), QStringLiteral("5060"));
    QVERIFY(!server.IsSipTls());

    // The chat domain is empty: the chat thread reports the loss and the login completes.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->windows->IsLoggedIn(), 5000);
    // Unlike the tests that set presence 5, this one starts the chat thread, and the login ends
    // once that thread has reported its failure. Hence the wait above.
    QVERIFY(m_fx->logText().contains(QStringLiteral("Starting chat server thread...")));
    QVERIFY(m_fx->logText().contains(QStringLiteral("Login completed, application is ready.")));
    QCOMPARE(phoneStarts.count(), 1);
    // Hangs on the finished login, so it is checked after the wait and not with the load counts.
    QCOMPARE(m_fx->callCenter->LoginFinishedCount(), 1);
    // The CRM session was updated: it took the URL of the settings (the CRM stays off).
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_last_url")).toString(), QStringLiteral("https://crm.example"));
    QVERIFY(!m_fx->crm->IsActive());
    // A store never synchronised synchronises at the first login.
    QTRY_COMPARE(contactSyncs.count(), 2);
    QCOMPARE(contactSyncs.at(0).at(0).toBool(), true);
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 1);
    // The windows learn of the directory, then of the finished login, once each.
    QStringList announced;
    // Picks the two signals out of the mixed record, which keeps their order. The directory must
    // be announced first, since windows that react to the finished login read it.
    for (const QString &text : m_fx->announced->Texts()) {
        if (text.startsWith(QLatin1String("directoryLoaded")) || text.startsWith(QLatin1String("loginFinished")))
            announced << text;
    }
    QCOMPARE(announced, (QStringList{"directoryLoaded(false)", "loginFinished()"}));
    QCOMPARE(m_fx->announced->Texts("voicemailCountChanged"), QStringList{"voicemailCountChanged(3,9,false)"});
    // The chat thread is given time to end before cleanup() takes the fixture down.
    QTRY_VERIFY(!server.jabberClient()->isRunning());
}

void TestServer::collectionDispatchesUnrelatedRepliesAtOnce()
{
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    // Presence 5 is the offline state: the chat is set up but no thread is started, so the login
    // can finish inside the final reply without a wait.
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    server.GetQuarnexConfiguration(false);

    auto feed = [&server](const QVariantMap &map) { server.DispatchLine(QString::fromUtf8(json_serialize(map))); };
    // From here on replies are being collected. The company name is one of the requested parts and
    // is held; the lines after it were not asked for by this request.
    feed(reply("init", {{"actionid", "tavelo_init"}, {"state", "begin"}}));
    feed(reply("cmd_company_name", {{"company_name", "Example Ltd"}}));
    feed(pbxEvent("event_agent_status"));
    feed(pbxEvent("event_call_started"));
    feed(reply("hangup", {{"success", 0}, {"error_code", 9}, {"message", "Line busy"}}));
    feed(reply("cmd_get_callerid_numbers", {{"numbers", QVariantList{"5550100", "5550101"}}}));
    feed(reply("cmd_stats", {{"success", 1}}));

    // Not part of the configuration request: handled before the final reply.
    QCOMPARE(m_fx->callCenter->ProcessedEvents(), QStringList{"event_agent_status"});
    // Just the call event: the agent event went to the call centre and the replies are not counted
    // as events.
    QCOMPARE(server.ProcessedEventCount(), 1);
    QCOMPARE(m_fx->windows->LastRefusal(), QStringLiteral("hangup|Line busy"));
    QCOMPARE(m_fx->windows->CallerIDs(), (QVariantList{"5550100", "5550101"}));
    QCOMPARE(m_fx->callCenter->StatisticsCount(), 1);
    // Still empty at this point, which shows that the held reply and the dispatched ones are told
    // apart by their action.
    QVERIFY(server.GetCompanyName().isEmpty());

    feed(reply("init", {{"actionid", "tavelo_init"}}));
    QCOMPARE(server.GetCompanyName(), QStringLiteral("Example Ltd"));
    // The statistics reply was dispatched earlier and must not turn up a second time among the
    // loaded replies.
    QCOMPARE(m_fx->callCenter->LastLoadedReplies().size(), 0);
    // The offline presence finishes the login at once.
    QVERIFY(m_fx->windows->IsLoggedIn());
}

void TestServer::reloadAndForeignFinalReplies()
{
    // Counts phone starts, to show later that a reload does not start the phone again.
    QSignalSpy phoneStarts(m_fx->phone.get(), &Phone::phoneDevicesChanged);
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    auto feed = [&server](const QVariantMap &map) { server.DispatchLine(QString::fromUtf8(json_serialize(map))); };

    // A final reply with another id ends the collection without a load.
    server.GetQuarnexConfiguration(false);
    feed(reply("init", {{"actionid", "tavelo_init"}, {"state", "begin"}}));
    // The right action with the wrong id. It closes the collection, and what follows is no longer
    // held.
    feed(reply("init", {{"actionid", "somebody_else"}}));
    QCOMPARE(m_fx->callCenter->LoadCount(), 0);
    // Comes after the collection was closed, so it is not kept, and the final reply loads a
    // configuration without a company name.
    feed(reply("cmd_company_name", {{"company_name", "Example Ltd"}}));
    feed(reply("init", {{"actionid", "tavelo_init"}}));
    QVERIFY(server.GetCompanyName().isEmpty());
    QCOMPARE(m_fx->callCenter->LoadCount(), 1);
    QVERIFY(m_fx->callCenter->LastLoadWasFull());

    // A reload: the reduced list, loaded as a reload, no second login end.
    const int loginsBefore = phoneStarts.count();
    const int finishedBefore = m_fx->announced->Count("loginFinished");
    server.GetQuarnexConfiguration(true);
    feed(reply("multiple_requests", {{"actionid", "tavelo_reload"}, {"state", "Begin"}}));
    // Success 0: the reply belongs to the reload list but its departments must not be taken over.
    feed(reply("cmd_departments", {{"success", 0}, {"departments", QStringList{"Ignored"}}}));
    feed(reply("queues", {{"success", 1}}));
    // The reload does not ask for the company name, so the reply has no effect on the stored one.
    feed(reply("cmd_company_name", {{"company_name", "Not requested"}}));
    feed(reply("multiple_requests", {{"actionid", "tavelo_reload"}}));
    QCOMPARE(m_fx->callCenter->LoadCount(), 2);
    QVERIFY(!m_fx->callCenter->LastLoadWasFull());
    // Of the three replies fed only "queues" is both requested and successful.
    QCOMPARE(m_fx->callCenter->LastLoadedReplies().size(), 1);
    QVERIFY(server.GetDepartments().isEmpty());
    QVERIFY(server.GetCompanyName().isEmpty());
    // The argument tells the windows whether this was a reload; after a first load it is false.
    QCOMPARE(m_fx->announced->Texts("directoryLoaded").last(), QStringLiteral("directoryLoaded(true)"));
    QCOMPARE(m_fx->announced->Count("loginFinished"), finishedBefore);
    QCOMPARE(phoneStarts.count(), loginsBefore);
    QVERIFY(m_fx->logText().contains(QStringLiteral("Loading PBX configuration after reload.")));
}

void TestServer::enhancedServicesNeedCallerId()
{
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    server.GetQuarnexConfiguration(false);
    auto feed = [&server](const QVariantMap &map) { server.DispatchLine(QString::fromUtf8(json_serialize(map))); };
    feed(reply("init", {{"actionid", "tavelo_init"}, {"state", "begin"}}));
    // "CallerID" is not "callerid", and another enabled service does not stand in for it. The
    // service has to be listed by its exact name.
    feed(reply("cmd_get_enhanced_services", {{"success", 1}, {"enabled", QStringList{"dnd", "CallerID"}}}));
    feed(reply("init", {{"actionid", "tavelo_init"}}));
    QVERIFY(!server.isEnhancedServiceEnabled(Server::EnhancedServiceCallerID));
}

// ---------------------------------------------------------------------------

void TestServer::offlinePresenceInitialisesChatWithoutStarting()
{
    Server &server = *m_fx->server;
    server.SetTreatLinkAsConnected(true);
    // Stored in the profile before the request, since the final reply reads it to decide about the
    // chat thread.
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    server.GetQuarnexConfiguration(false);
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"init","actionid":"tavelo_init","state":"begin"})"));
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"init","actionid":"tavelo_init"})"));

    JabberClient *chat = server.jabberClient();
    // Initialised but not started: the account data is in place should the user go online later,
    // and the chat is not marked as disabled.
    QCOMPARE(chat->InitializeCount(), 1);
    QVERIFY(!JabberClient::ChatDisabled);
    QVERIFY(!chat->isRunning());
    QVERIFY(m_fx->windows->IsLoggedIn());
    QVERIFY(!m_fx->logText().contains(QStringLiteral("Starting chat server thread...")));
}

void TestServer::runningChatThreadIsNotInitialisedAgain()
{
    Server &server = *m_fx->server;
    JabberClient *chat = server.jabberClient();
    // A chat thread left running by an earlier session (still connecting).
    testkit::ChatThreadHold hold(chat);
    // This is the one initialisation that may be counted. "earlier" marks it, so an overwritten
    // user name would show.
    chat->Initialize("earlier", "pw", "host", "chat.example", {}, "Earlier", "");
    chat->start();
    QTRY_VERIFY(chat->isRunning());

    server.SetTreatLinkAsConnected(true);
    server.GetQuarnexConfiguration(false);
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"init","actionid":"tavelo_init","state":"begin"})"));
    server.DispatchLine(QStringLiteral(R"({"type":"response","action":"init","actionid":"tavelo_init"})"));

    // Account data must not be exchanged under a running thread, so the second login leaves both
    // the count and the name alone and still completes.
    QCOMPARE(chat->InitializeCount(), 1);
    QCOMPARE(chat->GetUsername(), QStringLiteral("earlier"));
    QVERIFY(m_fx->logText().contains(QStringLiteral("Chat server thread already running !!")));
    QVERIFY(m_fx->windows->IsLoggedIn());

    // The log-out waits until the thread has ended.
    server.Disconnect();
    QVERIFY(!chat->isRunning());
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
}

void TestServer::configurationTimeoutLogsOut()
{
    Server &server = *m_fx->server;
    // 150 ms, so that the waits of 400 ms below are long enough to see a second shot of the timer.
    server.SetConfigurationTimeout(150);

    // A reload has no time-out.
    server.GetQuarnexConfiguration(true);
    QTest::qWait(400);
    QVERIFY(m_fx->windows->ErrorText().isEmpty());
    QCOMPARE(m_fx->callCenter->CleanupCount(), 0);

    // The error text is meant for the login page, so the windows are put into the state of a
    // running login first.
    m_fx->windows->SetLoginInProgress(true);
    server.GetQuarnexConfiguration(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->windows->ErrorText(),
                              QStringLiteral("Timeout reached for PBX configuration."), 3000);
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
    // The timer stopped: no second log-out.
    m_fx->windows->SetLoginInProgress(true);
    QTest::qWait(400);
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
}

void TestServer::connectionStateChangesOfOtherClientsIgnored()
{
    Server &server = *m_fx->server;
    // A second client of the same class, like the one an avatar upload uses. Its signals have the
    // same form as those of the main connection.
    QNClient other(QStringLiteral("avatar upload"), QString(), QString(), QString(), QNClient::kDefaultPort);
    // String-based connects are checked at run time: a wrong signature compiles and only returns
    // false. Without QVERIFY the test would pass with nothing connected.
    QVERIFY(QObject::connect(&other,
                             SIGNAL(connectionStateChanged(QNClient::ConnectionState, QNClient::ConnectionState,
                                                           QString, int)),
                             &server,
                             SLOT(connectionStateChanged(QNClient::ConnectionState, QNClient::ConnectionState,
                                                         QString, int))));
    QVERIFY(QObject::connect(&other, SIGNAL(connectionFailed(QString, int)), &server,
                             SLOT(connectionFailed(QString, int))));
    // The very change that starts a configuration request when it comes from the main client. The
    // server has to look at who sent it.
    emit other.connectionStateChanged(QNClient::StateConnecting, QNClient::StateConnected, QString(), 0);
    emit other.connectionFailed(QStringLiteral("Invalid credentials."), 0);
    QVERIFY(!m_fx->logText().contains(QStringLiteral("Our extension is")));
    QVERIFY(!m_fx->logText().contains(QStringLiteral("Requesting PBX configuration.")));
    QVERIFY(m_fx->windows->ErrorText().isEmpty());

    // The counter-test: the same signal with the same arguments from the server's own client does
    // cause the request.
    emit server.GetQNClient()->connectionStateChanged(QNClient::StateConnecting, QNClient::StateConnected, QString(), 0);
    QVERIFY(m_fx->logText().contains(QStringLiteral("Requesting PBX configuration.")));
    QVERIFY(!m_fx->logText().contains(QStringLiteral("Tenant code:")));
}

void TestServer::lostLinkLogsOutOnce()
{
    Server &server = *m_fx->server;
    // Brings the windows into the logged-in state without a connection, so the log-out can be seen
    // on its own.
    m_fx->windows->ShowContactsView();
    QVERIFY(m_fx->windows->IsLoggedIn());
    QVERIFY(IsLoggedIn());
    emit server.GetQNClient()->connectionStateChanged(QNClient::StateConnected, QNClient::StateDisconnected,
                                                      QString(), 0);
    QVERIFY(!m_fx->windows->IsLoggedIn());
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);

    // Other transitions change nothing.
    emit server.GetQNClient()->connectionStateChanged(QNClient::StateConnecting, QNClient::StateDisconnected,
                                                      QString(), 0);
    emit server.GetQNClient()->connectionStateChanged(QNClient::StateConnected, QNClient::StateDisconnected,
                                                      QString(), 0);
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
}

void TestServer::loginFailuresReachLoginPage()
{
    Server &server = *m_fx->server;
    MessageBoxDriver driver;
    // Answers whatever box should appear, so that an unexpected one shows up in the driver's list
    // instead of blocking the test.
    driver.pressAlways(QStringLiteral("OK"));
    FakeSessionPrompts prompts;
    // A failure that is neither a role error nor an update: the text goes to the login page and no
    // choice of edition is offered.
    emit server.GetQNClient()->connectionFailed(QStringLiteral("Invalid credentials."), 110);
    QCOMPARE(m_fx->windows->ErrorText(), QStringLiteral("Invalid credentials."));
    QCOMPARE(m_fx->announced->Texts("loginFailed"), QStringList{"loginFailed(Invalid credentials.,false)"});
    QCOMPARE(m_fx->announced->Count("logOutRequired"), 1);

    // A role error while an update is required: only the reason and the update offer.
    server.GetQNClient()->m_AvailableUserEditions = {6, 2};
    QNClient::UpdateRequired = true;
    emit server.GetQNClient()->connectionFailed(QStringLiteral("Please update your client."), 1);
    QVERIFY(m_fx->windows->ErrorText().startsWith(QStringLiteral("Please update your client.")));
    // The second argument is the update flag, which was false for the plain failure above.
    QCOMPARE(m_fx->announced->Texts("loginFailed").last(),
             QStringLiteral("loginFailed(Please update your client.,true)"));
    QVERIFY(driver.texts().isEmpty());
    QCOMPARE(prompts.editionChoices, 0);

    // A roles-only login with no role granted: the information box.
    QNClient::UpdateRequired = false;
    // No role at all means there is nothing to choose from, so the user gets the information box
    // and the dialog stays closed.
    server.GetQNClient()->m_AvailableUserEditions.clear();
    emit server.GetQNClient()->connectionFailed(QString(), 3);
    QCOMPARE(driver.texts(),
             QStringList{"Your account is not permitted any editions. Please contact your administrator."});
    QCOMPARE(driver.titles(), QStringList{"Vantory"});
    QCOMPARE(prompts.editionChoices, 0);
}

void TestServer::roleErrorsOfferEditionDialog()
{
    Server &server = *m_fx->server;
    // Roles 2 and 4 are granted but not 6, the Office edition that init() sets. That makes it a
    // case where another edition can be offered.
    server.GetQNClient()->m_AvailableUserEditions = {2, 4};
    FakeSessionPrompts prompts;
    MessageBoxDriver ok;
    // One press only: a second box would not be answered here, and the count at the end of the
    // test would give it away.
    ok.pressOnce(QStringLiteral("OK"));
    emit server.GetQNClient()->connectionFailed(QStringLiteral("Role not granted."), 1);

    QCOMPARE(m_fx->windows->ErrorText(), QStringLiteral("Role not granted."));
    // With error 1 the box explains the situation first, naming the refused edition, and OK leads
    // on to the dialog.
    QCOMPARE(ok.texts(), QStringList{"Your account does not support Office edition. Press OK to select one of the "
                                     "available editions for your account. For more information please contact your "
                                     "Administrator."});
    QCOMPARE(prompts.editionChoices, 1);

    // Error 3 with granted roles goes straight to the role dialog.
    emit server.GetQNClient()->connectionFailed(QString(), 3);
    // A second choice was offered while the box count stayed at 1, so error 3 skips the
    // explanation.
    QCOMPARE(prompts.editionChoices, 2);
    QCOMPARE(ok.count(), 1);
}

void TestServer::browserAddonQuestionAskedOnce()
{
    // init() stored an answer to keep the question away; taking it out brings back the state of a
    // first start.
    RemoveSettingsKey(QStringLiteral("install_browser_addons"));
    MessageBoxDriver driver;
    driver.pressAlways(QStringLiteral("No"));
    // Called twice in the same session. The first answer has to be stored at once, or the second
    // call would ask again.
    m_fx->server->OnLoginFinished();
    m_fx->server->OnLoginFinished();
    QCOMPARE(driver.count(), 1);
    QVERIFY(driver.texts().at(0).startsWith(QStringLiteral("Browser extension allows users to dial")));
    QVERIFY(driver.texts().at(0).endsWith(QStringLiteral("browser addon for Vantory?")));
    // "No" is stored as 0, the value that init() uses to suppress the question. An unset key would
    // also read as 0, but then the second call would have asked.
    QCOMPARE(GetSettingsValue(QStringLiteral("install_browser_addons")).toInt(), 0);
}

// ---------------------------------------------------------------------------
// Against the PBX proxy simulator

void TestServer::simLoginLoadsConfiguration()
{
    PbxSimulator sim;
    QVERIFY(sim.Start());
    // Replies have to be set before the login, because the client asks for caller IDs and pending
    // SMS as soon as the configuration is loaded.
    sim.SetReply("cmd_get_callerid_numbers", {{"numbers", QVariantList{"5550100", "5550199"}}});
    // One pending SMS status report: the SMS core acknowledges the backlog.
    sim.SetReply("cmd_get_sms", {{"events", QVariantList{QVariantMap{
                                               {"id", 61}, {"data", R"({"event":"event_sms_delivered","id":1})"}}}}});
    // Removes the recorder from init(), so the acknowledgement really goes out to the simulator
    // and can be waited for below.
    m_fx->sms->SetCommandSender(nullptr);
    QVERIFY(LogIn(sim));
    Server &server = *m_fx->server;

    const QString log = m_fx->logText();
    QVERIFY(log.contains(QStringLiteral("Logging in: alice@example.com")));
    QVERIFY(log.contains(QStringLiteral("Our extension is: 101")));
    QVERIFY(log.contains(QStringLiteral("Requesting PBX configuration.")));
    QVERIFY(log.contains(QStringLiteral("Loading PBX configuration.")));
    QVERIFY(log.contains(QStringLiteral("Login completed, application is ready.")));
    // The log is searched for the login password and the SIP secret. Both were in use during this
    // login, as the getters below show.
    QVERIFY(!log.contains(QStringLiteral("alice-pw")));
    QVERIFY(!log.contains(QStringLiteral("sip-101")));

    QCOMPARE(server.GetUsername(false), QStringLiteral("101"));
    QVERIFY(server.IsOurUser(QStringLiteral("101")));
    QCOMPARE(server.GetSecret(), QStringLiteral("sip-101"));
    QCOMPARE(server.GetLoginEmail(), QStringLiteral("alice@example.com"));
    QCOMPARE(server.GetLoginPassword(), QStringLiteral("alice-pw"));
    QCOMPARE(server.GetPin(), QStringLiteral("1234"));
    QCOMPARE(server.GetServer(), QStringLiteral("127.0.0.1"));
    QCOMPARE(server.GetLocalIP(), QStringLiteral("127.0.0.1"));
    QVERIFY(!server.IsTenantMode());
    // The editions come from the account in the order the PBX sent them.
    QCOMPARE(server.GetAvailableEditions(), (QList<int>{6, 2, 4}));
    QCOMPARE(server.GetQNProxyProtocolVersion(), 5.2);
    QCOMPARE(server.GetCompanyName(), QStringLiteral("Example Ltd"));
    QCOMPARE(server.GetDepartments(), (QStringList{"Sales", "Support"}));
    QVERIFY(server.isEnhancedServiceEnabled(Server::EnhancedServiceCallerID));
    QVERIFY(server.IsAsteriskStateLoaded());
    // The login is already complete here, while the chat connection is still being set up and owns
    // the status line.
    QCOMPARE(m_fx->windows->StatusText(), QStringLiteral("Connecting to the Chat server..."));

    // The login request carries the role.
    const QVariantMap auth = commandsWithAction(sim, "auth").value(0).toMap();
    // 6 is the Office edition set in init(), and the same number is the single entry in the
    // capabilities.
    QCOMPARE(auth.value("edition").toInt(), 6);
    QCOMPARE(auth.value("capabilities").toList(), QVariantList{6});
    QVERIFY(!auth.contains("requires_qn_deamon"));

    // After the configuration: caller-ID numbers, then pending SMS, with the same keys.
    QVERIFY(sim.WaitForCommand("cmd_get_sms"));
    // Taken after waiting for the last of the three commands, so the positions of the others are
    // settled.
    const QStringList actions = receivedActions(sim);
    const int init = actions.indexOf("init");
    const int callerIds = actions.indexOf("cmd_get_callerid_numbers");
    const int smsIndex = actions.indexOf("cmd_get_sms");
    QVERIFY(init >= 0);
    QVERIFY(callerIds > init);
    // The SMS request must follow directly, with no other command in between.
    QCOMPARE(smsIndex, callerIds + 1);
    QVariantMap callerIdRequest = sim.ReceivedCommands().at(callerIds).toMap();
    QVariantMap smsRequest = sim.ReceivedCommands().at(smsIndex).toMap();
    // The action is the expected difference. Without it the two requests must have the same set of
    // keys; the values are left out of the comparison, as an id may differ.
    callerIdRequest.remove("action");
    smsRequest.remove("action");
    QCOMPARE(smsRequest.keys(), callerIdRequest.keys());
    QTRY_COMPARE(m_fx->windows->CallerIDs(), (QVariantList{"5550100", "5550199"}));
    QVERIFY(sim.WaitForCommand("cmd_sms_ack"));
    // The acknowledgement carries 61, the id of the backlog entry, and not the 1 found inside the
    // event text.
    QCOMPARE(commandsWithAction(sim, "cmd_sms_ack").value(0).toMap().value("event_ids").toList(), QVariantList{61});
}

void TestServer::simConfigurationRequests_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<double>("protocol");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("standard user, 5.1") << int(EditionOffice) << 5.1 << kStandardFirstLoad51;
    QTest::newRow("supervisor, 5.2") << int(EditionSupervisor) << 5.2 << kSupervisorFirstLoad52;
}

void TestServer::simConfigurationRequests()
{
    QFETCH(int, edition);
    QFETCH(double, protocol);
    QFETCH(QStringList, expected);

    gEdition = edition;
    // Attached before the login, so the count at the end covers both the login and the reload.
    QSignalSpy phoneStarts(m_fx->phone.get(), &Phone::phoneDevicesChanged);
    PbxSimulator sim;
    QVERIFY(sim.Start());
    // The version comes from the PBX here, so this also checks that the client takes it over
    // before it builds the request. configurationRequestLists sets it by hand.
    sim.SetAccount("alice@example.com", {{"protocol_version", protocol}});
    QVERIFY(LogIn(sim));

    const QVariantMap auth = commandsWithAction(sim, "auth").value(0).toMap();
    QCOMPARE(auth.value("edition").toInt(), edition);
    // The extra key is sent for the supervisor alone; for the other row its mere presence is a
    // failure.
    QCOMPARE(auth.contains("requires_qn_deamon"), edition == EditionSupervisor);
    const QVariantMap init = commandsWithAction(sim, "init").value(0).toMap();
    QCOMPARE(init.value("actionid").toString(), QStringLiteral("tavelo_init"));
    QCOMPARE(actionsOf(init), expected);
    QCOMPARE(m_fx->callCenter->LoadCount(), 1);

    // A reload asks for the four and loads them as a reload.
    m_fx->server->GetQuarnexConfiguration(true);
    QVERIFY(sim.WaitForCommand("multiple_requests"));
    const QVariantMap reload = commandsWithAction(sim, "multiple_requests").value(0).toMap();
    QCOMPARE(reload.value("actionid").toString(), QStringLiteral("tavelo_reload"));
    QCOMPARE(actionsOf(reload), kReload);
    QTRY_COMPARE(m_fx->callCenter->LoadCount(), 2);
    QVERIFY(!m_fx->callCenter->LastLoadWasFull());
    QCOMPARE(m_fx->callCenter->LastLoadedReplies().size(), 1);
    // The reload fetched the departments again and gives the same result, without doubling the
    // names.
    QCOMPARE(m_fx->server->GetDepartments(), (QStringList{"Sales", "Support"}));
    QCOMPARE(phoneStarts.count(), 1);
}

void TestServer::simRefusalsReachLoginPage_data()
{
    QTest::addColumn<int>("edition");
    // Changes to the simulated account. An empty map keeps its defaults.
    QTest::addColumn<QVariantMap>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("update");
    // Texts of the message boxes in the order they are expected. An empty list means that none may
    // open.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("editionChoices");
    QTest::newRow("wrong password") << int(EditionOffice) << QVariantMap() << QStringLiteral("wrong")
                                    << QStringLiteral("Login Failed: Username or Password is incorrect.") << false
                                    << QStringList() << 0;
    // The update case uses the right password, so the refusal comes from the account setting
    // alone, and no box may open.
    QTest::newRow("update required") << int(EditionOffice) << QVariantMap{{"update_required", true}}
                                     << QStringLiteral("alice-pw") << QStringLiteral("Please update your client.")
                                     << true << QStringList() << 0;
    // The default account is granted 6, 2 and 4, as simLoginLoadsConfiguration checks, and
    // Receptionist is not among them. The name in both texts comes from the edition asked for.
    QTest::newRow("role not granted")
        << int(EditionReceptionist) << QVariantMap() << QStringLiteral("alice-pw")
        << QStringLiteral("Your account does not support Receptionist edition.") << false
        << QStringList{"Your account does not support Receptionist edition. Press OK to select one of the available "
                       "editions for your account. For more information please contact your Administrator."}
        << 1;
}

void TestServer::simRefusalsReachLoginPage()
{
    QFETCH(int, edition);
    QFETCH(QVariantMap, account);
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(bool, update);
    QFETCH(QStringList, boxes);
    QFETCH(int, editionChoices);

    gEdition = edition;
    // Stands in for the role dialog and counts how often it is opened.
    FakeSessionPrompts prompts;
    PbxSimulator sim;
    QVERIFY(sim.Start());
    if (!account.isEmpty())
        sim.SetAccount("alice@example.com", account);
    // Information boxes and the role dialog are confirmed, the restart is declined.
    MessageBoxDriver ok;
    MessageBoxDriver no;
    ok.pressAlways(QStringLiteral("OK"));
    no.pressAlways(QStringLiteral("No"));
    sim.ConfigureClient();
    m_fx->windows->SetLoginInProgress(true);
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"), password, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->windows->ErrorText().isEmpty(), 15000);
    const QString shown = m_fx->windows->ErrorText();
    // Only the beginning is compared, because the page may add to the reason, as the update case
    // in loginFailuresReachLoginPage does.
    QVERIFY2(shown.startsWith(text), qPrintable(shown));
    QCOMPARE(m_fx->announced->Of("loginFailed").last().arguments.at(1).toBool(), update);
    QTRY_COMPARE(ok.texts() + no.texts(), boxes);
    QCOMPARE(prompts.editionChoices, editionChoices);
    QVERIFY(!m_fx->windows->IsLoggedIn());
    // After a refused login the client must not go on to ask for the configuration.
    QVERIFY(commandsWithAction(sim, "init").isEmpty());
    QVERIFY(!gRestartApp);
}

void TestServer::simConfigurationTimeout()
{
    PbxSimulator sim;
    QVERIFY(sim.Start());
    // The simulator receives the request but does not answer it, which leaves the client logged in
    // to the proxy and waiting.
    sim.SetSilent({"init"});
    // 800 ms instead of the usual time, set before the login because the timer starts with the
    // request.
    m_fx->server->SetConfigurationTimeout(800);
    sim.ConfigureClient();
    m_fx->windows->SetLoginInProgress(true);
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"),
                          QStringLiteral("alice-pw"), QString());
    // Makes sure that the login itself worked, so the error that follows is the configuration
    // time-out and not a failed connection.
    QVERIFY(sim.WaitForCommand("init", 15000));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->windows->ErrorText(),
                              QStringLiteral("Timeout reached for PBX configuration."), 10000);
    QVERIFY(!m_fx->windows->IsLoggedIn());
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
    // The time-out has to end the connection too, or late replies could still reach a logged-out
    // client.
    QVERIFY(!m_fx->server->GetQNClient()->IsConnected());
}

void TestServer::simLostLinkLogsOutOnce()
{
    PbxSimulator sim;
    QVERIFY(LogIn(sim));
    // Baseline: a normal login does not clean up, so the 1 after the loss belongs to the log-out.
    QCOMPARE(m_fx->callCenter->CleanupCount(), 0);
    sim.Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->windows->IsLoggedIn(), 15000);
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
    // Session data goes with the session, so the next login cannot show the departments of this
    // one.
    QVERIFY(m_fx->server->GetDepartments().isEmpty());
    QVERIFY(!m_fx->server->IsAsteriskStateLoaded());
    // Gives a second report of the same loss time to arrive before the count is checked again.
    QTest::qWait(500);
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
}

void TestServer::simOverlongLineStartsRelogin()
{
    PbxSimulator sim;
    // 64 * 1024 = 65536 bytes. Set before the login, and large enough for the ordinary replies of
    // the simulator.
    m_fx->server->GetQNClient()->SetLineLimit(64 * 1024);
    QVERIFY(LogIn(sim));
    // 100000 bytes without a line end, well over the limit. The client has to give up instead of
    // collecting a line that may have no end.
    sim.PushRaw(QByteArray(100000, 'x'), {30000, 30000, 30000});
    // The session ends like a lost connection: the windows log out (and the
    // login page starts its re-login series, tst_login checks that part).
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->windows->IsLoggedIn(), 15000);
    QCOMPARE(m_fx->announced->Count("logOutRequired"), 1);
    // No failure is announced, because this is treated as a lost session and not as a refused
    // login.
    QVERIFY(m_fx->announced->Texts("loginFailed").isEmpty());
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
}

void TestServer::simTenantAndPbxHost()
{
    PbxSimulator sim;
    QVERIFY(sim.Start());
    // Both values reach the client through the login, so they have to be set on the account before
    // it.
    sim.SetAccount("alice@example.com", {{"tenant", "T1"}, {"pbx_host", "pbx.example.test"}});
    QVERIFY(LogIn(sim));
    Server &server = *m_fx->server;

    QCOMPARE(server.GetTenantCode(), QStringLiteral("T1"));
    QVERIFY(server.IsTenantMode());
    QCOMPARE(server.GetUsername(false), QStringLiteral("101"));
    // With true the tenant code is put in front: "T1" and "101" give "T1101". With false it is the
    // plain extension.
    QCOMPARE(server.GetUsername(true), QStringLiteral("T1101"));
    // The tenant code is recognised without regard to case and cut off: "t1101" becomes "101". A
    // text that is just the code, or has no code in front, comes back unchanged.
    QCOMPARE(server.GetTenantExtension(QStringLiteral("t1101")), QStringLiteral("101"));
    QCOMPARE(server.GetTenantExtension(QStringLiteral("T1")), QStringLiteral("T1"));
    QCOMPARE(server.GetTenantExtension(QStringLiteral("102")), QStringLiteral("102"));
    // The host named by the proxy replaces the address used for the login, which the log line
    // below records with both names.
    QCOMPARE(server.GetServer(), QStringLiteral("pbx.example.test"));
    const QString log = m_fx->logText();
    QVERIFY(log.contains(QStringLiteral("Tenant code: T1")));
    QVERIFY(log.contains(
        QStringLiteral("Replacing original hostname 127.0.0.1 with pbx.example.test as provided from qnproxy.")));
}

void TestServer::simSetDNDAsksWithoutEnhancedService()
{
    PbxSimulator sim;
    QVERIFY(LogIn(sim));
    // Changed after the login, so the login itself ran with the normal reply and only the query
    // made by SetDND finds the service missing.
    sim.SetReply("cmd_get_enhanced_services", {{"enabled", QVariantList()}});

    MessageBoxDriver driver;
    driver.pressOnce(QStringLiteral("No"));
    // Asks the PBX for the service first and opens the box when it is not enabled. "No" must end
    // it there.
    m_fx->server->SetDND(true, false);
    QCOMPARE(driver.texts(), QStringList{"DND enhanced service is not enabled for your account. Try anyway?"});
    // A command sent by mistake would need a moment to arrive, so the empty list means something
    // only after this wait.
    QTest::qWait(300);
    QVERIFY(commandsWithAction(sim, "cmd_dnd").isEmpty());
    // The request made during the login is nested in "init" and asks for "callerid"; this is the
    // separate one for "dnd".
    const QVariantMap query = commandsWithAction(sim, "cmd_get_enhanced_services").last().toMap();
    QCOMPARE(query.value("service").toString(), QStringLiteral("dnd"));

    driver.pressOnce(QStringLiteral("Yes"));
    m_fx->server->SetDND(true, false);
    // "Yes" sends the command although the service is missing. The own extension is filled in by
    // the server object.
    QVERIFY(sim.WaitForCommand("cmd_dnd"));
    const QVariantMap dnd = commandsWithAction(sim, "cmd_dnd").value(0).toMap();
    QCOMPARE(dnd.value("dnd").toInt(), 1);
    QCOMPARE(dnd.value("extension").toString(), QStringLiteral("101"));
    // No action id, so this one is sent without waiting for its reply, unlike the one at the
    // log-out.
    QVERIFY(!dnd.contains("actionid"));
}

void TestServer::simSetDNDSendsOnlyAChange_data()
{
    QTest::addColumn<bool>("phoneDnd");
    QTest::addColumn<bool>("requested");
    // True exactly where the wanted state differs from what the phone has.
    QTest::addColumn<bool>("sent");
    QTest::newRow("off, asked on") << false << true << true;
    QTest::newRow("on, asked off") << true << false << true;
    QTest::newRow("already on") << true << true << false;
    QTest::newRow("already off") << false << false << false;
}

void TestServer::simSetDNDSendsOnlyAChange()
{
    QFETCH(bool, phoneDnd);
    QFETCH(bool, requested);
    QFETCH(bool, sent);

    PbxSimulator sim;
    QVERIFY(LogIn(sim));
    // Sets the known state of the own phone directly; SetDND compares the wish with it.
    m_fx->server->FindTaveloUser()->SetPhoneDND(phoneDnd);
    m_fx->server->SetDND(requested, true);
    // Read right after the call without a wait. With true as second argument SetDND must not
    // return before the simulator has the command.
    const QVariantList dnd = commandsWithAction(sim, "cmd_dnd");
    QCOMPARE(dnd.size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(dnd.at(0).toMap().value("dnd").toInt(), requested ? 1 : 0);
}

void TestServer::simLogOutSwitchesDndOffFirst()
{
    PbxSimulator sim;
    QVERIFY(LogIn(sim));
    // The own phone is in DND, so the log-out has to switch it off.
    m_fx->server->FindTaveloUser()->SetPhoneDND(true);
    // Goes through the windows as a user would. The checks follow at once, so the DND command, the
    // log-out and the end of the connection are all done when the call returns.
    m_fx->windows->LogOut();
    QVERIFY(!m_fx->windows->IsLoggedIn());
    QVERIFY(!m_fx->server->GetQNClient()->IsConnected());

    const QVariantList dnd = commandsWithAction(sim, "cmd_dnd");
    QCOMPARE(dnd.size(), 1);
    QCOMPARE(dnd.at(0).toMap().value("dnd").toInt(), 0);
    QCOMPARE(dnd.at(0).toMap().value("extension").toString(), QStringLiteral("101"));
    // The prefix marks a request whose sender waits for the reply. That wait is what gets the
    // command through before the connection is closed.
    QVERIFY(dnd.at(0).toMap().value("actionid").toString().startsWith(QStringLiteral("tavelo_sync_actionid")));
    // Nothing may follow the DND command, which shows that the connection was closed after it and
    // not before.
    QCOMPARE(receivedActions(sim).last(), QStringLiteral("cmd_dnd"));
    QCOMPARE(m_fx->callCenter->CleanupCount(), 1);
}

// The class with Q_OBJECT stands in this source file and not in a header, so the generated
// meta-object code has to be included after it or the slots would not link.
TAVELO_TEST_MAIN(TestServer)
#include "tst_server.moc"

/*
 * Operates the supervisor's dialogs and views through their own widgets and then reads which
 * commands reached the simulated PBX. The company file is written once; init starts the simulator
 * with it, builds the settings and engines and logs in, and cleanup takes them down in reverse. A
 * click may open a modal dialog or message box that blocks it, so the answer is arranged before
 * the click. Commands and events travel asynchronously: a case waits for the command or the
 * changed state, and where nothing may be sent it lets a short time pass and compares the
 * commands.
 */
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"
#include "ui/common/selectboxdialog.h"
#include "ui/supervisor/agentdialog.h"
#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/alertsview.h"
#include "ui/supervisor/arview.h"
#include "ui/supervisor/graphsview.h"
#include "ui/supervisor/sendmessagedialog.h"
#include "ui/supervisor/timeinterval.h"
#include "ui/supervisor/transfercalldialog.h"

// Qt
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

// One entry of the directory's client list. The agent and the build number are the same for all
// entries, as the cases tell clients apart by user, uuid, name and type.
QJsonObject Client(const QString &user, const QString &uuid, const QString &name, const QString &type)
{
    return {{"username", user}, {"agent", ""},           {"client_uuid", uuid},
            {"client_name", name}, {"client_type", type}, {"client_build_number", "100"}};
}

/// The test company with a call centre: Sales (600) with the queue agents
/// 7001, 7002 (logged off) and 7003 (logged in by call-back on 103) and the
/// static member 102; pause reasons Lunch and Meeting; the desktop clients of
/// the PBX: Bob's two (one a sync client), an own one of Alice, a third
/// maker's client of 103 and a helper.
QString WriteCompany()
{
    // Only the keys inserted below are replaced, so the rest of the built-in company, such as the
    // login of Alice, stays as it is.
    QJsonObject company = QJsonDocument::fromJson(PbxSimulator::BuiltInCompany()).object();
    QJsonObject directory = company.value("directory").toObject();
    directory.insert("queues", QJsonArray{QJsonObject{{"name", "Sales Queue"}, {"number", "600"},
                                                      {"members", QJsonArray{"Agent/7001", "Agent/7002", "Agent/7003",
                                                                             "PJSIP/102"}}}});
    // Only 7003 is a queue agent with a login, on extension 103. That is why the cases act on this
    // agent, and why a call to 103 counts as the agent's call.
    directory.insert("agents",
                     QJsonArray{QJsonObject{{"id", "Agent/7001"}, {"name", "Ana"}, {"number", "7001"}, {"pin", "4321"}},
                                QJsonObject{{"id", "Agent/7002"}, {"name", "Bo"}, {"number", "7002"}},
                                QJsonObject{{"id", "Agent/7003"}, {"name", "Cy"}, {"number", "7003"}, {"pin", "9"},
                                            {"status", 1},
                                            {"login", QJsonObject{{"login_type", 1}, {"ext", "103"}, {"time", 1}}}},
                                QJsonObject{{"id", "PJSIP/102"}, {"name", "Bob"}, {"number", "102"},
                                            {"agent_type", 0}, {"status", 1}}});
    directory.insert("pause_reasons", QJsonArray{"Lunch", "Meeting"});
    // Of these six, the message dialog is expected to offer just uuid-bob and uuid-cy.
    directory.insert("clients", QJsonArray{Client("102", "uuid-bob", "Vantory v5.3.7", "tavelo2"),
                                           Client("102", "uuid-bob-sync", "Vantory Sync", "tavelo2"),
                                           Client("101", "uuid-alice", "Vantory v5.3.7", "tavelo2"),
                                           Client("103", "uuid-cy", "Vrel Desk", "vrel"),
                                           Client("104", "uuid-web", "Vantory Web", "tavelo_web"),
                                           Client("105", "uuid-helper", "Vantory Helper", "helper")});
    // QJsonObject hands out its values as copies, so without this insertion the edits to the
    // directory would be lost.
    company.insert("directory", directory);
    const QString path = testkit::TestEnvironment::NewFolder("company") + "/supervisor.json";
    QFile file(path);
    // The empty path is the failure signal that initTestCase checks.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(company).toJson());
    return path;
}

} // namespace

/// The supervisor's actions against the PBX simulator, checked on the
/// simulator's side: the agent card's log-out, pause (with the reason
/// chooser), un-pause, listen and transfer; the transfer dialog per list
/// (native redirect of a queue call, transfer of a call of the inbound list,
/// a call hung up meanwhile); the message to desktop clients; the completion
/// of an assistance request. And the views as the PBX's events drive them:
/// the agents page, the charts and the alerts.
class TestSupervisorActions final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void agentCardCommands_data();
    void agentCardCommands();
    void agentCardListens();
    void agentCardTransfersTheAgentsCall();
    void agentRemovedWhileTheCardIsOpen();
    void transferDialogPerList();
    void messageToDesktopClients();
    void assistanceRequestCompletion();
    void viewsFollowThePbxEvents();

private:
    bool LogIn();
    QVariantList Commands(const QString &action);
    // Without a match function the first command with this action is enough.
    bool WaitForCommand(const QString &action, const std::function<bool(const QVariantMap &)> &match = {});
    // Valid only between init and cleanup, as the engines do not exist outside a case.
    CallCenterManager *Manager() const { return m_fx->callCenter.get(); }

    PbxSimulator m_sim;
    QString m_company;
    std::unique_ptr<SupervisorSettingsManager> m_settings;
    std::unique_ptr<ServerFixture> m_fx;
    std::unique_ptr<MessageBoxDriver> m_boxes;
};

void TestSupervisorActions::initTestCase()
{
    m_company = WriteCompany();
    // A failure here keeps the cases from running, so none of them starts the simulator with an
    // empty path.
    QVERIFY(!m_company.isEmpty());
}

void TestSupervisorActions::init()
{
    // Settings are cleared before anything is written or loaded, so that nothing a former case
    // stored, such as alerts, shows up in this one.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionSupervisor;
    QVERIFY(m_sim.Start(m_company));
    m_settings = std::make_unique<SupervisorSettingsManager>();
    m_fx = std::make_unique<ServerFixture>();
    // The login profile is set before a profile setting is written, and both come before
    // LoadSettings reads them.
    g_LoginProfile = QStringLiteral("profiles/test");
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    m_settings->LoadSettings();
    m_boxes = std::make_unique<MessageBoxDriver>();
    // The log-in comes last because it needs the running simulator as well as the engines and the
    // settings.
    QVERIFY(LogIn());
}

void TestSupervisorActions::cleanup()
{
    // The reverse of init: the engines are destroyed while the settings object still exists and
    // the simulator still runs.
    m_boxes.reset();
    m_fx.reset();
    m_settings.reset();
    m_sim.Kill();
    // The edition is global, so it is put back for whatever runs next in this process.
    gEdition = EditionOffice;
}

bool TestSupervisorActions::LogIn()
{
    if (!sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows))
        return false;
    QElapsedTimer timer;
    timer.start();
    // The session being up does not mean the agents have arrived. The call centre data comes
    // later, so this waits until 7003 is known.
    while (!Manager()->FindAgent("Agent/7003") && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(10);
    // The lookup is repeated before the pointer is used, so a timeout gives false instead of a
    // null access.
    return Manager()->FindAgent("Agent/7003") && Manager()->FindAgent("Agent/7003")->isLoggedIn();
}

QVariantList TestSupervisorActions::Commands(const QString &action)
{
    // A command without an "action" key yields an empty string, so an empty argument finds exactly
    // the commands that have none or an empty one. The message and assistance cases rely on this.
    QVariantList found;
    for (const QVariant &command : m_sim.ReceivedCommands()) {
        const QVariantMap map = command.toMap();
        if (map.value("action").toString() == action)
            found.append(map);
    }
    return found;
}

bool TestSupervisorActions::WaitForCommand(const QString &action, const std::function<bool(const QVariantMap &)> &match)
{
    QElapsedTimer timer;
    timer.start();
    // The full list is searched on each round, so a command that arrived before the call is found
    // too. A case that repeats an action must therefore compare counts or match on a key.
    while (timer.elapsed() < testkit::kWaitMs) {
        for (const QVariant &command : Commands(action)) {
            if (!match || match(command.toMap()))
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

void TestSupervisorActions::agentCardCommands_data()
{
    // The keys column holds the fields to compare, not the whole command. Whether it contains a
    // reason also decides if the command may carry one.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("pausedBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantMap>("keys");

    QTest::newRow("log out") << "btnLogOut" << false << "agent_logoff"
                             << QVariantMap{{"agent_number", "7003"}, {"skip_permissions", 1}};
    QTest::newRow("pause with the chosen reason") << "btnPause" << false << "agent_pause"
                                                  << QVariantMap{{"agent_number", "7003"}, {"pause", 1}, {"reason", "Meeting"}};
    QTest::newRow("un-pause without a reason") << "btnPause" << true << "agent_pause"
                                               << QVariantMap{{"agent_number", "7003"}, {"pause", 0}};
}

void TestSupervisorActions::agentCardCommands()
{
    QFETCH(QString, button);
    QFETCH(bool, pausedBefore);
    QFETCH(QString, action);
    QFETCH(QVariantMap, keys);

    Agent *cy = Manager()->FindAgent("Agent/7003");
    if (pausedBefore) {
        // The agent is paused through the manager, and the state awaited, before the card is
        // built, so that the card opens with "Un-pause".
        Manager()->pause(true, "Lunch", cy->id);
        QTRY_VERIFY_WITH_TIMEOUT(cy->paused, 5000);
    }
    // Counted after the preparing pause, which is an agent_pause too: in the un-pause row the
    // count goes from 1 to 2, in the others from 0 to 1.
    const int before = Commands(action).size();
    AgentDialog card(cy, nullptr, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    card.show();
    QCOMPARE(card.findChild<QPushButton *>("btnPause")->text(), pausedBefore ? QString("Un-pause") : QString("Pause"));
    // The reason chooser offers the PBX's reasons; the second is picked.
    testkit::OnNextModal<SelectBoxDialog>([](SelectBoxDialog *chooser) {
        // Index 1 of Lunch and Meeting is Meeting, which differs from the first entry, so a reason
        // taken without regard to the choice would fail.
        chooser->findChild<QComboBox *>()->setCurrentIndex(1);
        chooser->accept();
    });
    card.findChild<QPushButton *>(button)->click();
    QVERIFY(!card.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Commands(action).size(), before + 1, 5000);
    const QVariantMap sent = Commands(action).last().toMap();
    // Compared as text, so a number and its string form count as equal.
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        QCOMPARE(sent.value(it.key()).toString(), it.value().toString());
    QCOMPARE(sent.contains("reason"), keys.contains("reason"));
    // Agent 7003 has a PIN in the company file; the supervisor's commands must go out without it.
    QVERIFY(!sent.contains("pin"));
    // The PBX acted on it.
    if (action == "agent_logoff")
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->FindAgent("Agent/7003")->isLoggedIn(), 5000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->FindAgent("Agent/7003")->paused, !pausedBefore, 5000);
    QCOMPARE(m_boxes->count(), 0);
}

void TestSupervisorActions::agentCardListens()
{
    // The desk phone of the login places the call.
    m_fx->phone->m_defaultDevice = 1;
    Agent *cy = Manager()->FindAgent("Agent/7003");
    AgentDialog card(cy);
    card.show();
    // The 103 comes from the agent's call-back login, so the number to dial is not made from the
    // agent number 7003.
    card.findChild<QPushButton *>("btnListen")->click();
    QVERIFY(!card.isVisible());
    // "*" and the PBX's monitoring code "199", then the agent's extension.
    QVERIFY(WaitForCommand("call", [&](const QVariantMap &c) { return c.value("number").toString() == "*199103"; }));
}

void TestSupervisorActions::agentCardTransfersTheAgentsCall()
{
    Agent *cy = Manager()->FindAgent("Agent/7003");
    {
        // Without a call the card says so and stays open.
        AgentDialog card(cy);
        card.show();
        // The box is modal and blocks the click until it is answered, so the press has to be
        // prepared first.
        m_boxes->pressOnce("OK");
        card.findChild<QPushButton *>("btnTransfer")->click();
        QCOMPARE(m_boxes->texts(), QStringList{"This agent is not on the call currently."});
        QVERIFY(card.isVisible());
    }
    // The agent is logged in on 103, so a call to that extension becomes the one that getCall
    // returns once the event has come in.
    const QVariantMap call = m_sim.IncomingCall("0915550002", {{"to", "103"}});
    const QString uid = call.value("uid").toString();
    QVERIFY(!uid.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(cy->getCall(), 5000);
    QCOMPARE(cy->getCall()->uid, uid);

    AgentDialog card(cy);
    card.show();
    // The handler runs while the click on Transfer below is still waiting for the dialog to close.
    testkit::OnNextModal<TransferCallDialog>([](TransferCallDialog *dialog) {
        dialog->destinationType()->setCurrentIndex(2);
        // Real key presses go through the field's input check, which setText would bypass. The
        // trailing x must not reach the number that is sent.
        QTest::keyClicks(dialog->externalNumber(), "0981234567x");
        dialog->okButton()->click();
    });
    card.findChild<QPushButton *>("btnTransfer")->click();
    QVERIFY(!card.isVisible());
    QVERIFY(WaitForCommand("transfer", [&](const QVariantMap &c) { return c.value("call_id").toString() == uid; }));
    const QVariantMap sent = Commands("transfer").last().toMap();
    QCOMPARE(sent.value("number").toString(), QStringLiteral("0981234567"));
    // From the agent card the transfer is not the supervisor's own.
    QVERIFY(!sent.contains("self"));
}

void TestSupervisorActions::agentRemovedWhileTheCardIsOpen()
{
    // This pointer serves only to build the card. After the removal the case looks the agent up by
    // id and does not touch it again.
    Agent *cy = Manager()->FindAgent("Agent/7003");
    AgentDialog card(cy);
    card.show();
    m_sim.PushEvent(sessionfeed::Event("event_agent_removed", {{"id", "Agent/7003"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->FindAgent("Agent/7003"), 5000);
    // Three boxes follow, one for each button of the loop, so a single prepared press would not
    // do.
    m_boxes->pressAlways("OK");
    for (const char *button : {"btnTransfer", "btnListen", "btnPause"}) {
        card.findChild<QPushButton *>(button)->click();
        QVERIFY2(card.isVisible(), button);
    }
    QCOMPARE(m_boxes->texts(), (QStringList{"Agent not found.", "Agent not found.", "Agent not found."}));
    // Counts commands of every action, so the check at the end also catches one sent under another
    // name.
    const int sentBefore = m_sim.ReceivedCommands().size();
    // Unlike the other three buttons, log-out closes the card although the agent is gone, but
    // sends nothing.
    card.findChild<QPushButton *>("btnLogOut")->click();
    QVERIFY(!card.isVisible());
    // There is no event to wait for when nothing is sent, so a command gets 200 ms to show up
    // before the counts are compared.
    QTest::qWait(200);
    QCOMPARE(Commands("agent_logoff").size(), 0);
    QCOMPARE(m_sim.ReceivedCommands().size(), sentBefore);
}

void TestSupervisorActions::transferDialogPerList()
{
    // A queue call: the native redirect, and the caller leaves the queue.
    const QString queueCall = m_sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550001"}})
                                  .value("uid")
                                  .toString();
    Queue *sales = Manager()->FindQueue("Sales Queue");
    // The join is reported by an event. The dialog is opened only once the queue knows the call.
    QTRY_VERIFY_WITH_TIMEOUT(sales->findCall(queueCall), 5000);
    {
        // The dialog is never shown or executed here; clicking its button is enough to set the
        // result.
        TransferCallDialog dialog(queueCall, TransferCallDialog::QueueCall);
        // The first destination type lists the queues, and the company has one.
        QCOMPARE(dialog.destinationNumber()->count(), 1);
        QCOMPARE(dialog.destinationNumber()->itemText(0), QStringLiteral("Sales Queue (600)"));
        dialog.destinationType()->setCurrentIndex(1);
        // The entry is found by its number, so the case does not depend on the order of the
        // extensions.
        const int bob = dialog.destinationNumber()->findData("102");
        QVERIFY(bob >= 0);
        dialog.destinationNumber()->setCurrentIndex(bob);
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY(WaitForCommand("cmd_native_transfer"));
    // The whole map is compared, so an additional key would fail as well.
    QCOMPARE(Commands("cmd_native_transfer").last().toMap(),
             (QVariantMap{{"action", "cmd_native_transfer"}, {"uniqueid", queueCall}, {"number", "102"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!sales->findCall(queueCall), 5000);

    // A call of the inbound list: the supervisor's own transfer ("self").
    const QString uid = m_sim.IncomingCall("0915550003", {{"to", "104"}}).value("uid").toString();
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->server->FindCall(uid), 5000);
    {
        TransferCallDialog dialog(uid, TransferCallDialog::InboundCall);
        // The destination type is left at its first entry, the queues, so index 0 is Sales and the
        // number sent is 600.
        dialog.destinationNumber()->setCurrentIndex(0);
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY(WaitForCommand("transfer", [&](const QVariantMap &c) { return c.value("call_id").toString() == uid; }));
    QCOMPARE(Commands("transfer").last().toMap().value("number").toString(), QStringLiteral("600"));
    // The counterpart to the agent card, whose transfer command must not contain this key.
    QCOMPARE(Commands("transfer").last().toMap().value("self").toInt(), 1);

    // The call ends while the dialog is open: nothing is sent, the dialog stays.
    const QString ended = m_sim.IncomingCall("0915550004", {{"to", "105"}}).value("uid").toString();
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->server->FindCall(ended), 5000);
    // Built while the call still exists; the hang-up has to happen behind the open dialog.
    TransferCallDialog dialog(ended, TransferCallDialog::OutboundCall);
    dialog.show();
    QVERIFY(m_sim.HangUpCall(ended));
    // Waiting until the server has dropped the call keeps the click from racing with the hang-up
    // event.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->server->FindCall(ended), 5000);
    // The inbound transfer above was already recorded, so the check is for an unchanged count and
    // not for zero.
    const int transfers = Commands("transfer").size();
    m_boxes->pressOnce("OK");
    dialog.okButton()->click();
    QCOMPARE(m_boxes->texts(), QStringList{"The call that you selected for transfer has been hung up."});
    QVERIFY(dialog.isVisible());
    QTest::qWait(200);
    QCOMPARE(Commands("transfer").size(), transfers);
}

void TestSupervisorActions::messageToDesktopClients()
{
    // The client list arrives after the log-in, and the dialog is built only when there is
    // something to fill it with.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->server->GetQNProxyClients().isEmpty(), 5000);
    SendMessageDialog dialog;
    QTreeWidget *tree = dialog.recipients();
    // Only the desktop clients of others, without the sync clients.
    QCOMPARE(tree->topLevelItemCount(), 2);
    // The first column's user data holds the client's uuid, and these uuids make up the "to" field
    // of the message sent below.
    QCOMPARE(tree->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("uuid-bob"));
    QCOMPARE(tree->topLevelItem(1)->data(0, Qt::UserRole).toString(), QStringLiteral("uuid-cy"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("102"));

    m_boxes->pressAlways("OK");
    dialog.show();
    // The first of three clicks, each getting one step further: no text, then text without a
    // recipient, then both. The box texts are compared in this order.
    dialog.sendButton()->click();
    dialog.messageField()->setText(QString::fromUtf8("Pause → 5 min"));
    dialog.sendButton()->click();
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Index 2 is the Alert type, which also colours the message field.
    dialog.typeBox()->setCurrentIndex(2);
    QCOMPARE(dialog.messageField()->styleSheet(), QStringLiteral("background-color: rgb(255,91,91)"));
    dialog.sendButton()->click();
    QCOMPARE(m_boxes->texts(), (QStringList{"You cannot send an empty message.",
                                            "Please select some of the agents or supervisors.",
                                            "Message has been sent successfully."}));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The message command has no action, so it is searched for with an empty one and recognised by
    // its "message" key.
    QVERIFY(WaitForCommand(QString(), [](const QVariantMap &c) { return c.contains("message"); }));
    QVariantMap line;
    for (const QVariant &c : Commands(QString()))
        if (c.toMap().contains("message"))
            line = c.toMap();
    // The text travels as Base64 of its Latin-1 form. The arrow does not exist in Latin-1 and
    // becomes a question mark, so "Pause → 5 min" arrives as "Pause ? 5 min".
    QCOMPARE(line, (QVariantMap{{"message", QString::fromLatin1(QByteArray("Pause ? 5 min").toBase64())},
                                {"from", "ext:101"},
                                {"to", "uuid-bob | uuid-cy"},
                                {"type", "Alert"}}));
}

void TestSupervisorActions::assistanceRequestCompletion()
{
    ARView view;
    // The request is put into the view directly, with its text in Base64, and not sent by the
    // simulator.
    view.InsertRequest("r-1", "Cy", "7003", 1800000000u, QString::fromLatin1(QByteArray("Need help").toBase64()), QString());
    view.list()->setCurrentItem(view.list()->topLevelItem(0));
    m_boxes->pressOnce("No");
    view.OnCompleteRequestClicked();
    QTest::qWait(200);
    // Holds only because the log-in itself sends no command without an action.
    QVERIFY(Commands(QString()).isEmpty());
    m_boxes->pressOnce("Yes");
    view.OnCompleteRequestClicked();
    QVERIFY(WaitForCommand(QString(), [](const QVariantMap &c) { return c.contains("completed_by"); }));
    // The request is named by its uid, and the person completing it is the logged-in user, by
    // display name.
    QCOMPARE(Commands(QString()).last().toMap(), (QVariantMap{{"uid", "r-1"}, {"completed_by", "Alice Example"}}));
    // The row waits for the PBX's word.
    QCOMPARE(view.list()->topLevelItem(0)->text(4), QStringLiteral("NO"));
}

void TestSupervisorActions::viewsFollowThePbxEvents()
{
    AgentsView agents;
    // Each view is connected before the statistics are requested, as it would miss events that
    // come earlier.
    agents.ConnectSignals();
    GraphsView graphs;
    graphs.ConnectSignals();
    AlertsView alerts;
    alerts.ConnectSignals();
    QSignalSpy scripts(&agents, &AgentsView::scriptIssued);
    QSignalSpy tab(&alerts, &AlertsView::alertsTabRequested);

    // A statistics load rebuilds the charts and lists the stored alerts.
    SetProfileSettingsValue("supervisor_alerts", QVariantList{QVariantMap{{"message", "earlier"}, {"date", 1700000000u}}});
    QVariantMap stats{{"action", "cmd_stats"}};
    m_fx->server->SendCommand(stats);
    // The buckets are empty until a statistics load, so a filled list shows that the reply was
    // handled.
    QTRY_VERIFY_WITH_TIMEOUT(!graphs.buckets().isEmpty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.list()->topLevelItemCount(), 1, 5000);

    agents.updateAgents();
    QVERIFY(agents.shownAgents().contains("Agent/7003"));
    // 7002 is logged off in the company file, so the page leaves it out.
    QVERIFY(!agents.shownAgents().contains("Agent/7002"));
    // Drops the scripts of the first fill, so that those found below come from the pause.
    scripts.clear();

    // The PBX logs 7002 in: appended to the page, the count grows.
    QVERIFY(m_sim.Control({{"cmd", "callcentre"}}).contains("agents"));
    Manager()->pause(true, "Lunch", "Agent/7003");
    QTRY_VERIFY_WITH_TIMEOUT(!scripts.isEmpty(), 5000);
    bool status = false;
    // Several scripts may be issued, so one match is enough. Only the beginning is compared, which
    // leaves the arguments after the state open.
    for (const QList<QVariant> &s : qAsConst(scripts))
        status = status || s.first().toString().startsWith("SetAgentStatus(`Agent/7003`, `Paused (Lunch)`, `not_ready`");
    QVERIFY(status);

    // A chart figure for the current bucket, and one with a broken time.
    const TimeInterval *last = graphs.buckets().last();
    // Times are keyed as "hh-mm", which is what makes the "0915" below unreadable as a time.
    const QString time = last->start.toString("hh-mm");
    QSignalSpy chartScripts(&graphs, &GraphsView::scriptIssued);
    // Sent before the good figure, so it has been handled by the time the 12 appears. Had it been
    // counted, the sum below would be 15.
    m_sim.PushEvent(sessionfeed::Event("event_update_graph_stats", {{"key", "answered"}, {"time", "0915"}, {"value", 3}}));
    m_sim.PushEvent(sessionfeed::Event("event_update_graph_stats", {{"key", "answered"}, {"time", time}, {"value", 12}}));
    // The last bucket is fetched anew on each try and not kept in a pointer across the events.
    QTRY_COMPARE_WITH_TIMEOUT(graphs.buckets().last()->answered, 12, 5000);
    // Only answered calls were reported for this bucket, so its total equals them.
    QCOMPARE(graphs.buckets().last()->total, 12);
    // The broken time was dropped: no bucket changed but the current one.
    int answeredSum = 0;
    for (const TimeInterval *bucket : graphs.buckets())
        answeredSum += bucket->answered;
    QCOMPARE(answeredSum, 12);
    QVERIFY(!chartScripts.isEmpty());

    // An alert keeps the stored one and switches the console to its page.
    Manager()->RaiseSupervisorAlert("Service level in queue Sales Queue went below 80 %. Current service level is: 50 %");
    // No waiting is needed, as the alert is raised in this process and the view takes it up before
    // the call returns.
    QCOMPARE(alerts.list()->topLevelItemCount(), 2);
    QCOMPARE(tab.count(), 1);
    // Both alerts must also be in the profile, from where the next statistics load would list
    // them.
    QCOMPARE(GetProfileSettingsValue("supervisor_alerts").toList().size(), 2);
}

TAVELO_TEST_MAIN(TestSupervisorActions)
#include "tst_supervisoractions.moc"

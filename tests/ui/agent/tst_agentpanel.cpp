#include "core/callcenter/agent.h"
#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"
#include "ui/agent/agentalertdialog.h"
#include "ui/agent/agentmoduledialog.h"

// Qt
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

using sessionfeed::Event;
using sessionfeed::Reply;
using sessionfeed::UserEntry;

namespace {

constexpr quint32 kNow = 1800000000u;

QVariantMap AgentRecord(const QString &id, const QString &name, int loginType, const QString &ext = QString())
{
    return {{"id", id},
            {"name", name},
            {"number", id.section('/', 1)},
            {"agent_type", id.startsWith("Agent/") ? 1 : 0},
            {"status", id.startsWith("Agent/") ? 1 : (loginType ? 1 : 5)},
            {"login", QVariantMap{{"login_type", loginType}, {"ext", ext}, {"time", kNow - 60}}}};
}

QStringList Column(const QTreeWidget *tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(column));
    return texts;
}

QTreeWidgetItem *Row(const QTreeWidget *tree, const QString &name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

/// The agent panel over a call centre loaded through the session: what the
/// display options and the search list, how call-centre events change single
/// rows, the queue figures with their header totals, the MWT colours and
/// alerts, the alert history, and the panel's opening rule.
///
/// The call centre: own agent 7001 (Ana, ext 101) in Sales; Sales holds
/// 7001, 7002 (Bo, logged in on 102), 7003 (Cy, logged off) and the static
/// member 104 (Dee); Support holds 7004 (Ed, logged in on 105), Night has no member.
class TestAgentPanel final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displayOptions_data();
    void displayOptions();
    void searchListsRegardlessOfOptions();
    void agentEventsChangeSingleRows();
    void queueFiguresAndTotals();
    void waitingTimeColoursAndAlerts();
    void reloadRebuildsBeforeQueuesGo();
    void storedTimerSettingsClamped();
    void alertHistory();
    void opensUnlessTheUserClosedIt();
    void agentWithoutUser();
    void screenshot();

private:
    void LoadCallCentre();
    void Process(const QString &name, const QVariantMap &keys);
    QTreeWidget *Agents() const { return m_panel->agentsList(); }
    QTreeWidget *Queues() const { return m_panel->queuesList(); }

    quint32 m_now = kNow;
    std::unique_ptr<ServerFixture> m_fx;
    std::unique_ptr<AgentModuleDialog> m_panel;
};

void TestAgentPanel::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue("install_browser_addons", 0);
    SetSettingsValue("agent_number", "7001");
    g_LoginProfile = QStringLiteral("profiles/test");
    gEdition = EditionAgent;
    m_now = kNow;
    SetCallCenterClock([this]() { return m_now; });
    AgentModuleDialog::VisibleAgents.clear();
    AgentModuleDialog::VisibleQueues.clear();
    m_fx = std::make_unique<ServerFixture>();
}

void TestAgentPanel::cleanup()
{
    m_panel.reset();
    m_fx.reset();
    SetCallCenterClock({});
    gEdition = EditionOffice;
}

void TestAgentPanel::LoadCallCentre()
{
    m_panel = std::make_unique<AgentModuleDialog>();
    m_panel->ConnectSignals();
    m_fx->callCenter->init();
    const QVariantList queues{
        QVariantMap{{"name", "Sales"}, {"number", "600"}, {"members", QStringList{"Agent/7001", "Agent/7002", "Agent/7003", "PJSIP/104"}},
                    {"loggedin", 3}, {"busy", 1}, {"paused", 1}, {"waiting", 2}, {"mwt_current", kNow - 30}},
        QVariantMap{{"name", "Support"}, {"number", "601"}, {"members", QStringList{"Agent/7004"}}, {"loggedin", 1},
                    {"waiting", 1}, {"mwt_current", kNow - 90}},
        QVariantMap{{"name", "Night"}, {"number", "602"}}};
    const QVariantList agents{AgentRecord("Agent/7001", "Ana", 1, "101"), AgentRecord("Agent/7002", "Bo", 1, "102"),
                              AgentRecord("Agent/7003", "Cy", 0), AgentRecord("PJSIP/104", "Dee", 1),
                              AgentRecord("Agent/7004", "Ed", 2, "105")};
    sessionfeed::LoadConfiguration(
        *m_fx->server,
        {Reply("extensions", {{"extensions", QVariantList{UserEntry("101", "Ana"), UserEntry("102", "Bo"),
                                                          UserEntry("104", "Dee"), UserEntry("105", "Ed")}}}),
         Reply("queues", {{"queues", queues}}), Reply("agents", {{"agents", agents}}),
         Reply("agent_pause_reason_codes", {{"reason_codes", QVariantList{QVariantMap{{"name", "Lunch"}}}}})});
    QVERIFY(m_panel->isLoaded());
}

void TestAgentPanel::Process(const QString &name, const QVariantMap &keys)
{
    sessionfeed::Feed(*m_fx->server, Event(name, keys));
}

void TestAgentPanel::displayOptions_data()
{
    QTest::addColumn<int>("agentOption");
    QTest::addColumn<int>("queueOption");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QStringList>("agents");
    QTest::addColumn<QStringList>("queues");

    SetSettingsValue("agent_panel_selected_agents", QStringList{});
    QTest::newRow("own queues") << 0 << 0 << false << QStringList{"Bo", "Dee"} << QStringList{"Sales"};
    QTest::newRow("own queues with offline") << 0 << 0 << true << QStringList{"Bo", "Cy", "Dee"} << QStringList{"Sales"};
    QTest::newRow("all") << 1 << 1 << false << QStringList{"Bo", "Dee", "Ed"} << QStringList{"Night", "Sales", "Support"};
    QTest::newRow("custom") << 2 << 2 << true << QStringList{"Cy", "Ed"} << QStringList{"Support"};
    QTest::newRow("no agents") << 7 << 7 << true << QStringList{} << QStringList{"Support"};
}

void TestAgentPanel::displayOptions()
{
    QFETCH(int, agentOption);
    QFETCH(int, queueOption);
    QFETCH(bool, offline);
    QFETCH(QStringList, agents);
    QFETCH(QStringList, queues);
    SetSettingsValue("agent_panel_display_agents", agentOption);
    SetSettingsValue("agent_panel_display_queues", queueOption);
    SetSettingsValue("agent_panel_offline_agents", offline ? 1 : 0);
    // The own agent is never listed, not even when picked by hand.
    SetSettingsValue("agent_panel_selected_agents", QStringList{"Agent/7001", "Agent/7003", "Agent/7004"});
    SetSettingsValue("agent_panel_selected_queues", QStringList{"Support"});
    LoadCallCentre();
    QCOMPARE(Column(Agents(), 0), agents);
    QCOMPARE(Column(Queues(), 0), queues);
    QCOMPARE(m_panel->agentCount()->text(), QStringLiteral("Agents: %1").arg(agents.size()));
    QCOMPARE(m_panel->queueCount()->text(), QStringLiteral("Queues: %1").arg(queues.size()));
    QVERIFY(!m_panel->filteredAgents().contains("Agent/7001"));
}

void TestAgentPanel::searchListsRegardlessOfOptions()
{
    LoadCallCentre();
    m_panel->show();
    QCOMPARE(Column(Agents(), 0), (QStringList{"Bo", "Dee"}));

    // A search finds by name or number, offline and outside the own queues,
    // never the own agent.
    m_panel->agentSearch()->setText("700");
    QCOMPARE(Column(Agents(), 0), (QStringList{"Bo", "Cy", "Ed"}));
    m_panel->agentSearch()->setText("E");
    QCOMPARE(Column(Agents(), 0), (QStringList{"Dee", "Ed"}));
    // Blanks are searched as typed by the rebuild...
    m_panel->agentSearch()->setText(" ");
    QCOMPARE(Column(Agents(), 0), QStringList{});
    // ... but a single update takes them as no search and applies the filter.
    Process("event_agent_name_changed", {{"id", "Agent/7002"}, {"newname", "Bob"}});
    QCOMPARE(Column(Agents(), 0), QStringList{"Bob"});

    // Escape clears the field and rebuilds the list.
    QTest::keyClick(m_panel->agentSearch(), Qt::Key_Escape);
    QVERIFY(m_panel->agentSearch()->text().isEmpty());
    QCOMPARE(Column(Agents(), 0), (QStringList{"Bob", "Dee"}));

    m_panel->queueSearch()->setText("60");
    QCOMPARE(Column(Queues(), 0), (QStringList{"Night", "Sales", "Support"}));
    // While the window is hidden a queue rebuild ignores the queue search.
    m_panel->hide();
    m_panel->UpdateQueues();
    QCOMPARE(Column(Queues(), 0), QStringList{"Sales"});
}

void TestAgentPanel::agentEventsChangeSingleRows()
{
    SetSettingsValue("agent_panel_display_agents", 1);
    LoadCallCentre();
    QCOMPARE(Column(Agents(), 0), (QStringList{"Bo", "Dee", "Ed"}));

    Process("event_agent_logged_in", {{"id", "Agent/7003"}, {"ext", "103"}, {"login_type", 2}});
    QCOMPARE(Column(Agents(), 0), (QStringList{"Bo", "Cy", "Dee", "Ed"}));
    QCOMPARE(Row(Agents(), "Cy")->text(2), QStringLiteral("Dynamic"));
    QCOMPARE(m_panel->agentCount()->text(), QStringLiteral("Agents: 4"));

    Process("event_agent_status", {{"id", "Agent/7002"}, {"status", 1}, {"paused", 1}, {"pausereason", "Lunch"}});
    QCOMPARE(Row(Agents(), "Bo")->toolTip(0), QStringLiteral("Paused: Lunch"));
    Process("event_agent_status", {{"id", "Agent/7002"}, {"status", 2}, {"paused", 1}});
    QCOMPARE(Row(Agents(), "Bo")->toolTip(0), QStringLiteral("On Call"));
    Process("event_agent_status", {{"id", "PJSIP/104"}, {"status", 1}, {"paused", 1}});
    QCOMPARE(Row(Agents(), "Dee")->toolTip(0), QStringLiteral("Paused"));

    // A renamed agent moves to its sorted place.
    Process("event_agent_name_changed", {{"id", "Agent/7002"}, {"newname", "Zed"}});
    QCOMPARE(Column(Agents(), 0), (QStringList{"Cy", "Dee", "Ed", "Zed"}));

    Process("event_agent_logged_off", {{"id", "Agent/7004"}});
    QCOMPARE(Column(Agents(), 0), (QStringList{"Cy", "Dee", "Zed"}));

    // A removed agent's row goes before the record: nothing points at freed memory.
    Process("event_agent_removed", {{"id", "Agent/7003"}});
    QCOMPARE(Column(Agents(), 0), (QStringList{"Dee", "Zed"}));
    QCOMPARE(m_panel->agentCount()->text(), QStringLiteral("Agents: 2"));
    Process("event_agent_created", AgentRecord("Agent/7005", "Al", 1, "106"));
    QCOMPARE(Column(Agents(), 0), (QStringList{"Al", "Dee", "Zed"}));
    // A record created again under a known id replaces the row's record.
    Process("event_agent_created", AgentRecord("Agent/7005", "Alf", 1, "106"));
    QCOMPARE(Column(Agents(), 0), (QStringList{"Alf", "Dee", "Zed"}));
    for (int i = 0; i < Agents()->topLevelItemCount(); ++i)
        QVERIFY(Agents()->topLevelItem(i)->data(0, Qt::UserRole).value<Agent *>()->name.size() > 0);

    // The log-out empties both lists; the counters keep their texts.
    m_fx->callCenter->doCleanup();
    QCOMPARE(Agents()->topLevelItemCount(), 0);
    QCOMPARE(Queues()->topLevelItemCount(), 0);
    QVERIFY(!m_panel->mwtTimer()->isActive());
    QCOMPARE(m_panel->agentCount()->text(), QStringLiteral("Agents: 3"));
}

void TestAgentPanel::queueFiguresAndTotals()
{
    SetSettingsValue("agent_panel_display_queues", 1);
    LoadCallCentre();
    QTreeWidgetItem *sales = Row(Queues(), "Sales");
    QCOMPARE((QStringList{sales->text(1), sales->text(2), sales->text(3), sales->text(4), sales->text(5)}),
             (QStringList{"2", "1", "1", "1", "30"}));
    QTreeWidgetItem *header = Queues()->headerItem();
    QCOMPARE(header->text(0), QStringLiteral("QUEUE"));
    QCOMPARE(header->text(1), QStringLiteral("CALLS (3)"));
    QCOMPARE(header->text(3), QStringLiteral("IDLE (2)"));
    QCOMPARE(header->text(5), QStringLiteral("MWT (90)"));
    QCOMPARE(sales->textAlignment(1), int(Qt::AlignCenter));

    // A queue event rewrites one row and the totals; sorted by calls, it moves.
    Queues()->sortItems(1, Qt::DescendingOrder);
    Process("event_queue_status", {{"name", "Night"}, {"loggedin", 4}, {"busy", 1}, {"waiting", 12}});
    QCOMPARE(Column(Queues(), 0), (QStringList{"Night", "Sales", "Support"}));
    QCOMPARE(Row(Queues(), "Night")->text(3), QStringLiteral("3"));
    QCOMPARE(header->text(1), QStringLiteral("CALLS (15)"));
    QCOMPARE(header->text(2), QStringLiteral("BUSY (2)"));
    // A queue nobody waits in shows 0 and adds nothing to the MWT header.
    QCOMPARE(Row(Queues(), "Night")->text(5), QStringLiteral("0"));
    m_now += 10;
    Process("event_queue_status", {{"name", "Support"}, {"waiting", 0}, {"mwt_current", 0}});
    QMetaObject::invokeMethod(m_panel.get(), "UpdateMWT");
    QCOMPARE(header->text(5), QStringLiteral("MWT (40)"));
}

void TestAgentPanel::waitingTimeColoursAndAlerts()
{
    SetSettingsValue("agent_panel_display_queues", 1);
    SetSettingsValue("agent_panel_mwt_threshold", 2);
    SetSettingsValue("agent_panel_alert_interval", 5);
    LoadCallCentre();
    AgentAlertDialog *alerts = m_panel->alertDialog();
    auto tick = [this](quint32 seconds) {
        m_now += seconds;
        QMetaObject::invokeMethod(m_panel.get(), "UpdateMWT");
    };
    QTreeWidgetItem *sales = Row(Queues(), "Sales");
    QTreeWidgetItem *support = Row(Queues(), "Support");

    // Sales waits 30 s; at exactly 120 s it stays black, one second more is red
    // and raises the first alert at once. Support (not the own agent's
    // queue) is over the threshold already but raises nothing by itself.
    tick(89);
    QCOMPARE(support->foreground(0).color(), QColor(Qt::red));
    QVERIFY(alerts->Entries().isEmpty());
    tick(1);
    QCOMPARE(sales->text(5), QStringLiteral("120"));
    QCOMPARE(sales->foreground(5).color(), QColor(Qt::black));
    tick(1);
    QCOMPARE(sales->foreground(0).color(), QColor(Qt::red));
    QCOMPARE(sales->foreground(5).color(), QColor(Qt::red));
    QCOMPARE(alerts->Entries().size(), 1);
    // The alert names every queue over the threshold, the own or not.
    QCOMPARE(alerts->list()->topLevelItem(0)->text(1),
             QStringLiteral("Callers waiting more than 2 minutes in queues: \"%1\"")
                 .arg(m_fx->callCenter->queues().keys().indexOf("Sales") < m_fx->callCenter->queues().keys().indexOf("Support")
                          ? QStringLiteral("Sales, Support")
                          : QStringLiteral("Support, Sales")));

    // Within the interval nothing more; after it, the next one.
    tick(299);
    QCOMPARE(alerts->Entries().size(), 1);
    tick(2);
    QCOMPARE(alerts->Entries().size(), 2);

    // Alerts for every queue: Support alone over the threshold raises one.
    AgentModuleDialog::m_bPopupAlertMyQueues = false;
    Process("event_queue_status", {{"name", "Sales"}, {"waiting", 0}, {"mwt_current", 0}});
    tick(301);
    QCOMPARE(alerts->Entries().size(), 3);
    QVERIFY(alerts->list()->topLevelItem(0)->text(1).endsWith("\"Support\""));
    QCOMPARE(sales->foreground(0).color(), QColor(Qt::black));
    AgentModuleDialog::m_bPopupAlertMyQueues = true;

    // A new load after a log-out restarts the throttle.
    m_fx->callCenter->doCleanup();
    LoadCallCentre();
    tick(1);
    QCOMPARE(m_panel->alertDialog()->Entries().size(), 4);
}

void TestAgentPanel::reloadRebuildsBeforeQueuesGo()
{
    SetSettingsValue("agent_panel_display_queues", 1);
    LoadCallCentre();
    QCOMPARE(Column(Queues(), 0), (QStringList{"Night", "Sales", "Support"}));
    // A reload that no longer lists Support: the panel rebuilds from the
    // queues that stay (ASan would catch a row read after its queue was freed).
    m_fx->callCenter->load({QVariantMap{{"action", "queues"},
                                        {"queues", QVariantList{QVariantMap{{"name", "Sales"}, {"waiting", 4}},
                                                                QVariantMap{{"name", "Night"}}}}}},
                           false);
    QCOMPARE(Column(Queues(), 0), (QStringList{"Night", "Sales"}));
    QCOMPARE(Queues()->headerItem()->text(1), QStringLiteral("CALLS (4)"));
    QMetaObject::invokeMethod(m_panel.get(), "UpdateMWT");
    Process("event_queue_status", {{"name", "Support"}, {"waiting", 9}});
    QCOMPARE(Queues()->headerItem()->text(1), QStringLiteral("CALLS (4)"));
    QCOMPARE(m_panel->queueCount()->text(), QStringLiteral("Queues: 2"));
}

void TestAgentPanel::storedTimerSettingsClamped()
{
    SetSettingsValue("agent_panel_mwt_refresh", 0);
    SetSettingsValue("agent_panel_alert_interval", -3);
    SetSettingsValue("agent_panel_mwt_threshold", 45);
    LoadCallCentre();
    // A 0 ms timer would spin the GUI thread; an interval of 0 would alert on every pass.
    QCOMPARE(m_panel->mwtTimer()->interval(), 1000);
    QCOMPARE(AgentModuleDialog::m_MWTRefresh, 1);
    QCOMPARE(AgentModuleDialog::m_AlertInterval, 1);
    // Values above the range stay as stored.
    QCOMPARE(AgentModuleDialog::m_MWTThreshold, 45);
}

void TestAgentPanel::alertHistory()
{
    SetProfileSettingsValue("agent_alerts", QStringList{});
    AgentAlertDialog dialog;
    QList<QString> texts;
    for (int i = 0; i < 52; ++i)
        dialog.AddNewAlert(QStringLiteral("Alert %1 in «Ventes»").arg(i), false);
    // At most 50: the newest first, the oldest gone.
    QCOMPARE(dialog.Entries().size(), AgentAlertDialog::kMaxAlerts);
    QCOMPARE(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("Alert 51 in «Ventes»"));
    QCOMPARE(dialog.list()->topLevelItem(49)->text(1), QStringLiteral("Alert 2 in «Ventes»"));
    QCOMPARE(dialog.list()->topLevelItem(0)->foreground(1).color(), QColor(Qt::red));
    QCOMPARE(GetProfileSettingsValue("agent_alerts").toStringList(), dialog.Entries());

    // Closing marks everything seen; a reload shows it black.
    dialog.show();
    dialog.close();
    AgentAlertDialog reloaded;
    reloaded.UpdateAlerts(true);
    QCOMPARE(reloaded.list()->topLevelItemCount(), 50);
    QCOMPARE(reloaded.list()->topLevelItem(0)->foreground(0).color(), QColor(Qt::black));

    // Stored entries as they come: too few fields hidden but kept, a flag other
    // than 1 red, a text that is no number at 1970, a longer list kept long.
    QStringList stored{QStringLiteral("%1_x_%2").arg(kNow).arg(QString::fromLatin1(QByteArray("odd").toBase64())),
                       QStringLiteral("junk"), QStringLiteral("abc_1_")};
    for (int i = 0; i < 55; ++i)
        stored.append(QStringLiteral("%1_1_%2").arg(kNow).arg(QString::fromLatin1(QByteArray("old").toBase64())));
    SetProfileSettingsValue("agent_alerts", stored);
    reloaded.UpdateAlerts(true);
    QCOMPARE(reloaded.list()->topLevelItemCount(), 57);
    QCOMPARE(reloaded.list()->topLevelItem(0)->foreground(0).color(), QColor(Qt::red));
    QVERIFY(reloaded.list()->topLevelItem(1)->text(1).isEmpty());
    reloaded.AddNewAlert("new", false);
    QCOMPARE(reloaded.Entries().size(), 58);
    QVERIFY(reloaded.Entries().contains("junk"));

    // Clearing asks first.
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce("No");
    reloaded.onClear();
    QCOMPARE(reloaded.Entries().size(), 58);
    boxes.pressOnce("Yes");
    reloaded.onClear();
    QVERIFY(reloaded.Entries().isEmpty());
    QCOMPARE(boxes.texts().last(), QStringLiteral("Are you sure you want to remove all alerts?"));
    QVERIFY(GetProfileSettingsValue("agent_alerts").toStringList().isEmpty());
}

void TestAgentPanel::opensUnlessTheUserClosedIt()
{
    LoadCallCentre();
    // The login opened it.
    QVERIFY(m_panel->isVisible());
    QCOMPARE(GetSettingsValue("agent_module_window_show").toInt(), 1);
    // The Close button keeps the automatic opening.
    QTest::mouseClick(m_panel->findChildren<QPushButton *>().last(), Qt::LeftButton);
    QVERIFY(!m_panel->isVisible());
    QCOMPARE(GetSettingsValue("agent_module_window_show").toInt(), 1);
    QCOMPARE(GetSettingsValue("agent_panel_size").toSize(), m_panel->size());

    // Turned off (the user closed the frame): the login does not open it, the module label does.
    SetSettingsValue("agent_module_window_show", 0);
    m_panel->Show(false);
    QVERIFY(!m_panel->isVisible());
    m_panel->Show(true);
    QVERIFY(m_panel->isVisible());
    QCOMPARE(GetSettingsValue("agent_module_window_show").toInt(), 1);

    // Outside the agent role it never opens.
    m_panel->hide();
    gEdition = EditionOffice;
    m_panel->Show(true);
    QVERIFY(!m_panel->isVisible());
}

void TestAgentPanel::agentWithoutUser()
{
    SetSettingsValue("agent_panel_display_agents", 1);
    SetSettingsValue("agent_panel_offline_agents", 1);
    LoadCallCentre();
    QSignalSpy chats(m_panel.get(), &AgentModuleDialog::chatRequested);
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    // Cy is logged off: no directory user.
    QTreeWidgetItem *cy = Row(Agents(), "Cy");
    QMetaObject::invokeMethod(m_panel.get(), "itemDoubleClicked", Q_ARG(QTreeWidgetItem *, cy), Q_ARG(int, 0));
    QCOMPARE(boxes.texts(), QStringList{"User is not available."});
    QCOMPARE(chats.count(), 0);
    // Bo has one: the default double-click chats.
    QMetaObject::invokeMethod(m_panel.get(), "itemDoubleClicked", Q_ARG(QTreeWidgetItem *, Row(Agents(), "Bo")),
                              Q_ARG(int, 0));
    QCOMPARE(chats.count(), 1);
    QCOMPARE(chats.first().first().toString(), QStringLiteral("102"));
    QCOMPARE(boxes.texts().size(), 1);

    // The context menu: Call and Chat need a user, Agent info a selected row;
    // the card is asked for by the agent's id.
    auto *menu = m_panel->findChild<QMenu *>();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions(); // Call, Chat, separator, Agent info...
    QSignalSpy cards(m_fx->callCenter.get(), &CallCenterManager::agentInfoRequested);
    auto open = [this, menu]() {
        QMetaObject::invokeMethod(m_panel.get(), "agentsContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
        menu->hide();
    };
    open();
    QCOMPARE((QList<bool>{actions.at(0)->isEnabled(), actions.at(1)->isEnabled(), actions.at(3)->isEnabled()}),
             (QList<bool>{false, false, false}));
    cy->setSelected(true);
    open();
    QCOMPARE((QList<bool>{actions.at(0)->isEnabled(), actions.at(1)->isEnabled(), actions.at(3)->isEnabled()}),
             (QList<bool>{false, false, true}));
    actions.at(3)->trigger();
    QCOMPARE(cards.count(), 1);
    QCOMPARE(cards.first().first().toString(), QStringLiteral("Agent/7003"));
    actions.at(1)->trigger();
    QCOMPARE(boxes.texts().size(), 2);
    cy->setSelected(false);
    Row(Agents(), "Bo")->setSelected(true);
    open();
    QVERIFY(actions.at(0)->isEnabled());
    actions.at(1)->trigger();
    QCOMPARE(chats.count(), 2);
}

void TestAgentPanel::screenshot()
{
    SetSettingsValue("agent_panel_display_agents", 1);
    SetSettingsValue("agent_panel_display_queues", 1);
    SetSettingsValue("agent_panel_offline_agents", 1);
    LoadCallCentre();
    m_now += 500;
    QMetaObject::invokeMethod(m_panel.get(), "UpdateMWT");
    m_panel->resize(680, 740);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    const QString path = testkit::SaveScreenshot(m_panel.get(), QStringLiteral("agent_panel"));
    QVERIFY(!path.isEmpty());
    QVERIFY(QImage(path).width() >= 600);
}

TAVELO_TEST_MAIN(TestAgentPanel)
#include "tst_agentpanel.moc"

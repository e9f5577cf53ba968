// The supervisor console's preferences: thresholds, visibility and alerts.

#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/kit/testmain.h"

// Each test writes its settings first and then builds a manager, because some keys are read by the
// constructor and others by LoadSettings. Thresholds and alert options are stored for the user,
// visibility for the profile named in g_LoginProfile.
class TestSupervisorSettingsManager final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaults();
    void thresholds_data();
    void thresholds();
    void visibility();
    void alertOptions();
};

void TestSupervisorSettingsManager::init()
{
    testkit::TestEnvironment::ClearSettings();
    // Must be set before a test calls SetProfileSettingsValue, so that the values are stored under
    // a known profile.
    g_LoginProfile = QStringLiteral("profiles/Work");
}

// Runs after a failed test too, so the "Home" profile set by visibility() cannot leak into the
// next one.
void TestSupervisorSettingsManager::cleanup()
{
    g_LoginProfile.clear();
}

void TestSupervisorSettingsManager::defaults()
{
    SupervisorSettingsManager manager;
    QCOMPARE(g_pSupervisorSettingsManager, &manager);
    QCOMPARE(manager.GetQueueFields(),
             QStringList({"calls_offered", "calls_answered", "calls_unanswered", "calls_waiting", "agents_idle",
                          "agents_busy", "agents_paused", "awt", "mwt", "percent_calls_answered",
                          "percent_calls_unanswered", "percent_service_level"}));
    QCOMPARE(manager.GetQueueFieldName("percent_service_level"), QStringLiteral("Service Level (%)"));
    QCOMPARE(manager.GetQueueFieldName("awt"), QStringLiteral("Avg Wait Time"));
    // An unknown id gives an empty name here, a null record and a threshold of -1 below.
    QCOMPARE(manager.GetQueueFieldName("nope"), QString());
    // Before the first load there are no records.
    QVERIFY(!manager.FindThresholdQueueFieldInfo("awt"));

    manager.LoadSettings();
    for (const QString &id : manager.GetQueueFields()) {
        const ThresholdQueueFieldInfo *info = manager.FindThresholdQueueFieldInfo(id);
        QVERIFY(info);
        // -1 means that no threshold is set, and Compare has to treat it apart. As an ordinary
        // limit it would alert at 0 for fields that warn when high (0 >= -1) and at -5 for those
        // that warn when low (-5 <= -1).
        QCOMPARE(info->GetThreshold(), -1);
        QCOMPARE(info->GetThresholdHeaderColor(), QStringLiteral("#FF0000"));
        for (int value : {-5, 0, 1000})
            QVERIFY(!info->Compare(value));
    }
    QVERIFY(!manager.FindThresholdQueueFieldInfo("nope"));
    QCOMPARE(manager.GetThresholdValue("nope"), -1);
    // No setting mentions these names; they are visible because everything is shown by default.
    for (const QString &name : {QStringLiteral("Sales"), QStringLiteral("x")}) {
        QVERIFY(manager.IsQueueVisible(name));
        QVERIFY(manager.IsWallboardQueueVisible(name));
        QVERIFY(manager.IsAgentVisible(name));
        QVERIFY(manager.shouldQueueCallBeDisplayed(name));
    }
    QCOMPARE(SupervisorSettingsManager::ServiceLevel, 10);
    QCOMPARE(SupervisorSettingsManager::AllowedActions, 0xFFF);
    QCOMPARE(SupervisorSettingsManager::AllowedAgentFields, 0xFFF);
}

void TestSupervisorSettingsManager::thresholds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("alert");
    // The answered counts and the service level alert at or below the threshold, the other fields
    // at or above it. Equality alerts in both directions: 50 with 50 here, 5 with 5 for the
    // waiting calls.
    QTest::newRow("answered at the threshold") << "calls_answered" << 50 << 50 << true;
    QTest::newRow("answered above") << "calls_answered" << 50 << 51 << false;
    QTest::newRow("answered below") << "calls_answered" << 50 << 3 << true;
    QTest::newRow("service level below") << "percent_service_level" << 80 << 79 << true;
    QTest::newRow("answered percent above") << "percent_calls_answered" << 80 << 81 << false;
    QTest::newRow("waiting at the threshold") << "calls_waiting" << 5 << 5 << true;
    QTest::newRow("waiting below") << "calls_waiting" << 5 << 4 << false;
    // 0 is a real threshold, unlike -1: 0 >= 0 alerts.
    QTest::newRow("threshold 0 alerts from 0 up") << "mwt" << 0 << 0 << true;
    // Guards against picking the direction by a part of the id. This one contains "answered", and
    // a low alert would fire as 0 <= 10; as a high alert, 0 >= 10 does not.
    QTest::newRow("unanswered percent is not alert-when-low") << "percent_calls_unanswered" << 10 << 0 << false;
}

void TestSupervisorSettingsManager::thresholds()
{
    QFETCH(QString, id);
    QFETCH(int, threshold);
    QFETCH(int, value);
    QFETCH(bool, alert);
    // Stored before the load, which is when the records are made.
    SetSettingsValue("supervisor/queues/field_threshold_value_" + id, threshold);
    SetSettingsValue("supervisor/queues/field_threshold_color_" + id, "#00FF00");
    SupervisorSettingsManager manager;
    manager.LoadSettings();
    const ThresholdQueueFieldInfo *info = manager.FindThresholdQueueFieldInfo(id);
    QVERIFY(info);
    QCOMPARE(info->Compare(value), alert);
    QCOMPARE(manager.GetThresholdValue(id), threshold);
    QCOMPARE(info->GetThresholdHeaderColor(), QStringLiteral("#00FF00"));
    // The id decides the direction, exactly as written.
    QCOMPARE(ThresholdQueueFieldInfo("Calls_Answered", "", 50).Compare(3), false);
}

void TestSupervisorSettingsManager::visibility()
{
    SetProfileSettingsValue("supervisor/queues/show_all_queues", false);
    SetProfileSettingsValue("supervisor/queues/show_all_queue_calls", true);
    // With the show-all flag off, an empty list hides every queue rather than counting as not set.
    SetProfileSettingsValue("supervisor/queues/visible_queues", QStringList());
    SetProfileSettingsValue("supervisor/queues/show_all_wallboard_queues", false);
    SetProfileSettingsValue("supervisor/queues/visible_wallboard_queues", QStringList{"Sales", "Support"});
    SetProfileSettingsValue("supervisor/agents/show_all_agents", false);
    SetProfileSettingsValue("supervisor/agents/visible_agents", QStringList{"101"});
    SupervisorSettingsManager manager;
    manager.LoadSettings();
    // Queue calls follow their own flag even when no queue is shown.
    QVERIFY(!manager.IsQueueVisible("Sales"));
    QVERIFY(manager.shouldQueueCallBeDisplayed("Sales"));
    QVERIFY(manager.IsWallboardQueueVisible("Sales"));
    // Names are compared with their case.
    QVERIFY(!manager.IsWallboardQueueVisible("sales"));
    QVERIFY(manager.IsAgentVisible("101"));
    QVERIFY(!manager.IsAgentVisible("102"));
    QCOMPARE(manager.GetVisibleWallboardQueues(), QStringList({"Sales", "Support"}));

    // Another profile: the flags and lists of that profile at the next load,
    // while the thresholds are the user's, for every profile.
    SetSettingsValue("supervisor/queues/field_threshold_value_awt", 30);
    // The manager keeps the old profile's flags and lists until LoadSettings is called again.
    g_LoginProfile = QStringLiteral("profiles/Home");
    SetProfileSettingsValue("supervisor/queues/show_all_queue_calls", false);
    SetProfileSettingsValue("supervisor/queues/show_all_queues", false);
    SetProfileSettingsValue("supervisor/queues/visible_queues", QStringList{"Support"});
    manager.LoadSettings();
    // With the calls' own flag off, the list of visible queues decides: "Support" is in it,
    // "Sales" is not.
    QVERIFY(!manager.shouldQueueCallBeDisplayed("Sales"));
    QVERIFY(manager.shouldQueueCallBeDisplayed("Support"));
    // This profile stores nothing for the wallboard or the agents, so both return to showing all.
    // Lists left over from the first profile would hide "anything" and agent 102.
    QVERIFY(manager.IsWallboardQueueVisible("anything"));
    QVERIFY(manager.IsAgentVisible("102"));
    QCOMPARE(manager.GetThresholdValue("awt"), 30);
}

void TestSupervisorSettingsManager::alertOptions()
{
    // Stored as text on purpose; it has to arrive as the number 20.
    SetSettingsValue("supervisor/ServiceLevel", "20");
    SetSettingsValue("supervisor/AllAgentsNotReadyAlert", 3);
    SetSettingsValue("supervisor/ServiceLevelAlert", 72.5);
    SetSettingsValue("supervisor/AlertSystemBeep", 1);
    // A value other than 0 and 1 must still count as switched on.
    SetSettingsValue("supervisor/AlertBringAppToFront", 2);
    SetSettingsValue("supervisor/AlertOnNewMessage", 0);
    SupervisorSettingsManager manager;
    // Checked before any load, which shows that the constructor reads these keys.
    QCOMPARE(SupervisorSettingsManager::ServiceLevel, 20);
    QCOMPARE(SupervisorSettingsManager::AgentsNotReadyAlert, 3);
    QCOMPARE(SupervisorSettingsManager::ServiceLevelAlert, 72.5);
    QVERIFY(SupervisorSettingsManager::bAlertSystemBeep);
    QVERIFY(SupervisorSettingsManager::bAlertBringAppToFront);
    manager.LoadSettings();
    QVERIFY(!SupervisorSettingsManager::bAlertOnNewMessage);
    // Its key is not stored, so the default, switched on, remains after the load.
    QVERIFY(SupervisorSettingsManager::bAlertOnNewAssistanceRequest);
    // The constructor's keys are not read again by a load.
    SetSettingsValue("supervisor/ServiceLevel", "30");
    manager.LoadSettings();
    QCOMPARE(SupervisorSettingsManager::ServiceLevel, 20);
}

TAVELO_TEST_MAIN(TestSupervisorSettingsManager)
#include "tst_supervisorsettingsmanager.moc"

#include "core/base/settings.h"
#include "core/base/settingsmanager.h"
#include "tests/kit/testmain.h"

class TestSettingsManager final : public QObject
{
    Q_OBJECT

private slots:
    void sortByStatus_data();
    void sortByStatus();
};

void TestSettingsManager::sortByStatus_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2") << QVariant(2) << true;
}

void TestSettingsManager::sortByStatus()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, sorted);
    testkit::TestEnvironment::ClearSettings();
    if (stored.isValid())
        SetSettingsValue(QStringLiteral("sort_contacts_by_status"), stored);
    SettingsManager::bSortContactsByStatus = !sorted;

    // Construction publishes the manager and reads the preference.
    SettingsManager manager;
    QCOMPARE(g_pSettingsManager, &manager);
    QCOMPARE(SettingsManager::bSortContactsByStatus, sorted);
    g_pSettingsManager = nullptr;
}

TAVELO_TEST_MAIN(TestSettingsManager)
#include "tst_settingsmanager.moc"

// Which modules the bar and the modules menu offer, and in which order.

#include "core/base/globals.h"
#include "core/base/modulebarmanager.h"
#include "core/base/settings.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

using Ids = QList<int>;
// Test data columns hold their values as meta-types, so the list type is declared before addColumn
// and QFETCH use it.
Q_DECLARE_METATYPE(Ids)

class TestModuleBarManager final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void order_data();
    void order();
    void lookups();
};

void TestModuleBarManager::init()
{
    // Runs before each data row. order() writes pref_modules only when a row has a preference, so
    // one left by an earlier row would otherwise reorder the next.
    testkit::TestEnvironment::ClearSettings();
}

void TestModuleBarManager::cleanup()
{
    // gEdition is a global that order() overwrites, and a failed QCOMPARE leaves order() early, so
    // it is put back here rather than at the end of the test.
    gEdition = EditionOffice;
}

void TestModuleBarManager::order_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<Ids>("disabledFeatures");
    QTest::addColumn<QString>("cameraUrl");
    QTest::addColumn<QVariant>("preference");
    QTest::addColumn<Ids>("defaultOrder");
    QTest::addColumn<Ids>("modules");

    // Ids follow display order, not numeric order: 7 comes after 9, and 10 closes the list. 10
    // appears only in rows whose camera address has visible text.
    const Ids all{0, 1, 2, 5, 8, 9, 7, 11, 10};
    QTest::newRow("standard user, everything enabled, camera set")
        << int(EditionOffice) << Ids() << "rtsp://cam" << QVariant() << all << all;
    // 0 goes first although the preference omits it, then 9 and 7, then the rest in default order:
    // 1, 2, 5, 8, 11, 10.
    QTest::newRow("preferred order leads, Phone forced first")
        << int(EditionOffice) << Ids() << "rtsp://cam" << QVariant(QStringList{"9", "7"}) << all
        << Ids{0, 9, 7, 1, 2, 5, 8, 11, 10};
    QTest::newRow("Phone listed later still stands first")
        << int(EditionOffice) << Ids() << "" << QVariant(QStringList{"2", "0", "11"})
        << Ids{0, 1, 2, 5, 8, 9, 7, 11} << Ids{0, 2, 11, 1, 5, 8, 9, 7};
    // 4 and 6 are not in this edition's default order, so only 7 moves up.
    QTest::newRow("a removed module in the preference has no effect")
        << int(EditionOffice) << Ids() << "" << QVariant(QStringList{"4", "6", "7"})
        << Ids{0, 1, 2, 5, 8, 9, 7, 11} << Ids{0, 7, 1, 2, 5, 8, 9, 11};
    QTest::newRow("one preferred module (stored as plain text)")
        << int(EditionOffice) << Ids() << "" << QVariant(QStringLiteral("11")) << Ids{0, 1, 2, 5, 8, 9, 7, 11}
        << Ids{0, 11, 1, 2, 5, 8, 9, 7};
    QTest::newRow("a camera address of blanks is none")
        << int(EditionOffice) << Ids() << "  \t " << QVariant() << Ids{0, 1, 2, 5, 8, 9, 7, 11}
        << Ids{0, 1, 2, 5, 8, 9, 7, 11};
    QTest::newRow("agent, chat and self care off")
        << int(EditionAgent) << Ids{1, 6} << "" << QVariant() << Ids{0, 1, 2, 3, 9, 7, 11} << Ids{0, 1, 2, 3, 9, 7, 11};
    // The forced 0 and the five preferred ids fill the six bar places, which pushes 1, 2, 11 and
    // 10 into the overflow.
    QTest::newRow("supervisor: the voicemail falls to the menu")
        << int(EditionSupervisor) << Ids() << "x" << QVariant(QStringList{"4", "5", "8", "9", "7"})
        << Ids{0, 1, 2, 4, 5, 8, 9, 7, 11, 10} << Ids{0, 4, 5, 8, 9, 7, 1, 2, 11, 10};
    QTest::newRow("other features leave the list alone")
        << int(EditionReceptionist) << Ids{2, 3, 4, 5, 7, 8} << "" << QVariant() << Ids{0, 1, 2, 5, 8, 9, 7, 11}
        << Ids{0, 1, 2, 5, 8, 9, 7, 11};
}

void TestModuleBarManager::order()
{
    QFETCH(int, edition);
    QFETCH(Ids, disabledFeatures);
    QFETCH(QString, cameraUrl);
    QFETCH(QVariant, preference);
    QFETCH(Ids, defaultOrder);
    QFETCH(Ids, modules);

    gEdition = edition;
    SetSettingsValue("videophone_camera_url", cameraUrl);
    // An invalid QVariant stands for a user without a stored preference, so the key stays absent.
    if (preference.isValid())
        SetSettingsValue("pref_modules", preference);
    ModuleBarManager manager;
    // The query answers true for a feature that is switched off.
    manager.SetFeatureQuery([disabledFeatures](int feature) { return disabledFeatures.contains(feature); });
    // Attached before updateModules() so that its signal is counted.
    testkit::SignalRecorder signals_(&manager);
    manager.updateModules();

    QCOMPARE(manager.getDefaultOrder(), defaultOrder);
    QCOMPARE(manager.getModules(), modules);
    // The bar takes the first six entries and the overflow the rest; with six or fewer, mid(6) is
    // empty.
    QCOMPARE(manager.barModules(), modules.mid(0, 6));
    QCOMPARE(manager.overflowModules(), modules.mid(6));
    QCOMPARE(signals_.Count("modulesUpdated"), 1);
    // Rebuilt from scratch: a second run gives the same.
    manager.updateModules();
    QCOMPARE(manager.getModules(), modules);
}

void TestModuleBarManager::lookups()
{
    ModuleBarManager manager;
    QCOMPARE(g_pModuleBarManager, &manager);
    // Chat and self care off: exactly the six modules that are never removed.
    manager.SetFeatureQuery([](int feature) { return feature == 1 || feature == 6; });
    // Construction alone builds no list; it stays empty until updateModules().
    QVERIFY(manager.getModules().isEmpty());
    QCOMPARE(manager.moduleAt(0), -1);

    manager.updateModules();
    QCOMPARE(manager.getModules(), Ids({0, 1, 2, 9, 7, 11}));
    QVERIFY(manager.overflowModules().isEmpty());
    QCOMPARE(manager.moduleAt(5), 11);
    // With six modules the valid positions are 0 to 5, and a position outside them gives -1.
    QCOMPARE(manager.moduleAt(6), -1);
    QCOMPARE(manager.moduleAt(-1), -1);
    QCOMPARE(manager.modulePosition(2), 2);
    QCOMPARE(manager.modulePosition(5), -1);
    QVERIFY(manager.hasModule(11));
    QVERIFY(!manager.hasModule(6));

    // Names and images are looked up by id, whether or not the module is currently offered: 3 and
    // 10 are not in the list above. Unknown ids give an empty string.
    QCOMPARE(manager.moduleName(3), QStringLiteral("Agent Panel"));
    QCOMPARE(manager.moduleName(11), QStringLiteral("My Dialer"));
    QCOMPARE(manager.moduleName(12), QString());
    QCOMPARE(manager.moduleImage(10), QStringLiteral(":/images3/surveilance.svg"));
    QCOMPARE(manager.moduleImage(-1), QString());
    // Replaces the image of module 11 at once, with no new updateModules() call.
    manager.setPersonalDialerImage(":/images3/personal_dialer_module_busy.svg");
    QCOMPARE(manager.moduleImage(11), QStringLiteral(":/images3/personal_dialer_module_busy.svg"));
}

TAVELO_TEST_MAIN(TestModuleBarManager)
#include "tst_modulebarmanager.moc"

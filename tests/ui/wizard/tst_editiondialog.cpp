/*
 * Checks the dialog in which a user picks one of the roles granted by the PBX, first on its own
 * and then through the main window's menu. The data-driven tests put a role list straight into the
 * Server built by init(), open the dialog and compare its entries, the message boxes raised and
 * the stored "edition" key. The last test drops that Server, logs in to a simulated PBX and runs
 * the real event loop until the restart ends it. The settings and several globals are shared by
 * the whole process, so init() and cleanup() reset them around each test.
 */
#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/wizard/editiondialog.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Flattens the combo box to "text=data" strings, so that one comparison covers order, labels and
// role numbers. An entry "Office" with data 6 becomes "Office=6".
QStringList entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << QStringLiteral("%1=%2").arg(combo->itemText(i)).arg(combo->itemData(i).toInt());
    return texts;
}

} // namespace

class TestEditionDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void grantedRoles_data();
    void grantedRoles();
    void okStoresRole_data();
    void okStoresRole();
    // Last: it runs the application's event loop, which the restart ends.
    void menuRestartsIntoChosenRole();

private:
    // Rebuilt by init() for each run. menuRestartsIntoChosenRole() releases it early, and the
    // reset in cleanup() then does nothing.
    std::unique_ptr<Server> m_server;
};

void TestEditionDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    SharedConfig::bEnabled = false;
    gRestartApp = false;
    // Office is the running role, so choosing it in okStoresRole() raises no restart question,
    // while choosing Supervisor does.
    gEdition = EditionOffice;
    m_server = std::make_unique<Server>();
}

void TestEditionDialog::cleanup()
{
    m_server.reset();
    // Nulled once the Server is destroyed, so that the raw global cannot keep the address of a
    // dead object.
    g_pServer = nullptr;
    SharedConfig::bEnabled = false;
    gRestartApp = false;
}

void TestEditionDialog::grantedRoles_data()
{
    QTest::addColumn<QList<int>>("granted");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current");
    // The granted order 4, 3, 6, 2 is shown as 6, 2, 4, 3, which puts the stored role 4 at index
    // 2.
    QTest::newRow("fixed order, stored role preselected")
        << QList<int>{4, 3, 6, 2} << QVariant(4)
        << QStringList{"Office=6", "Agent (call center)=2", "Supervisor (call center)=4", "Receptionist=3"} << 2;
    QTest::newRow("no stored role means the standard user") << QList<int>{2, 6} << QVariant()
                                                            << QStringList{"Office=6", "Agent (call center)=2"} << 0;
    // The stored 4 is not among the granted roles, so index 0 is selected. That is Agent, although
    // Receptionist was granted first.
    QTest::newRow("a stored role not granted gives the first")
        << QList<int>{3, 2} << QVariant(4) << QStringList{"Agent (call center)=2", "Receptionist=3"} << 0;
    // Role 1 has no entry of its own: both numbers end in the single entry that carries 6.
    QTest::newRow("1 and 6 are one entry") << QList<int>{1, 6} << QVariant(6) << QStringList{"Office=6"} << 0;
}

void TestEditionDialog::grantedRoles()
{
    QFETCH(QList<int>, granted);
    QFETCH(QVariant, stored);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    // Filled before the dialog is built, because the entries are compared right after
    // construction.
    m_server->GetQNClient()->m_AvailableUserEditions = granted;
    // An invalid variant stands for a key that was never written, so the write is skipped and the
    // key stays absent.
    if (stored.isValid())
        SetSettingsValue(QStringLiteral("edition"), stored);
    EditionDialog dialog(false);
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cboEdition"));
    QCOMPARE(entries(combo), shown);
    QCOMPARE(combo->currentIndex(), current);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Vantory edition"));
    QCOMPARE(dialog.size(), QSize(400, 144));
}

void TestEditionDialog::okStoresRole_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<int>("chosen");       // index of the entry chosen (Office, Agent, Supervisor)
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("stored");       // "edition" afterwards, -1 when not written
    QTest::newRow("the running role: stored, nothing asked") << false << 0 << "" << QStringList() << 6;
    // Answering No declines only the restart: the choice is stored as 4 all the same.
    QTest::newRow("another role, no restart") << false << 2 << "No"
                                              << QStringList{"Application needs to be restarted. Do you want to "
                                                             "restart it now?"}
                                              << 4;
    // Index 1 would store 2. The -1 is the default handed to GetSettingsValue(), so it shows that
    // the key was not written.
    QTest::newRow("shared configuration refuses")
        << true << 1 << "OK"
        << QStringList{"You cannot change edition in Shared Configuration mode. For more information please contact "
                       "your Administrator."}
        << -1;
}

void TestEditionDialog::okStoresRole()
{
    QFETCH(bool, shared);
    QFETCH(int, chosen);
    QFETCH(QString, answer);
    QFETCH(QStringList, boxes);
    QFETCH(int, stored);
    m_server->GetQNClient()->m_AvailableUserEditions = {6, 2, 4};
    SharedConfig::bEnabled = shared;
    EditionDialog dialog(false);
    dialog.findChild<QComboBox *>(QStringLiteral("cboEdition"))->setCurrentIndex(chosen);
    // Removed after the dialog is built and the entry chosen, so a value found later comes from
    // what follows, the click on OK.
    RemoveSettingsKey(QStringLiteral("edition"));
    // The answer is arranged before the click, because the message box is modal and click()
    // returns only once it has been answered.
    testkit::MessageBoxDriver driver;
    if (!answer.isEmpty())
        driver.pressOnce(answer);
    dialog.show();
    // OK closes the dialog whatever the outcome.
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(driver.texts(), boxes);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(GetSettingsValue(QStringLiteral("edition"), -1).toInt(), stored);
    QVERIFY(!gRestartApp);
}

void TestEditionDialog::menuRestartsIntoChosenRole()
{
    // Alice, logged in as the standard user, changes to the supervisor role
    // from the main window's menu and agrees to the restart.
    m_server.reset();
    // The Server from init() goes first, so that the login below does not run beside it.
    g_pServer = nullptr;
    // Declared before the fixture and withdrawn at the end of the test, so the store outlives
    // everything that logs in with it.
    MemorySecretStore secrets;
    SecretStore::setInstance(&secrets);
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    SetSettingsValue(QStringLiteral("AutoLogin"), 0);
    {
        // The inner block destroys the fixture while the simulator and the secret store still
        // exist.
        logintest::LoginFixture fixture;
        fixture.mainWindow->show();
        QVERIFY(fixture.TypeAndLogIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.mainWindow->IsLoggedIn(), 20000);

        QStringList shown;
        testkit::MessageBoxDriver driver;
        // Only registered here. It runs inside exec() below, when the menu action opens the
        // dialog, so the locals it captures by reference are still alive.
        testkit::OnNextModal<EditionDialog>([&](EditionDialog *dialog) {
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cboEdition"));
            shown = entries(combo);
            combo->setCurrentIndex(2);
            driver.pressOnce(QStringLiteral("Yes"));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        bool ended = true;
        // The zero timer delays the trigger until exec() is running. An exit requested before the
        // loop starts would have no effect, and the test would then wait for the fallback.
        QTimer::singleShot(0, fixture.mainWindow.get(), [&fixture] {
            fixture.mainWindow->findChild<QAction *>(QStringLiteral("actionSetupEdition"))->trigger();
        });
        // The restart ends the event loop; without it the loop ends after a while.
        QTimer fallback;
        // If no restart happens within 30 seconds, this clears "ended" and leaves the loop, so the
        // test fails instead of hanging.
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, qApp, [&ended] {
            ended = false;
            QCoreApplication::exit(1);
        });
        fallback.start(30000);
        QCoreApplication::exec();
        fallback.stop();
        QVERIFY(ended);
        QCOMPARE(shown, (QStringList{"Office=6", "Agent (call center)=2", "Supervisor (call center)=4"}));
        QCOMPARE(driver.texts(), QStringList{"Application needs to be restarted. Do you want to restart it now?"});
        // Agreeing sets the flag that stays false in okStoresRole(), where the answer is No.
        QVERIFY(gRestartApp);
        QCOMPARE(GetSettingsValue(QStringLiteral("edition")).toInt(), int(EditionSupervisor));
        fixture.mainWindow->LogOut(true);
    }
    SecretStore::setInstance(nullptr);
}

TAVELO_TEST_MAIN(TestEditionDialog)
#include "tst_editiondialog.moc"

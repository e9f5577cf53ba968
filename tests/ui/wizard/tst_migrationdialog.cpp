/*
 * Checks the assistant that turns a profile of the previous version into the current login
 * settings. init() stores one such profile and resets the simulated PBX; a test then opens the
 * dialog, presses its single button through Run() and inspects the status, the settings and the
 * secret store. The PBX answers cmd_migration_credentials, and the tests make it refuse, stay
 * silent or drop the connection to reach the failure paths. One test goes through the start-up
 * check instead of opening the dialog itself. The simulator serves the whole class, so commands
 * are counted from a number taken beforehand.
 */
#include "app/startup.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/memorysecretstore.h"
#include "core/base/password.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/closedport.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/wizard/migrationdialog.h"
#include "ui/wizard/polycomsetup.h"

// Qt
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kAlice = QStringLiteral("alice@example.com");
const QString kOldGroup = QStringLiteral("profiles/Old office");

/// An old profile as the previous version stored it.
void StoreOldProfile(const QString &name, const QVariantMap &keys)
{
    // Writes only the keys given and leaves the profile's others alone. migrates() relies on this:
    // it adds "uad" and "polycom_ip" to the server, extension and password already stored by
    // init().
    for (auto it = keys.begin(); it != keys.end(); ++it)
        SetSettingsValue(it.key(), it.value(), QStringLiteral("profiles/") + name);
}


} // namespace

class TestMigrationDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsOldProfiles();
    void migrates_data();
    void migrates();
    void refusals_data();
    void refusals();
    void cancelAndClose();
    void startUpMigratesInsteadOfTheWizard();
    void oldPasswordGoesInClearToThePbx();

private:
    // Looks a widget up by type and object name. The callers use the result unchecked, so the name
    // has to exist in the dialog.
    template <typename T>
    static T *child(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    /// Presses the one button and waits until the migration is over.
    static void Run(MigrationDialog *dialog);

    // Owns the store, while SecretStore is given a plain pointer to it. The pointer therefore has
    // to be withdrawn before this is reset.
    std::unique_ptr<MemorySecretStore> m_secrets;
    testkit::PbxSimulator m_sim;
};

void TestMigrationDialog::initTestCase()
{
    // Started once for the class; init() only puts its replies and its account back.
    QVERIFY(m_sim.Start());
}

void TestMigrationDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_sim.ConfigureClient();
    // refusals() and cancelAndClose() change what the shared simulator does, so silence, canned
    // replies and the account's old password return to a state in which migration succeeds.
    m_sim.SetSilent({});
    m_sim.SetReply(QStringLiteral("cmd_migration_credentials"), {});
    m_sim.SetAccount(kAlice, {{"legacy_password", "old-pw"}});
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    // The password is stored encoded, as an old profile holds it, and matches the
    // "legacy_password" the PBX was just given.
    StoreOldProfile(QStringLiteral("Old office"), {{"server", "localhost"},
                                                   {"extension", "101"},
                                                   {"password", EncodePassword(QStringLiteral("old-pw"))},
                                                   {"sip_proxy", "sip.example.com"},
                                                   {"uad", 1}});
}

void TestMigrationDialog::cleanup()
{
    // migrates() installs a function that captures its local variables by reference. It must not
    // stay installed once that test has returned.
    PolycomSetup::Install({});
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

void TestMigrationDialog::Run(MigrationDialog *dialog)
{
    // The same button reads Start, Cancel, Retry or Close depending on the state, so Run() works
    // for a first attempt and for a retry, but must not be called while a migration is running.
    child<QPushButton>(dialog, "btnStart")->click();
    // Keeps events flowing for up to 15 seconds. Success and failure both end the wait, so the
    // callers check which one it was.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->Status() != MigrationDialog::StatusRunning, 15000);
}

void TestMigrationDialog::listsOldProfiles()
{
    // A profile of this version has no extension and is not listed.
    StoreOldProfile(QStringLiteral("Current"), {{"server", "pbx"}, {"email", kAlice}});
    StoreOldProfile(QStringLiteral("Home"), {{"server", "pbx.home"}, {"extension", "201"}});
    SetSettingsValue(QStringLiteral("LastLoginProfile"), QStringLiteral("Home"));
    {
        MigrationDialog dialog;
        QVERIFY(dialog.isMigrationPossible());
        auto *profiles = child<QComboBox>(&dialog, "cboProfile");
        // Three profiles are stored: "Old office" from init(), "Current" and "Home". "Current"
        // drops out for want of an extension, which leaves two.
        QCOMPARE(profiles->count(), 2);
        QCOMPARE(profiles->currentText(), QStringLiteral("Home"));
        QCOMPARE(child<QPushButton>(&dialog, "btnStart")->text(), QStringLiteral("Start"));
        // The dialog is never shown here, so isVisible() would be false for every child.
        // isHidden() tells whether this label was hidden explicitly.
        QVERIFY(child<QLabel>(&dialog, "lblStatus")->isHidden());
        testkit::SaveScreenshot(&dialog, QStringLiteral("migration-ready"));
    }
    // Another letter case does not preselect; without old profiles there is nothing to offer.
    SetSettingsValue(QStringLiteral("LastLoginProfile"), QStringLiteral("home"));
    MigrationDialog dialog;
    QCOMPARE(child<QComboBox>(&dialog, "cboProfile")->currentIndex(), 0);
    testkit::TestEnvironment::ClearSettings();
    QVERIFY(!MigrationDialog().isMigrationPossible());
}

void TestMigrationDialog::migrates_data()
{
    QTest::addColumn<int>("uad");
    QTest::addColumn<QString>("oldPolycom");
    QTest::addColumn<QString>("configured");   // the address the Polycom configuration ends with
    QTest::addColumn<QString>("keys");         // "softphone deskphone polycom_enabled polycom_ip"
    QTest::addColumn<QStringList>("boxes");
    // A "uad" of 1 turns on the softphone only. The old Polycom address is carried over although
    // Polycom stays off.
    QTest::newRow("softphone") << 1 << "10.0.0.3" << "" << "1 0 0 10.0.0.3" << QStringList();
    // A "uad" of 3 gives the desk phone alone. The dash stands for an empty address.
    QTest::newRow("desk phone") << 3 << "" << "" << "0 1 0 -" << QStringList();
    // A "uad" of 2 without an address ends like a plain desk phone, and no box is shown.
    QTest::newRow("polycom without address") << 2 << "" << "" << "0 1 0 -" << QStringList();
    QTest::newRow("polycom is configured again")
        << 2 << "10.0.0.4" << "10.0.0.5" << "0 1 1 10.0.0.5"
        << QStringList{"New version of Vantory needs to re-configure your Polycom phone. Press OK to continue."};
}

void TestMigrationDialog::migrates()
{
    QFETCH(int, uad);
    QFETCH(QString, oldPolycom);
    QFETCH(QString, configured);
    QFETCH(QString, keys);
    QFETCH(QStringList, boxes);
    StoreOldProfile(QStringLiteral("Old office"), {{"uad", uad}, {"polycom_ip", oldPolycom}});
    QString asked;
    // Takes the place of the interactive Polycom setup: it notes the address it is given and
    // returns the one from the row.
    PolycomSetup::Install([&](const QString &address, QWidget *) {
        asked = address;
        return configured;
    });
    const int logins = m_sim.ReceivedCommands(QStringLiteral("auth")).size();
    MigrationDialog dialog;
    dialog.show();
    testkit::MessageBoxDriver driver;
    // Pressing OK every time keeps an unexpected box from blocking the run; the comparison of the
    // texts below still reveals it.
    driver.pressAlways(QStringLiteral("OK"));
    Run(&dialog);
    QCOMPARE(dialog.Status(), MigrationDialog::StatusDone);
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(), QStringLiteral("Migration successfull"));
    QVERIFY(!child<QLabel>(&dialog, "lblStatusImage")->isHidden());
    QCOMPARE(child<QPushButton>(&dialog, "btnStart")->text(), QStringLiteral("Close"));
    QCOMPARE(driver.texts(), boxes);
    // In the rows without a box, no old address may have reached the setup function.
    QCOMPARE(asked, boxes.isEmpty() ? QString() : oldPolycom);
    // Asked on a connection without login.
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("auth")).size(), logins);

    QCOMPARE(GetSettingsValue("login_email").toString(), kAlice);
    QCOMPARE(GetSettingsValue("login_server").toString(), QStringLiteral("localhost"));
    QCOMPARE(GetSettingsValue("sip_proxy").toString(), QStringLiteral("sip.example.com"));
    QCOMPARE(GetSettingsValue("RememberLoginPassword").toInt(), 1);
    // The account's own password, in the keyring only.
    QCOMPARE(ReadLoginSecret(QString(), QStringLiteral("login_password")), QStringLiteral("alice-pw"));
    QVERIFY(!GetSettingsValue("login_password").isValid());
    // Every phone key is a number, as its readers expect.
    const QString polycomIp = GetSettingsValue("polycom_ip").toString();
    // Compared as text on purpose: a stored boolean would read "true" and not "1", so the type is
    // checked along with the value.
    const QString stored = QStringLiteral("%1 %2 %3 %4")
                               .arg(GetSettingsValue("softphone_enabled").toString(),
                                    GetSettingsValue("deskphone_enabled").toString(),
                                    GetSettingsValue("polycom_enabled").toString(),
                                    polycomIp.isEmpty() ? QStringLiteral("-") : polycomIp);
    QCOMPARE(stored, keys);
    // The old profile is left as it was.
    QCOMPARE(GetSettingsValue("extension", QString(), kOldGroup).toString(), QStringLiteral("101"));
    testkit::SaveScreenshot(&dialog, QStringLiteral("migration-done"));
    child<QPushButton>(&dialog, "btnStart")->click();
    QVERIFY(!dialog.isVisible());
}

void TestMigrationDialog::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("status");
    QTest::newRow("wrong old password") << "password" << "Invalid extension or password.";
    QTest::newRow("server without migration")
        << "unsupported" << "Migration not possible. Server does not support it.";
    QTest::newRow("refusal without message") << "silent refusal" << "Migration failed. Unknown error.";
    // An empty status means that the wording is not fixed; the label only has to say something.
    QTest::newRow("nothing listens") << "closed" << "";
    QTest::newRow("the PBX hangs up before answering") << "dropped" << "";
}

void TestMigrationDialog::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, status);
    if (situation == QLatin1String("password"))
        m_sim.SetAccount(kAlice, {{"legacy_password", "other"}});
    // The PBX's own words are not passed on: a message of this kind is turned into the text saying
    // that the server does not support migration.
    if (situation == QLatin1String("unsupported"))
        m_sim.SetReply(QStringLiteral("cmd_migration_credentials"),
                       {{"success", 0}, {"message", "authorization REQUIRED for this command"}});
    // A null message leaves nothing to quote, which leads to the "Unknown error" text.
    if (situation == QLatin1String("silent refusal"))
        m_sim.SetReply(QStringLiteral("cmd_migration_credentials"), {{"success", 0}, {"message", QVariant()}});
    // Declared outside the condition so that it lives until the attempt is over. Only the "closed"
    // row points the client at its port.
    testkit::ClosedPort closed;
    if (situation == QLatin1String("closed")) {
        QVERIFY(closed.port() > 0);
        SetSettingsValue(QStringLiteral("qnproxy_port"), closed.port());
    }
    if (situation == QLatin1String("dropped")) {
        // Without this the PBX would answer at once, and the attempt would end by a reply instead
        // of by the lost connection.
        m_sim.SetSilent({QStringLiteral("cmd_migration_credentials")});
        // Once the question has arrived, the PBX drops the connection.
        const int asked = m_sim.ReceivedCommands(QStringLiteral("cmd_migration_credentials")).size();
        // Runs once Run() below lets events through. The count is captured by value because its
        // variable is gone by then.
        QTimer::singleShot(0, this, [this, asked] {
            QTest::qWaitFor(
                [&] { return m_sim.ReceivedCommands(QStringLiteral("cmd_migration_credentials")).size() > asked; },
                10000);
            m_sim.Control({{"cmd", "drop"}});
        });
    }
    MigrationDialog dialog;
    dialog.show();
    Run(&dialog);
    QCOMPARE(dialog.Status(), MigrationDialog::StatusFailed);
    auto *label = child<QLabel>(&dialog, "lblStatus");
    if (status.isEmpty())
        QVERIFY(!label->text().isEmpty());
    else
        QCOMPARE(label->text(), status);
    QCOMPARE(label->styleSheet(), QStringLiteral("color: red;"));
    QCOMPARE(child<QPushButton>(&dialog, "btnStart")->text(), QStringLiteral("Retry"));
    // A failed attempt must leave neither the account nor its password behind.
    QVERIFY(GetSettingsValue("login_email").toString().isEmpty());
    QVERIFY(ReadLoginSecret(QString(), QStringLiteral("login_password")).isEmpty());
    // Retry runs again: fixed on the PBX, it passes.
    if (situation == QLatin1String("closed"))
        return;
    // Undoes whatever the row changed on the PBX. The "closed" row has returned already, as its
    // port still leads nowhere.
    m_sim.SetSilent({});
    m_sim.SetReply(QStringLiteral("cmd_migration_credentials"), {});
    m_sim.SetAccount(kAlice, {{"legacy_password", "old-pw"}});
    Run(&dialog);
    QCOMPARE(dialog.Status(), MigrationDialog::StatusDone);
}

void TestMigrationDialog::cancelAndClose()
{
    // An unanswered question keeps the migration running for as long as the test needs, so that
    // Cancel and closing can be tried in that state.
    m_sim.SetSilent({QStringLiteral("cmd_migration_credentials")});
    MigrationDialog dialog;
    dialog.show();
    testkit::MessageBoxDriver driver;
    // Closing before the start asks; No keeps the dialog.
    driver.pressOnce(QStringLiteral("No"));
    dialog.close();
    QVERIFY(dialog.isVisible());
    QCOMPARE(driver.texts(), QStringList{"If you cancel Migration Assistant you will have to configure your profile "
                                         "manually. Are you sure you want to continue?"});
    // Running: Cancel goes back to ready.
    const int asked = m_sim.ReceivedCommands(QStringLiteral("cmd_migration_credentials")).size();
    child<QPushButton>(&dialog, "btnStart")->click();
    QCOMPARE(child<QPushButton>(&dialog, "btnStart")->text(), QStringLiteral("Cancel"));
    QVERIFY(!child<QComboBox>(&dialog, "cboProfile")->isEnabled());
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(), QStringLiteral("Migrating, please wait..."));
    // Waits until the question has reached the PBX, so that Cancel interrupts an exchange that is
    // really under way.
    QTRY_COMPARE(m_sim.ReceivedCommands(QStringLiteral("cmd_migration_credentials")).size(), asked + 1);
    child<QPushButton>(&dialog, "btnStart")->click();
    QCOMPARE(dialog.Status(), MigrationDialog::StatusReady);
    QCOMPARE(child<QPushButton>(&dialog, "btnStart")->text(), QStringLiteral("Start"));
    QVERIFY(child<QComboBox>(&dialog, "cboProfile")->isEnabled());
    // Running again, closing the window needs no answer.
    child<QPushButton>(&dialog, "btnStart")->click();
    // Forgets the box answered with No at the beginning, so the count below covers only this last
    // close.
    driver.clear();
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(driver.count(), 0);
    QVERIFY(GetSettingsValue("login_email").toString().isEmpty());
}

void TestMigrationDialog::startUpMigratesInsteadOfTheWizard()
{
    SetSettingsValue(QStringLiteral("edition"), 6);
    bool migrated = false;
    // Registered before the start-up check, which opens the dialog itself and does not return
    // until it is closed.
    testkit::OnNextModal<MigrationDialog>([&](MigrationDialog *dialog) {
        Run(dialog);
        migrated = dialog->Status() == MigrationDialog::StatusDone;
        // A failed migration offers Retry, and closing it asks: it is ended
        // here, so that the test fails instead of hanging.
        if (migrated)
            child<QPushButton>(dialog, "btnStart")->click();
        else
            dialog->done(QDialog::Rejected);
    });
    // The account is set afterwards, so no wizard follows; one that did
    // would be closed here after a while and fail the test.
    bool wizardShown = false;
    // Works as a watchdog: a dialog still open after 60 seconds is closed and noted, where the
    // check would otherwise block for good.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&wizardShown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            wizardShown = true;
            modal->close();
        }
    });
    guard.start(60000);
    // The default hooks open the program's real dialogs, so the handler above meets the same
    // assistant a user would.
    QVERIFY(startup::RunProfileCheck(startup::DefaultProfileCheckHooks()));
    guard.stop();
    QVERIFY(migrated);
    QVERIFY(!wizardShown);
    QCOMPARE(GetSettingsValue("login_email").toString(), kAlice);
}

void TestMigrationDialog::oldPasswordGoesInClearToThePbx()
{
    // The previous version kept the password scrambled; the PBX checks the
    // password itself.
    StoreOldProfile(QStringLiteral("Old office"), {{"uad", 1}});
    const int asked = m_sim.ReceivedCommands(QStringLiteral("cmd_migration_credentials")).size();
    MigrationDialog dialog;
    dialog.show();
    Run(&dialog);
    const QList<QVariantMap> requests = m_sim.ReceivedCommands(QStringLiteral("cmd_migration_credentials"));
    // Exactly one new request, so the last one in the list belongs to this test.
    QCOMPARE(requests.size(), asked + 1);
    QCOMPARE(requests.last().value(QStringLiteral("extension")).toString(), QStringLiteral("101"));
    // init() stored the result of EncodePassword(), so plain "old-pw" in the request shows that it
    // was decoded before being sent.
    QCOMPARE(requests.last().value(QStringLiteral("password")).toString(), QStringLiteral("old-pw"));
    QCOMPARE(dialog.Status(), MigrationDialog::StatusDone);
}

TAVELO_TEST_MAIN(TestMigrationDialog)
#include "tst_migrationdialog.moc"

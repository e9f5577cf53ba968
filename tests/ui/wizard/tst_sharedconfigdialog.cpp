/*
 * Drives the shared configuration dialog through its widgets and checks what it shows, what it
 * refuses and what it writes. For each test the shared configuration is pointed at a file in a new
 * folder, with a writer that counts its calls and can pretend to be refused, and secrets go to a
 * store in memory. Saved values are read back through SharedConfig rather than from the widgets,
 * so a test covers the way from typed text to file and back. The last test adds a simulated server
 * and a real main window, to check that a logged-in user must agree to log out before a save.
 * Message box answers and modal callbacks have to be queued before the click or trigger that opens
 * them.
 */
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/memorysecretstore.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/common/qtavelolabel.h"
#include "ui/wizard/sharedconfigdialog.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kAlice = QStringLiteral("alice@example.com");

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for data-driven ones
// around each row, so no row sees the file, counter or secrets of another. A slot whose name ends
// in _data supplies the rows for the slot it is named after.
class TestSharedConfigDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fillsFromOwnSettings();
    void fillsFromFile();
    void refusedValues_data();
    void refusedValues();
    void saveWritesTheFile_data();
    void saveWritesTheFile();
    void removeAndFailure();
    void loggedInUserIsAskedAfterTheChecks();

private:
    // Finds a widget by object name and type, at any depth below the dialog. The result is null
    // when either does not match, and callers use it unchecked, so the names here have to follow
    // the object names in the dialog.
    template <typename T>
    static T *child(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    /// The configuration as a second reader of the file sees it.
    static QVariantMap FileValues();

    QString m_path;
    // Counts calls of the writer, refused ones included. Zero therefore proves that the dialog
    // stopped before trying to save.
    int m_writes = 0;
    bool m_writerRefuses = false;
    // Owned here, while SecretStore is only given the raw pointer; it has to outlive that
    // registration.
    std::unique_ptr<MemorySecretStore> m_secrets;
};

void TestSharedConfigDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_path = testkit::TestEnvironment::NewFolder(QStringLiteral("etc")) + QStringLiteral("/tavelo.conf");
    m_writes = 0;
    m_writerRefuses = false;
    // The administrator's writer, as the system runs it: here a plain write,
    // or nothing at all when the user refuses the authorisation.
    SharedConfig::SetFilePath(m_path);
    // The lambda captures this, so it must not stay registered beyond the test; cleanup() replaces
    // it with an empty one. It returns nothing, so a refusal cannot be reported through a return
    // value: it shows only in the file being left as it was.
    SharedConfig::SetWriter([this](const QString &path, const QByteArray &text) {
        ++m_writes;
        if (m_writerRefuses)
            return;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    });
    SharedConfig::bEnabled = false;
    // The running edition is fixed here because the notice after a save depends on whether the
    // chosen role differs from it.
    gEdition = EditionOffice;
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
}

void TestSharedConfigDialog::cleanup()
{
    SharedConfig::SetWriter({});
    SharedConfig::SetFilePath(QString());
    SharedConfig::bEnabled = false;
    // The store is unregistered before it is destroyed, so SecretStore never holds a dangling
    // pointer.
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

// Packs the eight output values into one map, so that a test can compare the whole configuration
// at once and a wrong value in an unrelated field fails it too.
QVariantMap TestSharedConfigDialog::FileValues()
{
    QString email, password, server, proxy, ip;
    int edition = 0;
    bool soft = false;
    bool desk = false;
    SharedConfig::GetSettings(email, password, server, proxy, edition, soft, desk, ip);
    return {{"email", email}, {"password", password}, {"server", server}, {"proxy", proxy},
            {"edition", edition}, {"softphone", soft}, {"deskphone", desk}, {"polycom", ip}};
}

void TestSharedConfigDialog::fillsFromOwnSettings()
{
    SetSettingsValue("login_email", kAlice);
    // The password is stored as a login secret and not as a plain setting, so the dialog has to
    // fetch it from the secret store to prefill its field.
    StoreLoginSecret(QString(), QStringLiteral("login_password"), QStringLiteral("alice-pw"));
    SetSettingsValue("login_server", QStringLiteral("pbx.example.com"));
    SetSettingsValue("edition", int(EditionSupervisor));
    // Polycom is off although an address is stored. The dialog must then leave the address field
    // empty, which is checked below.
    SetSettingsValue("polycom_enabled", 0);
    SetSettingsValue("polycom_ip", QStringLiteral("10.0.0.7"));
    SharedConfigDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Shared Configuration"));
    QVERIFY(!child<QCheckBox>(&dialog, "chkEnable")->isChecked());
    // With sharing off the fields are locked but already filled, so enabling it offers the user's
    // own settings as a starting point.
    QVERIFY(!child<QWidget>(&dialog, "widgetFields")->isEnabled());
    QVERIFY(!child<QWidget>(&dialog, "gbPhones")->isEnabled());
    QCOMPARE(child<QLineEdit>(&dialog, "txtEmail")->text(), kAlice);
    QCOMPARE(child<QLineEdit>(&dialog, "txtPassword")->text(), QStringLiteral("alice-pw"));
    QCOMPARE(child<QLineEdit>(&dialog, "txtServer")->text(), QStringLiteral("pbx.example.com"));
    // The role is compared through the item data, which holds the edition number, and not through
    // the item's position in the list.
    QCOMPARE(child<QComboBox>(&dialog, "cboEdition")->currentData().toInt(), int(EditionSupervisor));
    // The softphone is proposed only when switched on; a Polycom address only with Polycom on.
    QVERIFY(!child<QCheckBox>(&dialog, "chkSoftphone")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "chkDeskphone")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "chkPolycom")->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, "txtPolycom")->text(), QString());
    QStringList roles;
    auto *combo = child<QComboBox>(&dialog, "cboEdition");
    for (int i = 0; i < combo->count(); ++i)
        roles << combo->itemText(i);
    QCOMPARE(roles, (QStringList{"Office", "Agent (call center)", "Supervisor (call center)", "Receptionist"}));

    // Enabling opens the fields; the eye shows the password.
    child<QCheckBox>(&dialog, "chkEnable")->setChecked(true);
    QVERIFY(child<QWidget>(&dialog, "widgetFields")->isEnabled());
    auto *password = child<QLineEdit>(&dialog, "txtPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(child<QTaveloLabel>(&dialog, "lblShowPassword"), Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(child<QTaveloLabel>(&dialog, "lblShowPassword")->toolTip(), QStringLiteral("Hide password"));
    testkit::SaveScreenshot(&dialog, QStringLiteral("shared-configuration"));
}

void TestSharedConfigDialog::fillsFromFile()
{
    // Saving goes through the writer set in init(), so the dialog below reads a file made the same
    // way as a real one.
    QVERIFY(SharedConfig::SaveSettings(kAlice, QStringLiteral("pw"), QStringLiteral("pbx"), QStringLiteral("proxy"),
                                       int(EditionAgent), true, true, QStringLiteral("10.0.0.8")));
    // A different address in the user's own settings shows which source wins: the dialog must
    // display the one from the file.
    SetSettingsValue("login_email", QStringLiteral("someone@else.com"));
    SharedConfigDialog dialog;
    QVERIFY(child<QCheckBox>(&dialog, "chkEnable")->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, "txtEmail")->text(), kAlice);
    QCOMPARE(child<QLineEdit>(&dialog, "txtProxy")->text(), QStringLiteral("proxy"));
    QCOMPARE(child<QComboBox>(&dialog, "cboEdition")->currentData().toInt(), int(EditionAgent));
    QVERIFY(child<QCheckBox>(&dialog, "chkSoftphone")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "chkPolycom")->isChecked());
    QVERIFY(child<QLineEdit>(&dialog, "txtPolycom")->isEnabled());
    // The desk phone box switches the Polycom controls off.
    child<QCheckBox>(&dialog, "chkDeskphone")->setChecked(false);
    QVERIFY(!child<QCheckBox>(&dialog, "chkPolycom")->isEnabled());
    QVERIFY(!child<QLineEdit>(&dialog, "txtPolycom")->isEnabled());
}

void TestSharedConfigDialog::refusedValues_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    // A "-" is a marker telling the test to tick Polycom and clear its address; it is never typed
    // into the field.
    QTest::addColumn<QString>("polycom");
    QTest::addColumn<QString>("message");
    // Object name of the widget that must have the focus once the message is closed.
    QTest::addColumn<QString>("focus");
    QTest::newRow("no at sign") << "alice.example.com" << "pw" << "" << "Please enter a valid email address."
                                << "txtEmail";
    QTest::newRow("no dot") << "alice@example" << "pw" << "" << "Please enter a valid email address." << "txtEmail";
    // Three spaces count as an empty password.
    QTest::newRow("empty password") << kAlice << "   " << "" << "Please enter password." << "txtPassword";
    QTest::newRow("polycom without address") << kAlice << "pw" << "-" << "Please specify Polycom phone IP address."
                                             << "txtPolycom";
}

void TestSharedConfigDialog::refusedValues()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, polycom);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    SharedConfigDialog dialog;
    // The dialog has to be shown, since the test later checks that it is still visible and where
    // its focus is.
    dialog.show();
    child<QCheckBox>(&dialog, "chkEnable")->setChecked(true);
    child<QLineEdit>(&dialog, "txtEmail")->setText(email);
    child<QLineEdit>(&dialog, "txtPassword")->setText(password);
    if (polycom == QLatin1String("-")) {
        child<QCheckBox>(&dialog, "chkDeskphone")->setChecked(true);
        child<QCheckBox>(&dialog, "chkPolycom")->setChecked(true);
        child<QLineEdit>(&dialog, "txtPolycom")->clear();
    }
    testkit::MessageBoxDriver boxes;
    // Queued before the click, because the box appears while the click is still being handled.
    boxes.pressOnce(QStringLiteral("OK"));
    child<QPushButton>(&dialog, "btnOK")->click();
    // Comparing the whole list also proves that exactly one box appeared.
    QCOMPARE(boxes.texts(), QStringList{message});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget(), child<QWidget>(&dialog, qPrintable(focus)));
    QCOMPARE(m_writes, 0);
}

void TestSharedConfigDialog::saveWritesTheFile_data()
{
    QTest::addColumn<bool>("desk");
    QTest::addColumn<bool>("polycom");
    QTest::addColumn<int>("role");
    // The address expected in the file. It keeps its surrounding spaces, unlike the email,
    // password and server, which are saved trimmed.
    QTest::addColumn<QString>("storedPolycom");
    QTest::addColumn<QString>("notice");
    QTest::newRow("polycom address as typed")
        << true << true << 6 << " 10.0.0.9 " << "Configuration saved successfully.";
    // Polycom is ticked and has an address, but with the desk phone off an empty address must be
    // saved.
    QTest::newRow("no desk phone: polycom ignored")
        << false << true << 6 << "" << "Configuration saved successfully.";
    QTest::newRow("another role takes effect at the next start")
        << true << false << 2 << "" << "Configuration saved successfully. Edition will be changed next time you start "
                                       "Vantory.";
}

void TestSharedConfigDialog::saveWritesTheFile()
{
    QFETCH(bool, desk);
    QFETCH(bool, polycom);
    QFETCH(int, role);
    QFETCH(QString, storedPolycom);
    QFETCH(QString, notice);
    SharedConfigDialog dialog;
    dialog.show();
    child<QCheckBox>(&dialog, "chkEnable")->setChecked(true);
    child<QLineEdit>(&dialog, "txtEmail")->setText(QStringLiteral(" alice@example.com "));
    child<QLineEdit>(&dialog, "txtPassword")->setText(QStringLiteral(" pw "));
    child<QLineEdit>(&dialog, "txtServer")->setText(QStringLiteral(" localhost "));
    child<QLineEdit>(&dialog, "txtProxy")->setText(QString());
    child<QCheckBox>(&dialog, "chkSoftphone")->setChecked(true);
    // The desk phone goes on first so that the Polycom controls are set while enabled. The row's
    // own value is applied last, as when a user fills in the address and then unticks the desk
    // phone.
    child<QCheckBox>(&dialog, "chkDeskphone")->setChecked(true);
    child<QCheckBox>(&dialog, "chkPolycom")->setChecked(polycom);
    child<QLineEdit>(&dialog, "txtPolycom")->setText(QStringLiteral(" 10.0.0.9 "));
    child<QCheckBox>(&dialog, "chkDeskphone")->setChecked(desk);
    auto *combo = child<QComboBox>(&dialog, "cboEdition");
    combo->setCurrentIndex(combo->findData(role));
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    child<QPushButton>(&dialog, "btnOK")->click();
    QCOMPARE(boxes.texts(), QStringList{notice});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_writes, 1);
    QCOMPARE(FileValues(), (QVariantMap{{"email", kAlice}, {"password", "pw"}, {"server", "localhost"}, {"proxy", ""},
                                        {"edition", role}, {"softphone", true}, {"deskphone", desk},
                                        {"polycom", storedPolycom}}));
    // Re-read at once: the machine's account is in force for this user too,
    // its password in the keyring.
    QVERIFY(SharedConfig::IsEnabled());
    QCOMPARE(GetSettingsValue("login_email").toString(), kAlice);
    QCOMPARE(ReadLoginSecret(QString(), QStringLiteral("login_password")), QStringLiteral("pw"));
    // The password must not also end up in the plain settings.
    QVERIFY(!GetSettingsValue("login_password").isValid());
    QCOMPARE(GetSettingsValue("edition").toInt(), role);
}

void TestSharedConfigDialog::removeAndFailure()
{
    QVERIFY(SharedConfig::SaveSettings(kAlice, QStringLiteral("pw"), QString(), QString(), 6, false, true, QString()));
    // init() cleared the enabled flag, so the saved file is loaded explicitly to start from an
    // active shared configuration.
    SharedConfig::LoadSharedConfig();
    QVERIFY(SharedConfig::IsEnabled());
    // The preparing save went through the writer too and must not count.
    m_writes = 0;
    // A refused authorisation leaves the file as it was.
    {
        m_writerRefuses = true;
        SharedConfigDialog dialog;
        dialog.show();
        child<QCheckBox>(&dialog, "chkEnable")->setChecked(false);
        testkit::MessageBoxDriver boxes;
        boxes.pressOnce(QStringLiteral("OK"));
        child<QPushButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(), QStringList{"Failed to save configuration."});
        // After a failed save the dialog stays open, so the user can try again or cancel.
        QVERIFY(dialog.isVisible());
        QVERIFY(SharedConfig::IsEnabled());
    }
    m_writerRefuses = false;
    SharedConfigDialog dialog;
    dialog.show();
    child<QCheckBox>(&dialog, "chkEnable")->setChecked(false);
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    child<QPushButton>(&dialog, "btnOK")->click();
    QCOMPARE(boxes.texts(), QStringList{"Configuration saved successfully."});
    // One refused attempt and one successful one: removing the configuration uses the same writer
    // as saving it.
    QCOMPARE(m_writes, 2);
    QVERIFY(SharedConfig::GetData().isEmpty());
    QVERIFY(!SharedConfig::IsEnabled());
}

void TestSharedConfigDialog::loggedInUserIsAskedAfterTheChecks()
{
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    sim.ConfigureClient();
    SetSettingsValue("install_browser_addons", 0);
    SetSettingsValue("AutoLogin", 0);
    SetSettingsValue("softphone_enabled", 0);
    SetSettingsValue("login_server", QStringLiteral("localhost"));
    // Created after the settings above, so that the window and login page start with them.
    logintest::LoginFixture fixture;
    fixture.mainWindow->show();
    QVERIFY(fixture.TypeAndLogIn(kAlice, QStringLiteral("alice-pw")));
    // The login completes through the event loop, so the state is polled for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.mainWindow->IsLoggedIn(), 20000);

    // The Tools menu opens the editor over the main window.
    const auto run = [&](const std::function<void(SharedConfigDialog *)> &action) {
        // Stays false if the menu action opens no dialog, which would otherwise let the checks
        // inside the callback be skipped unnoticed.
        bool ran = false;
        // Registered before the trigger, which does not return until the modal dialog is closed.
        testkit::OnNextModal<SharedConfigDialog>([&](SharedConfigDialog *dialog) {
            ran = true;
            QCOMPARE(dialog->parentWidget(), fixture.mainWindow.get());
            action(dialog);
            // A refused value or a No leaves the dialog open, and it must be closed for the
            // trigger to return. After a successful save it is already hidden.
            if (dialog->isVisible())
                dialog->close();
        });
        fixture.mainWindow->findChild<QAction *>(QStringLiteral("actionSharedConfiguration"))->trigger();
        QVERIFY(ran);
    };
    testkit::MessageBoxDriver boxes;
    // A refused value is reported before anything else: the user stays logged in.
    run([&](SharedConfigDialog *dialog) {
        child<QCheckBox>(dialog, "chkEnable")->setChecked(true);
        child<QLineEdit>(dialog, "txtEmail")->setText(QStringLiteral("alice"));
        boxes.pressOnce(QStringLiteral("OK"));
        child<QPushButton>(dialog, "btnOK")->click();
    });
    QCOMPARE(boxes.texts(), QStringList{"Please enter a valid email address."});
    QVERIFY(fixture.mainWindow->IsLoggedIn());
    // No to the log-out: nothing changes.
    boxes.clear();
    run([&](SharedConfigDialog *dialog) {
        child<QCheckBox>(dialog, "chkEnable")->setChecked(true);
        // The email comes prefilled from the login, so with a password typed the checks pass and
        // the log-out question is reached.
        child<QLineEdit>(dialog, "txtPassword")->setText(QStringLiteral("alice-pw"));
        boxes.pressOnce(QStringLiteral("No"));
        child<QPushButton>(dialog, "btnOK")->click();
    });
    QCOMPARE(boxes.texts(), QStringList{"In order to change login settings, application needs to log out first. Do "
                                        "you want to continue?"});
    QVERIFY(fixture.mainWindow->IsLoggedIn());
    QCOMPARE(m_writes, 0);
    // Yes: logged out, saved, and the login page follows the shared mode.
    boxes.clear();
    run([&](SharedConfigDialog *dialog) {
        child<QCheckBox>(dialog, "chkEnable")->setChecked(true);
        child<QLineEdit>(dialog, "txtPassword")->setText(QStringLiteral("alice-pw"));
        // Two boxes follow each other here: the log-out question, then the notice that the save
        // succeeded.
        boxes.pressInOrder({QStringLiteral("Yes"), QStringLiteral("OK")});
        child<QPushButton>(dialog, "btnOK")->click();
    });
    QCOMPARE(boxes.texts().last(), QStringLiteral("Configuration saved successfully."));
    QVERIFY(!fixture.mainWindow->IsLoggedIn());
    // The only write of the whole test; neither the refused value nor the No caused one.
    QCOMPARE(m_writes, 1);
    QVERIFY(SharedConfig::IsEnabled());
    // In shared mode the login page shows the machine's account but does not let the user edit it.
    QVERIFY(!fixture.field<QLineEdit>("txtEmail")->isEnabled());
    QCOMPARE(fixture.field<QLineEdit>("txtEmail")->text(), kAlice);

    // Logged out, the login page's options open the same editor.
    bool fromLoginPage = false;
    testkit::OnNextModal<SharedConfigDialog>([&](SharedConfigDialog *dialog) {
        // The box is ticked because the file now holds a configuration. Since the flag starts as
        // false, the final check also fails if no dialog opens.
        fromLoginPage = child<QCheckBox>(dialog, "chkEnable")->isChecked();
        dialog->close();
    });
    fixture.login()->OptionsMenu()->findChild<QAction *>(QStringLiteral("actionSharedConfiguration"))->trigger();
    QVERIFY(fromLoginPage);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included here, after the class.
TAVELO_TEST_MAIN(TestSharedConfigDialog)
#include "tst_sharedconfigdialog.moc"

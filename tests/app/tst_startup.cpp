/*
 * Runs the client's start-up steps one at a time inside the test process, without starting the
 * whole program. The steps share the settings store and the global gEdition, so both are put back
 * to a known state before every test and every data row. Profile check and agreement take their
 * dialogs as callbacks; where real windows open, a handler is armed before the blocking call that
 * shows them. For the tests that talk to a copy already running, a helper thread in this process
 * plays that copy on the local socket, and the test waits for its semaphore before it connects.
 */
#include "app/startup.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/memorysecretstore.h"
#include "core/base/password.h"
#include "core/devices/polycom/polycomcredential.h"
#include "core/base/localserver.h"
#include "core/qnproxy/qnclient.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/nokeyring.h"
#include "tests/kit/testmain.h"
#include "ui/devices/polycomconfigdialog.h"
#include "ui/wizard/polycomsetup.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QCheckBox>
#include <QLineEdit>
#include <QLocalServer>
#include <QPushButton>
#include <QSemaphore>
#include <QLocalSocket>
#include <QThread>

// POSIX
#include <sys/stat.h>

namespace {

/// Listens on the running client's local socket, in place of a stale one,
/// and then tells the test through `ready`.
void ListenAsTheRunningClient(QLocalServer &server, QSemaphore &ready)
{
    // A run that crashed leaves its socket file behind, and listen() would then fail because the
    // name is in use.
    QLocalServer::removeServer(LocalServerPath());
    // This runs on a helper thread while the test blocks in ready.acquire(). A failed check that
    // merely returned would leave the test waiting for good, so the process is ended instead.
    if (!server.listen(LocalServerPath()))
        qFatal("cannot listen");
    // Released only after listen() has succeeded. From here a client can connect at once, even
    // before the thread asks for the connection, because it waits in the listen queue.
    ready.release();
}

// A stand-in for the running client's local socket, on its own thread so the
// blocking second-instance client can talk to it.
class FakeRunningInstance final : public QThread
{
public:
    // With `greet` false the connection is accepted but no "OK" is sent, which is how the client's
    // timeout is provoked.
    explicit FakeRunningInstance(bool greet)
        : m_greet(greet)
    {
    }
    // Filled on the helper thread without a lock, so it may be read only after wait() has reported
    // the thread's end.
    QByteArray received;
    QSemaphore ready;

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread. No event
        // loop runs here, hence the waitFor... calls for every step.
        QLocalServer server;
        ListenAsTheRunningClient(server, ready);
        // Without a client the thread ends by itself after five seconds and `received` stays
        // empty.
        if (!server.waitForNewConnection(5000))
            return;
        QLocalSocket *socket = server.nextPendingConnection();
        if (m_greet) {
            socket->write("OK");
            // With no event loop to send buffered data later, the greeting has to be pushed out
            // here.
            socket->flush();
        }
        QElapsedTimer timer;
        timer.start();
        // The socket is a byte stream, so a request may come in pieces; the newline marks its end.
        // The loop also stops after five seconds or when the client hangs up, which is the way out
        // when an ungreeted client gives up without sending anything.
        while (!received.endsWith('\n') && timer.elapsed() < 5000 && socket->state() == QLocalSocket::ConnectedState) {
            socket->waitForReadyRead(100);
            received += socket->readAll();
        }
        // Picks up bytes still buffered when the loop ended because the client had already
        // disconnected.
        received += socket->readAll();
    }

private:
    bool m_greet;
};

} // namespace

// Qt Test calls a slot ending in _data first to build a table, then the slot of the same name once
// per row. Column names must therefore match the QFETCH names and types exactly.
class TestStartup final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandLine_data();
    void commandLine();
    void edition_data();
    void edition();
    void agreement();
    void profileCheck_data();
    void profileCheck();
    void defaultHooksReadUpdateRequired();
    void firstStartWizardConfiguresAPolycomPhone();
    void dataFolderAndAppInfo();
    void faxRequestReachesRunningInstance();
    void faxRequestWithoutRunningInstance();
    void secretsLeaveTheSettingsFile();
    void copyThatDoesNotAnswerIsToldOnceAndKeepsRunningAlone_data();
    void copyThatDoesNotAnswerIsToldOnceAndKeepsRunningAlone();
};

// Qt Test calls this slot by its name before each test function and each data row, so no row sees
// settings written by the one before. profileCheck also relies on gEdition being EditionOffice at
// its start, since it overwrites the global at its end.
void TestStartup::init()
{
    testkit::TestEnvironment::ClearSettings();
    gEdition = EditionOffice;
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("developer");
    QTest::addColumn<bool>("native");
    // -1 means that the command line names no edition. The rejected values 0, 7 and "x" give the
    // same result as leaving the switch out.
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("fax");
    QTest::newRow("none") << QStringList() << false << false << -1 << false;
    QTest::newRow("switches in any order") << QStringList{"--nativecrashhandler", "--developer"} << true << true << -1
                                           << false;
    QTest::newRow("edition 4") << QStringList{"--edition=4"} << false << false << 4 << false;
    QTest::newRow("edition 1") << QStringList{"--edition=1"} << false << false << 1 << false;
    QTest::newRow("edition 7 ignored") << QStringList{"--edition=7"} << false << false << -1 << false;
    QTest::newRow("edition 0 ignored") << QStringList{"--edition=0"} << false << false << -1 << false;
    QTest::newRow("edition letter ignored") << QStringList{"--edition=x"} << false << false << -1 << false;
    QTest::newRow("not exact") << QStringList{"--Developer", "-developer"} << false << false << -1 << false;
    // A fax request is recognised only as exactly three arguments with "send_fax" first and in
    // lower case. The three rows after this one each break one of these conditions and must come
    // out as an ordinary start.
    QTest::newRow("send_fax") << QStringList{"send_fax", "Doc", "/tmp/a.pdf"} << false << false << -1 << true;
    QTest::newRow("send_fax with four") << QStringList{"send_fax", "Doc", "/tmp/a.pdf", "x"} << false << false << -1
                                        << false;
    QTest::newRow("send_fax not first") << QStringList{"Doc", "send_fax", "/tmp/a.pdf"} << false << false << -1
                                        << false;
    QTest::newRow("SEND_FAX case") << QStringList{"SEND_FAX", "Doc", "/tmp/a.pdf"} << false << false << -1 << false;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, developer);
    QFETCH(bool, native);
    QFETCH(int, edition);
    QFETCH(bool, fax);
    const startup::CommandLine c = startup::ParseCommandLine(args);
    QCOMPARE(c.developer, developer);
    QCOMPARE(c.nativeCrashHandler, native);
    QCOMPARE(c.edition, edition);
    QCOMPARE(c.sendFax, fax);
    // Only the fax row is sure to have three arguments; at(1) on the empty list of the row "none"
    // would be out of range.
    if (fax) {
        QCOMPARE(c.faxDocumentName, args.at(1));
        QCOMPARE(c.faxFilePath, args.at(2));
    }
}

void TestStartup::edition_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("commandLine");
    QTest::addColumn<int>("role");
    // What the store holds after the decision, which can differ from the role used. With 2 stored
    // and --edition=4 the run uses 4 and the store keeps 2; with nothing stored and --edition=3
    // the run uses 3 while the default 6 is written.
    QTest::addColumn<int>("storedAfter");
    QTest::newRow("nothing stored") << QVariant() << -1 << 6 << 6;
    QTest::newRow("-1 stored") << QVariant(-1) << -1 << 6 << 6;
    QTest::newRow("agent stored") << QVariant(2) << -1 << 2 << 2;
    // A stored 0 is read as 6 but not rewritten, unlike -1 or a missing value, which are both
    // replaced by 6 in the store.
    QTest::newRow("0 counts as office") << QVariant(0) << -1 << 6 << 0;
    QTest::newRow("--edition=4 this run only") << QVariant(2) << 4 << 4 << 2;
    QTest::newRow("--edition with none stored") << QVariant() << 3 << 3 << 6;
}

void TestStartup::edition()
{
    QFETCH(QVariant, stored);
    QFETCH(int, commandLine);
    QFETCH(int, role);
    QFETCH(int, storedAfter);
    // An invalid QVariant in the row means that the key is absent, so nothing is written.
    if (stored.isValid())
        SetSettingsValue("edition", stored);
    startup::CommandLine c;
    c.edition = commandLine;
    // The decision has to come before the store is read, because it may write the default role
    // there.
    QCOMPARE(startup::DecideEdition(c), role);
    QCOMPARE(GetSettingsValue("edition").toInt(), storedAfter);
}

// The counter shows when the user is really asked. A refusal stores nothing, so the second call
// asks again and the count reaches 2. The third callback would refuse, so its success and the
// unchanged count can only come from the stored acceptance.
void TestStartup::agreement()
{
    int shown = 0;
    QVERIFY(!startup::EnsureEulaAccepted([&] { ++shown; return false; }));
    QCOMPARE(shown, 1);
    QCOMPARE(GetSettingsValue("eula_accepted", 0).toInt(), 0);
    QVERIFY(startup::EnsureEulaAccepted([&] { ++shown; return true; }));
    QCOMPARE(GetSettingsValue("eula_accepted", 0).toInt(), 1);
    QVERIFY(startup::EnsureEulaAccepted([&] { ++shown; return false; }));
    QCOMPARE(shown, 2);
}

void TestStartup::profileCheck_data()
{
    // The stored role ("edition", absent when invalid); whether login profiles
    // are switched on; the global "login_email" and the profiles present.
    QTest::addColumn<QVariant>("storedRole");
    QTest::addColumn<bool>("profilesSwitchedOn");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("profiles");
    // This column and the next are what the fake hooks answer; `passes` and `wizardRan` are what
    // the check must make of them.
    QTest::addColumn<bool>("migration");
    QTest::addColumn<bool>("wizardAccepts");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("wizardRan");
    // Meaningful even where the wizard does not run, because it is then compared with the login
    // mode after the role is decided. "agent, one profile" has false for the wizard and true here.
    QTest::addColumn<bool>("wizardProfilesMode");
    // The role the wizard stores, -1 for none (its least form chooses none).
    QTest::addColumn<int>("wizardRole");
    const QStringList none;
    const QStringList work{"work"};
    QTest::newRow("simple, account set") << QVariant(6) << false << "a@b.c" << none << false << false << true
                                         << false << false << -1;
    // The fake migration writes login_email, so the check has an account afterwards and must pass
    // without the wizard.
    QTest::newRow("simple, migration gives account") << QVariant(6) << false << "" << none << true << false << true
                                                     << false << false << -1;
    QTest::newRow("simple, wizard accepted") << QVariant(6) << false << "" << none << false << true << true << true
                                             << false << -1;
    QTest::newRow("simple, wizard abandoned") << QVariant(6) << false << "" << none << false << false << false
                                              << true << false << -1;
    QTest::newRow("no role stored is the standard user") << QVariant() << true << "a@b.c" << none << false << false
                                                         << true << false << false << -1;
    QTest::newRow("standard user keeps the simple form") << QVariant(6) << true << "a@b.c" << none << false
                                                         << false << true << false << false << -1;
    QTest::newRow("simple for an agent without profiles switched on")
        << QVariant(2) << false << "a@b.c" << none << false << false << true << false << false << -1;
    // Profile mode is decided on the stored role: an agent, supervisor or
    // receptionist with a profile starts without the wizard, with or without
    // a global account.
    QTest::newRow("agent, one profile") << QVariant(2) << true << "" << work << false << false << true << false
                                        << true << -1;
    QTest::newRow("supervisor, one profile") << QVariant(4) << true << "" << work << false << false << true << false
                                             << true << -1;
    QTest::newRow("receptionist, one profile, global account too")
        << QVariant(3) << true << "a@b.c" << work << false << false << true << false << true << -1;
    QTest::newRow("agent, no profile, wizard accepted") << QVariant(2) << true << "a@b.c" << none << false << true
                                                        << true << true << true << -1;
    QTest::newRow("agent, no profile, abandoned") << QVariant(2) << true << "" << none << false << false << false
                                                  << true << true << -1;
    // With no role stored the wizard is opened in simple mode, although it then stores role 3. The
    // mode it was given and the mode of the chosen role may therefore differ, and the test leaves
    // out that comparison for this row.
    QTest::newRow("a role chosen in the wizard is kept")
        << QVariant() << true << "" << none << false << true << true << true << false << 3;
}

void TestStartup::profileCheck()
{
    QFETCH(QVariant, storedRole);
    QFETCH(bool, profilesSwitchedOn);
    QFETCH(QString, email);
    QFETCH(QStringList, profiles);
    QFETCH(bool, migration);
    QFETCH(bool, wizardAccepts);
    QFETCH(bool, passes);
    QFETCH(bool, wizardRan);
    QFETCH(bool, wizardProfilesMode);
    QFETCH(int, wizardRole);
    // The order of a real start: the role is not decided yet, so gEdition
    // holds its initial value while the check runs.
    QCOMPARE(gEdition, int(EditionOffice));
    if (storedRole.isValid())
        SetSettingsValue("edition", storedRole);
    if (profilesSwitchedOn)
        SetSettingsValue("multiple_login_profiles", 1);
    if (!email.isEmpty())
        SetSettingsValue("login_email", email);
    // A profile exists by having a key in its own group: "work" becomes profiles/work with an
    // email in it.
    for (const QString &profile : profiles)
        SetSettingsValue("email", "x@y.z", "profiles/" + profile);
    bool ran = false;
    bool ranInProfilesMode = false;
    QStringList messages;
    QVariant editionDuringWizard;
    // Replacing the hooks keeps the real migration, wizard and message box out of the test, and
    // records whether and how the check called them.
    startup::ProfileCheckHooks hooks;
    hooks.migrationPossible = [&] { return migration; };
    hooks.runMigration = [&] { SetSettingsValue("login_email", "migrated@b.c"); };
    hooks.runWizard = [&](bool mode) {
        ran = true;
        ranInProfilesMode = mode;
        // Read at the moment the wizard opens and before the fake stores its own choice, since the
        // value is expected to be different before, during and after the wizard.
        editionDuringWizard = GetSettingsValue("edition");
        if (wizardRole != -1)
            SetSettingsValue("edition", wizardRole);
        return wizardAccepts;
    };
    // Kept false so that a required update plays no part in whether an abandoned wizard passes the
    // check.
    hooks.updateRequired = [] { return false; };
    hooks.showMessage = [&](const QString &m) { messages << m; };
    QCOMPARE(startup::RunProfileCheck(hooks), passes);
    QCOMPARE(ran, wizardRan);
    if (ran) {
        QCOMPARE(ranInProfilesMode, wizardProfilesMode);
        // The stored role is set aside while the wizard runs: an agent's 2 reads as -1 here. That
        // way a role found afterwards is one the wizard chose, unless the old one was put back.
        QCOMPARE(editionDuringWizard.toInt(), -1);
    }
    if (!passes) {
        // The role stored before the wizard comes back, and the user is told.
        QCOMPARE(GetSettingsValue("edition", -1).toInt(), storedRole.isValid() ? storedRole.toInt() : -1);
        QCOMPARE(messages, QStringList{"You need to complete Profile Wizard in order to use Vantory. Application "
                                       "will now exit."});
        // A failed check ends the start, so there is no role decision or login mode left to
        // compare.
        return;
    }
    QVERIFY(messages.isEmpty());
    // Then the role is decided, and the login page shows the mode the check
    // was decided on.
    gEdition = startup::DecideEdition(startup::CommandLine());
    // The wizard's choice wins over the stored role, and without either the office role applies.
    // The last row gives 3, "agent, one profile" gives 2, and "no role stored is the standard
    // user" gives 6.
    const int role = wizardRole != -1 ? wizardRole : storedRole.isValid() ? storedRole.toInt() : int(EditionOffice);
    QCOMPARE(gEdition, role);
    QCOMPARE(GetSettingsValue("edition").toInt(), role);
    // Left out when the wizard stored a role, because the expected mode was settled before that
    // choice.
    if (!wizardRan || wizardRole == -1)
        QCOMPARE(!IsSimpleLoginMode(), wizardProfilesMode);
}

void TestStartup::defaultHooksReadUpdateRequired()
{
    // The login inside the wizard found that the PBX needs a newer client:
    // start-up goes on, so the main window can offer the update.
    const startup::ProfileCheckHooks hooks = startup::DefaultProfileCheckHooks();
    // Set after the hooks were made, so the check holds only if the hook reads the flag when it is
    // called and not when it is created.
    QNClient::UpdateRequired = true;
    QVERIFY(hooks.updateRequired());
    // The flag is static and init() does not reset it; the next test uses the default hooks too
    // and must find it false.
    QNClient::UpdateRequired = false;
    QVERIFY(!hooks.updateRequired());
}

void TestStartup::firstStartWizardConfiguresAPolycomPhone()
{
    // A first start: the agreement is accepted, no account is stored yet, so
    // the checks run the wizard, and its phone page's "Configure" opens the
    // Polycom configuration dialog (no handler was installed beforehand).
    PolycomSetup::Install({});
    SetSettingsValue("eula_accepted", 1);
    QString shownAddress;
    bool wizardShown = false;
    // Armed before the checks are started, because the wizard is modal: RunStartChecks returns
    // only after this handler has closed it.
    testkit::OnNextModal<ProfileWizard>([&](ProfileWizard *wizard) {
        wizardShown = true;
        auto *deskPhone = wizard->findChild<QCheckBox *>(QStringLiteral("chkDeskphone"));
        auto *polycom = wizard->findChild<QCheckBox *>(QStringLiteral("chkPolycom"));
        auto *address = wizard->findChild<QLineEdit *>(QStringLiteral("txtIP"));
        auto *configure = wizard->findChild<QPushButton *>(QStringLiteral("BtnConfigure"));
        QVERIFY(deskPhone && polycom && address && configure);
        deskPhone->setChecked(true);
        polycom->setChecked(true);
        address->setText(QStringLiteral(" 192.0.2.7 "));
        // The configuration dialog is modal as well, so its handler has to be in place before the
        // click. The two nest: rejecting the dialog lets click() return, and only then is the
        // wizard rejected.
        testkit::OnNextModal<PolycomConfigDialog>([&](PolycomConfigDialog *dialog) {
            shownAddress = dialog->GetPolycomIP();
            dialog->reject();
        });
        // click() does nothing on a disabled button, so a button that stayed disabled would
        // otherwise show up only as a missing address.
        QVERIFY(configure->isEnabled());
        configure->click();
        wizard->reject();
    });
    testkit::MessageBoxDriver boxes;
    // The box is modal too, and start-up would stand still in it if nothing pressed its button.
    boxes.pressAlways(QStringLiteral("OK"));
    QVERIFY(!startup::RunStartChecks([] { return true; }, startup::DefaultProfileCheckHooks()));
    QVERIFY(wizardShown);
    QCOMPARE(shownAddress, QStringLiteral("192.0.2.7"));
    // The wizard was left unfinished: the program says so and ends; the
    // phone was never said to be impossible to configure.
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().startsWith(QStringLiteral("You need to complete Profile Wizard")),
             qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestStartup::dataFolderAndAppInfo()
{
    // A data folder and settings file left open to other users by an earlier run are closed again.
    const QString folder = testkit::TestEnvironment::home() + "/data/Tavelo";
    // A fixed umask makes the starting point independent of the shell the test runs in: the
    // avatars folder is created as 0755, open to others. It stays in force during
    // PrepareDataFolder, so owner-only rights there cannot come from a strict umask of the caller.
    const mode_t saved = ::umask(022);
    QDir().mkpath(folder + "/avatars");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString settingsFile =
        QSettings(QString::fromLatin1(tavelo::kOrganizationName), QString::fromLatin1(tavelo::kApplicationName))
            .fileName();
    // Removed so that the file has to be made afresh. Under the umask 022 a file created in the
    // ordinary way could be read by others, while 0600 is expected below.
    QFile::remove(settingsFile);
    startup::PrepareDataFolder();
    ::umask(saved);

    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Qt reports the current user's rights in the ...User flags besides the owner's, so these are
    // masked out before comparing. Any group or other right that is left makes the comparison
    // fail.
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerOnly);
    for (const char *sub : {"chat_history", "avatars", "file_transfers", "minidumps", "tmp"})
        QCOMPARE(QFileInfo(folder + "/" + sub).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 ownerOnly);
    QVERIFY(QFileInfo::exists(settingsFile));
    QCOMPARE(QFileInfo(settingsFile).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    QCOMPARE(g_AppSettingsFolderPath, testkit::TestEnvironment::home() + "/data/Tavelo");
    for (const char *sub : {"chat_history", "avatars", "file_transfers", "minidumps", "tmp"})
        QVERIFY2(QDir(g_AppSettingsFolderPath + "/" + sub).exists(), sub);
    QCOMPARE(GetSettingsValue("tavelo_config_path").toString(), g_AppSettingsFolderPath);
    QCOMPARE(startup::AppInfo(), QStringLiteral("Vantory | 5.3.7 | 207 | %1 | 2").arg(QLatin1String(tavelo::kRevision)));
}

void TestStartup::faxRequestReachesRunningInstance()
{
    FakeRunningInstance instance(true);
    instance.start();
    // Without this wait the client could try to connect before the socket exists and report that
    // nothing is running.
    instance.ready.acquire();
    testkit::MessageBoxDriver driver;
    driver.pressAlways("OK");
    // The name has letters outside ASCII and the path has a space. The request separates its
    // fields with spaces and ends with a newline, so both fields travel as Base64 of their UTF-8
    // bytes, which contains neither; sent plainly, "/tmp/my fax.pdf" would split in two.
    const QString name = QString::fromUtf8("Offer für Zoë");
    const QString path = "/tmp/my fax.pdf";
    QCOMPARE(startup::SendFaxToRunningInstance(name, path), 0);
    // The thread has to be finished before `received` is compared, since nothing else orders its
    // writes against this read.
    QVERIFY(instance.wait(5000));
    QCOMPARE(instance.received, "send_fax " + name.toUtf8().toBase64() + ' ' + path.toUtf8().toBase64() + '\n');
    QCOMPARE(driver.count(), 0);
}

void TestStartup::faxRequestWithoutRunningInstance()
{
    // With the socket file gone the connection fails at once, which gives a different message from
    // a copy that accepts and stays silent. Both cases still return 0, so only the box tells them
    // apart.
    QLocalServer::removeServer(LocalServerPath());
    testkit::MessageBoxDriver driver;
    driver.pressAlways("OK");
    QCOMPARE(startup::SendFaxToRunningInstance("Doc", "/tmp/a.pdf"), 0);
    QCOMPARE(driver.texts(), QStringList{"It appears that Vantory is not running."});

    // A listener that never greets: the client gives up after its wait.
    FakeRunningInstance silent(false);
    silent.start();
    silent.ready.acquire();
    // Drops the first message, so the next comparison sees only what the silent listener caused.
    driver.clear();
    QCOMPARE(startup::SendFaxToRunningInstance("Doc", "/tmp/a.pdf"), 0);
    QCOMPARE(driver.texts(), QStringList{"Timeout on local socket. Maybe Vantory is not running?"});
    // A QThread must not be destroyed while it runs. The client's hang-up normally ends it, and
    // six seconds also outlast its five-second read limit.
    silent.wait(6000);
}

namespace {

// Reads the bytes on disk, past the settings functions, to see what another reader of the file
// would find. The fallback word contains none of the names looked for, so an unreadable file fails
// the checks that expect something to be there.
QByteArray SettingsFileText()
{
    QFile file(SettingsFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

} // namespace

void TestStartup::secretsLeaveTheSettingsFile()
{
    // What earlier versions left in the settings file: scrambled login
    // secrets in the root group and in profiles of both kinds, the phone's
    // push credential and a refresh token in the clear.
    const auto plant = [] {
        SetSettingsValue("google_password", EncodePassword("g-secret-1"));
        SetSettingsValue("agent_pin", EncodePassword("4711"));
        SetSettingsValue("crm_password", EncodePassword("crm-secret-2"));
        SetSettingsValue("polycom_api_credential", "phone-secret-3");
        SetSettingsValue("google_refresh_token_2", "a@example.com:token-secret-4");
        SetSettingsValue("login_email", "a@example.com");
        SetSettingsValue("login_password", EncodePassword("w-secret-5"), "profiles/Work");
        SetSettingsValue("login_server", "pbx.example.com", "profiles/Work");
        SetSettingsValue("login_password", EncodePassword("h-secret-6"), "profiles2/pbx.example.com/a@example.com");
    };
    // login_email and login_server are planted too but not listed: they are no secrets and are not
    // expected to move.
    const QList<QByteArray> names{"google_password", "agent_pin", "crm_password", "polycom_api_credential",
                                  "google_refresh_token_2", "login_password"};

    // Without a keyring nothing moves: the values stay where they are.
    testkit::NoKeyring none;
    SecretStore::setInstance(&none);
    plant();
    startup::MoveSecretsIntoKeyring();
    for (const QByteArray &name : names)
        QVERIFY2(SettingsFileText().contains(name), name.constData());

    // With one, one start-up clears the file, and every reader finds its value.
    MemorySecretStore keyring;
    // Replaces the pointer to `none`. The calls below reach whichever store was installed last.
    SecretStore::setInstance(&keyring);
    // The first half left its values in the file, so the second begins from an empty one.
    testkit::TestEnvironment::ClearSettings();
    plant();
    startup::MoveSecretsIntoKeyring();
    const QByteArray text = SettingsFileText();
    for (const QByteArray &name : names)
        QVERIFY2(!text.contains(name), name.constData());
    // Looks for the values themselves, so a secret left in the clear under some other key is found
    // as well.
    QVERIFY(!text.contains("secret"));
    QVERIFY(text.contains("pbx.example.com"));
    QCOMPARE(GetSettingsValue("login_server", QVariant(), "profiles/Work").toString(), QStringLiteral("pbx.example.com"));
    // The login secrets were planted encoded but must be read back as plain text, from the same
    // group and name as before the move.
    QCOMPARE(ReadLoginSecret(QString(), "google_password"), QStringLiteral("g-secret-1"));
    QCOMPARE(ReadLoginSecret(QString(), "agent_pin"), QStringLiteral("4711"));
    QCOMPARE(ReadLoginSecret(QString(), "crm_password"), QStringLiteral("crm-secret-2"));
    QCOMPARE(ReadLoginSecret("profiles/Work", "login_password"), QStringLiteral("w-secret-5"));
    QCOMPARE(ReadLoginSecret("profiles2/pbx.example.com/a@example.com", "login_password"),
             QStringLiteral("h-secret-6"));
    QCOMPARE(PolycomApiCredential(), QStringLiteral("phone-secret-3"));
    QCOMPARE(keyring.Read("google_refresh_token_2"), QStringLiteral("a@example.com:token-secret-4"));
    // Taken back before `keyring` goes out of scope, so that no later test reaches a destroyed
    // object.
    SecretStore::setInstance(nullptr);
}

namespace {

/// A running copy that takes connections into its queue and never answers
/// them (its thread stuck), until the test ends.
class SilentCopy final : public QThread
{
public:
    // Lets run() leave and waits for it before the members go, because the thread still uses
    // `done`. Being in the destructor, it also works when a failed check leaves the test early.
    ~SilentCopy() override
    {
        done.release();
        wait();
    }
    QSemaphore ready;
    QSemaphore done;

protected:
    void run() override
    {
        QLocalServer server;
        ListenAsTheRunningClient(server, ready);
        // The connection is never taken from the server. The system still completes it through the
        // listen queue, so the client is connected but gets no answer. The server lives on this
        // stack frame and keeps listening until the release.
        done.acquire();
    }
};

} // namespace

void TestStartup::copyThatDoesNotAnswerIsToldOnceAndKeepsRunningAlone_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("box");
    // An empty link, as in the second row, means a plain start; the message then has no part about
    // a link.
    QTest::newRow("a link") << "tel:100" << "Vantory is running but does not answer: the link was not handed over to it.";
    QTest::newRow("a plain start") << QString() << "Vantory is running but does not answer.";
}

void TestStartup::copyThatDoesNotAnswerIsToldOnceAndKeepsRunningAlone()
{
    QFETCH(QString, link);
    QFETCH(QString, box);
    // Once the wait runs out, the start tells the user and ends: it never
    // becomes a second client beside the copy that does not answer.
    SilentCopy copy;
    copy.start();
    copy.ready.acquire();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    // Filled beforehand so that the last check can tell a list left alone from one that was
    // cleared or added to.
    QStringList links{QStringLiteral("untouched")};
    QCOMPARE(startup::HandOverToRunningCopy(link, 3000, &links), startup::HandOverOutcome::End);
    QCOMPARE(boxes.texts(), QStringList{box});
    QCOMPARE(links, QStringList{QStringLiteral("untouched")});
}

TAVELO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

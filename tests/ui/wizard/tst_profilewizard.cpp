/*
 * Takes the profile wizard through whole runs against a simulated PBX, opened by start-up's
 * profile check, by the login page or directly by the test. A helper fills the pages and presses
 * the buttons; for a modal run its steps are handed over before the call that opens the wizard,
 * since that call blocks until the wizard closes. The results are read from the settings, the
 * in-memory secret store and the commands the simulator received. Simulator and resolver live for
 * the whole run, so their state is put back around each test.
 */
#include "app/startup.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/srvresolver.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/wizard/accountdetailspage.h"
#include "ui/wizard/editionpage.h"
#include "ui/wizard/phonemodewidget.h"
#include "ui/wizard/phoneselectionpage.h"
#include "ui/wizard/profilewizard.h"
#include "ui/wizard/summarypage.h"

// Qt
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

// std
#include <functional>
#include <memory>

namespace {

/// Whether a widget has been shown since the watch began (a Show event came).
class ShowWatch final : public QObject
{
public:
    // An event filter sees the Show event even if the widget is hidden again before anyone polls,
    // which a check of isVisible() would miss.
    explicit ShowWatch(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~ShowWatch() override
    {
        // The widget may have been destroyed first; the QPointer is null then.
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    // Stays true once set: a later hide does not clear it.
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            seen = true;
        // The base class returns false, so the event goes on to the widget and watching changes
        // nothing.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_widget;
};

const QString kAlice = QStringLiteral("alice@example.com");
const QString kAlicePassword = QStringLiteral("alice-pw");

/// Drives a wizard the way a user does: fills a page and presses its buttons.
class WizardUser final
{
public:
    explicit WizardUser(ProfileWizard *wizard)
        : m_wizard(wizard)
    {
    }

    // Searches one page only, because object names repeat: both the account page and the profile
    // name page have an "lblError".
    template <typename T>
    T *on(int page, const char *name) const
    {
        return m_wizard->page(page)->findChild<T *>(QString::fromLatin1(name));
    }

    // click() does nothing on a disabled button, so a press while a check holds the buttons is
    // lost.
    void Next() const { m_wizard->button(QWizard::NextButton)->click(); }
    void Finish() const { m_wizard->button(QWizard::FinishButton)->click(); }

    // Keeps the event loop running while it polls and returns false when the time is up. It is
    // needed where a page change waits for an answer from the PBX.
    bool WaitForPage(int id, int timeoutMs = 20000) const
    {
        return QTest::qWaitFor([this, id] { return m_wizard->currentId() == id; }, timeoutMs);
    }

    /// Types the account; server " localhost " (trimmed by the page) unless given.
    void TypeAccount(const QString &email, const QString &password,
                     const QString &server = QStringLiteral(" localhost "))
    {
        // The field named txtExtension takes the e-mail address.
        on<QLineEdit>(ProfileWizard::PageAccount, "txtExtension")->setText(email);
        on<QLineEdit>(ProfileWizard::PageAccount, "txtSecret")->setText(password);
        // An empty server makes the page look one up through DNS, see serverDiscovery().
        on<QLineEdit>(ProfileWizard::PageAccount, "txtServer")->setText(server);
    }

    /// Presses Next on the account page and waits until the check is over.
    void CheckAccount() const
    {
        auto *connecting = on<QWidget>(ProfileWizard::PageAccount, "widgetConnecting");
        // The check starts 10 ms after Next and runs in event loops of its
        // own, so that a wait here may see its end only: it shows its
        // progress row, or an error for what it refuses at once. It is over
        // once it has shown either and the row is gone, and the wizard has
        // moved on or given the buttons back.
        ShowWatch row(connecting);
        // Both watches have to be in place before Next(), or a row or error that shows and goes
        // quickly would be missed and the wait would run out.
        ShowWatch error(on<QLabel>(ProfileWizard::PageAccount, "lblError"));
        Next();
        // A failure here returns from this helper only. The calling test goes on and meets its own
        // checks.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return m_wizard->currentId() != ProfileWizard::PageAccount
                                || ((row.seen || error.seen) && !connecting->isVisible() && ButtonsEnabled());
                     },
                     40000),
                 "the account check did not end");
    }

    // Text left in a hidden label does not count as an error, so an empty string means that none
    // is shown.
    QString AccountError() const
    {
        auto *error = on<QLabel>(ProfileWizard::PageAccount, "lblError");
        return error->isVisible() ? error->text() : QString();
    }

    /// Presses the progress row's Cancel once the status reads the text. The
    /// check waits inside the event loop, so the press comes from a timer.
    void CancelWhenStatus(const QString &status, bool *pressed)
    {
        // The wizard owns the timer, so it goes with the wizard if the status never comes up;
        // pressed then stays false. This object and the flag must live until the press.
        auto *timer = new QTimer(m_wizard);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, m_wizard, [this, timer, status, pressed] {
            auto *cancel = on<QPushButton>(ProfileWizard::PageAccount, "btnCancel");
            // An enabled Next button means that no check is running, and the status text may then
            // be left over from an earlier one.
            if (on<QLabel>(ProfileWizard::PageAccount, "lblConnectingStatus")->text() != status || !cancel->isVisible()
                || m_wizard->button(QWizard::NextButton)->isEnabled())
                return;
            // Stopped before the click, so that events handled during the click cannot lead to a
            // second press.
            timer->stop();
            timer->deleteLater();
            *pressed = true;
            cancel->click();
        });
        timer->start();
    }

    // Next and Back are both off during a check, so both have to be back before it counts as over.
    bool ButtonsEnabled() const
    {
        return m_wizard->button(QWizard::NextButton)->isEnabled() && m_wizard->button(QWizard::BackButton)->isEnabled();
    }

private:
    ProfileWizard *m_wizard;
};

/// Runs the action on the wizard once it shows as the active modal window.
/// A failed check inside the action leaves the modal wizard open: while the
/// guard lives, the wizard is closed after a while, so that the test fails
/// instead of hanging.
class WizardGuard final
{
public:
    WizardGuard()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            // The cast gives null for any other modal window, and nothing is rejected then.
            if (auto *wizard = qobject_cast<ProfileWizard *>(QApplication::activeModalWidget()))
                wizard->reject();
        });
        // Two minutes is more than the longest run of waits in a guarded action:
        // firstStartStoresAccount() can spend 40 s on the account check and 20 s on each of three
        // pages, 100 s in all.
        m_timer.start(120000);
    }

private:
    QTimer m_timer;
};

// Call this before whatever opens the wizard. The action runs inside the wizard's event loop while
// the opening call is still on the stack, so it may refer to the test's locals.
void OnWizard(const std::function<void(ProfileWizard *)> &action)
{
    testkit::OnNextModal<ProfileWizard>(action);
}



} // namespace

// The simulator is started once and the resolver is installed once; the secret store is made anew
// for each test.
class TestProfileWizard final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartStoresAccount();
    void newProfileFromLoginView();
    void newProfileLogsInThroughItsOwnSipProxy();
    void loginRefused_data();
    void loginRefused();
    void updateRequiredEndsFirstStart();
    void rolePage_data();
    void rolePage();
    void mobileNumbers_data();
    void mobileNumbers();
    void serverDiscovery_data();
    void serverDiscovery();
    void cancelDuringLogin();
    void profileNames_data();
    void profileNames();
    void keysDoNotCloseTheWizard();

private:
    /// A wizard shown (not modal) on its account page.
    std::unique_ptr<ProfileWizard> WizardOnAccountPage(bool newProfile = false);

    // Answers the wizard's SRV lookups with records the test sets, so that no test depends on real
    // DNS.
    logintest::FakeSrvResolver m_resolver;
    // Registered by plain pointer in init(), so cleanup() has to unregister it before it is
    // destroyed.
    std::unique_ptr<MemorySecretStore> m_secrets;
    testkit::PbxSimulator m_sim;
};

void TestProfileWizard::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    QVERIFY(m_sim.Start());
}

void TestProfileWizard::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_sim.ConfigureClient();
    // From here on, undoes what earlier tests leave in the shared simulator: cancelDuringLogin()
    // silences the log-in command, mobileNumbers() installs a refusal, and others change Alice's
    // roles or ask for an update.
    m_sim.SetSilent({});
    m_sim.SetReply(QStringLiteral("cmd_set_mobile_phones"), {});
    // Three granted roles, so that the role page appears unless a test narrows them or stores a
    // role beforehand.
    m_sim.SetAccount(kAlice, {{"roles", QVariantList{6, 2, 4}}, {"update_required", false}});
    // These are globals, not settings, so clearing the settings does not reset them.
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    m_resolver.Reset();
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
}

void TestProfileWizard::cleanup()
{
    // Release comes first: a lookup left hanging by the cancelled row of serverDiscovery() would
    // otherwise keep its thread alive, and the wait below would fail.
    m_resolver.Release();
    // The lookup threads the wizard gave up end and delete themselves.
    QTRY_VERIFY(m_resolver.LookupThreadsGone());
    // Unregistered before it is deleted, so that no one can reach a store that is gone.
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    QNClient::UpdateRequired = false;
}

// show() returns at once, unlike a modal run, so the test itself drives the wizard. The page
// changes here need no answer from the PBX and have happened when Next() returns. A new profile
// passes the name page as "Work".
std::unique_ptr<ProfileWizard> TestProfileWizard::WizardOnAccountPage(bool newProfile)
{
    auto wizard = std::make_unique<ProfileWizard>(newProfile, nullptr, false);
    wizard->show();
    WizardUser user(wizard.get());
    user.Next();
    if (newProfile) {
        user.on<QLineEdit>(ProfileWizard::PageProfileName, "txtProfile")->setText(QStringLiteral("Work"));
        user.Next();
    }
    return wizard;
}

void TestProfileWizard::firstStartStoresAccount()
{
    // Start-up's profile check with an empty single-account login runs the wizard.
    SetSettingsValue(QStringLiteral("edition"), 6);
    // A failed check inside the action returns from the lambda only. The flag is set on its last
    // line, so that the test notices when the action stopped early.
    bool driven = false;
    QStringList pages;
    WizardGuard guard;
    OnWizard([&](ProfileWizard *wizard) {
        WizardUser user(wizard);
        QVERIFY(wizard->IsFirstRun());
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Profile Wizard"));
        QCOMPARE(wizard->size(), QSize(680, 500));
        testkit::SaveScreenshot(wizard, QStringLiteral("wizard-welcome"));
        user.Next();
        // The single-account login has no profile name.
        QCOMPARE(wizard->currentId(), int(ProfileWizard::PageAccount));
        // The blanks around the password must be gone both in the log-in command and in the
        // keyring.
        user.TypeAccount(kAlice, QStringLiteral(" alice-pw "));
        user.on<QLineEdit>(ProfileWizard::PageAccount, "txtSIPProxy")->setText(QStringLiteral(" sip.example.com "));
        testkit::SaveScreenshot(wizard, QStringLiteral("wizard-account"));
        user.CheckAccount();
        // Alice is granted the standard user, agent and supervisor roles.
        QVERIFY(user.WaitForPage(ProfileWizard::PageEdition));
        auto *roles = user.on<QComboBox>(ProfileWizard::PageEdition, "cboEdition");
        // Role entries and summary rows are gathered in one list and compared after the run, so
        // that a mismatch does not leave the modal wizard open.
        pages << roles->itemText(0) << roles->itemText(1) << roles->itemText(2);
        testkit::SaveScreenshot(wizard, QStringLiteral("wizard-edition"));
        // Entry 1 is the agent role, which the summary and the stored edition have to show.
        roles->setCurrentIndex(1);
        user.Next();
        QVERIFY(user.WaitForPage(ProfileWizard::PagePhones));
        PhoneModeWidget *phones = wizard->phonePage()->getPhonesWidget();
        // Only the desk phone is left: the summary names it alone, and the default device is saved
        // as 1.
        phones->findChild<QCheckBox *>(QStringLiteral("chkSoftphone"))->setChecked(false);
        testkit::SaveScreenshot(wizard, QStringLiteral("wizard-phones"));
        user.Next();
        QVERIFY(user.WaitForPage(ProfileWizard::PageSummary));
        const auto rows = static_cast<SummaryPage *>(wizard->page(ProfileWizard::PageSummary))->Rows();
        for (const auto &row : rows)
            pages << row.first + QLatin1Char(' ') + row.second;
        testkit::SaveScreenshot(wizard, QStringLiteral("wizard-summary"));
        user.Finish();
        driven = true;
    });
    // Blocks while the wizard is open. A true result lets start-up go on.
    QVERIFY(startup::RunProfileCheck(startup::DefaultProfileCheckHooks()));
    QVERIFY(driven);
    // The summary shows the SIP proxy with the blanks as typed, while the setting checked below is
    // trimmed.
    QCOMPARE(pages, (QStringList{"Office", "Agent (call center)", "Supervisor (call center)", "E-mail: " + kAlice,
                                 "Password: ********", "Login server: localhost", "Phones: Deskphone",
                                 "SIP proxy:  sip.example.com ", "Edition: Agent"}));

    // The account in the single-account keys, the password (trimmed, as it
    // logged in) in the keyring and nowhere in the settings.
    QCOMPARE(GetSettingsValue("login_email").toString(), kAlice);
    QCOMPARE(GetSettingsValue("login_server").toString(), QStringLiteral("localhost"));
    QCOMPARE(GetSettingsValue("sip_proxy").toString(), QStringLiteral("sip.example.com"));
    QVERIFY(!GetSettingsValue("login_password").isValid());
    // The single-account password lies under the prefix "global/"; a named profile uses its
    // settings group as the prefix instead.
    QCOMPARE(m_secrets->Read(QStringLiteral("global/login_password")), kAlicePassword);
    QCOMPARE(GetSettingsValue("edition").toInt(), int(EditionAgent));
    QCOMPARE(GetSettingsValue("softphone_enabled").toInt(), 0);
    QCOMPARE(GetSettingsValue("deskphone_enabled").toInt(), 1);
    QCOMPARE(GetSettingsValue("phone_default_account").toInt(), 1);
    // The first start's test session records the e-mail as the main session does.
    QCOMPARE(GetSettingsValue("last_session_email").toString(), kAlice);

    // The test login is a restricted session without events, named as such.
    const QVariantMap auth = m_sim.LastCommand(QStringLiteral("auth"));
    QCOMPARE(auth.value("email").toString(), kAlice);
    QCOMPARE(auth.value("password").toString(), kAlicePassword);
    QCOMPARE(auth.value("restricted_mode").toInt(), 1);
    QCOMPARE(auth.value("no_events").toInt(), 1);
    QCOMPARE(auth.value("client_name").toString(), QStringLiteral("Vantory v5.3.7 (sync)"));
    QCOMPARE(auth.value("client_type").toString(), QStringLiteral("tavelo2"));
    // The check also asks for the mobile numbers, which the phone page shows later.
    QVERIFY(!m_sim.LastCommand(QStringLiteral("cmd_get_mobile_phones")).isEmpty());
}

void TestProfileWizard::newProfileFromLoginView()
{
    // The login page's "Create profile" runs the wizard for a new profile.
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    SetSettingsValue(QStringLiteral("AutoLogin"), 0);
    SetSettingsValue(QStringLiteral("edition"), int(EditionAgent));
    // The role is held in the settings and in this global, and the test sets both to the same
    // value.
    gEdition = EditionAgent;
    // Created after the settings above, so that the login page starts out with several profiles,
    // no automatic log-in and the agent role.
    logintest::LoginFixture fixture;
    fixture.mainWindow->show();
    bool driven = false;
    WizardGuard guard;
    OnWizard([&](ProfileWizard *wizard) {
        WizardUser user(wizard);
        QVERIFY(!wizard->IsFirstRun());
        user.Next();
        QCOMPARE(wizard->currentId(), int(ProfileWizard::PageProfileName));
        // The outer blanks tell display from storage: the summary shows "Sales desk", while the
        // settings group keeps " Sales desk ".
        user.on<QLineEdit>(ProfileWizard::PageProfileName, "txtProfile")->setText(QStringLiteral(" Sales desk "));
        user.Next();
        user.TypeAccount(kAlice, kAlicePassword);
        user.CheckAccount();
        // The role was chosen before: no role page.
        QVERIFY(user.WaitForPage(ProfileWizard::PagePhones));
        user.Next();
        QVERIFY(user.WaitForPage(ProfileWizard::PageSummary));
        const auto rows = static_cast<SummaryPage *>(wizard->page(ProfileWizard::PageSummary))->Rows();
        QCOMPARE(rows.first().second, QStringLiteral("Sales desk"));
        // The summary ends with the proxy here. An edition row would follow it if the role had
        // been settled in this run.
        QCOMPARE(rows.last().first, QStringLiteral("SIP proxy:"));
        user.Finish();
        driven = true;
    });
    // trigger() returns only after the wizard has closed, so the checks below see the finished
    // result.
    fixture.login()->OptionsMenu()->findChild<QAction *>(QStringLiteral("actionCreateProfile"))->trigger();
    QVERIFY(driven);
    // The name is the group as typed; the login page lists and selects it.
    const QString group = QStringLiteral("profiles/ Sales desk ");
    QCOMPARE(LoginView::ProfileNames(), QStringList{" Sales desk "});
    QCOMPARE(fixture.field<QComboBox>("cboProfile")->currentText(), QStringLiteral(" Sales desk "));
    // A named profile uses the keys "email" and "server", where the single account has
    // "login_email" and "login_server".
    QCOMPARE(GetSettingsValue("email", QString(), group).toString(), kAlice);
    QCOMPARE(GetSettingsValue("server", QString(), group).toString(), QStringLiteral("localhost"));
    QCOMPARE(GetSettingsValue("deskphone_enabled", QVariant(), group).toInt(), 1);
    QVERIFY(!GetSettingsValue("login_password", QVariant(), group).isValid());
    // The single account's keys in the root must stay untouched by a new profile.
    QVERIFY(!GetSettingsValue("login_email").isValid());
    QCOMPARE(m_secrets->Read(group + QStringLiteral("/login_password")), kAlicePassword);
    QCOMPARE(GetSettingsValue("edition").toInt(), int(EditionAgent));
}

void TestProfileWizard::newProfileLogsInThroughItsOwnSipProxy()
{
    // The single-account login has a SIP proxy of its own; a new profile's
    // proxy is the profile's, and its log-in uses it.
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    SetSettingsValue(QStringLiteral("AutoLogin"), 0);
    // Named profiles are for the roles other than the standard user.
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("edition"), int(EditionAgent));
    SetSettingsValue(QStringLiteral("sip_proxy"), QStringLiteral("127.0.0.8"));
    gEdition = EditionAgent;
    logintest::LoginFixture fixture;
    fixture.mainWindow->show();
    bool driven = false;
    WizardGuard guard;
    OnWizard([&](ProfileWizard *wizard) {
        WizardUser user(wizard);
        user.Next();
        user.on<QLineEdit>(ProfileWizard::PageProfileName, "txtProfile")->setText(QStringLiteral("Branch"));
        user.Next();
        user.TypeAccount(kAlice, kAlicePassword);
        user.on<QLineEdit>(ProfileWizard::PageAccount, "txtSIPProxy")->setText(QStringLiteral(" 127.0.0.7 "));
        user.CheckAccount();
        QVERIFY(user.WaitForPage(ProfileWizard::PagePhones));
        user.Next();
        QVERIFY(user.WaitForPage(ProfileWizard::PageSummary));
        user.Finish();
        driven = true;
    });
    fixture.login()->OptionsMenu()->findChild<QAction *>(QStringLiteral("actionCreateProfile"))->trigger();
    QVERIFY(driven);
    QCOMPARE(GetSettingsValue("sip_proxy", QString(), QStringLiteral("profiles/Branch")).toString(),
             QStringLiteral("127.0.0.7"));
    // Saving the profile must not overwrite the root's proxy.
    QCOMPARE(GetSettingsValue("sip_proxy").toString(), QStringLiteral("127.0.0.8"));

    QCOMPARE(fixture.field<QComboBox>("cboProfile")->currentText(), QStringLiteral("Branch"));
    // From here on the new profile is used for a real log-in from the login page; the agent role
    // also asks for a number and a PIN.
    QTest::keyClicks(fixture.field<QLineEdit>("txtAgentNumber"), QStringLiteral("7001"));
    QTest::keyClicks(fixture.field<QLineEdit>("txtAgentPIN"), QStringLiteral("4321"));
    QTest::mouseClick(fixture.field<QPushButton>("btnLogin"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.mainWindow->IsLoggedIn(), 30000);
    // The proxy can arrive later than the logged-in state, so it is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.server->GetSIPProxy().isEmpty(), 30000);
    // Only the beginning is compared, so whatever follows the address does not matter.
    QVERIFY2(fixture.server->GetSIPProxy().startsWith(QLatin1String("127.0.0.7")),
             qPrintable(fixture.server->GetSIPProxy()));
    fixture.mainWindow->LogOut();
}

void TestProfileWizard::loginRefused_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVariantMap>("account"); // fields of Alice's account at the PBX
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("network");        // whether the PBX was asked

    // The first four rows are turned down by the page itself, before anything is sent. Blanks
    // alone count as an empty field.
    QTest::newRow("empty e-mail") << "  " << "x" << QVariantMap() << "E-mail field is empty." << false;
    QTest::newRow("empty password") << kAlice << "   " << QVariantMap() << "Password field is empty." << false;
    QTest::newRow("no at sign") << "alice.example.com" << "x" << QVariantMap() << "Invalid e-mail address." << false;
    QTest::newRow("no dot") << "alice@example" << "x" << QVariantMap() << "Invalid e-mail address." << false;
    QTest::newRow("wrong password") << kAlice << "wrong" << QVariantMap()
                                    << "Login Failed: Username or Password is incorrect." << true;
    // The password is right here: the log-in is accepted, and the empty role list is what stops
    // the wizard.
    QTest::newRow("no role granted") << kAlice << kAlicePassword << QVariantMap{{"roles", QVariantList()}}
                                     << "Your account is not permitted any editions. Please contact your administrator."
                                     << true;
}

void TestProfileWizard::loginRefused()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QVariantMap, account);
    QFETCH(QString, error);
    QFETCH(bool, network);
    if (!account.isEmpty())
        m_sim.SetAccount(kAlice, account);
    // The simulator's log may already hold earlier log-ins, so the test counts from here.
    const int logins = m_sim.ReceivedCommands(QStringLiteral("auth")).size();
    auto wizard = WizardOnAccountPage();
    WizardUser user(wizard.get());
    user.TypeAccount(email, password);
    user.CheckAccount();
    QCOMPARE(wizard->currentId(), int(ProfileWizard::PageAccount));
    QCOMPARE(user.AccountError(), error);
    QVERIFY(user.ButtonsEnabled());
    // Exactly one log-in command for a refusal by the PBX: a wrong password is not tried again.
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("auth")).size() - logins, network ? 1 : 0);
    if (network) {
        // The page keeps the failed session, already disconnected, until the next attempt.
        QVERIFY(wizard->accountPage()->TestSession());
        QCOMPARE(wizard->accountPage()->TestSession()->GetConnectionState(), QNClient::StateDisconnected);
        // Next again starts a fresh attempt with a fresh session.
        m_sim.SetAccount(kAlice, {{"roles", QVariantList{6}}});
        user.TypeAccount(kAlice, kAlicePassword);
        user.CheckAccount();
        QVERIFY(user.WaitForPage(ProfileWizard::PagePhones));
        // Two in all: the refused log-in and the accepted one.
        QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("auth")).size() - logins, 2);
    }
    testkit::SaveScreenshot(wizard.get(), QStringLiteral("wizard-refused"));
}

void TestProfileWizard::updateRequiredEndsFirstStart()
{
    // The PBX wants a newer client: the wizard says so and closes; start-up
    // goes on, so that the main window runs the update check.
    m_sim.SetAccount(kAlice, {{"update_required", true}});
    SetSettingsValue(QStringLiteral("edition"), 6);
    testkit::MessageBoxDriver boxes;
    WizardGuard guard;
    OnWizard([&](ProfileWizard *wizard) {
        WizardUser user(wizard);
        user.Next();
        user.TypeAccount(kAlice, kAlicePassword);
        // Set before the check, because the box opens while CheckAccount() is still waiting.
        boxes.pressAlways(QStringLiteral("OK"));
        user.CheckAccount();
    });
    // The check passes although no account was stored; otherwise start-up would end before the
    // main window could act on UpdateRequired.
    QVERIFY(startup::RunProfileCheck(startup::DefaultProfileCheckHooks()));
    QVERIFY(QNClient::UpdateRequired);
    QCOMPARE(boxes.texts(),
             QStringList{"Your version of Vantory is not supported. Press OK to download latest updates."});
    // An absent key and an empty one are both accepted here.
    QVERIFY(GetSettingsValue("login_email").toString().isEmpty());
    // The role stored before the wizard is back.
    QCOMPARE(GetSettingsValue("edition").toInt(), 6);
}

// A stored edition of -1 stands for no role chosen yet. Where the page is shown, its first entry
// is taken, and that gives the saved value.
void TestProfileWizard::rolePage_data()
{
    QTest::addColumn<QVariantList>("granted");
    QTest::addColumn<int>("storedEdition");
    QTest::addColumn<QStringList>("entries");   // empty: the role page is skipped
    QTest::addColumn<int>("savedEdition");

    QTest::newRow("one role is taken without asking") << QVariantList{2} << -1 << QStringList() << 2;
    // Granted as 3, 2, 6 but listed with Office first, so pressing Next straight away saves 6.
    QTest::newRow("fixed order, whatever the PBX's")
        << QVariantList{3, 2, 6} << -1 << QStringList{"Office", "Agent (call center)", "Receptionist"} << 6;
    // Role 1 is listed as Office just like role 6, but the number the PBX granted is the one
    // saved.
    QTest::newRow("standard user as 1") << QVariantList{1, 4} << -1
                                        << QStringList{"Office", "Supervisor (call center)"} << 1;
    // The stored 4 is among the granted roles, so the page is skipped and 4 stays.
    QTest::newRow("a role chosen before is kept") << QVariantList{6, 2, 4} << 4 << QStringList() << 4;
}

void TestProfileWizard::rolePage()
{
    QFETCH(QVariantList, granted);
    QFETCH(int, storedEdition);
    QFETCH(QStringList, entries);
    QFETCH(int, savedEdition);
    m_sim.SetAccount(kAlice, {{"roles", granted}});
    SetSettingsValue(QStringLiteral("edition"), storedEdition);
    auto wizard = WizardOnAccountPage();
    WizardUser user(wizard.get());
    user.TypeAccount(kAlice, kAlicePassword);
    user.CheckAccount();
    if (entries.isEmpty()) {
        QVERIFY(user.WaitForPage(ProfileWizard::PagePhones));
    } else {
        QVERIFY(user.WaitForPage(ProfileWizard::PageEdition));
        auto *roles = user.on<QComboBox>(ProfileWizard::PageEdition, "cboEdition");
        QStringList shown;
        for (int i = 0; i < roles->count(); ++i)
            shown << roles->itemText(i);
        QCOMPARE(shown, entries);
        // The first entry is selected beforehand, so Next can be pressed without touching the
        // list.
        QCOMPARE(roles->currentIndex(), 0);
        user.Next();
    }
    // The wizard is on the phone page now, whichever branch was taken.
    user.Next();
    QVERIFY(user.WaitForPage(ProfileWizard::PageSummary));
    const auto rows = static_cast<SummaryPage *>(wizard->page(ProfileWizard::PageSummary))->Rows();
    // The edition row appears when the role was settled in this run, which includes a single role
    // taken without asking, and not when it was stored before.
    QCOMPARE(rows.last().first == QLatin1String("Edition:"), storedEdition == -1);
    user.Finish();
    QCOMPARE(GetSettingsValue("edition").toInt(), savedEdition);
}

// The list goes to the PBX at Finish, and only if it differs from the one received. A refusal is
// reported in a box but does not stop the wizard.
void TestProfileWizard::mobileNumbers_data()
{
    QTest::addColumn<QString>("edit");      // "", "add", "refused"
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("unchanged list is not sent") << "" << false << QStringList();
    QTest::newRow("added number is sent") << "add" << true << QStringList();
    QTest::newRow("refused list is reported")
        << "refused" << true
        << QStringList{"Failed to set mobile phones: Not allowed. It is possible that your service provider does not "
                       "support this option."};
}

void TestProfileWizard::mobileNumbers()
{
    QFETCH(QString, edit);
    QFETCH(bool, sent);
    QFETCH(QStringList, boxes);
    // Alice's list as the company has it.
    QVERIFY(m_sim.Restart());
    m_sim.ConfigureClient();
    if (edit == QLatin1String("refused"))
        m_sim.SetReply(QStringLiteral("cmd_set_mobile_phones"), {{"success", 0}, {"message", "Not allowed"}});
    auto wizard = WizardOnAccountPage();
    WizardUser user(wizard.get());
    user.TypeAccount(kAlice, kAlicePassword);
    user.CheckAccount();
    QVERIFY(user.WaitForPage(ProfileWizard::PageEdition));
    user.Next();
    QVERIFY(user.WaitForPage(ProfileWizard::PagePhones));

    // The PBX's list is on the Mobile tab.
    PhoneModeWidget *phones = wizard->phonePage()->getPhonesWidget();
    auto *tree = phones->findChild<QTreeWidget *>(QStringLiteral("treeMobile"));
    phones->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    QVERIFY(phones->findChild<QWidget *>(QStringLiteral("widgetMobile"))->isEnabled());
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("+385 91 555 0101"));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("Mobile"));
    if (!edit.isEmpty()) {
        phones->findChild<QToolButton *>(QStringLiteral("btnAddMobile"))->click();
        // Closes the editor that Add opened, so that it cannot overwrite the cells filled next.
        tree->setCurrentItem(nullptr);
        tree->topLevelItem(1)->setText(0, QStringLiteral("385981234"));
        tree->topLevelItem(1)->setText(1, QStringLiteral("Private"));
    }
    user.Next();
    QVERIFY(user.WaitForPage(ProfileWizard::PageSummary));
    // Ready before Finish(), since the box about the refused list can come up during that call.
    testkit::MessageBoxDriver driver;
    driver.pressAlways(QStringLiteral("OK"));
    user.Finish();
    // Polled, because the box depends on an answer from the PBX that may arrive after Finish() has
    // returned. For the other rows the expected list is empty.
    QTRY_COMPARE(driver.texts(), boxes);
    // An absolute count, so this relies on the log holding no such command from an earlier row.
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("cmd_set_mobile_phones")).size(), sent ? 1 : 0);
    if (!sent)
        return;
    // The whole list is sent, in row order, and not just the added number.
    const QVariantList expected{QVariantMap{{"+385 91 555 0101", "Mobile"}}, QVariantMap{{"385981234", "Private"}}};
    QCOMPARE(m_sim.LastCommand(QStringLiteral("cmd_set_mobile_phones")).value("phones").toList(), expected);
    // The account and phones are saved all the same.
    QCOMPARE(GetSettingsValue("login_email").toString(), kAlice);
    if (edit == QLatin1String("refused"))
        return;
    // The PBX keeps the new list: the next test login reads it back.
    auto second = WizardOnAccountPage();
    WizardUser again(second.get());
    again.TypeAccount(kAlice, kAlicePassword);
    again.CheckAccount();
    // The role is chosen by now: no role page.
    QVERIFY(again.WaitForPage(ProfileWizard::PagePhones));
    bool changed = true;
    // The flag is only there because the call needs one; the list itself is what matters.
    QCOMPARE(second->phonePage()->getPhonesWidget()->GetMobilePhones(changed), expected);
}

// A failed and a cancelled lookup end the same way: with the same message, on the same page.
void TestProfileWizard::serverDiscovery_data()
{
    QTest::addColumn<QString>("records");   // "found", "none" or "cancel"
    QTest::addColumn<bool>("passes");
    QTest::newRow("the SRV record names the server") << "found" << true;
    QTest::newRow("no record") << "none" << false;
    QTest::newRow("cancelled lookup") << "cancel" << false;
}

void TestProfileWizard::serverDiscovery()
{
    QFETCH(QString, records);
    QFETCH(bool, passes);
    // The simulator stands second, behind a host that is not it, so passing needs the wizard to
    // reach the second record.
    if (records == QLatin1String("found"))
        m_resolver.SetRecords(QStringLiteral("_qnproxy._tcp.example.com"),
                              {{QStringLiteral("other.example.com"), 5000},
                               {QStringLiteral("localhost"), m_sim.port()}});
    if (records == QLatin1String("cancel"))
        m_resolver.Hang();
    auto wizard = WizardOnAccountPage();
    WizardUser user(wizard.get());
    user.TypeAccount(kAlice, kAlicePassword, QString());
    bool pressed = false;
    if (records == QLatin1String("cancel"))
        user.CancelWhenStatus(QStringLiteral("Looking up DNS, please wait..."), &pressed);
    user.CheckAccount();
    // The button must have been pressed in the cancel row; in the others the flag was never handed
    // out and stays false.
    QCOMPARE(pressed, records == QLatin1String("cancel"));
    // One lookup only: neither a failure nor a cancel makes the page ask again.
    QCOMPARE(m_resolver.Asked(), QStringList{"_qnproxy._tcp.example.com"});
    if (!passes) {
        QCOMPARE(user.AccountError(),
                 QStringLiteral("Login server could not be resolved. Please specify it manually."));
        // The message asks for the server by hand, and tab 1 is brought to the front along with
        // it.
        QCOMPARE(user.on<QTabWidget>(ProfileWizard::PageAccount, "tabWidget")->currentIndex(), 1);
        QVERIFY(user.ButtonsEnabled());
        return;
    }
    QVERIFY(user.WaitForPage(ProfileWizard::PageEdition));
    // The first Next leaves the role page, the second the phone page.
    user.Next();
    user.Next();
    QVERIFY(user.WaitForPage(ProfileWizard::PageSummary));
    user.Finish();
    // The discovered server is looked up again at each login, not stored.
    QCOMPARE(GetSettingsValue("login_server").toString(), QString());
    QCOMPARE(GetSettingsValue("login_email").toString(), kAlice);
}

void TestProfileWizard::cancelDuringLogin()
{
    // The simulator takes the log-in command but never answers it, so the check stays waiting
    // until Cancel is pressed.
    m_sim.SetSilent({QStringLiteral("auth")});
    auto wizard = WizardOnAccountPage();
    WizardUser user(wizard.get());
    user.TypeAccount(kAlice, kAlicePassword);
    bool pressed = false;
    user.CancelWhenStatus(QStringLiteral("Connecting, please wait..."), &pressed);
    // Started before the check, so the measured time covers the whole attempt up to the cancel.
    QElapsedTimer clock;
    clock.start();
    user.CheckAccount();
    QVERIFY(pressed);
    // The session's own time-outs are 30 s: the attempt ended at the press.
    QVERIFY(clock.elapsed() < 10000);
    // A cancel is the user's own choice and shows no error, unlike a refusal.
    QCOMPARE(user.AccountError(), QString());
    QVERIFY(user.ButtonsEnabled());
    QCOMPARE(wizard->accountPage()->TestSession()->GetConnectionState(), QNClient::StateDisconnected);
    QCOMPARE(wizard->currentId(), int(ProfileWizard::PageAccount));
}

void TestProfileWizard::profileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("taken") << "Office" << "There is already a profile with the same name. Change the profile name to "
                                          "proceed.";
    QTest::newRow("empty") << "" << "Profile name must be set in order to continue.";
    // A slash separates settings groups, so "Sales/Office" would land in a group nested below
    // "Sales".
    QTest::newRow("slash") << "Sales/Office" << "Profile name cannot contain the characters \"/\" and \"\\\".";
    QTest::newRow("backslash") << "Sales\\Office" << "Profile name cannot contain the characters \"/\" and \"\\\".";
    // Names are compared with letter case, so "office" may stand beside "Office".
    QTest::newRow("other letter case") << "office" << "";
    // Three blanks pass: the name is not trimmed before the test for an empty one.
    QTest::newRow("blanks only") << "   " << "";
}

void TestProfileWizard::profileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // One key stored in the group is enough for the name "Office" to count as taken.
    SetSettingsValue(QStringLiteral("email"), kAlice, QStringLiteral("profiles/Office"));
    ProfileWizard wizard(true, nullptr, false);
    wizard.show();
    WizardUser user(&wizard);
    user.Next();
    QCOMPARE(wizard.currentId(), int(ProfileWizard::PageProfileName));
    auto *label = user.on<QLabel>(ProfileWizard::PageProfileName, "lblError");
    QVERIFY(!label->isVisible());
    user.on<QLineEdit>(ProfileWizard::PageProfileName, "txtProfile")->setText(name);
    user.Next();
    // The page change needs no answer from the PBX, so it is checked right after Next() without a
    // wait.
    QCOMPARE(wizard.currentId(),
             error.isEmpty() ? int(ProfileWizard::PageAccount) : int(ProfileWizard::PageProfileName));
    QCOMPARE(label->isVisible(), !error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(label->text(), error);
}

void TestProfileWizard::keysDoNotCloseTheWizard()
{
    auto wizard = WizardOnAccountPage();
    WizardUser user(wizard.get());
    // With empty fields, a check started by Return would show "E-mail field is empty.", so the
    // test for no error below would catch it.
    user.TypeAccount(QString(), QString());
    auto *email = user.on<QLineEdit>(ProfileWizard::PageAccount, "txtExtension");
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    QTest::keyClick(email, Qt::Key_Escape);
    // Escape goes to the wizard itself as well, since a plain QDialog rejects on that key.
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    // An account check starts 10 ms after Next, so 50 ms is enough for one set off by mistake to
    // show.
    QTest::qWait(50);
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->currentId(), int(ProfileWizard::PageAccount));
    QCOMPARE(user.AccountError(), QString());
    // Closing the window rejects the wizard and stores nothing.
    wizard->close();
    QVERIFY(!wizard->isVisible());
    QCOMPARE(wizard->result(), int(QDialog::Rejected));
    QVERIFY(!GetSettingsValue("login_email").isValid());
}

// As the Q_OBJECT class is defined in this source file, the generated moc code is included after
// it.
TAVELO_TEST_MAIN(TestProfileWizard)
#include "tst_profilewizard.moc"

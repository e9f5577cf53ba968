/*
 * Drives the password and edition dialogs both directly and through the prompts that a login uses
 * to reach them. These dialogs and their warning boxes are modal, so the call that opens one does
 * not return until it is answered. The helpers that answer are therefore armed first and act from
 * timers inside the dialog's own event loop. The tests share the installed prompts, the stored
 * settings and the global edition, which are set before each test; the prompts and the edition are
 * reset after it.
 */
#include "core/base/globals.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/sessionprompts.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/mainwindow/changepassworddialog.h"
#include "ui/mainwindow/sessiondialogs.h"
#include "ui/wizard/editiondialog.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

const QString kAlice = QStringLiteral("alice@example.com");
const QString kAlicePassword = QStringLiteral("alice-pw");

/// The password dialog when it is the active modal window.
ChangePasswordDialog *ActivePasswordDialog()
{
    // The cast gives null when no modal window is open and also when a message box is on top, so
    // callers wait while a warning covers the password dialog.
    return qobject_cast<ChangePasswordDialog *>(QApplication::activeModalWidget());
}

/// Types into the active password dialog and presses OK: first a confirmation
/// that differs, then the password twice; or Cancel.
class PasswordTyper final : public QObject
{
public:
    // Starts polling at once, so the object has to be created before the call that opens the
    // dialog and must live until that call returns.
    PasswordTyper(const QString &password, bool cancel)
        : m_password(password)
        , m_cancel(cancel)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &PasswordTyper::Tick);
        m_boxes.disarm();
        m_timer.start();
    }

    // Counts the answers given: one after a cancel, two after a mismatch followed by a matching
    // pair. Tests read it to prove that the dialog really appeared.
    int steps = 0;
    testkit::MessageBoxDriver &Boxes() { return m_boxes; }

private:
    // Runs every 20 ms and does nothing until the password dialog is the active modal window. Once
    // two answers are given it stays idle, so a dialog that wrongly remained open would not be fed
    // again.
    void Tick()
    {
        ChangePasswordDialog *dialog = ActivePasswordDialog();
        if (!dialog || steps > 1)
            return;
        if (m_cancel) {
            ++steps;
            // Queued with the dialog as context, so the call is dropped if the dialog is destroyed
            // first.
            QTimer::singleShot(0, dialog, &QDialog::reject);
            return;
        }
        m_boxes.disarm();
        dialog->txtNewPassword->setText(m_password);
        // With "Brand-New-pw1" the first round enters that and "typo", which is refused; the
        // second round enters it in both fields.
        dialog->txtPassword2
            ->setText(steps == 0 ? QStringLiteral("typo") : m_password);
        // Raised before the press is queued, so the next tick already takes the matching pair.
        ++steps;
        // Armed before the dialog's OK is pressed, because the mismatch warning opens during that
        // press and would otherwise wait for a user.
        m_boxes.pressOnce(QStringLiteral("OK"));
        // The press is queued so that Tick returns first. Pressing OK here directly could open the
        // warning's event loop inside the timer's own slot.
        QTimer::singleShot(0, dialog, []() { testkit::MessageBoxDriver::pressButton(QStringLiteral("OK")); });
    }

    QString m_password;
    bool m_cancel;
    QTimer m_timer;
    testkit::MessageBoxDriver m_boxes;
};

} // namespace

/// The windows that answer the session's log-in questions: the password
/// change and the role chooser.
class TestSessionDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordDialogChecks_data();
    void passwordDialogChecks();
    void askNewPasswordTypedAndCancelled_data();
    void askNewPasswordTypedAndCancelled();
    void forcedPasswordChangeAtLogin();
    void chooseEditionShowsRoleDialog();
    void editionDialogStoresChosenRole();

private:
    // A member rather than a local, so the address given to the prompts in init stays valid until
    // cleanup removes it.
    SessionDialogs m_dialogs;
};

void TestSessionDialogs::init()
{
    testkit::TestEnvironment::ClearSettings();
    SessionPrompts::Install(&m_dialogs);
    gEdition = EditionOffice;
}

void TestSessionDialogs::cleanup()
{
    SessionPrompts::Install(nullptr);
    gEdition = EditionOffice;
}

// An empty warning marks the row in which the dialog must accept the input. The blanks around "
// Old-Secret-1 " differ from both the confirmation and the current password, so that row reaches
// its warning only if the texts are trimmed before they are compared.
void TestSessionDialogs::passwordDialogChecks_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("warning");
    // Blanks pass the strength meter but are trimmed by the checks.
    QTest::newRow("only blanks") << QStringLiteral("         ") << QStringLiteral("         ")
                                 << QStringLiteral("Password cannot be empty.");
    QTest::newRow("mismatch") << QStringLiteral("new-secret-1") << QStringLiteral("new-secret-2")
                              << QStringLiteral("Password fields do not match.");
    QTest::newRow("same as current once trimmed")
        << QStringLiteral(" Old-Secret-1 ") << QStringLiteral("Old-Secret-1")
                                     << QStringLiteral("Password cannot be the same as old one. Please try again.");
    QTest::newRow("accepted") << QStringLiteral("new-secret-1") << QStringLiteral("new-secret-1") << QString();
}

void TestSessionDialogs::passwordDialogChecks()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, warning);

    ChangePasswordDialog dialog(QStringLiteral("Old-Secret-1"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password"));
    auto *first = dialog.findChild<QLineEdit *>(QStringLiteral("txtNewPassword"));
    auto *second = dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword2"));
    QVERIFY(first && second);
    QCOMPARE(first->echoMode(), QLineEdit::Password);
    QCOMPARE(second->echoMode(), QLineEdit::Password);
    // Shown without exec, so the test keeps control and can press the button itself.
    dialog.show();
    first->setText(newPassword);
    second->setText(confirmation);

    testkit::MessageBoxDriver driver;
    // Has to be armed before the click below, which does not return while a warning box is open.
    driver.pressOnce(QStringLiteral("OK"));
    // A click on a disabled button is ignored, so without this check a failure further down would
    // be harder to explain.
    QVERIFY(dialog.btnOK->isEnabled());
    dialog.btnOK->click();
    if (warning.isEmpty()) {
        QCOMPARE(driver.count(), 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // The password is handed out trimmed, not as typed.
        QCOMPARE(dialog.GetPassword(), newPassword.trimmed());
    } else {
        // Exactly one warning is expected, and the dialog stays open so that the user can correct
        // the input.
        QCOMPARE(driver.texts(), QStringList{warning});
        QVERIFY(dialog.isVisible());
    }
}

void TestSessionDialogs::askNewPasswordTypedAndCancelled_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::newRow("typed, after a refused confirmation") << false << QStringLiteral("Brand-New-pw1");
    QTest::newRow("cancelled") << true << QString();
}

void TestSessionDialogs::askNewPasswordTypedAndCancelled()
{
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    PasswordTyper typer(QStringLiteral("Brand-New-pw1"), cancel);
    // Blocks until the typer has answered. The argument is the current password; the result is the
    // new one, or an empty string after a cancel.
    QCOMPARE(m_dialogs.AskNewPassword(kAlicePassword), answer);
    QCOMPARE(typer.steps, cancel ? 1 : 2);
    QCOMPARE(typer.Boxes().texts(), cancel ? QStringList() : QStringList{"Password fields do not match."});
}

void TestSessionDialogs::forcedPasswordChangeAtLogin()
{
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    sim.ConfigureClient();
    // This flag makes the simulated server demand a new password during the login.
    sim.SetAccount(kAlice, {{QStringLiteral("password_change_required"), true}});
    const QString newPassword = QStringLiteral("Brand-New-pw1");
    // Must exist before Connect, since the dialog opens in the middle of the login and nothing
    // else would answer it.
    PasswordTyper typer(newPassword, false);

    QNClient client(QString(), QString(), QString(), QString(), QNClient::kDefaultPort);
    client.m_bMainSession = true;
    QSignalSpy changed(&client, &QNClient::loginPasswordChanged);
    client.Connect(QStringLiteral("127.0.0.1"), kAlice, kAlicePassword, {}, false, QNClient::ProxyPort(),
                   QStringLiteral("test"));
    // Waits for the connecting state to end either way, so a refused login fails at the state
    // check below instead of using up the whole 15 seconds.
    QVERIFY(QTest::qWaitFor([&client]() { return client.GetConnectionState() != QNClient::StateConnecting; },
                            15000));
    QCOMPARE(client.GetConnectionState(), QNClient::StateConnected);
    QCOMPARE(typer.steps, 2);
    // The client must continue with the new password in place of the one passed to Connect, and
    // announce the change once.
    QCOMPARE(client.GetLoginPassword(), newPassword);
    QCOMPARE(changed.count(), 1);
    client.Disconnect();
}

void TestSessionDialogs::chooseEditionShowsRoleDialog()
{
    // Created before the chooser opens, as ChooseEdition returns only after its dialog is closed.
    // The recorded title shows which dialog that was.
    testkit::MessageBoxDriver cancel;
    cancel.pressAlways(QStringLiteral("Cancel"));
    m_dialogs.ChooseEdition();
    QCOMPARE(cancel.titles(), QStringList{"Choose Vantory edition"});
}

void TestSessionDialogs::editionDialogStoresChosenRole()
{
    Server server;
    // The roles are given out of order on purpose of the check: the list must still read Office,
    // Agent, Supervisor.
    server.GetQNClient()->m_AvailableUserEditions = {6, 2, 4};
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("edition"), int(EditionAgent));
    EditionDialog dialog(false);
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("cboEdition"));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("Office"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Agent (call center)"));
    QCOMPARE(combo->itemText(2), QStringLiteral("Supervisor (call center)"));
    // The current role, Agent, is preselected, although it is not the first entry.
    QCOMPARE(combo->currentIndex(), 1);
    combo->setCurrentIndex(2);

    testkit::MessageBoxDriver driver;
    driver.pressOnce(QStringLiteral("No"));
    // Cleared just before the click, so the check below reflects this answer alone.
    gRestartApp = false;
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // The third entry, Supervisor, is stored as 4. Declining the restart does not undo the choice:
    // the setting is written and the dialog accepted, and only the restart flag stays false.
    QCOMPARE(GetSettingsValue(QStringLiteral("edition")).toInt(), 4);
    QCOMPARE(driver.texts(), QStringList{"Application needs to be restarted. Do you want to restart it now?"});
    QVERIFY(!gRestartApp);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The server is a local of this test, so the global pointer must not stay set beyond it.
    g_pServer = nullptr;
}

TAVELO_TEST_MAIN(TestSessionDialogs)
#include "tst_sessiondialogs.moc"

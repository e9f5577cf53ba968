/*
 * Checks the places where a user chooses phones: the phones dialog, the login options and the
 * phones tab of a profile. All three embed the same PhoneModeWidget, which the tests drive through
 * its child widgets. Each test gets its own simulated PBX, secret store and login fixture, built
 * in that order by init() and taken down in reverse by cleanup(). The phones dialog is modal, so
 * RunPhonesDialog() registers what to do with it before opening it. Results are read from three
 * sides: the settings, the commands the PBX received, and the user's entry in the directory.
 */
#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/mainwindow/profiledialog.h"
#include "ui/wizard/loginconfigurationdialog.h"
#include "ui/wizard/phonemodedialog.h"
#include "ui/wizard/phonemodewidget.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kAlice = QStringLiteral("alice@example.com");
// The list the PBX starts with, as one map per phone from number to label. It is also the form in
// which lists are sent and kept in the directory.
const QVariantList kAliceMobiles{QVariantMap{{"+385 91 555 0101", "Mobile"}}};



// Returns only after the dialog has handled the click, message boxes included, so their answers
// must be arranged beforehand.
void PressOk(QDialog *dialog)
{
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class TestPhoneModeDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void phonesDialogSavesAndApplies();
    void pbxListDifferingFromDirectoryIsSent();
    void refusedListIsReported();
    void refusedWhileSharedOrInCall_data();
    void refusedWhileSharedOrInCall();
    void loggedOutUsesNoPbx();
    void loginOptionsFromLoginPage();
    void loginOptionsRefuseAPolycomPhoneWithoutAddress();
    void profileDialogPhonesTab();

private:
    /// The program's objects with Alice logged in (desk phone only).
    void LogIn();
    /// Runs the phones dialog as the program opens it and hands it to the action.
    void RunPhonesDialog(const std::function<void(PhoneModeDialog *)> &action);
    // The phones dialog and the login options give the widget the same object name, so one lookup
    // serves both.
    PhoneModeWidget *Editor(QDialog *dialog) const
    {
        return dialog->findChild<PhoneModeWidget *>(QStringLiteral("widgetPhones"));
    }

    // SecretStore gets a plain pointer to this object, so it has to stay alive until cleanup() has
    // withdrawn that pointer.
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<logintest::LoginFixture> m_fx;
    testkit::PbxSimulator m_sim;
};

void TestPhoneModeDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("AutoLogin"), 0);
    // No SIP stack in these tests: the desk phone only.
    SetSettingsValue(QStringLiteral("softphone_enabled"), 0);
    SharedConfig::bEnabled = false;
    gEdition = EditionOffice;
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    // Created last, so that the window starts with the settings, secret store and PBX prepared
    // above.
    m_fx = std::make_unique<logintest::LoginFixture>();
    m_fx->mainWindow->show();
}

void TestPhoneModeDialog::cleanup()
{
    // The fixture does not exist if init() stopped at a failed check. The logout comes first,
    // while window and PBX are both still there.
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    m_sim.Kill();
    // Withdrawn before the store is freed in the next step, so that SecretStore never points to a
    // destroyed object.
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    SharedConfig::bEnabled = false;
}

void TestPhoneModeDialog::LogIn()
{
    QVERIFY(m_fx->TypeAndLogIn(kAlice, QStringLiteral("alice-pw")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->mainWindow->IsLoggedIn(), 20000);
    // Being logged in is not enough: the tests use the user's directory entry without checking for
    // null, so this waits until it is there.
    QTRY_VERIFY(g_pServer->FindTaveloUser());
}

void TestPhoneModeDialog::RunPhonesDialog(const std::function<void(PhoneModeDialog *)> &action)
{
    // Shows that the dialog really opened. Without it, a call that returned at once would skip the
    // checks in the action and still pass.
    bool ran = false;
    testkit::OnNextModal<PhoneModeDialog>([&](PhoneModeDialog *dialog) {
        ran = true;
        action(dialog);
        // An action may leave the dialog open, as when OK is refused. It has to be closed here, or
        // the call below would never return.
        if (dialog->isVisible())
            dialog->reject();
    });
    gModuleWindowManager->ConfigurePhoneDevices(m_fx->mainWindow.get());
    QVERIFY(ran);
}

void TestPhoneModeDialog::phonesDialogSavesAndApplies()
{
    LogIn();
    // Device 1 is the desk phone, the only device before the change.
    QCOMPARE(gPhone->getDevices(true).keys(), QList<int>{1});
    // Counted after the login, so that only a read made for the dialog is measured.
    const int reads = m_sim.ReceivedCommands(QStringLiteral("cmd_get_mobile_phones")).size();
    testkit::MessageBoxDriver boxes;
    RunPhonesDialog([&](PhoneModeDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Phones"));
        PhoneModeWidget *editor = Editor(dialog);
        auto *tree = editor->findChild<QTreeWidget *>(QStringLiteral("treeMobile"));
        // The PBX's list, ready for editing.
        QVERIFY(editor->findChild<QLabel *>(QStringLiteral("lblMobile"))->isHidden());
        QCOMPARE(tree->topLevelItemCount(), 1);
        editor->findChild<QToolButton *>(QStringLiteral("btnAddMobile"))->click();
        tree->setCurrentItem(nullptr);
        // Row 1 is the one just added. Column 0 holds the number and column 1 the label.
        tree->topLevelItem(1)->setText(0, QStringLiteral("385991112"));
        tree->topLevelItem(1)->setText(1, QStringLiteral("Work"));
        // Neither phone: the user agrees to go on.
        editor->findChild<QCheckBox *>(QStringLiteral("chkDeskphone"))->setChecked(false);
        boxes.pressOnce(QStringLiteral("Yes"));
        PressOk(dialog);
        QVERIFY(!dialog->isVisible());
    });
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("cmd_get_mobile_phones")).size() - reads, 1);
    // The untouched entry comes first and the added one after it, in the order of the rows.
    const QVariantList sent = kAliceMobiles + QVariantList{QVariantMap{{"385991112", "Work"}}};
    QCOMPARE(m_sim.LastCommand(QStringLiteral("cmd_set_mobile_phones")).value("phones").toList(), sent);
    // Stored at the root (the single-account login), kept in the directory,
    // and applied at once: no desk phone, the mobiles as call-back devices.
    QCOMPARE(GetSettingsValue("deskphone_enabled").toInt(), 0);
    QCOMPARE(GetSettingsValue("softphone_enabled").toInt(), 0);
    QCOMPARE(g_pServer->FindTaveloUser()->GetMobileNumbers(), sent);
    // Passing true leaves the call-back mobiles out, so nothing remains once the desk phone is
    // off. Passing false includes them.
    QVERIFY(gPhone->getDevices(true).isEmpty());
    const QString devices = gPhone->getDevices(false).values().join(QStringLiteral("; "));
    // The count of 1 also rules out that applying the new list adds the same phone twice.
    QCOMPARE(devices.count(QStringLiteral("385991112 (Work)")), 1);
}

void TestPhoneModeDialog::pbxListDifferingFromDirectoryIsSent()
{
    LogIn();
    // Empties only the local directory entry; the PBX still has its list, so the two now differ.
    g_pServer->FindTaveloUser()->SetMobileNumbers({});
    const int sets = m_sim.ReceivedCommands(QStringLiteral("cmd_set_mobile_phones")).size();
    RunPhonesDialog([](PhoneModeDialog *dialog) { PressOk(dialog); });
    // Nothing was edited, yet OK sends the PBX's list once and brings the directory back in line
    // with it.
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("cmd_set_mobile_phones")).size() - sets, 1);
    QCOMPARE(g_pServer->FindTaveloUser()->GetMobileNumbers(), kAliceMobiles);
    // The same list again: nothing to send.
    RunPhonesDialog([](PhoneModeDialog *dialog) { PressOk(dialog); });
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("cmd_set_mobile_phones")).size() - sets, 1);
}

void TestPhoneModeDialog::refusedListIsReported()
{
    LogIn();
    // Only the command that stores the list is refused. Reading it still works, so the dialog
    // opens filled as usual.
    m_sim.SetReply(QStringLiteral("cmd_set_mobile_phones"), {{"success", 0}, {"message", "Not allowed"}});
    testkit::MessageBoxDriver boxes;
    RunPhonesDialog([&](PhoneModeDialog *dialog) {
        PhoneModeWidget *editor = Editor(dialog);
        auto *tree = editor->findChild<QTreeWidget *>(QStringLiteral("treeMobile"));
        tree->topLevelItem(0)->setText(1, QStringLiteral("Cell"));
        boxes.pressAlways(QStringLiteral("OK"));
        PressOk(dialog);
    });
    // The PBX's own message is appended to the fixed sentence, and this is the one box shown.
    QCOMPARE(boxes.texts(), QStringList{"Failed to set mobile phones. Not allowed"});
    // The phone mode is saved and the directory keeps the PBX's list.
    QCOMPARE(GetSettingsValue("deskphone_enabled").toInt(), 1);
    QCOMPARE(g_pServer->FindTaveloUser()->GetMobileNumbers(), kAliceMobiles);
}

void TestPhoneModeDialog::refusedWhileSharedOrInCall_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("shared configuration") << "shared"
                                          << "You cannot modify phone settings in Shared Configuration mode. For more "
                                             "information please contact your Administrator.";
    QTest::newRow("a call is on") << "call" << "You cannot change phone mode while there are active calls.";
}

void TestPhoneModeDialog::refusedWhileSharedOrInCall()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    LogIn();
    if (situation == QLatin1String("call")) {
        m_sim.IncomingCall(QStringLiteral("5550100"), {{"name", "Jane Roe"}});
        // The call reaches the program asynchronously, and the refusal depends on it being in the
        // call map.
        QTRY_VERIFY_WITH_TIMEOUT(!gPhone->callMap().isEmpty(), 10000);
    } else {
        // Switched on after the login, so that only the dialog is affected by it.
        SharedConfig::bEnabled = true;
    }
    const int sets = m_sim.ReceivedCommands(QStringLiteral("cmd_set_mobile_phones")).size();
    testkit::MessageBoxDriver boxes;
    bool stayed = false;
    RunPhonesDialog([&](PhoneModeDialog *dialog) {
        // Changes the phone mode here and a mobile label below, so the test can show that a
        // refusal stops both the settings and the command to the PBX.
        Editor(dialog)->findChild<QCheckBox *>(QStringLiteral("chkSoftphone"))->setChecked(true);
        auto *tree = Editor(dialog)->findChild<QTreeWidget *>(QStringLiteral("treeMobile"));
        tree->topLevelItem(0)->setText(1, QStringLiteral("X"));
        boxes.pressOnce(QStringLiteral("OK"));
        PressOk(dialog);
        // Noted inside the action, because RunPhonesDialog() closes a dialog that is still open as
        // soon as the action returns.
        stayed = dialog->isVisible();
    });
    QVERIFY(stayed);
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(GetSettingsValue("softphone_enabled").toInt(), 0);
    QCOMPARE(m_sim.ReceivedCommands(QStringLiteral("cmd_set_mobile_phones")).size(), sets);
}

void TestPhoneModeDialog::loggedOutUsesNoPbx()
{
    // Counts commands of every kind, so a mere read of the mobile list would be noticed too.
    const int before = m_sim.ReceivedCommands().size();
    RunPhonesDialog([this](PhoneModeDialog *dialog) {
        PhoneModeWidget *editor = Editor(dialog);
        // Without a login the label appears in place of a usable list, and the part for mobiles is
        // disabled.
        QVERIFY(!editor->findChild<QLabel *>(QStringLiteral("lblMobile"))->isHidden());
        QVERIFY(!editor->findChild<QWidget *>(QStringLiteral("widgetMobile"))->isEnabled());
        editor->findChild<QCheckBox *>(QStringLiteral("chkSoftphone"))->setChecked(true);
        PressOk(dialog);
    });
    QCOMPARE(m_sim.ReceivedCommands().size(), before);
    // The phone mode is a local setting, so it is saved even though the mobiles could not be
    // edited.
    QCOMPARE(GetSettingsValue("softphone_enabled").toInt(), 1);
}

void TestPhoneModeDialog::loginOptionsFromLoginPage()
{
    SetSettingsValue(QStringLiteral("sip_proxy"), QStringLiteral("old.example.com"));
    auto *action = m_fx->login()->OptionsMenu()->findChild<QAction *>(QStringLiteral("actionLoginOptions"));
    QVERIFY(action->isEnabled());
    testkit::MessageBoxDriver boxes;
    // A question would be answered No and counted. The count of 0 below shows that switching off
    // both phones asks nothing here, unlike in the phones dialog.
    boxes.pressAlways(QStringLiteral("No"));
    bool ran = false;
    testkit::OnNextModal<LoginConfigurationDialog>([&](LoginConfigurationDialog *dialog) {
        ran = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Login options"));
        QCOMPARE(dialog->parentWidget(), m_fx->mainWindow.get());
        auto *server = dialog->findChild<QLineEdit *>(QStringLiteral("txtServer"));
        auto *proxy = dialog->findChild<QLineEdit *>(QStringLiteral("txtSIPProxy"));
        QCOMPARE(server->text(), QStringLiteral("localhost"));
        QCOMPARE(proxy->text(), QStringLiteral("old.example.com"));
        // The blanks around the address are there to be trimmed: the stored value has none.
        server->setText(QStringLiteral(" pbx.example.com "));
        proxy->clear();
        // The root's phone keys; neither phone is saved without a question.
        PhoneModeWidget *editor = Editor(dialog);
        QVERIFY(!editor->findChild<QCheckBox *>(QStringLiteral("chkSoftphone"))->isChecked());
        editor->findChild<QCheckBox *>(QStringLiteral("chkDeskphone"))->setChecked(false);
        PressOk(dialog);
    });
    action->trigger();
    QVERIFY(ran);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(GetSettingsValue("login_server").toString(), QStringLiteral("pbx.example.com"));
    // Clearing the field overwrites the old proxy; it does not keep "old.example.com".
    QCOMPARE(GetSettingsValue("sip_proxy").toString(), QString());
    QCOMPARE(GetSettingsValue("deskphone_enabled").toInt(), 0);
    QCOMPARE(GetSettingsValue("softphone_enabled").toInt(), 0);
}

void TestPhoneModeDialog::loginOptionsRefuseAPolycomPhoneWithoutAddress()
{
    // Polycom ticked and no address: the choice is refused where it was
    // made, with the wizard's message, and nothing of the window is saved.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    {
        LoginConfigurationDialog dialog(nullptr);
        dialog.show();
        PhoneModeWidget *editor = Editor(&dialog);
        editor->findChild<QCheckBox *>(QStringLiteral("chkDeskphone"))->setChecked(true);
        editor->findChild<QCheckBox *>(QStringLiteral("chkPolycom"))->setChecked(true);
        // Blanks alone count as no address.
        editor->findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("  "));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtServer"))->setText(QStringLiteral("pbx.example.com"));
        PressOk(&dialog);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Please specify Polycom IP address and configure the phone.")});
        QVERIFY(dialog.isVisible());
        // A dialog that was never finished also reports Rejected, so this shows that OK did not
        // accept it.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The server field was changed as well, but still has the value from init(): the window
        // saves everything or nothing.
        QCOMPARE(GetSettingsValue("login_server").toString(), QStringLiteral("localhost"));
        QVERIFY(!GetSettingsValue("polycom_enabled").isValid());
        QVERIFY(!GetSettingsValue("polycom_ip").isValid());

        // With its address the same choice is saved.
        editor->findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("192.0.2.10"));
        PressOk(&dialog);
        // Still the one box from the first attempt, so the second OK raised none.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(GetSettingsValue("login_server").toString(), QStringLiteral("pbx.example.com"));
    QCOMPARE(GetSettingsValue("polycom_enabled").toInt(), 1);
    QCOMPARE(GetSettingsValue("polycom_ip").toString(), QStringLiteral("192.0.2.10"));
    // Opened again, the editor shows what was saved.
    LoginConfigurationDialog again(nullptr);
    QVERIFY(Editor(&again)->findChild<QCheckBox *>(QStringLiteral("chkPolycom"))->isChecked());
    QCOMPARE(Editor(&again)->findChild<QLineEdit *>(QStringLiteral("txtIP"))->text(), QStringLiteral("192.0.2.10"));
}

void TestPhoneModeDialog::profileDialogPhonesTab()
{
    const QString group = QStringLiteral("profiles/Desk");
    // A profile of its own, with the desk phone off and nothing stored about the softphone.
    SetSettingsValue(QStringLiteral("email"), kAlice, group);
    SetSettingsValue(QStringLiteral("deskphone_enabled"), 0, group);
    ProfileDialog dialog(QStringLiteral("Desk"));
    auto *editor = dialog.findChild<PhoneModeWidget *>(QStringLiteral("widgetPhones"));
    QVERIFY(editor);
    QVERIFY(!editor->IsDeskphoneEnabled());
    // The profile has no softphone key, and init() set the one at the root to 0. The editor still
    // shows it as on, so an absent key counts as enabled and the root is not consulted.
    QVERIFY(editor->IsSoftphoneEnabled());
    editor->findChild<QCheckBox *>(QStringLiteral("chkDeskphone"))->setChecked(true);
    dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("pw"));
    dialog.findChild<QLineEdit *>(QStringLiteral("txtProfile"))->setText(QStringLiteral("Desk 2"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Saved as they stand, into the renamed profile.
    QCOMPARE(GetSettingsValue("deskphone_enabled", QVariant(), QStringLiteral("profiles/Desk 2")).toInt(), 1);
    // The default shown in the editor is written out as 1, although the old profile never had the
    // key.
    QCOMPARE(GetSettingsValue("softphone_enabled", QVariant(), QStringLiteral("profiles/Desk 2")).toInt(), 1);
    // Renaming moves the profile: the key no longer exists under the old name.
    QVERIFY(!GetSettingsValue("deskphone_enabled", QVariant(), group).isValid());
}

TAVELO_TEST_MAIN(TestPhoneModeDialog)
#include "tst_phonemodedialog.moc"

// The Preferences window in a session: the program's objects log in to the
// PBX simulator, the softphone registers at kamailio, and the dialog opens
// from the main window's menu as the user opens it. What the General, Phone
// and Video pages do at once and at OK reaches the running program: the
// softphone's devices, codecs and camera (its registration survives), the
// window level, the autostart entry, the speed dials and dialing rules of the
// next call.

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/desktop/autostartentries.h"
#include "core/base/modulebarmanager.h"
#include "core/base/memorysecretstore.h"
#include "core/phone/phone.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/preferences/pagetesthelpers.h"
#include "tests/ui/calls/callwindowrig.h"
#include "ui/calls/phonedialog.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/preferences/generalpage.h"
#include "ui/preferences/phonepage.h"
#include "ui/preferences/preferencesdialog.h"
#include "ui/preferences/speeddialitemdialog.h"
#include "ui/preferences/videopage.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

using callwindowtest::Requests;
using pagetest::Child;
using pagetest::EnabledCodecs;
using softphonetest::WaitFor;

namespace {

// The SIP secret that goes into the company both servers are started from, so the simulator and
// kamailio work with the same account data.
const QString kAliceSecret = QStringLiteral("sip-101");

} // namespace

// The two servers start once and serve all the tests, while the secret store and the rig are
// rebuilt around each one. init() leaves a logged-in program with a registered softphone. A test
// then changes settings through WithPreferences() and checks the result outside the dialog: in the
// settings, the running stack, the main window or the commands the simulator received.
class TestPreferencesSession final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okReachesTheRunningProgram();
    void speedDialsAndRulesOfTheNextCall();
    void sipLogLevelReachesTheRunningStack();
    void screenshots();

private:
    /// Opens Preferences from the main window's menu and runs the action inside its modal loop.
    void WithPreferences(const std::function<void(PreferencesDialog *)> &action);
    bool Registered() const;

    testkit::PbxSimulator m_sim;
    testkit::KamailioRegistrar m_kamailio;
    // Declared before m_rig, so it is destroyed after it. SecretStore holds only a raw pointer to
    // this object, which has to stay valid for as long as the rig's objects may use it.
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<callwindowtest::Rig> m_rig;
};

void TestPreferencesSession::initTestCase()
{
    // Both sound settings are made before init() builds the first rig and its softphone.
    Softphone::UseSoundFiles = true;
    QVERIFY(pagetest::UseNullSoundDevice());
    const QString company = softphonetest::Company(kAliceSecret);
    QVERIFY(m_sim.Start(company));
    QVERIFY(m_kamailio.Start(company));
}

void TestPreferencesSession::init()
{
    // Installed before the rig is built, so the program's objects meet this test's own empty store
    // and nothing saved by an earlier test.
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    // okReachesTheRunningProgram() expects exactly one autostart entry after OK, so an entry left
    // from before would make its count wrong.
    QDir(AutostartEntries::Folder()).removeRecursively();
    m_rig = std::make_unique<callwindowtest::Rig>();
    // Sends the softphone to the local kamailio, whose ports are asked for at run time. UDP and
    // TCP share one port number and TLS has its own. The reply has to be in place before the login
    // below, because registration follows from that login.
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                   {{QStringLiteral("sip_config"), QVariantMap{{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                                                               {QStringLiteral("udp_port"), m_kamailio.port()},
                                                               {QStringLiteral("tcp_port"), m_kamailio.port()},
                                                               {QStringLiteral("tls_port"), m_kamailio.tlsPort()},
                                                               {QStringLiteral("external"), 0}}}});
    m_rig->fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_rig->fx->mainWindow.get()));
    // Through the login page, as the user logs in: the session's settings
    // group is the account's.
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    // The spy exists before the login starts, so a registration that completes while
    // TypeAndLogIn() is still running is counted too.
    QSignalSpy registered(m_rig->fx->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_rig->fx->TypeAndLogIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")));
    // Login and SIP registration finish independently of each other, in either order. The tests
    // use the stack straight away, so init() waits for both.
    QVERIFY(WaitFor([&] { return m_rig->fx->mainWindow->IsLoggedIn() && !registered.isEmpty(); }, 20000));
    QVERIFY(!g_LoginProfile.isEmpty());
}

// Undoes init(), and Qt Test runs it after a failed test as well. Calls are ended while the rig
// still exists, then the rig goes, and only then the store it may use. The global pointer is
// cleared before the store is freed, so it is not left dangling. The simulator outlives the test,
// so its configuration reply is emptied by hand.
void TestPreferencesSession::cleanup()
{
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig.reset();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"), {});
    QDir(AutostartEntries::Folder()).removeRecursively();
}

// The handler is set up first because trigger() does not return until the modal dialog is closed,
// and the handler runs during that time. That is also why it may capture the locals and the action
// by reference.
void TestPreferencesSession::WithPreferences(const std::function<void(PreferencesDialog *)> &action)
{
    bool opened = false;
    testkit::OnNextModal<PreferencesDialog>([&](PreferencesDialog *dialog) {
        opened = true;
        action(dialog);
        // An action that pressed OK or Cancel has already closed the dialog. One that only looks,
        // such as screenshots(), leaves it open, and so does a failed check, which returns from
        // the action's lambda alone. Without this close the modal loop would keep trigger() from
        // returning.
        if (dialog->isVisible())
            dialog->close();
    });
    m_rig->fx->mainWindow->form().actionPreferences->trigger();
    // Without this check, a menu action that opened nothing would skip all the checks inside the
    // action and the test would still pass.
    QVERIFY(opened);
}

// Asks for the state the softphone holds now, where a signal spy only tells that a registration
// happened at some time. The flag starts as false, so the answer is true only if the softphone
// sets it.
bool TestPreferencesSession::Registered() const
{
    bool registered = false;
    QString status;
    m_rig->fx->softphone->GetAccountRegistrationStatus(QStringLiteral("101"), registered, status);
    return registered;
}

void TestPreferencesSession::okReachesTheRunningProgram()
{
    // updateModules() is called only here, before the camera is set. When hasModule() changes its
    // answer further down, the bar has followed the settings by itself.
    ModuleBarManager moduleBar;
    moduleBar.updateModules();
    QVERIFY(!moduleBar.hasModule(ModuleBarManager::ModuleCCTV));
    Softphone &softphone = *m_rig->fx->softphone;
    SipStack *stack = softphone.Stack();
    QVERIFY(stack);
    // The starting point: each entry is a codec and its priority, counted down from 254. G722 is
    // last of three, which is why two steps up bring it to the top below.
    QCOMPARE(EnabledCodecs(stack), (QStringList{"PCMU 254", "PCMA 253", "G722 252"}));
    const QString programPath = QCoreApplication::applicationFilePath();

    WithPreferences([&](PreferencesDialog *dialog) {
        PhonePage *phone = dialog->phonePage();
        // Logged in with the softphone running: every tab is there.
        QStringList tabs;
        // Object names are compared instead of titles, so the check does not depend on the
        // interface language. It covers the order of the tabs too.
        for (int i = 0; i < phone->tabs()->count(); ++i)
            tabs << phone->tabs()->widget(i)->objectName();
        QCOMPARE(tabs, (QStringList{"tabGeneralSoftphone", "tabAudioDevices", "tabDialingRules", "tabSpeedDial",
                                    "tabCodecs", "tab_6"}));
        QCOMPARE(dialog->videoPage()->tabs()->count(), 4);

        // A device picked is stored and applied at once.
        auto *input = Child<QComboBox>(phone, "cboSoundInput");
        QVERIFY(input->count() > 0);
        const QString device = input->itemText(input->count() - 1);
        // QComboBox sends textActivated for a user's choice and not for an index set from code, so
        // the test emits the signal itself.
        emit input->textActivated(device);
        QCOMPARE(GetSettingsValue(QStringLiteral("sound_input_device")).toString(), device);
        // Both start at -1, no device. value() gives a default entry for an index that does not
        // exist, so a wrong index fails the comparison without reading out of range.
        int capture = -1;
        int playback = -1;
        QVERIFY(stack->CurrentAudioDevices(&capture, &playback));
        QCOMPARE(stack->AudioDevices().value(capture).name, device);

        // The codecs in a new order, G722 first, PCMA off.
        QTreeWidget *codecs = Child<QTreeWidget>(phone, "treeCodecs");
        // Column 1 holds the codec's name and column 0 its check box. The button moves the current
        // item, so G722 is made current first: PCMU, PCMA, G722 becomes G722, PCMU, PCMA after two
        // clicks. Unchecking aLaw, the tree's name for PCMA, leaves G722 and PCMU.
        codecs->setCurrentItem(codecs->findItems(QStringLiteral("G722"), Qt::MatchExactly, 1).value(0));
        Child<QPushButton>(phone, "BtnCodecUp")->click();
        Child<QPushButton>(phone, "BtnCodecUp")->click();
        codecs->findItems(QStringLiteral("aLaw"), Qt::MatchExactly, 1).value(0)->setCheckState(0, Qt::Unchecked);

        // The camera, at once; the window level and the autostart entry at OK.
        auto *camera = Child<QComboBox>(dialog->videoPage(), "cboCamera");
        camera->setCurrentIndex(camera->count() - 1);
        QCOMPARE(stack->Camera(), camera->currentText());
        Child<QComboBox>(dialog->generalPage(), "cboAlwaysOnTop")->setCurrentIndex(2);
        Child<QCheckBox>(dialog->generalPage(), "chkAutoStart")->setChecked(true);
        Child<QLineEdit>(phone, "txtSIPRegisterTimeout")->setText(QStringLiteral("600"));
        Child<QCheckBox>(dialog->videoPage(), "chkEnableVideophoneCamera")->setChecked(true);
        Child<QLineEdit>(dialog->videoPage(), "txtVideoPhoneUrl")->setText(QStringLiteral("cam.example.test/live"));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });

    // The setting lists just the enabled codecs, in order. The stack's priorities are dealt out
    // anew from 254, so G722 rises from 252 to 254, PCMU falls from 254 to 253, and PCMA is gone.
    QCOMPARE(GetSettingsValue(QStringLiteral("codecs_new")).toStringList(), (QStringList{"G722", "PCMU"}));
    QCOMPARE(EnabledCodecs(stack), (QStringList{"G722 254", "PCMU 253"}));
    QVERIFY(m_rig->fx->mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(AutostartEntries::EntriesFor(programPath).size(), 1);
    // The module bar follows the camera's address.
    QCOMPARE(GetSettingsValue(QStringLiteral("videophone_camera_url")).toString(),
             QStringLiteral("http://cam.example.test/live"));
    QVERIFY(moduleBar.hasModule(ModuleBarManager::ModuleCCTV));
    // Taken at the next start; the running account stays registered and renews.
    QCOMPARE(GetSettingsValue(QStringLiteral("sip_register_interval")).toString(), QStringLiteral("600"));
    QVERIFY(softphone.IsInitialized());
    // The same stack object as before the dialog, so OK applied the changes to the running stack
    // and did not replace it.
    QCOMPARE(softphone.Stack(), stack);
    QVERIFY(Registered());
    // The spy and the request count are both taken just before RegisterAccounts(), so the
    // registration made at login cannot satisfy the waits that follow.
    QSignalSpy again(&softphone, &Softphone::softphoneRegistered);
    const int registers = m_kamailio.RequestCount(QStringLiteral("REGISTER"));
    softphone.RegisterAccounts();
    QVERIFY(WaitFor([&] { return !again.isEmpty(); }));
    // kamailio's log of the request may come a little after the answer.
    QVERIFY(WaitFor([&] { return m_kamailio.RequestCount(QStringLiteral("REGISTER")) > registers; }));
    QVERIFY(Registered());

    // Switched off again: the entry goes, the window level drops.
    WithPreferences([&](PreferencesDialog *dialog) {
        QVERIFY(Child<QCheckBox>(dialog->generalPage(), "chkAutoStart")->isChecked());
        Child<QCheckBox>(dialog->generalPage(), "chkAutoStart")->setChecked(false);
        Child<QComboBox>(dialog->generalPage(), "cboAlwaysOnTop")->setCurrentIndex(0);
        Child<QCheckBox>(dialog->videoPage(), "chkEnableVideophoneCamera")->setChecked(false);
        dialog->OnAccept();
    });
    QVERIFY(AutostartEntries::EntriesFor(programPath).isEmpty());
    QVERIFY(!moduleBar.hasModule(ModuleBarManager::ModuleCCTV));
    QVERIFY(!m_rig->fx->mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(Registered());
}

void TestPreferencesSession::speedDialsAndRulesOfTheNextCall()
{
    WithPreferences([&](PreferencesDialog *dialog) {
        PhonePage *phone = dialog->phonePage();
        // A speed dial, written at once.
        testkit::OnNextModal<SpeedDialItemDialog>([](SpeedDialItemDialog *item) {
            item->codes()->setEditText(QStringLiteral("7"));
            item->phone()->setText(QStringLiteral("555-0107"));
            item->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        Child<QPushButton>(phone, "btnAddSpeedDial")->click();

        // A dialing rule, at OK.
        Child<QPushButton>(phone, "btnAddDialRule")->click();
        QTreeWidget *rules = Child<QTreeWidget>(phone, "treeDialingRules");
        // The new rule is the last row. Column 0 is the start of the number to match and column 1
        // is what replaces it.
        rules->topLevelItem(rules->topLevelItemCount() - 1)->setText(0, QStringLiteral("555"));
        rules->topLevelItem(rules->topLevelItemCount() - 1)->setText(1, QStringLiteral("9555"));
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // An entry is the code and the number joined by &&&. It is kept as typed, hyphen included, and
    // belongs to the profile's settings.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("speed_dial_list")).toStringList(),
             QStringList{"7&&&555-0107"});

    // The desk phone dials: code 7 becomes the number, and the rule rewrites it.
    m_rig->fx->phone->m_defaultDevice = 1;
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 0);
    // Only commands received after this point are searched, so an earlier call command cannot be
    // taken for this one.
    const int before = m_sim.ReceivedCommands().size();
    // Code 7 stands for 555-0107. The hyphen is dropped and the leading 555 becomes 9555, which
    // gives 95550107.
    g_pPhoneDialog->Call(QStringLiteral("7"));
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("call"), before).isEmpty(); }));
    QCOMPARE(Requests(m_sim, QStringLiteral("call"), before).first().toMap().value("number").toString(),
             QStringLiteral("95550107"));

    // A speed dial removed from the dialog stays removed after Cancel.
    WithPreferences([&](PreferencesDialog *dialog) {
        QTreeWidget *tree = Child<QTreeWidget>(dialog->phonePage(), "treeSpeedDial");
        // The remove button works on the current row, so one is selected first. The message box
        // driver has to be ready before the click, because the click waits for the confirmation to
        // be answered.
        tree->setCurrentItem(tree->topLevelItem(0));
        testkit::MessageBoxDriver boxes;
        boxes.pressOnce(QStringLiteral("Yes"));
        Child<QPushButton>(dialog->phonePage(), "btnRemoveSpeedDial")->click();
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(GetProfileSettingsValue(QStringLiteral("speed_dial_list")).toStringList().isEmpty());
}

void TestPreferencesSession::sipLogLevelReachesTheRunningStack()
{
    // The SIP log at level 1 holds errors only; raised to 3 in Preferences,
    // the running stack logs the messages it receives from then on, without
    // a restart.
    QVERIFY(DiagnosticLog::instance());
    DiagnosticLog &log = *DiagnosticLog::instance();
    Softphone &softphone = *m_rig->fx->softphone;
    // The flag is static and outlives this test's rig, so its value is kept here and put back at
    // the end.
    const bool debugInfo = DiagnosticLog::generateDebugInfo;
    DiagnosticLog::generateDebugInfo = true;
    SetSettingsValue(QStringLiteral("debug_info"), true);
    // The settings are written first and ConfigureLogging() then applies them, so the stack is
    // known to run at level 1 before the dialog raises it.
    SetSettingsValue(QStringLiteral("sip_log_level"), 1);
    softphone.ConfigureLogging(true);
    // Counts the SIP log lines that report received data. The log is read again at each call, so
    // the lambda can be polled by WaitFor().
    const auto received = [&log] {
        return log.Entries(DiagnosticLog::ChannelSIP).filter(QStringLiteral("new bytes from")).size();
    };
    WithPreferences([&](PreferencesDialog *dialog) {
        auto *level = Child<QSpinBox>(dialog->generalPage(), "txtSIPLogLevel");
        // Shows that the page loaded the stored level, and that setting 3 is a real change.
        QCOMPARE(level->value(), 1);
        level->setValue(3);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(GetSettingsValue(QStringLiteral("sip_log_level")).toInt(), 3);
    // Cleared after OK, so the lines counted below come from the new level. The fresh registration
    // makes kamailio answer, and that answer is the incoming message to be logged.
    log.ClearChannel(DiagnosticLog::ChannelSIP);
    QSignalSpy again(&softphone, &Softphone::softphoneRegistered);
    softphone.RegisterAccounts();
    QVERIFY(WaitFor([&] { return !again.isEmpty(); }));
    QVERIFY2(WaitFor([&] { return received() > 0; }),
             qPrintable(log.Entries(DiagnosticLog::ChannelSIP).join(QLatin1Char('\n')).right(3000)));
    DiagnosticLog::generateDebugInfo = debugInfo;
}

void TestPreferencesSession::screenshots()
{
    // Each picture shows the page or tab it is named after: that widget is
    // the one shown, and its part of the picture is drawn (more than one
    // colour), at the window's size.
    const auto shot = [](PreferencesDialog *dialog, const QString &name, QWidget *shown) {
        QTRY_VERIFY2(shown->isVisible(), qPrintable(name));
        QVERIFY2(testkit::WaitDrawn(shown), qPrintable(name));
        const QString path = testkit::SaveScreenshot(dialog, name);
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        const QImage image(path);
        // The image is measured in device pixels and the dialog in logical ones. At a ratio of 2,
        // a picture of 1600 by 1200 belongs to a dialog of 800 by 600.
        QCOMPARE(image.size() / image.devicePixelRatio(), dialog->size());
        // The picture shows the whole dialog, so the widget's rectangle is moved into the dialog's
        // coordinates before its pixels are read.
        const QRect area(shown->mapTo(dialog, QPoint(0, 0)), shown->size());
        const qreal ratio = image.devicePixelRatio();
        QSet<QRgb> colours;
        // Every third logical pixel is enough to tell a drawn area from a plain one, and the
        // search stops at the third colour. A blank area of 300 by 300 costs at most 100 by 100
        // samples. Each position is multiplied by the ratio to find its device pixel.
        for (int y = area.top(); y < area.bottom() && colours.size() < 3; y += 3) {
            for (int x = area.left(); x < area.right() && colours.size() < 3; x += 3)
                colours.insert(image.pixel(QPoint(int(x * ratio), int(y * ratio))));
        }
        QVERIFY2(colours.size() >= 2, qPrintable(name));
    };
    WithPreferences([&](PreferencesDialog *dialog) {
        dialog->updateInterface(dialog->sideButton(PreferencesDialog::PageGeneral));
        QCOMPARE(dialog->stack()->currentWidget(), dialog->generalPage());
        shot(dialog, QStringLiteral("preferences_general"), dialog->generalPage());
        dialog->updateInterface(dialog->sideButton(PreferencesDialog::PagePhone));
        QCOMPARE(dialog->stack()->currentWidget(), dialog->phonePage());
        for (const char *tab : {"tabGeneralSoftphone", "tabAudioDevices", "tabDialingRules", "tabCodecs", "tab_6"}) {
            QTabWidget *tabs = dialog->phonePage()->tabs();
            QWidget *page = tabs->findChild<QWidget *>(QLatin1String(tab));
            QVERIFY2(page, tab);
            tabs->setCurrentWidget(page);
            QCOMPARE(tabs->currentWidget(), page);
            shot(dialog, QStringLiteral("preferences_phone_%1").arg(QLatin1String(tab)), page);
        }
        auto *headsets = dialog->findChild<QTabWidget *>(QStringLiteral("tabIntegrations"));
        QVERIFY(headsets);
        // Index 1 is tabAudioDevices in the order okReachesTheRunningProgram() checks. The phone
        // page is still the current one, and the headset tabs must be on view themselves, or the
        // visibility check in shot() would fail.
        dialog->phonePage()->tabs()->setCurrentIndex(1);
        headsets->setCurrentIndex(2);
        shot(dialog, QStringLiteral("preferences_phone_sennheiser"), headsets->currentWidget());
        dialog->updateInterface(dialog->sideButton(PreferencesDialog::PageVideo));
        QCOMPARE(dialog->stack()->currentWidget(), dialog->videoPage());
        dialog->videoPage()->tabs()->setCurrentIndex(1);
        shot(dialog, QStringLiteral("preferences_video_codecs"), dialog->videoPage()->tabs()->currentWidget());
    });
}

// The test class is declared in this .cpp, so its moc output is included right below. Qt Test
// finds the private slots to run through that meta-object data.
TAVELO_TEST_MAIN(TestPreferencesSession)
#include "tst_preferencessession.moc"

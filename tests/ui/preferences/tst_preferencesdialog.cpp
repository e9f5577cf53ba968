// The Preferences window's frame: who opens it on which page, the side menu,
// Ctrl+W and the chat button that a PBX without chat takes away. The program's
// objects are built as at start-up and log in to the PBX simulator.

#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/phonedialog.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsviewform.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/preferences/chatpage.h"
#include "ui/preferences/generalpage.h"
#include "ui/preferences/preferencesdialog.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include <functional>
#include <memory>

namespace {

/// What an opening showed: the page index, the checked side buttons and the
/// current tab of the page's tab widget (when it has one).
struct Shown {
    // The default matches no row of the tests' tables, so a result that Look has not filled cannot
    // pass for page 0.
    int page = -1;
    QStringList checked;
    QString tab;
};

// Reads state, not visibility, so it also works on a dialog that has not been shown. A null
// tabWidget leaves the tab as a null string, which compares equal to the "" in the data rows.
Shown Look(PreferencesDialog *dialog, const char *tabWidget)
{
    Shown shown;
    shown.page = dialog->stack()->currentIndex();
    // The search covers the whole dialog, pages included. Comparing the result with a one-element
    // list therefore proves both that the expected button is checked and that no other push button
    // is.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->isCheckable() && button->isChecked())
            shown.checked << button->objectName();
    }
    if (tabWidget) {
        // A tab widget that is not found leaves the tab empty, so a row that expects a tab name
        // fails on the comparison.
        if (auto *tabs = dialog->findChild<QTabWidget *>(QLatin1String(tabWidget)))
            shown.tab = tabs->currentWidget() ? tabs->currentWidget()->objectName() : QString();
    }
    return shown;
}

// Hidden top-level widgets count too, so the result tells whether a dialog object still exists,
// not whether it is on the screen.
int OpenDialogs()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<PreferencesDialog *>(widget) ? 1 : 0;
    return count;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row gets new settings, a new
// secret store and a new main window. The simulator alone lives as long as the class.
class TestPreferencesDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openersShowTheirPage_data();
    void openersShowTheirPage();
    void startPage_data();
    void startPage();
    void sideMenuShowsOnePage();
    void controlWClosesWithoutSaving();
    void noChatButtonWithoutChat();

private:
    bool LogIn();

    testkit::PbxSimulator m_sim;
    // SecretStore gets this object as a raw pointer. It has to outlive m_fx, whose objects are
    // built while it is installed; declared before m_fx, it is also destroyed after it.
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<logintest::LoginFixture> m_fx;
};

void TestPreferencesDialog::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, which could not log in without the
    // simulator.
    QVERIFY(m_sim.Start());
}

// The order matters: the settings are cleared before new values are written, and both the settings
// and the secret store are in place before the fixture builds the program's objects.
void TestPreferencesDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    m_fx = std::make_unique<logintest::LoginFixture>();
    m_fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
}

void TestPreferencesDialog::cleanup()
{
    // Teardown runs against the order of init(). The fixture goes while the secret store is still
    // installed, then the global pointer is unset, and the store is freed last, so the pointer
    // does not dangle.
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    // The simulator is shared by the tests, so the reply set in noChatButtonWithoutChat would
    // otherwise still apply to the logins of later tests.
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"), {});
}

// Starts the login through the login page and then polls every 20 ms for up to 15 seconds. qWait
// keeps the event loop running meanwhile, which the login needs to make progress. The state is
// read once more at the end, so a login completed during the last wait still counts.
bool TestPreferencesDialog::LogIn()
{
    if (!m_fx->TypeAndLogIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!m_fx->mainWindow->IsLoggedIn() && timer.elapsed() < 15000)
        QTest::qWait(20);
    return m_fx->mainWindow->IsLoggedIn();
}

// The opener column is a key for the if chain in the test. Most keys are object names, but
// "loginPreferences" and "audioDevices" are the test's own. An empty tabWidget means that no tab
// is looked up.
void TestPreferencesDialog::openersShowTheirPage_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tabWidget");
    QTest::addColumn<QString>("tab");
    QTest::newRow("Tools > Preferences") << "actionPreferences" << 0 << "toolBtnGeneral" << "" << "";
    QTest::newRow("the dots menu's Preferences") << "actionPreferences_2" << 0 << "toolBtnGeneral" << "" << "";
    QTest::newRow("the contacts page's settings label") << "lblSettings" << 0 << "toolBtnGeneral" << "" << "";
    QTest::newRow("the login page's settings menu") << "loginPreferences" << 0 << "toolBtnGeneral" << "" << "";
    QTest::newRow("the phone window's audio devices")
        << "audioDevices" << 1 << "toolBtnSIP" << "tabSoftphone" << "tabAudioDevices";
    QTest::newRow("My modules") << "actionModules_2" << 8 << "toolButtonModules" << "" << "";
}

// The hook is armed before the opener runs, because the opener returns only after its modal dialog
// has closed. Everything learned about the dialog is therefore copied into shown by the hook and
// compared afterwards.
void TestPreferencesDialog::openersShowTheirPage()
{
    QFETCH(QString, opener);
    QFETCH(int, page);
    QFETCH(QString, button);
    QFETCH(QString, tabWidget);
    QFETCH(QString, tab);

    if (opener != QLatin1String("loginPreferences"))
        QVERIFY(LogIn());
    Shown shown;
    int opened = 0;
    // Kept outside the hook because Look gets a pointer into its bytes.
    const QByteArray tabName = tabWidget.toLatin1();
    testkit::OnNextModal<PreferencesDialog>([&](PreferencesDialog *dialog) {
        ++opened;
        shown = Look(dialog, tabName.isEmpty() ? nullptr : tabName.constData());
        // The close is queued for the dialog's event loop instead of running inside the hook. With
        // the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
    });
    const MainWindowForm &window = m_fx->mainWindow->form();
    if (opener == QLatin1String("actionPreferences")) {
        window.actionPreferences->trigger();
    } else if (opener == QLatin1String("actionPreferences_2")) {
        window.actionPreferences_2->trigger();
    } else if (opener == QLatin1String("actionModules_2")) {
        window.actionModules_2->trigger();
    } else if (opener == QLatin1String("lblSettings")) {
        auto *label = g_pContactsView->findChild<QTaveloLabel *>(QStringLiteral("lblSettings"));
        QVERIFY(label);
        // The signal is emitted directly, so the test does not depend on where the label lies or
        // whether it can be clicked.
        emit label->clicked();
    } else if (opener == QLatin1String("loginPreferences")) {
        // The login page's own entry sits in its settings menu.
        QAction *entry = nullptr;
        // The login page's entry has the same object name as the main window's action, so the main
        // window's own pointer is ruled out below. allWidgets also finds menus that are not open.
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(widget)) {
                for (QAction *action : menu->actions()) {
                    if (action->objectName() == QLatin1String("actionPreferences") &&
                        action != window.actionPreferences)
                        entry = action;
                }
            }
        }
        QVERIFY(entry);
        // A disabled action ignores trigger(), which would otherwise look like an opener that
        // shows nothing.
        QVERIFY(entry->isEnabled());
        entry->trigger();
    } else if (opener == QLatin1String("audioDevices")) {
        QVERIFY(g_pPhoneDialog);
        g_pPhoneDialog->OnAudioDevicesClicked();
    }
    // Checked first: with no dialog opened, shown still holds its defaults and the comparisons
    // below would mislead.
    QCOMPARE(opened, 1);
    QCOMPARE(shown.page, page);
    QCOMPARE(shown.checked, QStringList{button});
    QCOMPARE(shown.tab, tab);
    // The opener destroyed its dialog.
    QCOMPARE(OpenDialogs(), 0);
}

// The page column is the constructor argument, shown the index expected on the stack. Of the
// values tried, 3 is taken as it is, while -1 and 5 both end on page 0.
void TestPreferencesDialog::startPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("button");
    QTest::newRow("contacts") << 3 << 3 << "toolButtonContacts";
    QTest::newRow("none") << -1 << 0 << "toolBtnGeneral";
    QTest::newRow("another page's value") << 5 << 0 << "toolBtnGeneral";
}

void TestPreferencesDialog::startPage()
{
    QFETCH(int, page);
    QFETCH(int, shown);
    QFETCH(QString, button);
    PreferencesDialog dialog(nullptr, page);
    const Shown look = Look(&dialog, nullptr);
    QCOMPARE(look.page, shown);
    QCOMPARE(look.checked, QStringList{button});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
    // Read without a show, so this is the size that construction gives the dialog.
    QCOMPARE(dialog.size(), QSize(948, 764));
}

void TestPreferencesDialog::sideMenuShowsOnePage()
{
    PreferencesDialog dialog(nullptr, -1);
    dialog.show();
    // Top to bottom, each button shows its page and is the only one checked.
    const QList<QPair<QString, int>> buttons{{"toolBtnGeneral", 0},    {"toolButtonContacts", 3}, {"toolBtnSIP", 1},
                                             {"toolButtonVideo", 2},   {"toolButtonModules", 8},  {"toolBtnAlerts", 4},
                                             {"toolBtnChat", 5},       {"toolBtnProfiles", 6},    {"toolButtonAdvanced", 7}};
    QStringList order;
    // Taking direct children alone leaves out buttons nested deeper. They come in the parent's
    // child order, which is compared with the table as the order of the menu.
    for (QPushButton *button : dialog.findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents_10"))
                                   ->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        order << button->objectName();
    QStringList expected;
    for (const auto &entry : buttons)
        expected << entry.first;
    QCOMPARE(order, expected);
    for (const auto &entry : buttons) {
        auto *button = dialog.findChild<QPushButton *>(entry.first);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The place in the menu is not the page index: the second button, toolButtonContacts,
        // shows page 3, and the third, toolBtnSIP, shows page 1.
        QCOMPARE(Look(&dialog, nullptr).page, entry.second);
        QCOMPARE(Look(&dialog, nullptr).checked, QStringList{entry.first});
        // A second click on the checked button keeps it checked.
        QTest::mouseClick(button, Qt::LeftButton);
        // An ordinary checkable button would toggle off at the second click, and Look would then
        // return an empty list.
        QCOMPARE(Look(&dialog, nullptr).checked, QStringList{entry.first});
        QCOMPARE(dialog.stack()->currentWidget(), dialog.stack()->widget(entry.second));
    }
    // The page objects sit at their indices.
    const QStringList pages{"page_general", "page_sip", "pageVideo", "pageContacts", "page_alerts",
                            "page_chat", "page_profiles", "page_Advanced", "pageModules"};
    // The page numbers in the other tests rest on this order, such as 8 for the modules page and 1
    // for the audio devices.
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(dialog.stack()->widget(i)->objectName(), pages.at(i));
}

void TestPreferencesDialog::controlWClosesWithoutSaving()
{
    // Takes a snapshot of keys and values, so a key that was added, removed or changed makes two
    // snapshots differ.
    const auto settings = [] {
        QVariantMap all;
        for (const QString &key : SettingsKeys(QString()))
            all.insert(key, GetSettingsValue(key));
        return all;
    };
    // Changes the user makes on three pages; OK would store each of them.
    const auto change = [](PreferencesDialog &dialog) {
        dialog.generalPage()->findChild<QComboBox *>(QStringLiteral("cboAlwaysOnTop"))->setCurrentIndex(2);
        dialog.generalPage()->findChild<QSpinBox *>(QStringLiteral("txtSIPLogLevel"))->setValue(7);
        dialog.chatPage()->findChild<QCheckBox *>(QStringLiteral("chkAutoAway"))->setChecked(false);
    };
    // Taken before the change to cboAlwaysOnTop, to show later that the main window's flags were
    // left alone.
    const Qt::WindowFlags flags = m_fx->mainWindow->windowFlags();
    {
        PreferencesDialog dialog(nullptr, -1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The snapshot is taken once the dialog is open, so anything stored during opening is not
        // mistaken for a save.
        const QVariantMap before = settings();
        change(dialog);
        // The plain key must leave the dialog open, which shows that it is the Control modifier
        // that closes it.
        QTest::keyClick(&dialog, Qt::Key_W);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(settings(), before);
        QCOMPARE(m_fx->mainWindow->windowFlags(), flags);
    }
    // The same changes with OK are stored: what Control+W left alone was there to save.
    PreferencesDialog dialog(nullptr, -1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    change(dialog);
    dialog.OnAccept();
    // The changes traced to the store: combo index 2 becomes 2, the spin box's 7 becomes 7, and
    // the cleared auto-away box becomes "0".
    QCOMPARE(GetSettingsValue(QStringLiteral("always_on_top")).toInt(), 2);
    QCOMPARE(GetSettingsValue(QStringLiteral("sip_log_level")).toInt(), 7);
    QCOMPARE(GetSettingsValue(QStringLiteral("auto_away_in")).toString(), QStringLiteral("0"));
}

void TestPreferencesDialog::noChatButtonWithoutChat()
{
    // The reply has to be set before LogIn, since the feature is expected to be disabled as soon
    // as the login is done.
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                   {{QStringLiteral("fields"),
                     QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("tavelo_disable_chat")},
                                              {QStringLiteral("value"), QStringLiteral("1,2,3,4,5,6")}}}}});
    QVERIFY(LogIn());
    // Checking the server's flag first separates a reply that was not understood from a dialog
    // that ignores it.
    QVERIFY(g_pServer->isFeatureDisabled(Server::FeatureChat));
    PreferencesDialog dialog(nullptr, -1);
    dialog.show();
    // isVisible() is false for any child of a window that is not shown, so the dialog is shown
    // first. The Alerts button is the counter-check that the menu itself is visible.
    QVERIFY(!dialog.sideButton(PreferencesDialog::PageChat)->isVisible());
    QVERIFY(dialog.sideButton(PreferencesDialog::PageAlerts)->isVisible());
}

TAVELO_TEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"

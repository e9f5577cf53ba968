// The contacts panel: the row order and the painter's decisions as tables,
// the context menu's rules, and the panel of a logged-in client against the
// PBX simulator (lists, order following extension states and presence,
// search and keys, favourites, departments, the context menu and the call
// actions reaching the PBX), and with a real chat server: presence in the
// list, the own status menu and auto-away.

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contact.h"
#include "core/contacts/contactcard.h"
#include "core/desktop/desktopintegration.h"
#include "core/base/memorysecretstore.h"
#include "core/base/modulebarmanager.h"
#include "core/phone/call.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/settingsmanager.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/common/imageloader.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/webview.h"
#include "ui/contacts/contactmenurules.h"
#include "ui/contacts/contactsview.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/contacts/sendcontactdialog.h"
#include "ui/contacts/treeitemdelegate.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/mainwindow/personalinfodialog.h"
#include "ui/preferences/chatpage.h"
#include "ui/preferences/preferencesdialog.h"

// Qt
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTabBar>
#include <QTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

// std
#include <memory>
#include <optional>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;
using testkit::ProsodyServer;
using R = ContactMenuRules;

// Lets a Facts value travel inside a QVariant, which the test table needs: menuRules_data() stores
// whole Facts records in a column and menuRules() fetches them back. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace and ahead of the first use of the
// type in a table.
Q_DECLARE_METATYPE(ContactMenuRules::Facts)

namespace {

/// Idle time the test decides.
class FakeIdleDesktop final : public DesktopIntegration
{
public:
    // The setters do nothing and the dark mode answer is fixed, so the panel can call the desktop
    // freely without changing the machine the tests run on. The idle time is the one answer a test
    // can vary.
    void SetBadge(const QString &) override {}
    void InstallUrlHandler() override {}
    void ApplyModuleWindowLevels(bool) override {}
    bool IsDarkModeOn() const override { return false; }
    std::optional<quint64> IdleSeconds() const override { return idle; }

    // Seconds without user input, as the panel will read them. No value stands for a desktop that
    // can't tell, which is also the state init() restores before each test. Tests set a number
    // here and then call OnIdleTimer() themselves, so no test has to wait for real idle time.
    std::optional<quint64> idle;
};

/// The names of a list's rows, in order.
QStringList Names(QTreeWidget *list)
{
    // A row that is not a QTaveloTreeItem shows up as "?", so a foreign row makes the comparison
    // fail visibly. A row with neither a user nor a contact adds nothing, so for lists of calls
    // the result is shorter than the row count. For lists of people and contacts, index i of the
    // result is row i of the list.
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        auto *row = dynamic_cast<QTaveloTreeItem *>(list->topLevelItem(i));
        if (!row)
            names.append(QStringLiteral("?"));
        else if (const User *user = row->GetUser())
            names.append(user->GetName(false));
        else if (const Contact *contact = row->GetContact())
            names.append(contact->name);
    }
    return names;
}

// Looks a person up by extension, which stays the same when an alias changes the name shown. Rows
// without a user are passed over. A null result means the person is not listed at the moment, and
// several tests use it as exactly that check. The row still belongs to the list, so look it up
// again after the list has changed.
QTaveloTreeItem *RowOf(QTreeWidget *list, const QString &extension)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        auto *row = dynamic_cast<QTaveloTreeItem *>(list->topLevelItem(i));
        if (row && row->GetUser() && row->GetUser()->GetExtension() == extension)
            return row;
    }
    return nullptr;
}

/// The texts of the visible entries of a menu, in order (separators left out).
QStringList VisibleEntries(QMenu &menu)
{
    // Disabled entries are still collected, because the check is on visibility alone. A test that
    // cares whether an entry can be chosen has to ask the action itself.
    QStringList texts;
    for (QAction *action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

QString DemoCompany()
{
    // The source folder comes from the environment, so the test binary can run from any build
    // folder. With the variable unset the path starts at "/tools", and the simulator is then asked
    // for a file at the root of the disk.
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() before and cleanup() after
// each data row. One object serves the whole run, so the members outlive a single test. The rule
// tests use no session; the others follow one path: start m_sim, ConfigureClient(), logIn(), then
// act through panel() and form() and check either the widgets or the requests the simulator
// received. State changed by one test reaches the next unless init() or cleanup() puts it back.
class TestContactsPanel final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Rules without a session.
    void sortOrder_data();
    void sortOrder();
    void callIconHitTest_data();
    void callIconHitTest();
    void userRowDecisions_data();
    void userRowDecisions();
    void menuRules_data();
    void menuRules();
    void dragPayloadJoinsSelectedRows();

    // A logged-in panel against the PBX simulator.
    void directoryListFollowsExtensionStatesAndPresence();
    void searchOverridesFilters_data();
    void searchOverridesFilters();
    void keysMoveBetweenSearchAndList();
    void favouritesAreToggledAndStored();
    void departmentsFilterTheDirectory();
    void navigationMarksThePageAndLinesTheGrid();
    void contextMenuServesTheSelection();
    void callActionsReachThePbx_data();
    void callActionsReachThePbx();
    void conferenceStartsWithTheSelectedPeople();
    void contactListsSplitBySourceAndSearch();
    void dropOfACallTransfersToThePerson();

    // With a chat server.
    void statusMenuAndAutoAway();
    void autoAwayChangedInPreferences();

    // Recent calls, module bar, big contact stores
    void phoneModuleIcon_data();
    void phoneModuleIcon();
    void recentCallsAreListedStoredAndCounted();
    void storedRecentsLoadWithDefaults();
    void moduleBarFollowsModulesAndVoicemail();
    void moduleButtonTakesTheWholeClick_data();
    void moduleButtonTakesTheWholeClick();
    void bigContactStoreIsSearchedWhenTypingPauses();
    void personActionsWithoutChat_data();
    void personActionsWithoutChat();
    void emailAliasAndHideServeTheSelection();
    void updatesStripFollowsTheOffer_data();
    void updatesStripFollowsTheOffer();
    void agentPauseClock_data();
    void agentPauseClock();
    void agentStripFollowsTheOwnAgent();
    void gridPageAndCardsFollowThePanel();

private:
    void logIn(const QString &email, const QString &password);
    /// Logs alice in to the simulator's company and fills the panel's module
    /// bar from `modules`, which finds no module's feature on the server.
    void logInWithModuleBar(ModuleBarManager &modules);
    static QVariant Eval(WebView *view, const QString &script);
    // Valid only while m_fx holds a fixture, that is after logIn() or after a test has made the
    // fixture itself. The panel belongs to the main window and goes with it in cleanup().
    ContactsView *panel() const { return m_fx->mainWindow->contactsView(); }
    const ContactsViewForm &form() const { return panel()->form(); }
    /// The last request of the action the simulator received after the given count.
    QVariantMap lastCommand(const QString &action);
    // Replaces the selection with the rows of these extensions. It works for lists of users;
    // contact rows have no extension and have to be selected by index.
    void select(QTreeWidget *list, const QStringList &extensions);

    // Installed once as global instances in initTestCase() by plain pointer. As members they live
    // as long as the test object, so the pointers stay valid through every test.
    FakeSrvResolver m_resolver;
    PbxSimulator m_sim;
    // Owned here and lent to SecretStore as a raw pointer. cleanup() therefore takes the pointer
    // back before it frees the store.
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
    FakeIdleDesktop m_desktop;
};

void TestContactsPanel::initTestCase()
{
    // Both replacements go in before any fixture exists, so each client made later finds the fake
    // resolver and the fake desktop from its first call on.
    SrvResolver::setInstance(&m_resolver);
    DesktopIntegration::setInstance(&m_desktop);
    // As start-up: the images before any window.
    ImageLoader::getInstance()->LoadImages();
    TreeItemDelegate::init();
}

void TestContactsPanel::init()
{
    // Clearing comes first, since it would wipe the values written below it. Each test thus starts
    // from the same known settings, whatever an earlier test stored.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    // These are globals that outlive the fixture. sortOrder() changes the sort flag and
    // agentStripFollowsTheOwnAgent() changes the edition, and a failed check leaves a test early,
    // before any reset at its end. Setting them here keeps such a failure from spreading to the
    // tests after it.
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    SettingsManager::bSortContactsByStatus = true;
    // A new store for each test, so a password kept by one log-in can't be found by the next. The
    // new store is assigned before the global pointer is set to it.
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    m_desktop.idle.reset();
}

void TestContactsPanel::cleanup()
{
    // The order matters: log out while the simulator can still answer, destroy the client, then
    // kill the simulator. The guard covers tests without a fixture, tests that never logged in and
    // tests that have already logged out themselves.
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    m_sim.Kill();
    // The global pointer is cleared before the object is freed, so it never points at a destroyed
    // store.
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

// Logs in the way a user does, through the form's fields and button. The QVERIFY checks return
// from this function and not from the test that called it; the test is marked as failed and goes
// on unless it asks QTest::currentTestFailed().
void TestContactsPanel::logIn(const QString &email, const QString &password)
{
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    // The window has to be on screen before keys and clicks are sent to its fields.
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
    auto *emailField = m_fx->field<QLineEdit>("txtEmail");
    auto *passwordField = m_fx->field<QLineEdit>("txtPassword");
    QVERIFY(emailField && passwordField);
    QTest::keyClicks(emailField, email);
    QTest::keyClicks(passwordField, password);
    QTest::mouseClick(m_fx->field<QPushButton>("btnLogin"), Qt::LeftButton);
    // The click only starts the log-in; the exchange with the PBX goes on while this macro runs
    // the event loop. It returns as soon as the state changes, so the 20 seconds cost time only
    // when the log-in fails.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->mainWindow->IsLoggedIn(), 20000);
}

void TestContactsPanel::logInWithModuleBar(ModuleBarManager &modules)
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    // Answers "no" for every module that asks about a server feature, so the set of modules
    // doesn't depend on what the simulator offers. It has to be in place before updateModules()
    // below works out the bar.
    modules.SetFeatureQuery([](int) { return false; });
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    // A failed check inside logIn() returns only from logIn(). Without this test the code below
    // would go on with a panel that has no session.
    if (QTest::currentTestFailed())
        return;
    panel()->ConnectSignals();
    modules.updateModules();
}

// Walks from the newest request back to the oldest, so with repeated actions the latest one
// counts. When the action was not received the result is an empty map: value() on it then gives an
// empty string or 0, and a comparison fails cleanly instead of crashing.
QVariantMap TestContactsPanel::lastCommand(const QString &action)
{
    const QVariantList commands = m_sim.ReceivedCommands();
    for (auto it = commands.crbegin(); it != commands.crend(); ++it) {
        const QVariantMap command = it->toMap();
        if (command.value(QStringLiteral("action")).toString() == action)
            return command;
    }
    return {};
}

void TestContactsPanel::select(QTreeWidget *list, const QStringList &extensions)
{
    // Clearing first makes the call set the exact selection, not add to it. With an empty list of
    // extensions it just clears. A missing row ends the function with the test marked as failed
    // and names the extension looked for.
    list->clearSelection();
    for (const QString &extension : extensions) {
        QTaveloTreeItem *row = RowOf(list, extension);
        QVERIFY2(row, qPrintable(extension));
        row->setSelected(true);
    }
}

// ---------------------------------------------------------------------------
// Rules

void TestContactsPanel::sortOrder_data()
{
    // Each user: name, chat presence (0 online, 8 none), extension state.
    QTest::addColumn<QString>("firstName");
    // Presence and extension state are kept as plain numbers, so a row can combine a chat state
    // with a phone state freely. The last column gives the expected answer to "first < second";
    // the reverse is derived from it in the test.
    QTest::addColumn<int>("firstPresence");
    QTest::addColumn<int>("firstHint");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<int>("secondPresence");
    QTest::addColumn<int>("secondHint");
    QTest::addColumn<bool>("byStatus");
    QTest::addColumn<bool>("firstBefore");

    // The names are chosen against the expected result: Zed would come after Amy by name, so a
    // true here can come only from the status. The same holds for the two rows after it.
    QTest::newRow("phone online before offline") << "Zed" << 8 << 0 << "Amy" << 8 << -1 << true << true;
    QTest::newRow("chat online before phone online") << "Zed" << 0 << -1 << "Amy" << 8 << 0 << true << true;
    QTest::newRow("chat online beats a busy phone") << "Zed" << 2 << 4 << "Amy" << 8 << 1 << true << true;
    // Extension states 0 and 1 both count as phone online, so the names decide. "Alice" goes
    // before "bob"; a comparison that minded case would give the same here, but the contact check
    // at the end of the test uses a lower-case name against capitals.
    QTest::newRow("same group by name, case ignored") << "bob" << 8 << 0 << "Alice" << 8 << 1 << true << false;
    // State 4 counts as offline while 8, ringing, counts as online. Zed is therefore placed before
    // Amy although the names alone say the opposite, and "first before second" is false.
    QTest::newRow("unavailable phone is offline") << "Amy" << 8 << 4 << "Zed" << 8 << 8 << true << false;
    QTest::newRow("without sort by status names alone") << "Zed" << 0 << 0 << "Amy" << 8 << -1 << false << false;
}

void TestContactsPanel::sortOrder()
{
    QFETCH(QString, firstName);
    QFETCH(int, firstPresence);
    QFETCH(int, firstHint);
    QFETCH(QString, secondName);
    QFETCH(int, secondPresence);
    QFETCH(int, secondHint);
    QFETCH(bool, byStatus);
    QFETCH(bool, firstBefore);
    // The comparison reads this global, so it has to be set before any two rows are compared.
    // init() restores it for the next row of the table.
    SettingsManager::bSortContactsByStatus = byStatus;

    User first(QStringLiteral("201"), firstName);
    User second(QStringLiteral("202"), secondName);
    first.SetHint(firstHint);
    second.SetHint(secondHint);
    // Value 8 means that no chat presence exists, so nothing is reported and the user stays as
    // constructed. Other values go in through the same call that records a chat report.
    if (firstPresence != 8)
        first.SetJabberPresence(firstPresence, QString(), QStringLiteral("Tavelo"));
    if (secondPresence != 8)
        second.SetJabberPresence(secondPresence, QString(), QStringLiteral("Tavelo"));
    QTaveloTreeItem a(QTaveloTreeItem::UserItem, 0);
    QTaveloTreeItem b(QTaveloTreeItem::UserItem, 0);
    a.SetRecord(&first);
    b.SetRecord(&second);
    QCOMPARE(a < b, firstBefore);
    // Checking both directions shows that exactly one of the rows comes first. A comparison that
    // answered true both ways, or false both ways for different names, would leave a sorted list
    // in no fixed order.
    QCOMPARE(b < a, !firstBefore);
    // The panel's kept keys give the same order.
    a.RefreshSortKey();
    b.RefreshSortKey();
    // LessByKey() compares keys stored in the rows, not the live records, so each row has to
    // refresh its key after the record, presence or sort setting has changed. Here both are
    // refreshed just before and must agree with the operator.
    QCOMPARE(QTaveloTreeItem::LessByKey(&a, &b), firstBefore);

    // Users and contacts compare by name only, whatever the status.
    Contact alice;
    alice.name = QStringLiteral("alice");
    QTaveloTreeItem contact(QTaveloTreeItem::ContactItem, 0);
    contact.SetRecord(&alice);
    // Holds for each row of the table: "alice" sorts before Zed, bob and also Amy, since "al"
    // comes before "am" once case is ignored. The first user's status varies from row to row and
    // must make no difference.
    QVERIFY(contact < a);
    QVERIFY(!(a < contact));
}

void TestContactsPanel::callIconHitTest_data()
{
    // The points are in list coordinates. Together the rows mark out an icon of 20 by 20 pixels: x
    // from 270 to 289 and y from 17 to 36 within a row, the rows being 54 pixels high.
    QTest::addColumn<bool>("scrollBar");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    // A 300 px wide list: without a scroll bar the icon starts at 270; with a 15 px one at 261.
    QTest::newRow("fourth row, top-left of the icon") << false << QPoint(270, 17 + 54 * 3) << true;
    QTest::newRow("just right of the icon") << false << QPoint(290, 17 + 54 * 3) << false;
    // The last pixel that still counts in both directions. The rows around it move one pixel out
    // of the icon, to x 290, y 16 or y 37, and expect a miss.
    QTest::newRow("bottom-right pixel") << false << QPoint(289, 36) << true;
    QTest::newRow("above the icon") << false << QPoint(275, 16) << false;
    QTest::newRow("below the icon") << false << QPoint(275, 37) << false;
    QTest::newRow("with scroll bar, left edge") << true << QPoint(261, 20) << true;
    QTest::newRow("with scroll bar, old left edge") << true << QPoint(260, 20) << false;
}

void TestContactsPanel::callIconHitTest()
{
    QFETCH(bool, scrollBar);
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    const int margin = TreeItemDelegate::RightMargin(scrollBar, 15);
    // The margin is measured from the right edge of the list: 300 - 30 = 270 without a scroll bar
    // and 300 - 39 = 261 with one. A 15 pixel bar thus moves the icon by 9 pixels and not by 15,
    // which is why x 260 is a miss and 261 a hit.
    QCOMPARE(margin, scrollBar ? 39 : 30);
    // The first table row has y = 17 + 54 * 3 = 179, so the test has to reduce y to a position
    // within the row. Only with 179 - 162 = 17 does the point fall on the icon's top edge.
    QCOMPARE(TreeItemDelegate::IsInCallIcon(point, 300, margin), inside);
}

void TestContactsPanel::userRowDecisions_data()
{
    // The extension state reads as bits where it is positive: 1 is in use, 8 is ringing and 9 is
    // both at once. 4 is unavailable and -1 unregistered; both give the offline icon and no second
    // line.
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("phoneDnd");
    QTest::addColumn<int>("callback");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("twoLines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");

    QTest::newRow("free, nothing to say") << 0 << false << 0 << "" << int(TreeItemDelegate::PhoneOnline) << false << ""
                                          << false;
    QTest::newRow("free in phone DND") << 0 << true << 0 << "" << int(TreeItemDelegate::PhoneBusy) << true
                                       << "Do Not Disturb" << true;
    QTest::newRow("ringing") << 8 << false << 0 << "" << int(TreeItemDelegate::PhoneBusy) << true << "Ringing" << true;
    // State 9 combines in use (1) with ringing (8). The text says "On Call", so being in use is
    // checked before ringing; the icon is the same for either.
    QTest::newRow("in use and ringing") << 9 << false << 0 << "" << int(TreeItemDelegate::PhoneBusy) << true
                                        << "On Call" << true;
    QTest::newRow("unregistered") << -1 << false << 0 << "" << int(TreeItemDelegate::PhoneOffline) << false << ""
                                  << false;
    QTest::newRow("unavailable") << 4 << false << 0 << "" << int(TreeItemDelegate::PhoneOffline) << false << ""
                                 << false;
    // The second line is put together from two parts: the status text first, then the pending call
    // in brackets after two spaces. The line is red although the phone is free, so the colour
    // doesn't simply follow the icon.
    QTest::newRow("call on login, status message") << 0 << false << 2 << "Lunch" << int(TreeItemDelegate::PhoneOnline)
                                                   << true << "Lunch  (Call On Login)" << true;
    // The first part needn't come from chat: here the phone's own state gives "On Call" and the
    // pending call is added to it in the same way.
    QTest::newRow("call on available alone") << 1 << false << 1 << "" << int(TreeItemDelegate::PhoneBusy) << true
                                             << "On Call  (Call On Available)" << true;
}

void TestContactsPanel::userRowDecisions()
{
    QFETCH(int, hint);
    QFETCH(bool, phoneDnd);
    QFETCH(int, callback);
    QFETCH(QString, status);
    QFETCH(int, icon);
    QFETCH(bool, twoLines);
    QFETCH(QString, text);
    QFETCH(bool, red);

    User user(QStringLiteral("201"), QStringLiteral("Ann"));
    user.SetHint(hint);
    user.SetPhoneDND(phoneDnd);
    // The table holds the pending call as a number: 0 for none, 1 for a call when the person is
    // available, 2 for a call when the person logs in.
    user.callBack = User::UserCallback(callback);
    // An empty status leaves the user without any chat presence. Only the row with a text makes
    // the user present in chat.
    if (!status.isEmpty())
        user.SetJabberPresence(0, status, QStringLiteral("Tavelo"));
    QCOMPARE(int(TreeItemDelegate::UserPhoneIcon(user.GetHint(), user.IsPhoneDND())), icon);
    const TreeItemDelegate::SecondLine line = TreeItemDelegate::UserSecondLine(user);
    QCOMPARE(line.shown, twoLines);
    QCOMPARE(line.text, text);
    QCOMPARE(line.red, red);
}

void TestContactsPanel::menuRules_data()
{
    // The three expectation columns differ in strictness. "visible" is the complete list of shown
    // entries in the order of the entry numbers, and an empty list means it is not checked.
    // "disabled" and "texts" check just the entries they name and say nothing about the others.
    QTest::addColumn<R::Facts>("facts");
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<QList<int>>("disabled");
    QTest::addColumn<QMap<int, QString>>("texts");

    // The base case for users. The later cases copy it and change a few facts, so the difference
    // in their expected entries can be read as the effect of those facts.
    R::Facts user;
    user.kind = R::UserKind;
    user.count = 1;
    user.allUsers = true;
    user.devices = 1;
    user.person = true;
    QTest::newRow("one offline user, chat on")
        << user
        << QList<int>{R::Call,       R::Chat,           R::SendFile,    R::VideoCall,   R::CallOnAvailable,
                      R::ChatHistory, R::AskForAttention, R::ContactInformation, R::PickupCall, R::SendEmail,
                      R::Voicemail,  R::CallMonitor,    R::ChangeAlias, R::Block,       R::Hide,
                      R::AddToFavorites, R::Subscribe}
        << QList<int>{R::SendFile, R::AskForAttention, R::PickupCall}
        << QMap<int, QString>{{R::Hide, "Hide"},
                              {R::CallOnAvailable, "Call when user Logs In"},
                              {R::AddToFavorites, "Add to favorites"},
                              {R::Block, "Block"},
                              {R::Subscribe, "Re-request subscription"}};

    R::Facts busy = user;
    // Against the base case five entries go: Chat, SendFile, ChatHistory, Block and Subscribe.
    // CallWith comes in, now that there are two devices to call with. AskForAttention stays
    // visible though chat is off, so it must not be grouped with the chat entries that vanish.
    busy.chatOn = false;
    busy.devices = 2;
    busy.personOnCall = true;
    busy.personRinging = true;
    busy.personFavorite = true;
    busy.personChatOnline = true;
    QTest::newRow("a ringing favourite, chat off, two devices")
        << busy
        << QList<int>{R::Call,        R::CallWith,   R::VideoCall,   R::CallOnAvailable, R::AskForAttention,
                      R::ContactInformation, R::PickupCall, R::SendEmail, R::Voicemail, R::CallMonitor,
                      R::ChangeAlias, R::Hide,       R::AddToFavorites}
        << QList<int>{}
        << QMap<int, QString>{{R::CallOnAvailable, "Call On Available"}, {R::AddToFavorites, "Remove from favorites"}};

    R::Facts pending = user;
    // The value is the same 2 that stands for "call on login" in the row texts. With a call
    // already pending, the entry turns from a request into its cancellation.
    pending.personCallback = 2;
    QTest::newRow("a pending call on login") << pending << QList<int>() << QList<int>{}
                                             << QMap<int, QString>{{R::CallOnAvailable, "Cancel Call On Login"}};

    R::Facts two = user;
    // The wording of the hide entry compares the hidden people with those selected: 0 of 1 gives
    // "Hide", 1 of 2 gives "Show/Hide users" and 2 of 2 gives "Unhide". Selecting two also leaves
    // only the entries that make sense for several people at once.
    two.count = 2;
    two.hidden = 1;
    QTest::newRow("two users, one hidden")
        << two << QList<int>{R::ConferenceCall, R::GroupChat, R::SendEmail, R::Hide} << QList<int>{}
        << QMap<int, QString>{{R::Hide, "Show/Hide users"}};
    two.hidden = 2;
    QTest::newRow("two hidden users") << two << QList<int>() << QList<int>{} << QMap<int, QString>{{R::Hide, "Unhide"}};

    R::Facts recent;
    // A recent call offers its number for reuse. The Google entry is shown but disabled without an
    // account, and both address book entries disappear as soon as two calls are selected.
    recent.kind = R::RecentKind;
    recent.count = 1;
    QTest::newRow("one recent entry, no Google account")
        << recent << QList<int>{R::Call, R::CallAfterEdit, R::CopyNumber, R::AddToAddressBook, R::AddToGoogle}
        << QList<int>{R::AddToGoogle} << QMap<int, QString>{};
    recent.count = 2;
    QTest::newRow("two recent entries") << recent << QList<int>{R::Call, R::CallAfterEdit, R::CopyNumber}
                                        << QList<int>{} << QMap<int, QString>{};

    R::Facts contact;
    contact.kind = R::ContactKind;
    contact.count = 1;
    // The fax entry stays visible and is merely disabled without a fax number. The "Subscribe"
    // text is expected although that entry is not shown for a contact, so Decide() fills in texts
    // for hidden entries too.
    contact.contactIsCrm = true;
    QTest::newRow("one CRM contact without fax")
        << contact
        << QList<int>{R::Call, R::SendVCard, R::SendEmail, R::SendFax, R::OpenCrmContact, R::AddToFavorites}
        << QList<int>{R::SendFax} << QMap<int, QString>{{R::Subscribe, "Subscribe"}};

    // With SMS on, one person with a number to text gets "Send SMS"; one without has it disabled.
    R::Facts texting = contact;
    texting.smsOn = true;
    texting.smsNumbers = 2;
    QTest::newRow("one contact with SMS on")
        << texting
        << QList<int>{R::Call, R::SendVCard, R::SendEmail, R::SendFax, R::SendSms, R::OpenCrmContact, R::AddToFavorites}
        << QList<int>{R::SendFax} << QMap<int, QString>{};
    R::Facts silent = user;
    silent.smsOn = true;
    QTest::newRow("a user without mobile number, SMS on")
        << silent << QList<int>() << QList<int>{R::SendSms} << QMap<int, QString>{};

    R::Facts mixed = contact;
    // The kind is still ContactKind, but allUsers was not set for contacts. Entries that need
    // people of the directory, such as GroupChat and Hide, drop out against the two-user case, and
    // the conference and e-mail entries remain.
    mixed.count = 2;
    QTest::newRow("a contact and a user") << mixed << QList<int>{R::ConferenceCall, R::SendEmail} << QList<int>{}
                                          << QMap<int, QString>{};
}

void TestContactsPanel::menuRules()
{
    QFETCH(R::Facts, facts);
    QFETCH(QList<int>, visible);
    QFETCH(QList<int>, disabled);
    using Texts = QMap<int, QString>;
    // The alias just above is needed because QFETCH is a macro: the comma in QMap<int, QString>
    // would be taken as the border between two macro arguments.
    QFETCH(Texts, texts);
    // The result holds one state per entry, at the index of the entry's number. That makes
    // at(entry) a direct look-up and lets the loop below run over the whole range up to
    // EntryCount.
    const QVector<R::State> states = R::Decide(facts);
    if (!visible.isEmpty()) {
        // Entries are collected by rising number, so the expected lists in the table have to be
        // written in the same order as the entry constants. A new constant in the middle means
        // putting it at the matching place in those lists.
        QList<int> shown;
        for (int entry = 0; entry < R::EntryCount; ++entry) {
            if (states.at(entry).visible)
                shown.append(entry);
        }
        QCOMPARE(shown, visible);
    }
    for (int entry : disabled)
        QVERIFY2(!states.at(entry).enabled, qPrintable(QString::number(entry)));
    // The texts are compared without regard to visibility, so a row may check the wording of an
    // entry that its person doesn't get to see.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        QCOMPARE(states.at(it.key()).text, it.value());
}

void TestContactsPanel::dragPayloadJoinsSelectedRows()
{
    User first(QStringLiteral("101"), QStringLiteral("A"));
    User second(QStringLiteral("102"), QStringLiteral("B"));
    Contact ann;
    ann.name = QStringLiteral("Ann Lee");
    // The rows are built without a list around them and live on the stack, as the static rule
    // needs no widget. The fourth one is a recent call without a record, there to show that it is
    // skipped.
    QTaveloTreeItem rows[] = {{QTaveloTreeItem::UserItem, 0}, {QTaveloTreeItem::UserItem, 0},
                              {QTaveloTreeItem::ContactItem, 0}, {QTaveloTreeItem::RecentItem, 0}};
    rows[0].SetRecord(&first);
    rows[1].SetRecord(&second);
    rows[2].SetRecord(&ann);
    // Fields within a row are joined by " | " and rows by " || ". A user travels as the extension
    // and a contact as the name. The recent row leaves neither an entry nor a trailing separator.
    // The drop side takes apart texts of the same form, such as "user | 104".
    QCOMPARE(QTaveloTreeWidget::DragPayload({&rows[0], &rows[1], &rows[2], &rows[3]}),
             QStringLiteral("user | 101 || user | 102 || contact | Ann Lee"));
    // Three right and two down make 5, below the limit of 10. The next point moves 6 and 4, which
    // adds up to exactly 10 and does count, so the limit itself is included. The straight-line
    // distance there would be about 7.2; it is the sum of both directions that is measured.
    QVERIFY(!QTaveloTreeWidget::IsDragDistance(QPoint(10, 10), QPoint(13, 12), 10));
    QVERIFY(QTaveloTreeWidget::IsDragDistance(QPoint(10, 10), QPoint(16, 14), 10));
}

// ---------------------------------------------------------------------------
// Logged in

void TestContactsPanel::directoryListFollowsExtensionStatesAndPresence()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    QTreeWidget *tree = form().tree;
    // Alice is not listed; 103 is unavailable (4): only chat or phone online users show.
    QCOMPARE(Names(tree), (QStringList{"Bob Example", "José Álvarez", "Łukasz Nowak"}));
    // isVisible() also requires every parent to be shown, so it suits the page in front. For
    // widgets on other pages the tests use isHidden(), which looks at the widget's own flag.
    QVERIFY(tree->isVisible());
    QVERIFY(form().labelQuarnexUsersEmpty->isHidden());
    QCOMPARE(form().lblName->text(), QStringLiteral("Alice Example"));

    // Zoë's phone registers: she joins the phone-online group in name order.
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "103"}, {"hint", 0}});
    // The event comes from the simulator over the connection, so the list changes some time later
    // and has to be polled. Łukasz is placed after Zoë: the initial Ł sorts behind Z here, even
    // though the search treats it as a plain l.
    QTRY_COMPARE(Names(tree), (QStringList{"Bob Example", "José Álvarez", "Zoë Åkesson", "Łukasz Nowak"}));
    // Bob's phone goes away: he leaves the list.
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "102"}, {"hint", -1}});
    QTRY_COMPARE(Names(tree), (QStringList{"José Álvarez", "Zoë Åkesson", "Łukasz Nowak"}));

    // Łukasz comes online in chat: he moves to the top, as the chat engine reports it.
    QVERIFY(QMetaObject::invokeMethod(m_fx->server.get(), "jabberPresenceChanged", Q_ARG(QString, "104"),
                                      Q_ARG(QString, "Tavelo"), Q_ARG(int, 0), Q_ARG(QString, "In the lab")));
    // Chat presence 0 puts him in the group ahead of the people who are online by phone alone, and
    // within that group he stands by himself. The signal is raised by name on the server object,
    // so no chat server is needed in this test.
    QTRY_COMPARE(Names(tree), (QStringList{"Łukasz Nowak", "José Álvarez", "Zoë Åkesson"}));
    // His phone is in use: the second line says so before his status text.
    QCOMPARE(TreeItemDelegate::UserSecondLine(*RowOf(tree, "104")->GetUser()).text, QStringLiteral("On Call"));
    // The text from the chat is kept in the record even while the row shows the phone's state in
    // its place.
    QCOMPARE(RowOf(tree, "104")->GetUser()->GetStatusMessage(), QStringLiteral("In the lab"));

    // Every phone away: the empty text replaces the list.
    for (const char *extension : {"103", "104", "105"})
        m_sim.PushEvent({{"event", "extension_hint"}, {"extension", extension}, {"hint", 4}});
    // Łukasz was online in chat, so losing his phone would not take him off the list. Presence 5
    // is the offline state; without this report the list would keep one row and the check below
    // would time out.
    QVERIFY(QMetaObject::invokeMethod(m_fx->server.get(), "jabberPresenceChanged", Q_ARG(QString, "104"),
                                      Q_ARG(QString, "Tavelo"), Q_ARG(int, 5), Q_ARG(QString, "")));
    // Wait for the last row to go before looking at the widgets. The list and its replacement text
    // swap places once the list is empty, so checking earlier would catch a state in between.
    QTRY_COMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(tree->isHidden());
    QVERIFY(form().labelQuarnexUsersEmpty->isVisible());
    QCOMPARE(form().labelQuarnexUsersEmpty->text(), QStringLiteral("No online users"));

    // The log-out empties the lists; a new log-in fills them from the new directory.
    m_fx->mainWindow->LogOut(true);
    // The window and its widgets survive the log-out, so the pointer to the list is still good.
    // cleanup() then finds nobody logged in and skips its own log-out.
    QCOMPARE(tree->topLevelItemCount(), 0);
}

void TestContactsPanel::searchOverridesFilters_data()
{
    // The names column is the complete result of the search, in list order. An empty list also
    // makes the test expect the "No results found" text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("accents folded") << "alv" << QStringList{"José Álvarez"};
    QTest::newRow("offline user found by name") << "ZOE" << QStringList{"Zoë Åkesson"};
    QTest::newRow("by extension") << "104" << QStringList{"Łukasz Nowak"};
    QTest::newRow("stroke folded") << "lukasz" << QStringList{"Łukasz Nowak"};
    QTest::newRow("nobody") << "nobody-like-this" << QStringList{};
    QTest::newRow("own entry never") << "alice" << QStringList{};
    QTest::newRow("hidden user found") << "bob" << QStringList{"Bob Example"};
}

void TestContactsPanel::searchOverridesFilters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    // Bob is hidden and the list shows one department only: a search ignores both.
    m_fx->server->FindUser(QStringLiteral("102"))->hidden = true;
    // Written after the log-in because it belongs to the profile of the person logged in. Neither
    // this value nor the hidden flag set directly on the record announces itself, so UpdateUsers()
    // has to be called to apply them.
    SetProfileSettingsValue(QStringLiteral("department_selection_2"), QStringLiteral("Sales"));
    panel()->UpdateUsers();
    QVERIFY(!Names(form().tree).contains(QStringLiteral("Bob Example")));
    // Zoë's phone is unavailable and José is the other person in Sales, so the filtered list holds
    // José alone. Keeping it makes it possible to check that leaving the search restores the
    // filters as well.
    const QStringList before = Names(form().tree);

    form().txtSearch->setText(text);
    // No waiting here: a directory this small is filtered while the text is being set. Contact
    // stores above a certain size behave differently and wait for a pause in the typing.
    QCOMPARE(Names(form().tree), names);
    // The icon beside the field carries a flag that says whether there is text to clear.
    QCOMPARE(form().lblSearchIcon->property("clearText").toBool(), true);
    // A search that finds nobody says so, not that nobody is online.
    QCOMPARE(form().labelQuarnexUsersEmpty->isVisible(), names.isEmpty());
    if (names.isEmpty())
        QCOMPARE(form().labelQuarnexUsersEmpty->text(), QStringLiteral("No results found"));
    // Escape empties the search and brings the filtered list back.
    QTest::keyClick(form().txtSearch, Qt::Key_Escape);
    QVERIFY(form().txtSearch->text().isEmpty());
    QCOMPARE(Names(form().tree), before);
    // The wording goes back together with the list, even when the label itself is hidden.
    // Otherwise the next time everyone goes offline the panel would still talk about results.
    QCOMPARE(form().labelQuarnexUsersEmpty->text(), QStringLiteral("No online users"));
}

void TestContactsPanel::keysMoveBetweenSearchAndList()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    QTreeWidget *tree = form().tree;
    // The list needs the focus and a current row, since a key press is interpreted from where the
    // user is in the list.
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));

    // Typing into the list opens the search with that letter.
    QTest::keyClick(tree, Qt::Key_B);
    // The typed letter isn't lost in the change of focus: it becomes the first character of the
    // search. The focus itself moves with a delay, hence the polling on the next line, while the
    // text is there at once.
    QCOMPARE(form().txtSearch->text(), QStringLiteral("b"));
    QTRY_VERIFY(form().txtSearch->hasFocus());
    QCOMPARE(Names(tree), QStringList{"Bob Example"});

    // Down goes to the first row, Up on it back to the search with its text selected.
    QTest::keyClick(form().txtSearch, Qt::Key_Down);
    QTRY_VERIFY(tree->hasFocus());
    // Going down also sets the current row, which the Up key after it depends on: only from the
    // first row does Up lead back to the search field.
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QTest::keyClick(tree, Qt::Key_Up);
    QTRY_VERIFY(form().txtSearch->hasFocus());
    QCOMPARE(form().txtSearch->selectedText(), QStringLiteral("b"));

    // Return runs the default action on the first match: a chat, which needs the chat server.
    MessageBoxDriver boxes;
    // Armed before the key press, because a message box runs its own event loop and would hold up
    // the test until somebody closed it.
    boxes.pressAlways(QStringLiteral("OK"));
    QTest::keyClick(form().txtSearch, Qt::Key_Return);
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.texts().value(0), QStringLiteral("Your account is not connected to the Chat server."));
    // With calling as the default action it dials the extension on the desk phone.
    SetSettingsValue(QStringLiteral("default_doubleclick_action"), 1);
    // The driver stays armed from here on, but the point of the second press is the request. Bob
    // is the only match for "b", so 102 is the number expected.
    const int before = m_sim.ReceivedCommands().size();
    QTest::keyClick(form().txtSearch, Qt::Key_Return);
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("call")));
    QVERIFY(m_sim.ReceivedCommands().size() > before);
    QCOMPARE(lastCommand(QStringLiteral("call")).value(QStringLiteral("number")).toString(), QStringLiteral("102"));
    boxes.disarm();
}

void TestContactsPanel::favouritesAreToggledAndStored()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    QVERIFY(!form().lblFavoritesEmpty->isHidden());
    QCOMPARE(form().lblFavoritesEmpty->text(), QStringLiteral("No favorite contacts"));

    // The menu's actions exist whether or not the menu is shown, so a test can trigger one by its
    // entry number. The action works on the list's selection at that moment.
    QAction *favourite = panel()->menuAction(R::AddToFavorites);
    for (const char *extension : {"105", "102"}) {
        // José is added first and Bob second, while the check below expects Bob on top. The
        // favourites list is thus sorted like the directory and doesn't keep the order of adding.
        select(form().tree, {QString::fromLatin1(extension)});
        favourite->trigger();
    }
    QCOMPARE(Names(form().treeFavorites), (QStringList{"Bob Example", "José Álvarez"}));
    QVERIFY(!form().treeFavorites->isHidden());
    QStringList stored = GetProfileSettingsValue(QStringLiteral("favorites")).toStringList();
    // The stored order of the extensions isn't part of the rule, so the list is sorted before it
    // is compared.
    stored.sort();
    QCOMPARE(stored, (QStringList{"102", "105"}));
    QVERIFY(m_fx->server->FindUser(QStringLiteral("102"))->IsFavorite());

    // A favourite whose phone goes away leaves the favourites list too.
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "102"}, {"hint", 4}});
    // Only the row goes. The person is still a favourite in the settings, which the final check of
    // this test confirms by finding 102 there while the list is empty.
    QTRY_COMPARE(Names(form().treeFavorites), QStringList{"José Álvarez"});

    // The same action removes a favourite when the selected person already is one. José's row is
    // taken from the directory list, so the toggle follows the person and not the list in which he
    // was picked.
    select(form().tree, {QStringLiteral("105")});
    favourite->trigger();
    QCOMPARE(form().treeFavorites->topLevelItemCount(), 0);
    QVERIFY(!form().lblFavoritesEmpty->isHidden());
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("favorites")).toStringList(), QStringList{"102"});
}

void TestContactsPanel::navigationMarksThePageAndLinesTheGrid()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    // The labels stand in the order the marks are compared in. Each expected list below has the
    // marked colour at the position of the label that was clicked.
    const QList<QTaveloLabel *> labels{form().labelDirectory, form().labelContacts, form().labelFavorites,
                                       form().labelRecent};
    auto marked = [&labels] {
        QStringList styles;
        for (const QTaveloLabel *label : labels)
            styles.append(label->styleSheet());
        return styles;
    };
    const QString chosen = QStringLiteral("font-size: 12px;color:#1588C9;");
    const QString other = QStringLiteral("font-size: 12px;color:#292727;");

    // The chosen label is blue, the others dark; its page shows.
    emit form().labelFavorites->clicked();
    // The page has to change together with the label. Index 2 is the favourites page and index 0
    // the directory.
    QCOMPARE(form().stackedWidget->currentIndex(), 2);
    QCOMPARE(marked(), (QStringList{other, other, chosen, other}));
    QVERIFY(form().widgetSearch->styleSheet().contains(QStringLiteral("border-bottom:0px")));

    // Over the grid the search strip gets its bottom line; over a list it has none.
    SetSettingsValue(QStringLiteral("grid_view3"), 1);
    // Writing the setting alone changes nothing on screen; this call makes the panel read it
    // again. The favourites page is in front at this moment, so the line under the search has to
    // appear on the way to the directory and not here.
    panel()->UpdateGridModeSettings();
    emit form().labelDirectory->clicked();
    QCOMPARE(form().stackedWidget->currentIndex(), 0);
    QCOMPARE(marked(), (QStringList{chosen, other, other, other}));
    QVERIFY(form().widgetSearch->styleSheet().contains(QStringLiteral("border-bottom:1px solid #E6E6E6")));
    emit form().labelRecent->clicked();
    QVERIFY(form().widgetSearch->styleSheet().contains(QStringLiteral("border-bottom:0px")));
    // Switching the grid off while the directory shows takes the line away.
    emit form().labelDirectory->clicked();
    SetSettingsValue(QStringLiteral("grid_view3"), 0);
    panel()->UpdateGridModeSettings();
    QVERIFY(form().widgetSearch->styleSheet().contains(QStringLiteral("border-bottom:0px")));
}

void TestContactsPanel::departmentsFilterTheDirectory()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "103"}, {"hint", 0}});
    // Zoë's phone is registered first so that every listed colleague is online. Otherwise a
    // department could look short because someone is offline and not because of the filter.
    QTRY_COMPARE(form().tree->topLevelItemCount(), 4);

    // Without an action group this yields an empty list, and the comparison of the texts fails
    // with a readable message in place of a crash on a null pointer.
    const QList<QAction *> entries = panel()->findChildren<QActionGroup *>().value(0)
                                         ? panel()->findChildren<QActionGroup *>().first()->actions()
                                         : QList<QAction *>();
    QStringList texts;
    for (QAction *entry : entries)
        texts.append(entry->text());
    // The two fixed choices come first and the PBX's departments after them. The code below picks
    // entries by index, so 1 is the own departments and 3 is Support.
    QCOMPARE(texts, (QStringList{"All Departments", "My Departments", "Sales", "Support"}));
    QVERIFY(entries.at(0)->isChecked());

    // Alice is in Sales: her departments are Zoë's and José's.
    entries.at(1)->trigger();
    QCOMPARE(Names(form().tree), (QStringList{"José Álvarez", "Zoë Åkesson"}));
    // The own departments are stored as a keyword and not as the list of names, so the filter
    // keeps its meaning if Alice moves to another department. All departments, in contrast, is
    // stored as an empty value.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("department_selection_2")).toString(),
             QStringLiteral("my_departments"));
    QCOMPARE(form().lblChooseDeparments->property("department_selection").toString(), QStringLiteral("my_departments"));
    entries.at(3)->trigger();
    // José is listed under Sales and under Support, so a person may belong to more than one
    // department and has to pass the filter if any of them matches.
    QCOMPARE(Names(form().tree), (QStringList{"Bob Example", "José Álvarez", "Łukasz Nowak"}));
    entries.at(0)->trigger();
    QCOMPARE(form().tree->topLevelItemCount(), 4);
    QVERIFY(form().lblChooseDeparments->property("department_selection").toString().isEmpty());

    // A stored department the PBX no longer has is reset to all departments.
    SetProfileSettingsValue(QStringLiteral("department_selection_2"), QStringLiteral("Gone"));
    panel()->UpdateDepartments(false);
    // Without the reset the filter would go on looking for people in a department that doesn't
    // exist, and the list would stay empty with no entry checked in the menu.
    QVERIFY(GetProfileSettingsValue(QStringLiteral("department_selection_2")).toString().isEmpty());
}

void TestContactsPanel::contextMenuServesTheSelection()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "103"}, {"hint", 0}});
    // The row is looked up again at each use in this test, because its position changes when
    // people come online.
    QTRY_VERIFY(RowOf(form().tree, "103"));
    QTreeWidget *tree = form().tree;
    QMenu &menu = panel()->contextMenu();

    // A right-click on Zoë, who has a mobile number; twice, so that the per-showing entries are replaced.
    for (int showing = 0; showing < 2; ++showing) {
        menu.close();
        // The point is in the coordinates of the list's viewport, which is what the signal
        // carries. The signal is raised directly, so no click reaches the list and any selection
        // has to come from the panel's own handling.
        const QPoint point = tree->visualItemRect(RowOf(tree, "103")).center();
        emit tree->customContextMenuRequested(point);
        QTRY_VERIFY(menu.isVisible());
        // No row was selected before, so the panel selects the row under the pointer itself. The
        // entries then speak about Zoë.
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{RowOf(tree, "103")});
    }
    const QStringList entries = VisibleEntries(menu);
    // The extension comes first and the other numbers of the person follow with their kind in
    // brackets. These number entries are made anew for every showing; the count of 1 below shows
    // that the second showing didn't add to the first.
    QCOMPARE(entries.mid(0, 2), (QStringList{"Call (ext: 103)", "Call +44 7700 900103 (Mobile)"}));
    QCOMPARE(entries.count(QStringLiteral("Call +44 7700 900103 (Mobile)")), 1);
    QVERIFY(!entries.contains(QStringLiteral("Conference call")));
    QVERIFY(entries.contains(QStringLiteral("Call when user Logs In")));
    menu.close();

    // With two rows selected a right-click on a third serves the two.
    select(tree, {QStringLiteral("102"), QStringLiteral("104")});
    emit tree->customContextMenuRequested(tree->visualItemRect(RowOf(tree, "105")).center());
    QTRY_VERIFY(menu.isVisible());
    // A selection of several rows is kept on purpose: right-clicking slightly beside them must not
    // lose it. Row 105 stays unselected although the menu opened over it.
    QCOMPARE(tree->selectedItems().size(), 2);
    QVERIFY(!RowOf(tree, "105")->isSelected());
    const QStringList several = VisibleEntries(menu);
    QVERIFY(several.contains(QStringLiteral("Conference call")));
    QVERIFY(!several.contains(QStringLiteral("Call (ext: 102)")));
    // The conference entries form a submenu that is filled for the showing, so it is read while
    // the menu is up. Separators are kept here as "---", since later tests count positions in this
    // menu.
    QStringList rooms;
    for (QAction *room : panel()->conferenceMenu()->actions())
        rooms.append(room->isSeparator() ? QStringLiteral("---") : room->text());
    QCOMPARE(rooms, (QStringList{"Instant conference", "---", "Board Room (800)", "Daily Stand-up (801)"}));
    menu.close();

    // The entries have their pictures; an occupied room says so; the rooms
    // are sorted as written (capitals first).
    AstConf *board = nullptr;
    // These are the server's own records, not copies, so changing them prepares the state the next
    // showing of the menu will read.
    for (AstConf *room : m_fx->server->GetConferences(false)) {
        if (room->number == QLatin1String("801"))
            room->name = QStringLiteral("annex");
        else if (room->number == QLatin1String("800"))
            board = room;
    }
    QVERIFY(board);
    auto *guest = new AstConf::Participant;
    guest->number = QStringLiteral("555");
    // One participant is enough to make the room occupied. The record is added by hand, so the
    // test also has to take it out again.
    board->participants.insert(QStringLiteral("p1"), guest);
    emit tree->customContextMenuRequested(tree->visualItemRect(RowOf(tree, "105")).center());
    QTRY_VERIFY(menu.isVisible());
    const QList<QAction *> roomEntries = panel()->conferenceMenu()->actions();
    rooms.clear();
    for (QAction *room : roomEntries)
        rooms.append(room->isSeparator() ? QStringLiteral("---") : room->text());
    // "Board" goes before "annex" because capital letters have lower character codes than small
    // ones. The people in the lists are sorted without regard to case; the rooms are not.
    QCOMPARE(rooms, (QStringList{"Instant conference", "---", "Board Room (800) - occupied", "annex (801)"}));
    QVERIFY(!roomEntries.at(0)->icon().isNull());
    QVERIFY(!roomEntries.at(2)->icon().isNull());
    QVERIFY(!roomEntries.at(3)->icon().isNull());
    // Icons can't be compared directly, so both are drawn at 16 pixels and the images compared.
    // The first picture marks the occupied room and the one below the free room.
    QCOMPARE(roomEntries.at(2)->icon().pixmap(16).toImage(),
             QIcon(QStringLiteral(":/images2/cancel-gray_new.png")).pixmap(16).toImage());
    QCOMPARE(roomEntries.at(3)->icon().pixmap(16).toImage(),
             QIcon(QStringLiteral(":/images2/ok_new.png")).pixmap(16).toImage());
    // The room's number travels in the action's data. The text can't serve for that, as it also
    // holds the name and perhaps the word "occupied".
    QCOMPARE(roomEntries.at(2)->data().toString(), QStringLiteral("800"));
    menu.close();
    // The entry is taken out of the room before it is deleted. The other way round, the server's
    // record would for a moment refer to freed memory, and the log-out in cleanup() would still
    // find it.
    board->participants.clear();
    delete guest;

    // A right-click outside the rows with one row selected shows nothing.
    select(tree, {QStringLiteral("102")});
    emit tree->customContextMenuRequested(QPoint(5, tree->viewport()->height() - 2));
    // Nothing is supposed to happen, and that can't be polled for. The pause gives a menu that
    // opens with a delay the time to appear. The click on the empty area also clears the single
    // selection.
    QTest::qWait(120);
    QVERIFY(!menu.isVisible());
    QVERIFY(tree->selectedItems().isEmpty());
}

void TestContactsPanel::callActionsReachThePbx_data()
{
    // The code column has three forms: empty for a plain call to the extension, "-" for an action
    // that must send nothing, and otherwise the name of an access code whose digits go in front of
    // the extension.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("code");
    QTest::newRow("call") << "102" << int(R::Call) << "";
    QTest::newRow("pickup of a ringing call") << "105" << int(R::PickupCall) << "cmd_call_pickup";
    QTest::newRow("voicemail") << "104" << int(R::Voicemail) << "cmd_vm_transfer";
    QTest::newRow("call monitor") << "104" << int(R::CallMonitor) << "cmd_monitoring";
    QTest::newRow("no pickup without a ringing call") << "102" << int(R::PickupCall) << "-";
}

void TestContactsPanel::callActionsReachThePbx()
{
    QFETCH(QString, extension);
    QFETCH(int, entry);
    QFETCH(QString, code);
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    select(form().tree, {extension});
    panel()->menuAction(entry)->trigger();
    if (code == QLatin1String("-")) {
        // Waits half a second for a call that must not come. A shorter wait could pass simply
        // because the request was still on its way.
        QVERIFY(!m_sim.WaitForCommand(QStringLiteral("call"), 500));
        return;
    }
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("call")));
    const QVariantMap call = lastCommand(QStringLiteral("call"));
    // The access code is asked from the server, so the test holds for whatever code the PBX has
    // assigned. The check below makes sure one was really found; an empty one would turn the
    // expected number into a plain call.
    const QString prefix = code.isEmpty() ? QString() : m_fx->server->GetAccessCode(code);
    QVERIFY(code.isEmpty() || prefix.startsWith(QLatin1Char('*')));
    QCOMPARE(call.value(QStringLiteral("number")).toString(), prefix + extension);
    // The same device is expected for plain calls and for calls with an access code.
    QCOMPARE(call.value(QStringLiteral("device")).toInt(), 1);
}

void TestContactsPanel::conferenceStartsWithTheSelectedPeople()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    QTreeWidget *tree = form().tree;
    QMenu &menu = panel()->contextMenu();
    // Bob and José, then Bob's phone goes away while the menu is up: he is left out.
    select(tree, {QStringLiteral("102"), QStringLiteral("105")});
    // Shown once because the conference submenu is filled for a showing. After closing, its
    // actions can still be triggered and act on the selection that the list has by then.
    emit tree->customContextMenuRequested(tree->visualItemRect(RowOf(tree, "102")).center());
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    QAction *instant = panel()->conferenceMenu()->actions().value(0);
    // (after the separator)
    QAction *room = panel()->conferenceMenu()->actions().value(2);
    // Position 0 is the instant conference, 1 the separator and 2 the first room. value() returns
    // null for a missing position, which is caught here before either is triggered.
    QVERIFY(instant && room);

    instant->trigger();
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("start_conf")));
    QVariantMap request = lastCommand(QStringLiteral("start_conf"));
    QCOMPARE(request.value(QStringLiteral("numbers")).toStringList(), (QStringList{"102", "105"}));

    // The state is set on the record directly, so the list is not told and Bob stays selected.
    // What is tested is that the action itself checks who can be reached at the time it runs.
    m_fx->server->FindUser(QStringLiteral("102"))->SetHint(-1);
    const int before = m_sim.ReceivedCommands().size();
    room->trigger();
    // One start_conf has already been received, so its mere presence proves nothing. The count has
    // to grow first; then the latest request is polled until it carries José alone.
    QTRY_VERIFY(m_sim.ReceivedCommands().size() > before);
    QTRY_COMPARE(lastCommand(QStringLiteral("start_conf")).value(QStringLiteral("numbers")).toStringList(),
                 QStringList{"105"});
    request = lastCommand(QStringLiteral("start_conf"));
    // Accepts the room's number in whichever field of the request it is sent, and prints the whole
    // request when it is in none.
    QVERIFY2(request.values().contains(QStringLiteral("800")) || request.value(QStringLiteral("number")) == "800",
             qPrintable(QString::fromUtf8(QJsonDocument::fromVariant(request).toJson(QJsonDocument::Compact))));
}

void TestContactsPanel::contactListsSplitBySourceAndSearch()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    // The order is fixed: empty the store, write the rows, then LoadContacts(), which is what
    // makes the client read them. The lists are compared right after that call, without polling.
    testkit::ClearContacts(*m_fx->contacts);
    testkit::AppendContactRows({{QStringLiteral("Émile Zola"), QStringLiteral("numbers"), QStringLiteral("work=+33 1 555")},
                                {QStringLiteral("ann lee"), QStringLiteral("google_numbers"), QStringLiteral("mobile=201")},
                                {QStringLiteral("Acme Corp"), QStringLiteral("crm_numbers"), QStringLiteral("office=300")},
                                {QStringLiteral("Bert Brown"), QStringLiteral("numbers"), QStringLiteral("home=400")}});
    // Favourite contacts are kept by name in the general settings, while favourite users are kept
    // by extension in the profile. "Gone" names nobody in the store.
    SetSettingsValue(QStringLiteral("favorite_contacts"), QStringList{QStringLiteral("ann lee"), QStringLiteral("Gone")});
    m_fx->contacts->LoadContacts();
    const ContactsViewForm &ui = form();
    // The source written with each row decides its list: "numbers", "google_numbers" and
    // "crm_numbers" go to one list each, and this first list takes in all of them.
    QCOMPARE(Names(ui.treeAllContacts), (QStringList{"Acme Corp", "ann lee", "Bert Brown", "Émile Zola"}));
    QCOMPARE(Names(ui.treeContacts), (QStringList{"Bert Brown", "Émile Zola"}));
    QCOMPARE(Names(ui.treeGoogle), QStringList{"ann lee"});
    QCOMPARE(Names(ui.treeCRM), QStringList{"Acme Corp"});
    // The favourite contact joins the favourites list as a contact row; the unknown name is skipped.
    QCOMPARE(Names(ui.treeFavorites), QStringList{"ann lee"});
    // The first column tells the kinds apart in a list that can hold both users and contacts; "c"
    // marks a contact.
    QCOMPARE(ui.treeFavorites->topLevelItem(0)->text(0), QStringLiteral("c"));

    // A search on the contacts page folds accents; the empty lists show their text.
    panel()->SelectNavigationLabel(ui.labelContacts);
    // The navigation label is chosen first because the search works on the page in front.
    ui.txtSearch->setText(QStringLiteral("emile"));
    QCOMPARE(Names(ui.treeAllContacts), QStringList{"Émile Zola"});
    QCOMPARE(Names(ui.treeContacts), QStringList{"Émile Zola"});
    QCOMPARE(ui.treeGoogle->topLevelItemCount(), 0);
    QVERIFY(!ui.lblGoogleContactsEmpty->isHidden());
    QCOMPARE(ui.lblGoogleContactsEmpty->text(), QStringLiteral("No Contacts"));
    // The text may run across the space between first and last name, so it is the whole name that
    // is searched and not each word by itself.
    ui.txtSearch->setText(QStringLiteral("emile z"));
    QCOMPARE(Names(ui.treeAllContacts), QStringList{"Émile Zola"});
    ui.txtSearch->setText(QStringLiteral("e"));
    // Each of the four names contains an e once accents are folded: Acme, lee, Bert and Émile. A
    // wide search like this also shows that the list grows again after a narrow one.
    QCOMPARE(Names(ui.treeAllContacts), (QStringList{"Acme Corp", "ann lee", "Bert Brown", "Émile Zola"}));
    ui.txtSearch->clear();
    QCOMPARE(ui.treeAllContacts->topLevelItemCount(), 4);
    // The tabs choose the pages.
    ui.tabContacts->setCurrentIndex(2);
    // Index 2 is the Google tab. The call has to return the list the user sees, as the menu's
    // actions work on its selection.
    QCOMPARE(panel()->FindSelectedTree(), static_cast<QTreeWidget *>(ui.treeGoogle));

    // Marking a contact favourite adds it and stores the names of the store's favourites.
    ui.tabContacts->setCurrentIndex(0);
    select(ui.treeAllContacts, {});
    for (int i = 0; i < ui.treeAllContacts->topLevelItemCount(); ++i) {
        // Contact rows have no extension, so select() can't find them. Names() gives one entry per
        // row here, which makes index i good for both.
        if (Names(ui.treeAllContacts).at(i) == QLatin1String("Bert Brown"))
            ui.treeAllContacts->topLevelItem(i)->setSelected(true);
    }
    panel()->menuAction(R::AddToFavorites)->trigger();
    QCOMPARE(Names(ui.treeFavorites), (QStringList{"ann lee", "Bert Brown"}));
    QStringList stored = GetSettingsValue(QStringLiteral("favorite_contacts")).toStringList();
    stored.sort();
    // The stored list no longer holds "Gone": it is rebuilt from contacts that exist, so the
    // unknown name falls out on the first change. "Bert Brown" leads because this sort puts
    // capitals first.
    QCOMPARE(stored, (QStringList{"Bert Brown", "ann lee"}));
}

void TestContactsPanel::dropOfACallTransfersToThePerson()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    testkit::ClearContacts(*m_fx->contacts);
    testkit::AppendContactRows(
        {{QStringLiteral("Ann Lee"), QStringLiteral("numbers"), QStringLiteral("work=+49 30 1234567|mobile=201")}});
    m_fx->contacts->LoadContacts();
    const QVariantMap incoming = m_sim.IncomingCall(QStringLiteral("5551234"));
    QVERIFY(!incoming.value(QStringLiteral("uid")).toString().isEmpty());
    // The call is announced by the simulator and reaches the client later, so first() may be used
    // only after the list has filled.
    QTRY_VERIFY(!m_fx->phone->callList().isEmpty());
    const QString callId = m_fx->phone->callList().first()->uid;
    QVERIFY(!callId.isEmpty());

    // Stands in for the drag itself. A drop leaves its text and position as properties on the
    // list, and the timer's handler does the work from them; calling the handler directly starts
    // it without a mouse.
    auto drop = [](QTaveloTreeWidget *list, const QString &text, const QPoint &at) {
        list->setProperty("drag_info", text);
        list->setProperty("drop_position", at);
        list->OnDropTimer();
    };
    auto chooseInMenu = [](const QString &number) {
        // Scheduled before the drop, since the number menu keeps control until it closes and the
        // test could not act on it afterwards. The timer fires from the menu's own event loop. If
        // no menu is up it does nothing.
        QTimer::singleShot(200, [number] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                // The number is matched against the action's data, which holds it unformatted by
                // labels. A text that matches no entry, such as "none" below, reaches the close()
                // and so plays the user who leaves the menu without choosing.
                if (action->data().toString() == number) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
        });
    };

    // A contact with two numbers: closing the menu transfers nothing, the
    // chosen entry's number is the target, spaces and all.
    const ContactsViewForm &ui = form();
    panel()->SelectNavigationLabel(ui.labelContacts);
    // The row's selection identifies the person the call is dropped on, so it is set before each
    // kind of drop.
    ui.treeAllContacts->topLevelItem(0)->setSelected(true);
    QTaveloTreeWidget::m_SupervisedTransferIconRect = QRect();
    // An empty icon rectangle contains no point, so these drops can't be taken for attended
    // transfers wherever they land.
    const int before = m_sim.ReceivedCommands().size();
    chooseInMenu(QStringLiteral("none"));
    drop(ui.treeAllContacts, QStringLiteral("transfer_call | ") + callId, QPoint(40, 20));
    QTest::qWait(200);
    // Compares the total of all requests, not only transfers: a menu that was closed must lead to
    // no request at all.
    QCOMPARE(m_sim.ReceivedCommands().size(), before);
    chooseInMenu(QStringLiteral("+49 30 1234567"));
    drop(ui.treeAllContacts, QStringLiteral("transfer_call | ") + callId, QPoint(40, 20));
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("transfer")));
    // The id sent to the PBX is the one the simulator gave the call when it rang, so the right
    // call is transferred and not merely some call.
    QCOMPARE(lastCommand(QStringLiteral("transfer")).value(QStringLiteral("call_id")).toString(),
             incoming.value(QStringLiteral("uid")).toString());
    QCOMPARE(lastCommand(QStringLiteral("transfer")).value(QStringLiteral("number")).toString(),
             QStringLiteral("+49 30 1234567"));
    QTRY_VERIFY(m_fx->phone->callList().isEmpty());

    // On the attended-transfer icon of a user row: an attended transfer to the extension.
    m_sim.IncomingCall(QStringLiteral("5559876"));
    QTRY_VERIFY(!m_fx->phone->callList().isEmpty());
    const QString secondCall = m_fx->phone->callList().first()->uid;
    panel()->SelectNavigationLabel(ui.labelDirectory);
    select(ui.tree, {QStringLiteral("102")});
    QTaveloTreeWidget::m_SupervisedTransferIconRect = QRect(200, 17, 20, 20);
    // A rectangle at (200, 17) of 20 by 20 pixels ends at x 219 and y 36, so the drop is on its
    // last pixel. The same kind of drop now becomes an attended transfer, and no number menu is
    // needed for a user.
    drop(ui.tree, QStringLiteral("transfer_call | ") + secondCall, QPoint(219, 36));
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("atxfer")));
    QCOMPARE(lastCommand(QStringLiteral("atxfer")).value(QStringLiteral("number")).toString(), QStringLiteral("102"));

    // People dropped on people do nothing; a call that is gone is reported.
    MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    drop(ui.tree, QStringLiteral("user | 104"), QPoint(10, 10));
    drop(ui.tree, QStringLiteral("transfer_call | no-such-call"), QPoint(10, 10));
    // One box after two drops: had the first one, a person dropped on a person, also reported
    // something, the count would be 2. It is the unknown call that is reported.
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.texts().value(0), QStringLiteral("Transfer failed, call was not found."));
    boxes.disarm();
    // The rectangle is static and outlives the window, and cleanup() doesn't reset it. Left as it
    // was, it could turn a drop in a later test into an attended transfer.
    QTaveloTreeWidget::m_SupervisedTransferIconRect = QRect();
}

// ---------------------------------------------------------------------------
// With a chat server

void TestContactsPanel::statusMenuAndAutoAway()
{
    QVERIFY(m_sim.Start(DemoCompany()));
    m_sim.ConfigureClient();
    ProsodyServer prosody;
    // The accounts are taken from the same company file that the simulator serves, so extensions
    // and passwords agree between the PBX and the chat server. The one for 107 is set explicitly
    // because the test logs in as that colleague itself.
    QMap<QString, QString> accounts = ProsodyServer::CompanyAccounts(DemoCompany());
    accounts.insert(QStringLiteral("107"), QStringLiteral("sip-107"));
    QVERIFY(prosody.Start(QStringLiteral("tavelo.test"), accounts));
    prosody.ConfigureClient();
    // A colleague is online in chat.
    JabberClient colleague;
    colleague.Initialize(QStringLiteral("107"), QStringLiteral("sip-107"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("tavelo.test"), {QStringLiteral("100"), QStringLiteral("107")},
                         QStringLiteral("Emma Popescu"), QString());
    // The colleague is a second chat client with its own thread, independent of the window under
    // test. It runs until the end of this test.
    colleague.start();

    logIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    // The PBX log-in returns before the chat connection stands, so the own status is polled until
    // it reads 0, online.
    QTRY_COMPARE_WITH_TIMEOUT(panel()->GetOurJabberStatus(), 0, 15000);
    QTreeWidget *tree = form().tree;
    // Online in chat, she leads the list.
    QTRY_COMPARE_WITH_TIMEOUT(Names(tree).value(0), QStringLiteral("Emma Popescu"), 10000);
    QCOMPARE(form().lblStatus->text(), QStringLiteral("Online"));
    // The populated panel with a colleague online.
    const QString shot = testkit::SaveScreenshot(m_fx->mainWindow.get(), QStringLiteral("contacts_panel"));
    // An empty path means the picture could not be written.
    QVERIFY(!shot.isEmpty());

    // The status menu: what is stored, shown and checked, in both menus.
    struct Choice {
        // The stored value and the resulting chat status are separate. "Do not Disturb" is stored
        // as 9 but shown to others as 3, the same status as "Busy", so the stored value is what
        // keeps the two choices apart after a restart.
        const char *entry;
        int stored;
        int status;
        const char *text;
    };
    const Choice choices[] = {{"Busy", 3, 3, "Busy"},
                              {"Do not Disturb", 9, 3, "Do not Disturb"},
                              {"Away", 2, 2, "Away"},
                              {"Online", 0, 0, "Online"}};
    QMenu &status = panel()->statusMenu();
    const MainWindowForm &window = m_fx->mainWindow->form();
    // Kept in this order because a later step uses index 1 for "Busy". The tray menu must follow a
    // choice made in the panel's menu.
    const QList<QAction *> tray{window.actionOnlineTray, window.actionBusyTray, window.actionDNDTray,
                                window.actionAwayTray, window.actionOfflineTray};
    for (const Choice &choice : choices) {
        QAction *entry = nullptr;
        for (QAction *action : status.actions()) {
            // The entry is found by its text, so the test doesn't depend on the order of the menu.
            if (action->text() == QLatin1String(choice.entry))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(GetProfileSettingsValue(QStringLiteral("presence")).toInt(), choice.stored);
        QCOMPARE(panel()->GetOurJabberStatus(), choice.status);
        QCOMPARE(form().lblStatus->text(), QString::fromLatin1(choice.text));
        QStringList checked;
        for (QAction *action : status.actions()) {
            // "Phone DND" sits in the same menu but is a switch of its own, not one of the chat
            // states. Its mark may be set beside any of them, so it is left out of the count.
            if (action->isChecked() && action->text() != QLatin1String("Phone DND"))
                checked.append(action->text());
        }
        // Exactly one mark is allowed. The last choice of the table is "Online", which is also the
        // starting state the auto-away steps below rely on.
        QCOMPARE(checked, QStringList{QString::fromLatin1(choice.entry)});
        int trayChecked = 0;
        for (QAction *action : tray)
            trayChecked += action->isChecked() ? 1 : 0;
        QCOMPARE(trayChecked, 1);
    }

    // Auto-away after ten idle minutes, back at the user's return; the stored choice stays.
    QTimer &idle = panel()->idleTimer();
    QVERIFY(idle.isActive());
    // The regular interval between two looks at the idle time is 45 seconds. While auto-away is in
    // force it drops to 2.5 seconds, so the user's return is noticed quickly.
    QCOMPARE(idle.interval(), 45000);
    // One second short of ten minutes: 10 * 60 = 600, so 599 must change nothing and 600 must. The
    // handler is called directly after each change, as waiting for the timer would take 45
    // seconds.
    m_desktop.idle = 599;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 0);
    m_desktop.idle = 600;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 2);
    QCOMPARE(idle.interval(), 2500);
    // Thirty seconds idle is far below the ten minutes but still doesn't end auto-away. The user
    // counts as back only after very recent input, such as the 3 seconds tried next.
    m_desktop.idle = 30;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 2);
    m_desktop.idle = 3;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 0);
    QCOMPARE(idle.interval(), 45000);
    // Auto-away changes the status that is shown and leaves the stored choice at 0, which is what
    // the return goes back to.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("presence")).toInt(), 0);

    // A choice made while away is kept when the user returns.
    m_desktop.idle = 900;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 2);
    tray.at(1)->trigger(); // Busy
    // The choice ends auto-away at once, visible from the regular interval. When the user's input
    // is seen on the next tick there is nothing to restore, so "Busy" stays and isn't overwritten
    // with the earlier "Online".
    QCOMPARE(idle.interval(), 45000);
    m_desktop.idle = 1;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 3);
    // No idle time: the tick does nothing.
    m_desktop.idle.reset();
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 3);

    // Offline stops the chat and the idle timer; the reason shows with it.
    panel()->SetJabberStatus(12, QString());
    // The status set was 12, but what is reported is 5, the plain offline state.
    QCOMPARE(panel()->GetOurJabberStatus(), 5);
    QCOMPARE(form().lblStatus->text(), QStringLiteral("Offline"));
    // The chat engine runs in a thread of its own and needs a moment to end, so its state is
    // polled. The idle timer needs no such wait.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->server->jabberClient()->isRunning(), 5000);
    QVERIFY(!idle.isActive());
    panel()->SetJabberStatus(5, QStringLiteral("Connection lost"));
    // The reason is added in brackets to the label and repeated alone as the tooltip of the
    // picture.
    QCOMPARE(form().lblStatus->text(), QStringLiteral("Offline (Connection lost)"));
    QCOMPARE(form().lblStatusImage->toolTip(), QStringLiteral("Connection lost"));

    // The thread has to be finished before the local object is destroyed, because Qt aborts the
    // program when a running QThread is deleted. Stop() asks it to end and wait() confirms that it
    // has.
    colleague.Stop();
    QVERIFY(colleague.wait(3000));
}

// The main function and the moc output stand in the middle of the file. The moc include is needed
// since a class with Q_OBJECT is declared in this source file; the test functions defined after it
// belong to the same translation unit, so their place makes no difference.
TAVELO_TEST_MAIN(TestContactsPanel)

#include "tst_contactspanel.moc"

// ---------------------------------------------------------------------------
// Recent calls, module bar, big contact stores

void TestContactsPanel::autoAwayChangedInPreferences()
{
    QVERIFY(m_sim.Start(DemoCompany()));
    m_sim.ConfigureClient();
    ProsodyServer prosody;
    QVERIFY(prosody.Start(QStringLiteral("tavelo.test"), ProsodyServer::CompanyAccounts(DemoCompany())));
    prosody.ConfigureClient();
    logIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    QTRY_COMPARE_WITH_TIMEOUT(panel()->GetOurJabberStatus(), 0, 15000);
    QTimer &idle = panel()->idleTimer();
    QVERIFY(idle.isActive());

    // Opens the preferences, sets the two auto-away fields and presses OK. The handler has to be
    // set up before the action is triggered, as the dialog blocks until it closes. By then it has
    // run, so the captured local is still alive, and the result tells whether the dialog appeared
    // at all.
    const auto preferences = [this](bool on, int minutes) {
        bool opened = false;
        testkit::OnNextModal<PreferencesDialog>([&](PreferencesDialog *dialog) {
            opened = true;
            dialog->chatPage()->findChild<QCheckBox *>(QStringLiteral("chkAutoAway"))->setChecked(on);
            dialog->chatPage()->findChild<QSpinBox *>(QStringLiteral("spinBoxAutoAwayMinutes"))->setValue(minutes);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        m_fx->mainWindow->form().actionPreferences->trigger();
        return opened;
    };

    // Switched off: no idle time makes the user away any more.
    QVERIFY(preferences(false, 10));
    // Switching off is stored as zero minutes in the same setting, so the 10 in the minutes field
    // doesn't count while the box is unchecked.
    QCOMPARE(GetSettingsValue(QStringLiteral("auto_away_in")).toString(), QStringLiteral("0"));
    QVERIFY(!idle.isActive());
    m_desktop.idle = 3600;
    // The handler is called only if the timer would call it. With the watch stopped the hour of
    // idle time must have no effect.
    if (idle.isActive())
        panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 0);

    // Switched on again with five minutes: the watch runs and takes the new time.
    m_desktop.idle = 0;
    QVERIFY(preferences(true, 5));
    QCOMPARE(GetSettingsValue(QStringLiteral("auto_away_in")).toInt(), 5);
    QVERIFY(idle.isActive());
    // The new limit is 5 * 60 = 300 seconds, so 299 still leaves the user online. It applies
    // without a new log-in.
    m_desktop.idle = 299;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 0);
    m_desktop.idle = 300;
    panel()->OnIdleTimer();
    QCOMPARE(panel()->GetOurJabberStatus(), 2);
}

void TestContactsPanel::phoneModuleIcon_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("dnd");
    // The caller ID block has three values: 0 for none, 1 for every call and 2 for the next call
    // only.
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("tooltip");
    const QString next = QStringLiteral("Your Outbound Caller ID is set to Anonymous for the next call");
    const QString every = QStringLiteral("Your Outbound Caller ID is set to Anonymous");
    const QString dnd = QStringLiteral("Your phone is set on DND. You won't receive any calls.");
    // While the phone is not ready neither the DND state nor the block matters: the issue icon is
    // shown and the tooltip holds the status text alone.
    QTest::newRow("not ready, DND ignored") << false << true << 0 << ":/images3/issue.svg" << "Registering";
    QTest::newRow("ready") << true << false << 0 << ":/images3/phone_2.svg" << "Registering";
    QTest::newRow("DND") << true << true << 0 << ":/images3/phone_dnd.svg" << "Registering\n" + dnd;
    QTest::newRow("DND, next call anonymous")
        << true << true << 2 << ":/images3/block_callerid_dnd_yellow.svg" << "Registering\n" + next + "\n" + dnd;
    // The tooltip always has the same order: the status text, then the caller ID note, then the
    // DND note, each on its own line. The icon combines the two notes in one picture, with the
    // colour standing for how long the block lasts.
    QTest::newRow("DND, every call anonymous")
        << true << true << 1 << ":/images3/block_callerid_dnd_black.svg" << "Registering\n" + every + "\n" + dnd;
    QTest::newRow("every call anonymous") << true << false << 1 << ":/images3/block_callerid_black.svg"
                                          << "Registering\n" + every;
    QTest::newRow("next call anonymous") << true << false << 2 << ":/images3/block_callerid_yellow.svg"
                                         << "Registering\n" + next;
}

void TestContactsPanel::phoneModuleIcon()
{
    QFETCH(bool, ready);
    QFETCH(bool, dnd);
    QFETCH(int, block);
    QFETCH(QString, icon);
    QFETCH(QString, tooltip);
    // Both rules are static and take plain values, so the table can cover combinations without a
    // phone or a panel.
    QCOMPARE(ContactsView::PhoneModuleIconFor(ready, dnd, block), icon);
    QCOMPARE(ContactsView::PhoneModuleToolTipFor(QStringLiteral("Registering"), ready, dnd, block), tooltip);
    // Without a status text and nothing to add, the tooltip names the module.
    if (!dnd && block == 0)
        QCOMPARE(ContactsView::PhoneModuleToolTipFor(QString(), ready, dnd, block), QStringLiteral("Phone"));
}

void TestContactsPanel::recentCallsAreListedStoredAndCounted()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    const ContactsViewForm &ui = form();
    Phone *phone = m_fx->phone.get();
    // 50 dialed calls, then a missed one: the oldest dialed call leaves the list and the store.
    for (int i = 0; i < ContactsView::kMaxRecents; ++i) {
        // The number ends in i with two digits, so the calls run from 5550100 to 5550149 and each
        // can be recognised. The time rises with i as well, which makes the last one the newest.
        emit phone->recentCallCompleted(Recent(QStringLiteral("101"), QStringLiteral("55501%1").arg(i, 2, 10, QLatin1Char('0')),
                                               Recent::Outgoing, 1700000000 + uint(i), false, 30, QString()));
    }
    QCOMPARE(ui.treeDialedCalls->topLevelItemCount(), ContactsView::kMaxRecents);
    QVERIFY(ui.treeMissedCalls->isHidden());
    // isVisibleTo() asks whether the label would show if the given widget did. That is needed
    // because the history page isn't in front yet.
    QVERIFY(ui.lblMissedCallsEmpty->isVisibleTo(ui.stackedWidgetRecents));
    emit phone->recentCallCompleted(
        Recent(QStringLiteral("102"), QStringLiteral("101"), Recent::Missed, 1700000100, true, 0, QStringLiteral("Bob")));
    // The limit covers calls of every kind together. The missed call is the 51st, so the oldest
    // dialed call, 5550100, is dropped and 5550101 becomes the last; the dialed list is left with
    // one row fewer.
    QCOMPARE(panel()->Recents().size(), ContactsView::kMaxRecents);
    QCOMPARE(panel()->Recents().first().from, QStringLiteral("102"));
    QCOMPARE(panel()->Recents().last().to, QStringLiteral("5550101"));
    QCOMPARE(ui.treeDialedCalls->topLevelItemCount(), ContactsView::kMaxRecents - 1);
    auto *top = static_cast<QTaveloTreeItem *>(ui.treeDialedCalls->topLevelItem(0));
    // The newest call is on top, and the row carries its record, so the check doesn't depend on
    // how the caption is written.
    QCOMPARE(top->GetRecent()->to, QStringLiteral("5550149"));
    QCOMPARE(ui.treeMissedCalls->topLevelItemCount(), 1);
    QVERIFY(!ui.treeMissedCalls->isHidden());
    // The list is written out with each call, newest first, and not just at the log-out. The
    // number of stored calls follows the same limit.
    QVariantList stored = GetProfileSettingsValue(QStringLiteral("recents")).toList();
    QCOMPARE(stored.size(), ContactsView::kMaxRecents);
    const QVariantMap newest = stored.first().toMap();
    QCOMPARE(newest.value(QStringLiteral("from")).toString(), QStringLiteral("102"));
    QCOMPARE(newest.value(QStringLiteral("type")).toInt(), int(Recent::Missed));
    QCOMPARE(newest.value(QStringLiteral("missed")).toInt(), 1);
    QCOMPARE(newest.value(QStringLiteral("name")).toString(), QStringLiteral("Bob"));
    QCOMPARE(stored.last().toMap().value(QStringLiteral("to")).toString(), QStringLiteral("5550101"));
    // The user's row remembers the call.
    QVERIFY(!m_fx->server->FindUser(QStringLiteral("102"))->GetRecentDescription().isEmpty());

    // The unseen missed call reaches the label under the name, in red.
    QCOMPARE(panel()->GetMissedCalls(), 1);
    QCOMPARE(ui.lblMissed->text(), QStringLiteral("1 missed call"));
    QVERIFY(ui.lblMissed->styleSheet().contains(QStringLiteral("color:red;")));
    // The label serves more than one kind of notice. This property records which one it shows, so
    // that a click can open the matching place.
    QCOMPARE(ui.lblMissed->property("notif_type").toInt(), int(ContactsView::MissedCalls));

    // A search on the history page keeps the calls whose caption holds it.
    panel()->SelectNavigationLabel(ui.labelRecent);
    // Only one dialed call ends in 48, so one row remains. The empty missed list shows its
    // replacement text during the search too.
    ui.txtSearch->setText(QStringLiteral("5550148"));
    QCOMPARE(ui.treeDialedCalls->topLevelItemCount(), 1);
    QCOMPARE(ui.treeMissedCalls->topLevelItemCount(), 0);
    QVERIFY(ui.lblMissedCallsEmpty->isVisibleTo(ui.stackedWidgetRecents));
    ui.txtSearch->clear();
    QCOMPARE(ui.treeDialedCalls->topLevelItemCount(), ContactsView::kMaxRecents - 1);

    // Clicking the label opens the missed list and marks the call seen, also in the store.
    QTest::mouseClick(ui.lblMissed, Qt::LeftButton);
    QCOMPARE(ui.stackedWidget->currentIndex(), 3);
    QCOMPARE(ui.tabRecents->currentIndex(), 0);
    QCOMPARE(panel()->GetMissedCalls(), 0);
    // Seen is recorded as 0 in the stored call itself, so the notice doesn't come back after the
    // next start.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("recents")).toList().first().toMap().value("missed").toInt(), 0);
    QVERIFY(ui.lblMissed->styleSheet().contains(QStringLiteral("color:#808080;")));

    // A missed call seen on the received tab stays unseen until the missed list is opened or left.
    emit phone->recentCallCompleted(
        Recent(QStringLiteral("103"), QStringLiteral("101"), Recent::Missed, 1700000200, true, 0, QString()));
    // The missed tab was in front when this call came in, yet it isn't marked seen on arrival.
    // Going to the received tab is what marks it.
    ui.tabRecents->setCurrentIndex(1);
    QCOMPARE(panel()->GetMissedCalls(), 0); // leaving the missed tab marks it seen
    emit phone->recentCallCompleted(
        Recent(QStringLiteral("104"), QStringLiteral("101"), Recent::Missed, 1700000300, true, 0, QString()));
    QTest::mouseClick(ui.labelRecent, Qt::LeftButton); // the received tab is current: not seen
    // Opening the history page isn't enough: it opens on the tab used last, here the received
    // calls, and the missed call stays counted until its own list comes into view.
    QCOMPARE(panel()->GetMissedCalls(), 1);
    ui.tabRecents->setCurrentIndex(0);
    QCOMPARE(panel()->GetMissedCalls(), 0);

    // Clearing the history asks first: No keeps every call, Yes empties lists and store.
    MessageBoxDriver boxes;
    // The button texts include the mnemonic sign, as the driver finds the button by its text.
    // pressOnce() answers a single box, so each question needs its own.
    boxes.pressOnce(QStringLiteral("&No"));
    m_fx->mainWindow->form().actionClearCallHistory->trigger();
    QCOMPARE(panel()->Recents().size(), ContactsView::kMaxRecents);
    boxes.pressOnce(QStringLiteral("&Yes"));
    m_fx->mainWindow->form().actionClearCallHistory->trigger();
    QCOMPARE(boxes.texts().last(), QStringLiteral("Are you sure you want to clear call history?"));
    QVERIFY(panel()->Recents().isEmpty());
    QVERIFY(GetProfileSettingsValue(QStringLiteral("recents")).toList().isEmpty());
    QCOMPARE(ui.treeDialedCalls->topLevelItemCount(), 0);
    QVERIFY(!ui.lblDialedEmpty->isHidden());
    QVERIFY(ui.treeDialedCalls->isHidden());
}

void TestContactsPanel::storedRecentsLoadWithDefaults()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    // No "duration"; "missed" 2 reads as seen; a flag on a received call is not a missed call;
    // an unknown kind keeps its record without a row.
    const QVariantList stored{
        QVariantMap{{"from", "102"}, {"to", "101"}, {"time", 1700000300}, {"type", 1}, {"missed", 1}, {"name", "Bob"}},
        QVariantMap{{"from", "103"}, {"to", "101"}, {"time", 1700000200}, {"type", 1}, {"missed", 2}},
        QVariantMap{{"from", "104"}, {"to", "101"}, {"time", 1700000100}, {"type", 0}, {"missed", 1}, {"duration", 12}},
        QVariantMap{{"from", "105"}, {"to", "101"}, {"time", 1700000000}, {"type", 7}}};
    // Stored by hand after the log-in and then read with LoadStoredRecents(), which stands in for
    // the next start of the client.
    SetProfileSettingsValue(QStringLiteral("recents"), stored);
    panel()->LoadStoredRecents();
    const QList<Recent> recents = panel()->Recents();
    // All four records are read. The missing duration becomes 0, and of the two missed calls only
    // the one flagged with exactly 1 counts as unseen.
    QCOMPARE(recents.size(), 4);
    QCOMPARE(recents.at(0).duration, 0);
    QVERIFY(recents.at(0).missed);
    QVERIFY(!recents.at(1).missed);
    QCOMPARE(recents.at(2).duration, 12);
    // The third call also carries the flag but is a received one, so it doesn't add to the count.
    // The lists show three rows for four records: two missed, one received and none for kind 7.
    QCOMPARE(panel()->GetMissedCalls(), 1);
    QCOMPARE(form().treeMissedCalls->topLevelItemCount(), 2);
    QCOMPARE(form().treeReceivedCalls->topLevelItemCount(), 1);
    QCOMPARE(form().treeDialedCalls->topLevelItemCount(), 0);
    // A rewrite keeps the unknown kind in the store.
    panel()->UpdateRecents();
    // Writing must not drop the record that has no row, or a single rewrite would delete it for
    // good.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("recents")).toList().size(), 4);
    QCOMPARE(panel()->GetMissedCalls(), 1);
}

void TestContactsPanel::moduleButtonTakesTheWholeClick_data()
{
    // Where in the phone's button the user clicks.
    QTest::addColumn<QString>("where");
    QTest::newRow("on the icon") << "icon";
    QTest::newRow("on the label") << "label";
    QTest::newRow("between icon and label") << "gap";
    QTest::newRow("beside the icon") << "beside";
}

void TestContactsPanel::moduleButtonTakesTheWholeClick()
{
    QFETCH(QString, where);
    ModuleBarManager modules;
    logInWithModuleBar(modules);
    if (QTest::currentTestFailed())
        return;
    const ContactsViewForm &ui = form();
    // The test clicks slot 0, so it first makes sure that this is the phone's button.
    QCOMPARE(modules.moduleAt(0), int(ModuleBarManager::ModulePhone));
    QWidget *icon = ui.lblModule[0];
    QWidget *label = ui.lblModuleText[0];
    QWidget *cell = icon->parentWidget();
    // The layout places the two labels some time after the bar is filled. The points below are
    // worked out from their geometry, so this waits until the text really lies under the icon.
    QTRY_VERIFY(cell->isVisible() && label->geometry().top() > icon->geometry().bottom());
    QPoint point;
    if (where == QLatin1String("icon"))
        point = icon->geometry().center();
    else if (where == QLatin1String("label"))
        point = label->geometry().center();
    else if (where == QLatin1String("gap"))
        point = QPoint(icon->geometry().center().x(), (icon->geometry().bottom() + label->geometry().top() + 1) / 2);
    else
        point = QPoint(icon->geometry().left() - 3, icon->geometry().center().y());
    QVERIFY2(cell->rect().contains(point), qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
    // Confirms that the point falls where the row's name says. In the gap and beside the icon
    // there is no child widget, so the click lands on the cell itself, and that case is the reason
    // for the test.
    QCOMPARE(cell->childAt(point), where == QLatin1String("icon")    ? icon
                                   : where == QLatin1String("label") ? label
                                                                     : nullptr);

    // Without a phone the phone's button offers its configuration, wherever
    // in the button the click falls, as the window system delivers it.
    MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("Cancel"));
    // Device -1 stands for no configured phone. The resulting question is the sign that the click
    // has reached the button.
    m_fx->phone->m_defaultDevice = -1;
    QWidget *window = cell->window();
    // Sent to the native window, so Qt itself finds the widget under the point. Sending it to a
    // chosen widget would skip that search and could pass although a real click is lost.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, cell->mapTo(window, point));
    QTRY_COMPARE(boxes.texts(), QStringList{"Phone is not configured. Press OK to configure it."});
}

void TestContactsPanel::moduleBarFollowsModulesAndVoicemail()
{
    ModuleBarManager modules;
    logInWithModuleBar(modules);
    if (QTest::currentTestFailed())
        return;
    const ContactsViewForm &ui = form();
    // The bar shows the first six modules with their names; the rest wait behind "more".
    QStringList names;
    // The names are read from the labels and compared with what the manager says should be there,
    // slot by slot, so the order is checked as well.
    for (int slot = 0; slot < ModuleBarManager::kBarSlots; ++slot)
        names << ui.lblModuleText[slot]->text();
    QStringList expected;
    for (int module : modules.barModules())
        expected << modules.moduleName(module);
    QCOMPARE(names, expected);
    QCOMPARE(ui.lblMoreModules->parentWidget()->isVisibleTo(panel()), !modules.overflowModules().isEmpty());
    const int slot = modules.modulePosition(ModuleBarManager::ModuleVoicemail);
    // Slot 0 is the phone's. The voicemail has to be on the bar for the blinking tested below, so
    // this is a condition for the rest of the test.
    QVERIFY(slot > 0 && slot < ModuleBarManager::kBarSlots);
    // The phone's slot without a configured phone offers the configuration; group chat needs the chat server.
    {
        MessageBoxDriver boxes;
        boxes.pressAlways(QStringLiteral("Cancel"));
        m_fx->phone->m_defaultDevice = -1;
        QTest::mouseClick(ui.lblModule[0], Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"Phone is not configured. Press OK to configure it."});
        // The same driver is given a new answer, as the second notice offers OK and nothing to
        // cancel.
        boxes.pressAlways(QStringLiteral("OK"));
        m_fx->mainWindow->form().actionGroupChat->trigger();
        QCOMPARE(boxes.texts().last(), QStringLiteral("You are not connected to the Chat server."));
    }
    QCOMPARE(panel()->voicemailModuleButton(), ui.lblModule[slot]);

    // New voicemail from the PBX: the voicemail button blinks between its two pictures.
    SetSettingsValue(QStringLiteral("blink_duration"), QStringLiteral("1"));
    // Extension 101 is Alice's own mailbox. The blink time was set to one minute just above, which
    // keeps the number of ticks below small.
    m_sim.PushEvent({{"event", "event_voicemail_message_waiting"}, {"ext", "101"}, {"new", 3}, {"old", 1}});
    QTRY_COMPARE(panel()->GetVoicemailCount(), 3);
    QVERIFY(panel()->voicemailTimer().isActive());
    QCOMPARE(panel()->voicemailTimer().interval(), 500);
    // Ticks are given by hand, one call for each, and they show the two pictures in turn: the
    // active one first, then the plain one.
    panel()->OnVoicemailTimer();
    QCOMPARE(ui.lblModule[slot]->property("voicemail_icon").toString(), QStringLiteral(":/images3/voicemail_active2.svg"));
    panel()->OnVoicemailTimer();
    QCOMPARE(ui.lblModule[slot]->property("voicemail_icon").toString(), QStringLiteral(":/images3/voicemail2.svg"));
    // The count reaches the label under the name.
    QTRY_COMPARE(ui.lblMissed->property("notif_type").toInt(), int(ContactsView::NewVoicemail));
    // The blink lasts "blink_duration" minutes, as the tray's does (120 ticks
    // of 500 ms for one minute); then the button keeps the new-voicemail
    // picture, and a rebuild of the bar does not start it again.
    int ticks = 2;
    // Counting starts at 2 for the ticks already given. The limit of 1000 ends the loop if the
    // blinking never stops, so the test fails with a number and doesn't hang.
    while (panel()->voicemailTimer().isActive() && ticks < 1000) {
        panel()->OnVoicemailTimer();
        ++ticks;
    }
    // One minute at two ticks per second makes 120. Fewer are accepted, because the real timer may
    // have added ticks of its own while the test waited for the label.
    QVERIFY2(ticks <= 120, qPrintable(QString::number(ticks)));
    QVERIFY(!panel()->voicemailTimer().isActive());
    QCOMPARE(ui.lblModule[slot]->property("voicemail_icon").toString(), QStringLiteral(":/images3/voicemail_active2.svg"));
    // A rebuild asks for the voicemail state again, and the messages are still unheard. The button
    // must take its steady picture and not read this as new mail.
    modules.updateModules();
    QCOMPARE(panel()->voicemailModuleButton(), ui.lblModule[slot]);
    QVERIFY(!panel()->voicemailTimer().isActive());
    QCOMPARE(ui.lblModule[slot]->property("voicemail_icon").toString(), QStringLiteral(":/images3/voicemail_active2.svg"));
    // The same count again leaves it steady; one more message blinks anew.
    panel()->UpdateVoicemailIndicator(3, 1, false);
    QVERIFY(!panel()->voicemailTimer().isActive());
    // Four is more than the three already known, so the blinking starts again. The count is
    // compared with the last one, not with zero.
    m_sim.PushEvent({{"event", "event_voicemail_message_waiting"}, {"ext", "101"}, {"new", 4}, {"old", 1}});
    QTRY_COMPARE(panel()->GetVoicemailCount(), 4);
    QVERIFY(panel()->voicemailTimer().isActive());
    // Heard: the blinking stops.
    m_sim.PushEvent({{"event", "event_voicemail_message_waiting"}, {"ext", "101"}, {"new", 0}, {"old", 4}});
    QTRY_COMPARE(panel()->GetVoicemailCount(), 0);
    QVERIFY(!panel()->voicemailTimer().isActive());
    QCOMPARE(ui.lblModule[slot]->property("voicemail_icon").toString(), QStringLiteral(":/images3/voicemail2.svg"));
    // Another user's mailbox is not ours.
    m_sim.PushEvent({{"event", "event_voicemail_message_waiting"}, {"ext", "102"}, {"new", 5}, {"old", 0}});
    // Waits for something that must not happen: the event for extension 102 has time to arrive and
    // the count has to stay at 0.
    QTest::qWait(200);
    QCOMPARE(panel()->GetVoicemailCount(), 0);

    // The voicemail module moved off the bar: nothing blinks.
    QStringList order;
    // Builds the default order with the voicemail moved to the very end. The ids are stored as
    // text in the setting.
    for (int module : modules.getDefaultOrder()) {
        if (module != ModuleBarManager::ModuleVoicemail)
            order << QString::number(module);
    }
    order << QString::number(ModuleBarManager::ModuleVoicemail);
    SetSettingsValue(QStringLiteral("pref_modules"), order);
    modules.updateModules();
    // Being last puts the module off the bar only if there are more modules than slots. If it
    // still has a slot, there is a button to blink and the checks inside don't apply.
    if (modules.modulePosition(ModuleBarManager::ModuleVoicemail) >= ModuleBarManager::kBarSlots) {
        QCOMPARE(panel()->voicemailModuleButton(), static_cast<QPushButton *>(nullptr));
        panel()->UpdateVoicemailIndicator(2, 0, false);
        QVERIFY(!panel()->voicemailTimer().isActive());
    }
    // The log-out resets the count.
    m_fx->mainWindow->LogOut(true);
    QCOMPARE(panel()->GetVoicemailCount(), 0);
}

void TestContactsPanel::bigContactStoreIsSearchedWhenTypingPauses()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    testkit::ClearContacts(*m_fx->contacts);
    // More contacts than are filled at once: every tenth one is a Google contact named "Zed".
    QList<SyncContactsThread::Row> rows;
    // Just above the limit up to which lists are filled at once, and tied to the constant, so the
    // test keeps its meaning if the limit is changed.
    const int count = ContactsView::kContactRowsFilledAtOnce + 10;
    for (int i = 0; i < count; ++i) {
        const bool google = i % 10 == 0;
        // The number is padded to five digits, so the order by name is also the order by number
        // and "Zed 00000" is the first of its group.
        rows.append({QStringLiteral("%1 %2").arg(google ? QStringLiteral("Zed") : QStringLiteral("Anna")).arg(i, 5, 10, QLatin1Char('0')),
                     google ? QStringLiteral("google_numbers") : QStringLiteral("numbers"),
                     QStringLiteral("work=%1").arg(100000 + i)});
    }
    testkit::AppendContactRows(rows);
    m_fx->contacts->LoadContacts();
    const ContactsViewForm &ui = form();
    QCOMPARE(ui.treeAllContacts->topLevelItemCount(), count);
    // Rounds up, since number 0 is a Zed as well. With 25 contacts the numbers 0, 10 and 20
    // qualify, and (25 + 9) / 10 = 3.
    const int zeds = (count + 9) / 10;
    QCOMPARE(ui.treeGoogle->topLevelItemCount(), zeds);

    // The keystroke leaves the lists as they are; the pause fills the list in view, the others follow.
    panel()->SelectNavigationLabel(ui.labelContacts);
    ui.txtSearch->setText(QStringLiteral("zed"));
    // Nothing has run the event loop since the text was set, so the pause timer can't have fired
    // yet and the list still has to be complete.
    QCOMPARE(ui.treeAllContacts->topLevelItemCount(), count);
    QTRY_COMPARE(ui.treeAllContacts->topLevelItemCount(), zeds);
    QCOMPARE(Names(ui.treeAllContacts).first(), QStringLiteral("Zed 00000"));
    // None of the plain contacts is called Zed, so this list ends up empty. It isn't the one in
    // view, hence the second wait.
    QTRY_COMPARE(ui.treeContacts->topLevelItemCount(), 0);
    QVERIFY(!ui.lblContactsEmpty->isHidden());
    QCOMPARE(ui.treeGoogle->topLevelItemCount(), zeds);

    // A key in the box acts on what was typed so far: Down reaches the first matching row at once.
    ui.txtSearch->setText(QStringLiteral("zed 0001"));
    QTest::keyClick(ui.txtSearch, Qt::Key_Down);
    // The text fits the numbers 00010 to 00019, and of these only 00010 is a Zed. There is no
    // waiting: the key makes the search run at once, before the selection moves.
    QCOMPARE(Names(ui.treeAllContacts), QStringList{"Zed 00010"});
    QCOMPARE(ui.treeAllContacts->currentItem(), ui.treeAllContacts->topLevelItem(0));
    // A list brought into view is filled before it shows.
    ui.tabContacts->setCurrentIndex(2);
    // Compared directly after the tab change, so the waiting search is carried out for this list
    // as part of showing it. The user doesn't see the old rows first.
    QCOMPARE(Names(ui.treeGoogle), QStringList{"Zed 00010"});
    ui.txtSearch->clear();
    // Clearing the text goes through the same pause, for the list in view and for the others.
    QTRY_COMPARE(ui.treeGoogle->topLevelItemCount(), zeds);
    QTRY_COMPARE(ui.treeAllContacts->topLevelItemCount(), count);
}

void TestContactsPanel::personActionsWithoutChat_data()
{
    // The actions on one person share a message about the account, while the group chat has its
    // own wording. Comparing the complete list of texts also shows that no second box follows.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("message");
    const QString account = QStringLiteral("Your account is not connected to the Chat server.");
    QTest::newRow("chat") << int(R::Chat) << account;
    QTest::newRow("send file") << int(R::SendFile) << account;
    QTest::newRow("ask for attention") << int(R::AskForAttention) << account;
    QTest::newRow("subscribe") << int(R::Subscribe) << account;
    QTest::newRow("group chat") << int(R::GroupChat) << QStringLiteral("You are not connected to the Chat server.");
}

void TestContactsPanel::personActionsWithoutChat()
{
    QFETCH(int, entry);
    QFETCH(QString, message);
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    // No chat server in this test: the chat engine does not run.
    select(form().tree, {QStringLiteral("102")});
    MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    panel()->menuAction(entry)->trigger();
    // The action is triggered by number even if the menu would show the entry as disabled or
    // hidden, so the check for the chat connection has to be in the action too.
    QCOMPARE(boxes.texts(), QStringList{message});
}

void TestContactsPanel::emailAliasAndHideServeTheSelection()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    QTreeWidget *tree = form().tree;
    Server &server = *m_fx->server;

    // E-mail: the addresses of the selected users, in the order the list gives them, in one mailto link.
    testkit::RecordingLauncher launcher;
    // Selected in the opposite order to the list. The expected addresses are read from
    // selectedItems(), as the selection order of the test has no influence on the link.
    select(tree, {QStringLiteral("105"), QStringLiteral("102")});
    QStringList addresses;
    for (QTreeWidgetItem *item : tree->selectedItems())
        addresses << static_cast<QTaveloTreeItem *>(item)->GetUser()->GetEmail();
    QCOMPARE(addresses.size(), 2);
    panel()->menuAction(R::SendEmail)->trigger();
    QTRY_COMPARE(launcher.calls().size(), 1);
    // The launcher records the call and so keeps the link from opening a mail program. The link is
    // its one argument.
    const testkit::RecordingLauncher::Call call = launcher.calls().first();
    QCOMPARE(call.arguments.size(), 1);
    QUrl link(call.arguments.first());
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(), addresses.join(QLatin1Char(',')));
    // A user without an address: nothing opens.
    server.FindUser(QStringLiteral("102"))->email.clear();
    select(tree, {QStringLiteral("102")});
    MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    panel()->menuAction(R::SendEmail)->trigger();
    QCOMPARE(boxes.texts(), QStringList{"E-mail address not found for the selected user(s)."});
    // Still the one call from before: the notice replaces the opening of an empty message.
    QCOMPARE(launcher.calls().size(), 1);
    boxes.disarm();

    // Alias: the row shows it at its new place and the profile keeps it; an empty alias removes it.
    select(tree, {QStringLiteral("105")});
    // Set up before the action, because the input dialog blocks the test until it is closed. The
    // timer fires inside the dialog's loop, checks that it is the alias dialog and answers it. A
    // failed check leaves the lambda only.
    auto answerAlias = [](const QString &text, bool accept) {
        QTimer::singleShot(50, [text, accept] {
            auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("Change user alias"));
            input->setTextValue(text);
            accept ? input->accept() : input->reject();
        });
    };
    answerAlias(QStringLiteral("Aaron Alias"), true);
    panel()->menuAction(R::ChangeAlias)->trigger();
    QCOMPARE(server.FindUser(QStringLiteral("105"))->GetName(false), QStringLiteral("Aaron Alias"));
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("aliases")).toMap().value(QStringLiteral("105")).toString(),
             QStringLiteral("Aaron Alias"));
    // The alias takes part in the sorting, so the row moves from José's place to the top. The
    // selection is made anew before every following step.
    QCOMPARE(Names(tree).first(), QStringLiteral("Aaron Alias"));
    select(tree, {QStringLiteral("105")});
    answerAlias(QStringLiteral("Ignored"), false);
    panel()->menuAction(R::ChangeAlias)->trigger();
    // Cancelling has to keep the alias although a different text was typed.
    QCOMPARE(server.FindUser(QStringLiteral("105"))->GetName(false), QStringLiteral("Aaron Alias"));
    select(tree, {QStringLiteral("105")});
    answerAlias(QString(), true);
    panel()->menuAction(R::ChangeAlias)->trigger();
    // The entry is removed from the stored map and not kept as an empty text, and the row goes
    // back to the person's own name.
    QVERIFY(!GetProfileSettingsValue(QStringLiteral("aliases")).toMap().contains(QStringLiteral("105")));
    QVERIFY(!Names(tree).contains(QStringLiteral("Aaron Alias")));

    // Hide: each selected person swaps; the store lists the hidden people of the whole directory.
    server.FindUser(QStringLiteral("104"))->hidden = true;
    select(tree, {QStringLiteral("102"), QStringLiteral("105")});
    boxes.pressOnce(QStringLiteral("&No"));
    panel()->menuAction(R::Hide)->trigger();
    // Refusing the question leaves the people as they were, so the same selection can be used for
    // the second try.
    QVERIFY(RowOf(tree, "102"));
    boxes.pressOnce(QStringLiteral("&Yes"));
    panel()->menuAction(R::Hide)->trigger();
    // The wording follows the first selected person.
    QCOMPARE(boxes.texts().last(), QStringLiteral("Are you sure you want to hide the selected user?"));
    QVERIFY(!RowOf(tree, "102"));
    QVERIFY(!RowOf(tree, "105"));
    QStringList hidden = GetProfileSettingsValue(QStringLiteral("privacy/hidden")).toStringList();
    hidden.sort();
    // 104 wasn't selected but had been hidden before, so the store is written from the whole
    // directory and not from the selection. Writing the selection alone would bring him back at
    // the next start.
    QCOMPARE(hidden, (QStringList{"102", "104", "105"}));
    // A search still finds a hidden person; hiding again shows him.
    form().txtSearch->setText(QStringLiteral("105"));
    QTRY_VERIFY(RowOf(tree, "105"));
    select(tree, {QStringLiteral("105")});
    boxes.pressOnce(QStringLiteral("&Yes"));
    panel()->menuAction(R::Hide)->trigger();
    // The same action now shows him, as it swaps the state of each selected person. The question
    // is worded to match.
    QCOMPARE(boxes.texts().last(), QStringLiteral("Are you sure you want to show the selected user?"));
    form().txtSearch->clear();
    QTRY_VERIFY(RowOf(tree, "105"));
    hidden = GetProfileSettingsValue(QStringLiteral("privacy/hidden")).toStringList();
    hidden.sort();
    // Only 105 has been taken out; the two other hidden people are untouched.
    QCOMPARE(hidden, (QStringList{"102", "104"}));

    // Block without a chat connection: asked, then nothing changes.
    select(tree, {QStringLiteral("105")});
    boxes.pressOnce(QStringLiteral("&Yes"));
    panel()->menuAction(R::Block)->trigger();
    QCOMPARE(boxes.texts().last(), QStringLiteral("Are you sure you want to block the selected user?"));
    // The question is answered with Yes, so it is the missing chat connection and not the answer
    // that keeps the person from being marked as blocked.
    QVERIFY(!server.FindUser(QStringLiteral("105"))->IsBlocked());

    // The CRM page: a user row is not a contact (nothing happens); no selection asks for one.
    const int shown = boxes.texts().size();
    panel()->menuAction(R::OpenCrmContact)->trigger();
    // No new box for a selected user. The notice below appears only when nothing is selected at
    // all.
    QCOMPARE(boxes.texts().size(), shown);
    tree->clearSelection();
    boxes.pressOnce(QStringLiteral("OK"));
    panel()->menuAction(R::OpenCrmContact)->trigger();
    QCOMPARE(boxes.texts().last(), QStringLiteral("Please select a contact."));
}

void TestContactsPanel::agentPauseClock_data()
{
    // The rule takes seconds as an unsigned number, so the time can't be negative.
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("clock");
    QTest::newRow("start") << 0u << "00:00";
    QTest::newRow("under a minute") << 59u << "00:59";
    // The hours appear only from 3600 seconds on; before that the clock has two fields.
    QTest::newRow("last second of the hour") << 3599u << "59:59";
    QTest::newRow("an hour") << 3600u << "01:00:00";
    // The hours run on past a day: 90061 = 25 * 3600 + 61, which leaves 1 minute and 1 second.
    QTest::newRow("over a day") << 90061u << "25:01:01";
}

void TestContactsPanel::agentPauseClock()
{
    QFETCH(uint, seconds);
    QFETCH(QString, clock);
    QCOMPARE(ContactsView::AgentPauseClock(seconds), clock);
}

void TestContactsPanel::agentStripFollowsTheOwnAgent()
{
    // A call centre in which agent 7002 (no PIN) starts logged off; two pause reasons.
    QJsonObject company = QJsonDocument::fromJson(PbxSimulator::BuiltInCompany()).object();
    // toObject() gives a copy, so changes to it don't reach the company. It has to be inserted
    // again below, after the queues, agents and reasons have been added.
    QJsonObject directory = company.value("directory").toObject();
    directory.insert("queues", QJsonArray{QJsonObject{{"name", "Sales Queue"}, {"number", "600"},
                                                      {"members", QJsonArray{"Agent/7002"}}}});
    directory.insert("agents", QJsonArray{QJsonObject{{"id", "Agent/7002"}, {"name", "Bo"}, {"number", "7002"}}});
    directory.insert("pause_reasons", QJsonArray{"Lunch", "Meeting"});
    company.insert("directory", directory);
    const QString path = testkit::TestEnvironment::NewFolder("company") + "/callcentre.json";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(company).toJson());
    // Closed before the simulator starts, so that everything has been written when it reads the
    // file.
    file.close();
    QVERIFY(m_sim.Start(path));
    m_sim.ConfigureClient();
    // The edition and the agent's settings have to be in place before the log-in, as the client
    // logs its own agent in right after it. init() sets the edition back for other tests.
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("agent_number"), QStringLiteral("7002"));
    SetSettingsValue(QStringLiteral("agent_type"), 0);
    // The client logs the own agent in as soon as the login finishes; the PBX
    // holds its answer to that until the logged-off strip has been read.
    m_sim.SetSilent({QStringLiteral("agent_login")});
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    const ContactsViewForm &ui = form();
    // Finds a menu entry by its text, or returns null if it is missing or hidden. It looks each
    // time anew, as the menu changes with the agent's state.
    auto entry = [this](const QString &text) -> QAction * {
        for (QAction *action : panel()->agentMenu().actions()) {
            if (action->text() == text && action->isVisible())
                return action;
        }
        return nullptr;
    };

    // The login asks for the agent's log-in at once, as a callback agent (agent type 0).
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("agent_login")));
    QCOMPARE(lastCommand(QStringLiteral("agent_login")).value("agent_number").toString(), QStringLiteral("7002"));
    // The agent type stored as 0 in the settings arrives at the PBX as the constant for a callback
    // agent.
    QCOMPARE(lastCommand(QStringLiteral("agent_login")).value("type").toInt(), int(qnpapi::AgentCallback));
    // The configuration load shows the strip for the logged-off agent; the reasons fill the pause menu.
    QTRY_VERIFY(ui.widgetAgentInfo->isVisible());
    // The request has been sent but not answered, so the strip must still say "Logged off". It
    // follows the PBX's reports and not the client's own wish.
    QTRY_COMPARE(ui.lblAgentStatus->text(), QStringLiteral("Logged off"));
    QCOMPARE(ui.lblAgentImage->property("agent_icon").toString(), QStringLiteral(":/images2/paused2.png"));
    QCOMPARE(panel()->GetPauseReasonsMenu()->actions().size(), 2);
    // One menu serves the entry here and the call window's button, so the reasons are filled in a
    // single place.
    QCOMPARE(entry("Pause")->menu(), panel()->GetPauseReasonsMenu());
    // The header names the agent.
    QCOMPARE(ui.lblName->text(), QStringLiteral("Bo"));
    QCOMPARE(ui.lblName->toolTip(), QStringLiteral("Agent number: 7002"));
    // Logged off: the menu offers no pause and no un-pause.
    emit ui.lblAgentStatus->clicked();
    QTRY_VERIFY(panel()->agentMenu().isVisible());
    // Both entries stay visible and are disabled, since entry() finds visible ones only.
    QVERIFY(!entry("Pause")->isEnabled());
    QVERIFY(!entry("Un-pause")->isEnabled());
    panel()->agentMenu().close();
    // The call window's pause button on a logged-off agent.
    {
        MessageBoxDriver boxes;
        boxes.pressAlways(QStringLiteral("OK"));
        panel()->PauseAgentRequested(QPoint(10, 10));
        QCOMPARE(boxes.texts(), QStringList{"Agent is not logged in."});
    }
    // An empty map means that no pause request has been received up to here, so the notice above
    // replaced the request.
    QVERIFY(lastCommand(QStringLiteral("agent_pause")).isEmpty());

    // Log-in as callback agent: the strip changes when the PBX reports the agent, on the own extension.
    m_sim.SetSilent({});
    entry("Login as Callback agent")->trigger();
    QCOMPARE(GetSettingsValue(QStringLiteral("agent_type")).toInt(), 0);
    // The text changes only when the answer has come back, hence the polling.
    QTRY_COMPARE(ui.lblAgentStatus->text(), QStringLiteral("Logged in"));
    QCOMPARE(ui.lblAgentImage->property("agent_icon").toString(), QStringLiteral(":/images2/active.png"));
    QVERIFY(ui.lblAgentImage->toolTip().isEmpty());
    // Logged on another extension: the warning icon, and a tooltip naming both extensions.
    Agent *agent = m_fx->callCenter->taveloAgent();
    QVERIFY(agent);
    // The extension is given as markup on purpose. The tooltip is rich text, so the value has to
    // be escaped; the check below expects the signs as entities, which shows them as written.
    agent->ext = QStringLiteral("<b>105</b>");
    panel()->UpdateAgentInfo(false);
    QCOMPARE(ui.lblAgentImage->property("agent_icon").toString(), QStringLiteral(":/images3/sync alert-8.png"));
    QCOMPARE(ui.lblAgentImage->toolTip(),
             QStringLiteral("<p>Agent is logged on extension &lt;b&gt;105&lt;/b&gt;, and your Vantory extension is 101.</p>"));
    agent->ext = QStringLiteral("101");
    // The record was changed directly, so the strip has to be told to read it again. Without this
    // it would keep the warning for the steps below.
    panel()->UpdateAgentInfo(false);
    QVERIFY(ui.lblAgentPausedTime->isHidden());
    QCOMPARE(lastCommand(QStringLiteral("agent_login")).value("agent_number").toString(), QStringLiteral("7002"));

    // A pause with a reason: the reason, the animation and the clock from 00:00.
    panel()->GetPauseReasonsMenu()->actions().at(0)->trigger();
    // The reason's text takes the place of "Paused" on the strip, and it appears once the PBX has
    // reported the pause.
    QTRY_COMPARE(ui.lblAgentStatus->text(), QStringLiteral("Lunch"));
    QCOMPARE(ui.lblAgentImage->property("agent_icon").toString(), QStringLiteral(":/images2/paused.gif"));
    QVERIFY(!ui.lblAgentPausedTime->isHidden());
    QCOMPARE(ui.lblAgentPausedTime->text(), QStringLiteral("00:00"));
    // A pause reported again keeps the clock and the text.
    Agent *own = m_fx->callCenter->taveloAgent();
    QVERIFY(own);
    own->pausereason = QStringLiteral("Meeting");
    // The agent is already shown as paused, so this report doesn't start a new pause. Restarting
    // would put the clock back to 00:00 while the agent is still away.
    panel()->UpdateAgentInfo(false);
    QCOMPARE(ui.lblAgentStatus->text(), QStringLiteral("Lunch"));
    // The main window's pause entry un-pauses a paused agent.
    m_fx->mainWindow->form().actionPauseAgent->trigger();
    // The same entry serves both directions and follows the agent's state: with a pause running it
    // ends it, without asking for a reason.
    QTRY_COMPARE(ui.lblAgentStatus->text(), QStringLiteral("Logged in"));
    QVERIFY(ui.lblAgentPausedTime->isHidden());

    // The call window's button with reasons loaded pops the reason menu up; nothing is sent yet.
    const int pauses = m_sim.ReceivedCommands().size();
    panel()->PauseAgentRequested(QPoint(20, 20));
    QTRY_VERIFY(panel()->GetPauseReasonsMenu()->isVisible());
    panel()->GetPauseReasonsMenu()->close();
    // Opening the menu and closing it again must send nothing; the request is made when a reason
    // is chosen.
    QCOMPARE(m_sim.ReceivedCommands().size(), pauses);

    // Log-off through the menu; the log-out hides the strip.
    entry("Logoff agent")->trigger();
    QTRY_COMPARE(ui.lblAgentStatus->text(), QStringLiteral("Logged off"));

    // An agent number the PBX does not know: the header says so and a click offers the log-out.
    SetSettingsValue(QStringLiteral("agent_number"), QStringLiteral("7999"));
    // The number in the settings and the id used for the look-up have to agree, as the agent is
    // found by the id. No record has this one, so the header has no name to show.
    m_fx->callCenter->ownAgentId = QStringLiteral("Agent/7999");
    panel()->SetName();
    QCOMPARE(ui.lblName->text(), QStringLiteral("Unknown agent"));
    // The property tells the click on the header what to do: offer the log-out to change the
    // agent, or open the own information card.
    QCOMPARE(ui.lblName->property("change_agent_id").toInt(), 1);
    {
        MessageBoxDriver boxes;
        boxes.pressOnce(QStringLiteral("&No"));
        emit ui.lblName->clicked();
        QCOMPARE(boxes.texts(),
                 QStringList{"You need to Logout in order to change Agent number or PIN. Do you wish to continue?"});
        // The answer was No, so the session has to be still there; the steps after this need it.
        QVERIFY(m_fx->mainWindow->IsLoggedIn());
    }
    // Elsewhere the header opens the own information card.
    bool cardShown = false;
    // The card is modal, so the timer closes it from inside its own loop. If another window or
    // none is in front, the flag stays false and the check fails.
    QTimer::singleShot(50, [&cardShown] {
        auto *card = qobject_cast<PersonalInfoDialog *>(QApplication::activeModalWidget());
        cardShown = card != nullptr;
        if (card)
            card->reject();
    });
    emit ui.lblAvatar->clicked();
    QVERIFY(cardShown);
    m_fx->mainWindow->LogOut(true);
    QVERIFY(ui.widgetAgentInfo->isHidden());
    // Set back at once for the code that runs after this test; a test that failed earlier relies
    // on init() for it.
    gEdition = EditionOffice;
}

void TestContactsPanel::updatesStripFollowsTheOffer_data()
{
    QTest::addColumn<QString>("version");
    // The number is the distance of the deadline from today. 0 can't be used for "today", as the
    // test writes no deadline for it.
    QTest::addColumn<int>("forcedInDays"); // 0: not forced
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QString>("notice");
    QTest::newRow("nothing offered") << "" << 0 << false << "";
    QTest::newRow("offered") << "9.0.0" << 0 << false << "Updates available";
    QTest::newRow("offered but ignored") << "9.0.0" << 0 << true << "";
    QTest::newRow("forced, ignoring does not hide it") << "9.0.0" << 3 << true << "Updates available, 3 days remaining";
    QTest::newRow("forced, deadline passed") << "9.0.0" << -2 << false << "Updates available, 0 days remaining";
}

void TestContactsPanel::updatesStripFollowsTheOffer()
{
    QFETCH(QString, version);
    QFETCH(int, forcedInDays);
    QFETCH(bool, ignored);
    QFETCH(QString, notice);
    // No log-in here: the strip belongs to the panel, which the main window has from the start,
    // and the offer comes from the settings.
    m_fx = std::make_unique<LoginFixture>();
    SetSettingsValue(QStringLiteral("app_new_version"), version);
    // The extra minute makes up for the time the test takes. Exactly three days would have shrunk
    // to 2 days and 23 hours by the time the rest is counted, and the notice would say 2.
    const QDateTime deadline = QDateTime::currentDateTime().addDays(forcedInDays).addSecs(60);
    SetSettingsValue(QStringLiteral("app_new_version_force_date"),
                     forcedInDays == 0 ? 0 : deadline.toSecsSinceEpoch());
    SetSettingsValue(QStringLiteral("ignore_new_version"), ignored ? 1 : 0);
    // The updater announces a changed offer; the strip follows it.
    emit m_fx->updater->newVersionNotificationChanged();
    // The forced offer ignores the "ignored" flag, and a deadline in the past is shown as 0 days
    // and not as a negative number.
    QCOMPARE(panel()->UpdateNotice(), notice);
    // The strip has no state of its own: it is hidden exactly when the notice is empty.
    QCOMPARE(form().widgetNotification->isHidden(), notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(form().lblNotification->text(), notice);
}

// Turns the asynchronous script call into a plain function. The result is an empty QVariant if the
// page doesn't answer within ten seconds.
QVariant TestContactsPanel::Eval(WebView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The answer is delivered through the event loop, so the wait has to keep it running. A loop
    // without qWait() would block the very callback it waits for.
    while (!done && timer.elapsed() < 10000)
        QTest::qWait(10);
    return result;
}

void TestContactsPanel::gridPageAndCardsFollowThePanel()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    logIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"));
    QTreeWidget *tree = form().tree;
    QCOMPARE(Names(tree), (QStringList{"Bob Example", "José Álvarez", "Łukasz Nowak"}));
    // The web view is made when the grid is first switched on, so a user who stays with the list
    // doesn't pay for it.
    QVERIFY(!panel()->findChild<WebView *>(QStringLiteral("gridWebView")));

    // Grid mode: the page takes the list's place and shows the same people.
    SetSettingsValue(QStringLiteral("grid_view3"), 1);
    panel()->UpdateGridModeSettings();
    auto *web = panel()->findChild<WebView *>(QStringLiteral("gridWebView"));
    // Switching back and forth later reuses this view: it is hidden and not deleted when the list
    // returns.
    QVERIFY(web);
    QVERIFY(panel()->IsGridViewActive());
    QTRY_VERIFY(web->isVisible());
    QVERIFY(tree->isHidden());
    // Asks the page itself which tiles it shows. Until its script has loaded the function doesn't
    // exist, and the typeof test makes that an empty text and not an error. The ids are sorted, so
    // the order of the tiles plays no part.
    const auto shown = [&] {
        return Eval(web, QStringLiteral("typeof visibleTiles === 'function' ? "
                                        "visibleTiles().map(function(t){return t.id;}).sort().join(',') : ''"))
            .toString();
    };
    // A longer limit than elsewhere, since the web engine has to start and load the page before
    // the first answer can be right.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("102,104,105"), 20000);
    // A phone that registers adds its tile; one that goes away takes it.
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "103"}, {"hint", 0}});
    // The grid follows the same events as the list and shows the same people, without being told
    // separately.
    QTRY_COMPARE(shown(), QStringLiteral("102,103,104,105"));
    m_sim.PushEvent({{"event", "extension_hint"}, {"extension", "102"}, {"hint", -1}});
    QTRY_COMPARE(shown(), QStringLiteral("103,104,105"));

    // Back to the list.
    SetSettingsValue(QStringLiteral("grid_view3"), 0);
    panel()->UpdateGridModeSettings();
    QVERIFY(!panel()->IsGridViewActive());
    QVERIFY(web->isHidden());
    QVERIFY(tree->isVisible());
    // The hidden page is emptied and still answers, so the view stays usable for the next time the
    // grid is chosen.
    QTRY_COMPARE(shown(), QString());

    // A colleague's card opens in the received form.
    contactcard::Card card;
    card.name = QStringLiteral("Carol Customer");
    card.numbers.insert(QStringLiteral("work"), QStringLiteral("+49 30 1234567"));
    emit m_fx->server->contactVCardReceived(QStringLiteral("104"),
                                            contactcard::Envelope(contactcard::CardText(card)));
    SendContactDialog *received = nullptr;
    // The form is opened in reply to the signal, so the search is repeated until it is found. The
    // assignment stands inside the macro so that each try stores its result.
    QTRY_VERIFY((received = m_fx->mainWindow->findChild<SendContactDialog *>()) != nullptr);
    QTRY_VERIFY(received->isVisible());
    received->close();
    // The form would otherwise live on as a child of the main window. It is closed first and
    // deleted here, and the variable isn't used afterwards.
    delete received;
}

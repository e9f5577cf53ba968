/*
 * Drives the main window through its menu actions and view options and checks what follows: a
 * stored setting, a checked entry, a message box, a launched page, a tray state or a desktop
 * notification. A test first puts settings, globals and environment in place, then calls Build()
 * to create the login fixture that owns the window, and after that triggers actions or calls
 * window methods. Servers, the launcher and the desktop are replaced by recording fakes. The
 * fixture is created anew for a test, while the fake desktop, several statics and the environment
 * outlive it and have to be put back.
 */
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/kvt.h"
#include "core/desktop/desktopintegration.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/settings.h"
#include "core/base/settingsmanager.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/browseraddonsdialog.h"
#include "ui/mainwindow/debuginfodialog.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace {

/// Records the badge and the notifications; the click callback of the last
/// notification can be run.
class FakeDesktop final : public DesktopIntegration
{
public:
    // An empty text is recorded like any other, so clearing the badge is visible to a test.
    void SetBadge(const QString &text) override { badge = text; }
    void InstallUrlHandler() override {}
    void ApplyModuleWindowLevels(bool) override {}
    bool IsDarkModeOn() const override { return false; }
    bool ShowNotification(const QString &title, const QString &text, const QImage &image,
                          std::function<void()> onClicked) override
    {
        // Title and text share one string, so a single comparison covers both: title "Chat" with
        // text "hello" is kept as "Chat|hello".
        notifications.append(title + QLatin1Char('|') + text);
        lastImage = image;
        // Kept instead of run, so the test decides when the click happens. A later notification
        // replaces the callback.
        clicked = std::move(onClicked);
        // Success is reported whatever the arguments are, so these tests follow the path where the
        // desktop accepts the notification.
        return true;
    }

    // The start value differs from an empty string. A comparison with QString() therefore passes
    // only after SetBadge() has been called with an empty text, not when the badge was left alone.
    QString badge = QStringLiteral("unset");
    QStringList notifications;
    QImage lastImage;
    // Empty until a notification arrives with a callback. Calling an empty std::function throws,
    // which is why the test checks it before the click.
    std::function<void()> clicked;
};

// Flattens a menu into the texts of its actions in menu order, with "--" for a separator, so one
// list comparison checks wording, order and grouping together. Hidden or disabled actions are
// listed too, as neither state is looked at.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

} // namespace

/// The main window's menus and view options against their settings, the tray
/// and notifications it keeps, and the feedback and browser add-on look-ups.
class TestMainWindowMenus final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the first test, and init() and cleanup() around
    // each test function. For a function with a _data partner they run around each data row, so a
    // row starts with fresh settings and no window.
    void initTestCase();
    void init();
    void cleanup();

    void menusHoldTheirEntries();
    void defaultsWithoutSettings();
    void viewOptionsStoreTheirSetting_data();
    void viewOptionsStoreTheirSetting();
    void onlineUsersOptionFromPreferences();
    void alwaysOnTopFollowsSetting_data();
    void alwaysOnTopFollowsSetting();
    void onTopFromTheFirstShow();
    void diagnosticLogsObeyTheirSetting();
    void roleChangeWhileLoggedOutStartsLogin();
    void checkForUpdatesAsksTheUpdater_data();
    void checkForUpdatesAsksTheUpdater();
    void helpOpensTheSupportPage_data();
    void helpOpensTheSupportPage();

    void trayFollowsCountsAndLogin();
    void blinkRunsForItsDurationAndRestartsOnRise();
    void notificationsGoToTheDesktop();

    void feedbackOpensOnlyWebPages_data();
    void feedbackOpensOnlyWebPages();
    void browserAddonsDownloadedOrBuiltIn_data();
    void browserAddonsDownloadedOrBuiltIn();

private:
    void Build();
    // Usable between Build() and cleanup(). Outside that span m_fx is null and the call would
    // dereference a null pointer; the same holds for form().
    MainWindow *window() const { return m_fx->mainWindow.get(); }
    const MainWindowForm &form() const { return m_fx->mainWindow->form(); }

    // Owns the main window. Build() fills it and cleanup() empties it, so pointers taken from the
    // window must not be kept beyond one test.
    std::unique_ptr<logintest::LoginFixture> m_fx;
    // Lives as long as the test object and so outlasts each window built by a test.
    FakeDesktop m_desktop;
};

// Registers the address of m_desktop once. init() later assigns a new value to the same object
// rather than replacing the object, so the registered pointer stays valid for the whole run.
void TestMainWindowMenus::initTestCase()
{
    DesktopIntegration::setInstance(&m_desktop);
}

void TestMainWindowMenus::init()
{
    testkit::TestEnvironment::ClearSettings();
    // The sort flag is a static beside the settings, so it is put back by hand. True agrees with
    // the default of 1 that the view option test uses for a missing key.
    SettingsManager::bSortContactsByStatus = true;
    // The assignment also empties the stored click callback, so one made for an earlier window
    // cannot be run in a later test.
    m_desktop = FakeDesktop();
}

// Kept apart from init() so that a test can store settings, set the environment or start a fake
// server before the window exists.
void TestMainWindowMenus::Build()
{
    m_fx = std::make_unique<logintest::LoginFixture>();
}

// Qt Test runs this after a failed test as well. A failing check merely returns from the test
// function, so statics that a test changes are put back here and not at its end. Resetting an
// empty m_fx does nothing, which covers a test that stopped before Build().
void TestMainWindowMenus::cleanup()
{
    m_fx.reset();
    DebugInfoDialog::bGenerateDebugInfo = true;
    gEdition = EditionOffice;
}

void TestMainWindowMenus::menusHoldTheirEntries()
{
    Build();
    // The parentheses around the expected list are needed: without them the preprocessor would
    // take the commas between the braces as separators of macro arguments.
    QCOMPARE(menuTexts(form().menuFile), (QStringList{"Log Out", "Exit"}));
    QCOMPARE(menuTexts(form().menuTools), (QStringList{"Diagnostic Logs", "Privacy List", "Shared Configuration",
                                                       "Web Browser Addons", "--", "Vantory edition...", "--",
                                                       "Preferences"}));
    QCOMPARE(menuTexts(form().menuHelp),
             (QStringList{"Vantory Help", "--", "Check for Updates...", "Submit Feedback...", "--", "About"}));
    QCOMPARE(menuTexts(form().menuDots),
             (QStringList{"Phone", "Conference", "Voicemail", "Agent panel", "Supervisor panel", "Group Chat", "SMS",
                          "Online Self Care", "Send Fax", "Parked Calls", "My Dialer", "CCTV", "--",
                          "Channels (send message to all members of a department)", "History", "Contacts", "--",
                          "My modules", "Organize icons", "--", "Preferences"}));
    // The channels entry opens the department channels window.
    QAction *channels = form().menuDots->actions().at(13);
    // The index counts separators. Positions 0 to 11 run from "Phone" to "CCTV", 12 is the
    // separator, and 13 is the channels entry. An entry added above it shifts this number as well
    // as the list.
    channels->trigger();
    QVERIFY(gModuleWindowManager->IsChannelsDialogVisible());
    // The window manager is reached through a global and not through the fixture, so the dialog is
    // hidden again before the test goes on.
    gModuleWindowManager->ShowChannelsDialog(false);
    QCOMPARE(menuTexts(form().menuHistory), (QStringList{"Chat", "Fax", "Clear Call History"}));
    QCOMPARE(menuTexts(form().menuContactsView),
             (QStringList{"List view", "Grid view", "--", "Show online users only", "Display user numbers in list view",
                          "--", "Sort users by status", "Sort users alphabetically", "--", "Refresh contacts"}));
    QCOMPARE(menuTexts(form().menuAgent), (QStringList{"Callback login", "Dynamic login", "--", "Pause", "Log off"}));
    QStringList tray = menuTexts(form().menuTray);
    // The tray menu is compared in two parts, positions 0 to 4 and everything from 7 on. The texts
    // at 5 and 6 are not compared, but two entries have to stand there for the second part to line
    // up.
    QCOMPARE(tray.mid(0, 5), (QStringList{"Hide", "Quit", "--", "Agent", "Call"}));
    QCOMPARE(tray.mid(7),
             (QStringList{"--", "Online", "Busy", "Do not Disturb", "Away", "Offline", "--", "Phone DND"}));
    QCOMPARE(form().menuTray->defaultAction(), form().actionShowApp);
    // The menu bar shows File, Tools and Help only.
    QStringList bar;
    for (const QAction *action : form().menubar->actions())
        bar.append(action->text());
    QCOMPARE(bar, (QStringList{"File", "Tools", "Help"}));
}

// Pins what a missing key stands for, as init() has emptied the settings: list view, online users
// only, sorting by status, no numbers and no floating window. UpdateAlwaysOnTop() is called by
// hand so that the last check also covers applying the missing setting to an existing window.
void TestMainWindowMenus::defaultsWithoutSettings()
{
    Build();
    QVERIFY(form().actionListView->isChecked());
    QVERIFY(!form().actionGridView->isChecked());
    QVERIFY(form().actionShowOnlyOnlineUsers->isChecked());
    QVERIFY(!form().actionDisplayNumbersInListView->isChecked());
    QVERIFY(form().actionSortContactsByStatus->isChecked());
    QVERIFY(!form().actionSortContactsAlphabetically->isChecked());
    window()->UpdateAlwaysOnTop();
    QVERIFY(!(window()->windowFlags() & Qt::WindowStaysOnTopHint));
}

// A row names a setting to store first, the action to trigger, the key and value expected
// afterwards, and the actions that must then be checked or unchecked. Rows that turn an option
// back need the preset: "online users on" stores 0 first, because with no setting the option
// starts checked and a trigger would switch it off.
void TestMainWindowMenus::viewOptionsStoreTheirSetting_data()
{
    // An empty presetKey means that nothing is stored beforehand; the 0 beside it is then a filler
    // that is not used.
    QTest::addColumn<QString>("presetKey");
    QTest::addColumn<int>("presetValue");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("unchecked");

    QTest::newRow("online users off") << QString() << 0 << "actionShowOnlyOnlineUsers" << "show_only_online_users" << 0
                                      << QStringList() << QStringList{"actionShowOnlyOnlineUsers"};
    QTest::newRow("online users on") << "show_only_online_users" << 0 << "actionShowOnlyOnlineUsers"
                                     << "show_only_online_users" << 1 << QStringList{"actionShowOnlyOnlineUsers"}
                                     << QStringList();
    QTest::newRow("numbers shown") << QString() << 0 << "actionDisplayNumbersInListView"
                                   << "display_user_numbers_in_listview" << 1
                                   << QStringList{"actionDisplayNumbersInListView"} << QStringList();
    // Both views share one key, 1 for the grid and 0 for the list. Choosing one has to uncheck the
    // other, so these rows fill both lists.
    QTest::newRow("grid view") << QString() << 0 << "actionGridView" << "grid_view3" << 1
                               << QStringList{"actionGridView"} << QStringList{"actionListView"};
    QTest::newRow("back to list view") << "grid_view3" << 1 << "actionListView" << "grid_view3" << 0
                                       << QStringList{"actionListView"} << QStringList{"actionGridView"};
    // The two sort entries also share one key. The alphabetical entry stores 0 under
    // "sort_contacts_by_status", so the key does not follow the name of the action.
    QTest::newRow("alphabetically") << QString() << 0 << "actionSortContactsAlphabetically"
                                    << "sort_contacts_by_status" << 0
                                    << QStringList{"actionSortContactsAlphabetically"}
                                    << QStringList{"actionSortContactsByStatus"};
    QTest::newRow("by status again") << "sort_contacts_by_status" << 0 << "actionSortContactsByStatus"
                                     << "sort_contacts_by_status" << 1 << QStringList{"actionSortContactsByStatus"}
                                     << QStringList{"actionSortContactsAlphabetically"};
}

void TestMainWindowMenus::viewOptionsStoreTheirSetting()
{
    QFETCH(QString, presetKey);
    QFETCH(int, presetValue);
    QFETCH(QString, action);
    QFETCH(QString, key);
    QFETCH(int, stored);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, unchecked);

    // Stored before Build() so that the window starts from the preset and the trigger changes that
    // state.
    if (!presetKey.isEmpty())
        SetSettingsValue(presetKey, presetValue);
    // Brings the static in line with the preset, since init() set it to true before the preset was
    // stored. For "by status again" the stored 0 gives false; without a preset the default 1 gives
    // true.
    SettingsManager::bSortContactsByStatus =
        GetSettingsValue(QStringLiteral("sort_contacts_by_status"), 1).toInt() != 0;
    Build();
    // Logged out: the options are stored and checked, nothing is re-sorted.
    window()->findChild<QAction *>(action)->trigger();
    QCOMPARE(GetSettingsValue(key).toInt(), stored);
    // Actions are found by object name, and the name is passed on as the failure message, so a
    // failing row tells which action is in the wrong state.
    for (const QString &name : checked)
        QVERIFY2(window()->findChild<QAction *>(name)->isChecked(), qPrintable(name));
    for (const QString &name : unchecked)
        QVERIFY2(!window()->findChild<QAction *>(name)->isChecked(), qPrintable(name));
    // A sort entry has to change the static along with the stored value. For "alphabetically" the
    // stored 0 must come with false.
    if (key == QLatin1String("sort_contacts_by_status"))
        QCOMPARE(SettingsManager::bSortContactsByStatus, stored == 1);
}

// Passing true asks for the state that already holds by default, and then nothing may be written:
// the key stays missing and reads as an invalid variant. Passing false is a real change, so 0 is
// stored and the menu entry loses its check mark.
void TestMainWindowMenus::onlineUsersOptionFromPreferences()
{
    Build();
    window()->UpdateOnlineUsersOption(true);
    QVERIFY(!GetSettingsValue(QStringLiteral("show_only_online_users")).isValid());
    window()->UpdateOnlineUsersOption(false);
    QCOMPARE(GetSettingsValue(QStringLiteral("show_only_online_users")).toInt(), 0);
    QVERIFY(!form().actionShowOnlyOnlineUsers->isChecked());
}

void TestMainWindowMenus::alwaysOnTopFollowsSetting_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("onTop");
    // Of the three levels just 2 concerns the main window. Level 1 has to leave it in the normal
    // order, the same as 0.
    QTest::newRow("nothing floats") << 0 << false;
    QTest::newRow("call windows only") << 1 << false;
    QTest::newRow("everything") << 2 << true;
}

// Each row starts from level 2 with the flag confirmed. Levels 0 and 1 thus prove that the flag is
// taken away again and was not merely absent, and level 2 proves that applying the same level
// twice keeps it.
void TestMainWindowMenus::alwaysOnTopFollowsSetting()
{
    QFETCH(int, level);
    QFETCH(bool, onTop);
    Build();
    SetSettingsValue(QStringLiteral("always_on_top"), 2);
    window()->ShowApplication(true, false);
    QVERIFY(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    SetSettingsValue(QStringLiteral("always_on_top"), level);
    window()->UpdateAlwaysOnTop();
    // The & yields a flags object, while QCOMPARE needs the same type on both sides, hence the
    // cast to bool.
    QCOMPARE(bool(window()->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
}

void TestMainWindowMenus::onTopFromTheFirstShow()
{
    // "Everything floats" chosen before the start: the main window is on top
    // from its first show, and the first time the program brings it to the
    // front (a call placed, a colleague's nudge) it keeps its native window,
    // never hidden for a moment.
    SetSettingsValue(QStringLiteral("always_on_top"), 2);
    Build();
    QVERIFY(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // The widget's flags say what was asked for, the native window's flags what was passed on to
    // it. The handle exists once the native window has been created, so this check comes after the
    // wait.
    QVERIFY(window()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    // Counts Hide events and lets them through, as returning false passes an event on to the
    // window. QWidget::setWindowFlags() hides a visible widget, so a count above 0 would show that
    // the flags were set again while the window was up.
    struct HideCounter final : QObject {
        int hides = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            hides += event->type() == QEvent::Hide ? 1 : 0;
            return false;
        }
    } counter;
    window()->installEventFilter(&counter);
    // A native window that is destroyed and created again gets a new id, so an equal id before and
    // after means that it was kept.
    const WId before = window()->winId();
    window()->ShowApplication(true, true);
    QCOMPARE(window()->winId(), before);
    QCOMPARE(counter.hides, 0);
    QVERIFY(window()->isVisible());
    window()->removeEventFilter(&counter);
}

void TestMainWindowMenus::diagnosticLogsObeyTheirSetting()
{
    Build();
    // The driver is set up before the action because a modal box holds up trigger() until it is
    // answered, and the test could not press OK afterwards.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    DebugInfoDialog::bGenerateDebugInfo = false;
    form().actionDebugInfo->trigger();
    QCOMPARE(boxes.texts(),
             QStringList{"Diagnostic Logs are disabled. You can enable this option in Settings dialog."});
    QCOMPARE(boxes.titles(), QStringList{"Vantory"});
    QVERIFY(!DebugInfoDialog::Shared()->isVisible());
    DebugInfoDialog::bGenerateDebugInfo = true;
    form().actionDebugInfo->trigger();
    // Still the one box from the first trigger: with the setting on, the dialog opens and no
    // further message appears.
    QCOMPARE(boxes.count(), 1);
    QVERIFY(DebugInfoDialog::Shared()->isVisible());
    // The dialog is a shared one that the fixture does not hand out, so it is hidden here and not
    // left visible for a later test.
    DebugInfoDialog::Shared()->hide();
}

void TestMainWindowMenus::roleChangeWhileLoggedOutStartsLogin()
{
    Build();
    // Both request flags are statics that outlive the window. This one starts from false, so the
    // check that it is false again counts together with bChangeEditionAfterLogin being true. That
    // second flag is cleared by hand below, because cleanup() does not touch it.
    LoginView::m_bChangeEditionLoginRequest = false;
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // No account is filled in: the login refuses at its first check.
    form().actionSetupEdition->trigger();
    // Just the first box is compared, since the refused login may add its own. value(0) gives an
    // empty string when no box came, so that case fails the comparison and does not read past the
    // end.
    QCOMPARE(boxes.texts().value(0),
             QStringLiteral("Application needs to login to your account in order to change edition. Press OK to "
                            "continue."));
    // The login took the request over (it asks the PBX for the granted roles).
    QVERIFY(!LoginView::m_bChangeEditionLoginRequest);
    QVERIFY(LoginView::m_bChangeEditionAfterLogin);
    LoginView::m_bChangeEditionAfterLogin = false;
    QVERIFY(!window()->IsLoggedIn());
}

// Each row lacks one of the two things a check needs. The first has a PBX version but no service,
// the second a service but no version, so the message must name the one that is missing.
void TestMainWindowMenus::checkForUpdatesAsksTheUpdater_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("pbxVersion");
    QTest::addColumn<QString>("box");

    QTest::newRow("no release service")
        << QString() << "5.2"
        << "Vantory cannot check for updates: no release service is set up for this installation.";
    QTest::newRow("no log-in yet") << "https://127.0.0.1:1" << QString()
                                   << "Vantory can check for updates once you have logged in: the release service "
                                      "needs to know the version of your PBX.";
}

void TestMainWindowMenus::checkForUpdatesAsksTheUpdater()
{
    QFETCH(QString, service);
    QFETCH(QString, pbxVersion);
    QFETCH(QString, box);
    qputenv("TAVELO_KVT_SERVER", service.toUtf8());
    // Run after the variable is set so that KVT takes up the row's value, and once more after it
    // is unset so that later tests do not keep it.
    KVT::init();
    // The PBX details are global. The copy is put back before the comparisons, because a failing
    // comparison returns at once and would skip whatever stands below it.
    const PbxInfo known = g_PbxInfo;
    g_PbxInfo.pbxVersion = pbxVersion;
    Build();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // The updater is global and its count may include earlier checks, so the test compares the
    // difference. A check that ends in a refusal counts as one too.
    const int before = gUpdater->CheckCount();
    // A check that cannot be made says why instead of doing nothing.
    form().actionCheckForUpdates->trigger();
    g_PbxInfo = known;
    qunsetenv("TAVELO_KVT_SERVER");
    KVT::init();
    QCOMPARE(gUpdater->CheckCount(), before + 1);
    QCOMPARE(boxes.texts(), QStringList{box});
}

void TestMainWindowMenus::helpOpensTheSupportPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("opened");

    QTest::newRow("a web page") << "https://support.example.com/tavelo" << true;
    QTest::newRow("none set") << QString() << false;
    // A link that is not a web page is handled like a missing one: nothing is launched and the
    // same message appears.
    QTest::newRow("no web page") << "file:///etc/passwd" << false;
}

// Triggers both ways to the help page in one run, so a good link must give two launches and a
// missing or refused one two equal boxes.
void TestMainWindowMenus::helpOpensTheSupportPage()
{
    QFETCH(QString, page);
    QFETCH(bool, opened);
    if (!page.isEmpty())
        SetSettingsValue(QStringLiteral("support_page_url"), page);
    // In place before the first trigger, so that a launch made during the call is recorded as
    // well.
    testkit::RecordingLauncher launcher;
    Build();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // The Help menu's entry and the contacts page's help icon do the same.
    form().actionHelp->trigger();
    emit m_fx->mainWindow->contactsView()->form().lblHelp->clicked();
    if (opened) {
        QVERIFY(QTest::qWaitFor([&] { return launcher.calls().size() == 2; }, testkit::kWaitMs));
        QCOMPARE(launcher.calls().first().arguments, QStringList{page});
        QCOMPARE(boxes.count(), 0);
    } else {
        // With no launch expected there is nothing to wait for, so a fixed pause gives a late one
        // time to show up.
        QTest::qWait(100);
        QVERIFY(launcher.calls().isEmpty());
        const QString box = QStringLiteral("No support page is set up for this installation of Vantory.");
        QCOMPARE(boxes.texts(), (QStringList{box, box}));
    }
}

// Walks the tray through its states in order: logged out, logged in without chat, voicemail
// pending, voicemail read, and logged out with a message pending. The counts are set on the
// contacts view, and UpdateApplicationIcon() is then called to carry them over to icon, menu and
// timer.
void TestMainWindowMenus::trayFollowsCountsAndLogin()
{
    Build();
    window()->UpdateApplicationIcon();
    // The offline icon stands for two states, logged out and logged in without chat, so the
    // tooltip is compared too in order to tell them apart.
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Offline);
    QCOMPARE(window()->LastTrayState().toolTip, QStringLiteral("Vantory - Disconnected"));

    // Logged in without a chat connection.
    window()->ShowContactsView();
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Offline);
    QCOMPARE(window()->LastTrayState().toolTip, QStringLiteral("Vantory - Chat server disconnected"));
    QVERIFY(!form().menuNotifications->isEnabled());

    // The first number is the one that notifies: 2 and 0 give "New Voicemail (2)", whereas 0 and 2
    // further down leave the notification menu empty.
    m_fx->mainWindow->contactsView()->UpdateVoicemailIndicator(2, 0, false);
    window()->UpdateApplicationIcon();
    QCOMPARE(form().menuNotifications->title(), QStringLiteral("2 voicemail messages"));
    QVERIFY(form().menuNotifications->isEnabled());
    QCOMPARE(menuTexts(form().menuNotifications), QStringList{"New Voicemail (2)"});
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Notification);
    QVERIFY(window()->BlinkTimer().isActive());
    // Voicemail does not count on the badge.
    QCOMPARE(m_desktop.badge, QString());

    // Nothing pending: the blink stops and the connection state shows again.
    m_fx->mainWindow->contactsView()->UpdateVoicemailIndicator(0, 2, false);
    window()->UpdateApplicationIcon();
    QVERIFY(!window()->BlinkTimer().isActive());
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Offline);
    QVERIFY(menuTexts(form().menuNotifications).isEmpty());

    // Sets up a pending message and refreshes the tray once more, so that logging out has a
    // notification to clear away.
    m_fx->mainWindow->contactsView()->UpdateVoicemailIndicator(1, 0, false);
    window()->UpdateApplicationIcon();
    form().actionLogOut->trigger();
    QVERIFY(!window()->IsLoggedIn());
    QVERIFY(!window()->BlinkTimer().isActive());
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Offline);
    QVERIFY(!form().menuNotifications->isEnabled());
    QVERIFY(menuTexts(form().menuNotifications).isEmpty());
}

// Follows the blink counter through a whole run. It moves by one per tick, goes back to 0 when the
// number of messages rises, keeps its value when the number falls, and ends the blink at 120.
void TestMainWindowMenus::blinkRunsForItsDurationAndRestartsOnRise()
{
    Build();
    // The value is in minutes and stored as text: "1" becomes a duration of 60 seconds on the
    // timer.
    SetSettingsValue(QStringLiteral("blink_duration"), QStringLiteral("1"));
    window()->ShowContactsView();
    ContactsView *panel = m_fx->mainWindow->contactsView();
    panel->UpdateVoicemailIndicator(1, 0, false);
    window()->UpdateApplicationIcon();
    // The timer is watched but not waited for. The test calls the tick handler directly, so a
    // blink of one minute is played through at once and the counter can be compared exactly.
    QTimer &blink = window()->BlinkTimer();
    QVERIFY(blink.isActive());
    QCOMPARE(blink.interval(), 500);
    QCOMPARE(blink.property("duration").toInt(), 60);

    // Ticks alternate the icon; halfway the count falls, which does not stop the blink.
    window()->OnBlinkTrayIconTimer();
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Online);
    window()->OnBlinkTrayIconTimer();
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Notification);
    // From 1 message to 2 is a rise, so the two ticks made so far are dropped and the full
    // duration starts again.
    panel->UpdateVoicemailIndicator(2, 1, false);
    window()->UpdateApplicationIcon();
    QCOMPARE(blink.property("counter").toInt(), 0);
    // Sixty ticks of 500 ms are 30 seconds, half of the duration.
    for (int i = 0; i < 60; ++i)
        window()->OnBlinkTrayIconTimer();
    // From 2 messages to 1 is a fall: the counter stays at 60, and 60 more ticks are enough to
    // reach 120.
    panel->UpdateVoicemailIndicator(1, 2, false);
    window()->UpdateApplicationIcon();
    QCOMPARE(blink.property("counter").toInt(), 60);
    QVERIFY(blink.isActive());
    // 120 ticks of 500 ms are the minute: then the icon stays on the notification.
    for (int i = 0; i < 60; ++i)
        window()->OnBlinkTrayIconTimer();
    QVERIFY(!blink.isActive());
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Notification);
    // Reading the last one ends it (no chat connection here: the offline icon).
    panel->UpdateVoicemailIndicator(0, 1, false);
    window()->UpdateApplicationIcon();
    QCOMPARE(window()->CurrentTrayIcon(), TrayIcon::Offline);
}

void TestMainWindowMenus::notificationsGoToTheDesktop()
{
    Build();
    window()->showTrayIconMessage(QStringLiteral("Call from \"Ann\""), QStringLiteral("5550100"), QString(), 10000,
                                  QSystemTrayIcon::Information);
    // The quotation marks in the title have to arrive at the desktop unchanged.
    QCOMPARE(m_desktop.notifications, QStringList{"Call from \"Ann\"|5550100"});
    QVERIFY(m_desktop.lastImage.isNull());

    // With this setting on and a number as third argument, the notification carries a picture of
    // 48 by 48 pixels; the call above gave no number and its image is null.
    SetSettingsValue(QStringLiteral("use_growl"), 1);
    window()->showTrayIconMessage(QStringLiteral("Chat"), QStringLiteral("hello"), QStringLiteral("999"), 5000,
                                  QSystemTrayIcon::NoIcon);
    QCOMPARE(m_desktop.lastImage.size(), QSize(48, 48));

    // A click brings the window up.
    window()->hide();
    // The window was hidden just before, so its being visible after the click is the work of the
    // callback.
    QVERIFY(m_desktop.clicked);
    m_desktop.clicked();
    QVERIFY(window()->isVisible());
}

// An empty warning marks the row that succeeds, and "opened" then holds the page to launch. The
// other rows expect one box and no launch.
void TestMainWindowMenus::feedbackOpensOnlyWebPages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("opened");
    QTest::newRow("page opened") << 200 << QByteArray(R"({"url":"https://feedback.example.com/form?x=1"})")
                                 << QString() << QStringLiteral("https://feedback.example.com/form?x=1");
    QTest::newRow("empty object") << 200 << QByteArray("{}") << QStringLiteral("Feedback URL is not available.")
                                  << QString();
    // The answer is valid JSON with a link, but the link is no web address, so it gets the same
    // warning as an answer without a link. An answer that cannot be parsed has a warning of its
    // own.
    QTest::newRow("not a web page") << 200 << QByteArray(R"({"url":"file:///usr/bin/xterm"})")
                                    << QStringLiteral("Feedback URL is not available.") << QString();
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringLiteral("Failed to parse feedback URL.")
                              << QString();
    // The expected text stops after the colon because the reason that follows is not pinned; the
    // test compares just the beginning.
    QTest::newRow("server error") << 500 << QByteArray("{}") << QStringLiteral("Failed to get feedback URL: ")
                                  << QString();
}

void TestMainWindowMenus::feedbackOpensOnlyWebPages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, warning);
    QFETCH(QString, opened);

    testkit::HttpsFake service;
    QVERIFY(service.Start());
    // The handler refers to status and body instead of copying them. Both are declared before the
    // server and so outlive it.
    service.handler = [&](const testkit::HttpsFake::Request &) { return testkit::HttpsFake::Response{status, body}; };
    // Names the fake server's CA file so that the TLS connection to it can be verified. It is
    // stored before the network manager is created.
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    // The slash is added here because the service address is expected to end with one; the request
    // must then arrive at "/feedbackurl".
    qputenv("TAVELO_KVT_SERVER", (service.Url() + QStringLiteral("/")).toUtf8());
    NetworkAccessManager network;
    testkit::RecordingLauncher launcher;
    Build();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));

    form().actionSubmitFeedback->trigger();
    // Either outcome ends the wait, so a row that takes the wrong path fails at the comparisons
    // below and not by running into the time limit.
    QVERIFY(QTest::qWaitFor([&] { return boxes.count() > 0 || !launcher.calls().isEmpty(); }, testkit::kWaitMs));
    // A pause that proves nothing else follows (no second box, no launch after a box).
    QTest::qWait(50);
    // Unset ahead of the comparisons, as a failing one leaves the function and the variable would
    // stay set for later tests.
    qunsetenv("TAVELO_KVT_SERVER");

    // One trigger makes one request. The size check also ensures that there is a first element to
    // refer to.
    QCOMPARE(service.requests.size(), 1);
    const testkit::HttpsFake::Request &request = service.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/feedbackurl"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Tavelo-desktop"));
    // Brand and platform are compared by value, while for the license it is enough that the key is
    // sent.
    const QVariantMap sent = json_parse(request.body).toMap();
    QCOMPARE(sent.value("brand").toString(), QStringLiteral("4"));
    QCOMPARE(sent.value("platform").toString(), QStringLiteral("desktop"));
    QVERIFY(sent.contains("license"));

    if (warning.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(launcher.calls().size(), 1);
        QCOMPARE(launcher.calls().first().arguments, QStringList{opened});
    } else {
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith(warning), qPrintable(boxes.texts().first()));
        QVERIFY(launcher.calls().isEmpty());
    }
}

// The boxes and the dialog are separate expectations, since a row can have both: a failed download
// first warns and then still opens the dialog with the built-in links.
void TestMainWindowMenus::browserAddonsDownloadedOrBuiltIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("opened");

    QTest::newRow("downloaded list")
        << 200 << QByteArray(R"({"vantory":{"safari":"https://store.example.com/safari","chrome":"https://c"}})")
        << QStringList() << true << QStringLiteral("https://store.example.com/safari");
    QTest::newRow("download failed: the built-in list")
        << 404 << QByteArray("{}")
        << QStringList{"It is possible that you open an invalid Browser Store item, because application failed to "
                       "download latest link and will use default."}
        << true << QStringLiteral("https://www.vantory.com/browser-addons/safari");
    // Valid JSON, but without a "vantory" entry. There is nothing to choose from, so a box takes
    // the place of the dialog.
    QTest::newRow("no links") << 200 << QByteArray(R"({"other":{}})")
                              << QStringList{"Browser addons links are not available. Please contact your "
                                             "Administrator."}
                              << false << QString();
    QTest::newRow("not JSON") << 200 << QByteArray("garbage")
                              << QStringList{"Failed to parse browser addons json file."} << false << QString();
    // One link is enough for the dialog to open. Safari is offered although it has none, and
    // pressing OK on it launches nothing.
    QTest::newRow("safari missing: OK only closes")
        << 200 << QByteArray(R"({"vantory":{"chrome":"https://c"}})") << QStringList() << true << QString();
    // The link is there but is no web address: the dialog opens as usual and OK launches nothing.
    QTest::newRow("store link that is no web page")
        << 200 << QByteArray(R"({"vantory":{"safari":"file:///bin/sh"}})") << QStringList() << true << QString();
}

void TestMainWindowMenus::browserAddonsDownloadedOrBuiltIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, boxes);
    QFETCH(bool, dialog);
    QFETCH(QString, opened);

    testkit::HttpsFake server;
    QVERIFY(server.Start());
    server.handler = [&](const testkit::HttpsFake::Request &) { return testkit::HttpsFake::Response{status, body}; };
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    SetSettingsValue(QStringLiteral("download_server"), server.Url());
    NetworkAccessManager network;
    testkit::RecordingLauncher launcher;
    Build();
    testkit::MessageBoxDriver driver;
    // Prepares one "OK" per expected box, so the failed download gets a list with a single entry.
    // Rows without a box skip the call.
    if (!boxes.isEmpty())
        driver.pressInOrder(QStringList(QVector<QString>(boxes.size(), QStringLiteral("OK")).toList()));
    bool dialogShown = false;
    // Registered before the action, because the modal dialog has to be answered from within while
    // it is open. Rows that expect no dialog register nothing.
    if (dialog) {
        testkit::OnNextModal<BrowserAddonsDialog>([&](BrowserAddonsDialog *shown) {
            // Set first, because a failing comparison leaves the lambda at once; the wait below
            // then still learns that the dialog came up.
            dialogShown = true;
            QCOMPARE(shown->windowTitle(), QStringLiteral("Vantory - Browser addons"));
            QCOMPARE(shown->cboBrowser->itemText(0), QStringLiteral("Safari"));
            shown->cboBrowser->setCurrentIndex(0);
            shown->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
    }

    form().actionGetBrowserAddons->trigger();
    // Where a dialog is expected the wait is for the dialog, even if a box comes before it; the
    // box is checked later through the driver's texts. Without a dialog the number of boxes ends
    // the wait.
    QVERIFY(QTest::qWaitFor([&] { return dialog ? dialogShown : driver.count() >= boxes.size(); }, testkit::kWaitMs));
    // The launch may come after the dialog was answered, so it gets a wait of its own. Rows that
    // expect none rely on the pause below.
    if (!opened.isEmpty())
        QTRY_VERIFY(!launcher.calls().isEmpty());
    // A pause that proves nothing else follows.
    QTest::qWait(100);

    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.first().target, QByteArray("/desktop/tavelo/browser_addons.json"));
    // This download names itself differently from the feedback request, which is sent as
    // "Tavelo-desktop".
    QCOMPARE(server.requests.first().headers.value("user-agent"), QByteArray("Vantory v5.3.7"));
    QCOMPARE(driver.texts(), boxes);
    QCOMPARE(dialogShown, dialog);
    if (opened.isEmpty())
        QVERIFY(launcher.calls().isEmpty());
    else
        QCOMPARE(launcher.calls().value(0).arguments, QStringList{opened});
}

// The macro stands in for a hand-written main(). The include below it is needed because the
// Q_OBJECT class is defined in a source file and not in a header, so the generated code has to be
// compiled along with it.
TAVELO_TEST_MAIN(TestMainWindowMenus)
#include "tst_mainwindowmenus.moc"

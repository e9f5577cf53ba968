/*
 * Builds the main window's actions, central widget and menus in plain Qt code and gives them their
 * texts. setupUi first creates the actions, then the widgets and menus, then links the actions
 * into the menus, and ends by calling retranslateUi. Creation sets object names, check state and
 * menu roles but no visible text, so a language change needs only retranslateUi. The results are
 * kept as raw pointers in the form's members, while Qt's parent-child tree owns the objects
 * themselves. The members start out null, so setupUi has to run before anything uses them.
 */
#include "ui/mainwindow/mainwindowform.h"

#include "core/base/globals.h"

// Qt
#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The window becomes the parent and deletes the action. A menu that lists the action does not own
// it, so the same action could sit in several menus. The text stays empty until retranslateUi sets
// it.
QAction *newAction(QMainWindow *window, const char *name, bool checkable = false)
{
    auto *action = new QAction(window);
    // The object name is what findChild and style sheets match on. It is spelled like the member,
    // so rename both together.
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

// The parent settles ownership only. A menu shows up as an entry once its menuAction() is added to
// a menu bar or another menu, which setupUi does in a later step.
QMenu *newMenu(QWidget *parent, const char *name)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// MainWindowForm is not a QObject and so has no tr() of its own. This helper looks texts up under
// the context "MainWindow"; translations filed under another context are not found, and Qt then
// returns the source text unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

// Meant for one call per window: a second call would overwrite the member pointers while the first
// set of actions stayed alive as children of the window.
void MainWindowForm::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("MainWindow"));

    actionLogOut = newAction(window, "actionLogOut");
    actionExit = newAction(window, "actionExit");

    actionDebugInfo = newAction(window, "actionDebugInfo");
    actionPrivacyList = newAction(window, "actionPrivacyList");
    actionSharedConfiguration = newAction(window, "actionSharedConfiguration");
    actionGetBrowserAddons = newAction(window, "actionGetBrowserAddons");
    actionSetupEdition = newAction(window, "actionSetupEdition");
    // On macOS a menu role moves the action out of its menu into the application menu; other
    // platforms leave it in Tools. The role is set before the action joins a menu, so the native
    // menu is built with it from the start.
    actionSetupEdition->setMenuRole(QAction::ApplicationSpecificRole);
    actionPreferences = newAction(window, "actionPreferences");
    actionPreferences->setMenuRole(QAction::PreferencesRole);

    actionHelp = newAction(window, "actionHelp");
    actionCheckForUpdates = newAction(window, "actionCheckForUpdates");
    actionCheckForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    actionSubmitFeedback = newAction(window, "actionSubmitFeedback");
    actionAbout = newAction(window, "actionAbout");
    actionAbout->setMenuRole(QAction::AboutRole);

    actionPhone = newAction(window, "actionPhone");
    actionConference = newAction(window, "actionConference");
    actionVoicemail = newAction(window, "actionVoicemail");
    actionAgentPanel = newAction(window, "actionAgentPanel");
    actionSupervisorPanel = newAction(window, "actionSupervisorPanel");
    actionGroupChat = newAction(window, "actionGroupChat");
    actionSms = newAction(window, "actionSms");
    actionOnlineSelfCare = newAction(window, "actionOnlineSelfCare");
    actionSendFax = newAction(window, "actionSendFax");
    actionParkedCalls = newAction(window, "actionParkedCalls");
    actionPersonalDialer = newAction(window, "actionPersonalDialer");
    actionSurveillanceCamera = newAction(window, "actionSurveillanceCamera");
    actionModules_2 = newAction(window, "actionModules_2");
    actionOrganizeModuleIcons = newAction(window, "actionOrganizeModuleIcons");
    actionPreferences_2 = newAction(window, "actionPreferences_2");

    actionChatHistory = newAction(window, "actionChatHistory");
    actionViewFaxes = newAction(window, "actionViewFaxes");
    actionClearCallHistory = newAction(window, "actionClearCallHistory");

    // The view, sort and presence actions are checkable, but setupUi puts them in no QActionGroup.
    // Checking actionGridView therefore does not by itself uncheck actionListView, and nothing in
    // this function picks an initial state.
    actionListView = newAction(window, "actionListView", true);
    actionGridView = newAction(window, "actionGridView", true);
    actionShowOnlyOnlineUsers = newAction(window, "actionShowOnlyOnlineUsers", true);
    actionDisplayNumbersInListView = newAction(window, "actionDisplayNumbersInListView", true);
    actionSortContactsByStatus = newAction(window, "actionSortContactsByStatus", true);
    actionSortContactsAlphabetically = newAction(window, "actionSortContactsAlphabetically", true);
    actionRefreshContacts_4 = newAction(window, "actionRefreshContacts_4");

    actionShowApp = newAction(window, "actionShowApp");
    actionExitTray = newAction(window, "actionExitTray");
    actionCallTray = newAction(window, "actionCallTray");
    actionOnlineTray = newAction(window, "actionOnlineTray", true);
    actionBusyTray = newAction(window, "actionBusyTray", true);
    actionDNDTray = newAction(window, "actionDNDTray", true);
    actionAwayTray = newAction(window, "actionAwayTray", true);
    actionOfflineTray = newAction(window, "actionOfflineTray", true);
    actionPhoneDNDTray = newAction(window, "actionPhoneDNDTray", true);

    actionCallbackLogin = newAction(window, "actionCallbackLogin");
    actionDynamicLogin = newAction(window, "actionDynamicLogin");
    actionPauseAgent = newAction(window, "actionPauseAgent");
    actionLogoffAgent = newAction(window, "actionLogoffAgent");

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // Zero spacing and margins let the page stack fill the whole central area; Qt's default layout
    // margins would leave a border around it.
    auto *layout = new QVBoxLayout(centralwidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack is created without pages, so its current index is -1 until a first page is added.
    stackedWidget = new QStackedWidget(centralwidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(stackedWidget);
    // The window takes ownership of the central widget here, and would delete one set earlier.
    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menuFile = newMenu(menubar, "menuFile");
    menuTools = newMenu(menubar, "menuTools");
    menuHelp = newMenu(menubar, "menuHelp");
    menuDots = newMenu(menubar, "menuDots");
    // Nested menus have their enclosing menu as parent, so they are deleted together with it.
    menuHistory = newMenu(menuDots, "menuHistory");
    menuContactsView = newMenu(menuDots, "menuContactsView");
    menuTray = newMenu(menubar, "menuTray");
    menuAgent = newMenu(menuTray, "menuAgent");
    menuNotifications = newMenu(menuTray, "menuNotifications");
    window->setMenuBar(menubar);

    // The order of these calls is the order of the titles in the bar. The bar holds just each
    // menu's action, so a menu listed here can still be popped up somewhere else with QMenu::popup
    // or exec.
    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuTools->menuAction());
    menubar->addAction(menuHelp->menuAction());
    menubar->addAction(menuDots->menuAction());
    menubar->addAction(menuTray->menuAction());

    menuFile->addAction(actionLogOut);
    menuFile->addAction(actionExit);

    menuTools->addAction(actionDebugInfo);
    menuTools->addAction(actionPrivacyList);
    menuTools->addAction(actionSharedConfiguration);
    menuTools->addAction(actionGetBrowserAddons);
    menuTools->addSeparator();
    menuTools->addAction(actionSetupEdition);
    menuTools->addSeparator();
    menuTools->addAction(actionPreferences);

    menuHelp->addAction(actionHelp);
    menuHelp->addSeparator();
    menuHelp->addAction(actionCheckForUpdates);
    menuHelp->addAction(actionSubmitFeedback);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout);

    // The order in this list is the order in the menu. A new module has to be created above first,
    // because a null pointer must not reach addAction.
    for (QAction *module : {actionPhone, actionConference, actionVoicemail, actionAgentPanel, actionSupervisorPanel,
                            actionGroupChat, actionSms, actionOnlineSelfCare, actionSendFax, actionParkedCalls,
                            actionPersonalDialer, actionSurveillanceCamera})
        menuDots->addAction(module);
    menuDots->addSeparator();
    // The submenu is inserted through its menuAction(), which places it between the separators
    // like an ordinary entry. Its own entries can be added afterwards, as happens below.
    menuDots->addAction(menuHistory->menuAction());
    menuDots->addAction(menuContactsView->menuAction());
    menuDots->addSeparator();
    menuDots->addAction(actionModules_2);
    menuDots->addAction(actionOrganizeModuleIcons);
    menuDots->addSeparator();
    menuDots->addAction(actionPreferences_2);

    menuHistory->addAction(actionChatHistory);
    menuHistory->addAction(actionViewFaxes);
    menuHistory->addAction(actionClearCallHistory);

    menuContactsView->addAction(actionListView);
    menuContactsView->addAction(actionGridView);
    menuContactsView->addSeparator();
    menuContactsView->addAction(actionShowOnlyOnlineUsers);
    menuContactsView->addAction(actionDisplayNumbersInListView);
    menuContactsView->addSeparator();
    menuContactsView->addAction(actionSortContactsByStatus);
    menuContactsView->addAction(actionSortContactsAlphabetically);
    menuContactsView->addSeparator();
    menuContactsView->addAction(actionRefreshContacts_4);

    menuTray->addAction(actionShowApp);
    menuTray->addAction(actionExitTray);
    menuTray->addSeparator();
    menuTray->addAction(menuAgent->menuAction());
    menuTray->addAction(actionCallTray);
    menuTray->addSeparator();
    menuTray->addAction(menuNotifications->menuAction());
    menuTray->addSeparator();
    menuTray->addAction(actionOnlineTray);
    menuTray->addAction(actionBusyTray);
    menuTray->addAction(actionDNDTray);
    menuTray->addAction(actionAwayTray);
    menuTray->addAction(actionOfflineTray);
    menuTray->addSeparator();
    // Set apart by a separator from the five presence entries above, and checkable independently
    // of them.
    menuTray->addAction(actionPhoneDNDTray);

    menuAgent->addAction(actionCallbackLogin);
    menuAgent->addAction(actionDynamicLogin);
    menuAgent->addSeparator();
    menuAgent->addAction(actionPauseAgent);
    menuAgent->addAction(actionLogoffAgent);

    // Has to come last, since retranslateUi dereferences the menu and action members without
    // testing them.
    retranslateUi(window);
}

// Can be called any number of times after setupUi. It replaces titles and texts and leaves check
// states, menu order and connections alone.
void MainWindowForm::retranslateUi(QMainWindow *window)
{
    // The texts go straight to the members, so the window itself is not touched.
    Q_UNUSED(window)
    const QString name = QString::fromLatin1(tavelo::kDisplayName);
    menuFile->setTitle(tr("File"));
    menuTools->setTitle(tr("Tools"));
    menuHelp->setTitle(tr("Help"));
    menuDots->setTitle(tr("View"));
    menuContactsView->setTitle(tr("Contacts"));
    menuHistory->setTitle(tr("History"));
    menuTray->setTitle(tr("Tray"));
    menuAgent->setTitle(tr("Agent"));
    menuNotifications->setTitle(tr("Notifications"));

    actionLogOut->setText(tr("Log Out"));
    actionExit->setText(tr("Exit"));

    actionDebugInfo->setText(tr("Diagnostic Logs"));
    actionPrivacyList->setText(tr("Privacy List"));
    actionSharedConfiguration->setText(tr("Shared Configuration"));
    actionGetBrowserAddons->setText(tr("Web Browser Addons"));
    // The lookup uses the text with %1 still in it, and the name is filled in afterwards. One
    // translation thus serves whatever the name is, but it must keep the %1. With the name "Demo"
    // the result is "Demo edition...".
    actionSetupEdition->setText(tr("%1 edition...").arg(name));
    actionPreferences->setText(tr("Preferences"));

    actionHelp->setText(tr("%1 Help").arg(name));
    actionCheckForUpdates->setText(tr("Check for Updates..."));
    actionSubmitFeedback->setText(tr("Submit Feedback..."));
    actionAbout->setText(tr("About"));

    actionPhone->setText(tr("Phone"));
    actionConference->setText(tr("Conference"));
    actionVoicemail->setText(tr("Voicemail"));
    actionAgentPanel->setText(tr("Agent panel"));
    actionSupervisorPanel->setText(tr("Supervisor panel"));
    actionGroupChat->setText(tr("Group Chat"));
    actionSms->setText(tr("SMS"));
    actionOnlineSelfCare->setText(tr("Online Self Care"));
    actionSendFax->setText(tr("Send Fax"));
    actionParkedCalls->setText(tr("Parked Calls"));
    actionPersonalDialer->setText(tr("My Dialer"));
    actionSurveillanceCamera->setText(tr("CCTV"));
    actionModules_2->setText(tr("My modules"));
    actionOrganizeModuleIcons->setText(tr("Organize icons"));
    // Same source text and context as actionPreferences, so both share one translation and cannot
    // be worded differently without changing a source text.
    actionPreferences_2->setText(tr("Preferences"));

    actionChatHistory->setText(tr("Chat"));
    actionViewFaxes->setText(tr("Fax"));
    actionClearCallHistory->setText(tr("Clear Call History"));

    actionListView->setText(tr("List view"));
    actionGridView->setText(tr("Grid view"));
    actionShowOnlyOnlineUsers->setText(tr("Show online users only"));
    actionDisplayNumbersInListView->setText(tr("Display user numbers in list view"));
    actionSortContactsByStatus->setText(tr("Sort users by status"));
    actionSortContactsAlphabetically->setText(tr("Sort users alphabetically"));
    actionRefreshContacts_4->setText(tr("Refresh contacts"));

    // The tray entry has its own source text, "Quit", and is translated separately from "Exit" in
    // the File menu.
    actionExitTray->setText(tr("Quit"));
    actionCallTray->setText(tr("Call"));
    actionOnlineTray->setText(tr("Online"));
    actionBusyTray->setText(tr("Busy"));
    actionDNDTray->setText(tr("Do not Disturb"));
    actionAwayTray->setText(tr("Away"));
    actionOfflineTray->setText(tr("Offline"));
    actionPhoneDNDTray->setText(tr("Phone DND"));

    actionCallbackLogin->setText(tr("Callback login"));
    actionDynamicLogin->setText(tr("Dynamic login"));
    actionPauseAgent->setText(tr("Pause"));
    actionLogoffAgent->setText(tr("Log off"));
}

#pragma once

// Qt
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QWidget;

/// The main window's menus, actions and central page stack, built in code:
/// the menu bar (File, Tools, Help), the menu of further modules ("View")
/// that the contacts panel pops up, and the tray icon's menu.
class MainWindowForm final
{
public:
    /// Builds everything as children of the window (the menu bar included).
    void setupUi(QMainWindow *window);
    /// Applies the fixed texts again (language change).
    void retranslateUi(QMainWindow *window);

    QWidget *centralwidget = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QMenuBar *menubar = nullptr;

    QMenu *menuFile = nullptr;
    QMenu *menuTools = nullptr;
    QMenu *menuHelp = nullptr;
    QMenu *menuDots = nullptr;
    QMenu *menuContactsView = nullptr;
    QMenu *menuHistory = nullptr;
    QMenu *menuTray = nullptr;
    QMenu *menuAgent = nullptr;
    QMenu *menuNotifications = nullptr;

    // File
    QAction *actionLogOut = nullptr;
    QAction *actionExit = nullptr;
    // Tools
    QAction *actionDebugInfo = nullptr;
    QAction *actionPrivacyList = nullptr;
    QAction *actionSharedConfiguration = nullptr;
    QAction *actionGetBrowserAddons = nullptr;
    QAction *actionSetupEdition = nullptr;
    QAction *actionPreferences = nullptr;
    // Help
    QAction *actionHelp = nullptr;
    QAction *actionCheckForUpdates = nullptr;
    QAction *actionSubmitFeedback = nullptr;
    QAction *actionAbout = nullptr;
    // View: the modules, in menu order
    QAction *actionPhone = nullptr;
    QAction *actionConference = nullptr;
    QAction *actionVoicemail = nullptr;
    QAction *actionAgentPanel = nullptr;
    QAction *actionSupervisorPanel = nullptr;
    QAction *actionGroupChat = nullptr;
    QAction *actionSms = nullptr;
    QAction *actionOnlineSelfCare = nullptr;
    QAction *actionSendFax = nullptr;
    QAction *actionParkedCalls = nullptr;
    QAction *actionPersonalDialer = nullptr;
    QAction *actionSurveillanceCamera = nullptr;
    QAction *actionChannels = nullptr;
    QAction *actionModules_2 = nullptr;
    QAction *actionOrganizeModuleIcons = nullptr;
    QAction *actionPreferences_2 = nullptr;
    // History
    QAction *actionChatHistory = nullptr;
    QAction *actionViewFaxes = nullptr;
    QAction *actionClearCallHistory = nullptr;
    // Contacts
    QAction *actionListView = nullptr;
    QAction *actionGridView = nullptr;
    QAction *actionShowOnlyOnlineUsers = nullptr;
    QAction *actionDisplayNumbersInListView = nullptr;
    QAction *actionSortContactsByStatus = nullptr;
    QAction *actionSortContactsAlphabetically = nullptr;
    QAction *actionRefreshContacts_4 = nullptr;
    // Tray
    QAction *actionShowApp = nullptr;
    QAction *actionExitTray = nullptr;
    QAction *actionCallTray = nullptr;
    QAction *actionOnlineTray = nullptr;
    QAction *actionBusyTray = nullptr;
    QAction *actionDNDTray = nullptr;
    QAction *actionAwayTray = nullptr;
    QAction *actionOfflineTray = nullptr;
    QAction *actionPhoneDNDTray = nullptr;
    // Agent
    QAction *actionCallbackLogin = nullptr;
    QAction *actionDynamicLogin = nullptr;
    QAction *actionPauseAgent = nullptr;
    QAction *actionLogoffAgent = nullptr;
};

#pragma once

// Qt
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QWidget;

/// The main window's menus, actions and central page stack, built in code.
/// Holds the entries the main window and its pages use so far; the rest of
/// the menus join it as their windows are built.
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
    QMenu *menuTray = nullptr;
    QMenu *menuAgent = nullptr;
    QMenu *menuNotifications = nullptr;

    QAction *actionLogOut = nullptr;
    QAction *actionExit = nullptr;
    QAction *actionDebugInfo = nullptr;
    QAction *actionSetupEdition = nullptr;
    QAction *actionHelp = nullptr;
    QAction *actionListView = nullptr;
    QAction *actionGridView = nullptr;
    QAction *actionSortContactsByStatus = nullptr;
    QAction *actionSortContactsAlphabetically = nullptr;
    QAction *actionShowApp = nullptr;
    QAction *actionExitTray = nullptr;
    QAction *actionCallTray = nullptr;
    QAction *actionPauseAgent = nullptr;
    QAction *actionOnlineTray = nullptr;
    QAction *actionBusyTray = nullptr;
    QAction *actionDNDTray = nullptr;
    QAction *actionAwayTray = nullptr;
    QAction *actionOfflineTray = nullptr;
    QAction *actionPhoneDNDTray = nullptr;
};

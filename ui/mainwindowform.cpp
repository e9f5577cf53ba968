/*
 * Builds the main window's actions, central page stack and menu tree in code, and puts the display
 * texts on them. setupUi first creates the actions, then the central widget and the menus, then
 * hangs actions and submenus into their menus, and ends by calling retranslateUi. The objects are
 * handed over through the form's public pointers and belong to the window through Qt's parent
 * chain, so the form deletes nothing itself. retranslateUi uses those pointers unchecked, so it
 * may run only after setupUi.
 */
#include "ui/mainwindowform.h"

#include "core/globals.h"

// Qt
#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The window is the parent and so deletes the action. The object name equals the member's name,
// which lets findChild reach it. No QActionGroup is made here, so checkable actions are
// independent: checking one leaves the others as they were.
QAction *newAction(QMainWindow *window, const char *name, bool checkable = false)
{
    auto *action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

// Creates a menu without a title; it shows up nowhere until its menuAction() is added to the menu
// bar or to another menu. The parent settles who deletes it, not where it appears.
QMenu *newMenu(QWidget *parent, const char *name)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// MainWindowForm is no QObject and has no tr() of its own, so the calls below resolve to this one.
// It looks texts up in the "MainWindow" context, and a text without a translation comes back as it
// was passed in.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

void MainWindowForm::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("MainWindow"));

    actionLogOut = newAction(window, "actionLogOut");
    actionExit = newAction(window, "actionExit");
    actionDebugInfo = newAction(window, "actionDebugInfo");
    actionSetupEdition = newAction(window, "actionSetupEdition");
    actionHelp = newAction(window, "actionHelp");
    actionListView = newAction(window, "actionListView", true);
    actionGridView = newAction(window, "actionGridView", true);
    actionSortContactsByStatus = newAction(window, "actionSortContactsByStatus", true);
    actionSortContactsAlphabetically = newAction(window, "actionSortContactsAlphabetically", true);
    actionShowApp = newAction(window, "actionShowApp");
    actionExitTray = newAction(window, "actionExitTray");
    actionCallTray = newAction(window, "actionCallTray");
    actionPauseAgent = newAction(window, "actionPauseAgent");
    actionOnlineTray = newAction(window, "actionOnlineTray", true);
    actionBusyTray = newAction(window, "actionBusyTray", true);
    actionDNDTray = newAction(window, "actionDNDTray", true);
    actionAwayTray = newAction(window, "actionAwayTray", true);
    actionOfflineTray = newAction(window, "actionOfflineTray", true);
    actionPhoneDNDTray = newAction(window, "actionPhoneDNDTray", true);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(centralwidget);
    // Zero spacing and margins let the page stack fill the whole central area.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new QStackedWidget(centralwidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(stackedWidget);
    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menuFile = newMenu(menubar, "menuFile");
    menuTools = newMenu(menubar, "menuTools");
    menuHelp = newMenu(menubar, "menuHelp");
    menuDots = newMenu(menubar, "menuDots");
    menuContactsView = newMenu(menuDots, "menuContactsView");
    menuTray = newMenu(menubar, "menuTray");
    menuAgent = newMenu(menuTray, "menuAgent");
    menuNotifications = newMenu(menuTray, "menuNotifications");
    window->setMenuBar(menubar);

    // The order of these calls is the order on screen. addAction does not take ownership, so the
    // menus stay children of the parents given to newMenu.
    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuTools->menuAction());
    menubar->addAction(menuHelp->menuAction());
    menubar->addAction(menuDots->menuAction());
    menubar->addAction(menuTray->menuAction());

    menuFile->addAction(actionLogOut);
    menuFile->addAction(actionExit);
    menuTools->addAction(actionDebugInfo);
    menuTools->addSeparator();
    menuTools->addAction(actionSetupEdition);
    menuHelp->addAction(actionHelp);

    menuDots->addAction(menuContactsView->menuAction());
    menuContactsView->addAction(actionListView);
    menuContactsView->addAction(actionGridView);
    menuContactsView->addSeparator();
    menuContactsView->addAction(actionSortContactsByStatus);
    menuContactsView->addAction(actionSortContactsAlphabetically);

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
    menuTray->addAction(actionPhoneDNDTray);
    menuAgent->addAction(actionPauseAgent);

    // Runs last because it writes to the menus and actions made above; until then they have no
    // text.
    retranslateUi(window);
}

void MainWindowForm::retranslateUi(QMainWindow *window)
{
    Q_UNUSED(window)
    const QString name = QString::fromLatin1(tavelo::kDisplayName);
    menuFile->setTitle(tr("File"));
    menuTools->setTitle(tr("Tools"));
    menuHelp->setTitle(tr("Help"));
    menuDots->setTitle(tr("View"));
    menuContactsView->setTitle(tr("Contacts"));
    menuTray->setTitle(tr("Tray"));
    menuAgent->setTitle(tr("Agent"));
    menuNotifications->setTitle(tr("Notifications"));
    actionLogOut->setText(tr("Log Out"));
    actionExit->setText(tr("Exit"));
    actionDebugInfo->setText(tr("Diagnostic Logs"));
    // The text is translated first and the name filled in afterwards, so one catalogue entry with
    // %1 serves whatever the display name is.
    actionSetupEdition->setText(tr("%1 edition...").arg(name));
    actionHelp->setText(tr("%1 Help").arg(name));
    actionListView->setText(tr("List view"));
    actionGridView->setText(tr("Grid view"));
    actionSortContactsByStatus->setText(tr("Sort users by status"));
    actionSortContactsAlphabetically->setText(tr("Sort users alphabetically"));
    actionExitTray->setText(tr("Quit"));
    actionCallTray->setText(tr("Call"));
    actionPauseAgent->setText(tr("Pause"));
    actionOnlineTray->setText(tr("Online"));
    actionBusyTray->setText(tr("Busy"));
    actionDNDTray->setText(tr("Do not Disturb"));
    actionAwayTray->setText(tr("Away"));
    actionOfflineTray->setText(tr("Offline"));
    actionPhoneDNDTray->setText(tr("Phone DND"));
}

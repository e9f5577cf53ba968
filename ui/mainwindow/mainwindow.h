#pragma once

#include "core/phone/callnotifier.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/mainwindow/traystate.h"

// Qt
#include <QDateTime>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class LoginView;
class ContactsView;
class QNetworkReply;

/// The application's one top-level window. Its page stack holds the login
/// page (page 0) and the contacts page (page 1); the contacts page being
/// current is what "logged in" means everywhere. It switches the pages when
/// a login finishes or a log-out is asked for, runs the stop sequence of a
/// log-out, and decides what showing, hiding, closing and quitting mean for
/// itself and the module windows docked beside it.
class MainWindow final : public QMainWindow, public CallNotifier
{
    Q_OBJECT

public:
    /// When the contacts page is made: with the window, or later by
    /// BuildContactsView (start-up makes it once the login window has been
    /// painted, and a login at the latest).
    enum class ContactsPage { WithWindow, Later };

    explicit MainWindow(QWidget *parent = nullptr, ContactsPage contactsPage = ContactsPage::WithWindow);
    ~MainWindow() override;

    /// Makes the contacts page when it is not made yet (connected to the
    /// session when the window already is) and returns it.
    ContactsView *BuildContactsView();

    /// True while the contacts page (the page of a logged-in user) is shown.
    bool IsLoggedIn() const;
    /// Switches to the logged-in state (the PBX session calls it when the login has finished).
    void ShowContactsView();
    /// Switches to the login page.
    void ShowLoginView();
    /// Shows or hides the window together with its module windows.
    void ShowApplication(bool show, bool activate);
    /// What tells whether the desktop has a system tray, whose icon brings a
    /// hidden window back (QSystemTrayIcon::isSystemTrayAvailable; tests
    /// give another; an empty one restores it).
    static void SetTrayCheck(std::function<bool()> check);
    /// Places the open call and module windows beside the main window.
    void RepositionModuleWindows();
    /// Recomputes tray icon, tool tip, badge, Notifications menu, the panel's
    /// summary line and the agent entries from the current counts.
    void UpdateApplicationIcon();
    /// The one entry for desktop notifications; extension names the user whose
    /// picture goes with it (or is empty). msecs and icon change nothing.
    void showTrayIconMessage(const QString &title, const QString &text, const QString &extension, int msecs,
                             QSystemTrayIcon::MessageIcon icon);
    /// The PBX refused a call-control command: a call window that shows the
    /// command's call tells it itself; otherwise it shows over the window the
    /// user works in (where the command was given), without waiting for the user.
    void ShowCommandRefusal(const QVariantMap &request, const QString &message);
    /// That box while it is open, else null.
    QMessageBox *CommandRefusalBox() const { return m_refusalBox; }
    /// The tray's Notifications menu (the panel pops it up from its summary line).
    QMenu *GetNotificationMenu() const { return ui.menuNotifications; }
    /// The counts and states the tray shows, gathered from the windows and engines.
    TrayInput CollectTrayInput() const;
    /// The state last applied by UpdateApplicationIcon.
    const TrayState &LastTrayState() const { return m_trayState; }
    /// The icon the tray shows now.
    TrayIcon CurrentTrayIcon() const { return m_trayIconShown; }
    /// The blink timer of the tray icon.
    QTimer &BlinkTimer() { return m_blinkTimer; }

    /// Checks the grid or list entry from "grid_view3".
    void UpdateViewModeActions();
    /// Applies "always_on_top" to the main window and the visible module windows.
    void UpdateAlwaysOnTop();
    /// The preferences' online-users option: applied only when it differs from the menu.
    void UpdateOnlineUsersOption(bool onlyOnline);
    /// Kept for the preferences dialog: the Diagnostic Logs entry decides at each use.
    void setDebugInfoVisible(bool visible);

    // CallNotifier: the call model's notifications and requests.
    bool SupportsMessages() const override;
    void ShowTrayIconMessage(const QString &title, const QString &message, const QString &extension, int msecs,
                             CallNotifier::Icon icon) override;
    void ShowPopupNotification(const QString &title, const QString &message, const QString &extension) override;
    void ShowApplication() override;
    void AlertApplication() override;
    void SetLastCallInfo(const QString &number, const QString &name) override;

    /// Downloads the browser add-on list and offers the add-on.
    void getBrowserAddons();
    /// Asks the release service for the feedback page and opens it.
    void onSendFeedback();
    /// The release service's base address for the feedback request.
    static QString FeedbackUrl();
    /// The download server's address of the browser add-on list.
    static QString BrowserAddonsUrl();

    /// For code that drives the PBX session without the login form (tests):
    /// true shows the connecting page, as a login does once its checks passed.
    void SetLoginInProgress(bool inProgress);

    /// Connects the window and its pages to the session (start-up calls it once the session exists).
    void ConnectSignals();

    /// The last notification shown, as "title|text|msecs".
    QString LastTrayMessage() const { return m_lastTrayMessage; }

    LoginView *loginView() const { return m_loginView; }
    /// The contacts page; null until it is made (see ContactsPage).
    ContactsView *contactsView() const { return m_contactsView; }
    /// The menus and actions.
    const MainWindowForm &form() const { return ui; }

private slots:
    void OnLoggedOutRemotely(const QString &message);
    void OnShowApplicationRequested();

public slots:
    /// Log-out entry point: runs the stop sequence when logged in or connecting.
    void LogOut();
    /// true: the user's Log Out (through the Log Out action); false: LogOut().
    void LogOut(bool manual);
    /// The stop sequence of a log-out.
    void onLogoutTimer();
    /// Shows the window when it is hidden, hides it when it is shown.
    void OnShowHideApplication();
    /// The user reopened the running program (or clicked one of its notifications).
    void macApplicationActivated();
    /// Marks the coming log-out as the user's and ends the event loop.
    void onExitAppClicked();
    /// Saves the window's size, geometry and state.
    void onAboutToQuit();
    /// The list of audio devices changed (debounced).
    void onAudioDevicesChanged();
    /// Re-initialises the softphone's sound devices.
    void RefreshAudioDevices();

    // View options and commands of the menus.
    void onShowOnlineUsersClicked();
    void onDisplayNumbersInListView();
    void OnViewModeClicked();
    void OnSortContactsClicked();
    void onDebugInfoClicked();
    void OnSetupEditionClicked();
    void onHelpClicked();
    void onCheckForUpdates();
    void onAboutclicked();
    void onPreferencesClicked();
    void onSharedConfigurationClicked();
    void onShowPrivacyList();
    void onCallClicked();

    // Tray and notifications.
    void OnBlinkTrayIconTimer();
    void trayMessageClicked();
    void onShowMissedCallsClicked();
    void onShowIMConversation();

    // Feedback and browser add-ons.
    void onFeedbackLinkReceived();
    void onBrowserAddonsLinksDownloaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// The five presence entries of the tray menu.
    QList<QAction *> PresenceActions() const;
    void SetTrayIcon(TrayIcon icon);
    void RebuildNotificationsMenu(const TrayState &state);

    MainWindowForm ui;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QTimer m_blinkTimer;
    QTimer m_audioDevicesTimer;
    TrayState m_trayState;
    TrayIcon m_trayIconShown = TrayIcon::Offline;

    LoginView *m_loginView = nullptr;
    ContactsView *m_contactsView = nullptr;
    bool m_signalsConnected = false;
    bool m_firstShowDone = false;
    bool m_logOutRunning = false;
    bool m_logoutTimerRunning = false;
    QDateTime m_lastActivation;
    QString m_lastTrayMessage;
    QPointer<QMessageBox> m_refusalBox;
};

extern MainWindow *g_pMainWindow;

#pragma once

#include "core/phone/callnotifier.h"
#include "ui/mainwindowform.h"

// Qt
#include <QDateTime>
#include <QMainWindow>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

class LoginView;
class ContactsView;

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
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /// True while the contacts page (the page of a logged-in user) is shown.
    bool IsLoggedIn() const;
    /// Switches to the logged-in state (the PBX session calls it when the login has finished).
    void ShowContactsView();
    /// Switches to the login page.
    void ShowLoginView();
    /// Shows or hides the window together with its module windows.
    void ShowApplication(bool show, bool activate);
    /// Places the open call and module windows beside the main window.
    void RepositionModuleWindows();
    /// Recomputes the application and tray icons.
    void UpdateApplicationIcon();
    /// A desktop notification with title and text.
    void showTrayIconMessage(const QString &title, const QString &text, const QString &extension, int msecs,
                             QSystemTrayIcon::MessageIcon icon);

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

    /// For code that drives the PBX session without the login form (tests):
    /// true shows the connecting page, as a login does once its checks passed.
    void SetLoginInProgress(bool inProgress);

    /// Connects the window and its pages to the session (start-up calls it once the session exists).
    void ConnectSignals();

    /// The last notification shown, as "title|text|msecs".
    QString LastTrayMessage() const { return m_lastTrayMessage; }

    LoginView *loginView() const { return m_loginView; }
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// The five presence entries of the tray menu.
    QList<QAction *> PresenceActions() const;

    MainWindowForm ui;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QTimer m_blinkTimer;
    QTimer m_audioDevicesTimer;
    QString m_pendingNotificationTitle;
    QString m_pendingNotificationText;
    QPixmap m_pendingNotificationImage;

    LoginView *m_loginView = nullptr;
    ContactsView *m_contactsView = nullptr;
    bool m_firstShowDone = false;
    bool m_logOutRunning = false;
    bool m_logoutTimerRunning = false;
    QDateTime m_lastActivation;
    QString m_lastTrayMessage;
};

extern MainWindow *g_pMainWindow;

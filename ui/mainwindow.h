#pragma once

// Qt
#include <QMainWindow>
#include <QSystemTrayIcon>

class QStackedWidget;
class LoginView;
class ContactsView;

/// The main window: the login page and the contacts page of a logged-in user.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /// True while the contacts page (the page of a logged-in user) is shown.
    bool IsLoggedIn() const;
    /// Places the open call and module windows beside the main window.
    void RepositionModuleWindows();
    /// Recomputes the application and tray icons.
    void UpdateApplicationIcon();

    /// Logs out at once when a session is up or a login is under way.
    void LogOut();
    /// With true acts as the user's Log Out action, else LogOut().
    void LogOut(bool manual);
    /// Leaves the login page for the contacts page.
    void ShowContactsView();
    /// A desktop notification with title and text.
    void showTrayIconMessage(const QString &title, const QString &text, const QString &extension, int msecs,
                             QSystemTrayIcon::MessageIcon icon);
    /// Downloads the browser add-on list and offers the add-on.
    void getBrowserAddons();
    /// Marks that a login is under way (set by the login page, cleared at log-out).
    void SetLoginInProgress(bool inProgress) { m_loginInProgress = inProgress; }

    /// The last notification shown, as "title|text|msecs".
    QString LastTrayMessage() const { return m_lastTrayMessage; }

    LoginView *loginView() const { return m_loginView; }
    ContactsView *contactsView() const { return m_contactsView; }

public slots:
    /// Marks the coming log-out as the user's and as the end of the application, then quits.
    void onExitAppClicked();
    /// Performs a pending log-out when a session is up or a login is under way.
    void onLogoutTimer();

private:
    QStackedWidget *m_pages = nullptr;
    LoginView *m_loginView = nullptr;
    ContactsView *m_contactsView = nullptr;
    bool m_loginInProgress = false;
    bool m_logoutRunning = false;
    QString m_lastTrayMessage;
};

extern MainWindow *g_pMainWindow;

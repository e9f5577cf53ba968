#pragma once

// Qt
#include <QMainWindow>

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
};

extern MainWindow *g_pMainWindow;

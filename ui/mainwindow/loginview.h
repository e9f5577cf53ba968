#pragma once

// Qt
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QRandomGenerator;
class QStackedWidget;
class QTaveloLabel;

/// The login page of the main window: the login form in simple mode (one
/// account typed in) or profile mode (a named login profile picked from a
/// list), the options menu, the connecting page, the login flow with its
/// login-server lookup, and the automatic re-login after a lost connection.
class LoginView final : public QWidget
{
    Q_OBJECT

public:
    /// Attempts of one re-login series.
    static constexpr int kReloginAttempts = 50;
    /// Shortest and longest re-login period in seconds (chosen once per series).
    static constexpr int kReloginMinSeconds = 20;
    static constexpr int kReloginMaxSeconds = 79;

    explicit LoginView(QWidget *parent = nullptr);
    ~LoginView() override;

    /// Logs in when "Log In automatically" is ticked and a login is available.
    void tryAutoLogin();
    /// Shows the form page with logo and settings icon; the session group is emptied.
    void ShowLoginScreen();
    /// Shows the connecting page with its animation (what a login does once its checks passed).
    void ShowConnectingPage();
    /// Stops the connecting page's animation (the contacts page is about to be shown).
    void StopConnectingAnimation();
    /// Shows a failure on the form (hidden when empty); with updateRequired
    /// the update message box follows and the update check runs.
    void ShowErrorMessage(const QString &text, bool updateRequired);
    /// Sets the progress text of the connecting page.
    void UpdateConnectionStatus(const QString &text);
    /// Takes a password the PBX has just accepted in place of the old one.
    void UpdatePassword(const QString &password);
    /// Connects the page to the session it logs in (start-up calls it once the session exists).
    void ConnectSignals();
    /// Empties the password field unless the password is to be remembered.
    void ResetPassword();
    /// Ticks or unticks "Log In automatically" (no settings write).
    void SetAutoLogin(bool on);
    /// Shows the widgets of the current login mode.
    void UpdateLoginMode();
    /// Selects the agent type stored in "agent_type".
    void UpdateAgentType();
    /// Refills the profile list; with useLast the last used profile is selected.
    void UpdateProfiles(bool useLast);
    /// True while the connecting page is shown.
    bool IsConnecting() const;
    /// Starts a re-login series; seconds 0 = a random period of 20 to 79 s.
    void StartReconnectTimer(unsigned seconds);
    void StopReconnectTimer();

    /// A re-login period in seconds, 20 to 79, drawn from the generator.
    static int RandomReloginSeconds(QRandomGenerator &generator);
    /// The names of the login profiles (child groups of "profiles").
    static QStringList ProfileNames();
    /// The settings group of a profile: "profiles/" + name.
    static QString ProfileGroup(const QString &name);

    /// The error line's text while it is shown, else empty.
    QString ErrorText() const;
    /// The connecting page's status text.
    QString StatusText() const;
    /// The password field's text (for the code that must compare it; never log it).
    QString Password() const;
    /// Re-login ticks counted in the running series.
    int ReconnectTicks() const { return m_reconnectTicks; }
    /// The re-login timer (tests read its state and period).
    const QTimer &ReconnectTimer() const { return m_reconnectTimer; }
    /// The options menu behind the settings icon.
    QMenu *OptionsMenu() { return &m_optionsMenu; }

    /// Set by the change-role action just before it calls OnLogin: the next
    /// login only fetches the roles the account is granted.
    static bool m_bChangeEditionLoginRequest;
    /// The copy of the request taken at the start of every login; the proxy
    /// client reads it and clears it once the roles have arrived.
    static bool &m_bChangeEditionAfterLogin;
    /// Settings group of the session being logged in or logged in
    /// ("profiles/<name>" or "profiles2/<server>/<email>"); empty while logged out.
    static QString &Profile;

public slots:
    void OnLogin();
    void Login(bool background);
    void OnCreateNewProfile();
    void OnEditProfile();
    void OnRemoveProfile();
    void OnAutoLoginChecked(bool checked);
    void OnRememberPasswordChecked(bool checked);
    void OnForgotPasswordClicked();
    void OnProfilesClicked();
    void OnReconnectTimer();
    void OnCancelConnect();
    void onConfigLabelClicked();
    void onConfigClicked();
    void onSharedConfigClicked();
    void onLoginModeClicked();
    void onStartup();
    void onPreferencesClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetupUi();
    void RetranslateUi();
    void BuildOptionsMenu();
    /// Prepares the options menu's entries for the current mode.
    void PrepareOptionsMenu();
    void ShowError(const QString &text);
    void HideError();
    /// Steps 3 on of a login: checks, values, lookup, session group, hand-over to the PBX session.
    void RunLogin();
    /// Finds the login server by DNS SRV for the e-mail's domain; empty when none or cancelled.
    QString LookUpLoginServer(const QString &email);

    QMovie *m_loadingMovie = nullptr;

    // The form.
    QWidget *widgetLogin = nullptr;
    QTaveloLabel *lblConfig = nullptr;
    QLabel *lblLogo = nullptr;
    QLabel *lblErrorMessage = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *page = nullptr;
    QWidget *page_2 = nullptr;
    QComboBox *cboProfile = nullptr;
    QWidget *widgetEmailFields = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLineEdit *txtPassword = nullptr;
    QWidget *widgetAgentFields = nullptr;
    QLineEdit *txtAgentNumber = nullptr;
    QLineEdit *txtAgentPIN = nullptr;
    QComboBox *cboAgentType = nullptr;
    QPushButton *btnLogin = nullptr;
    QCheckBox *chkRememberPassword = nullptr;
    QCheckBox *chkAutoLogin = nullptr;
    QTaveloLabel *lblForgotPassword = nullptr;
    QLabel *lblLoading = nullptr;
    QLabel *lblConnectingStatus = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *label_2 = nullptr;

    QMenu m_optionsMenu;
    QAction *m_actionCreateProfile = nullptr;
    QAction *m_actionEditProfile = nullptr;
    QAction *m_actionRemoveProfile = nullptr;
    QAction *m_actionLoginOptions = nullptr;
    QAction *m_actionSimpleMode = nullptr;
    QAction *m_actionAdvancedMode = nullptr;
    QAction *m_actionSharedConfig = nullptr;

    QTimer m_reconnectTimer;
    int m_reconnectTicks = 0;
    bool m_cancel = false;
    /// True while Login runs (also while it waits in one of its message boxes).
    bool m_loginRunning = false;
    QString m_lastLoginServer;
    QString m_lastLoginEmail;
};

extern LoginView *g_pLoginView;

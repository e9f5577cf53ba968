#pragma once

// Qt
#include <QString>
#include <QWizardPage>

// std
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QTabWidget;
class QNClient;

/// The profile wizard's account page: e-mail, password, optional login
/// server and SIP proxy, the proxy choice. Before the wizard moves on it
/// proves the account: the login server is found through DNS when none is
/// typed, a short restricted session logs in to the PBX, and the granted
/// roles and the account's mobile numbers go to the following pages. The
/// session stays open for the wizard's save.
class AccountDetailsPage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit AccountDetailsPage(QWidget *parent = nullptr);
    ~AccountDetailsPage() override;

    void initializePage() override;
    /// Defers to the check (run 10 ms later) unless the check itself moves on.
    bool validatePage() override;

    /// Ends a discovery or test login in progress (the wizard's window closed).
    void Cancel() { onCancel(); }
    /// The session of the last successful test login, or null.
    QNClient *TestSession() const { return m_session.get(); }

    /// The longest a lookup of the login server may keep the page waiting (ms).
    static int DiscoveryLimitMs();

public slots:
    void connectionFailed(QString message, int error);
    void onCancel();
    void onValidateTimer();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
    void EnableButtons(bool enabled);
    void ShowError(const QString &text);
    /// Serves the event loop for at most ms (or until a watched change).
    static void WaitStep(int ms);
    /// The login server of the e-mail's domain from DNS; empty when none.
    QString Discover(const QString &email);

    QTabWidget *tabWidget = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *txtExtension = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *txtSecret = nullptr;
    QLabel *label_5 = nullptr;
    QLabel *label = nullptr;
    QLineEdit *txtServer = nullptr;
    QLabel *label_7 = nullptr;
    QLineEdit *txtSIPProxy = nullptr;
    QCheckBox *chkUseOSProxySettings = nullptr;
    QWidget *widgetConnecting = nullptr;
    QLabel *lblLoading = nullptr;
    QLabel *lblConnectingStatus = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblError = nullptr;

    std::unique_ptr<QNClient> m_session;
    QMovie *m_loading = nullptr;
    QString m_errorText;
    bool m_cancel = false;
    bool m_validate = true;
};

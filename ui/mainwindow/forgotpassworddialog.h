#pragma once

// Qt
#include <QDialog>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslError>
#include <QString>

class DNSThread;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QPushButton;
class QStackedWidget;
class QWidget;

/// Asks the login server to send a new password to the account's e-mail: the
/// e-mail page, a login-server lookup by DNS when none was given, an HTTPS
/// request to the server's password-recovery page and, when the server asks
/// for it, the extension page. Stages: 0 e-mail, 1 DNS lookup, 2 request,
/// 3 extension, 4 success.
class ForgotPasswordDialog final : public QDialog
{
    Q_OBJECT

public:
    ForgotPasswordDialog(const QString &email, const QString &server, QWidget *parent = nullptr);
    ~ForgotPasswordDialog() override;

    int stage() const { return m_stage; }
    /// The login server asked (given, or found by the lookup).
    QString server() const { return m_server; }

    QWidget *widgetTop = nullptr;
    QWidget *lineTop = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLineEdit *txtExtension = nullptr;
    QLabel *lblFinished = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void next();
    void back();
    void cancel();
    void finishedDNS();
    void finishedHTTP(QNetworkReply *reply);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    void setStage(int stage);
    void updateStatus(const QString &text, bool error);
    /// Leaves a running lookup to end and delete itself, and drops a running request.
    void StopRunning();
    bool ExtensionPageShown() const;
    /// Back to the page that was showing (extension or e-mail).
    void ReturnToPage();

    QString m_server;
    const bool m_discover;
    int m_stage = 0;
    QNetworkAccessManager m_network;
    QNetworkReply *m_reply = nullptr;
    DNSThread *m_lookup = nullptr;
};

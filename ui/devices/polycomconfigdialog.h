#pragma once

// Qt
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QMovie;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QPushButton;
class QTextBrowser;
class QGroupBox;

/// Points a Polycom desk phone at the client: through the phone's web
/// configuration pages it writes the client's notification, state-polling
/// and push addresses and the push credential into the phone. The opener
/// hands over the phone's address (SetData) and reads it back afterwards
/// (GetPolycomIP); the dialog keeps no settings.
class PolycomConfigDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit PolycomConfigDialog(QWidget *parent = nullptr);
    ~PolycomConfigDialog() override;

    /// The phone's address, shown in the dialog.
    void SetData(const QString &ip);
    /// The phone address field as it is now.
    QString GetPolycomIP() const;

    /// Appends one line to the progress log; an error or the finishing line ends the run.
    void UpdateStatus(const QString &text, bool error, bool finished);
    /// Ends a run under way (aborts a pending form submission).
    void StopConfiguration();

public slots:
    void onStart();
    void onClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void httpRequestFinished(QNetworkReply *reply);

private:
    void BuildForm();
    void RetranslateUi();
    void FillAddresses();
    /// The first IPv4 address in the chosen item, or empty.
    QString ClientAddress() const;
    /// The Base64 form of "user:password".
    QByteArray Login() const;
    void ConfigurePolycom();
    void SendPageRequest(const QString &scheme);
    void SendForm(const QString &page);

    QGroupBox *groupBox_3 = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QLabel *lblPolycomIP = nullptr;
    QLabel *lblTaveloIP = nullptr;
    QLabel *lblUsername = nullptr;
    QLabel *lblPassword = nullptr;
    QLabel *lblProgress = nullptr;
    QLineEdit *txtPolycomIP = nullptr;
    QComboBox *cboTaveloIP = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *label_5 = nullptr;
    QLineEdit *txtUsername = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *BtnStart = nullptr;
    QLabel *lblMovie = nullptr;
    QLabel *lblPleaseWait = nullptr;
    QTextBrowser *txtOutput = nullptr;
    QPushButton *BtnClose = nullptr;

    QNetworkAccessManager *m_network = nullptr;
    QMovie *m_movie = nullptr;
    QString m_phoneAddress;
    QString m_scheme = QStringLiteral("https");
    bool m_running = false;
    QNetworkReply *m_pendingReply = nullptr;
};

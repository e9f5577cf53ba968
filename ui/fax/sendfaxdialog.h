#pragma once

#include "core/qnproxy/qnclient.h"
#include "ui/common/deferreddelete.h"

// Qt
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTaveloLabel;
class SearchBoxWidget;
class WaitDialog;
struct Contact;

/// The send-fax window: a fax with an optional cover page, sent as one
/// "cmd_send_fax" over a PBX connection of its own (a restricted session per
/// sending), with the PBX's progress in a wait box and the report at the end.
/// Top-level, shows itself 50 ms after construction and deletes itself when closed.
class SendFaxDialog final : public QDialog
{
    Q_OBJECT

public:
    SendFaxDialog(QString documentName, QString filePath, QString contactName, QWidget *parent = nullptr);
    ~SendFaxDialog() override;

    /// The working copy of a handed-in document.
    static QString WorkingCopyPath();
    /// "ps" when the path ends in ".ps" (any case), else "pdf".
    static QString FileFormat(const QString &path);
    /// The "cover_status" codes of the five boxes (Urgent, For Review, Please Comment, Please Reply, Please Recycle).
    static QString CoverStatus(const QList<bool> &checked);

    /// The session log of the current or last sending.
    QString SessionLog() const { return m_sessionLog; }
    QString FilePath() const { return m_filePath; }
    QNClient *faxConnection() const { return m_client; }
    WaitDialog *waitDialog() const { return m_waitDialog; }
    /// The command of the current form (what a sending writes).
    QVariantMap BuildCommand() const;

    // The form.
    QLabel *lblDocument = nullptr;
    QLineEdit *txtDocument = nullptr;
    QLabel *lblPDF = nullptr;
    QLineEdit *txtPDF = nullptr;
    QTaveloLabel *label_4 = nullptr;
    QTaveloLabel *label_5 = nullptr;
    SearchBoxWidget *sbContacts = nullptr;
    QComboBox *cboNumbers = nullptr;
    QComboBox *cboPhones = nullptr;
    QLineEdit *txtToEmail = nullptr;
    QLineEdit *txtToCompany = nullptr;
    QLineEdit *txtFromName = nullptr;
    QComboBox *cboCallerID = nullptr;
    QLineEdit *txtFromFax = nullptr;
    QLineEdit *txtFromPhone = nullptr;
    QLineEdit *txtFromEmail = nullptr;
    QLineEdit *txtFromCompany = nullptr;
    QLineEdit *txtComments = nullptr;
    QComboBox *cboResolution = nullptr;
    QCheckBox *chkSendCoverPage = nullptr;
    QCheckBox *chkUrgent = nullptr;
    QCheckBox *chkReview = nullptr;
    QCheckBox *chkComment = nullptr;
    QCheckBox *chkReply = nullptr;
    QCheckBox *chkRecycle = nullptr;
    QPushButton *BtnDebugInfo = nullptr;
    QPushButton *BtnSendFax = nullptr;
    QPushButton *BtnCancel = nullptr;

public slots:
    void OnSendFax();
    void OnStartup();
    void WaitDialogClosed();
    void OnBrowsePDF();
    void OnShowDebugInfo();
    void OnChangeContact(QString name);
    void OnShowInformation();
    void onSendCoverPageChecked(bool checked);
    void finish(int pagesSent, bool success, QString statusText);
    bool createB64();
    void connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                QString description, int error);
    void connectionFailed(QString reason, int error);
    void qnDataReceived(QString data);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

private:
    void buildForm();
    void fail(const QString &text, QWidget *focus);

    QString m_documentName;
    QString m_filePath;
    QNClient *m_client = nullptr;
    WaitDialog *m_waitDialog = nullptr;
    QList<Contact *> m_contacts;
    int m_resolution = 0;
    QByteArray m_fileData;
    QString m_sessionLog;
    QString m_requestId;
    QString m_totalPages;
    /// The working copy could not be made: nothing can be sent.
    bool m_noDocument = false;
    /// The sending has ended; its report is queued.
    bool m_ended = false;
    /// The window deletes itself when closed, but not while one of its
    /// modal loops (the report, a box, the file dialog) still runs.
    DeferredDelete m_deletion{this};
};

#pragma once

// Qt
#include <QDialog>
#include <QNetworkReply>
#include <QString>

// C++
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class WebView;
class QWidget;

/// Offers a newer version from the release service: its change log, then
/// download and install, or a reminder, or ignoring it. The installer is
/// fetched over verified HTTPS into the data folder's private "tmp" folder,
/// as a file of its own, and handed to the desktop to open; the program then
/// quits. With a forced-update deadline only the download is offered, and
/// once the deadline has passed closing the window quits the program.
class UpdateDialog final : public QDialog
{
    Q_OBJECT

public:
    /// Stages of the window.
    enum Stage { Choosing = 0, Downloading = 1, Downloaded = 2 };

    UpdateDialog(QWidget *parent, const QString &version, const QString &changeLog, const QString &changeLogUrl,
                 const QString &downloadUrl, int code, const QString &message);
    ~UpdateDialog() override;

    /// Opens a window for an offered version (the update checker's answer to a
    /// check the user asked for): modal when the deadline has passed, else not.
    /// The window deletes itself when it closes.
    static UpdateDialog *Offer(const QString &version, const QString &changeLog, const QString &changeLogUrl,
                               const QString &downloadUrl, int code, const QString &message, bool modal);

    /// The change-log page: the template with the log and the link to the
    /// full change log in place of "{{body}}"; empty for an empty log.
    static QString ChangeLogPage(const QString &changeLog, const QString &changeLogUrl);
    /// Where a downloaded installer is kept (private to the user).
    static QString DownloadFolder();
    /// Ends the program (QCoreApplication::quit unless replaced, e.g. by tests).
    static void SetQuitFunction(std::function<void()> quit);

    int stage() const { return m_stage; }
    /// Where the installer was saved.
    QString filePath() const { return m_filePath; }
    /// The page shown in the change-log view.
    QString changeLogHtml() const { return m_changeLogHtml; }

    QLabel *lblVersion = nullptr;
    QLabel *lblComp = nullptr;
    QLabel *lblDaysLeft = nullptr;
    WebView *changeLogView = nullptr;
    QLabel *lblDownload = nullptr;
    QProgressBar *progressBar = nullptr;
    QComboBox *cboOption = nullptr;
    QPushButton *btnOK = nullptr;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onOK();
    void onDownloadFinished();
    void onUpdateProgressBar(qint64 received, qint64 total);
    void onNetworkError(QNetworkReply::NetworkError error);

private:
    /// Stores the reminder of the current choice, refreshes the panel's
    /// notice, schedules the deletion and quits past a forced deadline. Once.
    void CleanUp();
    void StartDownload();
    void AbortDownload();

    QNetworkReply *m_reply = nullptr;
    QString m_downloadUrl;
    QString m_version;
    QString m_filePath;
    QString m_changeLogHtml;
    int m_stage = Choosing;
    bool m_cleanedUp = false;
};

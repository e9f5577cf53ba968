/*
 * Offers an available update with its change log and lets the user download it, be reminded later
 * or ignore it. onOK() drives the steps through m_stage: it starts the download or closes, cancels
 * a running download, or opens the saved package and quits. The reply's signals lead to
 * onDownloadFinished() or onNetworkError(), and m_reply names the running request so that it can
 * be dropped. Closing passes through CleanUp(), which stores the reminder choice in the settings
 * and schedules the dialog's deletion.
 */
#include "ui/mainwindow/updatedialog.h"

#include "core/base/desktophelpers.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/privatefiles.h"
#include "core/base/settings.h"
#include "ui/common/webview.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// The static is created on first use and shared by all dialogs. It is returned by reference so
// that SetQuitFunction() can replace it.
std::function<void()> &quitFunction()
{
    static std::function<void()> quit = [] { QCoreApplication::quit(); };
    return quit;
}

// ---------------------------------------------------------------------------
// The update checker's state in the settings store ("app_new_version",
// "app_new_version_force_date", "update_reminder", "ignore_new_version") and
// the contacts panel's notice. The checker and the panel do not offer these
// operations yet; the window reaches them from here only.
namespace updater {

QString getNewVersion()
{
    return GetSettingsValue(QStringLiteral("app_new_version")).toString();
}

// Seconds since the epoch; 0 means that no deadline is set.
qint64 deadline()
{
    return GetSettingsValue(QStringLiteral("app_new_version_force_date"), 0).toLongLong();
}

bool isForcedUpdateAvailable()
{
    return !getNewVersion().isEmpty() && deadline() != 0;
}

int getDaysLeft()
{
    // daysTo() counts midnights, not spans of 24 hours: from 23:00 today to 01:00 tomorrow is 1
    // day. On the deadline's own date the result is already 0, and past deadlines are clipped to
    // 0.
    const qint64 days = QDateTime::currentDateTime().daysTo(QDateTime::fromSecsSinceEpoch(deadline()));
    return days < 0 ? 0 : int(days);
}

bool isForcedUpdateLimitReached()
{
    // The first test is needed because a missing deadline reads as the epoch, for which
    // getDaysLeft() returns 0 as well.
    return isForcedUpdateAvailable() && getDaysLeft() == 0;
}

void setReminder(int weeks, bool ignore)
{
    // One week is stored as now + 1 * 7 * 86400 = now + 604800 seconds; 0 weeks stores 0, no
    // reminder time. The two keys are written together so that an earlier choice is fully
    // replaced.
    const qint64 reminder = weeks == 0 ? 0 : QDateTime::currentSecsSinceEpoch() + qint64(weeks) * 7 * 86400;
    SetSettingsValue(QStringLiteral("update_reminder"), reminder);
    SetSettingsValue(QStringLiteral("ignore_new_version"), ignore ? 1 : 0);
}

void resetReminders()
{
    setReminder(0, false);
}

void updateNewVersionNotification()
{
}

} // namespace updater

} // namespace

UpdateDialog::UpdateDialog(QWidget *parent, const QString &version, const QString &changeLog,
                           const QString &changeLogUrl, const QString &downloadUrl, int code, const QString &message)
    : QDialog(parent)
    , m_downloadUrl(downloadUrl)
    , m_version(version)
{
    Q_UNUSED(code)
    setObjectName(QStringLiteral("UpdateDialog"));
    resize(548, 388);
    setStyleSheet(QStringLiteral("QDialog{background-color:white; font-size:12px;}"));

    auto *widgetTop = new QWidget(this);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    widgetTop->setMaximumHeight(64);
    auto *picture = new QLabel(widgetTop);
    picture->setObjectName(QStringLiteral("label"));
    picture->setMaximumSize(64, 64);
    picture->setPixmap(QPixmap(QStringLiteral(":/app/app.png")));
    lblVersion = new QLabel(widgetTop);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto *tick = new QLabel(widgetTop);
    tick->setObjectName(QStringLiteral("lblImageComp"));
    tick->setMaximumSize(22, 22);
    tick->setPixmap(QPixmap(QStringLiteral(":/images2/ok_new.png")));
    lblComp = new QLabel(widgetTop);
    lblComp->setObjectName(QStringLiteral("lblComp"));
    auto *topLayout = new QHBoxLayout(widgetTop);
    topLayout->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->addWidget(lblVersion);
    auto *status = new QHBoxLayout;
    status->addWidget(tick);
    status->addWidget(lblComp, 1);
    texts->addLayout(status);
    topLayout->addLayout(texts, 1);

    lblDaysLeft = new QLabel(this);
    lblDaysLeft->setObjectName(QStringLiteral("lblDaysLeft"));
    lblDaysLeft->setStyleSheet(QStringLiteral("color: red;"));
    lblDaysLeft->setWordWrap(true);
    auto *changeLogTitle = new QLabel(tr("Changelog:"), this);
    changeLogTitle->setObjectName(QStringLiteral("label_3"));
    changeLogView = new WebView(this);
    changeLogView->setObjectName(QStringLiteral("changeLogView"));
    // The change log is the release service's HTML: shown, never run.
    changeLogView->setJavaScriptEnabled(false);
    lblDownload = new QLabel(tr("Downloading:"), this);
    lblDownload->setObjectName(QStringLiteral("lblDownload"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    cboOption = new QComboBox(this);
    cboOption->setObjectName(QStringLiteral("cboOption"));
    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(widgetTop);
    layout->addWidget(lblDaysLeft);
    layout->addWidget(changeLogTitle);
    layout->addWidget(changeLogView, 1);
    layout->addWidget(lblDownload);
    layout->addWidget(progressBar);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cboOption, 1);
    bottom->addWidget(btnOK);
    layout->addLayout(bottom);

    setWindowTitle(tr("Update %1").arg(displayName()));
    lblVersion->setText(tr("%1 %2 is available.").arg(displayName(), version));
    // Showing the offer clears the earlier reminder and ignore mark; CleanUp() stores the new
    // choice when the dialog closes.
    updater::resetReminders();
    m_changeLogHtml = ChangeLogPage(changeLog, changeLogUrl);
    changeLogView->setHtml(m_changeLogHtml, QUrl());
    // The item data, not the position, carries the meaning: 0 downloads, 1 and 2 are weeks, 3
    // ignores the version. onOK() and CleanUp() rely on these numbers.
    cboOption->addItem(tr("Download & Install"), 0);
    // With a deadline set, downloading stays the only entry, so the update cannot be postponed or
    // ignored; the red line tells how many days are left or that the limit is reached.
    if (updater::isForcedUpdateAvailable()) {
        if (updater::isForcedUpdateLimitReached())
            lblDaysLeft->setText(tr("%1 %2 cannot be used anymore. You must update to version %3. Press OK to "
                                    "continue. For any further information please contact your Administrator.")
                                     .arg(displayName(), QString::fromLatin1(tavelo::kVersion),
                                          updater::getNewVersion()));
        else
            lblDaysLeft->setText(tr("NOTE: You have %1 days to update %2. After this period, you will be forced to "
                                    "use new version.")
                                     .arg(updater::getDaysLeft())
                                     .arg(displayName()));
    } else {
        cboOption->addItem(tr("Remind me again in 1 week"), 1);
        cboOption->addItem(tr("Remind me again in 2 weeks"), 2);
        cboOption->addItem(tr("Ignore this version"), 3);
        lblDaysLeft->hide();
    }
    // Label and bar stay hidden until StartDownload() shows them.
    lblDownload->hide();
    progressBar->hide();
    lblComp->setText(message);
    connect(btnOK, &QPushButton::clicked, this, &UpdateDialog::onOK);
}

UpdateDialog::~UpdateDialog()
{
    // Detaches and stops a request still running, so that its signals cannot reach a dialog being
    // destroyed.
    AbortDownload();
}

// The dialog has no parent and deletes itself through CleanUp(). With modal set, the call returns
// only after closing, and the guard makes the result null if the dialog is already deleted by
// then.
UpdateDialog *UpdateDialog::Offer(const QString &version, const QString &changeLog, const QString &changeLogUrl,
                                  const QString &downloadUrl, int code, const QString &message, bool modal)
{
    auto *dialog = new UpdateDialog(nullptr, version, changeLog, changeLogUrl, downloadUrl, code, message);
    if (modal) {
        QPointer<UpdateDialog> guard(dialog);
        dialog->exec();
        return guard.data();
    }
    dialog->show();
    return dialog;
}

QString UpdateDialog::ChangeLogPage(const QString &changeLog, const QString &changeLogUrl)
{
    // Without a change log the page is empty, even when an address for more details was given.
    if (changeLog.isEmpty())
        return QString();
    QString body = changeLog;
    if (!changeLogUrl.isEmpty()) {
        QString address = changeLogUrl;
        if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            address.prepend(QLatin1String("http://"));
        // Escaping keeps a quote or an ampersand in the address from breaking the href attribute.
        body += QStringLiteral("\r\n<div>For a more detailed Change log please visit: <a href=\"%1\">this "
                               "link</a></div>\r\n")
                    .arg(address.toHtmlEscaped());
    }
    // If the template cannot be opened, page is empty, the replacement finds no placeholder and
    // the result is empty too. The change log goes in unescaped because it is HTML itself.
    QFile file(QStringLiteral(":/web/changelog/template.html"));
    const QString page = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return QString(page).replace(QLatin1String("{{body}}"), body);
}

QString UpdateDialog::DownloadFolder()
{
    return g_AppSettingsFolderPath + QStringLiteral("/tmp");
}

void UpdateDialog::SetQuitFunction(std::function<void()> quit)
{
    // An empty function restores the default, quitting the application. Dialogs already open are
    // affected as well, since they look the function up when they call it.
    quitFunction() = quit ? std::move(quit) : [] { QCoreApplication::quit(); };
}

void UpdateDialog::onOK()
{
    switch (m_stage) {
    // A retry after a network error comes through here too; the hidden combo box still holds entry
    // 0, so the download starts again.
    case Choosing:
        if (cboOption->currentData().toInt() == 0)
            StartDownload();
        else
            close();
        break;
    case Downloading:
        // Aborting before close() matters: AbortDownload() detaches the reply first, so the
        // cancellation does not come back through onNetworkError().
        AbortDownload();
        close();
        break;
    case Downloaded:
        // The desktop opens the package with the program the user has for it.
        OpenFileInDefaultSystemApp(m_filePath);
        quitFunction()();
        break;
    }
}

void UpdateDialog::StartDownload()
{
    // Only a verified HTTPS download with a proper file name is fetched.
    const QUrl url(m_downloadUrl, QUrl::TolerantMode);
    // The part after the last slash: "/files/setup.pkg" gives "setup.pkg", while "/files/" gives
    // an empty name and is refused. onDownloadFinished() derives the file's name from the same
    // address in the same way.
    const QString name = url.fileName();
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty() ||
        name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !g_pNetworkAccessManager) {
        LogGeneral(QStringLiteral("Update download refused: not an HTTPS file address: %1").arg(m_downloadUrl),
                   LogWarning);
        MsgBoxError(tr("The update cannot be downloaded from this address: %1").arg(m_downloadUrl), QMessageBox::Ok,
                    displayName());
        close();
        return;
    }
    cboOption->hide();
    lblDownload->show();
    // A retry runs through here again, so the bar has to go back to 0.
    progressBar->setValue(0);
    progressBar->show();
    m_stage = Downloading;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent",
                         QStringLiteral("%1 v%2").arg(displayName(), QString::fromLatin1(tavelo::kVersion)).toUtf8());
    m_reply = g_pNetworkAccessManager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDialog::onDownloadFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateDialog::onUpdateProgressBar);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &UpdateDialog::onNetworkError);
    btnOK->setText(tr("Cancel"));
}

void UpdateDialog::AbortDownload()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // Cleared and disconnected before abort(), because abort() can emit the error and finished
    // signals at once, and those would re-enter this dialog's slots.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void UpdateDialog::onUpdateProgressBar(qint64 received, qint64 total)
{
    // The total is -1 while the size is unknown; the bar then stays put, and a total of 0 cannot
    // cause a division by zero. 1500000 of 6000000 bytes shows 25.
    if (total > 0)
        progressBar->setValue(int(received * 100 / total));
}

void UpdateDialog::onDownloadFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deletion is deferred to the event loop, so the reply can still be read in the rest of this
    // slot.
    reply->deleteLater();
    if (reply == m_reply)
        m_reply = nullptr;
    // Failures are handled by onNetworkError(); nothing is saved for them here.
    if (reply->error() != QNetworkReply::NoError)
        return;

    // A file of its own in the private folder; an older one of that name goes first.
    const QString folder = DownloadFolder();
    m_filePath = folder + QLatin1Char('/') + QUrl(m_downloadUrl, QUrl::TolerantMode).fileName();
    QFile file(m_filePath);
    bool saved = MakePrivateFolder(folder);
    if (saved) {
        QFile::remove(m_filePath);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // NewOnly refuses an existing file. If the older package could not be removed above, the
        // open fails and the save is reported as failed.
        saved = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (saved) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray body = reply->readAll();
        // Fewer bytes accepted than received counts as a failure.
        saved = file.write(body) == body.size();
        file.close();
    }
    if (!saved) {
        // Removes whatever was written, so that a partial package is not kept under the final
        // name.
        QFile::remove(m_filePath);
        MsgBoxError(QStringLiteral("Failed to save update file on disk."), QMessageBox::Ok, displayName());
        close();
        return;
    }
    lblDownload->hide();
    progressBar->hide();
    // From here on the button opens the package and quits instead of cancelling.
    m_stage = Downloaded;
    btnOK->setText(tr("Restart application and Install"));
    lblComp->setText(tr("Ready to install"));
    raise();
    activateWindow();
}

void UpdateDialog::onNetworkError(QNetworkReply::NetworkError error)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Copied now because the reply is about to be scheduled for deletion and may be gone once the
    // question below is answered.
    const QString text = reply->errorString();
    // A failed reply also emits finished; without the disconnect onDownloadFinished() would run
    // for it as well.
    reply->disconnect(this);
    reply->deleteLater();
    if (reply == m_reply)
        m_reply = nullptr;
    if (error == QNetworkReply::OperationCanceledError) {
        close();
        return;
    }
    // The dialog may be deleted while the question is open, so the guard is checked before any
    // member is used again.
    QPointer<UpdateDialog> self(this);
    const QMessageBox::StandardButton answer = MsgBoxError(tr("Download failed: %1. Retry again?").arg(text),
                                                           QMessageBox::Yes | QMessageBox::No, displayName());
    if (!self)
        return;
    if (answer == QMessageBox::Yes) {
        // Back to Choosing, otherwise onOK() would take the call as a cancel. The short delay lets
        // this slot return to the reply first, and the timer is dropped if the dialog is deleted
        // meanwhile.
        m_stage = Choosing;
        QTimer::singleShot(100, this, &UpdateDialog::onOK);
    } else {
        close();
    }
}

void UpdateDialog::CleanUp()
{
    // One closing can get here twice, since QDialog::closeEvent() may lead to done(). The flag
    // keeps the choice from being stored, and the quit function from being called, a second time.
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    // During and after a download the choice is "Download & Install": no reminder.
    switch (cboOption->currentData().toInt()) {
    // "Remind me again in 2 weeks" has data 2 and stores a time 1209600 seconds ahead; data 3
    // stores no time but sets the ignore mark.
    case 1: updater::setReminder(1, false); break;
    case 2: updater::setReminder(2, false); break;
    case 3: updater::setReminder(0, true); break;
    default: updater::setReminder(0, false); break;
    }
    updater::updateNewVersionNotification();
    // Deferred, because done() and closeEvent() still use the object after this call.
    deleteLater();
    // Once the deadline is reached, closing the dialog in whatever way also quits, including after
    // a cancelled or failed download.
    if (updater::isForcedUpdateLimitReached())
        quitFunction()();
}

void UpdateDialog::done(int result)
{
    // Escape ends here through reject(). The choice is stored before the base class hides the
    // dialog and ends a modal exec().
    CleanUp();
    QDialog::done(result);
}

void UpdateDialog::closeEvent(QCloseEvent *event)
{
    // close() and the window's close button arrive here; the event is accepted, so closing is not
    // refused even during a download, which the destructor then aborts.
    CleanUp();
    event->accept();
    QDialog::closeEvent(event);
}

void UpdateDialog::hideEvent(QHideEvent *event)
{
    // Hiding (a minimised window among others) is not closing: the download
    // and the offer stay.
    QDialog::hideEvent(event);
}

#include "ui/modules/oscdialog.h"

#include "core/base/log.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "ui/common/webview.h"

// Qt
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

OSCDialog *g_pOSCDialog = nullptr;

namespace {

const char kLoadedProperty[] = "webview_loaded";
constexpr int kHttpsPort = 443;

} // namespace

OSCDialog::OSCDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OSCDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new WebView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
    layout->addWidget(m_webView);
    g_pOSCDialog = this;
    setWindowTitle(tr("Online Self Care"));

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        const int w = int(size.width() * 0.75);
        const int h = int(size.height() * 0.75);
        setGeometry((size.width() - w) / 2, (size.height() - h) / 2, w, h);
    }

    m_portal = PortalUrl();

    connect(m_webView, &WebView::loadFinished, this, &OSCDialog::pageLoaded);
    connect(m_webView, &WebView::downloadRequested, this, &OSCDialog::downloadRequested);
    connect(m_webView, &WebView::urlChanged, this, &OSCDialog::urlChanged);

    m_webView->setOSCFlag();
    m_webView->loadUrl(m_portal.toString());
}

OSCDialog::~OSCDialog()
{
    if (g_pOSCDialog == this)
        g_pOSCDialog = nullptr;
}

QUrl OSCDialog::PortalUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(g_pServer ? g_pServer->GetServer() : QString());
    const int port = GetSettingsValue(QStringLiteral("osc_port"), 0).toInt();
    if (port > 0 && port <= 65535)
        url.setPort(port);
    return url;
}

bool OSCDialog::IsPortalPage(const QUrl &url, const QUrl &portal)
{
    return url.isValid() && portal.isValid() && url.scheme() == QLatin1String("https") &&
           !url.host().isEmpty() && url.host().compare(portal.host(), Qt::CaseInsensitive) == 0 &&
           url.port(kHttpsPort) == portal.port(kHttpsPort);
}

QString OSCDialog::LoginScript(const QString &email, const QString &password)
{
    return QStringLiteral("var formElts = document.forms[0].elements;formElts['username'].value = '%1';"
                          "formElts['password'].value = '%2';formElts['sm_int_login'].click();")
        .arg(JSEscapeString(email), JSEscapeString(password));
}

void OSCDialog::urlChanged(const QUrl &url)
{
    Q_UNUSED(url)
}

void OSCDialog::pageLoaded(bool success)
{
    // 1.-3. Only the first real page counts.
    const QUrl url = m_webView->url();
    if (url.toString() == QLatin1String("about:blank") || m_webView->property(kLoadedProperty).isValid())
        return;
    m_webView->setProperty(kLoadedProperty, true);
    if (!success) {
        MsgBoxError(tr("Failed to load Online Self Care web page."));
        return;
    }
    // The account's password goes to the PBX's own portal only, never to
    // a page that a redirect or a link led to.
    if (!IsPortalPage(url, m_portal)) {
        Log(QStringLiteral("Online Self Care: the first page is not on the portal (%1); no automatic log-in.")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery)),
            LogWarning);
        return;
    }
    const QString email = g_pServer ? g_pServer->GetLoginEmail() : QString();
    const QString password = g_pServer ? g_pServer->GetLoginPassword() : QString();
    m_webView->runJavaScript(LoginScript(email, password));
}

void OSCDialog::downloadRequested(WebDownload *download)
{
    if (!download)
        return;
    const QString proposed = QDir(download->Directory()).filePath(download->FileName());
    const QString path = QFileDialog::getSaveFileName(this, tr("Save File"), proposed);
    if (path.isEmpty()) {
        download->Cancel();
        return;
    }
    connect(download, &WebDownload::finished, this, [this, download] { onDownloadFinished(download); });
    const QFileInfo target(path);
    download->SetTarget(target.absolutePath(), target.fileName());
    download->Accept();
}

void OSCDialog::onDownloadFinished(WebDownload *download)
{
    // "finished" also ends an interrupted or cancelled download: only a
    // completed one is reported as such.
    if (download->GetState() == WebDownload::State::Completed) {
        onDownloadCompleted();
        return;
    }
    const QString reason = download->GetState() == WebDownload::State::Interrupted
                               ? download->InterruptReason()
                               : tr("The download was cancelled.");
    Log(QStringLiteral("Online Self Care: download of %1 failed: %2").arg(download->FileName(), reason),
        LogWarning);
    MsgBoxError(tr("Download failed: %1").arg(reason));
}

void OSCDialog::onDownloadCompleted()
{
    MsgBoxInformation(QStringLiteral("Download completed."));
}

void OSCDialog::closeEvent(QCloseEvent *event)
{
    deleteLater();
    QDialog::closeEvent(event);
}

void OSCDialog::hideEvent(QHideEvent *event)
{
    deleteLater();
    QDialog::hideEvent(event);
}

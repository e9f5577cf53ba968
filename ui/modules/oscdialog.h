#pragma once

// Qt
#include <QDialog>
#include <QUrl>

class WebView;
class WebDownload;

/// "Online Self Care": the PBX's self-care web portal inside the client. It
/// loads the portal from the PBX host over HTTPS and, once its first page has
/// loaded, fills the page's log-in form with the account's e-mail address and
/// password and submits it, but only when that page is the portal's own
/// (https, the PBX host and the portal's port). Files the portal offers are
/// saved where the user says. The window deletes itself when it is closed or
/// hidden.
class OSCDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit OSCDialog(QWidget *parent = nullptr);
    ~OSCDialog() override;

    /// The portal's address: "https://" and the PBX host, with the port of the
    /// setting "osc_port" when it names one (tests).
    static QUrl PortalUrl();
    /// Whether an address belongs to the portal (scheme, host and port).
    static bool IsPortalPage(const QUrl &url, const QUrl &portal);
    /// The log-in script with both values escaped for its quoted literals.
    static QString LoginScript(const QString &email, const QString &password);

    WebView *webView() const { return m_webView; }

public slots:
    void urlChanged(const QUrl &url);
    /// The automatic log-in, on the first load of a page other than "about:blank".
    void pageLoaded(bool success);
    void downloadRequested(WebDownload *download);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    /// A download has ended: completed, interrupted or cancelled.
    void onDownloadFinished(WebDownload *download);
    void onDownloadCompleted();

    WebView *m_webView = nullptr;
    QUrl m_portal;
};

/// The self-care window while it exists, else null.
extern OSCDialog *g_pOSCDialog;

#pragma once

class QString;
class QUrl;
class WebDownload;

/// What a page's engine (WebViewEngine) tells its host: the web module calls
/// these on the GUI thread, and the host (WebView) passes them on as its
/// signals.
class WebViewClient
{
public:
    virtual void PageLoadFinished(bool ok) = 0;
    virtual void PageUrlChanged(const QUrl &url) = 0;
    virtual void PagePdfPrinted(const QString &path, bool ok) = 0;
    /// A download the page asked for; it is cancelled unless it is accepted
    /// while this runs.
    virtual void PageDownloadRequested(WebDownload *download) = 0;

protected:
    ~WebViewClient() = default;
};

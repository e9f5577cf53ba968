#pragma once

#include "ui/common/webdownload.h"
#include "ui/common/webmodulefactory.h"
#include "ui/common/webviewclient.h"

// Qt
#include <QPointer>
#include <QUrl>
#include <QWidget>

// std
#include <functional>

class QLabel;
class QPageLayout;
class QPrinter;
class QVariant;
class WebViewEngine;

/// The place of a web page in a window. The page's engine comes from the web
/// module (WebModule), which is loaded when the first page needs it: the host
/// makes its engine when it is first shown or when an operation needs the
/// page (a script, printing, CreateEngine()). What is asked before that (the
/// page to load, the objects for its channel, the page's settings) is kept
/// and done when the engine is made. The engine's view is the host's only
/// child; when the module cannot be loaded a short message takes its place
/// and the loads asked for finish unsuccessfully.
class WebView : public QWidget, private WebViewClient
{
    Q_OBJECT

public:
    using Kind = WebModuleFactory::Kind;

    /// profile: the engine's profile object for the page (null: the default one).
    explicit WebView(QWidget *parent = nullptr, Kind kind = Kind::Program, QObject *profile = nullptr);
    ~WebView() override;

    /// Registers the object on the page's channel under the name, then loads the address.
    void LoadWithObject(const QString &address, const QString &name, QObject *object);
    /// Loads the address (parsed tolerantly).
    void loadUrl(const QString &address);
    void load(const QUrl &url);
    void setUrl(const QUrl &url) { load(url); }
    void setHtml(const QString &html, const QUrl &baseUrl = QUrl());
    /// The page's address (before the engine is made: the one asked for).
    QUrl url() const;
    QString title() const;

    void runJavaScript(const QString &script);
    void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &callback);
    bool hasSelection() const;
    QString selectedText() const;

    /// Portal mode: every navigation stays in the view and no context menu shows.
    void setOSCFlag();
    void setJavaScriptEnabled(bool enabled);
    /// Hides the page's Back and Reload actions.
    void hideNavigationActions();

    void printToPdf(const QString &path, const QPageLayout &layout);
    /// Prints the page; done gets whether it printed.
    void print(QPrinter *printer, const std::function<void(bool)> &done);

    /// Makes the engine now (a page that is to load while its host is not
    /// shown); false when the module cannot be loaded.
    bool CreateEngine();
    /// The engine's view widget, made if need be (null when the module cannot
    /// be loaded). Tests reach the engine's own objects through it.
    QWidget *EngineWidget();
    /// Whether the engine is made.
    bool HasEngine() const { return m_engine != nullptr; }
    /// The message shown in place of the page when the module cannot be
    /// loaded (null otherwise).
    QLabel *FailureLabel() const { return m_failure; }

    /// Installs the filter on the host and on every widget of its page,
    /// the ones made later included (the engine's view and the widget that
    /// takes the page's keys, mouse and drops).
    void InstallPageEventFilter(QObject *filter);
    /// Whether the object is the host or a widget of its page.
    bool IsPagePart(const QObject *object) const;

    /// True for the schemes the desktop may open from a page: http and https.
    static bool IsExternalScheme(const QUrl &url);

signals:
    void loadFinished(bool ok);
    void urlChanged(const QUrl &url);
    void pdfPrintingFinished(const QString &path, bool ok);
    /// A download the page asks for; it is cancelled unless accepted in the slot.
    void downloadRequested(WebDownload *download);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PageLoadFinished(bool ok) override { emit loadFinished(ok); }
    void PageUrlChanged(const QUrl &url) override { emit urlChanged(url); }
    void PagePdfPrinted(const QString &path, bool ok) override { emit pdfPrintingFinished(path, ok); }
    void PageDownloadRequested(WebDownload *download) override { emit downloadRequested(download); }

    /// The engine, made if need be; null when the module cannot be loaded.
    WebViewEngine *Engine();
    /// Shows the reason in place of the page; the loads asked for fail.
    void ShowFailure(const QString &reason);
    void WatchWidget(QWidget *widget);

    enum class PendingLoad { None, Url, Html };

    Kind m_kind;
    QPointer<QObject> m_profile;
    WebViewEngine *m_engine = nullptr;
    QLabel *m_failure = nullptr;
    bool m_failed = false;
    // Kept until the engine is made.
    PendingLoad m_pending = PendingLoad::None;
    QUrl m_pendingUrl;
    QString m_pendingHtml;
    QList<QPair<QString, QPointer<QObject>>> m_pendingObjects;
    bool m_portal = false;
    bool m_javaScript = true;
    bool m_hideNavigation = false;
    QList<QPointer<QObject>> m_filters;
};

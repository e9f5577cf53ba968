/*
 * Joins a web view and the host's engine interface in one object by inheriting from both. Calls
 * from the host go down to the view's current page; load, address, PDF and download signals go
 * back up to the client, wired once in the constructor. The few differences between the program's
 * view and a plain one are settled at compile time.
 */
#pragma once

#include "ui/common/qtavelowebview.h"
#include "ui/common/webenginedownload.h"
#include "ui/common/webviewclient.h"
#include "ui/common/webviewengine.h"

// Qt
#include <QAction>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QVariant>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

// std
#include <type_traits>
#include <utility>

/// A web engine view (the program's QTaveloWebView or the engine's plain
/// QWebEngineView) as the host (WebView) drives it: the view, with the
/// operations of WebViewEngine, telling the host's client of its page's
/// events.
template <class View>
class WebEngineAdapter final : public View, public WebViewEngine
{
    // Picks the branches below at compile time; the discarded one isn't instantiated, so a plain
    // view needs no channel() or setOSCFlag().
    static constexpr bool kProgramPage = std::is_same<View, QTaveloWebView>::value;

public:
    /// args: the view's own constructor's.
    template <class... Args>
    explicit WebEngineAdapter(WebViewClient *client, Args &&...args)
        : View(std::forward<Args>(args)...)
        , m_client(client)
    {
        // The View base is complete by now, so its page exists and can be connected.
        Connect();
    }

    QWidget *Widget() override { return this; }

    void RegisterObject(const QString &name, QObject *object) override
    {
        if constexpr (kProgramPage) {
            this->channel()->registerObject(name, object);
        } else {
            // A plain view starts without a channel. It is made once and reused, since a second
            // one would drop the objects registered before. The page doesn't own its channel,
            // hence the parent.
            if (!this->page()->webChannel())
                this->page()->setWebChannel(new QWebChannel(this->page()));
            this->page()->webChannel()->registerObject(name, object);
        }
    }
    void Load(const QUrl &url) override { this->page()->load(url); }
    void SetHtml(const QString &html, const QUrl &baseUrl) override { this->page()->setHtml(html, baseUrl); }
    QUrl Url() const override { return this->page()->url(); }
    QString Title() const override { return this->page()->title(); }

    void RunJavaScript(const QString &script, const std::function<void(const QVariant &)> &callback) override
    {
        // The result arrives later, through the callback. An empty std::function must not be
        // called, so a script without one runs with no result asked for.
        if (callback)
            this->page()->runJavaScript(script, [callback](const QVariant &result) { callback(result); });
        else
            this->page()->runJavaScript(script);
    }
    bool HasSelection() const override { return this->page()->hasSelection(); }
    QString SelectedText() const override { return this->page()->selectedText(); }

    void SetPortalMode() override
    {
        // A plain view has no portal mode, and the call does nothing there.
        if constexpr (kProgramPage)
            this->setOSCFlag();
    }
    void SetJavaScriptEnabled(bool enabled) override
    {
        this->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }
    void HideNavigationActions() override
    {
        // These actions belong to the page, so hiding them takes them out of the menus that show
        // them.
        this->page()->action(QWebEnginePage::Back)->setVisible(false);
        this->page()->action(QWebEnginePage::Reload)->setVisible(false);
    }

    // Returns at once; the outcome reaches the client as PagePdfPrinted().
    void PrintToPdf(const QString &path, const QPageLayout &layout) override { this->page()->printToPdf(path, layout); }
    void Print(QPrinter *printer, const std::function<void(bool)> &done) override
    {
        // Printing is asynchronous: the printer has to stay alive until done is called.
        this->page()->print(printer, [done](bool ok) {
            if (done)
                done(ok);
        });
    }

private:
    void Connect()
    {
        // Connections made with this page stay with it; a page set on the view later would not be
        // followed.
        QWebEnginePage *page = this->page();
        QObject::connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) { m_client->PageLoadFinished(ok); });
        QObject::connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl &url) { m_client->PageUrlChanged(url); });
        QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, this,
                         [this](const QString &path, bool ok) { m_client->PagePdfPrinted(path, ok); });
        // Only the downloads this page asks for.
        QObject::connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
                         [this](QWebEngineDownloadItem *item) {
                             // The profile is shared by its pages and signals the downloads of all
                             // of them. Without this test, every adapter on the profile would
                             // report the same download.
                             if (!item || item->page() != this->page())
                                 return;
                             // The wrapper becomes a child of the item and is deleted with it, so
                             // the client must not keep it longer.
                             m_client->PageDownloadRequested(new WebEngineDownload(item));
                         });
    }

    WebViewClient *m_client;
};

/*
 * Stands in a window for a web page whose engine may not exist yet. Requests made early are stored
 * in the pending members and flags; Engine() makes the engine on the first show or on the first
 * script, print or widget request, then replays them in a fixed order: settings, channel objects,
 * load. From then on calls go straight to the engine, and its events come back as this widget's
 * signals. If the module cannot be loaded, ShowFailure() puts a message in the layout, and later
 * requests are answered with failure from the event loop, never inside the call.
 */
#include "ui/common/webview.h"

#include "ui/common/webenginegraphics.h"
#include "ui/common/webmodule.h"
#include "ui/common/webviewengine.h"

// Qt
#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

WebView::WebView(QWidget *parent, Kind kind, QObject *profile)
    : QWidget(parent)
    , m_kind(kind)
    , m_profile(profile)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As the engine's view: a drop reaches the page unless the window says otherwise.
    setAcceptDrops(true);
}

WebView::~WebView()
{
    // The engine's view (a child) goes before the members its events reach.
    if (m_engine) {
        QWidget *widget = m_engine->Widget();
        // Cleared before the delete, so that eventFilter() and IsPagePart(), if reached while the
        // widget is being destroyed, find no engine and do not touch it.
        m_engine = nullptr;
        delete widget;
    }
}

bool WebView::IsExternalScheme(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void WebView::LoadWithObject(const QString &address, const QString &name, QObject *object)
{
    // Registered first, so the object is there when the page's script starts.
    if (m_engine)
        m_engine->RegisterObject(name, object);
    else
        m_pendingObjects.append({name, object});
    loadUrl(address);
}

void WebView::loadUrl(const QString &address)
{
    load(QUrl(address, QUrl::TolerantMode));
}

void WebView::load(const QUrl &url)
{
    if (m_engine) {
        m_engine->Load(url);
        return;
    }
    // One request is kept, and the latest wins: load(A), setHtml(B), load(C) before the engine
    // exists leaves only C to be loaded.
    m_pending = PendingLoad::Url;
    m_pendingUrl = url;
    m_pendingHtml.clear();
    // Queued, so the signal comes after this call has returned, as a real load's result would;
    // with this as the context it is dropped if the view is deleted first.
    if (m_failed)
        QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
}

void WebView::setHtml(const QString &html, const QUrl &baseUrl)
{
    if (m_engine) {
        m_engine->SetHtml(html, baseUrl);
        return;
    }
    m_pending = PendingLoad::Html;
    // The base address shares the member with load(), so url() reports it until the engine is
    // made.
    m_pendingUrl = baseUrl;
    m_pendingHtml = html;
    if (m_failed)
        QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
}

QUrl WebView::url() const
{
    return m_engine ? m_engine->Url() : m_pendingUrl;
}

QString WebView::title() const
{
    return m_engine ? m_engine->Title() : QString();
}

void WebView::runJavaScript(const QString &script)
{
    runJavaScript(script, {});
}

void WebView::runJavaScript(const QString &script, const std::function<void(const QVariant &)> &callback)
{
    // Making the engine here also starts the kept load, but nothing waits for that load: a script
    // that needs the finished page has to be run after loadFinished.
    if (WebViewEngine *engine = Engine()) {
        engine->RunJavaScript(script, callback);
        return;
    }
    // No page: the caller hears of no result, as from a page that has none.
    if (callback)
        QTimer::singleShot(0, this, [callback] { callback(QVariant()); });
}

bool WebView::hasSelection() const
{
    return m_engine && m_engine->HasSelection();
}

QString WebView::selectedText() const
{
    return m_engine ? m_engine->SelectedText() : QString();
}

void WebView::setOSCFlag()
{
    // The flag is kept even when an engine exists; Engine() reads it to bring a page made later
    // into the same mode.
    m_portal = true;
    if (m_engine)
        m_engine->SetPortalMode();
}

void WebView::setJavaScriptEnabled(bool enabled)
{
    m_javaScript = enabled;
    if (m_engine)
        m_engine->SetJavaScriptEnabled(enabled);
}

void WebView::hideNavigationActions()
{
    m_hideNavigation = true;
    if (m_engine)
        m_engine->HideNavigationActions();
}

void WebView::printToPdf(const QString &path, const QPageLayout &layout)
{
    if (WebViewEngine *engine = Engine()) {
        engine->PrintToPdf(path, layout);
        return;
    }
    QTimer::singleShot(0, this, [this, path] { emit pdfPrintingFinished(path, false); });
}

void WebView::print(QPrinter *printer, const std::function<void(bool)> &done)
{
    if (WebViewEngine *engine = Engine()) {
        engine->Print(printer, done);
        return;
    }
    if (done)
        QTimer::singleShot(0, this, [done] { done(false); });
}

bool WebView::CreateEngine()
{
    return Engine() != nullptr;
}

QWidget *WebView::EngineWidget()
{
    WebViewEngine *engine = Engine();
    return engine ? engine->Widget() : nullptr;
}

void WebView::InstallPageEventFilter(QObject *filter)
{
    if (!filter)
        return;
    // Remembered for widgets the page makes later. The list holds guarded pointers, so a filter
    // deleted in the meantime reads as null and is skipped.
    m_filters.append(filter);
    installEventFilter(filter);
    if (m_engine) {
        QWidget *widget = m_engine->Widget();
        widget->installEventFilter(filter);
        for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->installEventFilter(filter);
    }
}

bool WebView::IsPagePart(const QObject *object) const
{
    if (!object)
        return false;
    if (object == this)
        return true;
    if (!m_engine)
        return false;
    const QWidget *widget = m_engine->Widget();
    // Only the view and its direct children count, the same depth the filters are installed to; a
    // deeper descendant gives false.
    return object == widget || object->parent() == widget;
}

void WebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Made right after the show, not inside it: making the graphics may make
    // the window's native window again.
    if (!m_engine && !m_failed)
        QTimer::singleShot(0, this, [this] { Engine(); });
}

bool WebView::eventFilter(QObject *watched, QEvent *event)
{
    // The engine makes the widget that takes the page's input (again on
    // some navigations): the filters watch it too.
    if (m_engine && watched == m_engine->Widget() && event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
            for (const QPointer<QObject> &filter : qAsConst(m_filters)) {
                if (filter)
                    child->installEventFilter(filter);
            }
        }
    }
    // The event is only observed here: the base class lets it through to the engine's view.
    return QWidget::eventFilter(watched, event);
}

WebViewEngine *WebView::Engine()
{
    // After a failure m_engine is still null, so this also answers null without loading again or
    // adding a second message.
    if (m_engine || m_failed)
        return m_engine;
    QString reason;
    WebModuleFactory *factory = WebModule::instance().Factory(&reason);
    if (!factory) {
        ShowFailure(reason);
        return nullptr;
    }
    // The engine's graphics exist before its first view and page.
    WebEngineGraphics::Ensure(this);
    // The host is both the parent of the new view and the client that hears its events.
    m_engine = factory->CreateView(this, m_kind, m_profile, this);
    QWidget *widget = m_engine->Widget();
    // What was set on the host before holds for the page.
    widget->setAcceptDrops(acceptDrops());
    widget->setContextMenuPolicy(contextMenuPolicy());
    // From here on children added to the view reach eventFilter(); those it already has get the
    // filters in the loop below.
    widget->installEventFilter(this);
    for (const QPointer<QObject> &filter : qAsConst(m_filters)) {
        if (!filter)
            continue;
        widget->installEventFilter(filter);
        for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->installEventFilter(filter);
    }
    // Focus given to the host goes on to the page's view.
    setFocusProxy(widget);
    layout()->addWidget(widget);
    // Qt does not show a child added to a parent that is already visible, and the engine is
    // usually made just after the host's show.
    if (isVisible())
        widget->show();

    // Settings and channel objects come before the load, so the first page already runs under
    // them. Only the changed settings are passed on; scripts, for instance, are on unless
    // disabled.
    if (m_portal)
        m_engine->SetPortalMode();
    if (!m_javaScript)
        m_engine->SetJavaScriptEnabled(false);
    if (m_hideNavigation)
        m_engine->HideNavigationActions();
    for (const auto &entry : qAsConst(m_pendingObjects)) {
        // An object deleted while it waited has become null and is left out.
        if (entry.second)
            m_engine->RegisterObject(entry.first, entry.second);
    }
    m_pendingObjects.clear();
    // Taken out and reset before the load starts, so the kept request is carried out once.
    const PendingLoad pending = m_pending;
    m_pending = PendingLoad::None;
    if (pending == PendingLoad::Url)
        m_engine->Load(m_pendingUrl);
    else if (pending == PendingLoad::Html)
        m_engine->SetHtml(m_pendingHtml, m_pendingUrl);
    m_pendingHtml.clear();
    return m_engine;
}

void WebView::ShowFailure(const QString &reason)
{
    // Set for the life of the view: no later show or script tries the module again, and load() and
    // setHtml() report failure themselves from now on.
    m_failed = true;
    m_failure = new QLabel(tr("The page cannot be shown: %1").arg(reason), this);
    m_failure->setObjectName(QStringLiteral("webViewFailure"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout()->addWidget(m_failure);
    if (isVisible())
        m_failure->show();
    // A load asked for before ends here.
    if (m_pending != PendingLoad::None)
        QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
    // The queued signal above already answers the kept request. Two loads asked for before the
    // failure give one loadFinished(false), as only the last was kept.
    m_pending = PendingLoad::None;
    m_pendingObjects.clear();
}

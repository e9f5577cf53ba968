#pragma once

// The engine's own objects behind a page host (WebView), for the tests that
// link the web module and read or drive a page directly.

#include "ui/common/qtavelowebview.h"
#include "ui/common/webview.h"

// Qt
#include <QWebEnginePage>
#include <QWebEngineView>

namespace webtest {

/// The host's engine view (made if need be); null when it has none.
inline QWebEngineView *EngineView(WebView *host)
{
    return host ? qobject_cast<QWebEngineView *>(host->EngineWidget()) : nullptr;
}

/// The program's view behind the host (null for a plain page).
inline QTaveloWebView *ProgramView(WebView *host)
{
    return qobject_cast<QTaveloWebView *>(EngineView(host));
}

/// The host's page (made if need be).
inline QWebEnginePage *Page(WebView *host)
{
    QWebEngineView *view = EngineView(host);
    return view ? view->page() : nullptr;
}

} // namespace webtest

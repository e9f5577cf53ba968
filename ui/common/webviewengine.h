#pragma once

// std
#include <functional>

class QObject;
class QPageLayout;
class QPrinter;
class QString;
class QUrl;
class QVariant;
class QWidget;

/// A page's engine as the web module makes it for a host (WebView): the
/// module's own view widget, which the host holds as its only child, and the
/// few operations the windows need. Declared here, implemented by the web
/// module (libtavelo_web), so that the windows include no web engine header.
class WebViewEngine
{
public:
    virtual ~WebViewEngine() = default;

    /// The engine's view widget (the host's child).
    virtual QWidget *Widget() = 0;

    /// Registers an object on the page's web channel under the name (before
    /// the page that uses it is loaded).
    virtual void RegisterObject(const QString &name, QObject *object) = 0;
    virtual void Load(const QUrl &url) = 0;
    virtual void SetHtml(const QString &html, const QUrl &baseUrl) = 0;
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;

    /// Runs the script in the page; the callback (when set) gets its result.
    virtual void RunJavaScript(const QString &script, const std::function<void(const QVariant &)> &callback) = 0;
    virtual bool HasSelection() const = 0;
    virtual QString SelectedText() const = 0;

    /// Portal mode: every navigation stays in the view and no context menu shows.
    virtual void SetPortalMode() = 0;
    virtual void SetJavaScriptEnabled(bool enabled) = 0;
    /// Hides the page's Back and Reload actions.
    virtual void HideNavigationActions() = 0;

    /// Prints the page to a PDF file; the host's client hears when it is written.
    virtual void PrintToPdf(const QString &path, const QPageLayout &layout) = 0;
    /// Prints the page; done gets whether it printed.
    virtual void Print(QPrinter *printer, const std::function<void(bool)> &done) = 0;
};

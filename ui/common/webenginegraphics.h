#pragma once

class QWidget;

/// The graphics the web engine's pages and the Qt Quick scenes draw with,
/// made when the first of them is, not at start-up.
///
/// Linked with the web engine, Qt makes the engine's shared OpenGL context
/// inside the application object's constructor, and on X11 every window is
/// made with an OpenGL visual; either loads the GL driver (several tens of
/// MiB resident and a large part of the start-up) before any page is shown.
/// Defer(), before the application object, leaves the engine a share context
/// it does not make again and has windows made for plain raster drawing;
/// Ensure(), called before any page, profile or Qt Quick view is built, makes
/// the context, has the windows made from then on OpenGL-capable again, and
/// remakes the native window of the one that is to show the page if it was
/// made for raster drawing before; the window itself sees no hide and no show
/// of that (it stays open as far as it knows). Without Defer() (most tests, the
/// benchmarks' bare programs) Qt does all of it at start-up as usual and
/// Ensure() does nothing.
class WebEngineGraphics final
{
public:
    WebEngineGraphics() = delete;

    /// Before the application object.
    static void Defer();
    /// On the GUI thread, once the application object exists, before a web
    /// engine object or Qt Quick view that host (when given) is to show.
    static void Ensure(QWidget *host = nullptr);
    /// Whether the graphics are deferred and not made yet.
    static bool Pending();
};

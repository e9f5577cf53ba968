#include "ui/common/webenginegraphics.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>
#include <QThread>
#include <QWidget>
#include <QWindow>

// Exported by Qt GUI (qopenglcontext_p.h): the context that the contexts made
// with Qt::AA_ShareOpenGLContexts, and every web engine page, share with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace {

QOpenGLContext *g_deferred = nullptr;
bool g_made = false;

void DropDeferredContext()
{
    if (qt_gl_global_share_context() == g_deferred)
        qt_gl_set_global_share_context(nullptr);
    delete g_deferred;
    g_deferred = nullptr;
    g_made = false;
}

bool OnGuiThread()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

/// Keeps the hide and the show that making a window's native window again
/// causes from the window's own handlers: to the window it stays open
/// throughout (a window that ends itself when it is hidden, as the self-care
/// and camera windows do, stays).
class RemakeUnseen final : public QObject
{
public:
    explicit RemakeUnseen(QWidget *top)
        : m_top(top)
    {
        top->installEventFilter(this);
    }
    ~RemakeUnseen() override
    {
        if (m_top)
            m_top->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return watched == m_top && (event->type() == QEvent::Hide || event->type() == QEvent::Show);
    }

private:
    QPointer<QWidget> m_top;
};

/// A window made for raster drawing cannot show a page or a scene: its native
/// window is made again, OpenGL-capable, in the same place and state. A window
/// holding native child windows (the SIP stack's video) is left as it is.
void MakeOpenGLCapable(QWidget *top)
{
    QWindow *window = top->windowHandle();
    if (!window || window->surfaceType() != QSurface::RasterSurface)
        return;
    const QList<QWidget *> children = top->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        if (child->internalWinId())
            return;
    }
    const bool visible = top->isVisible();
    const bool active = top->isActiveWindow();
    const QRect geometry = top->geometry();
    const RemakeUnseen unseen(top);
    window->destroy();
    window->setSurfaceType(QSurface::RasterGLSurface);
    if (!visible)
        return; // made when it is next shown
    top->setGeometry(geometry);
    top->show();
    if (active)
        top->activateWindow();
}

} // namespace

void WebEngineGraphics::Defer()
{
    if (g_deferred || QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    // A context object that is not created yet: the engine's start-up routine
    // in the application object's constructor finds a share context and
    // leaves it to us. It is deleted with the application object, as the
    // engine's own would be.
    g_deferred = new QOpenGLContext;
    qt_gl_set_global_share_context(g_deferred);
    qAddPostRoutine(DropDeferredContext);
    // The windows made until then need no OpenGL visual.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // The web engine, loaded with the first page once the application runs,
    // expects the contexts to be shared from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void WebEngineGraphics::Ensure(QWidget *host)
{
    if (!g_deferred || !OnGuiThread())
        return;
    if (!g_made) {
        g_made = true;
        // What the engine's own routine does at start-up: the default format,
        // the primary screen (the object was made before there were screens).
        g_deferred->setFormat(QSurfaceFormat::defaultFormat());
        g_deferred->setScreen(QGuiApplication::primaryScreen());
        g_deferred->create();
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    }
    if (host)
        MakeOpenGLCapable(host->window());
}

bool WebEngineGraphics::Pending()
{
    return g_deferred && !g_made;
}

/*
 * Keeps a native X11 window lying over a Qt widget. Attach makes that window a child of the
 * widget's top-level window, SetSize lays it over the widget and ShowSDL maps it; Qt's resize and
 * move events lead back to SetSize, and Detach undoes the placement. The requests go out over one
 * lazily opened connection, and failures are logged but not passed on to the caller. SetSize,
 * ShowSDL and Detach first ask OwnsWindow, so Attach has to record the call id before it calls
 * them.
 */
#include "ui/calls/qsdlwidget.h"

#include "core/base/diagnosticlog.h"
#include "core/sip/softphone.h"
#include "core/sip/videowindowownership.h"

// Qt
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>

// X11
#include <xcb/xcb.h>

// std
#include <algorithm>

namespace {

/// One connection of our own to the X server, opened on first use (the
/// display Qt uses, from DISPLAY). Each request is checked, so a window the
/// stack destroyed meanwhile gives an error reply instead of ending the process.
xcb_connection_t *Connection()
{
    // The first call settles the outcome for the whole process: a failed attempt is not repeated,
    // and on other platforms every later call gives null, which callers take as a reason to skip
    // their X requests.
    static xcb_connection_t *connection = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for, and
        // the failed object still needs xcb_disconnect.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            LogGeneral(QStringLiteral("Video window host: no connection to the X server"), LogWarning);
        }
    }
    return connection;
}

bool Check(xcb_connection_t *connection, xcb_void_cookie_t cookie, const char *what)
{
    // Waits for the server's answer to this one request, so each checked request costs a round
    // trip, and the next one is sent only after this one was processed.
    xcb_generic_error_t *error = xcb_request_check(connection, cookie);
    if (!error)
        return true;
    LogGeneral(QStringLiteral("Video window host: %1 failed (X error %2)")
                   .arg(QLatin1String(what))
                   .arg(error->error_code),
               LogWarning);
    // xcb allocates the error with malloc and leaves it to the caller to release.
    free(error);
    return false;
}

xcb_window_t RootWindow(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Takes the first screen; rem is the number of screens left, so 0 means there is none to read.
    return it.rem ? it.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

} // namespace

QSDLWidget::QSDLWidget(QWidget *parent, const VideoWindowOwnership *ownership)
    : QWidget(parent)
    , m_ownership(ownership)
{
}

QSDLWidget::~QSDLWidget() = default;

const VideoWindowOwnership *QSDLWidget::Ownership() const
{
    // Looked up on each call, so a softphone created or replaced after this widget is still the
    // one asked.
    return m_ownership ? m_ownership : gSoftphone;
}

bool QSDLWidget::OwnsWindow() const
{
    // The preview belongs to no call, so there is nothing to ask about. For a call, a missing
    // ownership object counts as "no" and the window is left alone.
    if (m_callId == -1)
        return true;
    const VideoWindowOwnership *ownership = Ownership();
    return ownership && ownership->IsCallVideoWindow(m_callId, m_handle.window);
}

bool QSDLWidget::IsVideoActive() const
{
    return m_handle.window != 0;
}

void QSDLWidget::Attach(const VideoWindowHandle &handle, int callId)
{
    m_handle = handle;
    if (m_handle.window == 0)
        return;
    m_callId = callId;

    if (xcb_connection_t *connection = Connection()) {
        const QRect area(mapTo(window(), QPoint(0, 0)), size());
        const qreal ratio = devicePixelRatioF();
        // winId() makes Qt create the top-level window's native window if it has none yet; the X
        // request needs its id as the new parent.
        const auto top = static_cast<xcb_window_t>(window()->winId());
        Check(connection,
              xcb_reparent_window_checked(connection, static_cast<xcb_window_t>(m_handle.window), top,
                                          static_cast<int16_t>(area.x() * ratio),
                                          static_cast<int16_t>(area.y() * ratio)),
              "reparent");
    }
    SetSize();
    ShowSDL(true);
}

void QSDLWidget::Detach(bool detach)
{
    if (!detach)
        return;
    if (m_handle.window != 0 && OwnsWindow()) {
        if (xcb_connection_t *connection = Connection()) {
            // As a child of the root the window outlives the dialog; X destroys child windows
            // together with their parent.
            Check(connection,
                  xcb_reparent_window_checked(connection, static_cast<xcb_window_t>(m_handle.window),
                                              RootWindow(connection), 0, 0),
                  "reparent to the root window");
        }
        // Has to run before the handle is cleared below, because ShowSDL takes the window from it.
        ShowSDL(false);
    }
    m_handle = VideoWindowHandle();
}

void QSDLWidget::ShowSDL(bool show)
{
    if (m_handle.window == 0 || !OwnsWindow())
        return;
    xcb_connection_t *connection = Connection();
    if (!connection)
        return;
    const auto native = static_cast<xcb_window_t>(m_handle.window);
    if (show) {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        Check(connection, xcb_map_window_checked(connection, native), "map");
        Check(connection,
              xcb_configure_window_checked(connection, native, XCB_CONFIG_WINDOW_STACK_MODE, above),
              "raise");
    } else {
        Check(connection, xcb_unmap_window_checked(connection, native), "unmap");
    }
}

void QSDLWidget::SetSize()
{
    if (m_handle.window == 0 || !OwnsWindow())
        return;
    xcb_connection_t *connection = Connection();
    if (!connection)
        return;
    // The native window is a child of the top-level window: its frame is
    // the widget's rectangle in the top-level window's device pixels.
    const qreal ratio = devicePixelRatioF();
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    // With a ratio of 1.5, a widget of 320x240 at (10, 40) gives the frame 15, 60, 480, 360. A
    // negative origin keeps its bit pattern in the unsigned array, which X reads as signed. Width
    // and height stay at 1 or more because X rejects a size of 0.
    const uint32_t frame[] = {
        static_cast<uint32_t>(static_cast<int32_t>(origin.x() * ratio)),
        static_cast<uint32_t>(static_cast<int32_t>(origin.y() * ratio)),
        static_cast<uint32_t>(std::max(1, static_cast<int>(width() * ratio))),
        static_cast<uint32_t>(std::max(1, static_cast<int>(height() * ratio))),
    };
    Check(connection,
          xcb_configure_window_checked(connection, static_cast<xcb_window_t>(m_handle.window),
                                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                           | XCB_CONFIG_WINDOW_HEIGHT,
                                       frame),
          "move");
}

void QSDLWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    SetSize();
}

void QSDLWidget::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Called when the widget moves within its parent. Moving the whole top-level window needs no
    // request, since X moves child windows along with it.
    SetSize();
}

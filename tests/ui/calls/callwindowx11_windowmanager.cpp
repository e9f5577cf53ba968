/*
 * Reads from the X server what its window manager has recorded in window properties. Each public
 * query opens a connection of its own, looks up the property by name and closes the connection on
 * return. A failed read gives an empty list, which the queries report as false or -1.
 */
#include "tests/ui/calls/callwindowx11_windowmanager.h"

// Qt
#include <QWidget>

// X
#include <xcb/xcb.h>

// std
#include <cstdlib>
#include <memory>

namespace callwindowtest {

namespace {

struct Connection final {
    // xcb_connect returns an object even when it fails, so ok() has to check for an error before
    // use.
    Connection() : c(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_connection_t *c;
};

// Takes the first screen only, or no window if there is none.
xcb_window_t Root(xcb_connection_t *c)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    // The caller owns xcb replies and must release them with free().
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

/// A property's 32-bit values (windows or atoms), at most 4096 of them.
QVector<quint32> Values(xcb_connection_t *c, xcb_window_t window, const char *property, xcb_atom_t type)
{
    QVector<quint32> values;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, Atom(c, property), type, 0, 4096), nullptr),
        &std::free);
    // A property that is not set comes back with format 0.
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

} // namespace

bool WindowManager::Runs()
{
    Connection connection;
    return connection.ok() &&
           !Values(connection.c, Root(connection.c), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty();
}

int WindowManager::StackPosition(const QWidget *window)
{
    Connection connection;
    if (!connection.ok() || !window)
        return -1;
    const QVector<quint32> stacking =
        Values(connection.c, Root(connection.c), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    // indexOf gives -1 for an unlisted window.
    return stacking.indexOf(quint32(window->winId()));
}

bool WindowManager::HasState(const QWidget *window, const char *state)
{
    Connection connection;
    if (!connection.ok() || !window)
        return false;
    return Values(connection.c, xcb_window_t(window->winId()), "_NET_WM_STATE", XCB_ATOM_ATOM)
        .contains(Atom(connection.c, state));
}

} // namespace callwindowtest

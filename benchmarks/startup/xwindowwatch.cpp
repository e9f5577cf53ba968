/*
 * Asks an X server, over one xcb connection, whether a process has a mapped top-level window
 * showing more than one colour. Open comes first: it stores the root window and the atom that the
 * polls need. A poll lists the root's children afresh and keeps nothing between calls, so a caller
 * can repeat it until it returns true.
 */
#include "benchmarks/startup/xwindowwatch.h"

// X11
#include <xcb/xcb.h>

// std
#include <cstdlib>
#include <cstring>

namespace {

// Frees a malloc'ed xcb reply at the end of its scope, on early returns and continues too; a null
// reply needs no special case.
template<typename Reply>
struct Freed {
    Reply *reply;
    ~Freed() { std::free(reply); }
};

} // namespace

XWindowWatch::~XWindowWatch()
{
    // xcb_connect returns an object even for a failed connection, and that one must be released as
    // well.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XWindowWatch::Open(const QByteArray &display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.constData(), &screenNumber);
    if (!m_connection || xcb_connection_has_error(m_connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // For display ":0.1" screenNumber is 1, so one step is taken; rem reaches 0 when the list runs
    // out.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    m_root = screens.data->root;
    static const char kPid[] = "_NET_WM_PID";
    // The 0 makes the server create the atom if it does not exist yet, so the watch can open
    // before any program has set the property.
    Freed<xcb_intern_atom_reply_t> atom{
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(kPid), kPid), nullptr)};
    if (!atom.reply)
        return false;
    m_pidAtom = atom.reply->atom;
    return true;
}

bool XWindowWatch::HasPaintedWindow(qint64 pid)
{
    if (!m_connection)
        return false;
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr)};
    if (!tree.reply)
        return false;
    const xcb_window_t *windows = xcb_query_tree_children(tree.reply);
    const int count = xcb_query_tree_children_length(tree.reply);
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = windows[i];
        Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr)};
        // A window may vanish after the list was fetched; its replies are then null and it is
        // skipped.
        if (!attributes.reply || attributes.reply->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        Freed<xcb_get_property_reply_t> property{xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        // The length is in bytes: one 32-bit value gives 4, a window without the property 0.
        if (!property.reply || xcb_get_property_value_length(property.reply) != 4)
            continue;
        const quint32 owner = *static_cast<const quint32 *>(xcb_get_property_value(property.reply));
        if (owner == pid && IsPainted(window))
            return true;
    }
    return false;
}

bool XWindowWatch::FocusNothing()
{
    if (!m_connection)
        return false;
    // This request has no reply of its own. The query after it flushes both, and as the server
    // handles them in order, its answer shows the focus after the change.
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    Freed<xcb_get_input_focus_reply_t> focus{
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)};
    return focus.reply && focus.reply->focus == XCB_NONE;
}

bool XWindowWatch::ResetIdleTime()
{
    if (!m_connection)
        return false;
    xcb_force_screen_saver(m_connection, XCB_SCREEN_SAVER_RESET);
    // The answer's content does not matter: its arrival shows that the server has processed the
    // reset before it.
    Freed<xcb_get_input_focus_reply_t> answer{
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)};
    return answer.reply != nullptr;
}

bool XWindowWatch::IsPainted(quint32 window)
{
    Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr)};
    if (!geometry.reply || geometry.reply->width == 0 || geometry.reply->height == 0)
        return false;
    Freed<xcb_get_image_reply_t> image{xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry.reply->width,
                      geometry.reply->height, ~0u),
        nullptr)};
    if (!image.reply)
        return false;
    // 24-bit depth comes as 32 bits a pixel.
    const int length = xcb_get_image_data_length(image.reply);
    const quint32 *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image.reply));
    const int n = length / 4;
    // One pixel that differs from the first is enough. The mask drops the unused top byte, so
    // 0xff202020 and 0x00202020 count as the same colour.
    for (int i = 1; i < n; ++i) {
        if ((pixels[i] & 0xffffff) != (pixels[0] & 0xffffff))
            return true;
    }
    return false;
}

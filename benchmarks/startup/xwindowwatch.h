#pragma once

// Qt
#include <QByteArray>
#include <QtGlobal>

struct xcb_connection_t;

/// Watches an X server from the outside for the first window of a program
/// that it cannot instrument (psi): a top-level window of the process
/// (_NET_WM_PID) that is mapped and holds a drawing, i.e. whose pixels are not
/// all one colour (a window only mapped shows the black root behind it).
class XWindowWatch final
{
public:
    XWindowWatch() = default;
    XWindowWatch(const XWindowWatch &) = delete;
    XWindowWatch &operator=(const XWindowWatch &) = delete;
    ~XWindowWatch();

    /// Connects to the display (":N"); false when it does not answer.
    bool Open(const QByteArray &display);
    /// Whether the process has a window on the screen with something drawn in it.
    bool HasPaintedWindow(qint64 pid);
    /// Gives the keyboard focus to no window, as when the user works in a
    /// program whose window is elsewhere: every window of the server is then
    /// inactive. False when the server does not answer.
    bool FocusNothing();
    /// Resets the server's count of the time since the last input, as the
    /// user's typing and pointing in another program does (the screen
    /// saver's reset); false when the server does not answer.
    bool ResetIdleTime();

private:
    bool IsPainted(quint32 window);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_pidAtom = 0;
};

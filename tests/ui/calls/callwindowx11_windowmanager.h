#pragma once

// Qt
#include <QVector>

class QWidget;

namespace callwindowtest {

/// What the window manager of the test's X server ($DISPLAY) keeps of the
/// client's windows: whether one runs, and its stacking order of the client
/// windows (_NET_CLIENT_LIST_STACKING).
class WindowManager final
{
public:
    /// Whether a window manager manages the screen (_NET_SUPPORTING_WM_CHECK).
    static bool Runs();
    /// The position of the widget's window in the manager's stacking
    /// order, bottom first; -1 while it does not list it.
    static int StackPosition(const QWidget *window);
    /// Whether the window's _NET_WM_STATE holds the state (e.g.
    /// "_NET_WM_STATE_ABOVE", the manager's layer above normal windows).
    static bool HasState(const QWidget *window, const char *state);
};

} // namespace callwindowtest

#pragma once

// Qt
#include <QMetaType>
#include <QtGlobal>

/// A native video window of the SIP stack, as the stack hands it over: the
/// kind of handle and its two words. On X11 `window` is the X window id and
/// `display` the connection it was made on (0: the default display). The
/// window belongs to the stack, which may destroy it when a call's video ends.
struct VideoWindowHandle
{
    enum Type { None = 0, X11 = 1 };

    int type = None;
    quintptr window = 0;
    quintptr display = 0;
};

Q_DECLARE_METATYPE(VideoWindowHandle)
Q_DECLARE_METATYPE(VideoWindowHandle *)

#pragma once

// Qt
#include <QtGlobal>

/// Tells whether a native video window still belongs to a call: the SIP stack
/// destroys a call's window when its video ends and may give a new one to
/// another call, so a window host asks before it touches a call's window.
/// The softphone implements it; tests install fakes.
class VideoWindowOwnership
{
public:
    virtual ~VideoWindowOwnership() = default;

    /// True while `window` is the incoming-video window of call `callId`.
    virtual bool IsCallVideoWindow(int callId, quintptr window) const = 0;
};

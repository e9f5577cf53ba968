#pragma once

struct VideoWindowHandle;

/// Where the softphone shows a call's video: the video window implements it
/// and the start-up installs it on the softphone; tests install fakes.
class VideoPresenter
{
public:
    virtual ~VideoPresenter() = default;

    /// Shows the call's incoming video in `handle`'s native window (show
    /// true), or stops showing the call's video. The handle is valid only
    /// during the call; the window belongs to the SIP stack. Shown again for
    /// the same call, the handle names the window the stack draws the call
    /// into now (a restarted stream may draw into a new one).
    virtual void ShowVideo(int callId, bool show, const VideoWindowHandle *handle) = 0;

    /// Shows the camera preview in `handle`'s native window (show true), or
    /// stops showing it (before the stack drops the window). The handle is
    /// valid only during the call. A window without a preview ignores it.
    virtual void ShowPreview(bool show, const VideoWindowHandle *handle)
    {
        static_cast<void>(show);
        static_cast<void>(handle);
    }
};

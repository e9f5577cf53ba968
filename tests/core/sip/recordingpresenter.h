#pragma once

// A video window for the softphone's video tests: it notes what the
// softphone hands to it. Header-only.

#include "core/sip/videopresenter.h"
#include "core/sip/videowindowhandle.h"

// Qt
#include <QList>

namespace softphonetest {

/// One hand-over: the call (-1 for the preview), shown or not, the native window.
struct Shown
{
    int callId;
    bool show;
    quintptr window;
};

/// Notes what the softphone asks the video window to show.
class RecordingPresenter final : public VideoPresenter
{
public:
    QList<Shown> shown;
    QList<Shown> previews;

    void ShowVideo(int callId, bool show, const VideoWindowHandle *handle) override
    {
        shown.append({callId, show, handle ? handle->window : 0});
    }
    void ShowPreview(bool show, const VideoWindowHandle *handle) override
    {
        previews.append({-1, show, handle ? handle->window : 0});
    }
};

} // namespace softphonetest

/*
 * Shows a call's remote video across the whole window with the camera preview on top in the lower
 * right corner. Each picture is a QSDLWidget that attaches a native window handed in by the caller
 * and detaches it when the video stops, is replaced or the dialog hides. Stopping the remote video
 * hides the window only if the preview is idle.
 */
#include "ui/videodialog.h"

#include "core/sip/videowindowhandle.h"
#include "ui/qsdlwidget.h"

// Qt
#include <QHideEvent>
#include <QResizeEvent>

VideoDialog *g_pVideoDialog = nullptr;

namespace {
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kPreviewDivisor = 4;
constexpr int kPreviewMargin = 8;
} // namespace

VideoDialog::VideoDialog(QWidget *parent, const VideoWindowOwnership *ownership)
    : QDialog(parent)
    , m_remote(new QSDLWidget(this, ownership))
    , m_preview(new QSDLWidget(this, ownership))
{
    g_pVideoDialog = this;
    resize(kDefaultWidth, kDefaultHeight);
    m_remote->setGeometry(rect());
    PlacePreview();
}

VideoDialog::~VideoDialog()
{
    // Detached here, while both child widgets still exist; QObject deletes them only after this
    // body.
    m_remote->Detach(true);
    m_preview->Detach(true);
    if (g_pVideoDialog == this)
        g_pVideoDialog = nullptr;
}

void VideoDialog::ShowVideo(int callId, bool show, const VideoWindowHandle *handle)
{
    if (show && handle && handle->window != 0) {
        // Shown before attaching: the native window needs the top-level window to exist.
        this->show();
        raise();
        // A new handle replaces the current video, even that of another call.
        if (m_remote->IsVideoActive())
            m_remote->Detach(true);
        m_remote->Attach(*handle, callId);
        return;
    }
    // A stop for a call that is not on screen is ignored, so a late one cannot end another call's
    // video.
    if (!show && m_remote->IsVideoActive() && m_remote->CallId() == callId) {
        m_remote->Detach(true);
        if (!m_preview->IsVideoActive())
            hide();
    }
}

// Any running preview is detached first, for a stop as well as a new start. Stopping it leaves the
// window open.
void VideoDialog::ShowPreview(bool show, const VideoWindowHandle *handle)
{
    if (m_preview->IsVideoActive())
        m_preview->Detach(true);
    if (show && handle && handle->window != 0) {
        this->show();
        // The preview belongs to no call, hence -1 as the call id.
        m_preview->Attach(*handle, -1);
    }
}

void VideoDialog::hideEvent(QHideEvent *event)
{
    // Hidden or closed: the stack's windows go back to it.
    m_remote->Detach(true);
    m_preview->Detach(true);
    QDialog::hideEvent(event);
}

void VideoDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_remote->setGeometry(rect());
    PlacePreview();
}

void VideoDialog::PlacePreview()
{
    // A 640 by 480 window gives a 160 by 120 preview at (472, 352), 8 pixels from the right and
    // bottom edges.
    const QSize size(width() / kPreviewDivisor, height() / kPreviewDivisor);
    m_preview->setGeometry(width() - size.width() - kPreviewMargin, height() - size.height() - kPreviewMargin,
                           size.width(), size.height());
    // The two widgets are overlapping siblings; raising the preview keeps it above the remote
    // video.
    m_preview->raise();
}

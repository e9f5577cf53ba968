#pragma once

#include "core/sip/videopresenter.h"

// Qt
#include <QDialog>

class QSDLWidget;
class VideoWindowOwnership;

/// The softphone's video window (hidden until a video call shows it): the
/// remote video of a call above, the camera preview in a corner. It takes
/// the SIP stack's native windows over while it shows them and gives them
/// back when the video stops or the window is hidden or closed.
class VideoDialog final : public QDialog, public VideoPresenter
{
    Q_OBJECT

public:
    /// `ownership` answers whether a call still owns a window; null: the softphone.
    explicit VideoDialog(QWidget *parent = nullptr, const VideoWindowOwnership *ownership = nullptr);
    ~VideoDialog() override;

    /// Shows the call's remote video and the window (show true, a handle with
    /// a native window), or stops the call's video and hides the window when
    /// nothing is left to show.
    Q_INVOKABLE void ShowVideo(int callId, bool show, const VideoWindowHandle *handle) override;
    /// Shows or stops the camera preview.
    void ShowPreview(bool show, const VideoWindowHandle *handle);

    QSDLWidget *RemoteVideo() const { return m_remote; }
    QSDLWidget *Preview() const { return m_preview; }

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlacePreview();

    QSDLWidget *m_remote = nullptr;
    QSDLWidget *m_preview = nullptr;
};

extern VideoDialog *g_pVideoDialog;

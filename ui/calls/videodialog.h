#pragma once

#include "core/sip/videopresenter.h"

// Qt
#include <QDialog>
#include <QTimer>

class QFrame;
class QHBoxLayout;
class QLabel;
class QSDLWidget;
class QTaveloLabel;
class QVBoxLayout;
class Softphone;
class VideoWindowOwnership;

/// The softphone's one video window: a call's remote video above, the camera
/// preview below it, and a status row that says whether the user's video
/// goes out, with a button that starts or stops it. Without remote video it
/// shows the camera preview alone. The SIP stack draws into native windows
/// of its own; this window takes them over while it shows them and gives
/// them back when the video stops or the window is hidden or closed.
class VideoDialog final : public QDialog, public VideoPresenter
{
    Q_OBJECT

public:
    /// `ownership` answers whether a call still owns a window; null: the softphone.
    explicit VideoDialog(QWidget *parent = nullptr, const VideoWindowOwnership *ownership = nullptr);
    ~VideoDialog() override;

    /// Shows the call's remote video (show true with a handle carrying a
    /// window), or hides it; a request for another call than the one shown,
    /// or one that repeats the current state, changes nothing. When the
    /// shown call's own video goes (a call id, not -1) the window closes.
    Q_INVOKABLE void ShowVideo(int callId, bool show, const VideoWindowHandle *handle) override;
    /// The softphone's preview window appeared (attached to the preview
    /// area) or is about to go (given back).
    void ShowPreview(bool show, const VideoWindowHandle *handle) override;

    /// Refreshes the status line and the start/stop button from the call's video.
    void UpdateStatus();
    /// Sizes the window to the video's 4:3 shape for a width (-1: the current one).
    void updateSize(int width);

    /// The call whose remote video is shown (-1: none).
    int VideoCallID() const { return m_VideoCallID; }
    /// The camera whose preview runs (-1: none).
    int PreviewDeviceID() const { return m_PreviewDeviceID; }
    QSDLWidget *RemoteVideo() const { return widgetVideo; }
    QSDLWidget *Preview() const { return widgetPreview; }

public slots:
    /// Starts (through the softphone) or stops the camera preview.
    void ShowPreview(bool show);
    /// Starts or stops sending the user's video on the shown call.
    void onStartClicked();
    /// The camera was changed in the preferences: the next preview start uses it.
    void UpdatePreviewCaptureDevice();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm(const VideoWindowOwnership *ownership);
    void RetranslateForm();
    /// Stops the outgoing video and the preview and hides the remote video.
    void StopVideo();
    static Softphone *SoftphoneIfRunning();

    int m_VideoCallID = -1;
    int m_PreviewDeviceID = -1;
    bool m_remoteVideoShown = false;
    /// The stack changes a call's video direction by a new offer and answer:
    /// while a call's video is shown the status line follows it.
    QTimer m_statusTimer;

    // Form.
    QVBoxLayout *mainLayout = nullptr;
    QFrame *widgetVideoContainer = nullptr;
    QSDLWidget *widgetVideo = nullptr;
    QWidget *widgetBottom = nullptr;
    QFrame *widgetPreviewContainer = nullptr;
    QSDLWidget *widgetPreview = nullptr;
    QWidget *widgetSpacer = nullptr;
    QLabel *lblBeta = nullptr;
    QTaveloLabel *lblStart = nullptr;
    QLabel *lblStatus = nullptr;
};

extern VideoDialog *g_pVideoDialog;

#pragma once

// Qt
#include <QWidget>

#include "core/sip/videowindowhandle.h"

class VideoWindowOwnership;

/// Hosts a native video window of the SIP stack (a call's incoming video, or
/// the camera preview with call id -1) inside the window this widget sits in:
/// the native window becomes a child of the widget's top-level window, lies
/// exactly over the widget's area and follows its resizes. The widget owns
/// nothing: before it touches a call's window it asks the ownership query
/// whether the stack still draws that call's video into it, since the stack
/// destroys the window when the video ends.
///
/// On X11 (the xcb platform) the window is reparented, moved, mapped and
/// unmapped on a connection of the widget's own; elsewhere only the state
/// is kept.
class QSDLWidget : public QWidget
{
    Q_OBJECT

public:
    /// `ownership` answers for calls' windows; null: the softphone.
    explicit QSDLWidget(QWidget *parent = nullptr, const VideoWindowOwnership *ownership = nullptr);
    ~QSDLWidget() override;

    /// Takes the window over and shows it over the widget; a handle without a
    /// native window leaves the widget as it was.
    void Attach(const VideoWindowHandle &handle, int callId);
    /// With true gives the window back to the stack (hidden, no longer our
    /// child) and forgets it; with false does nothing.
    void Detach(bool detach);
    /// Shows and raises, or hides, the attached window.
    void ShowSDL(bool show);
    /// Moves and resizes the attached window over the widget.
    void SetSize();
    /// True while a native window is attached.
    bool IsVideoActive() const;

    /// The attached handle and its call (-1: the preview).
    VideoWindowHandle Handle() const { return m_handle; }
    int CallId() const { return m_callId; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    /// The preview, or a call's window the stack still draws that call into.
    bool OwnsWindow() const;
    const VideoWindowOwnership *Ownership() const;

    VideoWindowHandle m_handle;
    int m_callId = -1;
    const VideoWindowOwnership *m_ownership = nullptr;
};

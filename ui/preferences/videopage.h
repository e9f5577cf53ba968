#pragma once

// Qt
#include <QWidget>

class QTabWidget;

/// The Video page: its tab widget `tabWidgetVideo` with the video codecs, the camera and the surveillance camera.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class VideoPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit VideoPage(QWidget *parent = nullptr);
    ~VideoPage() override;

    /// The video keys, the softphone's video codecs, the camera choice, "videophone_camera_url" and "videophone_camera_always_on_top".
    void Save();

    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs = nullptr;
};

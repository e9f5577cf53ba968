#pragma once

// Qt
#include <QMultiHash>
#include <QStringList>
#include <QWidget>

class CodecList;
struct VideoRateKeys;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

/// The Video page: its tab widget `tabWidgetVideo` with the resolution
/// ("Quality"), the video codecs in order of preference with their frame
/// rate and bit rates ("Codecs"), the camera and its preview ("Devices") and
/// the surveillance camera's address ("Surveillance"). The Codecs and Devices
/// tabs list what the running SIP stack offers, so the page has them only
/// when it is built while a user is logged in and the softphone runs. The
/// preferences dialog runs its saving step in the dialog's fixed order.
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

    /// The rows a softphone's video codecs give ("GetVideoCodecs": priority
    /// to identifier, the values of one priority newest first, that is in the
    /// reverse of the stack's order): the enabled ones by descending
    /// priority, equal ones in the stack's order, then the disabled ones in
    /// the reverse of it; H.263 left out while the build switches it off.
    static void SplitVideoCodecs(const QMultiHash<int, QString> &codecs, QStringList *enabled, QStringList *disabled);
    /// The stored form of a surveillance camera's address: trimmed, "http://"
    /// in front when it names no scheme; empty when switched off.
    static QString CameraAddress(bool enabled, const QString &typed);

    /// The H.264 or H.263 rate boxes of the Codecs tab.
    struct RateBoxes
    {
        QCheckBox *defaults = nullptr;
        QSpinBox *fps = nullptr;
        QSpinBox *average = nullptr;
        QSpinBox *maximum = nullptr;
    };
    /// The object names of one family's group, its box and its three rows.
    struct RateNames
    {
        const char *group;
        const char *defaults;
        const char *fpsLabel;
        const char *fps;
        const char *averageLabel;
        const char *average;
        const char *maximumLabel;
        const char *maximum;
    };

    QTabWidget *tabs() const { return m_tabs; }
    /// Null when the page has no Codecs tab.
    CodecList *codecs() const { return m_codecs; }

public slots:
    /// The H.264 rate boxes are enabled exactly while the defaults are off.
    void onVideoDefaultValuesChecked(bool checked);
    void onVideoDefaultValuesCheckedH263(bool checked);
    /// Stores the chosen camera and applies it to the running softphone when
    /// it differs from the stored one.
    void SaveSelectedCameraDevice(int index);
    /// The camera's preview in the softphone's video window.
    void onCameraPreview();
    /// The address and the always-on-top box follow the surveillance switch.
    void OnVideophoneCameraALwaysOnTopToggled(bool checked);

private:
    QWidget *BuildCodecsTab();
    QWidget *BuildDevicesTab();
    static QGroupBox *BuildRateGroup(QWidget *parent, const RateNames &names, const QString &title, RateBoxes *boxes);
    static void LoadRates(const RateBoxes &boxes, const VideoRateKeys &keys);
    static void SaveRates(const RateBoxes &boxes, const VideoRateKeys &keys);
    void StoreCamera();

    QTabWidget *m_tabs = nullptr;
    QRadioButton *m_low = nullptr;
    QRadioButton *m_standard = nullptr;
    QRadioButton *m_high = nullptr;
    QWidget *m_codecsTab = nullptr;
    QWidget *m_devicesTab = nullptr;
    CodecList *m_codecs = nullptr;
    RateBoxes m_h264;
    RateBoxes m_h263;
    QGroupBox *m_h263Group = nullptr;
    QComboBox *m_camera = nullptr;
    QPushButton *m_preview = nullptr;
    /// The stored camera is not plugged in now: OK keeps it unless the user picks another entry.
    bool m_storedCameraAbsent = false;
    bool m_cameraPicked = false;
    QCheckBox *m_surveillance = nullptr;
    QCheckBox *m_surveillanceOnTop = nullptr;
    QLineEdit *m_surveillanceUrl = nullptr;
};

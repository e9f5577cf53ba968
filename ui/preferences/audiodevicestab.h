#pragma once

// Qt
#include <QWidget>

class HeadsetsTab;
class QComboBox;
class QLabel;

/// The Phone page's Audio devices tab: the softphone's microphone, speaker
/// and ringing devices, and below them the headset integrations. While the
/// softphone runs the lists show the SIP stack's devices and the ones it
/// uses; otherwise the system's devices (Qt Multimedia) and the stored
/// choices. A device the user picks is stored by name and applied to the
/// running softphone at once, whether the dialog is confirmed or not.
class AudioDevicesTab final : public QWidget
{
    Q_OBJECT

public:
    explicit AudioDevicesTab(QWidget *parent = nullptr);
    ~AudioDevicesTab() override;

    /// Refills the three device lists.
    void UpdateAudioDevices();

    HeadsetsTab *headsets() const { return m_headsets; }

public slots:
    /// Stores and applies a device the user picked in one of the lists.
    void onAudioDeviceChanged(const QString &text);
    /// Has the running softphone read the system's devices again, then refills the lists.
    void onRefreshAudioDevicesClicked();

private:
    /// Devices the lists show at most, as many as the SIP stack is asked for.
    static constexpr int kMaxDevices = 20;

    void FillFromSoftphone();
    void FillFromSystem();

    QComboBox *m_input = nullptr;
    QComboBox *m_output = nullptr;
    QComboBox *m_ring = nullptr;
    QLabel *m_changed = nullptr;
    HeadsetsTab *m_headsets = nullptr;
};

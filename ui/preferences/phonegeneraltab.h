#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSlider;

/// The Phone page's General tab: pausing the music player during calls,
/// confirming numbers handed over by other programs, call waiting, the ring
/// volume and the way to the phone-mode editor ("My Phones..."). Its keys
/// are global and are written at OK; their readers take them when they next
/// need them.
class PhoneGeneralTab final : public QWidget
{
    Q_OBJECT

public:
    explicit PhoneGeneralTab(QWidget *parent = nullptr);
    ~PhoneGeneralTab() override;

    /// Writes "confirm_number_from_browser" and "softphone_call_waiting".
    void SaveConfirmAndCallWaiting();
    /// Writes "pause_music_player_during_call".
    void SavePauseMusicPlayer();
    /// Writes "use_system_meetme".
    void SaveSystemMeetme();
    /// Writes "sip_ring_volume".
    void SaveRingVolume();

public slots:
    /// Opens the phone-mode editor of the current login profile over the dialog.
    void OnPhoneModeClicked();

private:
    QCheckBox *m_stopMusicPlayer = nullptr;
    QCheckBox *m_confirmNumber = nullptr;
    QCheckBox *m_callWaiting = nullptr;
    QComboBox *m_dynamicConferencing = nullptr;
    QSlider *m_ringVolume = nullptr;
    QGroupBox *m_phoneMode = nullptr;
};

#pragma once

// Qt
#include <QWidget>

class QTabWidget;

/// The Phone page: its tab widget `tabSoftphone` with the general, audio-device, codec, SIP network, dialing-rule, speed-dial and headset tabs.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class PhonePage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit PhonePage(QWidget *parent = nullptr);
    ~PhonePage() override;

    /// Writes "confirm_number_from_browser" and "softphone_call_waiting".
    void SaveConfirmAndCallWaiting();
    /// Writes "pause_music_player_during_call".
    void SavePauseMusicPlayer();
    /// Writes "sennheiser_ws_port", restarting the Sennheiser integration when it changed.
    void SaveSennheiserPort();
    /// Writes "codecs_new" and the softphone's codecs, when the Codecs tab is present.
    void SaveCodecs();
    /// Writes "use_system_meetme".
    void SaveSystemMeetme();
    /// Writes "sip_local_port" and "sip_register_interval".
    void SaveSipPorts();
    /// Writes "sip_keep_alive", "sip_qos" and, while logged in, "sip_encryption_server" and "sip_encryption".
    void SaveSipNetwork();
    /// Writes "dialing_rules_list" and "auto_format_phone_numbers_2".
    void SaveDialingRules();
    /// Writes "sip_ring_volume".
    void SaveRingVolume();

    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs = nullptr;
};

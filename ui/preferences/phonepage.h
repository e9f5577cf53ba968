#pragma once

// Qt
#include <QWidget>

class AudioDevicesTab;
class CodecsTab;
class DialingRulesTab;
class HeadsetsTab;
class PhoneGeneralTab;
class QTabWidget;
class SipNetworkTab;
class SpeedDialTab;

/// The Phone page: its tab widget `tabSoftphone` with the General,
/// Audio devices (holding the headset integrations), Dialing rules,
/// Speed dial, Codecs and Advanced tabs. Speed dials need a logged-in user,
/// the codec list a running softphone as well; without them the tab is
/// left out when the page is built. The preferences dialog runs its saving
/// steps in the dialog's fixed order.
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
    PhoneGeneralTab *generalTab() const { return m_general; }
    AudioDevicesTab *audioDevicesTab() const { return m_audio; }
    HeadsetsTab *headsetsTab() const;
    DialingRulesTab *dialingRulesTab() const { return m_dialingRules; }
    /// Null when the page was built while nobody was logged in.
    SpeedDialTab *speedDialTab() const { return m_speedDial; }
    /// Null when the page was built without a logged-in user and a running softphone.
    CodecsTab *codecsTab() const { return m_codecs; }
    SipNetworkTab *sipNetworkTab() const { return m_sipNetwork; }

private:
    QTabWidget *m_tabs = nullptr;
    PhoneGeneralTab *m_general = nullptr;
    AudioDevicesTab *m_audio = nullptr;
    DialingRulesTab *m_dialingRules = nullptr;
    SpeedDialTab *m_speedDial = nullptr;
    CodecsTab *m_codecs = nullptr;
    SipNetworkTab *m_sipNetwork = nullptr;
};

#pragma once

// Qt
#include <QWidget>

/// The Alerts page: notifications, sounds and the alerts tree.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class AlertsPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit AlertsPage(QWidget *parent = nullptr);
    ~AlertsPage() override;

    /// Writes "activate_app_on_inbound_call".
    void SaveActivateOnInboundCall();
    /// Writes "notify_incoming_call", "notify_sign_in", "notify_new_im", "notify_new_im_always", "notify_new_join_conf", "notify_call_finished".
    void SaveNotifications();
    /// Writes "sound_sign_in" and "sound_new_im".
    void SaveSounds();
    /// Writes "use_growl".
    void SaveGrowl();

private:
};

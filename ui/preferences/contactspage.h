#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

/// The Contacts page: which users count as online and whether only they are
/// listed, the double-click action, the daily contact sync, the grid view and
/// the Google account. Its tab widget `tabWidgetContacts` holds "General"
/// and "Google". The preferences dialog runs its saving steps in the
/// dialog's fixed order.
class ContactsPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store;
    /// their change signals are connected after that, so building the page
    /// starts nothing.
    explicit ContactsPage(QWidget *parent = nullptr);
    ~ContactsPage() override;

    /// Writes "default_doubleclick_action" and "sync_contacts_daily_2", then
    /// restarts the contact store's daily timer.
    void SaveDefaultActionAndDailySync();
    /// Writes "online_users_condition" when it changed (the panel hides the
    /// users who no longer count as online), then hands the "only online"
    /// choice to the main window.
    void SaveOnlineUsersCondition();
    /// Writes the Google account: "google_email", the password (in the
    /// keyring), "google_refresh" and "google_save_password".
    void SaveGoogleAccount();
    /// Refreshes the contact store once when the Google account or, through
    /// `crmChanged`, the CRM account changed.
    void CheckGoogleAccountChange(bool crmChanged);
    /// Writes "grid_view3", "grid_view_show_names", "grid_view_show_pm" and
    /// lets the panel follow a changed grid mode.
    void SaveGridView();
    /// Writes "hide_trunks".
    void SaveHideTrunks();

    QTabWidget *tabs() const { return m_tabs; }
    /// Without chat (switched off by the PBX) the double-click choice is hidden.
    void SetChatAvailable(bool available);

public slots:
    void OnGoogleToggled(bool enabled);

private:
    QTabWidget *m_tabs = nullptr;
    QWidget *m_defaultAction = nullptr;
    QComboBox *m_doubleClick = nullptr;
    QCheckBox *m_syncDaily = nullptr;
    QComboBox *m_onlineUsers = nullptr;
    QCheckBox *m_onlineOnly = nullptr;
    QCheckBox *m_gridView = nullptr;
    QCheckBox *m_gridNames = nullptr;
    QCheckBox *m_gridMessages = nullptr;
    QCheckBox *m_hideTrunks = nullptr;
    QCheckBox *m_googleEnabled = nullptr;
    QLineEdit *m_googleEmail = nullptr;
    QLineEdit *m_googlePassword = nullptr;
    QCheckBox *m_saveGooglePassword = nullptr;
    QSpinBox *m_googleRefresh = nullptr;
};

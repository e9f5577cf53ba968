#pragma once

// Qt
#include <QWidget>

class QTabWidget;

/// The Contacts page: its tab widget `tabWidgetContacts` with the list options, the Google account tab `tabGoogleContacts` and the grid view.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class ContactsPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit ContactsPage(QWidget *parent = nullptr);
    ~ContactsPage() override;

    /// Writes "default_doubleclick_action" and "sync_contacts_daily_2", then the contact store's sync timer.
    void SaveDefaultActionAndDailySync();
    /// Writes "online_users_condition" when it changed (the panel hides offline users), then the main window's option.
    void SaveOnlineUsersCondition();
    /// The Google account keys.
    void SaveGoogleAccount();
    /// A changed Google account refreshes the contacts.
    void CheckGoogleAccountChange();
    /// Writes "grid_view3", "grid_view_show_names", "grid_view_show_pm", then the panel's grid mode.
    void SaveGridView();
    /// Writes "hide_trunks".
    void SaveHideTrunks();

    QTabWidget *tabs() const { return m_tabs; }
    /// Without chat (switched off by the PBX) the double-click choice is hidden.
    void SetChatAvailable(bool available);

private:
    QTabWidget *m_tabs = nullptr;
};

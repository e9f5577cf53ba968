#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

/// The Profiles page: the switch between the single-account login form and
/// named login profiles, and the list of profiles with Add, Edit and Remove
/// (which act at once). The switch is stored on OK, and only while logged
/// out outside the shared configuration.
class ProfilesPage final : public QWidget
{
    Q_OBJECT

public:
    explicit ProfilesPage(QWidget *parent = nullptr);
    ~ProfilesPage() override;

    /// Writes "multiple_login_profiles" and switches the login page's mode,
    /// when the page allows it.
    void SaveMultipleProfiles();
    /// Rebuilds the list from the settings store.
    void UpdateProfilesTree();

    QTreeWidget *tree() const { return m_tree; }

public slots:
    void onMultipleProfilesToggled(bool on);
    void OnButtonClicked();

private:
    void AddProfile();
    void EditProfile();
    void RemoveProfile();
    /// The current row's profile name, or empty after telling the user to select one.
    QString SelectedProfile();
    /// The profile is the one logged in, so it cannot be changed.
    static bool InUse(const QString &name);

    QLabel *m_note = nullptr;
    QWidget *m_loginMode = nullptr;
    QCheckBox *m_multiple = nullptr;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_remove = nullptr;
};

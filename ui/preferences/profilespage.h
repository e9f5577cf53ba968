#pragma once

// Qt
#include <QWidget>

/// The Profiles page: the login profiles and the multiple-profiles switch.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class ProfilesPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit ProfilesPage(QWidget *parent = nullptr);
    ~ProfilesPage() override;

    /// Writes "multiple_login_profiles" and the login view's mode, when the page allows it.
    void SaveMultipleProfiles();

private:
};

#pragma once

// Qt
#include <QDialog>

class QLineEdit;

/// The first-run and new-profile wizard. exec() returns Accepted when the
/// account was saved: into a new login profile ("profiles/<name>" with
/// "email", "server" and the password) or into the single-account keys
/// ("login_email", "login_server" and the password). The stored role is left
/// as it is.
class ProfileWizard final : public QDialog
{
    Q_OBJECT

public:
    ProfileWizard(bool newProfile, QWidget *parent, bool firstRun);
    ~ProfileWizard() override;

    void accept() override;
    /// The name of the profile the wizard saved (its e-mail).
    QString GetProfileName() const;

private:
    bool m_newProfile;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_server = nullptr;
};

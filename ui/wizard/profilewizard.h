#pragma once

// Qt
#include <QDialog>

class QLineEdit;

/// The first-run and new-profile wizard. exec() returns Accepted when a
/// profile (with its role in "edition") was saved.
class ProfileWizard final : public QDialog
{
    Q_OBJECT

public:
    ProfileWizard(bool profilesMode, QWidget *parent, bool startupRun);
    ~ProfileWizard() override;

    void accept() override;
    /// The name of the profile the wizard saved (its e-mail).
    QString GetProfileName() const;

private:
    bool m_profilesMode;
    bool m_startupRun;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_server = nullptr;
};

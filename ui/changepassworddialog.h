#pragma once

// Qt
#include <QDialog>
#include <QString>

class QLineEdit;

/// The forced password change at first login: a new password and its
/// confirmation; OK refuses an empty password, differing fields and the
/// current password.
class ChangePasswordDialog final : public QDialog
{
    Q_OBJECT

public:
    ChangePasswordDialog(const QString &currentPassword, QWidget *parent = nullptr);
    ~ChangePasswordDialog() override;

    /// The new password typed into the dialog.
    QString GetPassword() const;

public slots:
    /// Checks the fields; accepts only a usable new password.
    void accept() override;

private:
    QString m_currentPassword;
    QLineEdit *m_newPassword = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
};

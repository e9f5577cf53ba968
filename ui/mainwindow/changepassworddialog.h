#pragma once

// Qt
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

/// The forced password change at a login the PBX refuses until the password
/// is changed: a new password, its confirmation and a live strength meter.
/// OK is offered only for a long and strong password; it then refuses an
/// empty password, differing fields and the current password.
class ChangePasswordDialog final : public QDialog
{
    Q_OBJECT

public:
    ChangePasswordDialog(const QString &currentPassword, QWidget *parent = nullptr);
    ~ChangePasswordDialog() override;

    /// The new password, trimmed.
    QString GetPassword() const;

    /// Strength of a password as typed, 0 to 100.
    static int PasswordScore(const QString &password);
    /// The word shown for a score ("Very Weak" ... "Very Secure").
    static QString StrengthWord(int score);
    /// The meter's style sheet for a shown value: red at 0, yellow at 50, green at 100.
    static QString MeterStyleSheet(int value);

    QLineEdit *txtNewPassword = nullptr;
    QLineEdit *txtPassword2 = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *lblStrength = nullptr;
    QPushButton *btnOK = nullptr;

private slots:
    void onOK();
    void onPasswordChanged(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    /// The rules of OK; shows the message of the first that fails.
    bool checkPassword();
    void retranslateUi();

    QString m_oldPassword;
    QLabel *m_label = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_label4 = nullptr;
};

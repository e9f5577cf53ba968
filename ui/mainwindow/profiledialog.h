#pragma once

// Qt
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QTabWidget;
class QDialogButtonBox;
class QWidget;
class PhoneModeWidget;

/// Edits one login profile (the settings group "profiles/<name>"): its name,
/// e-mail, password, login server, SIP proxy and phones. The password is
/// kept in the keyring, never in the settings.
class ProfileDialog final : public QDialog
{
    Q_OBJECT

public:
    ProfileDialog(const QString &profileName, QWidget *parent = nullptr);
    ~ProfileDialog() override;

    /// The trimmed profile name (possibly changed by the user).
    QString GetProfileName() const;

public slots:
    /// Validates and saves; closes the dialog only when the profile was saved.
    void accept() override;
    /// Fits the dialog to its contents.
    void resizeRequired();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetupUi();
    void RetranslateUi();

    QTabWidget *tabWidget = nullptr;
    QWidget *tabAccount = nullptr;
    QWidget *tabPhones = nullptr;
    QWidget *tabAdvanced = nullptr;
    QLineEdit *txtProfile = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLineEdit *txtPassword = nullptr;
    PhoneModeWidget *widgetPhones = nullptr;
    QLineEdit *txtServer = nullptr;
    QLineEdit *txtSIPProxy = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QLabel *lblProfile = nullptr;
    QLabel *lblEmail = nullptr;
    QLabel *lblPassword = nullptr;
    QLabel *lblNote = nullptr;
    QLabel *lblServer = nullptr;
    QLabel *lblSIPProxy = nullptr;

    const QString m_previousName;
};

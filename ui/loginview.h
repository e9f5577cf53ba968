#pragma once

// Qt
#include <QString>
#include <QWidget>

class QLabel;

/// The login page of the main window.
class LoginView final : public QWidget
{
    Q_OBJECT

public:
    explicit LoginView(QWidget *parent = nullptr);
    ~LoginView() override;

    /// Shows a failure on the login page (hidden when empty); with
    /// updateRequired it also offers the update.
    void ShowErrorMessage(const QString &text, bool updateRequired);
    /// Shows a progress text on the login page.
    void UpdateConnectionStatus(const QString &text);
    /// Takes a password the PBX has just accepted in place of the old one.
    void UpdatePassword(const QString &password);

    QString ErrorText() const;
    QString StatusText() const;
    QString Password() const { return m_password; }

    /// The next login only asks the PBX which roles the account has.
    static bool m_bChangeEditionAfterLogin;

    /// Settings group of the current login ("profiles/<name>" or
    /// "profiles2/<server>/<email>"); empty while no login is under way.
    static QString Profile;

private:
    QLabel *m_error = nullptr;
    QLabel *m_status = nullptr;
    QString m_password;
};

/*
 * Asks for a new password in two masked fields and closes with OK only when the entry passes its
 * checks. A refused entry brings a warning and leaves the dialog open with both fields as typed.
 * After the dialog is accepted the caller fetches the password with GetPassword(); nothing is
 * stored or sent from here.
 */
#include "ui/changepassworddialog.h"

#include "core/msgbox.h"

// Qt
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ChangePasswordDialog::ChangePasswordDialog(const QString &currentPassword, QWidget *parent)
    : QDialog(parent)
    , m_currentPassword(currentPassword)
{
    setWindowTitle(tr("Change password"));
    setModal(true);

    m_newPassword = new QLineEdit(this);
    m_newPassword->setObjectName(QStringLiteral("newPassword"));
    m_newPassword->setEchoMode(QLineEdit::Password);
    m_confirmPassword = new QLineEdit(this);
    m_confirmPassword->setObjectName(QStringLiteral("confirmPassword"));
    m_confirmPassword->setEchoMode(QLineEdit::Password);

    auto *hint = new QLabel(tr("Please choose a new password (at least 8 characters)."), this);
    hint->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(tr("New password:"), m_newPassword);
    form->addRow(tr("Confirm password:"), m_confirmPassword);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok goes to the overriding accept(), so pressing it does not close the dialog by itself.
    connect(buttons, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ChangePasswordDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ChangePasswordDialog::~ChangePasswordDialog() = default;

QString ChangePasswordDialog::GetPassword() const
{
    return m_newPassword->text();
}

void ChangePasswordDialog::accept()
{
    // The empty check comes first because two empty fields would pass the comparison below. The
    // text is compared exactly as typed, without trimming: "secret1 " and "secret1" do not match.
    const QString password = m_newPassword->text();
    if (password.isEmpty()) {
        MsgBoxWarning(tr("Password cannot be empty."), QMessageBox::Ok, QString(), this);
        return;
    }
    if (password != m_confirmPassword->text()) {
        MsgBoxWarning(tr("Password fields do not match."), QMessageBox::Ok, QString(), this);
        return;
    }
    if (password == m_currentPassword) {
        MsgBoxWarning(tr("Password cannot be the same as old one. Please try again."), QMessageBox::Ok, QString(),
                      this);
        return;
    }
    // Only here does the dialog close with the Accepted result.
    QDialog::accept();
}

#pragma once

// Qt
#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

/// The form of the add-contact dialog, built in code.
struct Ui_AddContactDialog final {
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QLabel *lblFirstName = nullptr;
    QLineEdit *txtFirstName = nullptr;
    QLabel *lblLastName = nullptr;
    QLineEdit *txtLastName = nullptr;
    QLabel *lblPhoneNumber = nullptr;
    QLineEdit *txtPhoneNumber = nullptr;
    QLabel *lblPhoneType = nullptr;
    QComboBox *cboPhoneType = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};

/// Saves a phone number (typically a recent call's) as a new contact in the
/// Address Book or in the user's Google contacts.
class AddContactDialog final : public QDialog
{
    Q_OBJECT

public:
    enum ContactType { Google = 0, AddressBook = 1 };

    AddContactDialog(QString number, AddContactDialog::ContactType type, QWidget *parent = nullptr);
    ~AddContactDialog() override;

    /// Opens the dialog modally for a number (the panel's recent-call entries).
    static int Open(const QString &number, AddContactDialog::ContactType type, QWidget *parent);

    Ui_AddContactDialog ui;

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    ContactType m_type;
};

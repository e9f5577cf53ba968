/*
 * Asks for a name, a number and a phone type and stores them as a contact, either in the system's
 * address book or with the Google contacts. Open() runs the dialog modally; the constructor has
 * Ui_AddContactDialog build the widgets, then fills in the number and the phone types. OK leads to
 * accept(), which checks the names, stores the contact by the type given at construction and only
 * then closes the dialog.
 */
#include "ui/contacts/addcontactdialog.h"

#include "core/contacts/contactmanager.h"
#include "core/contacts/googlecontact.h"
#include "core/base/globals.h"
#include "core/desktop/cocoainitializer.h"
#include "core/base/msgbox.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void Ui_AddContactDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("AddContactDialog"));
    dialog->setStyleSheet(QStringLiteral("QDialog{background:white;}"));
    dialog->resize(313, 276);
    dialog->setMaximumSize(313, 276);
    auto *layout = new QVBoxLayout(dialog);
    // Puts a new label above its input. The label pointer is taken by reference, because the
    // member it names is set in here; retranslateUi() later fills in the text.
    auto field = [&](QLabel *&label, const char *labelName, QWidget *input) {
        label = new QLabel(dialog);
        label->setObjectName(QString::fromLatin1(labelName));
        layout->addWidget(label);
        layout->addWidget(input);
    };
    txtFirstName = new QLineEdit(dialog);
    txtFirstName->setObjectName(QStringLiteral("txtFirstName"));
    field(lblFirstName, "lblFirstName", txtFirstName);
    txtLastName = new QLineEdit(dialog);
    txtLastName->setObjectName(QStringLiteral("txtLastName"));
    field(lblLastName, "lblLastName", txtLastName);
    txtPhoneNumber = new QLineEdit(dialog);
    txtPhoneNumber->setObjectName(QStringLiteral("txtPhoneNumber"));
    field(lblPhoneNumber, "lblPhoneNumber", txtPhoneNumber);
    cboPhoneType = new QComboBox(dialog);
    cboPhoneType->setObjectName(QStringLiteral("cboPhoneType"));
    field(lblPhoneType, "lblPhoneType", cboPhoneType);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    QWidget::setTabOrder(txtFirstName, txtLastName);
    QWidget::setTabOrder(txtLastName, txtPhoneNumber);
    QWidget::setTabOrder(txtPhoneNumber, cboPhoneType);
    QWidget::setTabOrder(cboPhoneType, buttonBox);
    // accept() is virtual, so this connection reaches AddContactDialog::accept() and its checks
    // although it names the base class.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Comes last, since it writes to labels that must exist by then.
    retranslateUi(dialog);
}

void Ui_AddContactDialog::retranslateUi(QDialog *dialog)
{
    Q_UNUSED(dialog)
    lblFirstName->setText(AddContactDialog::tr("First name:"));
    // The texts are looked up in the dialog class's translation context, not in one of the Ui
    // class.
    lblLastName->setText(AddContactDialog::tr("Last name:"));
    lblPhoneNumber->setText(AddContactDialog::tr("Phone number:"));
    lblPhoneType->setText(AddContactDialog::tr("Phone type:"));
}

AddContactDialog::AddContactDialog(QString number, AddContactDialog::ContactType type, QWidget *parent)
    : QDialog(parent)
    , m_type(type)
{
    ui.setupUi(this);
    ui.txtPhoneNumber->setText(number);
    const char *const types[] = {"Home", "Work", "Mobile", "Fax", "Pager"};
    // The position is stored as the entry's data, so accept() gets a number that does not depend
    // on the language: "Mobile" gives 2 under whatever text it is shown.
    for (int i = 0; i < 5; ++i)
        ui.cboPhoneType->addItem(tr(types[i]), i);
    ui.cboPhoneType->setCurrentIndex(0);
    setWindowTitle(type == AddressBook ? tr("Add contact into Address Book") : tr("Add contact into Google"));
}

AddContactDialog::~AddContactDialog() = default;

int AddContactDialog::Open(const QString &number, AddContactDialog::ContactType type, QWidget *parent)
{
    // The dialog lives on the stack: exec() returns once it is closed, with QDialog::Accepted or
    // QDialog::Rejected, and the fields are gone after that.
    AddContactDialog dialog(number, type, parent);
    return dialog.exec();
}

void AddContactDialog::accept()
{
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    // Trimmed first, so a name of spaces alone counts as empty.
    const QString first = ui.txtFirstName->text().trimmed();
    const QString last = ui.txtLastName->text().trimmed();
    if (first.isEmpty()) {
        MsgBoxInformation(tr("Plase enter first name."), QMessageBox::Ok, title, this);
        ui.txtFirstName->setFocus(Qt::OtherFocusReason);
        // Returning without QDialog::accept() keeps the dialog open with its input, and the focus
        // is already in the field to fill.
        return;
    }
    if (last.isEmpty()) {
        MsgBoxInformation(tr("Plase enter last name."), QMessageBox::Ok, title, this);
        ui.txtLastName->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The address book takes this number, while the Google contact takes the type's displayed
    // text.
    const int phoneType = ui.cboPhoneType->currentData().toInt();
    if (m_type == AddressBook) {
        CocoaInitializer::AddContact(first, last, ui.txtPhoneNumber->text(), phoneType);
        // The manager may not exist; the contact has been handed to the address book before this,
        // and only the refresh is left out.
        if (g_pContactManager)
            g_pContactManager->RefreshContacts(false);
    } else if (m_type == Google) {
        GoogleContact contact;
        contact.name = ui.txtFirstName->text() + QLatin1Char(' ') + ui.txtLastName->text();
        contact.phones.append(GoogleContact::Phone{ui.cboPhoneType->currentText(), ui.txtPhoneNumber->text()});
        if (g_pContactManager)
            g_pContactManager->AddGoogleContact(contact);
    }
    // The base version closes the dialog and makes exec() return QDialog::Accepted.
    QDialog::accept();
}

void AddContactDialog::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed, so the labels change while
    // the dialog is open.
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}

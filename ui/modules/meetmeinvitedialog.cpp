/*
 * Prompts for one phone number or extension and turns the typed text into a number, a display name
 * and an external flag. The constructor creates the fields and wires the buttons, accept() holds
 * the dialog open while the number is empty, and GetInputFields() looks the text up among the
 * server's users. That lookup happens when the caller asks for the fields, not when OK is pressed.
 */
#include "ui/modules/meetmeinvitedialog.h"

#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

// Qt
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

MeetmeInviteDialog::MeetmeInviteDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MeetmeInviteDialog"));
    setMinimumWidth(350);
    auto *layout = new QVBoxLayout(this);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setWordWrap(true);
    label_2->setStyleSheet(QStringLiteral("font-size: 12px;"));
    layout->addWidget(label_2);
    auto *fields = new QFormLayout;
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    txtNumber = new QLineEdit(this);
    txtNumber->setObjectName(QStringLiteral("txtNumber"));
    fields->addRow(label, txtNumber);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setStyleSheet(QStringLiteral("font-size: 12px;"));
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    fields->addRow(lblName, txtName);
    layout->addLayout(fields);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    // The texts are set only once all labels exist, because retranslateUi() dereferences them
    // without a check.
    retranslateUi();
    connect(buttonBox, &QDialogButtonBox::accepted, this, &MeetmeInviteDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The name row is not offered.
    lblName->hide();
    txtName->hide();
    // Runs after the hiding, so the size is computed without the name row.
    adjustSize();
    txtNumber->setFocus();
}

MeetmeInviteDialog::~MeetmeInviteDialog() = default;

void MeetmeInviteDialog::retranslateUi()
{
    setWindowTitle(tr("Invite user"));
    label_2->setText(tr("Please specify PSTN number or local extension to invite into the conference call:"));
    label->setText(tr("Number:"));
    lblName->setText(tr("Name (optional):"));
}

void MeetmeInviteDialog::accept()
{
    if (txtNumber->text().isEmpty()) {
        // Returning before QDialog::accept() is reached leaves the dialog open with the cursor
        // back in the field.
        MsgBoxInformation(tr("Please enter a phone number."));
        txtNumber->setFocus();
        return;
    }
    QDialog::accept();
}

void MeetmeInviteDialog::GetInputFields(QString &number, QString &name, bool &external) const
{
    number = txtNumber->text();
    // Without a server the lookup counts as a miss, so the number is reported as external.
    const User *user = g_pServer ? g_pServer->FindUser(number) : nullptr;
    external = user == nullptr;
    if (user) {
        name = user->GetName(false);
        return;
    }
    // Nothing here fills the hidden name field, so an unknown number such as 5551234 comes back
    // with the name 5551234 and external set to true.
    name = txtName->text().trimmed();
    if (name.isEmpty())
        name = number;
}

void MeetmeInviteDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

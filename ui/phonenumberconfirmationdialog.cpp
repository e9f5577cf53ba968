/*
 * Builds a small form around one number and lets the caller read the three choices back once
 * exec() returns. The getters read the widgets themselves, so they must run while the dialog still
 * exists. The caller-ID list is copied from the phone window during construction and does not
 * follow later changes there.
 */
#include "ui/phonenumberconfirmationdialog.h"

#include "core/globals.h"
#include "core/phone/phoneutils.h"
#include "ui/phonedialog.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

PhoneNumberConfirmationDialog::PhoneNumberConfirmationDialog(const QString &number, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PhoneNumberConfirmationDialog"));
    setWindowTitle(QString::fromLatin1(tavelo::kDisplayName));

    m_number = new QLineEdit(number, this);
    m_number->setObjectName(QStringLiteral("number"));
    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("devices"));
    PhoneUtils::LoadDevices(m_devices, true);
    m_callerIDs = new QComboBox(this);
    m_callerIDs->setObjectName(QStringLiteral("callerIDs"));
    // The first entry added becomes the current one, so the dialog starts at the default caller ID
    // even when the phone window has another one selected.
    m_callerIDs->addItem(tr("Default caller ID"), QString());
    if (g_pPhoneDialog) {
        const QVariantList numbers = g_pPhoneDialog->CallerIDs();
        for (const QVariant &entry : numbers) {
            // Takes the same two entry forms as PhoneDialog::UpdateCallerIDs, so a change to the
            // form of the list has to be made in both places.
            const QString callerID = entry.toMap().isEmpty()
                                         ? entry.toString()
                                         : entry.toMap().value(QStringLiteral("number")).toString();
            if (!callerID.isEmpty())
                m_callerIDs->addItem(callerID, callerID);
        }
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Number:"), m_number);
    layout->addRow(tr("Call from:"), m_devices);
    layout->addRow(tr("Caller ID:"), m_callerIDs);
    layout->addRow(buttons);
}

PhoneNumberConfirmationDialog::~PhoneNumberConfirmationDialog() = default;

QString PhoneNumberConfirmationDialog::getNumber() const
{
    return m_number->text();
}

int PhoneNumberConfirmationDialog::getAccount() const
{
    const QVariant device = m_devices->currentData();
    // An empty list and a chosen device 0 give the same result, so callers cannot tell them apart.
    return device.isValid() ? device.toInt() : 0;
}

QString PhoneNumberConfirmationDialog::getCallerID() const
{
    return m_callerIDs->currentData().toString();
}

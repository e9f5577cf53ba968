/*
 * Builds the phone window and keeps it in step with two sources: gPhone, whose signals refresh the
 * device label and the status icon, and g_pServer, whose number list fills the caller-ID box. The
 * phone's signals are connected in the constructor, the server's in ConnectSignals. Dialling code
 * gets its answers through ConfirmNumber and getCallerID, and the latter reads the box directly,
 * so the entry shown is the one used.
 */
#include "ui/phonedialog.h"

#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "ui/mainwindow.h"
#include "ui/phonenumberconfirmationdialog.h"

// Qt
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

PhoneDialog *g_pPhoneDialog = nullptr;

PhoneDialog::PhoneDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pPhoneDialog = this;
    setWindowTitle(tr("Phone"));

    auto *layout = new QVBoxLayout(this);
    m_statusIcon = new QLabel(this);
    m_statusIcon->setObjectName(QStringLiteral("phoneStatusIcon"));
    m_defaultDevice = new QLabel(this);
    m_defaultDevice->setObjectName(QStringLiteral("defaultDeviceLabel"));
    m_defaultDevice->setToolTip(tr("Click to change default device for outgoing calls and other options"));
    m_callerIDChoice = new QComboBox(this);
    m_callerIDChoice->setObjectName(QStringLiteral("callerIDChoice"));
    m_callerIDChoice->addItem(tr("Default caller ID"), QString());
    layout->addWidget(m_statusIcon);
    layout->addWidget(m_defaultDevice);
    layout->addWidget(m_callerIDChoice);

    // ConnectSignals adds only the server's connections, so gPhone has to exist before this window
    // is built for these four to be made.
    if (gPhone) {
        connect(gPhone, &Phone::phoneDevicesChanged, this, &PhoneDialog::updateDefaultDevice);
        connect(gPhone, &Phone::registrationStatusChanged, this, &PhoneDialog::UpdatePhoneRegistrationStatus);
        connect(gPhone, &Phone::callerIDBlockStatusChanged, this, &PhoneDialog::updateBlockCallerIDStatus);
        connect(gPhone, &Phone::callerIDResetRequested, this, &PhoneDialog::resetCalleridUI);
    }
}

PhoneDialog::~PhoneDialog()
{
    if (g_pPhoneDialog == this)
        g_pPhoneDialog = nullptr;
}

void PhoneDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    // The unique connection type lets ConnectSignals run again without the slot being called twice
    // for one signal.
    connect(g_pServer, &Server::callerIdNumbersChanged, this, &PhoneDialog::OnCallerIdNumbersChanged,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::accessCodesLoaded, this, &PhoneDialog::LoadAccessCodes, Qt::UniqueConnection);
}

void PhoneDialog::OnCallerIdNumbersChanged(const QVariantList &numbers)
{
    // Passing true keeps the user's choice when the server sends a new list.
    UpdateCallerIDs(numbers, true);
}

void PhoneDialog::LoadAccessCodes()
{
    // The access-code menu comes with the phone window.
}

void PhoneDialog::UpdateCallerIDs(const QVariantList &numbers, bool keepSelection)
{
    m_callerIDs = numbers;
    // Read before clear(), which empties the box and would lose the choice.
    const QString selected = getCallerID();
    m_callerIDChoice->clear();
    m_callerIDChoice->addItem(tr("Default caller ID"), QString());
    for (const QVariant &entry : numbers) {
        // An entry is either a map with a "number" or a plain value. toMap() of a plain string is
        // empty, which selects the string branch.
        const QString number = entry.toMap().isEmpty() ? entry.toString()
                                                       : entry.toMap().value(QStringLiteral("number")).toString();
        if (!number.isEmpty())
            m_callerIDChoice->addItem(number, number);
    }
    // If "200" was selected and the new list is "100", "200", findData() gives 2 and the choice
    // stays. If "200" is gone it gives -1, and the next line falls back to entry 0, the default
    // caller ID.
    const int index = keepSelection ? m_callerIDChoice->findData(selected) : 0;
    m_callerIDChoice->setCurrentIndex(index < 0 ? 0 : index);
}

void PhoneDialog::onShowWindow()
{
    // The window has no number field or call button yet.
}

PhoneDialog::Confirmation PhoneDialog::ConfirmNumber(const QString &number)
{
    Confirmation result;
    result.number = number;
    // On the heap and guarded: the dialog's parent may go away while it runs.
    QPointer<PhoneNumberConfirmationDialog> dialog = new PhoneNumberConfirmationDialog(number, g_pMainWindow);
    // exec() runs its own event loop, in which the dialog can be destroyed. The answer is
    // therefore kept in a local, and the guarded pointer is tested before the dialog is used
    // again.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return result;
    // The fields are filled after a cancel too, so callers must look at accepted before using the
    // number.
    result.accepted = accepted;
    result.number = dialog->getNumber();
    result.device = dialog->getAccount();
    result.callerID = dialog->getCallerID();
    delete dialog.data();
    return result;
}

QString PhoneDialog::getCallerID() const
{
    return m_callerIDChoice->currentData().toString();
}

void PhoneDialog::updateDefaultDevice()
{
    if (!gPhone)
        return;
    const int device = gPhone->m_defaultDevice;
    m_defaultDevice->setText(gPhone->m_devices.value(device));
    // Devices 0 and 1 keep the normal colour; with any other default, such as 2, the label turns
    // red.
    const bool phone = device == 0 || device == 1;
    m_defaultDevice->setStyleSheet(phone ? QString() : QStringLiteral("color: red;"));
}

void PhoneDialog::UpdatePhoneRegistrationStatus()
{
    if (!gPhone)
        return;
    m_statusIcon->setToolTip(gPhone->m_registrationStatus);
    m_statusIcon->setPixmap(QPixmap(gPhone->m_bRegistered ? QStringLiteral(":/images2/info.png")
                                                          : QStringLiteral(":/images2/alert.png")));
    m_statusIcon->setProperty("phone_status", gPhone->m_bRegistered);
}

void PhoneDialog::resetCalleridUI()
{
    m_callerIDChoice->setCurrentIndex(0);
}

void PhoneDialog::updateBlockCallerIDStatus()
{
    // The caller-ID button of the window is not built yet.
}

void PhoneDialog::SetLastCallInfo(const QString &number, const QString &name)
{
    m_lastCallNumber = number;
    m_lastCallName = name;
}

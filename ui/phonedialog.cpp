#include "ui/phonedialog.h"

#include "core/qnproxy/server.h"

PhoneDialog *g_pPhoneDialog = nullptr;

PhoneDialog::PhoneDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pPhoneDialog = this;
    setWindowTitle(tr("Phone"));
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
    connect(g_pServer, &Server::callerIdNumbersChanged, this, &PhoneDialog::OnCallerIdNumbersChanged,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::accessCodesLoaded, this, &PhoneDialog::LoadAccessCodes, Qt::UniqueConnection);
}

void PhoneDialog::OnCallerIdNumbersChanged(const QVariantList &numbers)
{
    UpdateCallerIDs(numbers, true);
}

void PhoneDialog::LoadAccessCodes()
{
    // The access-code menu comes with the phone window.
}

void PhoneDialog::UpdateCallerIDs(const QVariantList &numbers, bool keepSelection)
{
    Q_UNUSED(keepSelection)
    m_callerIDs = numbers;
}

void PhoneDialog::onShowWindow()
{
    // The window has no number field or call button yet.
}

#include "ui/phonedialog.h"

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

void PhoneDialog::UpdateCallerIDs(const QVariantList &numbers, bool keepSelection)
{
    Q_UNUSED(keepSelection)
    m_callerIDs = numbers;
}

void PhoneDialog::onShowWindow()
{
    // The window has no number field or call button yet.
}

/*
 * Keeps the latest received and outbound fax lists handed to its slots, each new list replacing
 * the old one, and publishes the dialog through a global pointer.
 */
#include "ui/faxviewdialog.h"

#include "core/qnproxy/server.h"
#include "core/settings.h"

// Qt
#include <QDateTime>

FaxViewDialog *g_pFaxViewDialog = nullptr;

FaxViewDialog::FaxViewDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pFaxViewDialog = this;
    setWindowTitle(tr("Fax"));
}

FaxViewDialog::~FaxViewDialog()
{
    // Clears the global only while it still points here, so a newer dialog stays reachable.
    if (g_pFaxViewDialog == this)
        g_pFaxViewDialog = nullptr;
}

uint FaxViewDialog::GetFilterTimestamp()
{
    return Server::FaxFilterTimestamp();
}

void FaxViewDialog::OnFaxListReceived(QVariantList faxes)
{
    m_faxes = faxes;
}

void FaxViewDialog::OnOutboundFaxListReceived(QVariantList faxes)
{
    m_outboundFaxes = faxes;
}

void FaxViewDialog::OnFaxFileReceived(QVariantMap &data)
{
    Q_UNUSED(data)
}

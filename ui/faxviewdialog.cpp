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
    if (g_pFaxViewDialog == this)
        g_pFaxViewDialog = nullptr;
}

uint FaxViewDialog::GetFilterTimestamp()
{
    if (!g_pServer || !g_pServer->HasFeature(QStringLiteral("FAX_REPORT")))
        return 0;
    static const qint64 kSpans[] = {604800, 2592000, 15552000, 31536000};
    const int filter = GetSettingsValue(QStringLiteral("fax_filter"), 2).toInt();
    if (filter < 1 || filter > 4)
        return 0;
    return uint(QDateTime::currentSecsSinceEpoch() - kSpans[filter - 1]);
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

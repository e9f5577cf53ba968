#pragma once

// Qt
#include <QDialog>
#include <QVariantList>
#include <QVariantMap>

/// The fax window: received and sent faxes of the account.
class FaxViewDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit FaxViewDialog(QWidget *parent = nullptr);
    ~FaxViewDialog() override;

    /// Lower time bound of the fax lists (seconds since 1970): 0 without the
    /// PBX feature "FAX_REPORT" or with "fax_filter" outside 1 to 4, else now
    /// minus 7, 30, 180 or 365 days.
    static uint GetFilterTimestamp();

    QVariantList Faxes() const { return m_faxes; }
    QVariantList OutboundFaxes() const { return m_outboundFaxes; }

public slots:
    void OnFaxListReceived(QVariantList faxes);
    void OnOutboundFaxListReceived(QVariantList faxes);
    void OnFaxFileReceived(QVariantMap &data);

private:
    QVariantList m_faxes;
    QVariantList m_outboundFaxes;
};

extern FaxViewDialog *g_pFaxViewDialog;

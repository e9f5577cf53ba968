#pragma once

#include "ui/supervisor/trunkcallsview.h"

/// The supervisor's "Inbound Calls" page: the calls reaching the PBX over a
/// trunk, with the trunk and DID, the caller, where the call is now and how
/// long it has been there and in all.
class IncomingCallsView final : public TrunkCallsView
{
    Q_OBJECT

public:
    explicit IncomingCallsView(QWidget *parent = nullptr);
    ~IncomingCallsView() override;

    void updateItem(QTreeWidgetItem *row, AstCall *call) override;
    void updateCallsLabel() override;

public slots:
    void OnTimer() override;
    void OnTransferCallClicked();

protected:
    bool Listed(const AstCall *call) const override;
    void RetranslateUi() override;
    void ApplyPermissions() override;

private:
    static void WriteDurations(QTreeWidgetItem *row, const AstCall *call, qint64 now);

    Control m_transfer;
};

extern IncomingCallsView *g_pIncomingCallsView;

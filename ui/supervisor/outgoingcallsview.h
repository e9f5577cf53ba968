#pragma once

#include "ui/supervisor/trunkcallsview.h"

/// The supervisor's "Outbound Calls" page: the calls users place over a
/// trunk, with who placed them, where they are now and how long they last.
/// Take, Monitor, Hangup and Transfer act on the selected call; a question
/// asked first keeps the call's id, not the row.
class OutgoingCallsView final : public TrunkCallsView
{
    Q_OBJECT

public:
    explicit OutgoingCallsView(QWidget *parent = nullptr);
    ~OutgoingCallsView() override;

    void updateItem(QTreeWidgetItem *row, AstCall *call) override;
    void updateCallsLabel() override;

public slots:
    void OnTimer() override;
    void OnTransferCallClicked();
    void OnTakeCallClicked();
    void OnSpyCallClicked();
    void OnHangupCallClicked();

protected:
    bool Listed(const AstCall *call) const override;
    void RetranslateUi() override;
    void ApplyPermissions() override;

private:
    /// The selected row's call after the action check, or null.
    AstCall *SelectedCall();
    static QString OriginatorText(const AstCall *call);

    Control m_transfer;
    Control m_take;
    Control m_spy;
    Control m_hangup;
};

extern OutgoingCallsView *g_pOutgoingCallsView;

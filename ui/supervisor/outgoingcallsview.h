#pragma once

// Qt
#include <QList>
#include <QWidget>

class AstCall;

/// The supervisor's list of outbound trunk calls.
class OutgoingCallsView final : public QWidget
{
    Q_OBJECT

public:
    explicit OutgoingCallsView(QWidget *parent = nullptr);
    ~OutgoingCallsView() override;

    /// Adds a row for an outbound trunk call; other calls are not listed.
    void addCall(AstCall *call);
    /// Refreshes the call's row.
    void updateCall(AstCall *call);
    /// Removes the call's row.
    void removeCall(AstCall *call);

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();
    /// The listed calls in order.
    const QList<AstCall *> &Calls() const { return m_calls; }

private:
    QList<AstCall *> m_calls;
};

extern OutgoingCallsView *g_pOutgoingCallsView;

#pragma once

// Qt
#include <QList>
#include <QWidget>

class AstCall;

/// The supervisor's list of inbound trunk calls.
class IncomingCallsView final : public QWidget
{
    Q_OBJECT

public:
    explicit IncomingCallsView(QWidget *parent = nullptr);
    ~IncomingCallsView() override;

    /// Adds a row for an inbound trunk call; other calls are not listed.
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

extern IncomingCallsView *g_pIncomingCallsView;

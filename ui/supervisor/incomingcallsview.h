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

    /// The listed calls in order.
    const QList<AstCall *> &Calls() const { return m_calls; }
    /// Number of refreshes asked for, listed or not.
    int UpdateCount() const { return m_updateCount; }
    /// Number of removals asked for, listed or not.
    int RemoveCount() const { return m_removeCount; }

private:
    QList<AstCall *> m_calls;
    int m_updateCount = 0;
    int m_removeCount = 0;
};

extern IncomingCallsView *g_pIncomingCallsView;

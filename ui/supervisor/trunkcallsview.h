#pragma once

#include "ui/supervisor/supervisorcalllist.h"

class AstCall;

/// A supervisor page of the PBX's trunk calls ("Inbound Calls", "Outbound
/// Calls"): it follows the session's call records, lists those the page
/// shows and keeps their rows. Rows point at the session's call records; the
/// session removes a row before it frees the record.
class TrunkCallsView : public SupervisorCallList
{
    Q_OBJECT

public:
    /// Adds a row for a call the page lists; other calls are not listed.
    void addCall(AstCall *call);
    /// Refreshes the call's row.
    void updateCall(AstCall *call);
    /// Removes the call's row.
    void removeCall(AstCall *call);
    QTreeWidgetItem *findItem(AstCall *call) const;
    /// Writes the call's cells into its row.
    virtual void updateItem(QTreeWidgetItem *row, AstCall *call) = 0;

    /// Connects the page to the session (start-up calls it once it exists).
    void ConnectSignals();

protected:
    /// `rowType` is the rows' TreeItem type.
    TrunkCallsView(const QString &objectName, const QString &labelName, int columns, bool evenColumns, int rowType,
                   QWidget *parent);
    /// Whether the page lists the call.
    virtual bool Listed(const AstCall *call) const = 0;

private:
    int m_rowType = 0;
};

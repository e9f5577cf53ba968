#pragma once

#include "ui/common/qtavelodialog.h"

// Qt
#include <QMap>
#include <QVariantMap>

/// The parked-calls module window.
class ParkingDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    explicit ParkingDialog(QWidget *parent = nullptr);
    ~ParkingDialog() override;

    /// Empties the parked-call list and redraws it.
    void reset();
    /// Stores a parked call ("uid", "slot", "parker_num", "parker_name", "parkee_num", "parkee_name") under its uid.
    void park(const QVariantMap &parkedCall);
    /// Removes the parked call with the map's "uid".
    void unpark(const QVariantMap &unparkedCall);

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();
    /// The parked calls by uid.
    const QMap<QString, QVariantMap> &ParkedCalls() const { return m_parkedCalls; }

private:
    QMap<QString, QVariantMap> m_parkedCalls;
};

extern ParkingDialog *g_pParkingDialog;

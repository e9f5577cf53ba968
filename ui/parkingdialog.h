#pragma once

#include "ui/qtavelodialog.h"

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

    int ResetCount() const { return m_resetCount; }
    /// The parked calls by uid.
    const QMap<QString, QVariantMap> &ParkedCalls() const { return m_parkedCalls; }

private:
    int m_resetCount = 0;
    QMap<QString, QVariantMap> m_parkedCalls;
};

extern ParkingDialog *g_pParkingDialog;

#pragma once

// Qt
#include <QDialog>

/// The parked-calls module window.
class ParkingDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ParkingDialog(QWidget *parent = nullptr);
    ~ParkingDialog() override;

    /// Empties the parked-call list and redraws it.
    void reset();

    int ResetCount() const { return m_resetCount; }

private:
    int m_resetCount = 0;
};

extern ParkingDialog *g_pParkingDialog;

/*
 * Keeps the parked calls in a map by uid and asks for a repaint after each change.
 */
#include "ui/parkingdialog.h"

ParkingDialog *g_pParkingDialog = nullptr;

ParkingDialog::ParkingDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pParkingDialog = this;
    setWindowTitle(tr("Parked Calls"));
}

ParkingDialog::~ParkingDialog()
{
    if (g_pParkingDialog == this)
        g_pParkingDialog = nullptr;
}

void ParkingDialog::reset()
{
    ++m_resetCount;
    m_parkedCalls.clear();
    update();
}

void ParkingDialog::park(const QVariantMap &parkedCall)
{
    // Parking a uid that is already in the map replaces the earlier entry, so a call never appears
    // twice.
    m_parkedCalls.insert(parkedCall.value(QStringLiteral("uid")).toString(), parkedCall);
    update();
}

void ParkingDialog::unpark(const QVariantMap &unparkedCall)
{
    m_parkedCalls.remove(unparkedCall.value(QStringLiteral("uid")).toString());
    update();
}

#include "ui/parkingdialog.h"

ParkingDialog *g_pParkingDialog = nullptr;

ParkingDialog::ParkingDialog(QWidget *parent)
    : QDialog(parent)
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
    update();
}

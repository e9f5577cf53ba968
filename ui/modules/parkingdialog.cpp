#include "ui/modules/parkingdialog.h"

#include "core/qnproxy/server.h"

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

void ParkingDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginStarted, this, &ParkingDialog::reset, Qt::UniqueConnection);
    connect(g_pServer, &Server::callParked, this, &ParkingDialog::park, Qt::UniqueConnection);
    connect(g_pServer, &Server::callUnparked, this, &ParkingDialog::unpark, Qt::UniqueConnection);
}

void ParkingDialog::reset()
{
    m_parkedCalls.clear();
    update();
}

void ParkingDialog::park(const QVariantMap &parkedCall)
{
    m_parkedCalls.insert(parkedCall.value(QStringLiteral("uid")).toString(), parkedCall);
    update();
}

void ParkingDialog::unpark(const QVariantMap &unparkedCall)
{
    m_parkedCalls.remove(unparkedCall.value(QStringLiteral("uid")).toString());
    update();
}

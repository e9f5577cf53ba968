#include "ui/callwindow.h"

#include "core/globals.h"

// Qt
#include <QDialog>

bool CallWindow::m_bSupervisedTransferDragOperationActive = false;

CallWindow::CallWindow(const QString &callId, QWidget *parent)
    : QTaveloDialog(parent)
    , m_callId(callId)
{
    setObjectName(QStringLiteral("CallWindow"));
}

CallWindow::~CallWindow() = default;

void CallWindow::deleteDialog()
{
    const QList<QDialog *> children = findChildren<QDialog *>();
    for (QDialog *child : children) {
        if (child->isVisible())
            child->reject();
    }
    disconnect();
    deleteLater();
}

void CallWindow::RefreshParkingLotsPopup()
{
    if (!isVisible())
        return;
    // The park menu comes with the call window itself.
    if (g_bLeastFormsRecord)
        ++m_parkingRefreshCount;
}

void CallWindow::DisableRemoteDTMF()
{
    m_remoteDTMF = false;
}

void CallWindow::UpdateDropIndication(bool show)
{
    Q_UNUSED(show)
}

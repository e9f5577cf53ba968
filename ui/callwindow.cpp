#include "ui/callwindow.h"

#include "core/globals.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"

// Qt
#include <QDialog>

bool CallWindow::m_bSupervisedTransferDragOperationActive = false;

CallWindow::CallWindow(const QString &callId, QWidget *parent)
    : QTaveloDialog(parent)
    , m_callId(callId)
{
    setObjectName(QStringLiteral("CallWindow"));

    // An outgoing call shows whether its caller ID is hidden; the one-call
    // mark of the phone is used up by the window that reads it.
    const Call *call = gPhone ? gPhone->FindCall(callId) : nullptr;
    if (call && !call->incoming) {
        m_callerIDHidden = gPhone->callerIDBlockStatus() != 0 || gPhone->m_bCallerIDHiddenOnLastCall;
        gPhone->m_bCallerIDHiddenOnLastCall = false;
    }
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

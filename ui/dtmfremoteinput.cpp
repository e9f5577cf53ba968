#include "ui/dtmfremoteinput.h"

#include "core/qnproxy/server.h"

DTMFRemoteInput *g_pDTMFRemoteInput = nullptr;

DTMFRemoteInput::DTMFRemoteInput(QWidget *parent)
    : QWidget(parent)
{
    g_pDTMFRemoteInput = this;
}

DTMFRemoteInput::~DTMFRemoteInput()
{
    if (g_pDTMFRemoteInput == this)
        g_pDTMFRemoteInput = nullptr;
}

void DTMFRemoteInput::ConnectSignals()
{
    if (g_pServer)
        connect(g_pServer, &Server::remoteDtmfReceived, this, &DTMFRemoteInput::OnRemoteDtmfReceived,
                Qt::UniqueConnection);
}

void DTMFRemoteInput::OnRemoteDtmfReceived(const QString &callUid, const QString &digit)
{
    if (!m_callId.isEmpty() && callUid == m_callId)
        processKeyEvent(digit);
}

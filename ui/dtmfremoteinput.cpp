#include "ui/dtmfremoteinput.h"

#include "core/qnproxy/server.h"
#include "core/phone/phone.h"

DTMFRemoteInput *g_pDTMFRemoteInput = nullptr;

DTMFRemoteInput::DTMFRemoteInput(QWidget *parent)
    : QWidget(parent)
{
    g_pDTMFRemoteInput = this;
    if (gPhone)
        connect(gPhone, &Phone::callEnded, this, [this](const QString &astUid) { OnCallEnded(astUid); });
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

void DTMFRemoteInput::OnCallEnded(const QString &astUid)
{
    if (!m_callId.isEmpty() && astUid == m_callId)
        stopRemoteDTMFInput();
}

#include "ui/supervisor/outgoingcallsview.h"

#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"

OutgoingCallsView *g_pOutgoingCallsView = nullptr;

OutgoingCallsView::OutgoingCallsView(QWidget *parent)
    : QWidget(parent)
{
    g_pOutgoingCallsView = this;
}

OutgoingCallsView::~OutgoingCallsView()
{
    if (g_pOutgoingCallsView == this)
        g_pOutgoingCallsView = nullptr;
}

void OutgoingCallsView::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::pbxCallAdded, this, &OutgoingCallsView::addCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallUpdated, this, &OutgoingCallsView::updateCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallRemoved, this, &OutgoingCallsView::removeCall, Qt::UniqueConnection);
}

void OutgoingCallsView::addCall(AstCall *call)
{
    if (call && call->outboundTrunk && !m_calls.contains(call))
        m_calls.append(call);
}

void OutgoingCallsView::updateCall(AstCall *call)
{
    Q_UNUSED(call)
}

void OutgoingCallsView::removeCall(AstCall *call)
{
    m_calls.removeAll(call);
}

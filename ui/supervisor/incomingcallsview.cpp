#include "ui/supervisor/incomingcallsview.h"

#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"

IncomingCallsView *g_pIncomingCallsView = nullptr;

IncomingCallsView::IncomingCallsView(QWidget *parent)
    : QWidget(parent)
{
    g_pIncomingCallsView = this;
}

IncomingCallsView::~IncomingCallsView()
{
    if (g_pIncomingCallsView == this)
        g_pIncomingCallsView = nullptr;
}

void IncomingCallsView::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::pbxCallAdded, this, &IncomingCallsView::addCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallUpdated, this, &IncomingCallsView::updateCall, Qt::UniqueConnection);
    connect(g_pServer, &Server::pbxCallRemoved, this, &IncomingCallsView::removeCall, Qt::UniqueConnection);
}

void IncomingCallsView::addCall(AstCall *call)
{
    if (call && call->inboundTrunk && !m_calls.contains(call))
        m_calls.append(call);
}

void IncomingCallsView::updateCall(AstCall *call)
{
    Q_UNUSED(call)
}

void IncomingCallsView::removeCall(AstCall *call)
{
    m_calls.removeAll(call);
}

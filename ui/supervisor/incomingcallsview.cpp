#include "ui/supervisor/incomingcallsview.h"

#include "core/qnproxy/astcall.h"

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

void IncomingCallsView::addCall(AstCall *call)
{
    if (call && call->inboundTrunk && !m_calls.contains(call))
        m_calls.append(call);
}

void IncomingCallsView::updateCall(AstCall *call)
{
    Q_UNUSED(call)
    ++m_updateCount;
}

void IncomingCallsView::removeCall(AstCall *call)
{
    ++m_removeCount;
    m_calls.removeAll(call);
}

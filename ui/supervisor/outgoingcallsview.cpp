#include "ui/supervisor/outgoingcallsview.h"

#include "core/qnproxy/astcall.h"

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

void OutgoingCallsView::addCall(AstCall *call)
{
    if (call && call->outboundTrunk && !m_calls.contains(call))
        m_calls.append(call);
}

void OutgoingCallsView::updateCall(AstCall *call)
{
    Q_UNUSED(call)
    ++m_updateCount;
}

void OutgoingCallsView::removeCall(AstCall *call)
{
    ++m_removeCount;
    m_calls.removeAll(call);
}

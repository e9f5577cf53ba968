#include "ui/contactsview.h"

ContactsView *g_pContactsView = nullptr;

ContactsView::ContactsView(QWidget *parent)
    : QWidget(parent)
{
    g_pContactsView = this;
}

ContactsView::~ContactsView() = default;

void ContactsView::UpdateVoicemailIndicator(int newCount, int oldCount, bool notify)
{
    Q_UNUSED(oldCount)
    Q_UNUSED(notify)
    m_newVoicemails = newCount;
}

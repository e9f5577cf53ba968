#include "core/crm/crmpopup.h"

#include "core/contacts/contact.h"

CrmPopup::CrmPopup(Call *call)
    : QObject(nullptr)
    , m_call(call)
{
}

CrmPopup::~CrmPopup() = default;

void CrmPopup::init(const Contact *contact)
{
    // Without an active CRM session (CRM::IsActive) the pop-up stays idle for the whole call.
    Q_UNUSED(contact)
}

void CrmPopup::doSearch()
{
}

void CrmPopup::doPopup(bool callEnded)
{
    Q_UNUSED(callEnded)
}

#include "core/crm/callpopup.h"

// Qt
#include <QtGlobal>

CallPopup::CallPopup(Call *call)
    : m_call(call)
{
}

void CallPopup::doCallPopup(CallEvent event)
{
    // The "cp_*" actions are not wired yet: no URL is opened and no application started.
    Q_UNUSED(event)
}

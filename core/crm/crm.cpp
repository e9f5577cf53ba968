#include "core/crm/crm.h"

#include "core/globals.h"

CRM *g_pCRM = nullptr;

CRM::CRM(QObject *parent)
    : QObject(parent)
{
    g_pCRM = this;
    qRegisterMetaType<CRM::ContactInfo>("CRM::ContactInfo");
}

CRM::~CRM() = default;

void CRM::UpdateSession()
{
    if (g_bLeastFormsRecord)
        ++m_updateSessionCount;
}

void CRM::LoadConfigFromServer(const QVariantMap &reply)
{
    m_serverConfig = reply.value(QStringLiteral("config")).toMap();
}

void CRM::LogCall(Call *call)
{
    // Call logs need an active session (IsActive), which the client does not open yet.
    Q_UNUSED(call)
}

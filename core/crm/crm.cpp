#include "core/crm/crm.h"

#include "core/globals.h"

CRM *g_pCRM = nullptr;

CRM::CRM(QObject *parent)
    : QObject(parent)
{
    g_pCRM = this;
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

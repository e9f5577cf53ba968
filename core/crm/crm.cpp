#include "core/crm/crm.h"

CRM *g_pCRM = nullptr;

CRM::CRM(QObject *parent)
    : QObject(parent)
{
    g_pCRM = this;
}

CRM::~CRM() = default;

#include "core/callcenter/callcentermanager.h"

CallCenterManager *g_CallCenterManager = nullptr;

CallCenterManager::CallCenterManager(QObject *parent)
    : QObject(parent)
{
    g_CallCenterManager = this;
}

CallCenterManager::~CallCenterManager() = default;

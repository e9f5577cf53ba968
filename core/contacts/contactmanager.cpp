#include "core/contacts/contactmanager.h"

ContactManager *g_pContactManager = nullptr;

ContactManager::ContactManager(QObject *parent)
    : QObject(parent)
{
    g_pContactManager = this;
}

ContactManager::~ContactManager() = default;

/*
 * The constructor publishes the module bar manager through g_pModuleBarManager.
 */
#include "core/modulebarmanager.h"

ModuleBarManager *g_pModuleBarManager = nullptr;

ModuleBarManager::ModuleBarManager(QObject *parent)
    : QObject(parent)
{
    g_pModuleBarManager = this;
}

ModuleBarManager::~ModuleBarManager() = default;

/*
 * Makes the manager object reachable through a global pointer set on construction.
 */
#include "ui/modulewindowmanager.h"

ModuleWindowManager *gModuleWindowManager = nullptr;

ModuleWindowManager::ModuleWindowManager(QObject *parent)
    : QObject(parent)
{
    gModuleWindowManager = this;
}

ModuleWindowManager::~ModuleWindowManager() = default;

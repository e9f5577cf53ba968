/*
 * Counts update checks, but only while g_bLeastFormsRecord is set, and publishes the latest
 * instance through gUpdater.
 */
#include "core/updater.h"

#include "core/globals.h"

Updater *gUpdater = nullptr;

Updater::Updater(QObject *parent)
    : QObject(parent)
{
    gUpdater = this;
}

Updater::~Updater() = default;

void Updater::checkForUpdates(bool manual)
{
    Q_UNUSED(manual)
    if (g_bLeastFormsRecord)
        ++m_checkCount;
}

#include "core/updater.h"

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
    ++m_checkCount;
}

#include "core/base/desktoplauncher.h"

#include "core/base/systemdesktoplauncher.h"

// Qt
#include <QAtomicPointer>

namespace {
QAtomicPointer<DesktopLauncher> g_installed;
} // namespace

DesktopLauncher::~DesktopLauncher() = default;

DesktopLauncher *DesktopLauncher::instance()
{
    if (DesktopLauncher *launcher = g_installed.loadAcquire())
        return launcher;
    static SystemDesktopLauncher system;
    return &system;
}

void DesktopLauncher::setInstance(DesktopLauncher *launcher)
{
    g_installed.storeRelease(launcher);
}

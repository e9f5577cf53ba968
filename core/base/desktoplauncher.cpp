/*
 * Provides the process-wide choice of desktop launcher and the callback forms of opening files and
 * folders, which by default wrap the plain calls and report their result before returning.
 */
#include "core/base/desktoplauncher.h"

#include "core/base/systemdesktoplauncher.h"

// Qt
#include <QAtomicPointer>
#include <QUrl>

namespace {
QAtomicPointer<DesktopLauncher> g_installed;
} // namespace

DesktopLauncher::~DesktopLauncher() = default;

void DesktopLauncher::OpenFile(const QString &path, std::function<void(bool opened)> done)
{
    const bool opened = OpenUrl(QUrl::fromLocalFile(path));
    if (done)
        done(opened);
}

void DesktopLauncher::ShowInFolder(const QString &path, std::function<void(bool shown)> done)
{
    const bool shown = ShowItemInFileManager(path);
    if (done)
        done(shown);
}

DesktopLauncher *DesktopLauncher::instance()
{
    if (DesktopLauncher *launcher = g_installed.loadAcquire())
        return launcher;
    // Created on the first call that finds no installed launcher.
    static SystemDesktopLauncher system;
    return &system;
}

void DesktopLauncher::setInstance(DesktopLauncher *launcher)
{
    g_installed.storeRelease(launcher);
}

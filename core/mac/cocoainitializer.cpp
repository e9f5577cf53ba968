/*
 * Forwards the static desktop operations, apart from the empty Uninitialize, to the
 * DesktopIntegration instance and passes back its answer where there is one. The instance is used
 * directly, so it must exist before any of these calls. The class holds no state of its own.
 */
#include "core/mac/cocoainitializer.h"

#include "core/mac/desktopintegration.h"

CocoaInitializer::CocoaInitializer() = default;
CocoaInitializer::~CocoaInitializer() = default;

void CocoaInitializer::Uninitialize() {}

void CocoaInitializer::SetTaveloUrlHandler()
{
    DesktopIntegration::instance()->InstallUrlHandler();
}

void CocoaInitializer::SetModuleDialogNSWindowLevels(bool raise)
{
    DesktopIntegration::instance()->ApplyModuleWindowLevels(raise);
}

void CocoaInitializer::UpdateApplicationIconBadge(const QString &badge)
{
    DesktopIntegration::instance()->SetBadge(badge);
}

bool CocoaInitializer::IsDarkModeOn()
{
    return DesktopIntegration::instance()->IsDarkModeOn();
}

bool CocoaInitializer::PauseiTunes(bool pause)
{
    return DesktopIntegration::instance()->PauseMusicPlayer(pause);
}

namespace tavelo {
bool IsYosemiteOrAbove()
{
    // The macOS version test; no macOS release applies on Linux.
    return false;
}
} // namespace tavelo

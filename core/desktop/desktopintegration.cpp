/*
 * Supplies do-nothing defaults for the optional desktop operations and decides which integration
 * the process uses: the one in the atomic pointer, or else a Linux one kept here.
 */
#include "core/desktop/desktopintegration.h"

#include "core/desktop/linuxdesktopintegration.h"

// Qt
#include <QAtomicPointer>

namespace {
QAtomicPointer<DesktopIntegration> g_installed;
} // namespace

DesktopIntegration::~DesktopIntegration() = default;

bool DesktopIntegration::PauseMusicPlayer(bool pause)
{
    Q_UNUSED(pause)
    return false;
}

std::optional<quint64> DesktopIntegration::IdleSeconds() const
{
    return std::nullopt;
}

bool DesktopIntegration::ShowNotification(const QString &title, const QString &text, const QImage &image,
                                          std::function<void()> onClicked)
{
    Q_UNUSED(title)
    Q_UNUSED(text)
    Q_UNUSED(image)
    Q_UNUSED(onClicked)
    return false;
}

bool DesktopIntegration::CanShowNotifications() const
{
    return false;
}

DesktopIntegration *DesktopIntegration::instance()
{
    if (DesktopIntegration *integration = g_installed.loadAcquire())
        return integration;
    // Built on the first call that finds nothing installed, so a test that installs its own
    // beforehand never constructs it. It then lives until the process exits.
    static LinuxDesktopIntegration linuxIntegration;
    return &linuxIntegration;
}

void DesktopIntegration::setInstance(DesktopIntegration *integration)
{
    g_installed.storeRelease(integration);
}

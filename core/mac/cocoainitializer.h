#pragma once

// Qt
#include <QString>

/// Desktop operations of the platform: badge, window levels, notifications,
/// URL hand-off. The static operations go to DesktopIntegration::instance().
class CocoaInitializer final
{
public:
    CocoaInitializer();
    ~CocoaInitializer();

    static void Uninitialize();
    /// Makes the program the handler of its URL schemes.
    static void SetTaveloUrlHandler();
    /// Re-applies the visible module windows' always-on-top level; raises them first when raise is true.
    static void SetModuleDialogNSWindowLevels(bool raise);
    /// Sets the application icon's badge; empty removes it.
    static void UpdateApplicationIconBadge(const QString &badge);
    static bool IsDarkModeOn();
    /// Pauses (true) a playing music player or resumes (false) a paused one;
    /// true only when that command was sent.
    static bool PauseiTunes(bool pause);
};

namespace tavelo {
/// macOS 10.10 or later; always false on Linux.
bool IsYosemiteOrAbove();
} // namespace tavelo

#pragma once

// Qt
#include <QString>

/// Desktop operations of the platform: badge, window levels, notifications,
/// URL hand-off. On Linux they go to the freedesktop services.
class CocoaInitializer final
{
public:
    CocoaInitializer();
    ~CocoaInitializer();

    static void Uninitialize();
    static void SetTaveloUrlHandler();
    static void SetModuleDialogNSWindowLevels(bool raise);
    static void UpdateApplicationIconBadge(const QString &badge);
    static bool IsDarkModeOn();
};

namespace tavelo {
bool IsYosemiteOrAbove();
} // namespace tavelo

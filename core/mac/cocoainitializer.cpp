#include "core/mac/cocoainitializer.h"

CocoaInitializer::CocoaInitializer() = default;
CocoaInitializer::~CocoaInitializer() = default;

void CocoaInitializer::Uninitialize() {}
void CocoaInitializer::SetTaveloUrlHandler() {}
void CocoaInitializer::SetModuleDialogNSWindowLevels(bool raise) { Q_UNUSED(raise) }
void CocoaInitializer::UpdateApplicationIconBadge(const QString &badge) { Q_UNUSED(badge) }
bool CocoaInitializer::IsDarkModeOn() { return false; }

namespace tavelo {
bool IsYosemiteOrAbove() { return false; }
} // namespace tavelo

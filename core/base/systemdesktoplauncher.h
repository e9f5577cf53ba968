#pragma once

#include "core/base/desktoplauncher.h"

/// The desktop launcher of a Linux desktop: QProcess with argument lists,
/// QDesktopServices, and the freedesktop FileManager1 service.
class SystemDesktopLauncher final : public DesktopLauncher
{
public:
    int Execute(const QString &program, const QStringList &arguments) override;
    bool StartDetached(const QString &program, const QStringList &arguments) override;
    bool OpenUrl(const QUrl &url) override;
    bool ShowItemInFileManager(const QString &path) override;
};

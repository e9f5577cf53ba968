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
    /// ShowItems of the session's FileManager1 service; where there is none,
    /// or it answers with an error, the folder through OpenFile, whose
    /// result is told.
    void ShowInFolder(const QString &path, std::function<void(bool shown)> done) override;
    /// Runs "xdg-open" and reads its exit status (xdg-open started detached,
    /// as QDesktopServices starts it, says nothing when no program takes the
    /// file); QDesktopServices where there is no xdg-open.
    void OpenFile(const QString &path, std::function<void(bool opened)> done) override;
};

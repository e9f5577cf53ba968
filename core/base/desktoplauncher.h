#pragma once

// Qt
#include <QString>
#include <QStringList>

// std
#include <functional>

class QUrl;

/// Hands programs, links and files to the desktop. Every start uses an
/// argument list, never a shell. Tests install a recording fake.
class DesktopLauncher
{
public:
    virtual ~DesktopLauncher();

    /// Runs a program and waits for it to end; its exit code, or -1 when it did not start.
    virtual int Execute(const QString &program, const QStringList &arguments) = 0;
    /// Starts a program without waiting; false when it did not start.
    virtual bool StartDetached(const QString &program, const QStringList &arguments) = 0;
    /// Opens a URL with the desktop's default application (QDesktopServices).
    virtual bool OpenUrl(const QUrl &url) = 0;
    /// Shows a file selected in the desktop's file manager.
    virtual bool ShowItemInFileManager(const QString &path) = 0;
    /// The same, and tells done whether the file or its folder was shown
    /// (false: no file manager took it), now or later on the calling
    /// thread. By default: ShowItemInFileManager's result.
    virtual void ShowInFolder(const QString &path, std::function<void(bool shown)> done);
    /// Opens a local file with the desktop's default application without
    /// waiting for it, and tells done whether that worked (false: the
    /// desktop has no program for it, or the program failed), now or later
    /// on the calling thread. By default: OpenUrl with the file's URL.
    virtual void OpenFile(const QString &path, std::function<void(bool opened)> done);

    /// The launcher in use: the installed one, else the system launcher.
    static DesktopLauncher *instance();
    /// Installs a launcher (not owned); nullptr restores the system launcher.
    static void setInstance(DesktopLauncher *launcher);
};

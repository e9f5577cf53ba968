#pragma once

// Hand-offs to the desktop (links, files, folders, e-mail), sound playback,
// the round avatar mask and a blocking sleep. Every program start goes
// through DesktopLauncher with an argument list.

// Qt
#include <QString>

// std
#include <functional>

class QObject;
class QPixmap;

/// Opens a link with the desktop's default application in a worker thread;
/// blocks until the opener returns unless noWait is set.
void OpenLinkInDefaultApplication(const QString &link, bool noWait = false);
/// Opens a local file with its default application.
void OpenFileInDefaultSystemApp(const QString &path);
/// The same, and calls failed (on this thread, now or later, while context
/// lives) when nothing opened the file: the desktop has no program for its
/// type, or the program failed.
void OpenFileInDefaultSystemApp(const QString &path, QObject *context, std::function<void()> failed);
/// Shows the file selected in the desktop's file manager.
void OpenContainingFolder(const QString &path);
/// The same, and calls failed (on this thread, now or later, while context
/// lives) when nothing showed the file or its folder: the desktop has no
/// file manager.
void OpenContainingFolder(const QString &path, QObject *context, std::function<void()> failed);
/// Opens a new message to the address in the default mail program, without waiting;
/// nothing for an empty address.
void SendEmailUsingDefaultClient(const QString &address);
/// Plays a sound file once through the program's SoundPlayer; nothing for an
/// empty path or while no player exists.
void PlaySoundFile(const QString &path);
/// Makes everything outside the pixmap's inscribed ellipse transparent.
void addCircleMask(QPixmap &pixmap);
/// Blocks the calling thread for the given number of milliseconds.
void qSleep(int milliseconds);

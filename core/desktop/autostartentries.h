#pragma once

// Qt
#include <QString>
#include <QStringList>

/// The programs the desktop starts when the user logs in: the XDG autostart
/// folder ("autostart" in the user's configuration folder, usually
/// ~/.config/autostart), one ".desktop" entry per program. An entry starts a
/// program when the first word of its "Exec" line is the program's path
/// (compared ignoring letter case).
class AutostartEntries final
{
public:
    /// The autostart folder.
    static QString Folder();

    /// Brings the folder in line with the switch for the program at
    /// `executable`: switched off, the first entry that starts it is removed
    /// (a second one stays until the next call); switched on, an entry is
    /// added when none starts it. Other programs' entries are left alone.
    /// False when the folder or the new entry could not be written.
    static bool Update(bool launchAtLogin, const QString &executable, const QString &name);

    /// The entries of the folder that start the executable, in name order (full paths).
    static QStringList EntriesFor(const QString &executable);

    /// The program an "Exec" value starts: its first word, with the quoting
    /// and escapes of the desktop-entry format undone.
    static QString ProgramOf(const QString &exec);
    /// The "Exec" value that starts the program without arguments.
    static QString ExecFor(const QString &program);

    /// Entries of the folder that are looked at, at most (the rest is ignored).
    static constexpr int kMaxEntries = 1000;
    /// Bytes of one entry that are read, at most; a larger file is no entry of ours.
    static constexpr qint64 kMaxEntrySize = 64 * 1024;
};

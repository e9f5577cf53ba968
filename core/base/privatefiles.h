#pragma once

// The data folder and the files the program keeps in it are for the user
// alone: folders get mode 0700 and files 0600, whatever the umask, and
// folders and files left open to others by an earlier version are closed.

// Qt
#include <QString>

/// Creates the folder (its parents as needed) and gives it mode 0700; false
/// when it does not exist afterwards.
bool MakePrivateFolder(const QString &path);

/// Creates the file empty with mode 0600 when it is missing, and gives an
/// existing one mode 0600; false when neither works. Call it before opening a
/// file the program writes, so that the file is never open to others.
bool EnsurePrivateFile(const QString &path);

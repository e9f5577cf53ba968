#pragma once

// Qt
#include <QString>

class QFile;

/// Opens a file for reading when it is a regular file of at most maxBytes.
/// It is opened without waiting (a pipe with no writer would block) and then
/// checked, so a link to a device, a pipe or a socket is never read. On
/// failure `reason` says why, in a few words.
bool OpenRegularFile(const QString &path, qint64 maxBytes, QFile *file, QString *reason);

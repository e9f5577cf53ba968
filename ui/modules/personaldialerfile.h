#pragma once

// Qt
#include <QByteArray>
#include <QString>

class QFile;
class QIODevice;

/// The lines of the personal dialer's file, read one at a time. A line may
/// hold kMaxLineBytes besides its terminator; a longer one is skipped whole,
/// so that no part of it is ever taken for a row of its own.
class PersonalDialerFile final
{
public:
    static constexpr int kMaxLineBytes = 64 * 1024;

    /// One line as read: its bytes, terminator included, and its number in
    /// the file (counted from 1, blank lines too).
    struct Line {
        QByteArray bytes;
        int number = 0;
        /// Longer than kMaxLineBytes: none of it is in `bytes`.
        bool tooLong = false;
    };

    /// Opens the file for reading: a regular file, opened without waiting, so
    /// that a pipe or a device named as the file never blocks.
    static bool Open(const QString &path, QFile &file);

    /// Reads from an open device (not owned).
    explicit PersonalDialerFile(QIODevice &device);

    bool AtEnd() const;
    /// The next line; an empty one past the end.
    Line ReadLine();
    /// The next line with something in it but blanks, decoded as UTF-8 (raw,
    /// as read), over-long lines passed; a null string at the end.
    QString NextNonEmptyLine();

private:
    QIODevice &m_device;
    int m_lineNumber = 0;
};

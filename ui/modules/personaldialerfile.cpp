/*
 * Reads lines from a borrowed device while capping the memory one line can take. NextNonEmptyLine
 * is built on ReadLine, so both move the same device position and line counter, and the device
 * must outlive the reader.
 */
#include "ui/modules/personaldialerfile.h"

#include "core/base/regularfile.h"

// Qt
#include <QFile>

// std
#include <limits>

bool PersonalDialerFile::Open(const QString &path, QFile &file)
{
    QString reason;
    return OpenRegularFile(path, std::numeric_limits<qint64>::max(), &file, &reason);
}

PersonalDialerFile::PersonalDialerFile(QIODevice &device)
    : m_device(device)
{
}

bool PersonalDialerFile::AtEnd() const
{
    return m_device.atEnd();
}

PersonalDialerFile::Line PersonalDialerFile::ReadLine()
{
    Line line;
    if (m_device.atEnd())
        return line;
    line.number = ++m_lineNumber;
    // readLine(n) returns at most n - 1 bytes: room for the longest line and "\r\n".
    constexpr qint64 kReadBytes = kMaxLineBytes + 3;
    line.bytes = m_device.readLine(kReadBytes);
    if (!line.bytes.endsWith('\n') && line.bytes.size() == kReadBytes - 1) {
        // Drains the rest of the long line so that the next call starts on a fresh one; an empty
        // read, at the end or on failure, also stops the loop.
        for (;;) {
            const QByteArray rest = m_device.readLine(kReadBytes);
            if (rest.isEmpty() || rest.endsWith('\n'))
                break;
        }
        line.tooLong = true;
    } else {
        int content = line.bytes.size();
        if (line.bytes.endsWith('\n'))
            content -= line.bytes.endsWith("\r\n") ? 2 : 1;
        // 65537 bytes plus "\n" fit into one read but still exceed the limit of 65536.
        line.tooLong = content > kMaxLineBytes;
    }
    if (line.tooLong)
        line.bytes.clear();
    return line;
}

QString PersonalDialerFile::NextNonEmptyLine()
{
    while (!m_device.atEnd()) {
        const Line line = ReadLine();
        const QString text = QString::fromUtf8(line.bytes);
        if (!line.tooLong && !text.trimmed().isEmpty())
            return text;
    }
    return QString();
}

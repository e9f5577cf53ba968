/*
 * Opens first and checks afterwards on the descriptor itself, so the file examined is the very one
 * that is read, even if the path is pointed elsewhere meanwhile.
 */
#include "core/base/regularfile.h"

// Qt
#include <QFile>

// POSIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// std
#include <cerrno>
#include <cstring>

bool OpenRegularFile(const QString &path, qint64 maxBytes, QFile *file, QString *reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("not a regular file");
        return false;
    }
    // A file of exactly maxBytes is still accepted.
    if (info.st_size > maxBytes) {
        ::close(fd);
        *reason = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return false;
    }
    // From success on, the QFile owns the descriptor and closes it; until then each failure path
    // closes it here.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file->errorString();
        return false;
    }
    return true;
}

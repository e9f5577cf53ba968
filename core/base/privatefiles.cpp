#include "core/base/privatefiles.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

// POSIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

} // namespace

bool MakePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created with the mode at once; an existing folder is closed afterwards.
    if (::mkdir(native.constData(), kFolderMode) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & 07777) != kFolderMode)
        ::chmod(native.constData(), kFolderMode);
    return true;
}

bool EnsurePrivateFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & 07777) == kFileMode)
        return true;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    // The umask may have taken bits away from a new file; an old one may have more.
    const bool changed = ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return changed;
}

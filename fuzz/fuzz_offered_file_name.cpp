// A file offer's name fields to the local file it is received into:
// FTHandler::OfferedName (the Base64 date field as peers of this program send
// it, else the name field) and FTHandler::LocalFileName in a download folder
// that already holds a few files.
//
// Input: the name field's bytes, a zero byte, then the date field's bytes.
//
// The local name is empty (the offer is refused) or one plain file name
// directly inside the folder: no folder part, no "." or "..", no control
// character, not longer than a file name may be, not a file that exists or a
// name another pending offer holds, and the same for the system as for Qt.

#include "core/xmpp/chathistorystore.h"
#include "core/xmpp/fthandler.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// std
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const QString &Folder()
{
    static QTemporaryDir *folder = [] {
        auto *dir = new QTemporaryDir; // lives until the process ends
        for (const char *name : {"a.txt", "a-1.txt", "notes", "backup.tar.gz"}) {
            QFile file(dir->path() + QLatin1Char('/') + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
        }
        return dir;
    }();
    static const QString path = folder->path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t zero = input.find('\0');
    const std::string name = zero == std::string::npos ? input : input.substr(0, zero);
    const std::string date = zero == std::string::npos ? std::string() : input.substr(zero + 1);
    const QString offered = FTHandler::OfferedName(name, date);
    const QStringList pending{QStringLiteral("pending.bin")};
    const QString local = FTHandler::LocalFileName(Folder(), offered, pending);
    if (local.isEmpty())
        return 0;
    if (local.contains(QLatin1Char('/')) || local == QLatin1String(".") || local == QLatin1String("..")
        || ChatHistoryStore::HasControlCharacter(local) || local.toUtf8().size() > 255 + 3)
        std::abort();
    const QString path = Folder() + QLatin1Char('/') + local;
    if (QFileInfo(QDir::cleanPath(path)).absolutePath() != QDir(Folder()).absolutePath())
        std::abort();
    if (QFile::exists(path) || pending.contains(local))
        std::abort();
    // What the system is given names the same file Qt checked.
    if (QFile::decodeName(QFile::encodeName(path)) != path)
        std::abort();
    return 0;
}

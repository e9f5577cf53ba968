// The machine-wide shared configuration: any bytes as the file's. What they
// give is a map (empty when they hold none); the map written as the file's
// line reads back as the same map; and the file read from disk gives what
// its bytes give (nothing, past the size bound).

#include "core/base/json.h"
#include "core/base/sharedconfig.h"
#include "fuzz/fuzzsession.h"

// Qt
#include <QFile>

// std
#include <cstdint>
#include <cstdlib>

namespace {

const QString &FilePath()
{
    static const QString path = [] {
        const QString file = fuzzsession::ApplicationFolder() + QStringLiteral("/tavelo.conf");
        SharedConfig::SetFilePath(file);
        return file;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString &path = FilePath();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QVariantMap map = SharedConfig::ParseText(bytes);

    // Written as SaveData writes it, the map comes back unchanged.
    const QByteArray line = SharedConfig::EncodeText(map);
    if (map.isEmpty() != line.isEmpty() || line.contains('\n'))
        std::abort();
    const QVariantMap again = SharedConfig::ParseText(line + '\n');
    if (json_serialize(again) != json_serialize(map))
        std::abort();

    // The file on disk reads as its bytes, and its eight values come from the map.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    // A file past the size bound is not read at all.
    const bool small = bytes.size() <= SharedConfig::kMaxFileBytes;
    if (json_serialize(SharedConfig::GetData()) != json_serialize(small ? map : QVariantMap()))
        std::abort();
    QString email, password, server, sipProxy, polycomIp;
    int edition = 0;
    bool softphone = false, deskphone = false;
    SharedConfig::GetSettings(email, password, server, sipProxy, edition, softphone, deskphone, polycomIp);
    if (email != map.value(QStringLiteral("email")).toString()
        || password != map.value(QStringLiteral("password")).toString())
        std::abort();
    return 0;
}

// json_parse and json_serialize: whatever parses is written as one line of
// pure ASCII that parses again to the same value and is written the same.

#include "core/base/json.h"

// std
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool ok = false;
    const QVariant value = json_parse(QByteArray(reinterpret_cast<const char *>(data), int(size)), &ok);
    if (!ok)
        return 0;
    const QByteArray once = json_serialize(value);
    for (const char c : once) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte < 0x20)
            std::abort();
    }
    bool again = false;
    const QVariant reparsed = json_parse(once, &again);
    if (!again || json_serialize(reparsed) != once)
        std::abort();
    return 0;
}

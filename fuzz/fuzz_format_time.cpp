// FormatTime with any number of seconds, both flags and any format.
//
// Input: four bytes of seconds (little-endian), one byte of flags (bit 0
// with seconds, bit 1 short below an hour), then the format as UTF-8.

#include "core/base/texthelpers.h"

// std
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    int32_t seconds = 0;
    std::memcpy(&seconds, data, sizeof seconds);
    const bool withSeconds = data[4] & 1;
    const bool shortBelowHour = data[4] & 2;
    const QString format = QString::fromUtf8(reinterpret_cast<const char *>(data + 5), int(size - 5));
    const QString text = FormatTime(seconds, withSeconds, format, shortBelowHour);
    // Each conversion writes at most its width (below 10,000) or the number's digits.
    if (text.size() > 16 + qint64(format.size() + 16) * 10000)
        std::abort();
    if (format.isEmpty() && text.isEmpty())
        std::abort();
    return 0;
}

// DecodePassword of any stored text, read as UTF-8 and as Latin-1: never
// fails, stops at the first zero byte, and what it gives survives
// EncodePassword and DecodePassword unchanged.

#include "core/base/password.h"

// std
#include <cstdint>
#include <cstdlib>

namespace {

void Check(const QString &stored)
{
    const QString plain = DecodePassword(stored);
    if (plain.contains(QChar(0)))
        std::abort();
    if (DecodePassword(EncodePassword(plain)) != plain)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    Check(QString::fromUtf8(text, int(size)));
    Check(QString::fromLatin1(text, int(size)));
    // Any password typed: valid text without zero characters comes back as it went in.
    QString typed = QString::fromUtf8(text, int(size));
    typed.remove(QChar(0));
    if (DecodePassword(EncodePassword(typed)) != typed)
        std::abort();
    return 0;
}

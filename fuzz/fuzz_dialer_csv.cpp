// The personal dialer's file reader: any bytes as the file. Every line is
// read exactly once, numbered in order; a line that is kept comes back
// byte for byte and within the bound; an over-long one comes back as none
// of its bytes, so no part of it can become a row of its own.

#include "fuzz/fuzzsession.h"
#include "ui/modules/personaldialerfile.h"

// Qt
#include <QBuffer>

// std
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsession::ApplicationFolder();
    // The first byte repeats the rest (1 to 4 times) so that short inputs
    // can still make lines past the bound; the rest is the file.
    if (size == 0)
        return 0;
    const QByteArray unit(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray bytes = unit.repeated(1 + (data[0] & 3));
    if (data[0] & 4)
        bytes = QByteArray(PersonalDialerFile::kMaxLineBytes - 8 + (data[0] >> 3), 'x') + bytes;

    // The lines as the file holds them: split after each line feed.
    QList<QByteArray> expected;
    for (int at = 0; at < bytes.size();) {
        const int end = bytes.indexOf('\n', at);
        const int next = end < 0 ? bytes.size() : end + 1;
        expected << bytes.mid(at, next - at);
        at = next;
    }

    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        std::abort();
    PersonalDialerFile reader(buffer);
    int number = 0;
    while (!reader.AtEnd()) {
        const PersonalDialerFile::Line line = reader.ReadLine();
        if (line.number != ++number || number > expected.size())
            std::abort();
        QByteArray content = expected.at(number - 1);
        if (content.endsWith('\n'))
            content.chop(content.endsWith("\r\n") ? 2 : 1);
        const bool tooLong = content.size() > PersonalDialerFile::kMaxLineBytes;
        if (line.tooLong != tooLong)
            std::abort();
        if (tooLong ? !line.bytes.isEmpty() : line.bytes != expected.at(number - 1))
            std::abort();
    }
    if (number != expected.size())
        std::abort();
    return 0;
}

// The proxy connection's line framing and the session's line dispatch: the
// input is what the PBX sends, cut into reads; every complete line goes to
// the dispatch of a session with a small directory.
//
// Input: the first byte sets the size of the reads (1 to 256 bytes), the
// rest is the byte stream.

#include "core/qnproxy/qnclient.h"
#include "fuzz/fuzzsession.h"

// std
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsession::Session();
    fuzzsession::ResetDirectory();

    const int readSize = 1 + data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray buffer;
    QByteArray framed;
    int scanned = 0;
    for (int offset = 0; offset < stream.size(); offset += readSize) {
        buffer.append(stream.mid(offset, readSize));
        const QList<QByteArray> lines = QNClient::SplitCompleteLines(buffer, scanned);
        for (const QByteArray &line : lines) {
            if (line.contains('\n'))
                std::abort();
            framed += line + '\n';
            fuzzsession::Feed(line);
        }
    }
    // The framing loses and adds nothing: the lines and the rest are the stream.
    if (framed + buffer != stream)
        std::abort();
    fuzzsession::Settle();
    return 0;
}

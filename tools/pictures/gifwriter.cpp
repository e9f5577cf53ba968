/*
 * Encodes a list of images as a looping GIF in memory. Write flattens the frames to opaque or
 * transparent pixels, settles one palette shared by them all, then writes the header and, per
 * frame, its control block and Lzw-compressed palette indices. Because the palette is global, all
 * frames must be scanned before the first byte is written.
 */
#include "tools/pictures/gifwriter.h"

// Qt
#include <QHash>
#include <QVector>

namespace {

// GIF stores 16-bit numbers low byte first: 300 becomes 2C 01.
void PutShort(QByteArray *out, int value)
{
    out->append(char(value & 0xff));
    out->append(char((value >> 8) & 0xff));
}

/// A frame as opaque colours on the matte, 0 standing for transparent.
QVector<QRgb> Flatten(const QImage &frame, const QColor &matte)
{
    const QImage image = frame.convertToFormat(QImage::Format_ARGB32);
    QVector<QRgb> pixels;
    pixels.reserve(image.width() * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            // An opaque pixel has alpha 255, so even black is 0xff000000 and cannot be confused
            // with the 0 for transparent.
            if (alpha < 128) {
                pixels.append(0);
                continue;
            }
            auto blend = [alpha](int colour, int background) { return (colour * alpha + background * (255 - alpha)) / 255; };
            pixels.append(qRgba(blend(qRed(pixel), matte.red()), blend(qGreen(pixel), matte.green()),
                                blend(qBlue(pixel), matte.blue()), 255));
        }
    }
    return pixels;
}

// Rounds each channel to its nearest cube step. Grey 128 gives r 3, g 3, b 3 and index 1 + (3 * 7
// + 3) * 6 + 3 = 148; white gives the highest index, 252. The formula must match the palette loop
// in Write.
int CubeIndex(QRgb colour)
{
    const int r = (qRed(colour) * 5 + 127) / 255;
    const int g = (qGreen(colour) * 6 + 127) / 255;
    const int b = (qBlue(colour) * 5 + 127) / 255;
    return 1 + (r * 7 + g) * 6 + b;
}

} // namespace

QByteArray GifWriter::Write(const QList<QImage> &frames, int delayMs, const QColor &matte)
{
    if (frames.isEmpty())
        return QByteArray();
    const int width = frames.first().width();
    const int height = frames.first().height();

    QList<QVector<QRgb>> flat;
    QHash<QRgb, int> exact;
    for (const QImage &frame : frames) {
        // Frames of another size are stretched to the first one's, since every frame is written
        // with the same width and height.
        flat.append(Flatten(frame.scaled(width, height), matte));
        for (QRgb pixel : flat.last()) {
            // Colours are numbered from 1 in order of appearance. Collecting stops at 256, which
            // is enough to show that they do not fit into 255 entries.
            if (pixel != 0 && !exact.contains(pixel) && exact.size() < 256)
                exact.insert(pixel, exact.size() + 1);
        }
    }
    // Index 0 is transparent; 1 to 255 the colours.
    QVector<QRgb> palette(256, qRgb(0, 0, 0));
    const bool cube = exact.size() > 255;
    if (cube) {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette[1 + (r * 7 + g) * 6 + b] = qRgb(r * 255 / 5, g * 255 / 6, b * 255 / 5);
    } else {
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            palette[it.value()] = it.key();
    }

    QByteArray out("GIF89a");
    PutShort(&out, width);
    PutShort(&out, height);
    out.append(char(0xf7)); // global colour table of 256 entries
    out.append(char(0));    // background index
    out.append(char(0));    // no aspect ratio
    for (QRgb colour : palette) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    // Loop for ever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    PutShort(&out, 0);
    out.append(char(0));

    for (const QVector<QRgb> &pixels : qAsConst(flat)) {
        // Graphic control: restore to background, transparent index 0, the delay.
        out.append("\x21\xf9\x04", 3);
        // Without restoring the background, the previous frame would show through the transparent
        // pixels of the next.
        out.append(char(0x09));
        // The delay is in hundredths of a second: 100 ms gives 10, and 4 ms would round to 0 but
        // is raised to 1.
        PutShort(&out, qMax(1, (delayMs + 5) / 10));
        out.append(char(0));
        out.append(char(0));
        // Image descriptor, no local colour table.
        out.append(char(0x2c));
        PutShort(&out, 0);
        PutShort(&out, 0);
        PutShort(&out, width);
        PutShort(&out, height);
        out.append(char(0));
        QByteArray indices;
        indices.reserve(pixels.size());
        for (QRgb pixel : pixels)
            indices.append(char(pixel == 0 ? 0 : cube ? CubeIndex(pixel) : exact.value(pixel)));
        out.append(char(8));
        const QByteArray data = Lzw(indices, 8);
        // Image data is cut into blocks of at most 255 bytes, each after its length: 600 bytes
        // become 255, 255 and 90. A zero length ends them.
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

// Emits the code of the longest run already in the table, then adds that run plus the next byte as
// a new code. With 8 bits, clear is 256, end 257 and the first new code 258, so the indices 5, 5,
// 5 become 256, 5, 258, 257.
QByteArray GifWriter::Lzw(const QByteArray &indices, int minimumCodeSize)
{
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    int codeSize = minimumCodeSize + 1;
    auto emitCode = [&](int code) {
        // Codes are packed from the lowest bit up. At most 7 bits are left over between calls, so
        // a 12-bit code fits easily.
        buffer |= quint32(code) << bits;
        bits += codeSize;
        while (bits >= 8) {
            out.append(char(buffer & 0xff));
            buffer >>= 8;
            bits -= 8;
        }
    };

    QHash<quint32, int> table; // (prefix code << 8 | byte) -> code
    int next = end + 1;
    emitCode(clear);
    int prefix = -1;
    for (const char c : indices) {
        // Indices above 127 may be negative as char; quint8 restores 0 to 255 for the key.
        const int byte = quint8(c);
        if (prefix < 0) {
            prefix = byte;
            continue;
        }
        const quint32 key = (quint32(prefix) << 8) | quint32(byte);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        emitCode(prefix);
        if (next < 4095) {
            table.insert(key, next);
            // The decoder widens its codes once the table reaches the next power of two.
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
            ++next;
        } else {
            // GIF codes have at most 12 bits, so the table starts afresh before 4095 is assigned.
            // The clear code still goes out at the old width; only then does the width drop back.
            emitCode(clear);
            table.clear();
            next = end + 1;
            codeSize = minimumCodeSize + 1;
        }
        prefix = byte;
    }
    if (prefix >= 0)
        emitCode(prefix);
    emitCode(end);
    if (bits > 0)
        out.append(char(buffer & 0xff));
    return out;
}

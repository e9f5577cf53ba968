#pragma once

// Qt
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

/// Writes an animated GIF (GIF89a, looping) of frames of one size. Qt reads
/// GIF but does not write it. Pixels at least half opaque are laid on the
/// matte colour; the others stay transparent. The colours are those of the
/// frames when they are at most 255, else a 6 x 7 x 6 colour cube.
class GifWriter final
{
public:
    /// The GIF file of the frames, each shown delayMs (rounded to 10 ms).
    static QByteArray Write(const QList<QImage> &frames, int delayMs, const QColor &matte);

private:
    static QByteArray Lzw(const QByteArray &indices, int minimumCodeSize);
};

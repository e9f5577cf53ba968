// renderpictures: makes the program's pictures from their drawings at build
// time.
//
//   renderpictures pictures SOURCE_DIR QRC_FILE OUTPUT_DIR
//     For every <file> of the resource file: NAME.svg is copied from
//     SOURCE_DIR/NAME.svg, NAME.png is the drawing SOURCE_DIR/NAME.svg drawn at
//     its own size, NAME.gif an animation of it (see below). The resource file
//     is copied too, so that the resource compiler finds the files beside it.
//   renderpictures emoji PLACEHOLDER OUTPUT_DIR FILE...
//     For every "36/<points>.png" the files name (the emoji and emoticon
//     tables, the emoji picker page) OUTPUT_DIR/emoji/36/<points>.png: the
//     emoji of those code points (hexadecimal, joined by "-") drawn by the
//     colour emoji font at 36 x 36 pixels; the placeholder picture where the
//     font lacks it or is not installed.
//
// An animation is either the files NAME.1.svg, NAME.2.svg, ... one per frame,
// or the one drawing turned round its middle: the root element's
// "data-frames" (frames) and "data-turn" (degrees per frame). "data-delay" is
// the time of a frame in milliseconds (default 100) and "data-matte" the
// colour the picture is shown on (default white), which its edges are laid on.

#include "tools/pictures/gifwriter.h"

// Qt
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>
#include <QXmlStreamReader>

// std
#include <cstdio>

namespace {

int Fail(const QString &text)
{
    std::fprintf(stderr, "renderpictures: %s\n", qPrintable(text));
    return 1;
}

QByteArray ReadFile(const QString &path);

/// Writes the file only when its content changes: a picture drawn again the
/// same keeps its time, so the resource compiler and everything linking its
/// output are not run again for it.
bool WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).size() == data.size() && QFile::exists(path) && ReadFile(path) == data)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The resource names of the <file> entries of a resource file.
QStringList ResourceFiles(const QString &qrc)
{
    QStringList files;
    QXmlStreamReader xml(ReadFile(qrc));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("file"))
            files.append(xml.readElementText().trimmed());
    }
    return files;
}

/// An attribute of the drawing's root element.
QString RootAttribute(const QByteArray &svg, const QString &name)
{
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.attributes().value(name).toString();
    }
    return QString();
}

QImage Draw(QSvgRenderer &renderer, qreal turn = 0)
{
    const QSize size = renderer.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (turn != 0) {
        painter.translate(size.width() / 2.0, size.height() / 2.0);
        painter.rotate(turn);
        painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    }
    renderer.render(&painter);
    return image;
}

int Pictures(const QString &sourceDir, const QString &qrc, const QString &outputDir)
{
    const QStringList files = ResourceFiles(qrc);
    if (files.isEmpty())
        return Fail(QStringLiteral("no files in %1").arg(qrc));
    for (const QString &name : files) {
        const QFileInfo info(name);
        const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
        const QString drawing = sourceDir + QLatin1Char('/') + stem + QStringLiteral(".svg");
        const QString target = outputDir + QLatin1Char('/') + name;
        const QString suffix = info.suffix().toLower();
        const QByteArray svg = ReadFile(drawing);
        if (svg.isEmpty() && !QFile::exists(sourceDir + QStringLiteral("/%1.1.svg").arg(stem)))
            return Fail(QStringLiteral("%1 has no drawing %2").arg(name, drawing));
        if (suffix == QLatin1String("svg")) {
            if (!WriteFile(target, svg))
                return Fail(QStringLiteral("cannot write %1").arg(target));
            continue;
        }
        if (suffix == QLatin1String("png")) {
            QSvgRenderer renderer(svg);
            if (!renderer.isValid())
                return Fail(QStringLiteral("%1 is not a drawing Qt can read").arg(drawing));
            QByteArray png;
            QBuffer buffer(&png);
            if (!buffer.open(QIODevice::WriteOnly) || !Draw(renderer).save(&buffer, "PNG") || !WriteFile(target, png))
                return Fail(QStringLiteral("cannot write %1").arg(target));
            continue;
        }
        if (suffix != QLatin1String("gif"))
            return Fail(QStringLiteral("%1: only .svg, .png and .gif pictures are drawn").arg(name));
        QList<QImage> frames;
        QByteArray first = svg;
        for (int n = 1;; ++n) {
            const QByteArray frame = ReadFile(sourceDir + QStringLiteral("/%1.%2.svg").arg(stem).arg(n));
            if (frame.isEmpty())
                break;
            if (n == 1)
                first = frame;
            QSvgRenderer renderer(frame);
            if (!renderer.isValid())
                return Fail(QStringLiteral("frame %1 of %2 is not a drawing Qt can read").arg(n).arg(name));
            frames.append(Draw(renderer));
        }
        if (frames.isEmpty()) {
            QSvgRenderer renderer(svg);
            if (!renderer.isValid())
                return Fail(QStringLiteral("%1 is not a drawing Qt can read").arg(drawing));
            const int count = qMax(1, RootAttribute(svg, QStringLiteral("data-frames")).toInt());
            const qreal turn = RootAttribute(svg, QStringLiteral("data-turn")).toDouble();
            for (int n = 0; n < count; ++n)
                frames.append(Draw(renderer, turn * n));
        }
        const int delay = RootAttribute(first, QStringLiteral("data-delay")).toInt();
        const QString matte = RootAttribute(first, QStringLiteral("data-matte"));
        const QByteArray gif =
            GifWriter::Write(frames, delay > 0 ? delay : 100, QColor(matte.isEmpty() ? QStringLiteral("#FFFFFF") : matte));
        if (!WriteFile(target, gif))
            return Fail(QStringLiteral("cannot write %1").arg(target));
    }
    // The resource compiler reads the file list beside the pictures.
    if (!WriteFile(outputDir + QLatin1Char('/') + QFileInfo(qrc).fileName(), ReadFile(qrc)))
        return Fail(QStringLiteral("cannot copy %1").arg(qrc));
    return 0;
}

/// The text of code points written in hexadecimal and joined by "-".
QString CodePoints(const QString &points)
{
    QString text;
    for (const QString &point : points.split(QLatin1Char('-'))) {
        bool ok = false;
        const uint value = point.toUInt(&ok, 16);
        if (!ok)
            return QString();
        text += QString::fromUcs4(&value, 1);
    }
    return text;
}

int Emoji(const QString &placeholder, const QString &outputDir, const QStringList &tables)
{
    const QByteArray fallback = ReadFile(placeholder);
    if (fallback.isEmpty())
        return Fail(QStringLiteral("cannot read %1").arg(placeholder));

    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(109);
    const bool haveFont = QFontInfo(font).family() == QLatin1String("Noto Color Emoji");
    const QRawFont raw = QRawFont::fromFont(font);
    if (!haveFont)
        std::fprintf(stderr, "renderpictures: no colour emoji font, the emoji get the placeholder picture\n");

    // Every "36/<points>.png" the tables and pages name.
    static const QRegularExpression reference(QStringLiteral("36/([0-9A-Fa-f]+(?:-[0-9A-Fa-f]+)*)\\.png"));
    QStringList names;
    for (const QString &table : tables) {
        const QByteArray text = ReadFile(table);
        if (text.isEmpty())
            return Fail(QStringLiteral("cannot read %1").arg(table));
        QRegularExpressionMatchIterator it = reference.globalMatch(QString::fromUtf8(text));
        while (it.hasNext()) {
            const QString points = it.next().captured(1).toLower();
            if (!names.contains(points))
                names.append(points);
        }
    }
    int drawn = 0;
    int plain = 0;
    for (const QString &points : qAsConst(names)) {
        const QString target = QStringLiteral("%1/emoji/36/%2.png").arg(outputDir, points);
        const QString text = CodePoints(points);
        bool known = haveFont && !text.isEmpty();
        if (known) {
            for (const uint point : text.toUcs4()) {
                // The keycap's combining mark is drawn with the digit.
                if (point != 0x20e3 && !raw.supportsCharacter(point))
                    known = false;
            }
        }
        if (!known) {
            if (!WriteFile(target, fallback))
                return Fail(QStringLiteral("cannot write %1").arg(target));
            ++plain;
            continue;
        }
        // The font's bitmaps are 136 pixels: drawn large, then scaled down.
        QImage large(136, 136, QImage::Format_ARGB32_Premultiplied);
        large.fill(Qt::transparent);
        {
            QPainter painter(&large);
            painter.setFont(font);
            painter.drawText(large.rect(), Qt::AlignCenter, text);
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!large.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(target, "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(target));
        ++drawn;
    }
    std::printf("renderpictures: %d emoji drawn, %d plain\n", drawn, plain);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // No display is needed: the pictures are drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("pictures"))
        return Pictures(args.at(2), args.at(3), args.at(4));
    if (args.size() >= 5 && args.at(1) == QLatin1String("emoji"))
        return Emoji(args.at(2), args.at(3), args.mid(4));
    return Fail(QStringLiteral("usage: renderpictures pictures SOURCE_DIR QRC_FILE OUTPUT_DIR | "
                               "emoji PLACEHOLDER OUTPUT_DIR TABLE..."));
}

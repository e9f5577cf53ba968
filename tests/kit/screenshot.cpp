/*
 * Grabs widgets as images, to save them as PNG files or to tell from a count of sampled colours
 * whether they have drawn.
 */
#include "tests/kit/screenshot.h"

#include "tests/kit/waits.h"

// Qt
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace testkit {

QString SaveScreenshot(QWidget *widget, const QString &name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("TAVELO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QPixmap pixmap = widget->grab();
    if (pixmap.isNull() || !pixmap.save(path, "PNG"))
        return QString();
    return path;
}

int DistinctColours(const QImage &image, int step)
{
    QSet<QRgb> colours;
    // The step must be positive, or the loops would not advance. A 100x100 image with step 4 is
    // read at 0, 4 ... 96 each way, 625 pixels.
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

bool WaitDrawn(QWidget *widget, int colours)
{
    // Each poll grabs the widget anew; with colours = 2 the third distinct colour ends the wait.
    return QTest::qWaitFor([widget, colours] { return DistinctColours(widget->grab().toImage()) > colours; },
                           kWaitMs);
}

} // namespace testkit

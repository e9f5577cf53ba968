#include "tests/kit/screenshot.h"

// Qt
#include <QDir>
#include <QPixmap>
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

} // namespace testkit

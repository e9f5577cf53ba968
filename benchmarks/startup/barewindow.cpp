#include "benchmarks/startup/barewindow.h"

#include "benchmarks/kit/processresources.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// std
#include <cstdio>
#include <cstdlib>

namespace {

/// What the program does once its window is exposed: end at once, or
/// report what it costs after settling (see RunBareWindow).
struct Mode {
    bool resources = false;
    int settleMs = 0;
    int idleMs = 0;
};

void ReportResources(const Mode &mode)
{
    QTimer::singleShot(mode.settleMs, [mode] {
        std::printf("rss %lld\n", static_cast<long long>(benchkit::ResidentBytes(QCoreApplication::applicationPid())));
        std::fflush(stdout);
        QString detail;
        const double perMinute = benchkit::WakeUpsPerMinute(mode.idleMs, &detail);
        std::printf("wakeups_per_min %.1f %s\n", perMinute, qPrintable(detail));
        std::fflush(stdout);
        std::_Exit(0);
    });
}

/// Acts when the watched window's first paint has reached the X server (the
/// paint and its flush run in one go: the next turn of the event loop comes
/// after both).
class ShownWatcher final : public QObject
{
public:
    ShownWatcher(QWidget *window, const Mode &mode)
        : m_window(window)
        , m_mode(mode)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_shown && event->type() == QEvent::Paint && watched == m_window) {
            m_shown = true;
            const Mode mode = m_mode;
            QTimer::singleShot(0, [mode] {
                QGuiApplication::sync();
                std::printf("painted\n");
                std::fflush(stdout);
                // Without --resources it stays until it is ended: the
                // start-up benchmark watches its window from outside.
                if (mode.resources)
                    ReportResources(mode);
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    Mode m_mode;
    bool m_shown = false;
};

} // namespace

int RunBareWindow(int argc, char **argv)
{
    Mode mode;
    // "--raster" first: widgets drawn without OpenGL, as the client draws
    // them (its start-up sets the same attribute before its application
    // object), so that Qt's X11 platform loads no OpenGL driver.
    int first = 1;
    const bool raster = argc > 1 && qstrcmp(argv[1], "--raster") == 0;
    if (raster)
        ++first;
    if (argc > first + 2 && qstrcmp(argv[first], "--resources") == 0) {
        mode.resources = true;
        mode.settleMs = atoi(argv[first + 1]);
        mode.idleMs = atoi(argv[first + 2]);
    }
    argc = 1;
    if (raster)
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    // One line of text, so that what it paints is more than its background
    // (a watch from outside tells a drawn window by its pixels not being all
    // one colour), and so that it loads fonts as any window with words does.
    QLabel window(QStringLiteral("Bare window"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(400, 600);
    window.setWindowTitle(QStringLiteral("Bare window"));
    ShownWatcher watcher(&window, mode);
    app.installEventFilter(&watcher);
    window.show();
    return app.exec();
}

#include "benchmarks/startup/barewindow.h"

#include "benchmarks/kit/processresources.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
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
                if (!mode.resources)
                    std::_Exit(0);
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
    if (argc > 3 && qstrcmp(argv[1], "--resources") == 0) {
        mode.resources = true;
        mode.settleMs = atoi(argv[2]);
        mode.idleMs = atoi(argv[3]);
        argc = 1;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 600);
    window.setWindowTitle(QStringLiteral("Bare window"));
    ShownWatcher watcher(&window, mode);
    app.installEventFilter(&watcher);
    window.show();
    return app.exec();
}

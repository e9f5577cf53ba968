#include "benchmarks/startup/barewindow.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

// std
#include <cstdio>
#include <cstdlib>

namespace {

/// Ends the program when the watched window is first exposed.
class ShownWatcher final : public QObject
{
public:
    explicit ShownWatcher(QWidget *window)
        : m_window(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_window->windowHandle() == watched
            && m_window->windowHandle()->isExposed()) {
            std::printf("shown\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

int RunBareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 600);
    window.setWindowTitle(QStringLiteral("Bare window"));
    ShownWatcher watcher(&window);
    app.installEventFilter(&watcher);
    window.show();
    return app.exec();
}

#include "app/firstpaintwatch.h"

// Qt
#include <QCoreApplication>
#include <QEvent>

namespace startup {

FirstPaintWatch::FirstPaintWatch(QWidget *window, std::function<void()> afterPaint, int fallbackMs)
    : m_window(window)
    , m_afterPaint(std::move(afterPaint))
{
    m_fallback.setSingleShot(true);
    connect(&m_fallback, &QTimer::timeout, this, [this] {
        Stop();
        Run();
    });
    m_fallback.start(fallbackMs);
    // The paint events of the window's widgets reach the application's
    // filters; the filter is there only until the first of them.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_watching = true;
    }
}

FirstPaintWatch::~FirstPaintWatch()
{
    Stop();
}

bool FirstPaintWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_window && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_window) {
        Stop();
        // The window's paint and its flush to the screen run in one go: the
        // next turn of the event loop comes after both.
        QTimer::singleShot(0, this, [this] { Run(); });
    }
    return false;
}

void FirstPaintWatch::Stop()
{
    m_fallback.stop();
    if (m_watching) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_watching = false;
    }
}

void FirstPaintWatch::Run()
{
    if (m_done)
        return;
    m_done = true;
    if (m_afterPaint)
        m_afterPaint();
}

} // namespace startup

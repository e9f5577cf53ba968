#pragma once

// Qt
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace startup {

/// Runs a function once, on the turn of the event loop after the first paint
/// of a window (any widget of it) has been done, so that work the window
/// needn't wait for comes after the user sees it. A window that is not
/// painted within the fallback time (hidden at start, minimised) has the
/// function run then.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> afterPaint, int fallbackMs = 3000);
    ~FirstPaintWatch() override;

    /// Whether the function has run.
    bool Done() const { return m_done; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Stop();
    void Run();

    QPointer<QWidget> m_window;
    std::function<void()> m_afterPaint;
    QTimer m_fallback;
    bool m_watching = false;
    bool m_done = false;
};

} // namespace startup

#include "app/firstpaintwatch.h"

#include "tests/kit/testmain.h"

// Qt
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

/// Counts the paints of a window's widgets as they happen.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            ++paints;
        return false;
    }

private:
    QWidget *m_window;
};

/// Turns the event loop until everything posted before this call has run.
bool RunPostedWork()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, 30000);
}

} // namespace

/// The work start-up leaves until the login window is on the screen.
class TestFirstPaintWatch final : public QObject
{
    Q_OBJECT

private slots:
    void runsOnceAfterTheWindowsFirstPaint();
    void anotherWindowsPaintDoesNotCount();
    void runsAfterTheFallbackWhenNeverPainted();
};

void TestFirstPaintWatch::runsOnceAfterTheWindowsFirstPaint()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Log In"), &window));
    PaintCounter counter(&window);
    int runs = 0;
    int paintsAtRun = -1;
    startup::FirstPaintWatch watch(&window, [&] {
        ++runs;
        paintsAtRun = counter.paints;
    }, 600000);
    QVERIFY(RunPostedWork());
    QCOMPARE(runs, 0);

    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
    QVERIFY(watch.Done());
    // The paint was done when the work ran.
    QVERIFY(paintsAtRun >= 1);

    // Later paints run nothing again.
    const int before = counter.paints;
    window.update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > before, 30000);
    QVERIFY(RunPostedWork());
    QCOMPARE(runs, 1);
}

void TestFirstPaintWatch::anotherWindowsPaintDoesNotCount()
{
    QWidget watched;
    QWidget other;
    PaintCounter otherPaints(&other);
    int runs = 0;
    startup::FirstPaintWatch watch(&watched, [&runs] { ++runs; }, 600000);
    other.show();
    QTRY_VERIFY_WITH_TIMEOUT(otherPaints.paints > 0, 30000);
    QVERIFY(RunPostedWork());
    QCOMPARE(runs, 0);
    QVERIFY(!watch.Done());

    watched.show();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
}

void TestFirstPaintWatch::runsAfterTheFallbackWhenNeverPainted()
{
    // A window that stays hidden (started to the tray) has the work run all the same.
    QWidget hidden;
    int runs = 0;
    startup::FirstPaintWatch watch(&hidden, [&runs] { ++runs; }, 50);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
    QVERIFY(watch.Done());
    hidden.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hidden));
    QVERIFY(RunPostedWork());
    QCOMPARE(runs, 1);
}

TAVELO_TEST_MAIN(TestFirstPaintWatch)
#include "tst_firstpaintwatch.moc"

/*
 * Exercises QTaveloDialog on real, shown windows: the title bar hints its constructor settles, how
 * a move is judged a user's drag or a program's placement, docking beside the main window, and the
 * stay-on-top rule. The last test covers the mouse signals of QTaveloLabel. For every data row,
 * init() clears the settings and builds a visible main window with a ModuleWindowManager on it,
 * and cleanup() takes both down. Drags are imitated by move events marked spontaneous, which the
 * dialog must tell from plain move() calls. Dialogs are locals of a test, so they are gone before
 * cleanup() deletes the main window, their parent.
 */
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/calls/callwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QMoveEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

// Counts the hide and show events a widget receives.
class VisibilityCounter final : public QObject
{
public:
    int hides = 0;
    int shows = 0;

protected:
    // Returns the base class's answer, which is false, so the watched widget still receives every
    // event and counting does not change its behaviour.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        else if (event->type() == QEvent::Show)
            ++shows;
        return QObject::eventFilter(watched, event);
    }
};

// A parent that records the mouse events that reach it.
class MouseRecorder final : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    // Qt offers a mouse event that a child ignores to its parent, so a count above 0 means that
    // the label did not keep the event for itself.
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ++releases;
        QWidget::mouseReleaseEvent(event);
    }
};

// Delivers a move event the way the window system does (spontaneous).
void SendSpontaneousMove(QWidget *widget, const QPoint &to)
{
    // The event only reports the new place; the widget itself is not moved, so pos() still gives
    // the old one afterwards.
    QMoveEvent event(to, widget->pos());
    // The spontaneous flag has no public setter in QEvent; this QtTest helper reaches it.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() is called directly because QCoreApplication::sendEvent() resets the spontaneous
    // flag before delivery.
    QCoreApplication::instance()->notify(widget, &event);
}

// Makes the widget the application's active window and waits until it is.
void Activate(QWidget *widget)
{
    widget->activateWindow();
    // The window system grants activation some time after the request, so the result is polled.
    QTRY_COMPARE(QApplication::activeWindow(), widget);
}

bool StaysOnTop(const QWidget &widget)
{
    // Reads the flags of the widget only. The native window keeps its own copy, which tests check
    // through windowHandle().
    return widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

class TestQTaveloDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructorTitleBarHints();
    void manualPosition_data();
    void manualPosition();
    void manualPositionIsNeverClearedByMoves();
    void windowManagerAnswerToDockingIsNoDrag();
    void firstShowDocksAfter50ms();
    void attachDocksAtOnce();

    void floatsOnTop_data();
    void floatsOnTop();
    void updateAlwaysOnTopChangesInPlace_data();
    void updateAlwaysOnTopChangesInPlace();

    void setAlwaysOnTop_data();
    void setAlwaysOnTop();
    void bringWindowToForeground();

    void labelSignals_data();
    void labelSignals();

private:
    std::unique_ptr<QWidget> m_main;
    // Built on the pointer to m_main, hence declared after it: members are destroyed in reverse
    // order, so the manager goes first here too.
    std::unique_ptr<ModuleWindowManager> m_manager;
};

void TestQTaveloDialog::init()
{
    // A value of always_on_top written by one row would otherwise still be there for the next, and
    // the row for a missing setting would not find it missing.
    testkit::TestEnvironment::ClearSettings();
    m_main = std::make_unique<QWidget>();
    // The x of 400 leaves room on the left, where the dialogs dock.
    m_main->setGeometry(400, 50, 200, 400);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_manager = std::make_unique<ModuleWindowManager>(m_main.get());
}

void TestQTaveloDialog::cleanup()
{
    m_manager.reset();
    m_main.reset();
}

void TestQTaveloDialog::constructorTitleBarHints()
{
    const Qt::WindowFlags asked = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint;
    QTaveloDialog dialog(nullptr, asked);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    // Not among the flags asked for, so the constructor has to add it.
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    // The other hints are kept.
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!dialog.IsManualPosition());
}

void TestQTaveloDialog::manualPosition_data()
{
    // A move counts as a drag only if it is spontaneous and the dialog is the active window; each
    // row that expects false takes away one of the two.
    QTest::addColumn<bool>("spontaneous");
    QTest::addColumn<bool>("dialogActive");
    QTest::addColumn<bool>("expected");
    QTest::newRow("dragged by the user while active") << true << true << true;
    QTest::newRow("moved by the program while active") << false << true << false;
    QTest::newRow("dragged while another window is active") << true << false << false;
}

void TestQTaveloDialog::manualPosition()
{
    QFETCH(bool, spontaneous);
    QFETCH(bool, dialogActive);
    QFETCH(bool, expected);

    QTaveloDialog dialog(m_main.get());
    dialog.resize(150, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget other;
    other.setGeometry(600, 300, 100, 100);
    other.show();
    QWidget *active = dialogActive ? static_cast<QWidget *>(&dialog) : &other;
    Activate(active);
    // Showing and activating may bring move events of their own, so the flag is reset just before
    // the move under test.
    dialog.SetManualPosition(false);

    if (spontaneous)
        SendSpontaneousMove(&dialog, QPoint(20, 30));
    else
        dialog.move(20, 30);
    // The window system's report of a program move comes later; it must not count as a drag.
    QTest::qWait(50);
    QCOMPARE(dialog.IsManualPosition(), expected);
}

void TestQTaveloDialog::manualPositionIsNeverClearedByMoves()
{
    QTaveloDialog dialog(m_main.get());
    dialog.show();
    Activate(&dialog);
    SendSpontaneousMove(&dialog, QPoint(10, 10));
    QVERIFY(dialog.IsManualPosition());
    // A move by the program does not set the flag, and it must not take back one that a drag has
    // set.
    dialog.move(40, 40);
    QVERIFY(dialog.IsManualPosition());

    // A hidden window cannot be dragged.
    QTaveloDialog hidden(m_main.get());
    SendSpontaneousMove(&hidden, QPoint(5, 5));
    QVERIFY(!hidden.IsManualPosition());
}

// The answer is sent right after the docking pass and must be ignored. The closing check sends a
// fresh move on each poll, through the comma expression, and passes at the first one taken as a
// drag, within 20 times kDockSettleMs.
void TestQTaveloDialog::windowManagerAnswerToDockingIsNoDrag()
{
    // Two docked windows, the first one active: a window manager answers the
    // docking moves with moves of its own, which Qt reports as spontaneous.
    QTaveloDialog first(m_main.get());
    first.setFixedSize(150, 100);
    QTaveloDialog second(m_main.get());
    second.setFixedSize(150, 120);
    m_manager->AddVisibleModuleDialogToList(&first);
    m_manager->AddVisibleModuleDialogToList(&second);
    first.show();
    second.show();
    Activate(&first);
    m_manager->PositionCallDialogs(false);
    const QPoint docked = first.pos();
    SendSpontaneousMove(&first, docked);
    QVERIFY(!first.IsManualPosition());

    // The next docking pass still stacks them: the second below the first.
    m_manager->PositionCallDialogs(false);
    // A first window marked as placed by hand would be left out of this pass, as
    // attachDocksAtOnce() shows for a single dialog.
    QCOMPARE(first.pos(), docked);
    QVERIFY2(second.y() >= first.y() + first.frameGeometry().height(),
             qPrintable(QStringLiteral("%1 / %2").arg(first.y()).arg(second.y())));

    // A drag by the user, later and elsewhere, still makes the place his.
    QTRY_VERIFY_WITH_TIMEOUT((SendSpontaneousMove(&first, docked + QPoint(37, 23)), first.IsManualPosition()),
                             QTaveloDialog::kDockSettleMs * 20);
    m_manager->RemoveVisibleModuleDialogFromList(&first);
    m_manager->RemoveVisibleModuleDialogFromList(&second);
}

void TestQTaveloDialog::firstShowDocksAfter50ms()
{
    QTaveloDialog dialog(m_main.get());
    dialog.setFixedSize(150, 100);
    dialog.move(0, 0);
    m_manager->AddVisibleModuleDialogToList(&dialog);

    // Started before show(), so the measured time includes the whole delay and cannot come out
    // shorter than it.
    QElapsedTimer clock;
    clock.start();
    dialog.show();
    // show() itself must leave the dialog where it was; the docking comes later, from the event
    // loop.
    QCOMPARE(dialog.pos(), QPoint(0, 0));
    // Docked: one left column, 11 px from the main window's frame, level with its top.
    const QPoint docked(m_main->x() - dialog.frameGeometry().width() - 11, m_main->y());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.pos(), docked, 2000);
    QVERIFY2(clock.elapsed() >= 50, qPrintable(QString::number(clock.elapsed())));

    // Later shows start no docking pass of their own.
    dialog.hide();
    dialog.move(0, 0);
    dialog.show();
    // Four times the 50 ms delay, long enough for a wrongly started pass to show itself.
    QTest::qWait(200);
    QCOMPARE(dialog.pos(), QPoint(0, 0));
}

void TestQTaveloDialog::attachDocksAtOnce()
{
    QTaveloDialog dialog(m_main.get());
    dialog.setFixedSize(150, 100);
    m_manager->AddVisibleModuleDialogToList(&dialog);
    dialog.show();
    dialog.SetManualPosition(true);
    dialog.move(5, 5);
    m_manager->PositionCallDialogs(false);
    // The pass skips a dialog whose position is manual.
    QCOMPARE(dialog.pos(), QPoint(5, 5));

    dialog.OnAttachDialogClicked();
    QVERIFY(!dialog.IsManualPosition());
    // Compared without a wait: attaching clears the manual mark and docks within the call, unlike
    // the first show.
    QCOMPARE(dialog.pos(), QPoint(m_main->x() - dialog.frameGeometry().width() - 11, m_main->y()));
}

// The setting works as a threshold: a call window floats from 1 on, any other module window only
// at 2.
void TestQTaveloDialog::floatsOnTop_data()
{
    QTest::addColumn<bool>("callWindow");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("floats");
    QTest::newRow("call window, 0") << true << 0 << false;
    QTest::newRow("call window, 1") << true << 1 << true;
    QTest::newRow("call window, 2") << true << 2 << true;
    QTest::newRow("module window, 0") << false << 0 << false;
    QTest::newRow("module window, 1") << false << 1 << false;
    QTest::newRow("module window, 2") << false << 2 << true;
}

void TestQTaveloDialog::floatsOnTop()
{
    QFETCH(bool, callWindow);
    QFETCH(int, value);
    QFETCH(bool, floats);
    QCOMPARE(QTaveloDialog::FloatsOnTop(callWindow, value), floats);
}

void TestQTaveloDialog::updateAlwaysOnTopChangesInPlace_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<bool>("callFloats");
    QTest::addColumn<bool>("moduleFloats");
    // An invalid QVariant stands for a setting that is never written.
    QTest::newRow("missing reads as 0") << QVariant() << false << false;
    QTest::newRow("1") << QVariant(1) << true << false;
    QTest::newRow("2") << QVariant(2) << true << true;
}

void TestQTaveloDialog::updateAlwaysOnTopChangesInPlace()
{
    QFETCH(QVariant, setting);
    QFETCH(bool, callFloats);
    QFETCH(bool, moduleFloats);

    if (setting.isValid())
        SetSettingsValue(QStringLiteral("always_on_top"), setting);
    CallWindow call(QStringLiteral("call-1"), m_main.get());
    QTaveloDialog module(m_main.get());
    // Each show applies the rule.
    call.show();
    module.show();
    QVERIFY(QTest::qWaitForWindowExposed(&call));
    QVERIFY(QTest::qWaitForWindowExposed(&module));
    QCOMPARE(StaysOnTop(call), callFloats);
    QCOMPARE(StaysOnTop(module), moduleFloats);
    // The widget's flags and those of its native window can differ, so both are checked.
    QCOMPARE(call.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), callFloats);
    QCOMPARE(module.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), moduleFloats);

    // A change of the setting is applied in place: same native window, never hidden.
    VisibilityCounter counter;
    // Installed after the window is exposed, so the first show is not counted.
    module.installEventFilter(&counter);
    const WId before = module.winId();
    // Flips the module window's state: 0 if it floats, otherwise 2, because 1 would lift call
    // windows only.
    SetSettingsValue(QStringLiteral("always_on_top"), moduleFloats ? 0 : 2);
    module.UpdateAlwaysOnTop();
    QCOMPARE(StaysOnTop(module), !moduleFloats);
    QCOMPARE(module.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), !moduleFloats);
    // QWidget::setWindowFlags() would hide the window, so an unchanged id and no hide event show
    // that the flag was changed another way.
    QCOMPARE(module.winId(), before);
    QVERIFY(module.isVisible());
    QCOMPARE(counter.hides, 0);
}

void TestQTaveloDialog::setAlwaysOnTop_data()
{
    QTest::addColumn<bool>("initially");
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<bool>("visible");
    // Changing the flags of a visible widget hides it once before it is shown again, hence 1. A
    // widget already in the wanted state, or not visible, gets no hide event.
    QTest::addColumn<int>("hides");
    QTest::newRow("same state, visible: untouched") << true << true << true << 0;
    QTest::newRow("same state off, visible: untouched") << false << false << true << 0;
    QTest::newRow("on, visible: shown again") << false << true << true << 1;
    QTest::newRow("off, visible: shown again") << true << false << true << 1;
    QTest::newRow("on, hidden: stays hidden") << false << true << false << 0;
}

void TestQTaveloDialog::setAlwaysOnTop()
{
    QFETCH(bool, initially);
    QFETCH(bool, wanted);
    QFETCH(bool, visible);
    QFETCH(int, hides);

    QWidget widget;
    // Qt::Widget is 0, so it adds no flag when the window starts without the hint.
    widget.setWindowFlags(Qt::Window | (initially ? Qt::WindowStaysOnTopHint : Qt::Widget));
    if (visible) {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    VisibilityCounter counter;
    widget.installEventFilter(&counter);

    QTaveloDialog::SetAlwaysOnTop(&widget, wanted);
    QCOMPARE(StaysOnTop(widget), wanted);
    // Visibility must be the same as before the call: a hidden window is not brought up by the
    // change.
    QCOMPARE(widget.isVisible(), visible);
    QCOMPARE(counter.hides, hides);
    if (initially != wanted)
        QVERIFY(widget.windowFlags().testFlag(Qt::CustomizeWindowHint));
}

void TestQTaveloDialog::bringWindowToForeground()
{
    // A null widget must be accepted; the check is that the call returns.
    QTaveloDialog::BringWindowToForeground(nullptr);

    QWidget widget;
    // The widget was never shown, so the call has to show it as well as activate it.
    QTaveloDialog::BringWindowToForeground(&widget);
    QVERIFY(widget.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&widget));
}

// Only the left button signals on the press, and again as a click on the release. The right and
// the middle button are treated alike: nothing on the press, rightClicked on the release.
void TestQTaveloDialog::labelSignals_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<int>("downOnPress");
    QTest::addColumn<int>("clickedOnRelease");
    QTest::addColumn<int>("rightOnRelease");
    QTest::newRow("left") << int(Qt::LeftButton) << 1 << 1 << 0;
    QTest::newRow("right") << int(Qt::RightButton) << 0 << 0 << 1;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0 << 0 << 1;
}

void TestQTaveloDialog::labelSignals()
{
    QFETCH(int, buttonValue);
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    QFETCH(int, downOnPress);
    QFETCH(int, clickedOnRelease);
    QFETCH(int, rightOnRelease);

    MouseRecorder parent;
    parent.resize(200, 100);
    // Owned by the parent, which deletes it at the end of the test.
    auto *label = new QTaveloLabel(&parent);
    // Rich text with a link: the label's own text interaction must not take the clicks.
    label->setText(QStringLiteral("<a href=\"https://127.0.0.1/\">link</a>"));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setGeometry(10, 10, 100, 30);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QSignalSpy down(label, &QTaveloLabel::leftMouseDown);
    QSignalSpy clicked(label, &QTaveloLabel::clicked);
    QSignalSpy right(label, &QTaveloLabel::rightClicked);

    // The point is in the label's coordinates, well inside its 100 by 30 px; in the parent it is
    // (15, 15).
    QTest::mousePress(label, button, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(down.count(), downOnPress);
    // No button may count as a click before it is released.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(right.count(), 0);

    QTest::mouseRelease(label, button, Qt::NoModifier, QPoint(5, 5));
    // The release must not add a second leftMouseDown.
    QCOMPARE(down.count(), downOnPress);
    QCOMPARE(clicked.count(), clickedOnRelease);
    QCOMPARE(right.count(), rightOnRelease);

    // Nothing reached the parent.
    QCOMPARE(parent.presses, 0);
    QCOMPARE(parent.releases, 0);
}

TAVELO_TEST_MAIN(TestQTaveloDialog)
#include "tst_qtavelodialog.moc"

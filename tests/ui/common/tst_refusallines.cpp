// The box of refused commands as the user meets it: refusals the PBX sends
// on the session (through the PBX simulator) to a command given outside a
// call window land in the main window's box, which keeps the newest few,
// each on one line, cut short, on its screen, and a burst of them leaves
// the event loop turning.

#include "core/qnproxy/qnpapi.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "tests/kit/traylessdesktop.h"
#include "tests/kit/unexpectedboxwatch.h"
#include "tests/ui/calls/callwindowrig.h"
#include "ui/common/refusallines.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

// std
#include <memory>

using testkit::PbxSimulator;

namespace {

/// The PBX's refusal of a hang-up, as one line of the session.
QByteArray RefusalLine(const QString &message)
{
    const QJsonObject reply{{"type", "response"},  {"action", "hangup"}, {"actionid", "cmd-1"},
                            {"success", 0},        {"error_code", 9},    {"message", message}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray RefusalBurst(const QStringList &messages)
{
    QByteArray lines;
    for (const QString &message : messages)
        lines += RefusalLine(message);
    return lines;
}

/// Where the box or a part of it is off its screen; empty when it is all on it.
QString OffScreen(const QMessageBox *box)
{
    const QRect screen = box->screen()->availableGeometry();
    const QRect frame = box->frameGeometry();
    const QAbstractButton *ok = box->button(QMessageBox::Ok);
    const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    if (screen.contains(frame) && screen.contains(button))
        return QString();
    return QStringLiteral("box %1,%2 %3x%4, OK at %5,%6, screen %7x%8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(button.x())
        .arg(button.y())
        .arg(screen.width())
        .arg(screen.height());
}

} // namespace

class TestRefusalLines final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxShowsTheNewestAsLines_data();
    void boxShowsTheNewestAsLines();
    void burstLeavesTheEventLoopTurning();

private:
    QMessageBox *Box() const { return m_rig->fx->mainWindow->CommandRefusalBox(); }
    /// Pushes the lines; the longest the event loop was held until the box's
    /// text ends with `lastShown` (-1 when it never does).
    qint64 LongestHold(const QByteArray &lines, const QString &lastShown);

    PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
};

void TestRefusalLines::initTestCase()
{
    // As start-up: the PBX's refusals of call-control commands are shown.
    qnpapi::init();
    QVERIFY(m_sim.Start());
}

void TestRefusalLines::init()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    QVERIFY(m_rig->LogIn(m_sim));
    m_rig->fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_rig->fx->mainWindow.get()));
}

void TestRefusalLines::cleanup()
{
    if (QMessageBox *box = Box())
        box->close();
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig.reset();
}

void TestRefusalLines::boxShowsTheNewestAsLines_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("shown"); // empty: the newest lines that fit, the newest last

    QTest::newRow("one") << QStringList{"Call not found."} << QStringList{"Call not found."};
    QTest::newRow("the sixth shows and the first goes")
        << QStringList{"one", "two", "three", "four", "five", "six"}
        << QStringList{"two", "three", "four", "five", "six"};
    QTest::newRow("seven keep the last five")
        << QStringList{"r1", "r2", "r3", "r4", "r5", "r6", "r7"} << QStringList{"r3", "r4", "r5", "r6", "r7"};
    QTest::newRow("line breaks and tabs become spaces")
        << QStringList{"first", "Line one\nline two\r\n\tthree\n"} << QStringList{"first", "Line one line two three"};
    const QString manyLines = QStringLiteral("row\n").repeated(600);
    QTest::newRow("600 lines make one line, cut")
        << QStringList{manyLines} << QStringList{QStringLiteral("row ").repeated(125).chopped(1)};
    QTest::newRow("overlong text is cut")
        << QStringList{"short", QString(2000, QLatin1Char('x'))}
        << QStringList{"short", QString(RefusalLines::kLength, QLatin1Char('x'))};
    // Five refusals of the most text each: the box would be taller than the
    // screen (the offscreen one is 800x600), so the oldest give way.
    QStringList longOnes;
    for (int i = 0; i < 5; ++i)
        longOnes << QStringLiteral("refusal %1 ").arg(i) + QStringLiteral("word ").repeated(120);
    QTest::newRow("five long ones keep to the screen") << longOnes << QStringList();
}

void TestRefusalLines::boxShowsTheNewestAsLines()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, shown);
    testkit::TraylessDesktop desktop;

    // The first refusal opens the box; the rest reach it while it shows.
    m_sim.PushRaw(RefusalLine(messages.first()));
    QTRY_VERIFY(Box() && Box()->isVisible());
    QMessageBox *box = Box();
    testkit::UnexpectedBoxWatch::Handled(box);
    m_sim.PushRaw(RefusalBurst(messages.mid(1)));

    QStringList lines;
    for (const QString &message : messages)
        lines << RefusalLines::Line(message);
    if (!shown.isEmpty()) {
        QTRY_COMPARE(box->text(), shown.join(QLatin1Char('\n')));
    } else {
        QTRY_VERIFY(box->text().endsWith(lines.last()));
        const QStringList onBox = box->text().split(QLatin1Char('\n'));
        QVERIFY2(onBox.size() < RefusalLines::kShown, qPrintable(QString::number(onBox.size())));
        QCOMPARE(onBox, lines.mid(lines.size() - onBox.size()));
    }
    // One line each, the whole box with its OK on the screen.
    for (const QString &line : box->text().split(QLatin1Char('\n')))
        QVERIFY(line.size() <= RefusalLines::kLength);
    QTRY_VERIFY2(OffScreen(box).isEmpty(), qPrintable(OffScreen(box)));
    QCOMPARE(box->windowModality(), Qt::NonModal);
}

qint64 TestRefusalLines::LongestHold(const QByteArray &lines, const QString &lastShown)
{
    // A zero timer tells how long the event loop is held between two of its turns.
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(0);
    connect(&turns, &QTimer::timeout, this, [&] { longest = qMax(longest, sinceTurn.restart()); });
    sinceTurn.start();
    turns.start();
    m_sim.PushRaw(lines);
    QMessageBox *box = Box();
    if (!QTest::qWaitFor([&] { return box->text().endsWith(lastShown); }, 120000))
        return -1;
    turns.stop();
    return qMax(longest, sinceTurn.elapsed());
}

void TestRefusalLines::burstLeavesTheEventLoopTurning()
{
    testkit::TraylessDesktop desktop;
    m_sim.PushRaw(RefusalLine(QStringLiteral("first")));
    QTRY_VERIFY(Box() && Box()->isVisible());
    testkit::UnexpectedBoxWatch::Handled(Box());

    // The same replies as successes first (and one refusal to tell they are
    // through): what reading and dispatching them costs on this machine.
    constexpr int kBurst = 3000;
    QByteArray successes;
    QStringList messages;
    for (int i = 1; i <= kBurst; ++i) {
        messages << QStringLiteral("Refusal %1 of the burst").arg(i);
        successes += QJsonDocument(QJsonObject{{"type", "response"}, {"action", "hangup"}, {"success", 1},
                                               {"error_code", 0}, {"message", messages.last()}})
                         .toJson(QJsonDocument::Compact) +
                     '\n';
    }
    const qint64 asSuccesses = LongestHold(successes + RefusalLine(QStringLiteral("successes done")),
                                           QStringLiteral("successes done"));
    QVERIFY(asSuccesses >= 0);
    // Then as refusals in one push: the box shows the newest, and the event
    // loop is held not much longer. Laying the box out again for each
    // refusal would hold it for all of them.
    const qint64 asRefusals = LongestHold(RefusalBurst(messages), messages.last());
    QVERIFY(asRefusals >= 0);
    QCOMPARE(Box()->text(), messages.mid(kBurst - RefusalLines::kShown).join(QLatin1Char('\n')));
    qInfo("%d replies held the event loop at most %lld ms as successes, %lld ms as refusals", kBurst, asSuccesses,
          asRefusals);
    QVERIFY2(asRefusals <= 5 * asSuccesses + 300,
             qPrintable(QStringLiteral("%1 ms as refusals, %2 ms as successes").arg(asRefusals).arg(asSuccesses)));
}

TAVELO_TEST_MAIN(TestRefusalLines)
#include "tst_refusallines.moc"

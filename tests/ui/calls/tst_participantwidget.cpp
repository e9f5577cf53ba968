// One row of a conference's participant list: what it shows for each
// participant status, the talking indicator, the speak time and the options.

#include "core/qnproxy/astconf.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/participantwidget.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QLabel>
#include <QMenu>

// Builds a participant record by hand, hands it to a ParticipantWidget and reads back the child
// labels and the options menu. The CallWindow carries an id that belongs to no call, so the row is
// tested without a live conference. Tests then either compare the freshly built row or push a
// change through setTalking, updateSpeakTime or mute and look again. Labels are found by object
// name.
class TestParticipantWidget final : public QObject
{
    Q_OBJECT

private slots:
    void rowByStatus_data();
    void rowByStatus();
    void talkingHidesTheStatusIcon();
    void speakTime_data();
    void speakTime();
    void muteWithoutTheCall();
};

// Statuses 0 and 1 show the speak time and allow the options; the others show a state text and
// keep both options disabled. Red is expected only for status 5.
void TestParticipantWidget::rowByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("icon"); // the icon's tooltip; empty: hidden
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("options"); // Mute and Kick enabled

    QTest::newRow("joined") << 0 << "" << "Speak time: 0:00:42" << "" << false << true;
    QTest::newRow("muted") << 1 << "" << "Speak time: 0:00:42" << "Un-Mute" << false << true;
    QTest::newRow("calling") << 2 << "" << "Calling" << "Cancel" << false << false;
    QTest::newRow("ringing") << 3 << "" << "Ringing" << "Cancel" << false << false;
    // The failure text replaces the generic word when there is one; the next row has an empty text
    // and falls back to "Failed".
    QTest::newRow("failed with a text") << 5 << "Busy" << "Busy" << "Retry" << true << false;
    QTest::newRow("failed without a text") << 5 << "" << "Failed" << "Retry" << true << false;
}

void TestParticipantWidget::rowByStatus()
{
    QFETCH(int, status);
    QFETCH(QString, failure);
    QFETCH(QString, line);
    QFETCH(QString, icon);
    QFETCH(bool, red);
    QFETCH(bool, options);

    AstConf::Participant participant;
    participant.number = QStringLiteral("5550100");
    participant.uid = QStringLiteral("p-1");
    participant.status = status;
    participant.failureText = failure;
    // Set for all rows, but 42 seconds may appear as 0:00:42 only for statuses 0 and 1.
    participant.speakTime = 42;
    // The participant and the window are declared before the row, which holds on to pointers
    // passed in; locals are destroyed in reverse order, so both outlive it.
    CallWindow window(QStringLiteral("no-such-call"));
    ParticipantWidget row(nullptr, &participant, &window);
    // isVisible() is true only when the parents are shown too, so without this the icon check
    // would fail for rows that expect an icon.
    row.show();

    // Not a directory user and no name: the number stands for the name.
    QCOMPARE(row.findChild<QLabel *>(QStringLiteral("lblName"))->text(), QStringLiteral("5550100"));
    auto *statusLine = row.findChild<QLabel *>(QStringLiteral("lblStatus"));
    QCOMPARE(statusLine->text(), line);
    QCOMPARE(statusLine->styleSheet().contains(QLatin1String("red")), red);
    auto *statusIcon = row.findChild<QTaveloLabel *>(QStringLiteral("statusImage"));
    QCOMPARE(statusIcon->isVisible(), !icon.isEmpty());
    if (!icon.isEmpty())
        QCOMPARE(statusIcon->toolTip(), icon);

    // Goes through the label as a user would, so the actions are read in the state they have once
    // the options were asked for.
    QTest::mouseClick(row.findChild<QTaveloLabel *>(QStringLiteral("lblOptions")), Qt::LeftButton);
    const QList<QAction *> actions = row.optionsMenu()->actions();
    QCOMPARE(actions.size(), 2);
    // The first action names what it would do next, so a muted participant (status 1) is offered
    // "Un-Mute".
    QCOMPARE(actions.at(0)->text(), status == 1 ? QStringLiteral("Un-Mute") : QStringLiteral("Mute"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Kick"));
    QCOMPARE(actions.at(0)->isEnabled(), options);
    QCOMPARE(actions.at(1)->isEnabled(), options);
    // Puts the menu away before the row it belongs to is destroyed.
    row.optionsMenu()->hide();
}

void TestParticipantWidget::talkingHidesTheStatusIcon()
{
    AstConf::Participant participant;
    participant.name = QStringLiteral("Jane Roe");
    participant.uid = QStringLiteral("p-1");
    // A muted participant has a visible status icon, so there is something for the talking
    // indicator to hide and later bring back.
    participant.status = AstConf::Participant::Muted;
    CallWindow window(QStringLiteral("no-such-call"));
    ParticipantWidget row(nullptr, &participant, &window);
    row.show();
    auto *statusIcon = row.findChild<QTaveloLabel *>(QStringLiteral("statusImage"));
    auto *talking = row.findChild<QLabel *>(QStringLiteral("lblTalking"));

    // Another member's talking changes nothing here.
    row.setTalking(true, QStringLiteral("p-2"));
    QVERIFY(!row.isTalking());
    QVERIFY(statusIcon->isVisible());
    // The uid matches this row's participant, so now the indicator takes the icon's place.
    row.setTalking(true, QStringLiteral("p-1"));
    QVERIFY(row.isTalking());
    QVERIFY(talking->isVisible());
    QVERIFY(!statusIcon->isVisible());
    row.setTalking(false, QStringLiteral("p-1"));
    QVERIFY(!talking->isVisible());
    QVERIFY(statusIcon->isVisible());
}

void TestParticipantWidget::speakTime_data()
{
    QTest::addColumn<unsigned>("seconds");
    QTest::addColumn<QString>("line");
    QTest::newRow("75 s") << 75u << "Speak time: 0:01:15";
    QTest::newRow("one hour") << 3600u << "Speak time: 1:00:00";
    // 90061 = 25 * 3600 + 1 * 60 + 1, so the hours run past 24 instead of starting a new day.
    QTest::newRow("hours are not wrapped") << 90061u << "Speak time: 25:01:01";
}

// The row is never shown: the label's text can be read without that, and updateSpeakTime writes it
// at once.
void TestParticipantWidget::speakTime()
{
    QFETCH(unsigned, seconds);
    QFETCH(QString, line);
    AstConf::Participant participant;
    CallWindow window(QStringLiteral("no-such-call"));
    ParticipantWidget row(nullptr, &participant, &window);
    row.updateSpeakTime(seconds);
    QCOMPARE(row.findChild<QLabel *>(QStringLiteral("lblStatus"))->text(), line);
}

void TestParticipantWidget::muteWithoutTheCall()
{
    AstConf::Participant participant;
    participant.uid = QStringLiteral("p-1");
    CallWindow window(QStringLiteral("no-such-call"));
    ParticipantWidget row(nullptr, &participant, &window);
    // The driver is armed before mute() is called, since a modal box would otherwise wait for a
    // click that nobody makes.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    row.mute(true);
    // Compares the whole list, so a second box would fail the test as much as a different text.
    QCOMPARE(boxes.texts(), QStringList{"Call not found."});
}

TAVELO_TEST_MAIN(TestParticipantWidget)
#include "tst_participantwidget.moc"

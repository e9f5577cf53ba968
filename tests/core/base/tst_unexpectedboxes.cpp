// The test kit's watch on message boxes: a box that no driver answers fails
// the running test within about a second, naming the box, instead of leaving
// the test to hang until its time-out.

#include "core/base/msgbox.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"
#include "tests/kit/unexpectedboxwatch.h"

// Qt
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestUnexpectedBoxes final : public QObject
{
    Q_OBJECT

private slots:
    void unansweredBoxFailsTheTest_data();
    void unansweredBoxFailsTheTest();
    void answeredBoxesPass();

    // Run only as the child of unansweredBoxFailsTheTest.
    void childShowsABox();
    void childShowsABoxTheDriverCannotAnswer();

private:
    static bool isChild() { return qEnvironmentVariableIsSet("TAVELO_BOX_CHILD"); }
};

void TestUnexpectedBoxes::unansweredBoxFailsTheTest_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("no driver") << QStringLiteral("childShowsABox") << QStringLiteral("Nobody answers me");
    QTest::newRow("a driver for another button")
        << QStringLiteral("childShowsABoxTheDriverCannotAnswer") << QStringLiteral("Yes or no?");
}

void TestUnexpectedBoxes::unansweredBoxFailsTheTest()
{
    if (isChild())
        QSKIP("parent only");
    QFETCH(QString, function);
    QFETCH(QString, boxText);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVELO_BOX_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {function});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    QCOMPARE(child.exitCode(), 1);
    QVERIFY2(output.contains(QStringLiteral("FAIL!")) && output.contains(boxText), qPrintable(output));
    // The box failed the test: it did not wait for a time-out. (The child's
    // start-up is part of the figure; the box itself waits about a second.)
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

void TestUnexpectedBoxes::answeredBoxesPass()
{
    if (isChild())
        QSKIP("parent only");
    QVERIFY(testkit::UnexpectedBoxWatch::instance());
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QCOMPARE(MsgBoxInformation(QStringLiteral("Answered by the driver")), QMessageBox::Ok);
    boxes.disarm();
    // A box the test answers itself, from its own modal hook.
    testkit::OnNextModal<QMessageBox>([](QMessageBox *box) {
        QTimer::singleShot(1500, box, [] { testkit::MessageBoxDriver::pressButton(QStringLiteral("Yes")); });
    });
    QCOMPARE(MsgBoxQuestion(QStringLiteral("Answered late by the test")), QMessageBox::Yes);
    QVERIFY(testkit::UnexpectedBoxWatch::instance()->failures().isEmpty());
}

void TestUnexpectedBoxes::childShowsABox()
{
    if (!isChild())
        QSKIP("child only");
    MsgBoxInformation(QStringLiteral("Nobody answers me"));
}

void TestUnexpectedBoxes::childShowsABoxTheDriverCannotAnswer()
{
    if (!isChild())
        QSKIP("child only");
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    MsgBoxQuestion(QStringLiteral("Yes or no?"));
}

TAVELO_TEST_MAIN(TestUnexpectedBoxes)
#include "tst_unexpectedboxes.moc"

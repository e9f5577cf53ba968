// The telephone keypad: what each key sends, whichever of its two labels is
// clicked, and the DTMF line of call windows.

#include "tests/kit/testmain.h"
#include "ui/calls/keypadwidget.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QLabel>
#include <QSignalSpy>

// Clicks the keypad's labels with synthetic mouse events and reads the result from the keypadPress
// signal and the DTMF text. Labels are found by object name, so those names are part of what the
// tests pin down. A fresh keypad is built for each run, so no press or tone carries over.
class TestKeypadWidget final : public QObject
{
    Q_OBJECT

private slots:
    void keysSendTheirCharacter_data();
    void keysSendTheirCharacter();
    void pressingAloneSendsNothing();
    void dtmfLineKeepsFifteenTones();
};

void TestKeypadWidget::keysSendTheirCharacter_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sent");
    QTest::newRow("main label 1") << "keypad1Main" << "1";
    QTest::newRow("letters ABC") << "key2Letters" << "2";
    QTest::newRow("main label 2") << "key2Main" << "2";
    QTest::newRow("letters WXYZ") << "key9Letters" << "9";
    QTest::newRow("the printed plus sends zero") << "key0Letters" << "0";
    QTest::newRow("star") << "keypadStarMain" << "*";
    QTest::newRow("hash") << "keypadHashMain" << "#";
}

void TestKeypadWidget::keysSendTheirCharacter()
{
    QFETCH(QString, label);
    QFETCH(QString, sent);
    KeypadWidget keypad;
    keypad.show();
    // The spy has to be connected before the click, because it records only signals emitted after
    // its creation.
    QSignalSpy presses(&keypad, &KeypadWidget::keypadPress);
    auto *key = keypad.findChild<QTaveloLabel *>(label);
    // findChild gives null for an unknown name, so a renamed label fails here instead of crashing
    // in the click.
    QVERIFY(key);
    QTest::mouseClick(key, Qt::LeftButton);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses.first().first().toString(), sent);
}

void TestKeypadWidget::pressingAloneSendsNothing()
{
    KeypadWidget keypad;
    keypad.show();
    QSignalSpy presses(&keypad, &KeypadWidget::keypadPress);
    // Only the first half of a click: no character may go out before the button is released.
    QTest::mousePress(keypad.findChild<QTaveloLabel *>(QStringLiteral("key5Main")), Qt::LeftButton);
    QCOMPARE(presses.size(), 0);
}

void TestKeypadWidget::dtmfLineKeepsFifteenTones()
{
    KeypadWidget keypad;
    auto *line = keypad.findChild<QLabel *>(QStringLiteral("lblDTMF"));
    keypad.show();
    // Hidden unless the host switches it on (the phone window never does).
    QVERIFY(line->isHidden());
    keypad.showDTMFLabel();
    QVERIFY(!line->isHidden());

    const QString fifteen = QStringLiteral("123456789*0#123");
    for (const QChar tone : fifteen)
        keypad.updateDTMFLabel(tone);
    QCOMPARE(keypad.DTMFText(), fifteen);
    // The line is full at fifteen, so the sixteenth tone clears it and stands alone; the next one
    // appends again, giving "#5".
    keypad.updateDTMFLabel(QStringLiteral("#"));
    QCOMPARE(keypad.DTMFText(), QStringLiteral("#"));
    keypad.updateDTMFLabel(QStringLiteral("5"));
    QCOMPARE(keypad.DTMFText(), QStringLiteral("#5"));
}

TAVELO_TEST_MAIN(TestKeypadWidget)
#include "tst_keypadwidget.moc"

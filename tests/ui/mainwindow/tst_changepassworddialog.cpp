/*
 * Checks the strength meter of ChangePasswordDialog from two sides. One table puts passwords into
 * a live dialog and compares the bar's value, the label, the state of OK and the bar's style
 * sheet. The colour tests call the static MeterStyleSheet() with a bare number and need no dialog.
 * The two sides meet in the first test, which expects the bar to carry exactly the sheet that
 * MeterStyleSheet() returns for the expected value.
 */
#include "tests/kit/testmain.h"
#include "ui/mainwindow/changepassworddialog.h"

// Qt
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

/// The strength meter of the password change: the score, the word, the
/// colours and when OK is offered.
class TestChangePasswordDialog final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with the slot of the same name plus "_data" and runs it once per row,
    // so both must be renamed together.
    void meterFollowsTypedPassword_data();
    void meterFollowsTypedPassword();
    void meterColours_data();
    void meterColours();
    void meterStyleSheetShape();
};

void TestChangePasswordDialog::meterFollowsTypedPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("okEnabled");
    QTest::newRow("empty") << QString() << 0 << QStringLiteral("Very Weak - 0%") << false;
    // Below 8 the character count stands in for the score.
    QTest::newRow("two letters") << QStringLiteral("ab") << 2 << QStringLiteral("Very Weak - 2%") << false;
    // From eight characters on, the expected values fit 30 points plus 10 per ASCII capital, 10
    // per digit and 15 per special, up to 100. "Abcdef1!!" gives 30 + 10 + 10 + 2 * 15 = 80.
    QTest::newRow("eight lower-case letters") << QStringLiteral("abcdefgh") << 30 << QStringLiteral("Weak - 30%")
                                              << false;
    QTest::newRow("underscore is a word character") << QStringLiteral("abcdefg_") << 30 << QStringLiteral("Weak - 30%")
                                                    << false;
    QTest::newRow("a blank is special") << QStringLiteral("abcdefg ") << 45 << QStringLiteral("Weak - 45%") << false;
    QTest::newRow("digit and special") << QStringLiteral("abcdefg1!") << 55 << QStringLiteral("Average - 55%")
                                       << false;
    QTest::newRow("one of each, still below the bar")
        << QStringLiteral("Abcdef1!") << 65 << QStringLiteral("Strong - 65%") << false;
    QTest::newRow("two digits pass") << QStringLiteral("Abcde12!") << 75 << QStringLiteral("Very Strong - 75%") << true;
    QTest::newRow("two specials") << QStringLiteral("Abcdef1!!") << 80 << QStringLiteral("Secure - 80%") << true;
    QTest::newRow("clamped at 100") << QStringLiteral("ABC123!@#x") << 100 << QStringLiteral("Very Secure - 100%")
                                    << true;
    // Seven characters: a full meter alone must not enable OK, the length counts as well.
    QTest::newRow("strong but short") << QStringLiteral("AB12!@#") << 100 << QStringLiteral("Very Secure - 100%")
                                      << false;
    // These capitals add nothing as specials either: eight characters stay at 30.
    QTest::newRow("non-ASCII capitals are not counted")
        << QStringLiteral("\u00C4\u00D6\u00DCabcde") << 30 << QStringLiteral("Weak - 30%") << false;
}

void TestChangePasswordDialog::meterFollowsTypedPassword()
{
    QFETCH(QString, password);
    QFETCH(int, value);
    QFETCH(QString, label);
    QFETCH(bool, okEnabled);

    ChangePasswordDialog dialog(QStringLiteral("Old-Secret-1"));
    // A strong password goes in first, so that the "empty" row is a real change: setting an empty
    // text on an empty field emits no textChanged. It also means that a weak row has to take the
    // bar down from 100 and disable OK again.
    dialog.txtNewPassword->setText(QStringLiteral("Zz9!Zz9!Zz9!"));
    dialog.txtNewPassword->setText(password);
    QCOMPARE(dialog.progressBar->value(), value);
    QCOMPARE(dialog.lblStrength->text(), label);
    QCOMPARE(dialog.btnOK->isEnabled(), okEnabled);
    QCOMPARE(dialog.progressBar->styleSheet(), ChangePasswordDialog::MeterStyleSheet(value));
}

void TestChangePasswordDialog::meterColours_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("third");
    // Up to 50 the green part rises, from there the red part falls, and blue stays. At 25 the
    // first stop has 205 + 50 / 2 = 230 green, and the third 211 / 2 = 105, rounded down.
    QTest::newRow("0 red") << 0 << QStringLiteral("stop:0 rgba(255, 205, 205, 255),")
                           << QStringLiteral("stop:0.36 rgba(211, 0, 40, 255), ");
    QTest::newRow("25") << 25 << QStringLiteral("stop:0 rgba(255, 230, 205, 255),")
                        << QStringLiteral("stop:0.36 rgba(211, 105, 40, 255), ");
    QTest::newRow("50 yellow") << 50 << QStringLiteral("stop:0 rgba(255, 255, 205, 255),")
                               << QStringLiteral("stop:0.36 rgba(211, 211, 40, 255), ");
    QTest::newRow("75") << 75 << QStringLiteral("stop:0 rgba(230, 255, 205, 255),")
                        << QStringLiteral("stop:0.36 rgba(105, 211, 40, 255), ");
    QTest::newRow("100 green") << 100 << QStringLiteral("stop:0 rgba(205, 255, 205, 255),")
                               << QStringLiteral("stop:0.36 rgba(0, 211, 40, 255), ");
}

void TestChangePasswordDialog::meterColours()
{
    QFETCH(int, value);
    QFETCH(QString, first);
    QFETCH(QString, third);
    const QString sheet = ChangePasswordDialog::MeterStyleSheet(value);
    QVERIFY2(sheet.contains(first), qPrintable(sheet));
    QVERIFY2(sheet.contains(third), qPrintable(sheet));
}

void TestChangePasswordDialog::meterStyleSheetShape()
{
    // Compares the whole sheet, blanks and line breaks included, so a change of layout in
    // MeterStyleSheet() must be repeated here.
    QCOMPARE(ChangePasswordDialog::MeterStyleSheet(50),
             QStringLiteral("QProgressBar::chunk {\n"
                            "background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1,"
                            "stop:0 rgba(255, 255, 205, 255),"
                            "stop:0.35 rgba(238, 238, 172, 255),"
                            "stop:0.36 rgba(211, 211, 40, 255), "
                            "stop:0.80 rgba(226, 226, 57, 255),"
                            "stop:1 rgba(226, 226, 57, 255));\n"
                            "}\n\n"
                            "QProgressBar:horizontal { border: 1px solid gray; border-radius: 3px; background: white; "
                            "padding: 1px }\n\n"));
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// for the program to link.
TAVELO_TEST_MAIN(TestChangePasswordDialog)
#include "tst_changepassworddialog.moc"

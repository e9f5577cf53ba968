/*
 * Checks the licence agreement dialog and the start-up gate that shows it. The first two tests
 * look at the dialog alone: how its text is decoded from the resource, its layout, and which
 * result each way of closing gives. The last one runs startup::EnsureEulaAccepted() with the real
 * dialog and follows the answer into the "eula_accepted" setting, which the gate reads on the next
 * call.
 */
#include "app/startup.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/wizard/euladialog.h"

// Qt
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

class TestEulaDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void agreementIsWindows1252();
    void form();
    void startUpGate_data();
    void startUpGate();
};

void TestEulaDialog::init()
{
    // Each row of startUpGate() needs the acceptance key absent, or the gate would pass without
    // showing the dialog.
    testkit::TestEnvironment::ClearSettings();
}

void TestEulaDialog::agreementIsWindows1252()
{
    EULADialog dialog;
    const QString text = dialog.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))->toPlainText();
    // The code page's own characters (0x93, 0x94, 0x92, 0x96) and one it
    // shares with Latin-1 (0xA9) come out as themselves.
    QVERIFY(text.startsWith(QStringLiteral("VANTORY END-USER LICENCE AGREEMENT")));
    QVERIFY(text.contains(QStringLiteral("Copyright \u00a9 Drevo Systems")));
    // Windows-1252 maps 0x93 and 0x94 to U+201C and U+201D, 0x92 to U+2019 and 0x96 to U+2013.
    // Read as Latin-1, the same bytes would become control characters.
    QVERIFY(text.contains(QStringLiteral("By choosing \u201cI accept\u201d you agree")));
    QVERIFY(text.contains(QStringLiteral("operator\u2019s own terms")));
    QVERIFY(text.contains(QStringLiteral("your location \u2013 keep")));
    // U+FFFD is what a decoder puts in place of bytes it cannot read, as UTF-8 decoding would do
    // with these.
    QVERIFY(!text.contains(QChar(0xFFFD)));
    // Of the characters below 0x20 only the newline may occur, so a carriage return fails too,
    // with its code printed in hexadecimal.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 || c == QLatin1Char('\n'), qPrintable(QString::number(c.unicode(), 16)));
    // The whole resource, byte for byte.
    QFile resource(QStringLiteral(":/eula_vantory.txt"));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    // The code page uses one byte per character, so the two sizes agree only if nothing was
    // dropped, merged or added.
    QCOMPARE(text.size(), int(resource.size()));
    // A missing text gives an empty box.
    QVERIFY(EULADialog::ReadAgreement(QStringLiteral(":/no_such_agreement.txt")).isEmpty());
}

void TestEulaDialog::form()
{
    EULADialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("License Agreement"));
    QCOMPARE(dialog.size(), QSize(543, 506));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("License Agreement:"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("I accept"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Decline"));
    dialog.show();
    // Waits for the window to be laid out, since the scroll bar's range checked below depends on
    // the size of the box.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    testkit::SaveScreenshot(&dialog, QStringLiteral("agreement"));

    // The agreement is read, not edited: it opens at its start, longer than
    // the box, and typing changes nothing.
    auto *text = dialog.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));
    QVERIFY(text->isVisible());
    const QString agreement = text->toPlainText();
    QVERIFY(!agreement.isEmpty());
    QCOMPARE(text->verticalScrollBar()->value(), 0);
    QVERIFY(text->verticalScrollBar()->maximum() > 0);
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("x"));
    QCOMPARE(text->toPlainText(), agreement);
    // The box opens at its start, so Delete would have a character to remove if the text were
    // editable.
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), agreement);

    // The user's answer is the dialog's result: I accept, Decline, Escape.
    buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The same dialog is shown again for each refusal, and Escape has to give the same result as
    // Decline.
    for (const char *answer : {"decline", "escape"}) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (QByteArray(answer) == "decline")
            buttons->button(QDialogButtonBox::Cancel)->click();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    // The dialog itself stores nothing.
    QVERIFY(!GetSettingsValue(QStringLiteral("eula_accepted")).isValid());
}

void TestEulaDialog::startUpGate_data()
{
    QTest::addColumn<QString>("how");       // the button pressed, or "close"
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("accepted") << "I accept" << true;
    QTest::newRow("declined") << "Decline" << false;
    QTest::newRow("window closed") << "close" << false;
}

void TestEulaDialog::startUpGate()
{
    QFETCH(QString, how);
    QFETCH(bool, goesOn);
    bool shown = false;
    // Registered before the gate is called, because the gate blocks until the dialog is answered.
    // The flag shows that the dialog really appeared.
    testkit::OnNextModal<EULADialog>([&](EULADialog *dialog) {
        shown = true;
        if (how == QLatin1String("close"))
            dialog->close();
        else
            QVERIFY(testkit::MessageBoxDriver::pressButton(how));
    });
    QCOMPARE(startup::EnsureEulaAccepted(startup::ShowAgreement), goesOn);
    QVERIFY(shown);
    QCOMPARE(GetSettingsValue(QStringLiteral("eula_accepted"), 0).toInt(), goesOn ? 1 : 0);
    // The accepted row goes on to a second call whose callback would decline, so a true result
    // shows that the callback's answer was not needed.
    if (!goesOn)
        return;
    // Accepted once, never shown again.
    QVERIFY(startup::EnsureEulaAccepted([] { return false; }));
}

TAVELO_TEST_MAIN(TestEulaDialog)
#include "tst_euladialog.moc"

// The program's message boxes open over the window the user works in, not in
// the middle of the screen: each kind of box, with the active window placed
// away from the screen's centre.

#include "core/base/msgbox.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <QtTest>

// std
#include <functional>

class TestMsgBox final : public QObject
{
    Q_OBJECT

private slots:
    void boxOverTheActiveWindow_data();
    void boxOverTheActiveWindow();
};

void TestMsgBox::boxOverTheActiveWindow_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("information") << 0;
    QTest::newRow("warning") << 1;
    QTest::newRow("error") << 2;
    QTest::newRow("question") << 3;
    QTest::newRow("choice") << 4;
}

void TestMsgBox::boxOverTheActiveWindow()
{
    QFETCH(int, kind);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Call"));
    // In the screen's top-left quarter: its centre is far from the screen's.
    window.setGeometry(screen.left() + 60, screen.top() + 50, 420, 320);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window, 30000));

    QRect shown;
    QString text;
    testkit::OnNextModal<QMessageBox>([&](QMessageBox *box) {
        shown = box->frameGeometry();
        text = box->text();
        const QList<QAbstractButton *> buttons = box->buttons();
        QVERIFY(!buttons.isEmpty());
        buttons.constFirst()->click();
    });
    const QString message = QStringLiteral("The number is busy.");
    switch (kind) {
    case 0: MsgBoxInformation(message); break;
    case 1: MsgBoxWarning(message); break;
    case 2: MsgBoxError(message); break;
    case 3: MsgBoxQuestion(message); break;
    default: MsgBoxChoice(message, {QStringLiteral("Call"), QStringLiteral("Chat")}); break;
    }
    QCOMPARE(text, message);
    const QPoint offset = shown.center() - window.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centre (%1,%2), window centre (%3,%4)")
                            .arg(shown.center().x())
                            .arg(shown.center().y())
                            .arg(window.frameGeometry().center().x())
                            .arg(window.frameGeometry().center().y())));
}

TAVELO_TEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"

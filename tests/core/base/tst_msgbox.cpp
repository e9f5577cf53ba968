// The program's message boxes open over the window the user works in, not in
// the middle of the screen: each kind of box, with the active window placed
// away from the screen's centre, for a short text and for one long enough to
// wrap (a box fixes its size for such a text only when it is shown).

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
    QTest::addColumn<QString>("message");
    const QString shortText = QStringLiteral("The number is busy.");
    const QString longText = QStringLiteral(
        "Browser extension allows users to dial any telephone number on a web page by clicking on the number. "
        "Would you like to download and install browser addon for Tavelo?");
    const char *kinds[] = {"information", "warning", "error", "question", "choice"};
    for (int kind = 0; kind < 5; ++kind) {
        QTest::addRow("%s", kinds[kind]) << kind << shortText;
        QTest::addRow("%s, wrapped", kinds[kind]) << kind << longText;
    }
}

void TestMsgBox::boxOverTheActiveWindow()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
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

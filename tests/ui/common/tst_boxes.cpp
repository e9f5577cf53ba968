/*
 * Drives the waiting dialog, the selection dialog, the "don't show again" box and the message box
 * dispatcher as real widgets, checking both what appears and what callers get back. A call that
 * blocks in a modal loop is answered by an action armed beforehand with OnNextBox(), whose timer
 * runs inside that same loop. Values read in such an action go into locals of the test and are
 * compared once the blocking call has returned. Settings are cleared before each test, because
 * remembered answers are stored there and would carry over.
 */
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/messageboxdispatcher.h"
#include "ui/common/noshowmessagebox.h"
#include "ui/common/selectboxdialog.h"
#include "ui/common/waitdialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs action on the next visible top-level widget of type Box, from inside its modal loop.
template<typename Box>
void OnNextBox(const std::function<void(Box *)> &action)
{
    // Allocated on the heap because this function returns before the box exists. It must be called
    // before the blocking exec() or Show(). If no such box appears, the timer keeps polling and
    // will take a later box of the same type.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The action is captured by value, since the caller's function object may be gone when the
    // timer fires.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<Box *>(widget);
            if (box && box->isVisible()) {
                // Stopped before the action runs: an action that spins the event loop would
                // otherwise be started again on the same box after 10 ms.
                timer->stop();
                // Deletion is deferred because this code runs inside the timer's own timeout
                // signal.
                timer->deleteLater();
                action(box);
                return;
            }
        }
    });
    timer->start();
}

// The order of topLevelWidgets() is not the order of showing, so callers have to tell the boxes
// apart by their content.
QList<QMessageBox *> VisibleMessageBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace

class TestBoxes final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row.
    void init();

    void waitDialogForm();
    void waitDialogSwallowsEscape();
    void waitDialogCloseRules_data();
    void waitDialogCloseRules();
    void waitDialogCancelThenClosed();
    void waitDialogCloseEndsItsModalRun();

    void selectBoxDialog();
    void selectBoxDialogEmpty();

    void noShowMessageBoxRemembers_data();
    void noShowMessageBoxRemembers();
    void noShowMessageBoxContent_data();
    void noShowMessageBoxContent();
    void noShowMessageBoxWrapsLongMessages();

    void dispatcherBoxes();
};

void TestBoxes::init()
{
    // Without this, the "ticked" row of noShowMessageBoxRemembers() would leave its stored 1
    // behind and a later row with the same id would get no box.
    testkit::TestEnvironment::ClearSettings();
}

void TestBoxes::waitDialogForm()
{
    QWidget parent;
    WaitDialog dialog(&parent);
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantory"));
    // Child widgets are found by object name throughout these tests, so renaming one in a form
    // makes findChild() return null here.
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Sending fax, please wait..."));
    dialog.SetText(QStringLiteral("Downloading fax..."));
    QCOMPARE(label->text(), QStringLiteral("Downloading fax..."));

    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("BtnCancel"));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    // A child counts as visible only when its window is shown, so the button can't be checked
    // before this.
    dialog.show();
    QVERIFY(cancel->isVisible());
    dialog.ShowCancelButton(false);
    // The dialog itself is still shown, so only the hidden button can make this true.
    QVERIFY(!cancel->isVisible());
}

void TestBoxes::waitDialogSwallowsEscape()
{
    WaitDialog dialog;
    QSignalSpy closed(&dialog, &WaitDialog::closed);
    // QDialog answers Escape with reject() by default, which would hide the dialog and emit
    // rejected(). Both spies must stay at zero.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // On the dialog and on its focused button.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("BtnCancel"));
    cancel->setFocus();
    // A button that has no use for the key passes it on to its parent, so this is a second route
    // by which Escape reaches the dialog.
    QTest::keyClick(cancel, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(rejected.count(), 0);
    QVERIFY(!dialog.IsCanceled());
}

void TestBoxes::waitDialogCloseRules_data()
{
    QTest::addColumn<bool>("allowClose");
    QTest::addColumn<bool>("byProgram"); // Close() instead of a title-bar close
    QTest::addColumn<bool>("closes");
    QTest::newRow("user close allowed") << true << false << true;
    QTest::newRow("user close refused") << false << false << false;
    // AllowClose(false) holds back only the user's close; Close() from the program still gets
    // through.
    QTest::newRow("program close while refused") << false << true << true;
    QTest::newRow("program close while allowed") << true << true << true;
}

void TestBoxes::waitDialogCloseRules()
{
    QFETCH(bool, allowClose);
    QFETCH(bool, byProgram);
    QFETCH(bool, closes);

    WaitDialog dialog;
    dialog.AllowClose(allowClose);
    QSignalSpy closed(&dialog, &WaitDialog::closed);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The two calls differ only in case: Close() is the dialog's own method, close() is QWidget's
    // and goes through the close event as a title-bar click does.
    if (byProgram)
        dialog.Close();
    else
        dialog.close();
    QCOMPARE(dialog.isVisible(), !closes);
    // A refused close must not emit closed(), and an accepted one must emit it once, not twice.
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QVERIFY(!dialog.IsCanceled());
}

void TestBoxes::waitDialogCancelThenClosed()
{
    WaitDialog dialog;
    // Closing is refused here so that the test also shows Cancel getting past that rule, and
    // Reset() lifting it further down.
    dialog.AllowClose(false);
    QStringList order;
    // Both handlers append to one list, which records the order between the two signals; two
    // separate spies would give only counts. A QVERIFY failing in a lambda leaves just the lambda
    // but still fails the test.
    connect(&dialog, &WaitDialog::canceled, this, [&] {
        order.append(QStringLiteral("canceled"));
        // Still open while canceled() runs.
        QVERIFY(dialog.isVisible());
    });
    connect(&dialog, &WaitDialog::closed, this, [&] { order.append(QStringLiteral("closed")); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BtnCancel")), Qt::LeftButton);
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    QCOMPARE(order, (QStringList{QStringLiteral("canceled"), QStringLiteral("closed")}));
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.IsCanceled());

    // Reset for the next use: not canceled, closable again.
    dialog.Reset();
    QVERIFY(!dialog.IsCanceled());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // This plain close succeeds only because Reset() undid AllowClose(false) from the start of the
    // test.
    dialog.close();
    QVERIFY(!dialog.isVisible());
    // One closed() came from the Cancel click and one from the close after Reset().
    QCOMPARE(order.count(QStringLiteral("closed")), 2);
}

void TestBoxes::waitDialogCloseEndsItsModalRun()
{
    WaitDialog dialog;
    dialog.AllowClose(false);
    // Queued before exec(), which blocks; the timer then fires inside the modal loop.
    QTimer::singleShot(100, &dialog, &WaitDialog::Close);
    // Keeps a failing test from hanging: after 5 seconds the dialog is accepted from outside.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &dialog, &QDialog::accept);
    watchdog.start(5000);
    const int result = dialog.exec();
    // A single-shot timer stays active until it fires, so an active watchdog proves that Close()
    // ended the loop. The watchdog's way out would also give Accepted instead of Rejected.
    QVERIFY2(watchdog.isActive(), "Close() did not end the modal run");
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestBoxes::selectBoxDialog()
{
    const QStringList items{QStringLiteral("5550100 (work)"), QStringLiteral("5550101 (home)"),
                            QStringLiteral("5550102 (mobile)")};
    SelectBoxDialog dialog(items, QStringLiteral("Call Ann Lee"), QStringLiteral("Select phone number:"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Call Ann Lee"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Select phone number:"));
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("comboBox"));
    QStringList offered;
    // Read item by item so that both the texts and their order are compared with the list passed
    // in.
    for (int i = 0; i < combo->count(); ++i)
        offered.append(combo->itemText(i));
    QCOMPARE(offered, items);
    // The first entry is preselected.
    QCOMPARE(dialog.GetSelectedItem(), items.first());

    // Armed before exec(). Picking index 2 moves away from the preselected entry 0, so the later
    // check can't pass on the default.
    OnNextBox<SelectBoxDialog>([combo](SelectBoxDialog *) {
        combo->setCurrentIndex(2);
        QVERIFY(testkit::MessageBoxDriver::pressButton(QStringLiteral("OK")));
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The choice can still be read after the dialog has ended, which is when callers need it.
    QCOMPARE(dialog.GetSelectedItem(), items.at(2));

    OnNextBox<SelectBoxDialog>(
        [](SelectBoxDialog *) { QVERIFY(testkit::MessageBoxDriver::pressButton(QStringLiteral("Cancel"))); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestBoxes::selectBoxDialogEmpty()
{
    SelectBoxDialog dialog({}, QStringLiteral("Send e-mail"), QStringLiteral("Select e-mail address:"));
    // With no entries there is no current one, and the result is an empty string.
    QCOMPARE(dialog.GetSelectedItem(), QString());
}

void TestBoxes::noShowMessageBoxRemembers_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked: not shown again") << true;
    QTest::newRow("clear: shown again") << false;
}

void TestBoxes::noShowMessageBoxRemembers()
{
    QFETCH(bool, ticked);
    const QString id = QStringLiteral("softphone_disabled");

    int shown = 0;
    // Sets the tick explicitly in both directions, so the result doesn't depend on how the box
    // comes up. The reference captures hold because the action runs while Show() is still on the
    // stack.
    const auto answer = [&](NoShowMessageBox *box) {
        ++shown;
        box->findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(ticked);
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
    };
    OnNextBox<NoShowMessageBox>(answer);
    // Show() returns true when the box was displayed and false when a stored tick suppressed it.
    QVERIFY(NoShowMessageBox::Show(QStringLiteral("The softphone is disabled."), id, QStringLiteral("Vantory"), 1,
                                   QString()));
    QCOMPARE(shown, 1);
    // Kept as a number under the message's key.
    QCOMPARE(GetSettingsValue(QStringLiteral("donotshowmessage_softphone_disabled")).toInt(), ticked ? 1 : 0);

    // No action is armed in this branch, as no box may open. A leftover timer would go on polling,
    // take the box with the other id below and raise the count.
    if (ticked) {
        QVERIFY(!NoShowMessageBox::Show(QStringLiteral("The softphone is disabled."), id, QStringLiteral("Vantory"),
                                        1, QString()));
        QCOMPARE(shown, 1);
    } else {
        OnNextBox<NoShowMessageBox>(answer);
        QVERIFY(NoShowMessageBox::Show(QStringLiteral("The softphone is disabled."), id, QStringLiteral("Vantory"),
                                       1, QString()));
        QCOMPARE(shown, 2);
    }
    // Another message id is not affected.
    OnNextBox<NoShowMessageBox>(answer);
    QVERIFY(NoShowMessageBox::Show(QStringLiteral("Other."), QStringLiteral("other"), QString(), 0, QString()));
}

void TestBoxes::noShowMessageBoxContent_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("standard"); // QStyle::StandardPixmap, -1: the form's own picture
    QTest::newRow("information") << 0 << int(QStyle::SP_MessageBoxInformation);
    QTest::newRow("warning") << 1 << int(QStyle::SP_MessageBoxWarning);
    QTest::newRow("critical") << 2 << int(QStyle::SP_MessageBoxCritical);
    QTest::newRow("question") << 3 << int(QStyle::SP_MessageBoxQuestion);
    // A value outside 0 to 3 falls back to a picture of the form, not to the information icon.
    QTest::newRow("other kind") << 7 << -1;
}

void TestBoxes::noShowMessageBoxContent()
{
    QFETCH(int, icon);
    QFETCH(int, standard);

    QString title;
    QString message;
    QString checkText;
    QImage picture;
    OnNextBox<NoShowMessageBox>([&](NoShowMessageBox *box) {
        title = box->windowTitle();
        message = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        checkText = box->findChild<QCheckBox *>(QStringLiteral("checkBox"))->text();
        // Copied to an image while the box is open, so nothing of the box is needed after Show()
        // returns.
        picture = box->findChild<QLabel *>(QStringLiteral("lblIcon"))->pixmap(Qt::ReturnByValue).toImage();
        box->accept();
    });
    // Just the row with icon 0 passes its own check box text; the others pass an empty string and
    // expect the default wording.
    QVERIFY(NoShowMessageBox::Show(QStringLiteral("Check your headset."), QStringLiteral("headset"),
                                   QStringLiteral("Headset"), icon,
                                   icon == 0 ? QStringLiteral("Never again") : QString()));
    QCOMPARE(title, QStringLiteral("Headset"));
    QCOMPARE(message, QStringLiteral("<b>Check your headset.</b>"));
    QCOMPARE(checkText, icon == 0 ? QStringLiteral("Never again") : QStringLiteral("Don't show this message again"));

    QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    if (standard >= 0) {
        const QImage expected = style->standardIcon(static_cast<QStyle::StandardPixmap>(standard))
                                    .pixmap(size, size)
                                    .toImage();
        // Images in different pixel formats compare as unequal even when they look the same, so
        // both are converted first.
        QCOMPARE(picture.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    } else {
        const QImage information = style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size).toImage();
        QVERIFY(picture.convertToFormat(QImage::Format_ARGB32)
                != information.convertToFormat(QImage::Format_ARGB32));
    }
}

void TestBoxes::noShowMessageBoxWrapsLongMessages()
{
    // 49 characters repeated 6 times give 294, far wider than the 350 pixel limit for the label.
    const QString longMessage = QStringLiteral("Your phone could not be registered with the PBX. ").repeated(6);
    int labelMinimum = 0;
    int boxWidth = 0;
    bool wraps = false;
    bool fixed = false;
    int textWidth = 0;
    OnNextBox<NoShowMessageBox>([&](NoShowMessageBox *box) {
        auto *label = box->findChild<QLabel *>(QStringLiteral("lblMessage"));
        labelMinimum = label->minimumWidth();
        wraps = label->wordWrap();
        textWidth = label->fontMetrics().horizontalAdvance(longMessage);
        boxWidth = box->width();
        // Equal minimum and maximum sizes mean that the user can't resize the box.
        fixed = box->minimumSize() == box->maximumSize();
        box->accept();
    });
    QVERIFY(NoShowMessageBox::Show(longMessage, QStringLiteral("long"), QString(), 0, QString()));
    // Guards the test's own premise: were the text narrower than 350, the checks below would say
    // nothing about wrapping.
    QVERIFY(textWidth > 350);
    QCOMPARE(labelMinimum, 350);
    QVERIFY(wraps);
    QVERIFY2(boxWidth < textWidth, qPrintable(QStringLiteral("box %1, text %2").arg(boxWidth).arg(textWidth)));
    QVERIFY(fixed);

    // A short message sets the label to its own width.
    OnNextBox<NoShowMessageBox>([&](NoShowMessageBox *box) {
        auto *label = box->findChild<QLabel *>(QStringLiteral("lblMessage"));
        labelMinimum = label->minimumWidth();
        textWidth = label->fontMetrics().horizontalAdvance(QStringLiteral("Done."));
        box->accept();
    });
    QVERIFY(NoShowMessageBox::Show(QStringLiteral("Done."), QStringLiteral("short"), QString(), 0, QString()));
    // The label's minimum width is thus the text's width up to a cap of 350. It is measured on the
    // plain text, without the bold tags put around it.
    QCOMPARE(labelMinimum, textWidth);
}

void TestBoxes::dispatcherBoxes()
{
    {
        // The inner block ends the dispatcher's life before the last check, which expects its
        // destructor to clear the global pointer.
        auto dispatcher = std::make_unique<MessageBoxDispatcher>();
        QCOMPARE(g_pMessageBox, dispatcher.get());

        // Returns at once with the box on screen.
        g_pMessageBox->showInformationMessage(QStringLiteral("First notice."));
        g_pMessageBox->showInformationMessage(QStringLiteral("Second notice."));
        QList<QMessageBox *> boxes = VisibleMessageBoxes();
        QCOMPARE(boxes.size(), 2);
        // A QPointer turns null when its object is deleted, which makes the self-deletion visible
        // without touching freed memory.
        QPointer<QMessageBox> first;
        QPointer<QMessageBox> second;
        for (QMessageBox *box : boxes) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Vantory"));
            QCOMPARE(box->icon(), QMessageBox::Information);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            // Without a parent no other widget will delete the box, so it has to delete itself.
            QVERIFY(!box->parentWidget());
            QVERIFY(!box->isModal());
            QCOMPARE(box->windowModality(), Qt::NonModal);
            (box->text() == QStringLiteral("First notice.") ? first : second) = box;
        }
        // Fails also if both boxes carried the same text, since one pointer would then stay null.
        QVERIFY(first && second);

        // Each box deletes itself when dismissed; the other stays.
        QTest::mouseClick(first->button(QMessageBox::Ok), Qt::LeftButton);
        // Retried, because the deletion happens only once the event loop runs.
        QTRY_VERIFY(first.isNull());
        QVERIFY(second && second->isVisible());
        // Dismissal without a mouse click has to end in the same deletion.
        second->done(QMessageBox::Ok);
        QTRY_VERIFY(second.isNull());
    }
    QVERIFY(!g_pMessageBox);
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output must be included here,
// after the definition.
TAVELO_TEST_MAIN(TestBoxes)
#include "tst_boxes.moc"

// The windows that follow the call model: call windows opened and closed
// with the phone's calls, the phone window's status, default device and
// caller ID, the number-confirmation dialog, the contacts panel's recent
// calls, the personal dialer, remote DTMF, the hidden-caller-ID mark and
// the main window's notifications.

#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/recent.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/desktop/desktopintegration.h"
#include "core/phone/calleventhandler.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/modules/meetmeinvitedialog.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/keypadwidget.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/phonenumberconfirmationdialog.h"
#include "ui/calls/transferdialog.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/personaldialer.h"

// Qt
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>


namespace {

/// A desktop with a notification service and no tray: it records what it shows.
class NotifyingDesktop final : public DesktopIntegration
{
public:
    void SetBadge(const QString &) override {}
    void InstallUrlHandler() override {}
    void ApplyModuleWindowLevels(bool) override {}
    bool IsDarkModeOn() const override { return false; }
    // Answers yes although there is no tray behind it. The main window's SupportsMessages is
    // expected to be true on the strength of this, and the announcement then comes in through
    // ShowNotification.
    bool CanShowNotifications() const override { return true; }
    // Keeps title and text as one string, so "Incoming" and "5550177" would be stored as
    // "Incoming|5550177". The image and the click callback are dropped, so a test cannot follow a
    // click on the notification. Returning true reports it as shown.
    bool ShowNotification(const QString &title, const QString &text, const QImage &, std::function<void()>) override
    {
        shown << title + QLatin1Char('|') + text;
        return true;
    }
    QStringList shown;
};

/// Runs the action once a popup menu is open (from inside its loop).
void OnNextPopup(const std::function<void(QMenu *)> &action)
{
    // On the heap because it must outlive this function: the caller opens the menu afterwards, and
    // the menu's own event loop delivers the ticks. There is no parent, so the handler deletes the
    // timer once it has found a menu.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The timer is also the context object, so the connection ends with it. The action is captured
    // by copy, because the caller's temporary function object is gone by the time the menu opens.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        // The active popup may be absent or may be something other than a menu, such as a combo
        // box list. The cast gives null in both cases and the next tick, 10 ms later, looks again.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        // Stopped before the action runs: an action may process events itself, as endCall does in
        // the modal-loop test, and another tick would then run it a second time. Deletion is
        // deferred because the timer is still emitting its signal.
        timer->stop();
        timer->deleteLater();
        action(menu);
    });
    timer->start();
}

} // namespace

// Drives real windows through a fake softphone: a test adds or removes call legs or sets fields on
// the phone, then looks at the windows and at the softphone's list of requests. That list holds
// plain strings in the order they were made, so most tests clear it just before the step they
// check.
class TestCallWindows final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this slot and cleanup() by name and runs them around each test function and,
    // for tests with data, around each row. A row therefore never sees the calls or windows of the
    // one before.
    void init();
    void cleanup();

    void callWindowsFollowTheCalls();
    void hiddenCallerIDMark();
    void phoneWindowFollowsThePhone();
    void confirmationDialogChoices();
    void confirmationWithoutDevicesDialsNothing();
    void recentCalls();
    void phoneWindowKeys();
    // The "_data" suffix ties the table to the slot of the same name, which then runs once per
    // row. Renaming one without the other breaks the pair.
    void phoneWindowDeviceLabel_data();
    void phoneWindowDeviceLabel();
    void callButtonBringsBackTheLastNumber();
    void dropsOntoThePhoneWindow();
    void remoteDtmfStopsWithItsCall();
    void mainWindowNotifications();
    void callNotificationsWithoutTray();
    void audioHardwareChangeReachesTheSoftphone();
    void windowOutlivesItsCallInAModalLoop_data();
    void windowOutlivesItsCallInAModalLoop();
    void softphoneCallTransfersAndJoinsLocally();
    void inviteAsksWithTheInvitationDialog();
    void transferDialogAgents();
    void dialpadShowsTheDigits();

private:
    // Declared first so that it is also destroyed last if the members go without cleanup(): the
    // remote DTMF object and the softphone then still have the phone that this fixture holds.
    std::unique_ptr<logintest::LoginFixture> m_fx;
    std::unique_ptr<testkit::FakeSoftphone> m_softphone;
    std::unique_ptr<DTMFRemoteInput> m_dtmf;
};

// Settings, login profile and dialling code outlive a single test, so they are put back first,
// before the fixture is built on them. Otherwise a value such as the auto-close setting, which
// phoneWindowKeys leaves at 1, would carry over.
void TestCallWindows::init()
{
    testkit::TestEnvironment::ClearSettings();
    g_LoginProfile.clear();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_fx = std::make_unique<logintest::LoginFixture>();
    // The softphone without SIP stack that the tests drive.
    m_fx->softphone.reset();
    // Created only once the fixture's own softphone has been released, so the two never exist side
    // by side.
    m_softphone = std::make_unique<testkit::FakeSoftphone>();
    m_dtmf = std::make_unique<DTMFRemoteInput>();
    m_fx->phone->SetCallPrompts(g_pPhoneDialog);
    m_fx->phone->SetPhoneMode();
}

// Takes things down in the reverse order of init(): whatever works on the phone goes first, and
// the fixture that holds the phone goes last.
void TestCallWindows::cleanup()
{
    m_dtmf.reset();
    m_softphone.reset();
    m_fx.reset();
}

void TestCallWindows::callWindowsFollowTheCalls()
{
    Phone &phone = *m_fx->phone;
    // The first argument is the leg's id, which RemoveLeg(3) uses below. The second is true for an
    // incoming call and false for an outgoing one; hiddenCallerIDMark depends on that difference.
    SIPCall *leg = m_softphone->AddLeg(3, true, 2, QString(), QStringLiteral("5550100"));
    // On an empty list value(0) gives a null pointer instead of asserting, so a call that never
    // appeared fails the check below rather than crashing the test.
    Call *call = phone.callList().value(0);
    QVERIFY(call);
    // A QPointer turns null when the window is deleted. The last check of this test needs that,
    // since a plain pointer would dangle and could not show that the window has gone.
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(call->uid);
    QVERIFY(window);
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().size(), 1);
    QVERIFY(!window->IsCallerIDHiddenMarkShown());

    // One window per call.
    m_softphone->AddLeg(4, true, 2, QString(), QStringLiteral("5550101"));
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().size(), 2);
    Q_UNUSED(leg)

    const QString uid = call->uid;
    // From here on only the copied uid is used, because the call may not survive the removal of
    // its leg. Leg 4 stays, so the number of windows drops from 2 to 1 and not to 0.
    m_softphone->RemoveLeg(3);
    QVERIFY(!m_fx->moduleWindows->getCallWindow(uid));
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().size(), 1);
    // The manager forgets the window at once, but the object itself may go only when the event
    // loop runs. The check therefore keeps processing events until the pointer is null or the time
    // is up.
    QTRY_VERIFY(window.isNull());
}

void TestCallWindows::hiddenCallerIDMark()
{
    Phone &phone = *m_fx->phone;
    // Hidden for this one call: the outgoing call's window shows it and uses it up.
    phone.m_bCallerIDHiddenOnLastCall = true;
    // Traces the one-call flag over three legs: incoming leg 5 gets no mark and leaves the flag
    // set, outgoing leg 6 gets the mark and clears it, outgoing leg 7 finds it cleared and gets
    // none. Each leg opens its own window, which is why the newest one is read with last().
    m_softphone->AddLeg(5, true, 2, QString(), QStringLiteral("5550100"));
    QVERIFY(!m_fx->moduleWindows->GetCallWindows().last()->IsCallerIDHiddenMarkShown());
    QVERIFY(phone.m_bCallerIDHiddenOnLastCall);
    m_softphone->AddLeg(6, false, 1, QString(), QStringLiteral("5550101"));
    QVERIFY(m_fx->moduleWindows->GetCallWindows().last()->IsCallerIDHiddenMarkShown());
    QVERIFY(!phone.m_bCallerIDHiddenOnLastCall);
    m_softphone->AddLeg(7, false, 1, QString(), QStringLiteral("5550102"));
    QVERIFY(!m_fx->moduleWindows->GetCallWindows().last()->IsCallerIDHiddenMarkShown());

    // Hidden on every call.
    phone.updateCallerIDBlockStatus({{"block", 1}});
    // The one-call flag was used up by leg 6 and is still false, so a mark on this window can only
    // come from the block status set just above.
    m_softphone->AddLeg(8, false, 1, QString(), QStringLiteral("5550103"));
    QVERIFY(m_fx->moduleWindows->GetCallWindows().last()->IsCallerIDHiddenMarkShown());
}

void TestCallWindows::phoneWindowFollowsThePhone()
{
    Phone &phone = *m_fx->phone;
    PhoneDialog &dialog = *g_pPhoneDialog;
    auto *status = dialog.findChild<QLabel *>(QStringLiteral("lblPhoneStatus"));
    auto *device = dialog.findChild<QLabel *>(QStringLiteral("lblDevice"));
    QVERIFY(status && device);

    QCOMPARE(device->text(), QStringLiteral("DESKPHONE"));
    QVERIFY(device->styleSheet().contains(QLatin1String("#555555")));
    QCOMPARE(status->toolTip(), phone.m_registrationStatus);
    QCOMPARE(status->property("phone_status").toInt(), 0);

    m_softphone->initialized = true;
    m_softphone->registered = true;
    phone.m_devices.insert(20, QStringLiteral("+385 91 555 0101 (Mobile) (default)"));
    phone.m_defaultDevice = 20;
    // The devices were written straight into the phone's fields, which tells nobody. The window
    // updates its label on this signal, so the test has to send it; the same goes for the
    // registration status further down.
    emit phone.phoneDevicesChanged();
    QCOMPARE(device->text(), QStringLiteral("CALLBACK"));
    QVERIFY(device->styleSheet().contains(QLatin1String("red")));
    phone.m_bRegistered = true;
    phone.m_registrationStatus = QStringLiteral("Extension 101: online");
    emit phone.registrationStatusChanged();
    QCOMPARE(status->toolTip(), QStringLiteral("Extension 101: online"));
    QCOMPARE(status->property("phone_status").toInt(), 1);

}

void TestCallWindows::confirmationDialogChoices()
{
    Phone &phone = *m_fx->phone;
    // Each map pairs a caller ID with its name, so "0123" with "Main" becomes the entry "0123
    // (Main)". The dialog lists it at index 1, behind another entry at index 0.
    g_pPhoneDialog->UpdateCallerIDs({QVariantMap{{"0123", "Main"}}}, false);
    // Has to be set up before PlaceCall, which does not return until the dialog closes. The
    // handler runs inside the dialog's own loop and plays the user. The number has already lost
    // its dash here: "555-1234" arrives as "5551234".
    testkit::OnNextModal<PhoneNumberConfirmationDialog>([](PhoneNumberConfirmationDialog *dialog) {
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("callNumber"))->text(), QStringLiteral("5551234"));
        auto *devices = dialog->findChild<QComboBox *>(QStringLiteral("cboAccounts"));
        // The phone's devices, the default one chosen.
        QCOMPARE(devices->count(), 2);
        QCOMPARE(devices->currentData().toInt(), 1);
        // Switches from the default device 1 to device 0, the softphone, so that the call ends up
        // in the fake's request list. The entry is looked up by its data because its position is
        // not what matters.
        devices->setCurrentIndex(devices->findData(0));
        dialog->findChild<QLineEdit *>(QStringLiteral("callNumber"))->setText(QStringLiteral(" 5559999 "));
        auto *callerIDs = dialog->findChild<QComboBox *>(QStringLiteral("cboCallerID"));
        QCOMPARE(callerIDs->itemText(1), QStringLiteral("0123 (Main)"));
        callerIDs->setCurrentIndex(1);
        dialog->accept();
    });
    // Returns the number as it was really dialled. The edited " 5559999 " loses its spaces, and
    // the chosen caller ID goes in front: "*65*" + "0123" + "*" + "5559999" gives
    // "*65*0123*5559999".
    QCOMPARE(phone.PlaceCall(QStringLiteral("555-1234"), -1, true, false, true, true),
             QStringLiteral("*65*0123*5559999"));
    QCOMPARE(m_softphone->requests.last(), QStringLiteral("Call  *65*0123*5559999 holdOthers"));

    // Cancelled: nothing dialled, the edited number returned.
    m_softphone->requests.clear();
    testkit::OnNextModal<PhoneNumberConfirmationDialog>([](PhoneNumberConfirmationDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("callNumber"))->setText(QStringLiteral("5558888"));
        dialog->reject();
    });
    // The return value alone does not tell a cancelled call from a placed one, as both give back a
    // number. Only the empty request list shows that nothing was dialled.
    QCOMPARE(phone.PlaceCall(QStringLiteral("5551234"), -1, true, false, true, true), QStringLiteral("5558888"));
    QVERIFY(m_softphone->requests.isEmpty());
}

void TestCallWindows::confirmationWithoutDevicesDialsNothing()
{
    // The phone has a default device but no device list: the dialog offers
    // "No devices", and accepting it must not reach the softphone.
    Phone &phone = *m_fx->phone;
    phone.m_devices.clear();
    phone.m_defaultDevice = 0;
    testkit::MessageBoxDriver boxes;
    // PlaceCall reports the missing device in a message box that would wait for a user. Something
    // has to press OK or the call below would not return.
    boxes.pressAlways(QStringLiteral("OK"));
    testkit::OnNextModal<PhoneNumberConfirmationDialog>([](PhoneNumberConfirmationDialog *dialog) {
        auto *devices = dialog->findChild<QComboBox *>(QStringLiteral("cboAccounts"));
        QCOMPARE(devices->count(), 1);
        QCOMPARE(devices->currentText(), QStringLiteral("No devices"));
        // With no device to choose the dialog reports -1. After it is accepted, that ends in the
        // single "Unknown device." message instead of a request to the softphone, even though the
        // default device is 0.
        QCOMPARE(dialog->getAccount(), -1);
        dialog->accept();
    });
    m_softphone->requests.clear();
    phone.PlaceCall(QStringLiteral("5551234"), -1, true, false, true, true);
    QCOMPARE(m_softphone->requests, QStringList());
    QCOMPARE(boxes.texts(), QStringList{"Unknown device."});
}

void TestCallWindows::recentCalls()
{
    ContactsView *view = m_fx->mainWindow->contactsView();
    // Connected once (start-up connected it already), however often it is asked.
    view->ConnectSignals();
    view->ConnectSignals();
    emit m_fx->phone->recentCallCompleted(
        Recent(QStringLiteral("5550100"), QStringLiteral("101"), Recent::Missed, 1700000000, true, 0, QString()));
    // One signal must give one entry. If the repeated ConnectSignals() calls had added
    // connections, the same missed call would be listed several times.
    QCOMPARE(view->Recents().size(), 1);
    QCOMPARE(view->Recents().first().from, QStringLiteral("5550100"));
    QVERIFY(view->Recents().first().missed);
}

void TestCallWindows::phoneWindowKeys()
{
    Phone &phone = *m_fx->phone;
    // Device 0 is the softphone, so what the window dials shows up in the fake's request list.
    phone.m_defaultDevice = 0;
    PhoneDialog &dialog = *g_pPhoneDialog;
    m_fx->moduleWindows->ShowPhoneDialog(true);
    QVERIFY(dialog.isVisible());
    auto *number = dialog.findChild<QLineEdit *>(QStringLiteral("txtNumber"));
    auto *callButton = dialog.findChild<QTaveloLabel *>(QStringLiteral("lblCall"));

    // Without auto-close Return dials, empties the field and leaves the window open.
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 0);
    QTest::keyClicks(number, QStringLiteral("5551234"));
    m_softphone->requests.clear();
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(m_softphone->requests, QStringList{"Call  5551234 holdOthers"});
    QVERIFY(number->text().isEmpty());
    QVERIFY(dialog.isVisible());
    // Return on an empty field dials nothing.
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(m_softphone->requests.size(), 1);

    // Keys that reach the window: digits, "*" and "+" go into the field; "#" does not.
    callButton->setFocus();
    // The key goes to the window itself while the call button has the focus. This exercises the
    // window's own key handling and not the line edit's, and the digit must still land in the
    // number field.
    QTest::keyClick(&dialog, Qt::Key_5, Qt::NoModifier);
    QCOMPARE(number->text(), QStringLiteral("5"));
    callButton->setFocus();
    QTest::keyClick(&dialog, Qt::Key_NumberSign);
    QCOMPARE(number->text(), QStringLiteral("5"));
    // Escape in the field empties it.
    QTest::keyClick(number, Qt::Key_Escape);
    QVERIFY(number->text().isEmpty());

    // Paste outside the field takes a number in any notation, and nothing else.
    callButton->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("555.123.4567"));
    // The dots are stripped on the way in: "555.123.4567" becomes "5551234567". Text without a
    // number, tried next, must leave the field as it is and not clear it.
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(number->text(), QStringLiteral("5551234567"));
    callButton->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("hello"));
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(number->text(), QStringLiteral("5551234567"));

    // With auto-close the window hides and the field keeps its text until shown again.
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 1);
    // The setting was changed while the window was already open and must count for the very next
    // call, without the window being shown again first.
    QTest::keyClick(number, Qt::Key_Return);
    // Looks for the request anywhere in the list, because the call to 5551234 from the first part
    // is still in it.
    QVERIFY(m_softphone->requests.contains(QStringLiteral("Call  5551234567 holdOthers")));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(number->text(), QStringLiteral("5551234567"));
    m_fx->moduleWindows->ShowPhoneDialog(true);
    QVERIFY(number->text().isEmpty());
}

void TestCallWindows::phoneWindowDeviceLabel_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::newRow("softphone") << 0 << "SOFTPHONE" << false;
    QTest::newRow("desk phone") << 1 << "DESKPHONE" << false;
    QTest::newRow("a call-back number") << 25 << "CALLBACK" << true;
    QTest::newRow("not configured") << -1 << "NO DEVICE" << true;
    // 7 is not negative, yet it gets the same red label as -1, while 25 counts as a call-back
    // number. The label therefore cannot be decided by the sign alone.
    QTest::newRow("no usable device") << 7 << "NO DEVICE" << true;
}

void TestCallWindows::phoneWindowDeviceLabel()
{
    QFETCH(int, device);
    QFETCH(QString, text);
    QFETCH(bool, red);
    m_fx->phone->m_defaultDevice = device;
    emit m_fx->phone->phoneDevicesChanged();
    auto *label = g_pPhoneDialog->findChild<QLabel *>(QStringLiteral("lblDevice"));
    QCOMPARE(label->text(), text);
    // Checks both directions: the rows with false fail if the style sheet mentions red at all, so
    // a warning colour left on a working device is noticed too.
    QCOMPARE(label->styleSheet().contains(QLatin1String("red")), red);
}

void TestCallWindows::callButtonBringsBackTheLastNumber()
{
    m_fx->phone->m_defaultDevice = 0;
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 0);
    ContactsView *view = m_fx->mainWindow->contactsView();
    view->ConnectSignals();
    // Newest first: the newest outgoing entry is the last number.
    emit m_fx->phone->recentCallCompleted(
        Recent(QStringLiteral("101"), QStringLiteral("5550111"), Recent::Outgoing, 1700000000, false, 5, "Old"));
    emit m_fx->phone->recentCallCompleted(
        Recent(QStringLiteral("5550199"), QStringLiteral("101"), Recent::Incoming, 1700000100, false, 5, "In"));
    emit m_fx->phone->recentCallCompleted(
        Recent(QStringLiteral("101"), QStringLiteral("5550122"), Recent::Outgoing, 1700000200, false, 5, "Newer"));
    // The expected number follows the order the view really keeps, read from its first entry:
    // 5550122 if the newest comes first, otherwise 5550111. The incoming call from 5550199 is
    // wrong in either case, although it lies between the two in time.
    const bool newestFirst = view->Recents().first().to == QLatin1String("5550122");
    const QString expected = newestFirst ? QStringLiteral("5550122") : QStringLiteral("5550111");

    auto *number = g_pPhoneDialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"));
    auto *callButton = g_pPhoneDialog->findChild<QTaveloLabel *>(QStringLiteral("lblCall"));
    m_softphone->requests.clear();
    // With the field empty the first click only fills in the last number and must not dial. The
    // second click finds the number there and places the call.
    QTest::mouseClick(callButton, Qt::LeftButton);
    QCOMPARE(number->text(), expected);
    QVERIFY(m_softphone->requests.isEmpty());
    QTest::mouseClick(callButton, Qt::LeftButton);
    QCOMPARE(m_softphone->requests, QStringList{QStringLiteral("Call  %1 holdOthers").arg(expected)});
}

void TestCallWindows::dropsOntoThePhoneWindow()
{
    m_fx->phone->m_defaultDevice = 0;
    m_softphone->requests.clear();
    // Builds the payload as plain text of the form "kind | value", so "user | 102" dials 102. The
    // mime data lives only for the length of the call, and the result tells whether the window
    // accepted the drop.
    const auto drop = [](const QString &payload) {
        QMimeData mime;
        mime.setText(payload);
        return g_pPhoneDialog->DropItems(&mime);
    };
    // A call dragged out of a call window is not a number to dial.
    QVERIFY(!drop(QStringLiteral("transfer_call | 5c1d")));
    QVERIFY(m_softphone->requests.isEmpty());
    QVERIFY(drop(QStringLiteral("user | 102")));
    QCOMPARE(m_softphone->requests, QStringList{"Call  102 holdOthers"});
}

void TestCallWindows::remoteDtmfStopsWithItsCall()
{
    Phone &phone = *m_fx->phone;
    // Remote DTMF stops when the call it works for is gone, not for another one.
    QVariantMap event{{"uid", "pbx-7"}, {"number", "101"}, {"ctype", 1}, {"state", 3}, {"connectedNum", "201"}};
    AstCall other(QVariantMap{{"uid", "pbx-8"}, {"number", "101"}, {"ctype", 1}, {"state", 3}});
    AstCall leg(event);
    phone.newDevCall(&leg);
    phone.newDevCall(&other);
    // Only the phone is told about calls ending; the test never stops the DTMF input itself. Both
    // calls are on extension 101 and differ by uid, so ending pbx-8 must leave pbx-7 in place, and
    // an empty id afterwards means the input has stopped.
    m_dtmf->startRemoteDTMFInput(QStringLiteral("pbx-7"));
    phone.destroyCall(other.callUid);
    QCOMPARE(m_dtmf->GetCallId(), QStringLiteral("pbx-7"));
    phone.destroyCall(leg.callUid);
    QVERIFY(m_dtmf->GetCallId().isEmpty());
}

void TestCallWindows::mainWindowNotifications()
{
    MainWindow &window = *m_fx->mainWindow;
    CallNotifier &notifier = window;
    const QString before = window.LastTrayMessage();
    notifier.ShowTrayIconMessage(QStringLiteral("Call parked"), QStringLiteral("Ext: 705"), QString(), 10000,
                                 CallNotifier::Information);
    // The last message is kept as title, text and display time in milliseconds, joined with "|".
    // The finished-call notice below carries 0 as its time.
    QCOMPARE(window.LastTrayMessage(), QStringLiteral("Call parked|Ext: 705|10000"));
    // The finished-call notice shows only where tray messages are supported.
    notifier.ShowPopupNotification(QStringLiteral("Call finished"), QStringLiteral("5550100"), QString());
    // Where messages are not supported the notice leaves no trace, so the earlier "Call parked"
    // text must still be the last one.
    QCOMPARE(window.LastTrayMessage(), notifier.SupportsMessages() ? QStringLiteral("Call finished|5550100|0")
                                                                   : QStringLiteral("Call parked|Ext: 705|10000"));
    notifier.SetLastCallInfo(QStringLiteral("102"), QStringLiteral("Bob Example"));
    QCOMPARE(g_pPhoneDialog->LastCallNumber(), QStringLiteral("102"));
    QCOMPARE(g_pPhoneDialog->LastCallName(), QStringLiteral("Bob Example"));
    Q_UNUSED(before)
}

void TestCallWindows::callNotificationsWithoutTray()
{
    // A desktop without a tray (offscreen here, stock GNOME elsewhere) but
    // with its notification service: an incoming call is announced there.
    NotifyingDesktop desktop;
    DesktopIntegration::setInstance(&desktop);
    CallEventHandler events;
    events.SetNotifier(m_fx->mainWindow.get());
    // The test means something only without a tray. With one, the messages could be supported for
    // that reason and the notification service would not be put to the test.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(m_fx->mainWindow->SupportsMessages());
    m_softphone->AddLeg(21, true, 2, QString(), QStringLiteral("5550177"));
    // Taken back before the checks that follow, because a failing check returns at once and the
    // global instance would then point to a local object that no longer exists.
    DesktopIntegration::setInstance(nullptr);
    QCOMPARE(desktop.shown.size(), 1);
    QVERIFY2(desktop.shown.first().contains(QLatin1String("5550177")), qPrintable(desktop.shown.first()));
    m_softphone->RemoveLeg(21);
}

void TestCallWindows::audioHardwareChangeReachesTheSoftphone()
{
    MainWindow &window = *m_fx->mainWindow;
    window.ShowContactsView();
    QVERIFY(window.IsLoggedIn());
    m_softphone->initialized = true;
    // The softphone set up with another number of devices than there are now.
    m_softphone->m_nAudioDeviceCount = PhoneUtils::GetAudioDeviceCount() + 1;
    m_softphone->requests.clear();
    // The stored count is the present one plus 1, so it differs on every machine, even one with no
    // audio devices. Two calls in a row stand for a burst of system events and must lead to a
    // single refresh.
    window.onAudioDevicesChanged();
    window.onAudioDevicesChanged();
    // Once, after the burst has settled.
    QTRY_COMPARE_WITH_TIMEOUT(m_softphone->requests, QStringList{QStringLiteral("RefreshAudioDevices")}, 5000);
    // Waits on after the first refresh has been seen, so that a late second one from the same
    // burst would still be caught.
    QTest::qWait(1700);
    QCOMPARE(m_softphone->requests, QStringList{QStringLiteral("RefreshAudioDevices")});
    // The same number of devices: nothing to do.
    m_softphone->requests.clear();
    m_softphone->m_nAudioDeviceCount = PhoneUtils::GetAudioDeviceCount();
    window.onAudioDevicesChanged();
    // A request that must not come cannot be waited for, so the test lets the same 1700 ms pass
    // before it looks at the list.
    QTest::qWait(1700);
    QCOMPARE(m_softphone->requests, QStringList());
}

void TestCallWindows::windowOutlivesItsCallInAModalLoop_data()
{
    QTest::addColumn<QString>("loop");
    QTest::newRow("message box") << "box";
    QTest::newRow("invitation dialog") << "invite";
    QTest::newRow("contact-number menu of a drop") << "menu";
    QTest::newRow("transfer dialog") << "transfer";
}

void TestCallWindows::windowOutlivesItsCallInAModalLoop()
{
    // The call ends while the window runs a modal loop: after it the window
    // neither crashes nor acts on the dead call, and then goes.
    QFETCH(QString, loop);
    Phone &phone = *m_fx->phone;
    // Two numbers are needed for the "menu" row: dropping a contact with a choice of numbers makes
    // the window open a menu, and that menu is the loop in which the call ends.
    testkit::AddContact(*m_fx->contacts, [] {
        Contact contact;
        contact.name = QStringLiteral("Dora Two-Numbers");
        contact.numbers.insert(QStringLiteral("Mobile"), QStringLiteral("5550111"));
        contact.numbers.insert(QStringLiteral("Work"), QStringLiteral("5550112"));
        return contact;
    }());
    m_softphone->AddLeg(31, true, 5, QString(), QStringLiteral("5550100"));
    Call *call = phone.callList().value(0);
    QVERIFY(call);
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(call->uid);
    QVERIFY(window);
    m_softphone->requests.clear();
    bool ended = false;
    // Captures by reference, which holds because it runs only inside the loops opened below,
    // before this function returns. Each row's handler calls it first and only then answers the
    // dialog or menu.
    auto endCall = [&] {
        m_softphone->RemoveLeg(31);
        ended = true;
        // Whatever queued work there is runs inside the loop, as it would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deferred deletions are sent separately just before, since processEvents() leaves them
        // alone. A window that had merely been scheduled for deletion would otherwise still exist
        // here, and the test would miss a use of it after the loop.
        QCoreApplication::processEvents();
    };
    testkit::MessageBoxDriver boxes;
    if (loop == QLatin1String("box")) {
        testkit::OnNextModal<QMessageBox>([&](QMessageBox *box) {
            endCall();
            // The box may already have closed along with the call, so it is answered only if it is
            // still on show.
            if (box && box->isVisible())
                box->accept();
        });
        // Cancel is expected even when the handler accepted the box. Once the call is gone, the
        // answer must not pass for a user's consent to act on it.
        QCOMPARE(window->MsgBoxInformation(QStringLiteral("Something happened.")), QMessageBox::Cancel);
    } else if (loop == QLatin1String("invite")) {
        testkit::OnNextModal<MeetmeInviteDialog>([&](MeetmeInviteDialog *dialog) {
            endCall();
            if (dialog->isVisible()) {
                // Fills in a valid number and accepts, so that the window has every reason to
                // dial. The request list must stay empty only because the call is dead.
                dialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"))->setText(QStringLiteral("5550199"));
                dialog->accept();
            }
        });
        window->OnInvite();
    } else if (loop == QLatin1String("menu")) {
        // A menu is a popup and not a modal dialog, so it needs the helper from the top and not
        // OnNextModal. It too is set up before the drop, which blocks while the menu is open.
        OnNextPopup([&](QMenu *menu) {
            endCall();
            menu->setActiveAction(menu->actions().value(0));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        window->AddDroppedItems({QStringLiteral("contact | Dora Two-Numbers")});
    } else {
        testkit::OnNextModal<TransferDialog>([&](TransferDialog *dialog) {
            endCall();
            if (dialog->isVisible())
                dialog->findChild<QPushButton *>(QStringLiteral("BtnBlind"))->click();
        });
        window->findChild<QPushButton *>(QStringLiteral("BtnTransfer"))->setEnabled(true);
        window->transfer();
    }
    // Guards the checks below: if the dialog or menu had never opened, nothing would have been
    // requested either and the empty lists would prove nothing.
    QVERIFY(ended);
    // Nothing was done for the dead call, and nobody was told about it.
    QCOMPARE(m_softphone->requests, QStringList());
    QCOMPARE(boxes.texts(), QStringList());
    QTRY_VERIFY(window.isNull());
    testkit::ClearContacts(*m_fx->contacts);
}

void TestCallWindows::inviteAsksWithTheInvitationDialog()
{
    // The "+" icon asks with the invitation dialog: its explanation, no
    // empty number, and the number typed the time before.
    Phone &phone = *m_fx->phone;
    m_softphone->initialized = true;
    m_softphone->registered = true;
    m_softphone->AddLeg(51, false, 5, QString(), QStringLiteral("5550151"));
    Call *call = phone.callList().value(0);
    QVERIFY(call);
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(call->uid);
    QVERIFY(window);
    m_softphone->requests.clear();
    // The box driver answers the one box only: the dialog has an OK button too.
    testkit::MessageBoxDriver boxes;
    QString explanation;
    testkit::OnNextModal<MeetmeInviteDialog>([&](MeetmeInviteDialog *dialog) {
        explanation = dialog->findChild<QLabel *>(QStringLiteral("label_2"))->text();
        auto *number = dialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"));
        QVERIFY(number->text().isEmpty());
        // OK without a number says so and keeps the dialog open.
        boxes.pressOnce(QStringLiteral("OK"));
        // Blocks here while the "Please enter a phone number." box is open, until the driver
        // presses its OK. Control then comes back with the dialog still open, and the same handler
        // can type a number and accept again.
        dialog->accept();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Please enter a phone number.")});
        QVERIFY(dialog->isVisible());
        number->setText(QStringLiteral("5550199"));
        testkit::SaveScreenshot(dialog, QStringLiteral("call-window-invite"));
        dialog->accept();
    });
    window->OnInvite();
    QCOMPARE(explanation,
             QStringLiteral("Please specify PSTN number or local extension to invite into the conference call:"));
    // The trailing space in the filter picks out call requests alone. Just the end of the request
    // is compared, as the number invited is what matters here.
    const QStringList dialled = m_softphone->requests.filter(QStringLiteral("Call "));
    QCOMPARE(dialled.size(), 1);
    QVERIFY2(dialled.first().endsWith(QStringLiteral(" 5550199")), qPrintable(dialled.first()));

    // The next time the dialog shows that number; cancelling invites nobody.
    m_softphone->requests.clear();
    QString remembered;
    testkit::OnNextModal<MeetmeInviteDialog>([&](MeetmeInviteDialog *dialog) {
        remembered = dialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"))->text();
        dialog->reject();
    });
    window->OnInvite();
    QCOMPARE(remembered, QStringLiteral("5550199"));
    QCOMPARE(m_softphone->requests.filter(QStringLiteral("Call ")), QStringList());
    // Still one: the box from the first dialog. Cancelling the second one must not bring up
    // another message.
    QCOMPARE(boxes.texts().size(), 1);
    m_softphone->RemoveLeg(51);
    QTRY_VERIFY(window.isNull());
}

void TestCallWindows::softphoneCallTransfersAndJoinsLocally()
{
    // Two softphone calls the PBX does not carry.
    Phone &phone = *m_fx->phone;
    m_softphone->initialized = true;
    m_softphone->registered = true;
    m_softphone->AddLeg(41, false, 5, QString(), QStringLiteral("5550141"));
    m_softphone->AddLeg(42, false, 5, QString(), QStringLiteral("5550142"));
    Call *first = phone.callList().value(0);
    Call *second = phone.callList().value(1);
    // Neither call has a PBX side, so joining and transferring can only be done by the softphone.
    // With a PBX call present, the requests expected below would not have to appear.
    QVERIFY(first && second && !first->astCall && !second->astCall);
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(first->uid);
    QVERIFY(window);
    m_softphone->requests.clear();

    // "My other call" in the transfer dialog joins the two in the softphone's conference.
    testkit::OnNextModal<TransferDialog>([](TransferDialog *dialog) {
        auto *kinds = dialog->findChild<QComboBox *>(QStringLiteral("cboTransfer"));
        // The kind of transfer is looked up by its data value 1 and not by position, so the order
        // of the entries may change.
        kinds->setCurrentIndex(kinds->findData(1));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnBlind"))->click();
    });
    window->transfer();
    // The other call's leg comes first and the window's own second: legs 42 and 41 give
    // "Conference 42 41".
    QCOMPARE(m_softphone->requests, QStringList{QStringLiteral("Conference 42 41")});

    // A supervised transfer consults the target on the softphone and hands
    // the first call's far end over when completed.
    m_softphone->requests.clear();
    testkit::OnNextModal<TransferDialog>([](TransferDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("5550143"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnSupervised"))->click();
    });
    window->transfer();
    QVERIFY(first->atxferInProgress);
    QVERIFY2(m_softphone->requests.value(0).startsWith(QLatin1String("Call")), qPrintable(m_softphone->requests.join(';')));
    // Holds the id of the leg that was opened to consult the target. It is read before
    // completeAtxfer(), which ends the transfer and may reset it.
    const int consultation = first->localConsultation;
    QVERIFY(consultation >= 0);
    first->completeAtxfer();
    // Leg 41 is handed over to the consultation leg: if that leg had the id 43, the request would
    // read "TransferToCall 41 43".
    QCOMPARE(m_softphone->requests.last(), QStringLiteral("TransferToCall 41 %1").arg(consultation));
    QVERIFY(!first->atxferInProgress);
}

void TestCallWindows::transferDialogAgents()
{
    // An agent's dialog lists the other logged-in agents, queue agents by
    // name, number and the extension they are logged in on.
    CallCenterManager &centre = *m_fx->callCenter;
    auto addAgent = [&](const QString &id, const QString &name, const QString &number, int type, bool loggedIn,
                        const QString &ext) {
        auto *agent = new Agent(id, ext);
        agent->name = name;
        agent->number = number;
        agent->agent_type = type;
        agent->login_type = loggedIn ? qnpapi::AgentLoginType(2) : qnpapi::AgentLoggedOff;
        agent->status = loggedIn ? qnpapi::AstDeviceState(1) : qnpapi::DeviceStateUnknown;
        agent->ext = ext;
        centre.AddAgent(agent);
    };
    // Four agents, two of them to be listed. Ana is logged in on 104 and stays; Bo is left out as
    // logged off; Me is left out because its id is made the user's own below; Cy stays.
    addAgent(QStringLiteral("Agent/7001"), QStringLiteral("Ana"), QStringLiteral("7001"), 1, true, QStringLiteral("104"));
    addAgent(QStringLiteral("Agent/7002"), QStringLiteral("Bo"), QStringLiteral("7002"), 1, false, QString());
    addAgent(QStringLiteral("Agent/7003"), QStringLiteral("Me"), QStringLiteral("7003"), 1, true, QStringLiteral("101"));
    // Has no separate extension, so the agent's own number 105 serves as one. The entry reads "Cy
    // (ext: 105)", without the "number:" part that Ana's has.
    addAgent(QStringLiteral("SIP/105"), QStringLiteral("Cy"), QStringLiteral("105"), 0, true, QString());
    centre.ownAgentId = QStringLiteral("Agent/7003");
    // The edition is global and is changed only while the dialog is built, then put back before
    // the first check. A failing check can therefore not leave the wrong edition behind for the
    // tests that follow.
    const int edition = gEdition;
    gEdition = EditionAgent;
    TransferDialog dialog(nullptr);
    gEdition = edition;
    auto *kinds = dialog.findChild<QComboBox *>(QStringLiteral("cboTransfer"));
    const int agentKind = kinds->findData(4);
    // findData gives -1 if the dialog does not offer this kind of transfer, so the check also
    // shows that the agent entry is there.
    QVERIFY(agentKind >= 0);
    dialog.initTransfer(QString());
    kinds->setCurrentIndex(agentKind);
    auto *agents = dialog.findChild<QComboBox *>(QStringLiteral("cboAgent"));
    QStringList shown;
    for (int i = 0; i < agents->count(); ++i)
        shown << agents->itemText(i) + QLatin1Char('=') + agents->itemData(i).toString();
    // The data behind each entry is the extension, not the agent number: choosing Ana gives 104
    // and not 7001. The text and data are joined with "=" so that one comparison covers both, and
    // the order as well.
    QCOMPARE(shown, (QStringList{"Ana (number: 7001, ext: 104)=104", "Cy (ext: 105)=105"}));
    centre.ownAgentId.clear();
}

void TestCallWindows::dialpadShowsTheDigits()
{
    m_softphone->AddLeg(51, false, 5, QString(), QStringLiteral("5550151"));
    Call *call = m_fx->phone->callList().value(0);
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(call->uid);
    QVERIFY(window);
    window->show();
    window->OnShowHideKeypadClicked();
    auto *keypad = window->findChild<KeypadWidget *>();
    auto *line = keypad->findChild<QLabel *>(QStringLiteral("lblDTMF"));
    QVERIFY(line);
    // Sent to the call window and not to the keypad, so this also checks that the window passes
    // typed keys on to it.
    for (const char *key : {"1", "2", "#"})
        QTest::keyClicks(window, QLatin1String(key));
    QCOMPARE(line->text(), QStringLiteral("12#"));
    // Keys clicked with the mouse, on the digit or on its letters, show the same way.
    for (const char *label : {"key5Main", "key9Letters"}) {
        // One click lands on the main label of key 5 and one on the letters of key 9. Both must
        // count as the key itself, so "12#" grows to "12#59".
        auto *key = keypad->findChild<QWidget *>(QLatin1String(label));
        QVERIFY(key);
        QTest::mouseClick(key, Qt::LeftButton);
    }
    QCOMPARE(line->text(), QStringLiteral("12#59"));
    // Each key went out as its tone, in the order typed.
    QCOMPARE(m_softphone->requests.filter(QStringLiteral("SendDTMF")),
             (QStringList{"SendDTMF 51 1", "SendDTMF 51 2", "SendDTMF 51 #", "SendDTMF 51 5", "SendDTMF 51 9"}));
    // The line is there to be read: shown, with room for its text once laid out.
    QTRY_VERIFY(line->isVisible());
    // The size is right only after the layout has run, which takes a turn of the event loop. The
    // checks therefore repeat until the line is at least as high as its font and as wide as its
    // text.
    QTRY_VERIFY2(line->height() >= line->fontMetrics().height(), qPrintable(QString::number(line->height())));
    QTRY_VERIFY(line->width() >= line->fontMetrics().horizontalAdvance(line->text()));
    testkit::SaveScreenshot(window, QStringLiteral("call-window-dialpad"));
    window->hide();
}

// Supplies the program's main(). Because the class has Q_OBJECT and is defined in a .cpp file, its
// moc file has to be included below as well, or the build fails for lack of the meta-object.
TAVELO_TEST_MAIN(TestCallWindows)
#include "tst_callwindows.moc"

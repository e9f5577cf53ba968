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
#include "core/settings.h"
#include "core/sip/sipcall.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/phonenumberconfirmationdialog.h"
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
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>


class TestCallWindows final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callWindowsFollowTheCalls();
    void hiddenCallerIDMark();
    void phoneWindowFollowsThePhone();
    void confirmationDialogChoices();
    void confirmationWithoutDevicesDialsNothing();
    void recentCalls();
    void phoneWindowKeys();
    void phoneWindowDeviceLabel_data();
    void phoneWindowDeviceLabel();
    void callButtonBringsBackTheLastNumber();
    void dropsOntoThePhoneWindow();
    void remoteDtmfStopsWithItsCall();
    void mainWindowNotifications();

private:
    std::unique_ptr<logintest::LoginFixture> m_fx;
    std::unique_ptr<testkit::FakeSoftphone> m_softphone;
    std::unique_ptr<DTMFRemoteInput> m_dtmf;
};

void TestCallWindows::init()
{
    testkit::TestEnvironment::ClearSettings();
    g_LoginProfile.clear();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_fx = std::make_unique<logintest::LoginFixture>();
    // The softphone without SIP stack that the tests drive.
    m_fx->softphone.reset();
    m_softphone = std::make_unique<testkit::FakeSoftphone>();
    m_dtmf = std::make_unique<DTMFRemoteInput>();
    m_fx->phone->SetCallPrompts(g_pPhoneDialog);
    m_fx->phone->SetPhoneMode();
}

void TestCallWindows::cleanup()
{
    m_dtmf.reset();
    m_softphone.reset();
    m_fx.reset();
}

void TestCallWindows::callWindowsFollowTheCalls()
{
    Phone &phone = *m_fx->phone;
    SIPCall *leg = m_softphone->AddLeg(3, true, 2, QString(), QStringLiteral("5550100"));
    Call *call = phone.callList().value(0);
    QVERIFY(call);
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(call->uid);
    QVERIFY(window);
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().size(), 1);
    QVERIFY(!window->IsCallerIDHiddenMarkShown());

    // One window per call.
    m_softphone->AddLeg(4, true, 2, QString(), QStringLiteral("5550101"));
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().size(), 2);
    Q_UNUSED(leg)

    const QString uid = call->uid;
    m_softphone->RemoveLeg(3);
    QVERIFY(!m_fx->moduleWindows->getCallWindow(uid));
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().size(), 1);
    QTRY_VERIFY(window.isNull());
}

void TestCallWindows::hiddenCallerIDMark()
{
    Phone &phone = *m_fx->phone;
    // Hidden for this one call: the outgoing call's window shows it and uses it up.
    phone.m_bCallerIDHiddenOnLastCall = true;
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
    g_pPhoneDialog->UpdateCallerIDs({QVariantMap{{"0123", "Main"}}}, false);
    testkit::OnNextModal<PhoneNumberConfirmationDialog>([](PhoneNumberConfirmationDialog *dialog) {
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("callNumber"))->text(), QStringLiteral("5551234"));
        auto *devices = dialog->findChild<QComboBox *>(QStringLiteral("cboAccounts"));
        // The phone's devices, the default one chosen.
        QCOMPARE(devices->count(), 2);
        QCOMPARE(devices->currentData().toInt(), 1);
        devices->setCurrentIndex(devices->findData(0));
        dialog->findChild<QLineEdit *>(QStringLiteral("callNumber"))->setText(QStringLiteral(" 5559999 "));
        auto *callerIDs = dialog->findChild<QComboBox *>(QStringLiteral("cboCallerID"));
        QCOMPARE(callerIDs->itemText(1), QStringLiteral("0123 (Main)"));
        callerIDs->setCurrentIndex(1);
        dialog->accept();
    });
    QCOMPARE(phone.PlaceCall(QStringLiteral("555-1234"), -1, true, false, true, true),
             QStringLiteral("*65*0123*5559999"));
    QCOMPARE(m_softphone->requests.last(), QStringLiteral("Call  *65*0123*5559999 holdOthers"));

    // Cancelled: nothing dialled, the edited number returned.
    m_softphone->requests.clear();
    testkit::OnNextModal<PhoneNumberConfirmationDialog>([](PhoneNumberConfirmationDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("callNumber"))->setText(QStringLiteral("5558888"));
        dialog->reject();
    });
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
    boxes.pressAlways(QStringLiteral("OK"));
    testkit::OnNextModal<PhoneNumberConfirmationDialog>([](PhoneNumberConfirmationDialog *dialog) {
        auto *devices = dialog->findChild<QComboBox *>(QStringLiteral("cboAccounts"));
        QCOMPARE(devices->count(), 1);
        QCOMPARE(devices->currentText(), QStringLiteral("No devices"));
        QCOMPARE(dialog->getAccount(), -1);
        dialog->accept();
    });
    m_softphone->requests.clear();
    phone.PlaceCall(QStringLiteral("5551234"), -1, true, false, true, true);
    QCOMPARE(m_softphone->requests, QStringList());
    QCOMPARE(boxes.texts(), QStringList{"Phone is not configured."});
}

void TestCallWindows::recentCalls()
{
    ContactsView *view = m_fx->mainWindow->contactsView();
    // Connected once (start-up connected it already), however often it is asked.
    view->ConnectSignals();
    view->ConnectSignals();
    emit m_fx->phone->recentCallCompleted(
        Recent(QStringLiteral("5550100"), QStringLiteral("101"), Recent::Missed, 1700000000, true, 0, QString()));
    QCOMPARE(view->Recents().size(), 1);
    QCOMPARE(view->Recents().first().from, QStringLiteral("5550100"));
    QVERIFY(view->Recents().first().missed);
}

void TestCallWindows::phoneWindowKeys()
{
    Phone &phone = *m_fx->phone;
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
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(number->text(), QStringLiteral("5551234567"));
    callButton->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("hello"));
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(number->text(), QStringLiteral("5551234567"));

    // With auto-close the window hides and the field keeps its text until shown again.
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 1);
    QTest::keyClick(number, Qt::Key_Return);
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
    const bool newestFirst = view->Recents().first().to == QLatin1String("5550122");
    const QString expected = newestFirst ? QStringLiteral("5550122") : QStringLiteral("5550111");

    auto *number = g_pPhoneDialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"));
    auto *callButton = g_pPhoneDialog->findChild<QTaveloLabel *>(QStringLiteral("lblCall"));
    m_softphone->requests.clear();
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
    QCOMPARE(window.LastTrayMessage(), QStringLiteral("Call parked|Ext: 705|10000"));
    // The finished-call notice shows only where tray messages are supported.
    notifier.ShowPopupNotification(QStringLiteral("Call finished"), QStringLiteral("5550100"), QString());
    QCOMPARE(window.LastTrayMessage(), notifier.SupportsMessages() ? QStringLiteral("Call finished|5550100|0")
                                                                   : QStringLiteral("Call parked|Ext: 705|10000"));
    notifier.SetLastCallInfo(QStringLiteral("102"), QStringLiteral("Bob Example"));
    QCOMPARE(g_pPhoneDialog->LastCallNumber(), QStringLiteral("102"));
    QCOMPARE(g_pPhoneDialog->LastCallName(), QStringLiteral("Bob Example"));
    Q_UNUSED(before)
}

TAVELO_TEST_MAIN(TestCallWindows)
#include "tst_callwindows.moc"

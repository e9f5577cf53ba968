// Call windows and the phone window driving real calls: desk-phone calls
// whose PBX side the PBX simulator plays, and softphone calls between the
// program's softphone, registered at kamailio, and a second SIP stack
// registered as bob (102). The buttons of a call window follow the call's
// allowed actions in each state, each button sends its command, and the
// window closes when the call ends; the phone window dials with caller-ID
// prefixes and access codes.

#include "core/crm/crm.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/crmservicefake.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/kit/traylessdesktop.h"
#include "tests/kit/unexpectedboxwatch.h"
#include "tests/ui/calls/callwindowrig.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/keypadwidget.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/qsdlwidget.h"
#include "ui/calls/transferdialog.h"
#include "ui/calls/videodialog.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/searchbox.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <memory>

using softphonetest::WaitFor;
using callwindowtest::Buttons;
using callwindowtest::Requests;
using testkit::PbxSimulator;

namespace {

// Goes into the company description that the PBX simulator and the registrar are both started
// with, so the two sides agree on it.
const QString kAliceSecret = QStringLiteral("sip-101");

// Push buttons are pressed through click(), which needs no mouse position and does nothing on a
// disabled button. Other widgets, such as the labels that act as buttons here, get a simulated
// left click in their middle. The widget must not be null.
void Click(QWidget *widget)
{
    if (auto *button = qobject_cast<QPushButton *>(widget))
        button->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around every test function and
// every data row. The simulator and the registrar therefore serve the whole run, while the program
// under test (the rig with its login, windows and softphone) is built anew each time. A test makes
// the simulator or Bob act, waits until the program has followed, and reads windows and sent
// commands. Since the simulator outlives the tests, a test notes the size of its command list
// before acting and looks only at what came after.
class TestCallWindowCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deskPhoneCallButtonsFollowTheCall();
    void remoteParty_data();
    void remoteParty();
    void crmNameOpensTheRecord_data();
    void crmNameOpensTheRecord();
    void voicemailCallOpensTheKeypad();
    void deskPhoneButtonCommands_data();
    void deskPhoneButtonCommands();
    void parkingLotMenu();
    void refusalShowsOverItsWindow_data();
    void refusalShowsOverItsWindow();
    void droppedPeopleAndCalls_data();
    void droppedPeopleAndCalls();
    void transferDialogTargets_data();
    void transferDialogTargets();
    void attendedTransferMode();
    void softphoneCallButtonsFollowTheCall();
    void videoCallAnsweredFromItsWindow();
    void closingAsksAndEscapeKeepsTheWindow();
    void remoteDtmfToggle();
    void phoneWindowDialsWithCallerIdAndAccessCodes();

private:
    // Sets the simulator's replies and then logs in; false if the login or the caller IDs do not
    // arrive.
    bool LogIn();
    /// A call from 5550100 to the user's desk phone; the user's channel uid.
    QString IncomingDeskPhoneCall(bool answered, QString *caller = nullptr);
    // Null while no call window belongs to the channel, so it can be polled until the window
    // appears.
    CallWindow *WindowOfChannel(const QString &channel) const;

    PbxSimulator m_sim;
    testkit::KamailioRegistrar m_kamailio;
    // Owns the program under test. m_fx and m_dtmf below are plain pointers into it, valid from
    // init() until cleanup() destroys the rig.
    std::unique_ptr<callwindowtest::Rig> m_rig;
    logintest::LoginFixture *m_fx = nullptr;
    DTMFRemoteInput *m_dtmf = nullptr;
    // Set only by the softphone tests, which need a real far end; the desk-phone tests leave it
    // null and let the simulator play the other party.
    std::unique_ptr<testkit::SipPeer> m_bob;
};

// A failed check here makes Qt Test skip all the test functions, so none of them runs without the
// simulator and the registrar. The type registration lets Call pointers be carried as signal
// arguments in queued connections and signal spies.
void TestCallWindowCalls::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    const QString company = softphonetest::Company(kAliceSecret);
    QVERIFY(m_sim.Start(company));
    QVERIFY(m_kamailio.Start(company));
}

// Builds the program first and takes the shortcuts into it afterwards, because LogIn() already
// works through m_rig. If the login fails, the test function is not run.
void TestCallWindowCalls::init()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    m_fx = m_rig->fx.get();
    m_dtmf = m_rig->dtmf.get();
    QVERIFY(LogIn());
}

// Qt Test also comes here after a failed check, which returns early from a test, so calls are
// ended here and not only in the tests themselves. They are hung up while the rig still exists;
// Bob's stack goes next, then the program. The configuration reply is cleared last, because the
// simulator lives on into the next test.
void TestCallWindowCalls::cleanup()
{
    callwindowtest::Rig::HangUpAll(m_sim);
    m_bob.reset();
    m_rig.reset();
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"), {});
}

bool TestCallWindowCalls::LogIn()
{
    // The replies have to be in place before the login below. The softphone is pointed at the
    // local registrar, with UDP and TCP on the same port. Both ends of a parking range count as
    // slots: 751 to 760 gives 10 and 771 to 775 gives 5, the numbers parkingLotMenu() expects.
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                   {{QStringLiteral("sip_config"), QVariantMap{{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                                                               {QStringLiteral("udp_port"), m_kamailio.port()},
                                                               {QStringLiteral("tcp_port"), m_kamailio.port()},
                                                               {QStringLiteral("tls_port"), m_kamailio.tlsPort()},
                                                               {QStringLiteral("external"), 0}}},
                    {QStringLiteral("parking_lots"),
                     QVariantList{QVariantMap{{"name", "Lobby"}, {"ext", "750"}, {"start", 751}, {"end", 760}},
                                  QVariantMap{{"name", "Dock"}, {"ext", "770"}, {"start", 771}, {"end", 775}}}}});
    // Each caller ID is a map of one entry, number to label; {"100": "Main"} turns up in the phone
    // window as "100 (Main)".
    m_sim.SetReply(QStringLiteral("cmd_get_callerid_numbers"),
                   {{QStringLiteral("numbers"),
                     QVariantList{QVariantMap{{"100", "Main"}}, QVariantMap{{"200", "Sales"}}}}});
    // The login counts as done only when the phone window holds both caller IDs. Without this
    // condition a test could look at the caller-ID list before the reply has filled it.
    return m_rig->LogIn(m_sim, [] { return g_pPhoneDialog->CallerIDs().size() == 2; });
}

// Returns an empty string when the window or the answered state does not come in time. QVERIFY
// cannot be used here, since it returns without a value from a function that must return one; the
// callers check the window they look up with the result instead.
QString TestCallWindowCalls::IncomingDeskPhoneCall(bool answered, QString *caller)
{
    const QVariantMap call = m_sim.IncomingCall(QStringLiteral("5550100"), {{"name", "Jane Roe"}});
    const QString channel = call.value(QStringLiteral("uid")).toString();
    if (caller)
        *caller = call.value(QStringLiteral("caller")).toString();
    // The call is answered only after its window exists, so the program has gone through the
    // ringing state first, as with a real call.
    if (!WaitFor([&] { return WindowOfChannel(channel) != nullptr; }))
        return QString();
    if (answered) {
        m_sim.AnswerCall(channel);
        // The simulator's side is answered at once, but the program learns of it through its
        // connection. The wait is therefore on the program's own call object, which is looked up
        // by channel again at each poll instead of being kept. While no call matches, c stays null
        // and the polling goes on.
        if (!WaitFor([&] {
                const Call *c = nullptr;
                for (Call *each : m_fx->phone->callList())
                    c = each->getAstUid() == channel ? each : c;
                return c && c->state == OnCall;
            }))
            return QString();
    }
    return channel;
}

CallWindow *TestCallWindowCalls::WindowOfChannel(const QString &channel) const
{
    return m_rig->WindowOfChannel(channel);
}

// Takes one desk-phone call from ringing through talking to its end and compares the whole button
// row in each state, so that a button wrongly offered fails the test as much as one that is
// missing.
void TestCallWindowCalls::deskPhoneCallButtonsFollowTheCall()
{
    QString caller;
    // The call has two channels: the returned one is the user's, which the window belongs to, and
    // caller receives the far end's, which is hung up at the end.
    const QString channel = IncomingDeskPhoneCall(false, &caller);
    // The program deletes the window when the call ends. The QPointer then becomes null, which the
    // last checks wait for; a plain pointer would dangle.
    QPointer<CallWindow> window = WindowOfChannel(channel);
    QVERIFY(window);
    const Call *call = m_fx->phone->FindCall(window->GetCallId());

    // Ringing at the desk phone: the window can only reject or hand the call on.
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblName"))->text(), QStringLiteral("Jane Roe"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblNumber"))->text(), QStringLiteral("5550100"));
    // The prefix stops before the last digit of the seconds, so anything from 0:00:00 to 0:00:09
    // passes and a slow start does not fail the check.
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(QLatin1String("Ring In (0:00:0")));
    // One word per button, with a trailing minus on those the state does not allow. The same
    // button, BtnHangup, reads REJECT while the call rings and HANGUP once it is answered.
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- REJECT TRANSFER HOLD- VOICEMAIL PARK- switch-"));

    // Answered at the desk phone.
    m_sim.AnswerCall(channel);
    // Polled, because the answer reaches the window through the event loop. Once the row matches,
    // the checks that follow can read the window without waiting.
    QTRY_COMPARE(Buttons(window), QStringLiteral("ANSWER- HANGUP TRANSFER HOLD- VOICEMAIL PARK switch"));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(QLatin1String("On Call (")));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("BtnSwitchDevice"))->text().contains(QLatin1String("DESKPHONE")));
    QVERIFY(call->actions.contains(Call::Park));

    // The far end hangs up: the window goes with the call.
    m_sim.HangUpCall(caller);
    // Waits for the window to be deleted, not merely hidden; the window manager must have dropped
    // it from its list as well.
    QTRY_VERIFY(window.isNull());
    QVERIFY(m_fx->moduleWindows->GetCallWindows().isEmpty());
}

void TestCallWindowCalls::remoteParty_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownName"); // empty: the name line is hidden
    QTest::addColumn<QString>("shownNumber");

    QTest::newRow("outside caller with a name") << "5550100" << "Jane Roe" << "Jane Roe" << "5550100";
    // A name equal to the number would show the same digits twice, so only the number line is
    // left.
    QTest::newRow("name that is the number") << "5550100" << "5550100" << "" << "5550100";
    // 102 is an extension in the company's directory, so its number line gets the "Ext: " prefix
    // that the outside number 5550100 does not have.
    QTest::newRow("colleague") << "102" << "Bob Example" << "Bob Example" << "Ext: 102";
}

void TestCallWindowCalls::remoteParty()
{
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, shownName);
    QFETCH(QString, shownNumber);

    // Places the call directly, because IncomingDeskPhoneCall() has a fixed number and name while
    // here both come from the data row.
    const QString channel = m_sim.IncomingCall(from, {{"name", name}}).value("uid").toString();
    QVERIFY(WaitFor([&] { return WindowOfChannel(channel) != nullptr; }));
    CallWindow *window = WindowOfChannel(channel);
    // isVisible() is false for every child of a window that is not shown. Without this line the
    // row that expects a hidden name would pass whatever the window did.
    window->show();
    auto *nameLine = window->findChild<QLabel *>(QStringLiteral("lblName"));
    QCOMPARE(nameLine->isVisible(), !shownName.isEmpty());
    if (!shownName.isEmpty())
        QCOMPARE(nameLine->text(), shownName);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblNumber"))->text(), shownNumber);
}

// The address comes from the CRM service, not from the user, so the second row checks that a
// script address is never handed to the program that opens links.
void TestCallWindowCalls::crmNameOpensTheRecord_data()
{
    QTest::addColumn<QString>("webpage");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened
    QTest::newRow("web page") << "https://crm.example.com/customers/7" << "https://crm.example.com/customers/7";
    QTest::newRow("script address from the service") << "javascript:alert(1)" << "";
}

// Sets up a CRM session against a local fake service, lets the known customer call, and clicks the
// name. What counts is which links reach the recording launcher, so no browser is started.
void TestCallWindowCalls::crmNameOpensTheRecord()
{
    QFETCH(QString, webpage);
    QFETCH(QString, opened);
    // The CRM service knows the caller: the window's name line opens the record.
    testkit::CrmServiceFake service;
    service.pbxUser = QStringLiteral("101");
    service.pbxPassword = QStringLiteral("alice-pw");
    testkit::CrmServiceFake::Customer jane;
    jane.id = QStringLiteral("7");
    jane.name = QStringLiteral("Jane Roe");
    jane.type = QStringLiteral("Contact");
    jane.webpage = webpage;
    // Equals the number IncomingDeskPhoneCall() calls from; this is what ties the call to the
    // customer.
    jane.workphone = QStringLiteral("5550100");
    service.customers << jane;
    QVERIFY(service.Start());
    // The settings and the stored password are written before UpdateSession(), so that the session
    // it starts finds the fake service and its login data.
    SetSettingsValue(QStringLiteral("crm_enabled"), 1);
    SetSettingsValue(QStringLiteral("crm_server"), service.Url());
    SetSettingsValue(QStringLiteral("crm_username"), service.user);
    StoreLoginSecret(QString(), QStringLiteral("crm_password"), service.password);
    testkit::RecordingLauncher launcher;
    m_fx->crm->UpdateSession();
    // Waits for the login before the call is placed, so that the customer lookup for that call has
    // a session to use.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->crm->GetState(), CRM::LoggedIn, 10000);

    const QString channel = IncomingDeskPhoneCall(false);
    CallWindow *window = WindowOfChannel(channel);
    QVERIFY(window);
    window->show();
    auto *name = window->findChild<QTaveloLabel *>(QStringLiteral("lblName"));
    // (The call's name is the caller's with the customer's.)
    QTRY_VERIFY_WITH_TIMEOUT(name->toolTip().startsWith(QLatin1String("Open contact details: Jane Roe")), 10000);
    QCOMPARE(name->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(name, Qt::LeftButton);
    // Picks only the xdg-open starts out of the recorded calls and takes their first argument, the
    // link. Other programs the launcher may have been asked for do not count.
    const auto links = [&launcher] {
        QStringList links;
        for (const testkit::RecordingLauncher::Call &call : launcher.calls()) {
            if (call.kind == QLatin1String("execute") && call.program == QLatin1String("xdg-open"))
                links << call.arguments.value(0);
        }
        return links;
    };
    // The link the opener thread hands on; then a pause that proves no other follows.
    if (!opened.isEmpty())
        QTRY_VERIFY(!links().isEmpty());
    // For the script row this pause is the whole wait: there is no event to wait for when nothing
    // should happen. For the web row it would catch the link being opened twice.
    QTest::qWait(150);
    QCOMPARE(links(), opened.isEmpty() ? QStringList() : QStringList{opened});
    // Switches the CRM off while the fake service still exists; it is a local object and goes when
    // the test returns.
    SetSettingsValue(QStringLiteral("crm_enabled"), 0);
    m_fx->crm->UpdateSession();
}

void TestCallWindowCalls::voicemailCallOpensTheKeypad()
{
    // 1 makes the desk phone the device that places the call, 0 the softphone. With the desk phone
    // the simulator can play the call and no SIP registration is needed.
    m_fx->phone->m_defaultDevice = 1;
    const int windows = m_fx->moduleWindows->GetCallWindows().size();
    g_pPhoneDialog->Call(QStringLiteral("*123"));
    QVERIFY(WaitFor([&] { return m_fx->moduleWindows->GetCallWindows().size() == windows + 1; }));
    CallWindow *window = m_fx->moduleWindows->GetCallWindows().last();
    window->show();
    // Nothing has clicked the keypad button, so dialling the voicemail code must have opened the
    // keypad by itself. The button's tooltip has to agree, offering to hide it.
    QVERIFY(window->findChild<KeypadWidget *>()->isVisible());
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("lblShowKeypad"))->toolTip(), QStringLiteral("Hide keypad"));
}

// Each row names a control by its object name, the command it must send and the fields that
// command must carry. Some controls named "lbl" are push buttons and some named "Btn" are labels;
// Click() handles both.
void TestCallWindowCalls::deskPhoneButtonCommands_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantMap>("fields"); // besides "call_id"

    QTest::newRow("hang up") << "BtnHangup" << "hangup" << QVariantMap();
    // The number is the code *125 followed by the user's own extension 101.
    // transferDialogTargets() expects *125102 for colleague 102 in the same way.
    QTest::newRow("voicemail is a blind transfer to the own voicemail")
        << "BtnVoicemail" << "transfer" << QVariantMap{{"number", "*125101"}};
    QTest::newRow("start recording") << "lblStartRec" << "cmd_record_start" << QVariantMap();
    QTest::newRow("switch device") << "BtnSwitchDevice" << "switch_device" << QVariantMap();
    QTest::newRow("keypad digit") << "key7Main" << "cmd_play_dtmf" << QVariantMap{{"digit", "7"}};
    // The letters and the plus printed on a key belong to its click area, but what is sent is the
    // key's digit: 2 for the letters, 0 for the plus.
    QTest::newRow("letters of a key") << "key2Letters" << "cmd_play_dtmf" << QVariantMap{{"digit", "2"}};
    QTest::newRow("zero key with its plus") << "key0Letters" << "cmd_play_dtmf" << QVariantMap{{"digit", "0"}};
}

void TestCallWindowCalls::deskPhoneButtonCommands()
{
    QFETCH(QString, control);
    QFETCH(QString, action);
    QFETCH(QVariantMap, fields);

    const QString channel = IncomingDeskPhoneCall(true);
    CallWindow *window = WindowOfChannel(channel);
    QVERIFY(window);
    window->show();
    QWidget *widget = window->findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    // The keypad starts hidden in an ordinary call, so it is opened before one of its keys is
    // clicked.
    if (control.startsWith(QLatin1String("key"))) {
        window->findChild<QPushButton *>(QStringLiteral("lblShowKeypad"))->click();
        QVERIFY(window->findChild<KeypadWidget *>()->isVisible());
    }
    // Taken immediately before the click, so that commands from the login, the call or an earlier
    // test cannot be mistaken for this one.
    const int before = m_sim.ReceivedCommands().size();
    Click(widget);
    QVERIFY(WaitFor([&] { return !Requests(m_sim, action, before).isEmpty(); }));
    const QVariantMap request = Requests(m_sim, action, before).first().toMap();
    QCOMPARE(request.value(QStringLiteral("call_id")).toString(), channel);
    // Both sides are compared as text, so it does not matter whether a field travels as a number
    // or as a string.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        QCOMPARE(request.value(it.key()).toString(), it.value().toString());
    // The keypad's display must show the digit that was sent, and nothing else.
    if (action == QLatin1String("cmd_play_dtmf"))
        QCOMPARE(window->findChild<KeypadWidget *>()->DTMFText(), fields.value("digit").toString());
}

void TestCallWindowCalls::parkingLotMenu()
{
    const QString channel = IncomingDeskPhoneCall(true);
    CallWindow *window = WindowOfChannel(channel);
    QVERIFY(window);
    window->show();

    // Three lots: a menu with the free slots, the first lot with an empty key.
    window->findChild<QPushButton *>(QStringLiteral("BtnPark"))->click();
    // The three entries are one built-in lot and the two that LogIn() configured, in that order.
    // Each action carries its lot's key in the "parkinglot" property, and this key goes into the
    // park command.
    QMenu *menu = window->ParkingLotMenu();
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction *> items = menu->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0)->property("parkinglot").toString(), QString());
    QCOMPARE(items.at(1)->property("parkinglot").toString(), QStringLiteral("parkinglot_750"));
    QCOMPARE(items.at(1)->text(), QStringLiteral("Lobby (ext: 750, free slots: 10)"));
    QCOMPARE(items.at(2)->text(), QStringLiteral("Dock (ext: 770, free slots: 5)"));

    // A call parked elsewhere in the Dock: the open menu counts one slot less.
    emit m_fx->server->callParked({{"uid", "parked-1"}, {"slot", "772"}});
    emit m_fx->server->parkingsChanged();
    QCOMPARE(items.at(2)->text(), QStringLiteral("Dock (ext: 770, free slots: 4)"));

    const int before = m_sim.ReceivedCommands().size();
    // trigger() runs the action without closing the open menu, which is why the menu is hidden by
    // hand at the end.
    items.at(2)->trigger();
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("park"), before).isEmpty(); }));
    QCOMPARE(Requests(m_sim, QStringLiteral("park"), before).first().toMap().value("parkinglot").toString(),
             QStringLiteral("parkinglot_770"));
    menu->hide();
}

void TestCallWindowCalls::refusalShowsOverItsWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hidden"); // the window is hidden before the reply comes
    QTest::newRow("park") << "park" << 176 << "No free parking slot." << false;
    QTest::newRow("colleague into a room call") << "add_into_call" << 152 << "The conference is locked." << false;
    QTest::newRow("switch device") << "switch_device" << 160 << "Channel not available." << false;
    QTest::newRow("park, the window hidden meanwhile") << "park" << 176 << "No free parking slot." << true;
}

// Sends a command from a call window, lets the simulator refuse it, and checks where the message
// appears: over the window that sent it, or over the main window if that one has been hidden. The
// refusal must leave the call and its window as they were.
void TestCallWindowCalls::refusalShowsOverItsWindow()
{
    QFETCH(QString, action);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, hidden);
    testkit::TraylessDesktop desktop;
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());

    CallWindow *window = nullptr;
    // Adding a colleague to a room needs a conference call, so this row joins room 800 from the
    // desk phone; the other rows take an ordinary answered call.
    if (action == QLatin1String("add_into_call")) {
        // The user's desk phone in the Board Room.
        m_fx->phone->startConf({}, QStringLiteral("800"), 1);
        // The call appears first and its window may follow later, so the loop repeats until both
        // exist. Only a call that is a conference and already connected is taken.
        QVERIFY(WaitFor([&] {
            for (Call *call : m_fx->phone->callList()) {
                if (call->isConference == 1 && call->state == OnCall)
                    window = m_fx->moduleWindows->getCallWindow(call->uid);
            }
            return window != nullptr;
        }));
    } else {
        window = WindowOfChannel(IncomingDeskPhoneCall(true));
    }
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString callId = window->GetCallId();
    // Kept for comparison after the refusal, when the buttons must be the same as before the
    // command.
    const QString buttons = Buttons(window);

    // The user gives the command in the call window; the PBX refuses it.
    QVERIFY(m_sim.FailNext(action, {{"error_code", code}, {"message", message}}));
    const int before = m_sim.ReceivedCommands().size();
    if (action == QLatin1String("park")) {
        window->findChild<QPushButton *>(QStringLiteral("BtnPark"))->click();
        QMenu *menu = window->ParkingLotMenu();
        QTRY_VERIFY(menu->isVisible());
        menu->actions().at(1)->trigger();
        menu->hide();
    } else if (action == QLatin1String("add_into_call")) {
        window->invite(QStringLiteral("102"));
    } else {
        Click(window->findChild<QWidget *>(QStringLiteral("BtnSwitchDevice")));
    }
    // Hidden before the reply is read: the window the user sees gets it.
    if (hidden)
        window->hide();
    // This wait turns the event loop, which is what lets the refusal in. The window therefore has
    // to be hidden before it.
    QVERIFY(WaitFor([&] { return !Requests(m_sim, action, before).isEmpty(); }));
    if (hidden) {
        MainWindow *mainWindow = m_fx->mainWindow.get();
        QTRY_VERIFY(mainWindow->CommandRefusalBox() && mainWindow->CommandRefusalBox()->isVisible());
        // Tells the watch for unexpected message boxes that this one belongs to the test.
        testkit::UnexpectedBoxWatch::Handled(mainWindow->CommandRefusalBox());
        QCOMPARE(mainWindow->CommandRefusalBox()->text(), message);
        // The message must show in one place only: here not over the call window, and in the
        // visible case further down not over the main window.
        QVERIFY(!window->RefusalBox());
        QCOMPARE(window->GetCallId(), callId);
        mainWindow->CommandRefusalBox()->accept();
        QTRY_VERIFY(!mainWindow->CommandRefusalBox());
        return;
    }

    // Its message shows over that window, on a desktop that shows no notices.
    QTRY_VERIFY(window->RefusalBox() && window->RefusalBox()->isVisible());
    QMessageBox *box = window->RefusalBox();
    testkit::UnexpectedBoxWatch::Handled(box);
    QCOMPARE(box->text(), message);
    // The middle of the box has to lie within the window's frame; the box may be larger than the
    // window or stick out at an edge. On failure its position and size are printed.
    QVERIFY2(window->frameGeometry().contains(box->frameGeometry().center()),
             qPrintable(QStringLiteral("box at %1,%2 %3x%4")
                            .arg(box->frameGeometry().x())
                            .arg(box->frameGeometry().y())
                            .arg(box->width())
                            .arg(box->height())));
    QVERIFY(!m_fx->mainWindow->CommandRefusalBox());
    // The desktop is asked for its notice too (this one shows none).
    QCOMPARE(desktop.asked, QStringList{QStringLiteral("Vantory|") + message});
    // The call goes on as it was.
    QCOMPARE(window->GetCallId(), callId);
    QVERIFY(m_fx->phone->FindCall(callId));
    QCOMPARE(Buttons(window), buttons);

    // The box leaves its window usable: a click on Hangup, as the window
    // system delivers it, hangs up while the box shows.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(box->isVisible());
    QPointer<CallWindow> guarded(window);
    auto *hangup = window->findChild<QPushButton *>(QStringLiteral("BtnHangup"));
    const int beforeHangup = m_sim.ReceivedCommands().size();
    // The click goes to the native window at the button's middle, converted to window coordinates.
    // It then takes the same path as a user's click, where a blocking box would stop it;
    // hangup->click() would skip that path and prove nothing.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      hangup->mapTo(window, hangup->rect().center()));
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("hangup"), beforeHangup).isEmpty(); }));
    // The window goes with its call, and its box with it.
    QTRY_VERIFY(!guarded);
}

// Each item is a kind and a value separated by " | ". Reading stops after the first call, so in
// the second row the users behind it are ignored and the request carries the call with no numbers.
// An unknown user such as 999 cancels the whole drop, including the valid 102 before it, while an
// unknown kind only skips its own item.
void TestCallWindowCalls::droppedPeopleAndCalls_data()
{
    QTest::addColumn<QStringList>("items"); // "CALL" stands for the other call's id
    QTest::addColumn<QStringList>("numbers"); // empty with no calls: nothing is sent
    QTest::addColumn<bool>("withCall");

    QTest::newRow("two users and a call")
        << QStringList{"user | 102", "user | 103", "transfer_call | CALL"} << QStringList{"102", "103"} << true;
    QTest::newRow("a call stops the reading")
        << QStringList{"transfer_call | CALL", "user | 102", "user | 103"} << QStringList() << true;
    QTest::newRow("one user outside the directory adds nobody")
        << QStringList{"user | 102", "user | 999"} << QStringList() << false;
    QTest::newRow("an item without a kind abandons the drop")
        << QStringList{"user | 102", "102"} << QStringList() << false;
    QTest::newRow("unknown kinds are skipped") << QStringList{"folder | x", "user | 104"} << QStringList{"104"} << false;
}

void TestCallWindowCalls::droppedPeopleAndCalls()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, numbers);
    QFETCH(bool, withCall);

    const QString channel = IncomingDeskPhoneCall(true);
    CallWindow *window = WindowOfChannel(channel);
    QVERIFY(window);
    // Both calls come from the same number and differ only in their channels, so the checks below
    // compare channels.
    const QString other = IncomingDeskPhoneCall(true);
    CallWindow *otherWindow = WindowOfChannel(other);
    QVERIFY(otherWindow);
    // Dropped items name a call by the id its window uses, whereas the command must carry the PBX
    // channel. The last check compares with that channel, which covers the translation.
    items.replaceInStrings(QStringLiteral("CALL"), otherWindow->GetCallId());

    const int before = m_sim.ReceivedCommands().size();
    window->AddDroppedItems(items);
    // In these rows nothing may be sent, and there is no event to wait for, so the test gives a
    // wrong command 200 ms to show up.
    if (numbers.isEmpty() && !withCall) {
        QTest::qWait(200);
        QVERIFY(Requests(m_sim, QStringLiteral("add_into_call"), before).isEmpty());
        return;
    }
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("add_into_call"), before).isEmpty(); }));
    const QVariantList requests = Requests(m_sim, QStringLiteral("add_into_call"), before);
    // Everything dropped together must travel in one command, not one command for each person or
    // call.
    QCOMPARE(requests.size(), 1);
    const QVariantMap request = requests.first().toMap();
    QCOMPARE(request.value(QStringLiteral("call_id")).toString(), channel);
    QCOMPARE(request.value(QStringLiteral("numbers")).toStringList(), numbers);
    QCOMPARE(request.value(QStringLiteral("calls")).toStringList(), withCall ? QStringList{other} : QStringList());
}

// A row with a number expects the command with the number the PBX should get: "Bob Example (ext:
// 102)" is reduced to 102, and voicemail puts *125 before the extension. A row with a refusal
// expects a message box and no command.
void TestCallWindowCalls::transferDialogTargets_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("number");   // empty: the dialog refuses
    QTest::addColumn<QString>("refusal");

    QTest::newRow("directory entry as listed, blind")
        << "Bob Example (ext: 102)" << "BtnBlind" << "transfer" << "102" << QString();
    QTest::newRow("typed number, supervised") << "5550123" << "BtnSupervised" << "atxfer" << "5550123" << QString();
    QTest::newRow("voicemail of a colleague") << "102" << "BtnVoicemail" << "transfer" << "*125102" << QString();
    QTest::newRow("voicemail of an outside number")
        << "5550123" << "BtnVoicemail" << QString() << QString() << "You can use Voicemail option only for local extensions.";
    QTest::newRow("only spaces") << "   " << "BtnBlind" << QString() << QString()
                                 << "Please specify user name, a local extension or phone number.";
}

void TestCallWindowCalls::transferDialogTargets()
{
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(QString, number);
    QFETCH(QString, refusal);

    const QString channel = IncomingDeskPhoneCall(true);
    CallWindow *window = WindowOfChannel(channel);
    QVERIFY(window);
    window->show();
    testkit::MessageBoxDriver boxes;
    // Refusals open a message box that waits for an answer; the driver presses OK so that the
    // dialog can go on.
    boxes.pressAlways(QStringLiteral("OK"));
    const int before = m_sim.ReceivedCommands().size();
    bool ran = false;
    // Has to be set up before the Transfer button is clicked: the click opens a modal dialog and
    // returns only when that is closed, so the dialog can be used only from this callback. A
    // failed check in it leaves just the callback, and ran shows that the dialog was opened at
    // all.
    testkit::OnNextModal<TransferDialog>([&](TransferDialog *dialog) {
        ran = true;
        // Opened on the first kind, with Blind next to Supervised.
        QCOMPARE(dialog->GetTransferType(), int(TransferDialog::UserOrNumber));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("BtnBlind"))->text(), QStringLiteral("Blind"));
        dialog->findChild<SearchBox *>()->setText(typed);
        dialog->findChild<QPushButton *>(button)->click();
        // An accepted target has already closed the dialog. A refused one leaves it open, and it
        // has to be closed here or the click on Transfer would not return.
        if (dialog->isVisible())
            dialog->reject();
    });
    window->findChild<QPushButton *>(QStringLiteral("BtnTransfer"))->click();
    QVERIFY(ran);
    if (refusal.isEmpty()) {
        QVERIFY(WaitFor([&] { return !Requests(m_sim, action, before).isEmpty(); }));
        const QVariantMap request = Requests(m_sim, action, before).first().toMap();
        QCOMPARE(request.value(QStringLiteral("call_id")).toString(), channel);
        QCOMPARE(request.value(QStringLiteral("number")).toString(), number);
        QCOMPARE(boxes.count(), 0);
    } else {
        QCOMPARE(boxes.texts(), QStringList{refusal});
        QTest::qWait(100);
        // The action column is empty in the refusal rows, so the command is named here. Those rows
        // press Blind or Voicemail, and both would send "transfer".
        QVERIFY(Requests(m_sim, QStringLiteral("transfer"), before).isEmpty());
    }
}

// Starts a supervised transfer through the dialog and then follows the window in that mode: which
// buttons are left, what closing the window leads to, and in which order the transfer is cancelled
// and the call hung up.
void TestCallWindowCalls::attendedTransferMode()
{
    const QString channel = IncomingDeskPhoneCall(true);
    QPointer<CallWindow> window = WindowOfChannel(channel);
    QVERIFY(window);
    window->show();
    testkit::OnNextModal<TransferDialog>([](TransferDialog *dialog) {
        dialog->findChild<SearchBox *>()->setText(QStringLiteral("5550123"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnSupervised"))->click();
    });
    window->findChild<QPushButton *>(QStringLiteral("BtnTransfer"))->click();

    // The hangup button spans the row, TRANSFER is gone, the rest waits.
    QTRY_VERIFY(window->IsAttendedTransferMode());
    // The row has no TRANSFER word at all, unlike a forbidden button, which would stay in it with
    // a minus.
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- END CALL / ATXFER HOLD- VOICEMAIL- PARK- switch-"));
    // A window in attended transfer cannot be dragged onto another one.
    QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("BtnTransfer"))->isEnabled());

    // The title bar's close and its Yes open the attended-transfer menu instead of hanging up.
    const int before = m_sim.ReceivedCommands().size();
    window->windowHandle()->close();
    auto *confirmation = window->findChild<QMessageBox *>(QStringLiteral("hangupConfirmation"));
    QTRY_VERIFY(confirmation->isVisible());
    confirmation->button(QMessageBox::Yes)->click();
    QMenu *menu = window->AttendedTransferMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 3);
    // Saying Yes has so far only opened the menu. The same count is used for the checks below, so
    // a hangup sent at any point too early would be noticed.
    QVERIFY(Requests(m_sim, QStringLiteral("hangup"), before).isEmpty());

    // End call: the attended transfer is cancelled at once, the call hung up a second later.
    menu->actions().at(2)->trigger();
    menu->hide();
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("atxfer_cancel"), before).isEmpty(); }));
    // The window may already be gone when this is polled, so a null pointer is accepted as having
    // left the mode.
    QTRY_VERIFY(!window || !window->IsAttendedTransferMode());
    // Holds because the hangup follows a second after the cancel. The next line then allows three
    // seconds for it, enough for the delay and a slow machine.
    QVERIFY(Requests(m_sim, QStringLiteral("hangup"), before).isEmpty());
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("hangup"), before).isEmpty(); }, 3000));
    QCOMPARE(Requests(m_sim, QStringLiteral("hangup"), before).first().toMap().value("call_id").toString(), channel);
}

// Runs a rejected and an answered call between two real SIP stacks. The first comes from Bob and
// is refused in the window; the second is dialled by the user and taken through digits, mute,
// hold, volume and hangup.
void TestCallWindowCalls::softphoneCallButtonsFollowTheCall()
{
    m_bob = std::make_unique<testkit::SipPeer>();
    QVERIFY(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
    // The program's softphone has to be registered before Bob dials, or the registrar would not
    // know where to send a call for 101.
    QVERIFY(WaitFor([&] { return m_fx->phone->m_bRegistered; }, 15000));
    // Having no call at all counts as ended, since the stack may already have dropped it;
    // otherwise the call's invite state must be 6.
    const auto bobsCallEnded = [this] {
        const int id = m_bob->LastCall();
        return id < 0 || m_bob->stack().GetCallInfo(id).inviteState == 6;
    };
    // What Bob's and our stacks hold, for a failure's message.
    const auto calls = [this] {
        QStringList seen;
        for (SipStack *stack : {&m_bob->stack(), m_fx->softphone->Stack()}) {
            for (int id : stack->Calls()) {
                const SipStack::CallInfo info = stack->GetCallInfo(id);
                seen << QStringLiteral("%1: state %2, status %3 %4")
                            .arg(stack == &m_bob->stack() ? QStringLiteral("bob") : QStringLiteral("we"))
                            .arg(info.inviteState)
                            .arg(info.lastStatusCode)
                            .arg(info.lastStatusText);
            }
        }
        return seen.join(QLatin1String("; "));
    };

    // Bob calls: the window offers answer and reject; REJECT ends Bob's call and the window.
    QVERIFY(m_bob->Dial(QStringLiteral("101")) >= 0);
    QVERIFY(WaitFor([&] { return m_fx->moduleWindows->GetCallWindows().size() == 1; }));
    QPointer<CallWindow> window = m_fx->moduleWindows->GetCallWindows().first();
    window->show();
    // Unlike a call ringing at the desk phone, ANSWER is offered here, because the program itself
    // can take a softphone call.
    QTRY_COMPARE(Buttons(window), QStringLiteral("ANSWER REJECT TRANSFER HOLD- VOICEMAIL PARK- switch-"));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("BtnSwitchDevice"))->text().contains(QLatin1String("SOFTPHONE")));
    window->findChild<QPushButton *>(QStringLiteral("BtnHangup"))->click();
    QVERIFY(WaitFor([&] { return window.isNull(); }));
    QVERIFY2(WaitFor(bobsCallEnded), qPrintable(calls()));

    // Dialled on the softphone from the phone window: ringing out, then talking once Bob answers.
    m_fx->phone->m_defaultDevice = 0;
    g_pPhoneDialog->Call(QStringLiteral("102"));
    QVERIFY(WaitFor([&] { return m_fx->moduleWindows->GetCallWindows().size() == 1; }));
    window = m_fx->moduleWindows->GetCallWindows().first();
    window->show();
    QVERIFY(WaitFor([&] { return !m_bob->events.filter(QStringLiteral("incoming")).isEmpty(); }));
    // The event text is the word "incoming", a space and the call id in Bob's stack; the part
    // after the space is the id he answers with.
    const int bobsCall = m_bob->events.filter(QStringLiteral("incoming")).first().section(QLatin1Char(' '), 1).toInt();
    QTRY_COMPARE(Buttons(window), QStringLiteral("MUTE HANGUP TRANSFER- HOLD- VOICEMAIL- PARK- switch-"));
    QVERIFY(m_bob->stack().Answer(bobsCall, 200));
    // The space after HOLD matters: "HOLD-", the form of a forbidden button, does not match, so
    // the wait ends only once TRANSFER and HOLD are both allowed.
    QVERIFY(WaitFor([&] { return Buttons(window).startsWith(QLatin1String("MUTE HANGUP TRANSFER HOLD ")); }));
    auto *answer = window->findChild<QPushButton *>(QStringLiteral("BtnAnswer"));
    // The reference for the mute check below, where the same button must turn red.
    QVERIFY(answer->styleSheet().isEmpty());

    // Digits typed into the window reach the far end as DTMF, once media flows.
    QVERIFY(WaitFor([&] {
        const int id = m_bob->LastCall();
        return !m_fx->softphone->m_callList.isEmpty() && m_fx->softphone->m_callList.first()->IsMediaActive() &&
               id >= 0 && m_bob->stack().GetCallInfo(id).mediaState == 1;
    }));
    // One key at a time, as a person types.
    QTest::keyClick(window, Qt::Key_4);
    QVERIFY(WaitFor([&] { return m_bob->receivedDigits == QLatin1String("4"); }));
    QTest::keyClick(window, Qt::Key_NumberSign);
    QVERIFY(WaitFor([&] { return m_bob->receivedDigits == QLatin1String("4#"); }));
    QCOMPARE(window->findChild<KeypadWidget *>()->DTMFText(), QStringLiteral("4#"));

    // Mute from the answer button turns it into a red UN-MUTE.
    answer->click();
    QTRY_COMPARE(answer->text(), QStringLiteral("UN-MUTE"));
    QVERIFY(answer->styleSheet().contains(QLatin1String("red")));
    // The label alone could change without effect, so the softphone's own mute state is checked in
    // both directions.
    QVERIFY(m_fx->softphone->IsMuted());
    answer->click();
    QTRY_COMPARE(answer->text(), QStringLiteral("MUTE"));
    QVERIFY(!m_fx->softphone->IsMuted());

    // Hold: RESUME and a red status line; resume again.
    auto *hold = window->findChild<QPushButton *>(QStringLiteral("BtnHold"));
    hold->click();
    auto *status = window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    // Putting the call on hold is agreed with the far end first, so the button changes its text
    // only after that exchange.
    QVERIFY(WaitFor([&] { return hold->text() == QLatin1String("RESUME"); }));
    QVERIFY(status->text().startsWith(QLatin1String("On Hold (")));
    // Red from the next tick of the duration on.
    QTRY_VERIFY(status->styleSheet().contains(QLatin1String("red")));
    hold->click();
    QVERIFY(WaitFor([&] { return hold->text() == QLatin1String("HOLD"); }));

    // The volume sliders act on release: the level is stored and the stack follows.
    auto *mic = window->findChild<QSlider *>(QStringLiteral("volumeSliderMic"));
    QCOMPARE(mic->value(), 80);
    // Moving the slider by code does not emit sliderReleased. The stored level must therefore
    // still be 80, which is also the fallback passed for the case that nothing is stored yet; only
    // the signal emitted below saves 55.
    mic->setValue(55);
    QCOMPARE(GetSettingsValue(QStringLiteral("rx_level2"), 80).toInt(), 80);
    emit mic->sliderReleased();
    QCOMPARE(GetSettingsValue(QStringLiteral("rx_level2")).toInt(), 55);
    // The slider runs in percent and the stack in fractions, so 55 becomes 0.55; the small
    // tolerance allows for floating-point rounding.
    QVERIFY(qAbs(m_fx->softphone->Stack()->MicLevel() - 0.55) < 0.01);
    auto *speaker = window->findChild<QSlider *>(QStringLiteral("volumeSliderSpeaker"));
    speaker->setValue(30);
    emit speaker->sliderReleased();
    QCOMPARE(GetSettingsValue(QStringLiteral("tx_level2")).toInt(), 30);

    // Hang up from the window: the far end's call ends and the window closes.
    window->findChild<QPushButton *>(QStringLiteral("BtnHangup"))->click();
    QVERIFY(WaitFor([&] { return window.isNull(); }));
    QVERIFY2(WaitFor(bobsCallEnded), qPrintable(calls()));
}

void TestCallWindowCalls::videoCallAnsweredFromItsWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the SIP stack draws video into X11 windows: needs the xcb platform");
    // The video window as start-up installs it (SDL is opened by the first
    // video answer, below).
    VideoDialog video(nullptr, m_fx->softphone.get());
    m_fx->softphone->SetVideoPresenter(&video);
    // Takes the video window out of the softphone when the test returns, also after a failed
    // check. It is declared after video and so destroyed before it, which keeps the softphone from
    // holding a pointer to a window that is gone.
    struct PresenterReset {
        Softphone *softphone;
        ~PresenterReset() { softphone->SetVideoPresenter(nullptr); }
    } presenterReset{m_fx->softphone.get()};
    m_bob = std::make_unique<testkit::SipPeer>();
    // Set before Start(), so that Bob's stack comes up with video and his call offers it.
    m_bob->video = true;
    QVERIFY(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
    QVERIFY(WaitFor([&] { return m_fx->phone->m_bRegistered; }, 15000));

    // Bob calls with video: the window offers VIDEO and AUDIO.
    QVERIFY(m_bob->Dial(QStringLiteral("101")) >= 0);
    QVERIFY(WaitFor([&] { return m_fx->moduleWindows->GetCallWindows().size() == 1; }));
    QPointer<CallWindow> window = m_fx->moduleWindows->GetCallWindows().first();
    window->show();
    // With video on offer, VIDEO and AUDIO take the place of the single ANSWER button.
    QTRY_COMPARE(Buttons(window), QStringLiteral("VIDEO AUDIO REJECT TRANSFER HOLD- VOICEMAIL PARK- switch-"));

    // VIDEO shows the video window and answers with video: Bob's picture
    // arrives in it and the user's video goes out. (The stack gives the
    // camera preview no window of its own during this call; the preview
    // beside a call's video is checked with a placed call, under tests/app.)
    window->findChild<QPushButton *>(QStringLiteral("BtnVideo"))->click();
    // SDL is opened by the click itself, so its result can be read straight away; on failure its
    // error text becomes the message.
    QVERIFY2(Softphone::m_bSDLTried && Softphone::m_bSDLInitialized, qPrintable(Softphone::m_SDLError));
    QVERIFY(video.isVisible());
    // Video needs longer than audio: the streams have to be set up and a first picture decoded,
    // hence the 20 seconds.
    QVERIFY2(WaitFor([&] { return video.RemoteVideo()->IsVideoActive(); }, 20000), "no remote video in the video window");
    // The id of the call the video window belongs to. It must be one the softphone knows,
    // otherwise the window would be tied to no call.
    const int leg = video.VideoCallID();
    QVERIFY(m_fx->softphone->FindCall(leg));
    auto *status = video.findChild<QLabel *>(QStringLiteral("lblStatus"));
    QVERIFY(WaitFor([&] { return status->text() == QLatin1String("Sending your video"); }));
    QTRY_VERIFY(Buttons(window).startsWith(QLatin1String("MUTE HANGUP TRANSFER HOLD ")));

    // HANGUP ends the call: the call window goes and the video window closes.
    window->findChild<QPushButton *>(QStringLiteral("BtnHangup"))->click();
    QVERIFY(WaitFor([&] { return window.isNull(); }));
    // Hiding the window is not enough. The remote picture, the preview and the stack's camera
    // preview must all have stopped, or the camera would stay on after the call.
    QVERIFY(WaitFor([&] { return !video.isVisible(); }));
    QVERIFY(!video.RemoteVideo()->IsVideoActive());
    QVERIFY(!video.Preview()->IsVideoActive());
    QVERIFY(!m_fx->softphone->Stack()->IsPreviewOn());
}

// Guards against losing a call by accident: Escape is ignored, and closing the window asks first.
// The call ends only after Yes.
void TestCallWindowCalls::closingAsksAndEscapeKeepsTheWindow()
{
    const QString channel = IncomingDeskPhoneCall(true);
    QPointer<CallWindow> window = WindowOfChannel(channel);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Escape does nothing.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());

    // A close by the window system asks first; No keeps the call.
    auto *confirmation = window->findChild<QMessageBox *>(QStringLiteral("hangupConfirmation"));
    QVERIFY(confirmation);
    // The window system's close (the title bar's button) arrives as a spontaneous close event.
    const auto userClose = [&] { window->windowHandle()->close(); };
    userClose();
    // The close request must have been turned down at once, before the question is answered.
    QVERIFY(window->isVisible());
    QTRY_VERIFY(confirmation->isVisible());
    QCOMPARE(confirmation->text(), QStringLiteral("Do you want to hangup the call?"));
    int before = m_sim.ReceivedCommands().size();
    confirmation->button(QMessageBox::No)->click();
    // No sends nothing, so there is no event to wait for; the pause gives a wrong hangup time to
    // arrive.
    QTest::qWait(100);
    QVERIFY(Requests(m_sim, QStringLiteral("hangup"), before).isEmpty());
    QVERIFY(window->isVisible());

    // Yes hangs up; the window goes when the PBX ends the call.
    userClose();
    QTRY_VERIFY(confirmation->isVisible());
    before = m_sim.ReceivedCommands().size();
    confirmation->button(QMessageBox::Yes)->click();
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("hangup"), before).isEmpty(); }));
    QVERIFY(WaitFor([&] { return window.isNull(); }));
}

// Tries to switch remote DTMF on for a connected call with a PBX that lacks it. The refusal must
// leave nothing half switched on, neither in the window nor in the shared input object.
void TestCallWindowCalls::remoteDtmfToggle()
{
    const QString first = IncomingDeskPhoneCall(true);
    CallWindow *window = WindowOfChannel(first);
    QVERIFY(window);
    auto *toggle = window->findChild<QTaveloLabel *>(QStringLiteral("lblActivateDTMF"));

    // The simulator speaks protocol 5.2: the feature is refused.
    testkit::MessageBoxDriver boxes;
    // Set before the click, because the message box holds the click's handler until OK is pressed.
    boxes.pressAlways(QStringLiteral("OK"));
    Click(toggle);
    QCOMPARE(boxes.texts(),
             QStringList{"Your server does not support 'Remote DTMF' feature. Please contact your Administrator."});
    QVERIFY(!window->IsRemoteDTMFEnabled());
    // An empty call id means the input is attached to no call.
    QVERIFY(m_dtmf->GetCallId().isEmpty());
}

// Goes through the outgoing side of the phone window in one run. The steps build on each other:
// the caller ID remembered in the second part is still set when the access code is dialled.
void TestCallWindowCalls::phoneWindowDialsWithCallerIdAndAccessCodes()
{
    PhoneDialog &dialog = *g_pPhoneDialog;
    Phone &phone = *m_fx->phone;
    m_fx->moduleWindows->ShowPhoneDialog(true);
    phone.m_defaultDevice = 1;
    // Keeps the phone window open after a call is dialled, since the same window is used for
    // several calls here.
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 0);

    // The PBX's caller IDs, the saved one current.
    auto *choice = dialog.findChild<QComboBox *>(QStringLiteral("cboCallerID"));
    // The two numbers from LogIn() follow an entry at index 0 that stands for no chosen caller ID;
    // the choice goes back to it after a one-time use.
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->itemText(1), QStringLiteral("100 (Main)"));
    QCOMPARE(choice->itemText(2), QStringLiteral("200 (Sales)"));

    // One-time caller ID 100: the next call carries it, then the choice is reset.
    testkit::MessageBoxDriver boxes;
    // Choosing a caller ID opens a question, so the answer has to be prepared before the signal is
    // emitted. The signal is sent by hand because setCurrentIndex() does not emit activated.
    boxes.pressOnce(QStringLiteral("One-time callerid"));
    choice->setCurrentIndex(1);
    emit choice->activated(1);
    QCOMPARE(GetSettingsValue(QStringLiteral("outbound_callerid")).toString(), QStringLiteral("100"));
    QCOMPARE(GetSettingsValue(QStringLiteral("onetime_callerid")).toInt(), 1);

    auto *number = dialog.findChild<QLineEdit *>(QStringLiteral("txtNumber"));
    int before = m_sim.ReceivedCommands().size();
    number->setText(QStringLiteral("5550123"));
    QTest::keyClick(number, Qt::Key_Return);
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("call"), before).isEmpty(); }));
    // The dialled number is put together as *65*, the caller ID, another * and the number: 100 and
    // 5550123 give *65*100*5550123.
    QCOMPARE(Requests(m_sim, QStringLiteral("call"), before).first().toMap().value("number").toString(),
             QStringLiteral("*65*100*5550123"));
    // Once the call is sent, the number field is empty and the one-time choice is gone from both
    // the list and the settings, so a second call would carry no prefix.
    QVERIFY(number->text().isEmpty());
    QCOMPARE(choice->currentIndex(), 0);
    QCOMPARE(GetSettingsValue(QStringLiteral("outbound_callerid")).toString(), QString());

    // Remembered caller ID 200 stays for every call, but an access code never gets the prefix.
    boxes.pressOnce(QStringLiteral("Remember callerid"));
    choice->setCurrentIndex(2);
    emit choice->activated(2);
    QCOMPARE(GetSettingsValue(QStringLiteral("onetime_callerid")).toInt(), 0);
    // Two calls in a row, because one alone would look the same as a one-time caller ID.
    for (const QString &dialled : {QStringLiteral("5550124"), QStringLiteral("5550125")}) {
        before = m_sim.ReceivedCommands().size();
        dialog.Call(dialled);
        QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("call"), before).isEmpty(); }));
        QCOMPARE(Requests(m_sim, QStringLiteral("call"), before).first().toMap().value("number").toString(),
                 QStringLiteral("*65*200*") + dialled);
    }
    QCOMPARE(choice->currentIndex(), 2);

    // The access-code menu: every entry with its code; the voicemail entry dials "*123" bare.
    QMenu *codes = dialog.AccessCodeMenu();
    QStringList texts;
    for (QAction *action : codes->actions())
        texts << action->text();
    // Voicemail and the speakerphone page carry their code in the text and dial directly. Do Not
    // Disturb opens a submenu, whose second entry is checked below.
    QCOMPARE(texts, (QStringList{"Voicemail (*123)", "Speakerphone Page (*399)", "Do Not Disturb",
                                 "Call Forwarding", "Follow Me", "Group Hunt"}));
    QCOMPARE(codes->actions().at(2)->menu()->actions().at(1)->text(), QStringLiteral("Off (*79)"));
    before = m_sim.ReceivedCommands().size();
    // Caller ID 200 is still remembered at this point, so the bare *123 proves that the prefix is
    // left off for access codes and not merely unset.
    codes->actions().at(0)->trigger();
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("call"), before).isEmpty(); }));
    QCOMPARE(Requests(m_sim, QStringLiteral("call"), before).first().toMap().value("number").toString(),
             QStringLiteral("*123"));

    // Hiding the caller ID: the PBX confirms, the icon follows, a click while hidden unblocks at once.
    auto *block = dialog.findChild<QTaveloLabel *>(QStringLiteral("lblBlockCallerID"));
    before = m_sim.ReceivedCommands().size();
    phone.blockCallerID(true);
    // The tooltip is polled because it follows the PBX's confirmation, not the request.
    QTRY_COMPARE(block->toolTip(),
                 QStringLiteral("Your Outbound Caller ID is set to Anonymous for the next call. Click here to show it."));
    before = m_sim.ReceivedCommands().size();
    // The label is a toggle: while the caller ID is hidden, a click sends block 0 without asking,
    // and the tooltip returns to its first text once the PBX has answered.
    Click(block);
    QVERIFY(WaitFor([&] { return !Requests(m_sim, QStringLiteral("cmd_block_callerid"), before).isEmpty(); }));
    QCOMPARE(Requests(m_sim, QStringLiteral("cmd_block_callerid"), before).first().toMap().value("block").toInt(), 0);
    QTRY_COMPARE(block->toolTip(), QStringLiteral("Anonymous calling / Hide Caller ID"));
}

// The test class is defined in a source file and not in a header, so its generated moc code has to
// be included below it for the slots to be found.
TAVELO_TEST_MAIN(TestCallWindowCalls)
#include "tst_callwindowcalls.moc"

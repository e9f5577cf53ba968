// Placing a call: every path of the dial entry point, its modal prompts
// (answered by the modal-box driver), the scripted confirmation dialog and
// caller ID, and the requests the PBX simulator receives.

#include "core/base/globals.h"
#include "core/phone/callnotifier.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/user.h"
#include "core/sip/sipcall.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/core/phone/fakepolycomserver.h"
#include "tests/kit/fakecallmodelwindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"

using callmodel::Channel;
using callmodel::Event;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

// The prompt expected for extension 104, used by busyColleague() and by the voicemail test after
// it.
const QString kBusy104 = QStringLiteral("Łukasz Nowak is currently not available.");
// One single-entry map per number, number first and label second. The list fixes the order, which
// matters because device 21 is expected to call from the second entry.
const QVariantList kTwoMobiles{QVariantMap{{"+385 91 555 0101", "Mobile"}}, QVariantMap{{"+44 7700 900555", "Work"}}};

// The request expected for a desk phone call. The number stands in it twice, both times in its
// final form with speed dial, formatting and caller ID prefix applied.
QVariantMap DeskPhoneCall(const QString &number)
{
    return {{"action", "call"}, {"device", 1}, {"number", number}, {"user_data", QVariantMap{{"number_dialed", number}}}};
}

// A call-back request names the user's own mobile in from_number and has neither device nor
// user_data. The mobile keeps the blanks it was stored with, while the dialled number is
// formatted.
QVariantMap CallbackCall(const QString &from, const QString &number)
{
    return {{"action", "call"}, {"from_number", from}, {"number", number}};
}

} // namespace

// Each test gets a newly logged-in phone, while one PBX simulator serves the whole run. Prompts
// are answered in advance, then PlaceCall() runs, and the test compares what the simulator, the
// softphone, the notifier and the dialogs recorded.
class TestPlaceCall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordingPseudoNumbers();
    void notConfigured_data();
    void notConfigured();
    void dialledForm_data();
    void dialledForm();
    void callerIDHiddenOnLastCall_data();
    void callerIDHiddenOnLastCall();
    void busyColleague_data();
    void busyColleague();
    void voicemailTransferCodeWithoutOneFromThePbx();
    void callbackDeviceSkipsTheRest();
    void oneTimeCallerID();
    void confirmation_data();
    void confirmation();
    void videoSupport_data();
    void videoSupport();
    void videoWithoutVideoSubsystem();
    void deskPhoneDispatch();
    void unknownDevice();
    void refusedSoftphoneDial();
    void refusedDialWhileTheHeldCallEnds();

private:
    /// The "call" requests the simulator received since the mark (waits for `expected` of them).
    QVariantList Calls(int expected);
    // Picks the dial requests out of the softphone's log, leaving aside others such as "Hold" and
    // "Mute".
    QStringList SoftphoneDials() const;

    // Started once and shared by all tests, so its command log keeps growing; m_mark separates the
    // current part from the rest.
    PbxSimulator m_sim;
    // Handed to the rig on construction and not deleted here. The pointer is kept to drive the
    // fake and is nulled once the rig is gone.
    callmodel::FakePolycomServer *m_polycom = nullptr;
    std::unique_ptr<callmodel::Rig> m_rig;
    // The phone is given the address of this object, so init() assigns a fresh value to it and the
    // address stays the same.
    testkit::RecordingCallNotifier m_notifier;
    testkit::FakeCallPrompts m_prompts;
    // Index into the simulator's received commands. Requests before it belong to the login or to
    // earlier steps and are not counted.
    int m_mark = 0;
};

void TestPlaceCall::initTestCase()
{
    // Lets Qt carry this pointer type as a signal argument through queued connections and signal
    // spies.
    qRegisterMetaType<Call *>("Call*");
    // A failure here makes Qt Test skip the tests, since none of them could log in.
    QVERIFY(m_sim.Start());
}

void TestPlaceCall::init()
{
    callmodel::ResetSettings();
    // SDL counts as started (it is not opened for real here).
    Softphone::m_bSDLTried = true;
    // The flags are static, so they are set again for each test; videoWithoutVideoSubsystem()
    // turns this one off.
    Softphone::m_bSDLInitialized = true;
    m_polycom = new callmodel::FakePolycomServer;
    m_rig = std::make_unique<callmodel::Rig>(m_polycom);
    // Login comes before the mark is taken, so that its requests stay out of the counts.
    QVERIFY(m_rig->LogIn(m_sim));
    m_notifier = testkit::RecordingCallNotifier();
    m_prompts = testkit::FakeCallPrompts();
    m_rig->phone->SetNotifier(&m_notifier);
    m_rig->phone->SetCallPrompts(&m_prompts);
    // Many tests pass device -1 and expect a desk phone request, which holds only while the
    // default device is 1.
    QCOMPARE(m_rig->phone->m_defaultDevice, 1);
    // Taken last, when the requests of the login are already in the log.
    m_mark = m_sim.ReceivedCommands().size();
}

void TestPlaceCall::cleanup()
{
    // The rig goes first, while the notifier and prompts its phone points to still exist.
    m_rig.reset();
    m_polycom = nullptr;
    // Statics outlive the rig, so they are put back by hand.
    Softphone::m_bSDLInitialized = false;
    Softphone::m_SDLError.clear();
}

QVariantList TestPlaceCall::Calls(int expected)
{
    // Absence cannot be waited for, so a wrongly sent request gets 150 ms to arrive before the log
    // is read.
    if (expected == 0) {
        QTest::qWait(150);
        return callmodel::Received(m_sim, QStringLiteral("call"), m_mark);
    }
    // The list is returned whatever its length, so callers compare its size before they use its
    // entries.
    return callmodel::WaitForReceived(m_sim, QStringLiteral("call"), m_mark, expected);
}

QStringList TestPlaceCall::SoftphoneDials() const
{
    QStringList dials;
    for (const QString &request : m_rig->softphone->requests) {
        if (request.startsWith(QLatin1String("Call ")))
            dials << request;
    }
    return dials;
}

// ---------------------------------------------------------------------------

void TestPlaceCall::recordingPseudoNumbers()
{
    Phone &phone = *m_rig->phone;
    // No call: nothing happens at all.
    QCOMPARE(phone.PlaceCall(QStringLiteral("pauserec"), -1, false, false, true, false), QStringLiteral("pauserec"));
    QVERIFY(m_notifier.notices.isEmpty());

    // Two recorded calls make the choice visible: both commands below must name u1, the first, and
    // a wrong pick would show as u2.
    QVERIFY(m_rig->Push(m_sim, Event("event_call_started", Channel("u1", "101", "201", 3, {{"callrecord", 1}}))));
    QVERIFY(m_rig->Push(m_sim, Event("event_call_started", Channel("u2", "101", "202", 3, {{"callrecord", 1}}))));
    // Drops whatever the two starting calls reported, so that later notices can come only from
    // PlaceCall().
    m_notifier.notices.clear();
    m_mark = m_sim.ReceivedCommands().size();
    phone.PlaceCall(QStringLiteral("pauserec"), -1, false, false, true, false);
    phone.PlaceCall(QStringLiteral("resumerec1"), 0, false, false, true, false);
    // The resume is sent last, so once it has arrived the pause must be in the log too.
    const QVariantList resumed = callmodel::WaitForReceived(m_sim, "cmd_record_resume", m_mark);
    QCOMPARE(resumed.size(), 1);
    const QVariantList sent = m_sim.ReceivedCommands().mid(m_mark);
    // Taken from the whole log and not just the record commands, so a stray "call" request would
    // make it three.
    QCOMPARE(sent.size(), 2);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(callmodel::Fields(sent.at(0)), (QVariantMap{{"action", "cmd_record_pause"}, {"call_id", "u1"}}));
    QCOMPARE(callmodel::Fields(sent.at(1)), (QVariantMap{{"action", "cmd_record_resume"}, {"call_id", "u1"}}));
    // Neither brings the window forward nor dials.
    QVERIFY(m_notifier.notices.isEmpty());
    QVERIFY(SoftphoneDials().isEmpty());
    // Case counts: this is a number.
    phone.PlaceCall(QStringLiteral("PAUSEREC"), -1, false, false, true, false);
    // The capitalised word is dialled like other text with letters and gives one "call" request.
    QCOMPARE(Calls(1).size(), 1);
}

void TestPlaceCall::notConfigured_data()
{
    // The rows cover no device given, desk phone, softphone and call-back; the missing
    // configuration must stop them all alike.
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("button");
    QTest::newRow("default device, OK") << -1 << "OK";
    QTest::newRow("desk phone, Cancel") << 1 << "Cancel";
    QTest::newRow("softphone, OK") << 0 << "OK";
    QTest::newRow("call-back device, Cancel") << 21 << "Cancel";
}

void TestPlaceCall::notConfigured()
{
    QFETCH(int, device);
    QFETCH(QString, button);

    Phone &phone = *m_rig->phone;
    PhoneUtils::SetPhoneSetting(QStringLiteral("softphone_enabled"), 0);
    PhoneUtils::SetPhoneSetting(QStringLiteral("deskphone_enabled"), 0);
    // Without mobile numbers there are no call-back devices, and with both phones switched off
    // nothing is left to dial with.
    m_rig->server->FindTaveloUser()->SetMobileNumbers({});
    // The changes above count once the device list is rebuilt, which then gives -1 as the default
    // device.
    phone.SetPhoneMode();
    QCOMPARE(phone.m_defaultDevice, -1);

    QSignalSpy configure(&phone, &Phone::phoneConfigurationRequested);
    MessageBoxDriver driver;
    // Has to be arranged before PlaceCall(), because the modal box blocks that call until a button
    // is pressed.
    driver.pressOnce(button);
    // The number returns with its hash, though dialledForm() shows that a hash is normally
    // removed. The configuration is thus checked before the number is touched.
    QCOMPARE(phone.PlaceCall(QStringLiteral("5551234#"), device, true, true, true, true), QStringLiteral("5551234#"));
    QCOMPARE(driver.texts(), QStringList{"Phone is not configured. Press OK to configure it."});
    QCOMPARE(driver.titles(), QStringList{"Vantory"});
    QCOMPARE(configure.count(), button == QLatin1String("OK") ? 1 : 0);
    QVERIFY(Calls(0).isEmpty());
    QVERIFY(SoftphoneDials().isEmpty());
    // The call asked for confirmation, yet no dialog appears: this exit comes before it.
    QVERIFY(m_prompts.asked.isEmpty());
    QVERIFY(m_notifier.notices.isEmpty());
}

void TestPlaceCall::dialledForm_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("speedDials");
    QTest::addColumn<QString>("callerID");
    QTest::addColumn<QString>("dialled");

    const QStringList none;
    // The hash goes first, which leaves "1", and that matches the entry: 1# becomes 1, then
    // 5551234.
    QTest::newRow("hash removed, speed dial used") << "1#" << QStringList{"1&&&5551234"} << "" << "5551234";
    // A replacement made up of blanks counts as none, so 12 itself is dialled.
    QTest::newRow("speed dial to blanks leaves the code") << "12" << QStringList{"12&&&   "} << "" << "12";
    // "1&&&999" is passed over because the code must match as a whole. Of the two entries for 12
    // the first wins, and the blanks around its number are trimmed.
    QTest::newRow("the first entry with the code")
        << "12" << QStringList{"1&&&999", "12&&& 5550100 ", "12&&&5550111"} << "" << "5550100";
    QTest::newRow("formatted") << "+44 (20) 7946-0000" << none << "" << "00442079460000";
    // The form is *65*, caller ID, *, number: 0123 and 5551234 give *65*0123*5551234.
    QTest::newRow("caller ID prefix") << "5551234" << none << "0123" << "*65*0123*5551234";
    QTest::newRow("feature codes get no caller ID") << "*97" << none << "0123" << "*97";
}

void TestPlaceCall::dialledForm()
{
    QFETCH(QString, number);
    QFETCH(QStringList, speedDials);
    QFETCH(QString, callerID);
    QFETCH(QString, dialled);

    // Speed dials belong to the login profile, so they are written there and not to the global
    // settings.
    SetProfileSettingsValue(QStringLiteral("speed_dial_list"), speedDials);
    m_prompts.callerID = callerID;
    // The returned text is the same one the PBX receives, caller ID prefix included.
    QCOMPARE(m_rig->phone->PlaceCall(number, -1, false, false, true, false), dialled);
    const QVariantList calls = Calls(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(callmodel::Fields(calls.first()), DeskPhoneCall(dialled));
    QCOMPARE(m_notifier.notices, QStringList{"show"});
    QVERIFY(!m_rig->phone->m_bCallerIDHiddenOnLastCall);
}

void TestPlaceCall::callerIDHiddenOnLastCall_data()
{
    QTest::addColumn<bool>("block");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("shown") << false << false << false;
    // Hidden for good: the call window reads the block status itself.
    QTest::newRow("hidden for every call") << true << false << false;
    QTest::newRow("hidden for the next call") << false << true << true;
    // Over the four rows the expected flag equals the "next" column; "block" makes no difference.
    QTest::newRow("both") << true << true << true;
}

void TestPlaceCall::callerIDHiddenOnLastCall()
{
    QFETCH(bool, block);
    QFETCH(bool, next);
    QFETCH(bool, hidden);
    Phone &phone = *m_rig->phone;
    phone.m_blockCallerID.block = block;
    phone.m_blockCallerID.next = next;
    // Starts at the opposite of the expected value, so the test fails if PlaceCall() leaves the
    // flag alone.
    phone.m_bCallerIDHiddenOnLastCall = !hidden;
    phone.PlaceCall(QStringLiteral("5551234"), -1, false, false, true, false);
    QCOMPARE(Calls(1).size(), 1);
    QCOMPARE(phone.m_bCallerIDHiddenOnLastCall, hidden);
}

void TestPlaceCall::busyColleague_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("chatDND");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("prompt"); // "" = no prompt
    QTest::addColumn<QString>("dialled"); // "" = nothing dialled
    QTest::addColumn<bool>("marked");

    const QString dnd = QStringLiteral("Bob Example's status is set to 'Do not Disturb'. You can still call this "
                                       "person, but your call will be sent to voicemail.");
    // Nothing is dialled; the colleague is marked for a call-back instead. In the other rows no
    // mark may appear.
    QTest::newRow("busy: call on available") << "104" << false << "Call on available" << kBusy104 << "" << true;
    QTest::newRow("busy: call now anyway") << "104" << false << "Call now anyway" << kBusy104 << "104" << false;
    // The transfer code *125 is put in front of the extension: *125 and 104 give *125104.
    QTest::newRow("busy: call voicemail") << "104" << false << "Call Voicemail" << kBusy104 << "*125104" << false;
    QTest::newRow("busy: cancel") << "104" << false << "Cancel" << kBusy104 << "" << false;
    QTest::newRow("ringing counts as not available") << "105" << false << "Call now anyway"
                                                     << "José Álvarez is currently not available." << "105" << false;
    // Extension 102 is idle on the phone, as the last row shows; the chat status alone brings up
    // this other prompt.
    QTest::newRow("do not disturb") << "102" << true << "Call now anyway" << dnd << "102" << false;
    // Being offline does not count as not available, so the call goes out without a question.
    QTest::newRow("offline colleague: no prompt") << "103" << false << "" << "" << "103" << false;
    QTest::newRow("idle colleague: no prompt") << "102" << false << "" << "" << "102" << false;
}

void TestPlaceCall::busyColleague()
{
    QFETCH(QString, extension);
    QFETCH(bool, chatDND);
    QFETCH(QString, button);
    QFETCH(QString, prompt);
    QFETCH(QString, dialled);
    QFETCH(bool, marked);

    User *user = m_rig->server->FindUser(extension);
    QVERIFY(user);
    if (chatDND)
        user->SetJabberPresence(3, QStringLiteral("DND"), QStringLiteral("Tavelo"));
    MessageBoxDriver driver;
    if (!button.isEmpty())
        driver.pressOnce(button);

    m_rig->phone->PlaceCall(extension, -1, false, false, true, false);

    QCOMPARE(driver.texts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
    // One box was shown and its title is empty, hence a list with one empty string and not an
    // empty list.
    if (!prompt.isEmpty())
        QCOMPARE(driver.titles(), QStringList{QString()});
    // Passing 0 selects the fixed wait in Calls(), as no request is due.
    const QVariantList calls = Calls(dialled.isEmpty() ? 0 : 1);
    QCOMPARE(calls.size(), dialled.isEmpty() ? 0 : 1);
    if (!dialled.isEmpty())
        QCOMPARE(callmodel::Fields(calls.first()), DeskPhoneCall(dialled));
    // The mark is kept in two places, on the user and in a static list of extensions, and both
    // have to agree.
    QCOMPARE(user->GetCallBack() == User::CallbackWhenAvailable, marked);
    QCOMPARE(User::m_CallbackUsers.contains(extension), marked);
    // The list is static and would carry extension 104 into the following rows.
    User::m_CallbackUsers.clear();
}

void TestPlaceCall::voicemailTransferCodeWithoutOneFromThePbx()
{
    // A PBX whose configuration names no voicemail-transfer code: the busy
    // colleague's "Call Voicemail" dials the standard code.
    m_rig.reset();
    // The reply names just the international prefix. It has to be in place before the new rig logs
    // in, because the configuration comes with the login.
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                   {{QStringLiteral("fields"),
                     QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("international")},
                                              {QStringLiteral("value"), QStringLiteral("00")}}}}});
    // The earlier fake was given to the rig that has just been destroyed, so the new rig gets one
    // of its own.
    m_polycom = new callmodel::FakePolycomServer;
    m_rig = std::make_unique<callmodel::Rig>(m_polycom);
    // Kept in a variable and checked two lines further down. A failing QVERIFY returns at once,
    // and the shared simulator would then keep the reduced configuration for later tests.
    const bool loggedIn = m_rig->LogIn(m_sim);
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"), {});
    QVERIFY(loggedIn);
    // This is a new phone, so the prompts that init() connected to the old one have to be set
    // again.
    m_rig->phone->SetCallPrompts(&m_prompts);
    // The second login added requests of its own, so the mark moves past them.
    m_mark = m_sim.ReceivedCommands().size();
    MessageBoxDriver driver;
    driver.pressOnce(QStringLiteral("Call Voicemail"));
    m_rig->phone->PlaceCall(QStringLiteral("104"), -1, false, false, true, false);
    QCOMPARE(driver.texts(), QStringList{kBusy104});
    const QVariantList calls = Calls(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(callmodel::Fields(calls.first()), DeskPhoneCall(QStringLiteral("*125104")));
}

void TestPlaceCall::callbackDeviceSkipsTheRest()
{
    Phone &phone = *m_rig->phone;
    m_rig->server->FindTaveloUser()->SetMobileNumbers(kTwoMobiles);
    // Turns the two numbers into devices 20 and 21.
    phone.SetPhoneMode();
    // From here on, conditions are set up that would change or interrupt another call: a caller
    // ID, an account without video, and below a call with confirmation and video requested. None
    // may take effect.
    m_prompts.callerID = QStringLiteral("0123");
    m_rig->server->FindTaveloUser()->videoSupport = QStringLiteral("no");
    MessageBoxDriver driver;
    // No box is expected. Should one open, this closes it, so the test fails on the recorded text
    // instead of hanging.
    driver.pressAlways(QStringLiteral("Cancel"));

    // The number is still formatted, but gets no *65* prefix.
    QCOMPARE(phone.PlaceCall(QStringLiteral("555-1234"), 21, true, true, true, false), QStringLiteral("5551234"));
    const QVariantList calls = Calls(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(callmodel::Fields(calls.first()), CallbackCall("+44 7700 900555", "5551234"));
    QVERIFY(driver.texts().isEmpty());
    QVERIFY(m_prompts.asked.isEmpty());
}

void TestPlaceCall::oneTimeCallerID()
{
    Phone &phone = *m_rig->phone;
    QSignalSpy reset(&phone, &Phone::callerIDResetRequested);
    m_prompts.callerID = QStringLiteral("0123");
    SetSettingsValue(QStringLiteral("onetime_callerid"), 1);
    // The phone takes the caller ID from the prompts object; these two settings are stored to show
    // that they are reset after the call.
    SetSettingsValue(QStringLiteral("outbound_callerid"), QStringLiteral("0123"));

    QCOMPARE(phone.PlaceCall(QStringLiteral("5551234"), -1, false, false, true, false),
             QStringLiteral("*65*0123*5551234"));
    // The request to reset goes out once, after a call that used the one-time caller ID.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(GetSettingsValue(QStringLiteral("onetime_callerid")).toInt(), 0);
    QCOMPARE(GetSettingsValue(QStringLiteral("outbound_callerid")).toString(), QString());

    // The phone window is back at the default caller ID: the next call carries none.
    m_prompts.callerID.clear();
    // The fake does not react to the reset signal, so the test empties its caller ID itself, as
    // the phone window would.
    QCOMPARE(phone.PlaceCall(QStringLiteral("5551234"), -1, false, false, true, false), QStringLiteral("5551234"));
    QCOMPARE(reset.count(), 1);
    // Counted from the mark in init(), so this covers both calls made so far.
    QCOMPARE(Calls(2).size(), 2);

    // A caller ID chosen for good stays.
    m_prompts.callerID = QStringLiteral("0456");
    phone.PlaceCall(QStringLiteral("5551234"), -1, false, false, true, false);
    // onetime_callerid is 0 by now, so the new caller ID is used without another reset.
    QCOMPARE(reset.count(), 1);
}

void TestPlaceCall::confirmation_data()
{
    QTest::addColumn<bool>("fromBrowser");
    QTest::addColumn<int>("browserSetting"); // "confirm_number_from_browser", -1 = not stored
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("edited"); // the dialog's number, "" = as shown, "<empty>" = emptied
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("dialogCallerID");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QVariantMap>("request"); // empty = nothing to the PBX
    QTest::addColumn<QString>("softphone");   // "" = no softphone dial

    const QVariantMap none;
    // With no dialog, its prepared answers (not accepted, device 0) must have no influence: the
    // call goes to the default desk phone with the window's 0777.
    QTest::newRow("browser, confirmation off: the phone window's caller ID")
        << true << 0 << false << "" << 0 << "" << false << "*65*0777*5551234" << DeskPhoneCall("*65*0777*5551234")
        << "";
    // The dialog's empty caller ID replaces the window's 0777, so the number goes out without a
    // prefix.
    QTest::newRow("browser, confirmation on by default") << true << -1 << true << "5559999" << 1 << "" << true
                                                         << "5559999" << DeskPhoneCall("5559999") << "";
    QTest::newRow("cancelled: the number as edited, nothing dialled")
        << true << 1 << false << "5558888" << 1 << "" << true << "5558888" << none << "";
    // The browser setting is 0 here too, yet the dialog appears: it can switch off the question
    // for browser calls, not for others. Accepting an emptied number ends the call with an empty
    // result.
    QTest::newRow("accepted without number") << false << 0 << true << "<empty>" << 1 << "" << true << "" << none << "";
    // The dialog's caller ID 0456 is dropped, because call-back requests carry none.
    QTest::newRow("the dialog chose a call-back device")
        << false << 0 << true << "5557777" << 20 << "0456" << true << "5557777"
        << CallbackCall("+385 91 555 0101", "5557777") << "";
    // The empty "edited" cell keeps the number shown, and 0456 from the dialog takes the place of
    // 0777.
    QTest::newRow("the dialog chose the softphone and a caller ID")
        << true << 1 << true << "" << 0 << "0456" << true << "*65*0456*5551234" << none
        << "Call 101 *65*0456*5551234 holdOthers";
}

void TestPlaceCall::confirmation()
{
    QFETCH(bool, fromBrowser);
    QFETCH(int, browserSetting);
    QFETCH(bool, accepted);
    QFETCH(QString, edited);
    QFETCH(int, device);
    QFETCH(QString, dialogCallerID);
    QFETCH(bool, asked);
    QFETCH(QString, result);
    QFETCH(QVariantMap, request);
    QFETCH(QString, softphone);

    // For -1 nothing is written, so the built-in default applies.
    if (browserSetting >= 0)
        SetSettingsValue(QStringLiteral("confirm_number_from_browser"), browserSetting);
    // Differs from the dialog's 0456, so the dialled prefix tells which of the two was used.
    m_prompts.callerID = QStringLiteral("0777");
    m_prompts.confirmation.accepted = accepted;
    // An empty cell already means "leave the number as shown", so an emptied field needs a marker
    // of its own.
    if (edited == QLatin1String("<empty>"))
        m_prompts.confirmation.number = QStringLiteral("");
    else if (!edited.isEmpty())
        m_prompts.confirmation.number = edited;
    m_prompts.confirmation.device = device;
    m_prompts.confirmation.callerID = dialogCallerID;

    const QString returned = m_rig->phone->PlaceCall(QStringLiteral("555-1234"), -1, true, false, true, fromBrowser);
    // The dialog is shown 5551234 for the input 555-1234, so formatting comes before the question.
    QCOMPARE(m_prompts.asked, asked ? QStringList{"5551234"} : QStringList());
    QCOMPARE(returned, result);
    const QVariantList calls = Calls(request.isEmpty() ? 0 : 1);
    QCOMPARE(calls.size(), request.isEmpty() ? 0 : 1);
    if (!request.isEmpty())
        QCOMPARE(callmodel::Fields(calls.first()), request);
    QCOMPARE(SoftphoneDials(), softphone.isEmpty() ? QStringList() : QStringList{softphone});
}

void TestPlaceCall::videoSupport_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("remote"); // the directory user's support text
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("dial"); // the softphone dial, "" = none

    QTest::newRow("both support video, any case") << "Yes" << "105" << "YES" << "" << "" << "Call 101 105 holdOthers video";
    // No user has this number, so there is no remote support to look up and the own account alone
    // decides.
    QTest::newRow("a number outside the directory") << "yes" << "5551234" << "" << "" << ""
                                                    << "Call 101 5551234 holdOthers video";
    // "1" does not count as yes. The audio choice still dials, but without "video" at the end of
    // the request.
    QTest::newRow("own account without video: audio call")
        << "1" << "105" << "yes" << "Audio Call" << "It seems that your account does not support video calls."
        << "Call 101 105 holdOthers";
    QTest::newRow("remote without video: video anyway")
        << "yes" << "105" << "no" << "Place Video Call anyway" << "It seems that remote party does not support video calls."
        << "Call 101 105 holdOthers video";
    // An empty support text counts as no. When both sides lack video, a single prompt names both
    // instead of two in a row.
    QTest::newRow("neither: cancelled") << "" << "105" << "no" << "Cancel"
                                        << "It seems that your account and the remote party do not support video calls."
                                        << "";
}

void TestPlaceCall::videoSupport()
{
    QFETCH(QString, own);
    QFETCH(QString, number);
    QFETCH(QString, remote);
    QFETCH(QString, button);
    QFETCH(QString, prompt);
    QFETCH(QString, dial);

    m_rig->server->FindTaveloUser()->videoSupport = own;
    // Finds no user for 5551234, in which case there is nothing to prepare.
    if (User *user = m_rig->server->FindUser(number)) {
        user->videoSupport = remote;
        // Extension 105 is ringing by default, as busyColleague() shows, and would bring up the
        // "not available" prompt; 0 makes it idle.
        user->SetHint(0);
    }
    MessageBoxDriver driver;
    if (!button.isEmpty())
        driver.pressOnce(button);
    m_rig->phone->PlaceCall(number, 0, false, true, true, false);
    QCOMPARE(driver.texts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
    QCOMPARE(SoftphoneDials(), dial.isEmpty() ? QStringList() : QStringList{dial});
}

void TestPlaceCall::videoWithoutVideoSubsystem()
{
    // m_bSDLTried stays true from init(), so SDL counts as tried and failed, and the stored error
    // is what the message reports.
    Softphone::m_bSDLInitialized = false;
    Softphone::m_SDLError = QStringLiteral("No available video device");
    MessageBoxDriver driver;
    driver.pressOnce(QStringLiteral("OK"));
    m_rig->phone->PlaceCall(QStringLiteral("5551234"), 0, false, true, true, false);
    QCOMPARE(driver.texts(), QStringList{"Video calls can't be made. SDL error: No available video device"});
    QCOMPARE(driver.titles(), QStringList{"Vantory"});
    // The call is dropped altogether; it does not fall back to audio.
    QVERIFY(SoftphoneDials().isEmpty());
}

void TestPlaceCall::deskPhoneDispatch()
{
    Phone &phone = *m_rig->phone;
    // An offline desk phone is warned about and dialled anyway.
    m_rig->server->FindTaveloUser()->SetHint(4);
    MessageBoxDriver driver;
    driver.pressOnce(QStringLiteral("OK"));
    phone.PlaceCall(QStringLiteral("5551234"), 1, false, false, true, false);
    QCOMPARE(driver.texts(), QStringList{"It seems that your phone is not registered. Call may fail."});
    // value(0) gives an invalid variant for an empty list, so a missing request fails the
    // comparison instead of stopping the program.
    QCOMPARE(callmodel::Fields(Calls(1).value(0)), DeskPhoneCall("5551234"));

    // A Polycom phone: refused while not connected, dialled on the phone once it is.
    m_rig->server->FindTaveloUser()->SetHint(0);
    // The hint is back at 0 before this, so the warning about an unregistered phone does not mix
    // with the Polycom one.
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), QStringLiteral("127.0.0.9"));
    // The new settings take effect here, and the default device then dials through the Polycom
    // phone.
    phone.SetPhoneMode();
    QVERIFY(phone.m_bPolycomMode);
    m_mark = m_sim.ReceivedCommands().size();
    QSignalSpy onPolycom(&phone, &Phone::Polycom_Call);
    // Forgets the first warning, so the next comparison sees just the new box.
    driver.clear();
    driver.pressOnce(QStringLiteral("OK"));
    phone.PlaceCall(QStringLiteral("5551234"), -1, false, false, true, false);
    QCOMPARE(driver.texts(), QStringList{"Application could not authorize on Polycom device."});
    QCOMPARE(onPolycom.count(), 0);
    // Puts the fake straight into the connected state, after which the same call goes through
    // without a prompt.
    m_polycom->SetState(PolycomServer::Connected);
    phone.PlaceCall(QStringLiteral("5551234"), -1, false, false, true, false);
    QCOMPARE(onPolycom.count(), 1);
    QCOMPARE(onPolycom.first().first().toString(), QStringLiteral("5551234"));
    // The mark was set before both attempts, so neither the refused nor the successful one may
    // have reached the PBX; the phone dials by itself.
    QVERIFY(Calls(0).isEmpty());
    // Polled, because the request may reach the fake only after further events have been
    // processed.
    QTRY_VERIFY(m_polycom->Requests().contains(QStringLiteral("Call 5551234")));
}

void TestPlaceCall::unknownDevice()
{
    MessageBoxDriver driver;
    driver.pressOnce(QStringLiteral("OK"));
    // 5 is none of the devices used here (0, 1, 20 and 21). The number is still returned, but
    // nothing is dialled.
    QCOMPARE(m_rig->phone->PlaceCall(QStringLiteral("5551234"), 5, false, false, true, false),
             QStringLiteral("5551234"));
    QCOMPARE(driver.texts(), QStringList{"Unknown device."});
    QVERIFY(Calls(0).isEmpty());
    QVERIFY(SoftphoneDials().isEmpty());
}

void TestPlaceCall::refusedSoftphoneDial()
{
    Phone &phone = *m_rig->phone;
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    // One conversation going on (muted), one call already held.
    softphone.AddLeg(7, false, 5, QString(), QStringLiteral("201"));
    softphone.AddLeg(8, false, 5, QString(), QStringLiteral("202"));
    // Leg 8 is on hold before the dial and leg 7 is active; that difference decides which one
    // comes back later.
    softphone.FindCall(8)->SetMediaState(2);
    softphone.FindCall(7)->SetMediaState(1);
    softphone.Mute(true, false);
    softphone.refuseCalls = true;
    // The setup, the muting for one, was logged as well; clearing the log makes the dial its first
    // entry.
    softphone.requests.clear();
    QSignalSpy failed(&phone, &Phone::placeCallFailed);

    const QString returned = phone.PlaceCall(QStringLiteral("555 1234"), 0, false, false, true, false);
    QCOMPARE(returned, QStringLiteral("5551234"));
    // The dial put both on hold; its failure gives the conversation back, muted as it was.
    QCOMPARE(softphone.requests, (QStringList{"Call 101 5551234 holdOthers", "Hold 7 on", "Hold 8 on", "Hold 7 off",
                                              "Mute on"}));
    // "Hold on" went to both legs but "Hold off" to 7 alone, so what was held before the dial is
    // remembered. Without that, leg 8 would be resumed along with it.
    QVERIFY(!softphone.FindCall(7)->IsOnHold());
    QVERIFY(softphone.FindCall(8)->IsOnHold());
    QVERIFY(softphone.IsMuted());
    // The personal dialer hears of it on the next turn of the event loop, with the returned text.
    QCOMPARE(failed.count(), 0);
    // Zero just before and one after the event loop has run: the signal is queued, so the caller
    // already has PlaceCall()'s result when it arrives.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), returned);

    // A dial that succeeds leaves the other calls held.
    softphone.refuseCalls = false;
    softphone.requests.clear();
    phone.PlaceCall(QStringLiteral("5550000"), 0, false, false, true, false);
    QCOMPARE(softphone.requests, (QStringList{"Call 101 5550000 holdOthers", "Hold 7 on", "Hold 8 on"}));
    // Gives a wrongly queued failure signal time to arrive before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(failed.count(), 1);
}

// The call put on hold for the dial disappears before the dial fails, so the phone must not try to
// resume it.
void TestPlaceCall::refusedDialWhileTheHeldCallEnds()
{
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    softphone.AddLeg(7, false, 5, QString(), QStringLiteral("201"));
    softphone.FindCall(7)->SetMediaState(1);
    softphone.refuseCalls = true;
    // While the softphone's message is open, the far end hangs up.
    softphone.whileRefusing = [&softphone] { softphone.RemoveLeg(7); };
    // Only what the dial itself causes should be in the log.
    softphone.requests.clear();
    m_rig->phone->PlaceCall(QStringLiteral("5551234"), 0, false, false, true, false);
    // There is no "Hold 7 off" at the end, in contrast to refusedSoftphoneDial(): leg 7 is gone
    // when the refusal returns.
    QCOMPARE(softphone.requests, (QStringList{"Call 101 5551234 holdOthers", "Hold 7 on"}));
    // The refused dial leaves no entry behind, and neither does the call that ended meanwhile.
    QVERIFY(m_rig->phone->callList().isEmpty());
}

TAVELO_TEST_MAIN(TestPlaceCall)
#include "tst_placecall.moc"

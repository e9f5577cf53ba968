// The phone's devices and default device, its registration status, the
// registry of calls, conference start and caller-ID blocking, and the
// desk-phone legs, with the session logged in to the PBX simulator.

#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/user.h"
#include "core/sip/sipcall.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/core/phone/fakepolycomserver.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QPointer>

using callmodel::DeskLeg;
using callmodel::Channel;
using callmodel::Event;
using testkit::PbxSimulator;

namespace {

// One entry of the user's mobile list: the number is the key and the label its value, so an entry
// without a number is an empty map or one with a blank key.
QVariantMap Mobile(const QString &number, const QString &label)
{
    return QVariantMap{{number, label}};
}

// QMap iterates in ascending key order, so the expected lists in the rows are sorted by device id,
// for example "0=Softphone" before "20=...".
QStringList DeviceList(const QMap<int, QString> &devices)
{
    QStringList list;
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        list << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return list;
}

QString Setting(const char *key)
{
    return PhoneUtils::GetPhoneSetting(QLatin1String(key), QStringLiteral("<none>")).toString();
}

} // namespace

// The simulator is started once and shared by all tests, while settings, desk-phone fake and rig
// are made anew for each test function and each data row. A test therefore sees no calls or
// settings of the one before, but the simulator keeps running between them.
class TestPhone final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void devicesAndDefault_data();
    void devicesAndDefault();
    void polycomModeStartsAndConnects();
    void registrationStatus_data();
    void registrationStatus();
    void statusBeforeLogin();
    void legsInEitherOrderMakeOneCall_data();
    void legsInEitherOrderMakeOneCall();
    void registryLookupsAndEnd();
    void muteUpdatesEveryCall();
    void startConference_data();
    void startConference();
    void callerIDBlocking();
    void polycomLegs();
    void polycomLegBeforeItsCallIsAdoptedAtTheNextChange();
    void stuckPolycomThreadStopsWithinTheWait();

private:
    PbxSimulator m_sim;
    // Handed to the rig and never deleted here; valid only as long as the rig of the current test.
    callmodel::FakePolycomServer *m_polycom = nullptr;
    std::unique_ptr<callmodel::Rig> m_rig;
};

void TestPhone::initTestCase()
{
    // Done before the first signal spy exists, since a spy stores signal arguments by their meta
    // type.
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

// Qt Test runs this before each data row too. If the log-in check fails, the test function is
// skipped. Settings are reset first, so the phone is built and logged in on clean ones.
void TestPhone::init()
{
    callmodel::ResetSettings();
    m_polycom = new callmodel::FakePolycomServer;
    m_rig = std::make_unique<callmodel::Rig>(m_polycom);
    QVERIFY(m_rig->LogIn(m_sim));
}

// Also runs after a failed check, which only returns from the test function. The rig goes first,
// then the pointer that was valid through it.
void TestPhone::cleanup()
{
    m_rig.reset();
    m_polycom = nullptr;
}

// ---------------------------------------------------------------------------
// Devices

void TestPhone::devicesAndDefault_data()
{
    QTest::addColumn<int>("softphone");
    QTest::addColumn<int>("deskphone");
    QTest::addColumn<QString>("polycomIp"); // with "polycom_enabled" 1; empty = not enabled
    // An invalid QVariant means that the key is absent, which is not the same as a stored 0.
    QTest::addColumn<QVariant>("storedDefault");
    QTest::addColumn<QString>("storedCallback");
    QTest::addColumn<QVariantList>("mobiles");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<int>("defaultDevice");
    QTest::addColumn<QString>("writtenDefault");
    QTest::addColumn<QString>("writtenCallback");
    QTest::addColumn<QString>("summary");

    // Mobile numbers get ids from 20 upwards in list order, so these two become 20 and 21, clear
    // of the phones' ids 0 and 1.
    const QVariantList two{Mobile("+385 91 555 0101", "Mobile"), Mobile("+44 7700 900555", "Work")};
    QTest::newRow("softphone, desk phone, two mobiles, nothing stored")
        << 1 << 1 << "" << QVariant() << "" << two
        << QStringList{"0=Softphone", "1=Deskphone (default)", "20=+385 91 555 0101 (Mobile)",
                       "21=+44 7700 900555 (Work)"}
        << 1 << "1" << "" << "Softphone, Deskphone (default), Callback";
    // The stored 1 names a device that is off, so 0 is chosen and also written back. That is why
    // the next row starts from 0: switching the desk phone on again does not bring the old choice
    // back.
    QTest::newRow("stored desk phone switched off: the softphone sticks")
        << 1 << 0 << "" << QVariant(1) << "" << QVariantList{} << QStringList{"0=Softphone (default)"} << 0 << "0"
        << "" << "Softphone (default)";
    QTest::newRow("stored softphone kept when the desk phone is on again")
        << 1 << 1 << "" << QVariant(0) << "" << QVariantList{}
        << QStringList{"0=Softphone (default)", "1=Deskphone"} << 0 << "0" << "" << "Softphone (default), Deskphone";
    // Two settings take part in the choice. The call-back number selects device 21, while the
    // stored device stays at 0 and is not overwritten.
    QTest::newRow("call-back number wins over the stored device")
        << 1 << 1 << "" << QVariant(0) << "+44 7700 900555" << two
        << QStringList{"0=Softphone", "1=Deskphone", "20=+385 91 555 0101 (Mobile)",
                       "21=+44 7700 900555 (Work) (default)"}
        << 21 << "0" << "+44 7700 900555" << "Softphone, Deskphone, Callback (default)";
    // The stored number matches neither mobile, so it is cleared and the choice falls back to the
    // desk phone, as if nothing had been stored.
    QTest::newRow("call-back number gone: fallback, number cleared")
        << 1 << 1 << "" << QVariant() << "+1 555 0000" << two
        << QStringList{"0=Softphone", "1=Deskphone (default)", "20=+385 91 555 0101 (Mobile)",
                       "21=+44 7700 900555 (Work)"}
        << 1 << "1" << "" << "Softphone, Deskphone (default), Callback";
    // The blank key and the empty map are passed over without using up an id, so the third entry
    // gets 20 and not 22. Its number is trimmed. As the sole device it becomes the default through
    // the call-back setting, and the device setting stays unwritten.
    QTest::newRow("an entry without number uses no id")
        << 0 << 0 << "" << QVariant() << ""
        << QVariantList{Mobile("  ", "Home"), QVariantMap(), Mobile(" +1 555 0100 ", "Mobile")}
        << QStringList{"20=+1 555 0100 (Mobile) (default)"} << 20 << "<none>" << "+1 555 0100" << "Callback (default)";
    // The same number twice still gives two devices with their own ids; the list is not reduced to
    // distinct numbers.
    QTest::newRow("a repeated number keeps the later id")
        << 0 << 1 << "" << QVariant() << "" << QVariantList{Mobile("5550100", "A"), Mobile("5550100", "B")}
        << QStringList{"1=Deskphone (default)", "20=5550100 (A)", "21=5550100 (B)"} << 1 << "1" << ""
        << "Deskphone (default), Callback";
    // Three spaces are not an empty string, so the test does switch the Polycom setting on for
    // this row; the phone must still treat the address as missing and stay out of Polycom mode.
    QTest::newRow("Polycom enabled without address") << 1 << 1 << "   " << QVariant() << "" << QVariantList{}
                                                     << QStringList{"0=Softphone", "1=Deskphone (default)"} << 1
                                                     << "1" << "" << "Softphone, Deskphone (default)";
    // With no device left the default is -1 and the call-back number is cleared, but the stored
    // device 1 is kept.
    QTest::newRow("nothing at all") << 0 << 0 << "" << QVariant(1) << "+1 555" << QVariantList{} << QStringList{}
                                    << -1 << "1" << "" << "";
}

// Stores the row's settings, lets SetPhoneMode work out devices and default from them, then checks
// three results: what the phone holds, what it wrote back to the settings, and the summary kept
// for the last session.
void TestPhone::devicesAndDefault()
{
    QFETCH(int, softphone);
    QFETCH(int, deskphone);
    QFETCH(QString, polycomIp);
    QFETCH(QVariant, storedDefault);
    QFETCH(QString, storedCallback);
    QFETCH(QVariantList, mobiles);
    QFETCH(QStringList, devices);
    QFETCH(int, defaultDevice);
    QFETCH(QString, writtenDefault);
    QFETCH(QString, writtenCallback);
    QFETCH(QString, summary);

    Phone &phone = *m_rig->phone;
    PhoneUtils::SetPhoneSetting(QStringLiteral("softphone_enabled"), softphone);
    PhoneUtils::SetPhoneSetting(QStringLiteral("deskphone_enabled"), deskphone);
    if (!polycomIp.isEmpty()) {
        PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
        PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), polycomIp);
    }
    // Drops whatever init() may have left under this key, so that rows without a stored default
    // really start without one.
    RemoveSettingsKey(QStringLiteral("phone_default_account"));
    if (storedDefault.isValid())
        PhoneUtils::SetPhoneSetting(QStringLiteral("phone_default_account"), storedDefault);
    PhoneUtils::SetPhoneSetting(QStringLiteral("phone_callback_number"), storedCallback);
    // The numbers come from the logged-in user's directory entry, not from the settings, so this
    // needs the log-in done in init().
    m_rig->server->FindTaveloUser()->SetMobileNumbers(mobiles);

    // Created after the preparation, so the single signal expected below belongs to the
    // SetPhoneMode call alone.
    QSignalSpy shown(&phone, &Phone::phoneDevicesChanged);
    phone.SetPhoneMode();

    QCOMPARE(DeviceList(phone.getDevices(false)), devices);
    QCOMPARE(phone.m_defaultDevice, defaultDevice);
    QCOMPARE(Setting("phone_default_account"), writtenDefault);
    QCOMPARE(Setting("phone_callback_number"), writtenCallback);
    QCOMPARE(GetSettingsValue(QStringLiteral("last_session_phone_devices")).toString(), summary);
    QCOMPARE(shown.count(), 1);
    // No row has a usable Polycom address: it is either empty or blank. The thread must therefore
    // never be started here.
    QVERIFY(!phone.m_bPolycomMode);
    QVERIFY(!m_polycom->isRunning());
    // The phones alone are ids below 20.
    for (int id : phone.getDevices(true).keys())
        QVERIFY(id < 20);
    if (defaultDevice == -1) {
        QCOMPARE(phone.m_registrationStatus, QStringLiteral("Phone not configured."));
        QVERIFY(!phone.m_bRegistered);
    }
}

// Follows the desk-phone thread through its life: started by the first SetPhoneMode, left alone by
// the second because it is connected, and stopped by the third once the setting is off.
void TestPhone::polycomModeStartsAndConnects()
{
    Phone &phone = *m_rig->phone;
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
    // The blanks around the address are deliberate. They show up as double spaces in the expected
    // request, so the address is passed on untrimmed, although an all-blank one counts as missing.
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), QStringLiteral(" 127.0.0.9 "));
    phone.SetPhoneMode();
    QVERIFY(phone.m_bPolycomMode);
    // In Polycom mode device 1 changes its name, but not its id. The session summary checked
    // further down still calls it Deskphone.
    QCOMPARE(phone.m_devices.value(1), QStringLiteral("Polycom (default)"));
    QVERIFY(m_polycom->isRunning());
    // The address as stored, the tenant code and extension, the SIP secret.
    QTRY_COMPARE(m_polycom->Requests(), QStringList{"Connect  127.0.0.9  101 sip-101"});
    QCOMPARE(GetSettingsValue(QStringLiteral("last_session_phone_devices")).toString(),
             QStringLiteral("Softphone, Deskphone (default), Callback"));

    // Connected already: no second connect; switched off: the thread stops.
    m_polycom->SetState(PolycomServer::Connected);
    phone.SetPhoneMode();
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 0);
    phone.SetPhoneMode();
    QVERIFY(!phone.m_bPolycomMode);
    QVERIFY(!m_polycom->isRunning());
    // Still the one request from the first start: neither the repeated SetPhoneMode nor the stop
    // added another.
    QCOMPARE(m_polycom->Requests().size(), 1);
}

// ---------------------------------------------------------------------------
// Registration status

void TestPhone::registrationStatus_data()
{
    // The user's hint decides the extension line: 0 reads as online, 4 and -1 as offline.
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("softphoneUp");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("tls");
    // The three states used in the rows give these texts: 0 connected, 1 not authorized, 2
    // authorization in progress.
    QTest::addColumn<int>("polycomState"); // -1: no Polycom mode
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");

    const QString phones = QStringLiteral("Phones: +385 91 555 0101");
    QTest::newRow("everything online")
        << 0 << true << true << true << 0 << ""
        << "Extension 101: online\nSoftphone: online (encrypted connection)\nPolycom: connected (model: VVX 411)\n" +
               phones
        << true;
    // One line that is not online is enough to make the whole result false; the other lines keep
    // their own text.
    QTest::newRow("extension offline")
        << 4 << true << true << true << 0 << ""
        << "Extension 101: offline\nSoftphone: online (encrypted connection)\nPolycom: connected (model: VVX 411)\n" +
               phones
        << false;
    // Without Polycom mode the text has no Polycom line at all, and its absence does not count
    // against the result.
    QTest::newRow("softphone without TLS") << 0 << true << true << false << -1 << ""
                                           << "Extension 101: online\nSoftphone: online\n" + phones << true;
    // The extension can be online while the softphone is not, for instance through another device,
    // so the two are reported separately. The text in brackets comes from the softphone, not from
    // the row.
    QTest::newRow("softphone not registered")
        << 0 << true << false << false << -1 << ""
        << "Extension 101: online\nSoftphone: offline (Request Timeout)\n" + phones << false;
    // A softphone that never started is reported as such, without the bracketed reason that one
    // merely not registered gets.
    QTest::newRow("softphone failed to start") << -1 << false << false << false << -1 << ""
                                               << "Extension 101: offline\nSoftphone: initialization failed\n" + phones
                                               << false;
    QTest::newRow("Polycom connecting") << 0 << true << true << false << 2 << ""
                                        << "Extension 101: online\nSoftphone: online\nPolycom: authorization in "
                                           "progress\n" +
                                               phones
                                        << false;
    QTest::newRow("Polycom refused with reason")
        << 0 << true << true << false << 1 << "401"
        << "Extension 101: online\nSoftphone: online\nPolycom: not authorized (401)\n" + phones << false;
    QTest::newRow("Polycom refused without reason")
        << 0 << true << true << false << 1 << ""
        << "Extension 101: online\nSoftphone: online\nPolycom: not authorized\n" + phones << false;
}

// Brings the phone into the row's mode, sets the states of the fakes, and then makes the phone
// rebuild its status text by calling the slots that the desk phone's connection reports to.
void TestPhone::registrationStatus()
{
    QFETCH(int, hint);
    QFETCH(bool, softphoneUp);
    QFETCH(bool, registered);
    QFETCH(bool, tls);
    QFETCH(int, polycomState);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QFETCH(bool, ok);

    Phone &phone = *m_rig->phone;
    testkit::FakeSoftphone &softphone = *m_rig->softphone;
    if (polycomState >= 0) {
        PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
        PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), QStringLiteral("127.0.0.9"));
    }
    phone.SetPhoneMode();
    m_rig->server->FindTaveloUser()->SetHint(hint);
    softphone.initialized = softphoneUp;
    softphone.registered = registered;
    softphone.m_bUseTLS = tls;
    // Set after SetPhoneMode, so the phone has not seen these values yet; the calls below make it
    // read them.
    m_polycom->SetState(polycomState);

    QSignalSpy shown(&phone, &Phone::registrationStatusChanged);
    // Supplies the model name and makes the phone rebuild the text. It also serves the rows
    // without Polycom mode, where it is just the trigger.
    phone.polycomAuthenticated(QStringLiteral("VVX 411"));
    if (!reason.isEmpty())
        phone.polycomConnectionFailed(reason);
    QCOMPARE(phone.m_registrationStatus, text);
    QCOMPARE(phone.m_bRegistered, ok);
    // One signal for the authenticated report, and a second one when a failure reason was reported
    // after it.
    QCOMPARE(shown.count(), reason.isEmpty() ? 1 : 2);
}

// Uses a rig that never logs in, so no user is known: the extension's number is empty, its state
// is unknown, and the text has no line with phone numbers.
void TestPhone::statusBeforeLogin()
{
    // Replaces the rig that init() logged in. m_polycom went with the old one and is not touched
    // in this test.
    m_rig.reset();
    m_rig = std::make_unique<callmodel::Rig>();
    Phone &phone = *m_rig->phone;
    m_rig->softphone->startFails = true;
    phone.SetPhoneMode();
    // Softphone enabled but failed to start, desk phone on, no directory yet.
    QCOMPARE(phone.m_defaultDevice, 1);
    QCOMPARE(phone.m_registrationStatus,
             QStringLiteral("Extension : unknown status\nSoftphone: initialization failed"));
    QVERIFY(!phone.m_bRegistered);
    // Started now: it adds its one account, once.
    m_rig->softphone->startFails = false;
    // Called twice on purpose: the first call starts the softphone and adds the account, the
    // second must find it there and add nothing.
    phone.SetPhoneMode();
    phone.SetPhoneMode();
    QCOMPARE(m_rig->softphone->requests, QStringList{"AddAccount "});
    QCOMPARE(phone.m_registrationStatus,
             QStringLiteral("Extension : unknown status\nSoftphone: offline (Request Timeout)"));
}

// ---------------------------------------------------------------------------
// Registry

void TestPhone::legsInEitherOrderMakeOneCall_data()
{
    QTest::addColumn<bool>("pbxFirst");
    QTest::addColumn<QString>("linkField"); // the PBX value the softphone leg carries
    QTest::newRow("PBX channel first, linked by PBX call id") << true << "uid";
    QTest::newRow("PBX channel first, linked by SIP Call-ID") << true << "sip_call_id";
    QTest::newRow("softphone leg first, linked by PBX call id") << false << "uid";
    QTest::newRow("softphone leg first, linked by SIP Call-ID") << false << "sip_call_id";
}

// A call can be announced from two sides, by a PBX channel and by a softphone leg, in either
// order. Whichever comes first creates the Call; the other must be matched by its link id and join
// it, not make a second one.
void TestPhone::legsInEitherOrderMakeOneCall()
{
    QFETCH(bool, pbxFirst);
    QFETCH(QString, linkField);

    Phone &phone = *m_rig->phone;
    // The channel carries both ids a softphone leg may be linked by. The row picks one, and the
    // leg is given its value.
    const QVariantMap channel = Channel(QStringLiteral("pbx-1"), QStringLiteral("101"), QStringLiteral("201"), 1,
                                        {{QStringLiteral("incoming"), 1}});
    const QString link = channel.value(linkField).toString();
    QSignalSpy added(&phone, &Phone::callAdded);
    QSignalSpy started(&phone, &Phone::newCallStarted);

    if (pbxFirst) {
        QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_started"), channel)));
        m_rig->softphone->AddLeg(7, true, 2, link, QStringLiteral("201"));
    } else {
        m_rig->softphone->AddLeg(7, true, 2, link, QStringLiteral("201"));
        QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_started"), channel)));
    }

    // One call and one signal of each kind, although two legs were reported.
    QCOMPARE(phone.callList().size(), 1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(started.count(), 1);
    Call *call = phone.callList().first();
    QVERIFY(call->astCall);
    QVERIFY(call->sipCall);
    QCOMPARE(call->getSIPUid(), 7);
    QCOMPARE(call->getDevice(), 0);
    QCOMPARE(call->getAstUid(), QStringLiteral("pbx-1"));
    // The link is kept on both sides: the call points to its leg, and the leg holds the uid of its
    // owner.
    QCOMPARE(m_rig->softphone->FindCall(7)->callUid, call->uid);

    // Losing the softphone leg keeps the call; its PBX channel still lives.
    QPointer<Call> guard(call);
    m_rig->softphone->RemoveLeg(7);
    QVERIFY(guard);
    QCOMPARE(call->getSIPUid(), -1);
    // The device follows the legs: 0 while the softphone leg is there, 1 once only the PBX channel
    // is left.
    QCOMPARE(call->getDevice(), 1);
    // A new leg with the same link id is not taken back.
    m_rig->softphone->AddLeg(8, true, 2, link, QStringLiteral("201"));
    // The call had its softphone leg already, so leg 8 gets a call of its own. Nothing else holds
    // that second call, so it goes when leg 8 is removed.
    QCOMPARE(phone.callList().size(), 2);
    QVERIFY(!call->sipCall);
    m_rig->softphone->RemoveLeg(8);
    QCOMPARE(phone.callList().size(), 1);

    QSignalSpy removed(&phone, &Phone::callRemoved);
    QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_finished"), {{QStringLiteral("uid"), "pbx-1"}})));
    // The PBX channel was the last leg, so the end event must delete the object itself, not just
    // take it off the list.
    QVERIFY(guard.isNull());
    QCOMPARE(removed.count(), 1);
    QVERIFY(phone.callList().isEmpty());
}

// Covers lookups that find nothing or several matches, legs that are already taken, and the
// destruction of all calls at log-out.
void TestPhone::registryLookupsAndEnd()
{
    Phone &phone = *m_rig->phone;
    QSignalSpy terminated(&phone, &Phone::callsTerminated);
    phone.destroyCall(QStringLiteral("{no-such-call}"));
    // Emitted even though the uid is unknown and nothing was removed, since the list of calls is
    // empty afterwards.
    QCOMPARE(terminated.count(), 1);

    // Legs that are not linked: one call each, in creation order.
    SIPCall first(5, true, 2);
    // The same id as the first leg on purpose: without a link both get a call, and the lookup by
    // id returns the earlier one.
    SIPCall second(5, true, 2);
    phone.newDevCall(&first);
    phone.newDevCall(&second);
    QCOMPARE(phone.callList().size(), 2);
    QCOMPARE(phone.getCallBySIPUid(5), phone.callList().first());
    QVERIFY(!phone.getCallBySIPUid(6));
    QVERIFY(phone.HasUnansweredCalls());

    // A leg that already has an owner is skipped even when its link id matches.
    SIPCall *owned = m_rig->softphone->AddLeg(6, false, 1, QStringLiteral("pbx-9"), QString(), false);
    // Marks the leg as taken by a call that does not exist in the list. The link id pbx-9 matches
    // the channel pushed next, so the owner is the only thing that keeps them apart.
    owned->callUid = QStringLiteral("{somebody-else}");
    QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_started"),
                                     Channel(QStringLiteral("pbx-9"), QStringLiteral("101"), QStringLiteral("202"), 2))));
    // Two calls from the unlinked legs and one from the channel. The owned leg added none.
    QCOMPARE(phone.callList().size(), 3);
    QVERIFY(!phone.callList().last()->sipCall);

    // Log-out destroys every call the same way as an ended one.
    QSignalSpy finished(&phone, &Phone::callFinished);
    QSignalSpy removed(&phone, &Phone::callRemoved);
    // Removes the signal counted at the start of the test, so the last check sees the log-out
    // alone.
    terminated.clear();
    // Has to come before the end of the function: first and second are local objects, and the
    // calls that point to them must be gone before they are.
    phone.Uninitialize();
    QVERIFY(phone.callList().isEmpty());
    QCOMPARE(finished.count(), 3);
    QCOMPARE(removed.count(), 3);
    // Once for the whole log-out, in contrast to the two signals above, which come once per call.
    QCOMPARE(terminated.count(), 1);
}

// Muting acts on the one microphone, so both calls must swap Mute for Unmute. A change of a single
// leg, in contrast, may touch its own call only.
void TestPhone::muteUpdatesEveryCall()
{
    Phone &phone = *m_rig->phone;
    m_rig->softphone->AddLeg(3, false, 5, QString(), QStringLiteral("201"));
    m_rig->softphone->AddLeg(4, false, 5, QString(), QStringLiteral("202"));
    Call *a = phone.callList().at(0);
    Call *b = phone.callList().at(1);
    QVERIFY(a->actions.contains(Call::Mute));
    // Made after both legs were added, so the two updates counted below are one per call from the
    // muting.
    QSignalSpy updates(&phone, &Phone::callUpdated);
    phone.muteMicrophone(true, false);
    QCOMPARE(m_rig->softphone->requests.last(), QStringLiteral("Mute on"));
    QCOMPARE(updates.count(), 2);
    QVERIFY(a->actions.contains(Call::Unmute));
    QVERIFY(b->actions.contains(Call::Unmute));
    QVERIFY(!b->actions.contains(Call::Mute));

    // A softphone leg change reaches its call.
    QSignalSpy bUpdates(b, &Call::callUpdated);
    m_rig->softphone->FindCall(4)->SetMediaState(2);
    phone.updateSipCall(4);
    QCOMPARE(bUpdates.count(), 1);
    QCOMPARE(b->state, int(OnHold));
    // An id without a call is ignored; b must not be updated again.
    phone.updateSipCall(99);
    QCOMPARE(bUpdates.count(), 1);
}

// ---------------------------------------------------------------------------
// Conference start and caller ID

void TestPhone::startConference_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("device");
    QTest::addColumn<QVariantMap>("expected"); // without action and numbers
    QTest::addColumn<bool>("softphoneDials");

    // An empty number asks for a new dynamic conference, so the request has no number field.
    QTest::newRow("new dynamic conference from the desk phone")
        << "" << 1 << QVariantMap{{"dynamic-meetme", 1}, {"device", 1}} << false;
    // From device 0 the request carries no device. The softphone dials the room itself, which
    // shows up as "Call 101 800 holdOthers" among its requests.
    QTest::newRow("fixed room from the softphone") << "800" << 0 << QVariantMap{{"number", "800"}} << true;
    QTest::newRow("fixed room from the desk phone") << "801" << 1 << QVariantMap{{"number", "801"}, {"device", 1}}
                                                    << false;
    // 9100 is the number of the conference that the test announces first. The phone recognises it
    // and sends that conference's id, dyn-9, in place of the number. Device 21 is translated to
    // its call-back number.
    QTest::newRow("existing dynamic conference from a call-back number")
        << "9100" << 21
        << QVariantMap{{"dynamic-meetme", 1}, {"join-dynamic-meetme-id", "dyn-9"}, {"from_number", "+44 7700 900555"}}
        << false;
    // For -1 the test leaves the argument out, so the -1 expected in the request is the default
    // value of the parameter.
    QTest::newRow("no device given") << "" << -1 << QVariantMap{{"dynamic-meetme", 1}, {"device", -1}} << false;
}

// Starts a conference with three participants, one of them the user's own extension, then compares
// the command the simulator received field by field and checks whether the softphone dialled.
void TestPhone::startConference()
{
    QFETCH(QString, number);
    QFETCH(int, device);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, softphoneDials);

    Phone &phone = *m_rig->phone;
    // True in all rows, so that a softphone which does not dial is explained by the chosen device
    // and not by its being down.
    m_rig->softphone->initialized = true;
    QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_conf_started"),
                                     {{"uid", "dyn-9"}, {"number", "9100"}, {"dynamic_conf", 1}})));
    // Written straight into the phone, so that id 21 can be resolved without storing mobile
    // numbers and setting the phone mode again.
    phone.m_callbackNumbers = {{QStringLiteral("+385 91 555 0101"), 20}, {QStringLiteral("+44 7700 900555"), 21}};
    // The simulator outlives the single test, so commands from earlier rows may still be in its
    // list; the search below starts behind them.
    const int from = m_sim.ReceivedCommands().size();

    if (device == -1)
        phone.startConf({QStringLiteral("201"), QStringLiteral("101"), QStringLiteral("202")}, number);
    else
        phone.startConf({QStringLiteral("201"), QStringLiteral("101"), QStringLiteral("202")}, number, device);

    const QVariantList sent = callmodel::WaitForReceived(m_sim, QStringLiteral("start_conf"), from);
    QCOMPARE(sent.size(), 1);
    QVariantMap request = callmodel::Fields(sent.first());
    // Taking out action and numbers leaves just the fields that differ between rows. The
    // comparison with the expected map then also fails on a field too many.
    QCOMPARE(request.take(QStringLiteral("action")).toString(), QStringLiteral("start_conf"));
    // The own extension is never invited.
    QCOMPARE(request.take(QStringLiteral("numbers")).toStringList(), (QStringList{"201", "202"}));
    QCOMPARE(request, expected);
    const bool dialled = m_rig->softphone->requests.contains(QStringLiteral("Call 101 %1 holdOthers").arg(number));
    QCOMPARE(dialled, softphoneDials);
}

// The status has three values: 0 not blocked, 1 blocked, 2 blocked for the next call. It changes
// through the server's replies and events; the user's requests only send a command.
void TestPhone::callerIDBlocking()
{
    Phone &phone = *m_rig->phone;
    QSignalSpy shown(&phone, &Phone::callerIDBlockStatusChanged);

    // The status reply of the configuration load: "next" wins.
    phone.updateCallerIDBlockStatus({{"block", 1}, {"next", 1}});
    QCOMPARE(phone.callerIDBlockStatus(), 2);
    phone.updateCallerIDBlockStatus({{"block", 1}});
    QCOMPARE(phone.callerIDBlockStatus(), 1);
    phone.updateCallerIDBlockStatus({});
    QCOMPARE(phone.callerIDBlockStatus(), 0);

    // Events: own extension only, "on" in any case.
    QVERIFY(m_rig->Push(m_sim, Event("event_block_callerid_next", {{"extension", "101"}, {"status", "ON"}})));
    QCOMPARE(phone.callerIDBlockStatus(), 2);
    // Switching off for extension 102 must leave the status of 101 at 2.
    QVERIFY(m_rig->Push(m_sim, Event("event_block_callerid_next", {{"extension", "102"}, {"status", "off"}})));
    QCOMPARE(phone.callerIDBlockStatus(), 2);
    QVERIFY(m_rig->Push(m_sim, Event("event_block_callerid", {{"extension", "101"}, {"status", "on"}})));
    // Blocking was switched on while "next" was still set. Clearing "next" now gives 1 and not 0,
    // so the two flags are kept apart and neither overwrites the other.
    QVERIFY(m_rig->Push(m_sim, Event("event_block_callerid_next", {{"extension", "101"}, {"status", "off"}})));
    QCOMPARE(phone.callerIDBlockStatus(), 1);
    // The number matches one signal for each of the three direct updates and the four events, the
    // one for extension 102 included.
    QCOMPARE(shown.count(), 7);

    // Requests alone change nothing here.
    const int from = m_sim.ReceivedCommands().size();
    phone.blockCallerID(true);
    phone.blockCallerID(false);
    phone.unblockCallerID();
    const QVariantList sent = callmodel::WaitForReceived(m_sim, QStringLiteral("cmd_block_callerid"), from, 3);
    QCOMPARE(sent.size(), 3);
    // The command uses the same numbers as the status: true asks for the next call (2), false for
    // all calls (1), and unblocking sends 0.
    QCOMPARE(sent.at(0).toMap().value("block").toInt(), 2);
    QCOMPARE(sent.at(1).toMap().value("block").toInt(), 1);
    QCOMPARE(sent.at(2).toMap().value("block").toInt(), 0);
    // Still the value from the last event, not the 0 requested last.
    QCOMPARE(phone.callerIDBlockStatus(), 1);
}

// ---------------------------------------------------------------------------
// Desk-phone legs

void TestPhone::polycomLegs()
{
    // One call is taken through its whole time with a desk-phone leg: adopted, put on hold,
    // controlled, lost. Each step sets the list of calls that the phone would report and then
    // emits callsChanged by hand.
    Phone &phone = *m_rig->phone;
    QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_started"),
                                     Channel(QStringLiteral("pbx-1"), QStringLiteral("101"), QStringLiteral("201"), 1,
                                             {{"incoming", 1}}))));
    // value(0) gives a null pointer for an empty list, so a missing call is reported by the next
    // check instead of crashing the test.
    Call *call = phone.callList().value(0);
    QVERIFY(call);
    QCOMPARE(call->initialNumber, QStringLiteral("201"));
    // With just the PBX channel the call cannot be answered from here; the leg adopted below adds
    // Answer, AnswerOnPolycom and Keypad.
    QCOMPARE(call->actions, (QList<Call::Action>{Call::Reject, Call::Transfer}));

    // Only the user's own line becomes a leg; the call adopts it by its number.
    m_polycom->SetCalls({DeskLeg(QStringLiteral("p1"), QStringLiteral("sip:201@pbx"), QStringLiteral("Offering"),
                                     QStringLiteral("101")),
                         DeskLeg(QStringLiteral("p2"), QStringLiteral("sip:201@pbx"), QStringLiteral("Offering"),
                                     QStringLiteral("102"))});
    QSignalSpy updates(call, &Call::callUpdated);
    emit m_polycom->callsChanged();
    QCOMPARE(phone.m_polycomCalls.keys(), QStringList{"p1"});
    QCOMPARE(call->polycomCall, phone.m_polycomCalls.value("p1"));
    QCOMPARE(phone.m_polycomCalls.value("p1")->callUid, call->uid);
    QCOMPARE(call->actions, (QList<Call::Action>{Call::Answer, Call::Reject, Call::Transfer, Call::AnswerOnPolycom,
                                                 Call::Keypad}));

    // The phone's state moves on: the leg keeps its owner, the call follows.
    m_polycom->SetCalls({DeskLeg(QStringLiteral("p1"), QStringLiteral("sip:201@pbx"),
                                     QStringLiteral("CallHold"), QStringLiteral("101"))});
    const int before = updates.count();
    emit m_polycom->callsChanged();
    // The report is a fresh list, but p1 is recognised by its id and updated; a new leg in its
    // place would have lost its owner.
    QCOMPARE(phone.m_polycomCalls.value("p1")->callUid, call->uid);
    QCOMPARE(call->state, int(OnHold));
    QCOMPARE(updates.count(), before + 1);

    // Answering, holding and keys go to the desk phone.
    QSignalSpy actions(&phone, &Phone::Polycom_ExecuteAction);
    QSignalSpy digits(&phone, &Phone::Polycom_SendDTMF);
    call->resume();
    call->answer(true);
    call->sendDTMF(QStringLiteral("12"));
    // Resume and answer only. The digits travel by a signal of their own, which is counted
    // separately.
    QCOMPARE(actions.count(), 2);
    QCOMPARE(actions.at(0).at(0).value<Polycom::PolycomAction>(), Polycom::Resume);
    // The desk phone is told which call is meant by the id of the leg, not by the uid of the Call.
    QCOMPARE(actions.at(0).at(1).toString(), QStringLiteral("p1"));
    QCOMPARE(actions.at(1).at(0).value<Polycom::PolycomAction>(), Polycom::Answer);
    QCOMPARE(digits.count(), 1);

    // Gone from the phone: the leg is deleted, the call stays with its PBX channel.
    m_polycom->SetCalls({});
    emit m_polycom->callsChanged();
    QVERIFY(phone.m_polycomCalls.isEmpty());
    QVERIFY(!call->polycomCall);
    QCOMPARE(phone.callList().size(), 1);
    // Without the leg its hold state no longer applies, and the call goes back to the state of its
    // PBX channel.
    QCOMPARE(call->state, 1);

    // Stopping the thread drops every leg.
    m_polycom->SetCalls({DeskLeg(QStringLiteral("p3"), QStringLiteral("sip:201@pbx"), QStringLiteral("Offering"),
                                     QStringLiteral("101"))});
    emit m_polycom->callsChanged();
    QVERIFY(call->polycomCall == nullptr); // one desk-phone leg per call, ever
    // Clears the legs although the last report still contains p3, as no further report will come
    // to remove it.
    phone.StopPolycomThread();
    QVERIFY(phone.m_polycomCalls.isEmpty());
}

// The reverse order of the previous test: the leg is reported first and waits without an owner,
// because a desk-phone leg alone does not create a call.
void TestPhone::polycomLegBeforeItsCallIsAdoptedAtTheNextChange()
{
    Phone &phone = *m_rig->phone;
    m_polycom->SetCalls({DeskLeg(QStringLiteral("p1"), QStringLiteral("sip:202@pbx"), QStringLiteral("Setup"),
                                     QStringLiteral("101"))});
    emit m_polycom->callsChanged();
    QCOMPARE(phone.m_polycomCalls.size(), 1);
    QVERIFY(phone.callList().isEmpty());

    // The channel's arrival does not search the waiting legs; matching happens only when the phone
    // reports its calls again.
    QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_started"),
                                     Channel(QStringLiteral("pbx-2"), QStringLiteral("101"), QStringLiteral("202"), 2))));
    Call *call = phone.callList().value(0);
    QVERIFY(call);
    // A call the phone dialled reaches it before the PBX's call exists: the
    // phone's next report offers the leg again, and the call takes it.
    QVERIFY(!call->polycomCall);
    emit m_polycom->callsChanged();
    QCOMPARE(call->polycomCall, phone.m_polycomCalls.value("p1"));
    QCOMPARE(phone.m_polycomCalls.value("p1")->callUid, call->uid);

    // One desk-phone leg per call; a call with only that leg left is destroyed.
    m_polycom->SetCalls({DeskLeg(QStringLiteral("p1"), QStringLiteral("sip:202@pbx"), QStringLiteral("Setup"),
                                     QStringLiteral("101")),
                         DeskLeg(QStringLiteral("p2"), QStringLiteral("sip:202@pbx"), QStringLiteral("Setup"),
                                     QStringLiteral("101"))});
    emit m_polycom->callsChanged();
    // p2 has the same number, but the call already holds p1, so p2 stays in the map with an empty
    // owner.
    QVERIFY(phone.m_polycomCalls.value("p2")->callUid.isEmpty());
    QPointer<Call> guard(call);
    QVERIFY(m_rig->Push(m_sim, Event(QStringLiteral("event_call_finished"), {{"uid", "pbx-2"}})));
    QVERIFY(guard.isNull());
    // The legs mirror what the phone reports, so they outlive the call; only a new report or
    // stopping the thread removes them.
    QCOMPARE(phone.m_polycomCalls.size(), 2);
}

// Log-out must not hang on a desk-phone thread that fails to react. The phone waits for a limited
// time, then carries on and clears its own state.
void TestPhone::stuckPolycomThreadStopsWithinTheWait()
{
    Phone &phone = *m_rig->phone;
    // The three times belong together: the thread is stuck for 1500 ms and the phone waits 200 ms,
    // so staying below the 1000 ms checked further down is possible only if the wait was cut
    // short. Changing one needs a look at the others.
    m_polycom->stuckMs = 1500;
    phone.SetPolycomStopWait(200);
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_enabled"), 1);
    PhoneUtils::SetPhoneSetting(QStringLiteral("polycom_ip"), QStringLiteral("127.0.0.9"));
    phone.SetPhoneMode();
    QVERIFY(m_polycom->isRunning());
    m_polycom->SetCalls({DeskLeg(QStringLiteral("p1"), QStringLiteral("sip:201@pbx"), QStringLiteral("Setup"),
                                     QStringLiteral("101"))});
    emit m_polycom->callsChanged();

    QElapsedTimer timer;
    timer.start();
    phone.Uninitialize();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // The legs and the mode are cleared even though the thread did not stop in time.
    QVERIFY(phone.m_polycomCalls.isEmpty());
    QVERIFY(!phone.m_bPolycomMode);
    // Lets the thread end by itself before cleanup() destroys the rig: deleting a QThread that is
    // still running aborts the program.
    QVERIFY(m_polycom->wait(5000));
}

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included below it.
TAVELO_TEST_MAIN(TestPhone)
#include "tst_phone.moc"

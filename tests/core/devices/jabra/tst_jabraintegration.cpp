// The Jabra integration on the test SDK (callbacks from its own thread)
// with a softphone whose calls the test sets: the absent SDK, the choice of
// the headset, the hook, mute and hold buttons, and the headset's state
// mirrored from the calls.

#include "core/base/diagnosticlog.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/devices/jabra/jabrasdk.h"
#include "core/phone/phone.h"
#include "core/sip/sipcall.h"
#include "tests/kit/fakejabrasdk.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/headsetlog.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>

namespace {
constexpr unsigned short kFirst = 7;
constexpr unsigned short kSecond = 9;
} // namespace

class TestJabraIntegration final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void absentSdkSaysSoAndChangesNothing();
    void choosesTheFirstHeadset();
    void hookButton_data();
    void hookButton();
    void hookPressesWithinASecondAreIgnored();
    void hookPressAFewHundredMillisecondsLaterIsIgnored();
    void outgoingCallTakesTheHookOff();
    void muteAndHoldButtons();
    void mirrorsTheCalls();

private:
    bool Started();
    QStringList Log() const { return testkit::HeadsetLogLines(QStringLiteral("JABRA")); }
    bool LogHas(const QString &line) const { return Log().contains(line); }

    std::unique_ptr<DiagnosticLog> m_log;
    std::unique_ptr<testkit::FakeJabraSdk> m_sdk;
    std::unique_ptr<Phone> m_phone;
    std::unique_ptr<testkit::FakeSoftphone> m_softphone;
    std::unique_ptr<JabraIntegration> m_jabra;
};

void TestJabraIntegration::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_log = std::make_unique<DiagnosticLog>();
    m_sdk = std::make_unique<testkit::FakeJabraSdk>();
    m_jabra = std::make_unique<JabraIntegration>();
    m_phone = std::make_unique<Phone>();
    m_softphone = std::make_unique<testkit::FakeSoftphone>();
    m_softphone->initialized = true;
}

void TestJabraIntegration::cleanup()
{
    m_jabra.reset();
    JabraSdk::setInstance(nullptr);
    m_softphone.reset();
    gSoftphone = nullptr;
    m_phone.reset();
    gPhone = nullptr;
    m_sdk.reset();
    m_log.reset();
}

bool TestJabraIntegration::Started()
{
    JabraSdk::setInstance(m_sdk.get());
    m_sdk->Attach({kFirst, 3, "Jabra Evolve 65", true, false, true, true}, false);
    QSignalSpy chosen(m_jabra.get(), &JabraIntegration::deviceChanged);
    m_jabra->Start();
    return chosen.wait(3000) || !chosen.isEmpty();
}

void TestJabraIntegration::absentSdkSaysSoAndChangesNothing()
{
    m_jabra->Start();
    QVERIFY(LogHas("Starting Jabra module."));
    QVERIFY(LogHas("Failed to initialize Jabra module."));
    QVERIFY(!m_jabra->IsStarted());
    m_softphone->AddLeg(1, true, 3, QString());
    m_jabra->updateDeviceState();
    m_jabra->OnInputDataTranslated(kFirst, HidOffHook, true);
    QVERIFY(m_softphone->requests.isEmpty());
    m_jabra->Stop();
    QVERIFY(LogHas("Jabra module stopped."));
}

void TestJabraIntegration::choosesTheFirstHeadset()
{
    QVERIFY(Started());
    QCOMPARE(m_jabra->deviceName, QStringLiteral("Jabra Evolve 65"));
    QCOMPARE(m_jabra->deviceVersion, QStringLiteral("3"));
    QCOMPARE(m_jabra->deviceCapabilities, QStringLiteral("Ringer, Mute/Unmute, Online mode"));
    QVERIFY(LogHas("First scan finished."));
    QVERIFY(LogHas("Devices found: 1"));
    QVERIFY(LogHas("Using device with id: 7"));
    QCOMPARE(m_sdk->Calls(), (QStringList{"SetOffHook 7 off", "SetRinger 7 off", "SetMute 7 off", "SetHold 7 off",
                                          "SetOnline 7 off"}));
    m_jabra->Start();
    QVERIFY(LogHas("Warning: trying to initialize already initialized Jabra module."));

    // A second headset is ignored, and so is its input.
    QSignalSpy changed(m_jabra.get(), &JabraIntegration::deviceChanged);
    m_sdk->Attach({kSecond, 1, QByteArray(), false, false, false, false}, true);
    QTRY_VERIFY(LogHas("Device attached."));
    m_sdk->Press(kSecond, HidMute, true);
    QTRY_VERIFY(LogHas("Ignoring input from non-paired device."));
    QCOMPARE(changed.count(), 0);
    // Unplugging the chosen one takes the next.
    m_sdk->Detach(kFirst);
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(LogHas("Device with id 7 removed."));
    QCOMPARE(m_jabra->deviceName, QString());
    QCOMPARE(m_jabra->deviceCapabilities, QStringLiteral("None"));
}

void TestJabraIntegration::hookButton_data()
{
    // Calls as (incoming, invite state 5 = answered, held); the one acted on.
    QTest::addColumn<QList<QList<int>>>("calls");
    QTest::addColumn<QString>("request");
    QTest::newRow("ringing call is answered") << QList<QList<int>>{{1, 3, 0}} << "Answer 1 audio";
    QTest::newRow("active call hung up before a ringing one is answered")
        << QList<QList<int>>{{1, 5, 0}, {1, 3, 0}} << "Hangup 1";
    QTest::newRow("outgoing call not answered yet is cancelled") << QList<QList<int>>{{0, 3, 0}} << "Hangup 1";
    QTest::newRow("only held calls: the first is hung up") << QList<QList<int>>{{1, 5, 1}, {0, 5, 1}} << "Hangup 1";
    QTest::newRow("no call: nothing") << QList<QList<int>>{} << "";
}

void TestJabraIntegration::hookButton()
{
    QFETCH(QList<QList<int>>, calls);
    QFETCH(QString, request);
    QVERIFY(Started());
    int id = 0;
    for (const QList<int> &call : calls) {
        SIPCall *leg = m_softphone->AddLeg(++id, call.at(0) == 1, call.at(1), QString(), QString(), false);
        if (call.at(2))
            leg->SetMediaState(2);
    }
    m_softphone->requests.clear();
    m_sdk->ClearCalls();
    m_sdk->Press(kFirst, HidOffHook, true);
    QTRY_VERIFY(LogHas("Button press from device. OffHook state changed to ON"));
    // The SDK's thread echoes the hook state to the headset at once.
    QVERIFY(m_sdk->Calls().contains("SetOffHook 7 on"));
    QCOMPARE(m_softphone->requests.join(QLatin1Char('|')), request);
}

void TestJabraIntegration::hookPressesWithinASecondAreIgnored()
{
    QVERIFY(Started());
    m_softphone->AddLeg(1, true, 3, QString(), QString(), false);
    m_sdk->Press(kFirst, HidOffHook, true);
    m_sdk->Press(kFirst, HidOffHook, false);
    QTRY_VERIFY(LogHas("Warning: Ignoring too fast user button press."));
    QCOMPARE(m_softphone->requests, QStringList{"Answer 1 audio"});
}

void TestJabraIntegration::hookPressAFewHundredMillisecondsLaterIsIgnored()
{
    // A bouncing hook switch reports again a few hundred milliseconds after
    // the press: anything within a second of the last report is no press.
    QVERIFY(Started());
    m_softphone->AddLeg(1, true, 3, QString(), QString(), false);
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        m_softphone->requests.clear();
        const int lines = Log().size();
        const bool on = attempt % 2 == 0;
        m_sdk->Press(kFirst, HidOffHook, on);
        QTRY_VERIFY(Log().size() > lines);
        QElapsedTimer gap;
        gap.start();
        QTest::qWait(400);
        const int before = Log().count("Warning: Ignoring too fast user button press.");
        m_sdk->Press(kFirst, HidOffHook, !on);
        QTRY_VERIFY(Log().size() > lines + 1);
        // On a machine that stalled for most of a second the gap proves nothing: once more.
        measured = gap.elapsed() < 800;
        if (measured) {
            QTRY_COMPARE(Log().count("Warning: Ignoring too fast user button press."), before + 1);
            QVERIFY(m_softphone->requests.size() <= 1);
        }
        else
            QTest::qWait(1100);
    }
    QVERIFY(measured);
}

void TestJabraIntegration::outgoingCallTakesTheHookOff()
{
    // Calling out from the client puts the headset off hook at once, before
    // the far end answers.
    QVERIFY(Started());
    m_sdk->ClearCalls();
    m_softphone->AddLeg(1, false, 3, QString(), QString(), false);
    m_jabra->updateDeviceState();
    QCOMPARE(m_sdk->Calls(), QStringList{"SetOnline 7 on"});
    QTRY_VERIFY_WITH_TIMEOUT(m_sdk->Calls().contains("SetOffHook 7 on"), 10000);
    QVERIFY(LogHas("Set offhook ON"));
    QVERIFY(!m_sdk->Calls().contains("SetRinger 7 on"));
}

void TestJabraIntegration::muteAndHoldButtons()
{
    QVERIFY(Started());
    m_sdk->Press(kFirst, HidHold, true);
    QTRY_VERIFY(LogHas("Hold state changed to ON"));
    QVERIFY(m_softphone->requests.isEmpty());

    m_softphone->AddLeg(1, true, 5, QString(), QString(), false);
    m_sdk->Press(kFirst, HidHold, true);
    QTRY_COMPARE(m_softphone->requests, QStringList{"Hold 1 on"});
    m_sdk->ClearCalls();
    m_sdk->Press(kFirst, HidMute, false);
    QTRY_VERIFY(LogHas("Button press from device. Mute state changed to ON"));
    QCOMPARE(m_softphone->requests.last(), QStringLiteral("Mute on"));
    // The mirroring then finds the states equal.
    m_jabra->updateDeviceState();
    QCOMPARE(m_sdk->Calls().count("SetMute 7 on"), 1);
    // Other input codes do nothing at all.
    const int lines = Log().size();
    m_sdk->Press(kFirst, Jabra_HidInput(4), true);
    QTest::qWait(100);
    QCOMPARE(Log().size(), lines);
}

void TestJabraIntegration::mirrorsTheCalls()
{
    QVERIFY(Started());
    m_sdk->ClearCalls();
    // A ringing call: ringer and audio link, no off-hook.
    SIPCall *leg = m_softphone->AddLeg(1, true, 3, QString(), QString(), false);
    m_jabra->updateDeviceState();
    QCOMPARE(m_sdk->Calls(), (QStringList{"SetRinger 7 on", "SetOnline 7 on"}));
    // Answered in the client: the off-hook command follows after 500 ms.
    leg->SetState(5);
    m_jabra->updateDeviceState();
    QCOMPARE(m_sdk->Calls().mid(2), QStringList{"SetRinger 7 off"});
    QTRY_VERIFY(m_sdk->Calls().contains("SetOffHook 7 on"));
    QVERIFY(LogHas("Set offhook ON"));
    // The headset's confirmation is no button press.
    m_sdk->Press(kFirst, HidOffHook, true);
    QTRY_VERIFY(LogHas("Got ACK from device. OffHook state changed to ON"));
    QTest::qWait(50);
    QVERIFY(m_softphone->requests.isEmpty());
    // Held: hold; gone: audio link off and back on hook.
    leg->SetMediaState(2);
    m_jabra->updateDeviceState();
    QVERIFY(m_sdk->Calls().contains("SetHold 7 on"));
    m_softphone->RemoveLeg(1);
    m_sdk->ClearCalls();
    m_jabra->updateDeviceState();
    QCOMPARE(m_sdk->Calls().mid(0, 2), (QStringList{"SetOnline 7 off", "SetHold 7 off"}));
    QTRY_VERIFY(m_sdk->Calls().contains("SetOffHook 7 off"));
}

TAVELO_TEST_MAIN(TestJabraIntegration)
#include "tst_jabraintegration.moc"

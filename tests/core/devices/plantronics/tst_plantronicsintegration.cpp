// The Plantronics integration on the test runtime (events from its own
// thread): the absent runtime, the start and its failures, the device
// texts, the softphone's notices and the headset's call-state events.

#include "core/base/diagnosticlog.h"
#include "core/devices/plantronics/calleventsink.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/fakespokesruntime.h"
#include "tests/kit/headsetlog.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

class TestPlantronicsIntegration final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void absentRuntimeSaysSoAndStaysStopped();
    void startFailures_data();
    void startFailures();
    void startsReadsTheHeadsetAndStops();
    void noticesReachTheRuntime();
    void headsetEvents_data();
    void headsetEvents();

private:
    QStringList Log() const { return testkit::HeadsetLogLines(QStringLiteral("PLANTRONICS")); }
    bool LogHas(const QString &line) const { return Log().contains(line); }

    std::unique_ptr<DiagnosticLog> m_log;
    std::unique_ptr<testkit::FakeSpokesRuntime> m_runtime;
    std::unique_ptr<testkit::FakeSoftphone> m_softphone;
    std::unique_ptr<PlantronicsIntegration> m_plantronics;
};

void TestPlantronicsIntegration::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_log = std::make_unique<DiagnosticLog>();
    m_runtime = std::make_unique<testkit::FakeSpokesRuntime>();
    m_softphone = std::make_unique<testkit::FakeSoftphone>();
    m_softphone->initialized = true;
    m_plantronics = std::make_unique<PlantronicsIntegration>();
}

void TestPlantronicsIntegration::cleanup()
{
    m_plantronics.reset();
    SpokesRuntime::setInstance(nullptr);
    m_softphone.reset();
    gSoftphone = nullptr;
    m_runtime.reset();
    m_log.reset();
}

void TestPlantronicsIntegration::absentRuntimeSaysSoAndStaysStopped()
{
    m_plantronics->Start();
    QCOMPARE(Log(), (QStringList{"Initiating Spokes Runtime.", "Failed to get session manager.",
                                 "Spokes runtime disabled."}));
    QVERIFY(!m_plantronics->IsStarted());
    m_plantronics->notifyIncomingCall(1);
    m_plantronics->notifyMute(true);
}

void TestPlantronicsIntegration::startFailures_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("started");
    QTest::newRow("session manager") << "manager" << "Failed to get session manager." << false;
    QTest::newRow("session") << "session" << "Failed to register session." << false;
    QTest::newRow("call command") << "command" << "Failed to get call command." << false;
    QTest::newRow("no active device") << "device" << "Failed to get device information. Failed to get active device."
                                      << true;
}

void TestPlantronicsIntegration::startFailures()
{
    QFETCH(QString, failing);
    QFETCH(QString, line);
    QFETCH(bool, started);
    m_runtime->noSessionManager = failing == "manager";
    m_runtime->noSession = failing == "session";
    m_runtime->noCallCommand = failing == "command";
    m_runtime->noDevice = failing == "device";
    SpokesRuntime::setInstance(m_runtime.get());
    m_plantronics->Start();
    QVERIFY(LogHas(line));
    QCOMPARE(m_plantronics->IsStarted(), started);
    QCOMPARE(LogHas("Spokes runtime disabled."), !started);
    // Notices reach the runtime only when started.
    m_runtime->ClearCalls();
    m_plantronics->notifyIncomingCall(3);
    QCOMPARE(m_runtime->Calls(), started ? QStringList{"IncomingCall 3"} : QStringList());
}

void TestPlantronicsIntegration::startsReadsTheHeadsetAndStops()
{
    SpokesRuntime::setInstance(m_runtime.get());
    QSignalSpy changed(m_plantronics.get(), &PlantronicsIntegration::deviceChanged);
    m_plantronics->Start();
    QCOMPARE(m_runtime->Calls(), (QStringList{"Init", "RegisterSession Tavelo", "SetDefaultSoftphone 42",
                                              "RegisterCallEvents", "Release"}));
    QCOMPARE(m_plantronics->deviceName, QStringLiteral("Voyager Focus UC"));
    QCOMPARE(m_plantronics->deviceProduct, QStringLiteral("B825"));
    QVERIFY(LogHas("Attached device: Plantronics Voyager Focus UC B825"));
    QCOMPARE(changed.count(), 1);
    m_plantronics->Start();
    QVERIFY(LogHas("Warning: trying to initialize already initialized Plantronics module."));

    m_runtime->ClearCalls();
    m_plantronics->Stop();
    QCOMPARE(m_runtime->Calls(), (QStringList{"UnregisterSession", "UnregisterCallEvents", "Release", "Shutdown"}));
    QVERIFY(!m_runtime->IsSinkRegistered());
    QVERIFY(m_plantronics->deviceName.isEmpty());
    QCOMPARE(changed.count(), 2);
    // Started again, the headset is read again.
    m_plantronics->Start();
    QCOMPARE(m_plantronics->deviceManufacturer, QStringLiteral("Plantronics"));
}

void TestPlantronicsIntegration::noticesReachTheRuntime()
{
    SpokesRuntime::setInstance(m_runtime.get());
    m_plantronics->Start();
    m_runtime->ClearCalls();
    m_plantronics->notifyIncomingCall(1);
    m_plantronics->notifyOutgoingCall(2);
    m_plantronics->notifyAnswer(1);
    m_plantronics->notifyHold(true, 1);
    m_plantronics->notifyHold(false, 1);
    m_plantronics->notifyMute(true);
    m_plantronics->notifyHangup(2);
    QCOMPARE(m_runtime->Calls(), (QStringList{"IncomingCall 1", "OutgoingCall 2", "AnsweredCall 1", "HoldCall 1",
                                              "ResumeCall 1", "Mute on", "TerminateCall 2"}));
}

void TestPlantronicsIntegration::headsetEvents_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("text");
    QTest::newRow("accept") << 1 << "Answer 5 audio" << "CALL_STATE_ACCEPT_CALL  ";
    QTest::newRow("terminate") << 2 << "Hangup 5" << "  CALL_STATE_TERMINATE_CALL";
    QTest::newRow("hold") << 3 << "Hold 5 on" << "CALL_STATE_HOLD_CALL  ";
    QTest::newRow("resume") << 4 << "Hold 5 off" << " CALL_STATE_RESUME_CALL ";
    QTest::newRow("mute on") << 11 << "Mute on" << "CALL_STATE_MUTEON  ";
    QTest::newRow("mute off") << 12 << "Mute off" << "CALL_STATE_MUTEOFF  ";
    QTest::newRow("reject, not hang-up") << 23 << "Reject 5" << "CALL_STATE_REJECT_CALL  ";
    QTest::newRow("ringing: only logged") << 7 << "" << "CALL_STATE_CALL_RINGING  ";
    QTest::newRow("last known code") << 31 << "" << "CALL_STATE_CALL_UNANSWERED_AND_ENDED  ";
    QTest::newRow("unknown code") << 40 << "" << "CALL_STATE_UNKNOWN";
    QTest::newRow("negative code") << -1 << "" << "CALL_STATE_UNKNOWN";
}

void TestPlantronicsIntegration::headsetEvents()
{
    QFETCH(int, state);
    QFETCH(QString, request);
    QFETCH(QString, text);
    SpokesRuntime::setInstance(m_runtime.get());
    m_plantronics->Start();
    m_runtime->FireCallState(5, state);
    QTRY_VERIFY(LogHas(QStringLiteral("Call state changed to %1 for call id 5").arg(text)));
    QCOMPARE(m_softphone->requests.join(QLatin1Char('|')), request);
}

TAVELO_TEST_MAIN(TestPlantronicsIntegration)
#include "tst_plantronicsintegration.moc"

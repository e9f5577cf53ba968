// The headset integrations as start-up builds and starts them, with the
// windows wired: the Jabra SDK and the Plantronics runtime are absent on
// this system, which the Headsets log says while everything else goes on;
// the Sennheiser headset service (a fake one) sees the softphone log in and
// out with the PBX session, and its off-hook and on-hook requests show and
// hide the phone window.

#include "app/startup.h"
#include "core/base/diagnosticlog.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "tests/kit/fakesennheiserservice.h"
#include "tests/kit/headsetlog.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/phonedialog.h"

class TestHeadsetWiring final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void absentSdksAndTheSennheiserServiceAtStartUp();

private:
    QStringList Log() const { return testkit::HeadsetLogLines(QString()); }

    testkit::PbxSimulator m_sim;
    testkit::FakeSennheiserService m_service;
};

void TestHeadsetWiring::initTestCase()
{
    QVERIFY(m_sim.Start());
    QVERIFY(m_service.Start());
}

void TestHeadsetWiring::absentSdksAndTheSennheiserServiceAtStartUp()
{
    testkit::TestEnvironment::ClearSettings();
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("JabraSupport"), 1);
    SetSettingsValue(QStringLiteral("PlantronicsSupport"), 1);
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 1);
    SetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString::number(m_service.port()));
    std::unique_ptr<DiagnosticLog> log;
    if (!DiagnosticLog::instance())
        log = std::make_unique<DiagnosticLog>();
    {
        // In the order of the program's singletons: the headsets before the phone.
        JabraIntegration jabra;
        SennheiserIntegration sennheiser;
        PlantronicsIntegration plantronics;
        logintest::LoginFixture fixture;
        fixture.mainWindow->show();
        startup::StartHeadsetIntegrations();

        QVERIFY(Log().contains("[JABRA] Failed to initialize Jabra module."));
        QVERIFY(Log().contains("[PLANTRONICS] Failed to get session manager."));
        QVERIFY(Log().contains("[PLANTRONICS] Spokes runtime disabled."));
        QVERIFY(!jabra.IsStarted());
        QVERIFY(!plantronics.IsStarted());
        QTRY_COMPARE(sennheiser.GetState(), QStringLiteral("Registered"));

        // The PBX log-in through the login page logs the softphone in at the headset service.
        QVERIFY(fixture.TypeAndLogIn(QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.mainWindow->IsLoggedIn(), 20000);
        QTRY_COMPARE(sennheiser.GetState(), QStringLiteral("Logged in"));

        // The headset's off-hook shows the phone window, its on-hook hides it.
        m_service.Request(QStringLiteral("OffHook"), {{"IDForResponse", 1}});
        QTRY_VERIFY(g_pPhoneDialog && g_pPhoneDialog->isVisible());
        m_service.Notify(QStringLiteral("OnHook"), {{"Reason", "button"}});
        QTRY_VERIFY(!g_pPhoneDialog->isVisible());

        // The PBX log-out logs the softphone out again.
        fixture.mainWindow->LogOut(true);
        QTRY_COMPARE(sennheiser.GetState(), QStringLiteral("Registered"));
        SetSettingsValue(QStringLiteral("SennheiserSupport"), 0);
    }
}

TAVELO_TEST_MAIN(TestHeadsetWiring)
#include "tst_headsetwiring.moc"

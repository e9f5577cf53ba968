// The call window of a dynamic call-centre agent's own call: logged in as
// alice (101) with the queue agent 7002 on her desk phone, the PBX simulator
// plays the agent's long channel and the queue calls delivered on it. The
// window names the agent, its buttons read LOGOFF and PAUSE while no
// customer is on the line, PAUSE and UNPAUSE reach the PBX, and a customer
// on the line turns the window back into a call window.

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "tests/ui/calls/callwindowrig.h"
#include "ui/calls/callwindow.h"
#include "ui/common/modulewindowmanager.h"

// Qt
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <memory>

using softphonetest::WaitFor;
using callwindowtest::Buttons;
using callwindowtest::Requests;
using testkit::PbxSimulator;

namespace {

/// The softphone tests' company with a call centre: the Sales queue (600)
/// with the queue agent 7002 ("Bo", no PIN) and two pause reasons.
QString WriteCallCentreCompany()
{
    const QString base = softphonetest::Company(QStringLiteral("sip-101"));
    QFile in(base);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject company = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject directory = company.value("directory").toObject();
    directory.insert("queues", QJsonArray{QJsonObject{
                                   {"name", "Sales"}, {"number", "600"}, {"members", QJsonArray{"Agent/7002"}}}});
    directory.insert("agents", QJsonArray{QJsonObject{{"id", "Agent/7002"}, {"name", "Bo"}, {"number", "7002"}}});
    directory.insert("pause_reasons", QJsonArray{"Lunch", "Meeting"});
    company.insert("directory", directory);
    const QString path = testkit::TestEnvironment::NewFolder("company") + "/agentcompany.json";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(QJsonDocument(company).toJson());
    return path;
}

QString Label(CallWindow *window, const char *name)
{
    return window->findChild<QLabel *>(QLatin1String(name))->text();
}

QVariantMap AgentData(bool onCall)
{
    return {{"id", "Agent/7002"}, {"dynamic", 1}, {"on_call", onCall ? 1 : 0}, {"queue", "Sales"}};
}

} // namespace

class TestCallWindowAgent final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void agentCallFollowsPauseAndQueueCalls();
    void otherCallsKeepTheirButtons();
    void pauseSwitchedOffByThePbx();

private:
    /// The agent's own channel, rung and answered at the desk phone; its window.
    CallWindow *AgentChannel(QString *channel);
    Agent *Own() const { return g_CallCenterManager ? g_CallCenterManager->taveloAgent() : nullptr; }

    PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
};

void TestCallWindowAgent::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    const QString company = WriteCallCentreCompany();
    QVERIFY(!company.isEmpty());
    QVERIFY(m_sim.Start(company));
}

void TestCallWindowAgent::init()
{
    gEdition = EditionAgent;
    m_rig = std::make_unique<callwindowtest::Rig>();
    // A dynamic agent ("agent_type" 1) on the desk phone logs in right after the login.
    SetSettingsValue(QStringLiteral("agent_number"), QStringLiteral("7002"));
    SetSettingsValue(QStringLiteral("agent_type"), 1);
    // The PBX switches agent pause off for the agent role ("2").
    if (QLatin1String(QTest::currentTestFunction()) == QLatin1String("pauseSwitchedOffByThePbx"))
        m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                       {{"fields", QVariantList{QVariantMap{{"name", "tavelo_disable_agent_pause"}, {"value", "2"}}}}});
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(WaitFor([&] { return Own() && Own()->isLoggedIn(); }));
    QCOMPARE(Own()->login_type, qnpapi::AgentDynamic);
}

void TestCallWindowAgent::cleanup()
{
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig.reset();
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"), {});
    gEdition = EditionOffice;
}

CallWindow *TestCallWindowAgent::AgentChannel(QString *channel)
{
    *channel = m_sim.IncomingCall(QStringLiteral("600"), {{"name", "Sales"}}).value("uid").toString();
    if (!WaitFor([&] { return m_rig->WindowOfChannel(*channel) != nullptr; }))
        return nullptr;
    m_sim.AnswerCall(*channel);
    m_sim.UpdateCall(*channel, {{"agent", AgentData(false)}});
    CallWindow *window = m_rig->WindowOfChannel(*channel);
    if (!window || !WaitFor([&] { return window->IsAgentMode(); }))
        return nullptr;
    return window;
}

void TestCallWindowAgent::agentCallFollowsPauseAndQueueCalls()
{
    QString channel;
    CallWindow *window = AgentChannel(&channel);
    QVERIFY(window);
    window->show();

    // Idle: the agent's name, no number, LOGOFF and PAUSE; no transfer or park.
    QCOMPARE(Label(window, "lblName"), QStringLiteral("Agent: Bo"));
    QCOMPARE(Label(window, "lblNumber"), QStringLiteral("---"));
    QVERIFY(Label(window, "lblStatus").startsWith(QLatin1String("Idle (0:00:0")));
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- LOGOFF TRANSFER- HOLD- PAUSE PARK- switch"));

    // PAUSE offers the PBX's reasons; one of them pauses the agent.
    int before = m_sim.ReceivedCommands().size();
    window->findChild<QPushButton *>(QStringLiteral("BtnVoicemail"))->click();
    QMenu *reasons = window->PauseReasonMenu();
    QTRY_VERIFY(reasons->isVisible());
    QStringList texts;
    for (QAction *action : reasons->actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{"Lunch", "Meeting"}));
    reasons->actions().at(0)->trigger();
    reasons->hide();
    QTRY_COMPARE(Requests(m_sim, QStringLiteral("agent_pause"), before).size(), 1);
    QVariantMap pause = Requests(m_sim, QStringLiteral("agent_pause"), before).first().toMap();
    QCOMPARE(pause.value("agent_number").toString(), QStringLiteral("7002"));
    QCOMPARE(pause.value("pause").toInt(), 1);
    QCOMPARE(pause.value("reason").toString(), QStringLiteral("Lunch"));
    // The PBX's pause event reaches the window: Paused, red, UNPAUSE.
    QTRY_VERIFY(Label(window, "lblStatus").startsWith(QLatin1String("Paused (")));
    auto *status = window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    QVERIFY(status->styleSheet().contains(QLatin1String("color: red")));
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- LOGOFF TRANSFER- HOLD- UNPAUSE PARK- switch"));

    // UNPAUSE resumes at once, without a menu.
    before = m_sim.ReceivedCommands().size();
    window->findChild<QPushButton *>(QStringLiteral("BtnVoicemail"))->click();
    QTRY_COMPARE(Requests(m_sim, QStringLiteral("agent_pause"), before).size(), 1);
    pause = Requests(m_sim, QStringLiteral("agent_pause"), before).first().toMap();
    QCOMPARE(pause.value("pause").toInt(), 0);
    QTRY_VERIFY(Label(window, "lblStatus").startsWith(QLatin1String("Idle (0:00:0")));
    QVERIFY(!status->styleSheet().contains(QLatin1String("color: red")));
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- LOGOFF TRANSFER- HOLD- PAUSE PARK- switch"));

    // A queue customer on the line: the window shows the call and its buttons.
    m_sim.UpdateCall(channel, {{"agent", AgentData(true)}});
    QTRY_VERIFY(Label(window, "lblStatus").startsWith(QLatin1String("On Call (")));
    QCOMPARE(Label(window, "lblName"), QStringLiteral("Sales @ Sales Queue"));
    QCOMPARE(Label(window, "lblNumber"), QStringLiteral("600"));
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- HANGUP TRANSFER HOLD- PAUSE PARK switch"));

    // The customer gone, LOGOFF hangs the agent's channel up, and the window goes.
    m_sim.UpdateCall(channel, {{"agent", AgentData(false)}});
    QTRY_COMPARE(Buttons(window), QStringLiteral("ANSWER- LOGOFF TRANSFER- HOLD- PAUSE PARK- switch"));
    QPointer<CallWindow> guarded(window);
    before = m_sim.ReceivedCommands().size();
    window->findChild<QPushButton *>(QStringLiteral("BtnHangup"))->click();
    QTRY_COMPARE(Requests(m_sim, QStringLiteral("hangup"), before).size(), 1);
    QCOMPARE(Requests(m_sim, QStringLiteral("hangup"), before).first().toMap().value("call_id").toString(), channel);
    QTRY_VERIFY(guarded.isNull());
}

void TestCallWindowAgent::otherCallsKeepTheirButtons()
{
    // A call that carries another agent's data, and one without any: ordinary windows.
    const QString channel = m_sim.IncomingCall(QStringLiteral("5550100"), {{"name", "Jane Roe"}}).value("uid").toString();
    QVERIFY(WaitFor([&] { return m_rig->WindowOfChannel(channel) != nullptr; }));
    m_sim.AnswerCall(channel);
    CallWindow *window = m_rig->WindowOfChannel(channel);
    QTRY_VERIFY(Label(window, "lblStatus").startsWith(QLatin1String("On Call (")));
    QVERIFY(!window->IsAgentMode());
    QCOMPARE(Buttons(window).section(QLatin1Char(' '), 1), QStringLiteral("HANGUP TRANSFER HOLD- VOICEMAIL PARK switch"));

    QVariantMap other = AgentData(false);
    other.insert("id", "Agent/7999");
    m_sim.UpdateCall(channel, {{"agent", other}});
    QTest::qWait(300);
    QVERIFY(!window->IsAgentMode());
    QCOMPARE(Label(window, "lblName"), QStringLiteral("Jane Roe @ Sales Queue"));
    QVERIFY(Buttons(window).contains(QLatin1String("VOICEMAIL")));
}

void TestCallWindowAgent::pauseSwitchedOffByThePbx()
{
    QString channel;
    CallWindow *window = AgentChannel(&channel);
    QVERIFY(window);
    QCOMPARE(Buttons(window), QStringLiteral("ANSWER- LOGOFF TRANSFER- HOLD- PAUSE- PARK- switch"));
    m_sim.UpdateCall(channel, {{"agent", AgentData(true)}});
    QTRY_COMPARE(Buttons(window), QStringLiteral("ANSWER- HANGUP TRANSFER HOLD- PAUSE- PARK switch"));
}

TAVELO_TEST_MAIN(TestCallWindowAgent)
#include "tst_callwindowagent.moc"

// The call pop-up launcher, with the call model fed by the PBX simulator:
// caller-controlled values are percent-encoded into the URL (opened, or
// requested silently from a local HTTPS server) and reach a program as one
// argument; each event runs for the directions the user switched on, the
// started and answered actions once each; values that come with the PBX leg
// make the started action wait for it.

#include "core/crm/callpopup.h"
#include "core/phone/call.h"
#include "core/base/settings.h"
#include "tests/core/crm/crmrig.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>

using callmodel::Channel;
using callmodel::Event;
using testkit::PbxSimulator;

namespace {

// A display name a caller chooses to break out of its place in a URL or a command line.
const QString kHostileName = QStringLiteral("Eve & Co?x=1#top %ext% /../admin; rm -rf ~ $(id) \"q\"");
// The form in which kHostileName must arrive in a URL. Its "%ext%" becomes "%25ext%25", so a value
// that looks like a placeholder is not filled in a second time, and "&", "=", "?" and "#" can no
// longer split the query. Only "-", ".", "~", letters and digits stay as they are.
const QString kEncodedName =
    QStringLiteral("Eve%20%26%20Co%3Fx%3D1%23top%20%25ext%25%20%2F..%2Fadmin%3B%20rm%20-rf%20~%20%24%28id%29%20%22q%22");

// The whole log file so far. If the file can't be opened, the read gives an empty text, so a check
// with contains() fails instead of passing unnoticed.
QString LogFileText()
{
    QFile file(testkit::TestEnvironment::dataFolder() + QStringLiteral("/tavelo.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Each test writes its cp_* settings after init() has built an empty rig, logs in to the PBX and
// then pushes call events through the simulator. What the launcher recorded, or a local HTTPS
// server received, is the result that is checked.
class TestCallPopup final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostileCallerNameStaysAValueInTheUrl();
    void silentRequestCarriesTheEncodedValues();
    void programGetsTheParametersAsOneArgument();
    void eventsRunForTheChosenDirections_data();
    void eventsRunForTheChosenDirections();
    void pbxValuesWaitForThePbxLeg();

private:
    bool Push(const QString &name, const QVariantMap &keys)
    {
        return m_rig->calls->Push(m_sim, Event(name, keys));
    }
    /// An incoming call from the hostile caller, ringing.
    bool StartHostileCall();
    // Collects the links anew from all recorded launches, so the list grows over a test and a
    // repeated launch shows up as an extra entry. Each call pauses 150 ms first.
    QStringList Opened() const { return crmtest::OpenedLinks(*m_launcher); }

    // Started once and shared by all tests of the class, while the rig and the launcher are new
    // for each test.
    PbxSimulator m_sim;
    // Only fills the rig's constructor argument. The rig is built with configure set to false and
    // so reads nothing from it, and it is never started.
    testkit::CrmServiceFake m_noService;
    std::unique_ptr<testkit::RecordingLauncher> m_launcher;
    std::unique_ptr<crmtest::Rig> m_rig;
};

void TestCallPopup::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

void TestCallPopup::init()
{
    // The launcher is in place before the engines are built, and cleanup() removes it after them,
    // so it is there for the whole life of the rig.
    m_launcher = std::make_unique<testkit::RecordingLauncher>();
    m_rig = std::make_unique<crmtest::Rig>(m_noService, false);
}

void TestCallPopup::cleanup()
{
    m_rig.reset();
    m_launcher.reset();
}

// State 1 is an incoming call that still rings; the tests push state 3 for an answered one. The
// uid "h1" comes back in the later updates, which therefore concern the same call.
bool TestCallPopup::StartHostileCall()
{
    return Push(QStringLiteral("event_call_started"),
                Channel("h1", "101", "+15550100", 1, {{"incoming", 1}, {"connectedName", kHostileName}}));
}


void TestCallPopup::hostileCallerNameStaysAValueInTheUrl()
{
    // The template has no scheme, and the placeholders are written in mixed case on purpose:
    // %callerid% and %Direction% are both filled in.
    SetSettingsValue(QStringLiteral("cp_started_url"),
                     QStringLiteral("crm.example/pop?name=%CALLERID_NAME%&num=%callerid%&dir=%Direction%&ext=%ext%"
                                    "&d=%duration%&id=%callid%&q=%QUEUE_NAME%"));
    SetSettingsValue(QStringLiteral("cp_started_inbound"), true);
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(StartHostileCall());

    const QString expected = QStringLiteral("http://crm.example/pop?name=") + kEncodedName +
                             QStringLiteral("&num=%2B15550100&dir=inbound&ext=101&d=0&id=cdr-h1&q=%QUEUE_NAME%");
    QTRY_COMPARE(Opened(), QStringList{expected});
    QVERIFY(LogFileText().contains(QStringLiteral("CallPopup: ") + expected));
    // Once only, whatever the later updates.
    QVERIFY(Push(QStringLiteral("event_call_updated"),
                 Channel("h1", "101", "+15550100", 1, {{"incoming", 1}, {"connectedName", kHostileName}})));
    // Opened() pauses before it looks, which gives a wrongly repeated launch time to appear.
    QCOMPARE(Opened().size(), 1);
}

void TestCallPopup::silentRequestCarriesTheEncodedValues()
{
    testkit::HttpsFake target;
    target.handler = [](const testkit::HttpsFake::Request &) { return testkit::HttpsFake::Response{200, "ok"}; };
    QVERIFY(target.Start());
    SetSettingsValue(QStringLiteral("cp_answered_url"),
                     target.Url() + QStringLiteral("/popup?caller=%callerid_name%&number=%callerid%"));
    // With the silent switch the program sends the request itself: it has to arrive at the local
    // server, and the desktop's opener must get nothing.
    SetSettingsValue(QStringLiteral("cp_answered_silent"), true);
    SetSettingsValue(QStringLiteral("cp_answered_enable"), true);
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(StartHostileCall());
    // The move to state 3 is what triggers the answered action; the ringing call before it must
    // send nothing, as the count of one request shows.
    QVERIFY(Push(QStringLiteral("event_call_updated"),
                 Channel("h1", "101", "+15550100", 3, {{"incoming", 1}, {"connectedName", kHostileName}})));

    QTRY_COMPARE(target.requests.size(), 1);
    QCOMPARE(target.requests.first().method, QByteArray("GET"));
    // The request target is compared as the server received it, so the encoding is checked on the
    // wire and not only in a log line.
    QCOMPARE(QString::fromLatin1(target.requests.first().target),
             QStringLiteral("/popup?caller=") + kEncodedName + QStringLiteral("&number=%2B15550100"));
    QVERIFY(Opened().isEmpty());
}

void TestCallPopup::programGetsTheParametersAsOneArgument()
{
    SetSettingsValue(QStringLiteral("cp_use_app_exe_path"), true);
    SetSettingsValue(QStringLiteral("cp_started_app_exe"), QStringLiteral("/opt/crm/bin/popup"));
    SetSettingsValue(QStringLiteral("cp_started_app_exe_cmd_params"),
                     QStringLiteral("--caller %callerid_name% --number %CallerID%"));
    // In application mode the URL settings play no part.
    SetSettingsValue(QStringLiteral("cp_started_url"), QStringLiteral("https://crm.example/%callerid%"));
    SetSettingsValue(QStringLiteral("cp_started_silent"), true);
    SetSettingsValue(QStringLiteral("cp_started_inbound"), true);
    // The launcher still records the attempt but reports a failure, which leads to the log line
    // checked below.
    m_launcher->succeed = false;
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(StartHostileCall());

    QTRY_COMPARE(m_launcher->calls().size(), 1);
    const testkit::RecordingLauncher::Call started = m_launcher->calls().first();
    QCOMPARE(started.kind, QStringLiteral("detached"));
    QCOMPARE(started.program, QStringLiteral("/opt/crm/bin/popup"));
    // One list element holds the whole parameter text, with the name unencoded. Quotes, semicolons
    // and "$(id)" stay plain characters because the text is not split into further arguments.
    QCOMPARE(started.arguments, QStringList{QStringLiteral("--caller ") + kHostileName + " --number +15550100"});
    QVERIFY(LogFileText().contains(QLatin1String("Failed to start application.")));
    // The failed start is not repeated.
    QVERIFY(Push(QStringLiteral("event_call_updated"),
                 Channel("h1", "101", "+15550100", 1, {{"incoming", 1}, {"connectedName", kHostileName}})));
    // calls() has no pause of its own, unlike Opened(), so the time for a second start is given
    // here.
    QTest::qWait(100);
    QCOMPARE(m_launcher->calls().size(), 1);
}

void TestCallPopup::eventsRunForTheChosenDirections_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("switches"); // turned on
    QTest::addColumn<QStringList>("events");   // the actions that ran, in order

    // The switches for incoming calls don't share one name pattern: the started action has
    // "_inbound", the answered and finished actions have "_enable".
    const QStringList inbound{"cp_started_inbound", "cp_answered_enable", "cp_finished_enable"};
    const QStringList outbound{"cp_started_outbound", "cp_answered_outbound", "cp_finished_outbound"};
    QTest::newRow("incoming, inbound switches") << true << true << inbound
                                                << QStringList{"started", "answered", "finished"};
    QTest::newRow("incoming, outbound switches") << true << true << outbound << QStringList{};
    // The finished action does not depend on an answer; only the answered action drops out.
    QTest::newRow("incoming never answered") << true << false << inbound << QStringList{"started", "finished"};
    QTest::newRow("outgoing, outbound switches") << false << true << outbound
                                                 << QStringList{"started", "answered", "finished"};
    QTest::newRow("outgoing, started off") << false << true << QStringList{"cp_answered_outbound", "cp_finished_outbound"}
                                           << QStringList{"answered", "finished"};
    QTest::newRow("outgoing, inbound switches") << false << true << inbound << QStringList{};
}

void TestCallPopup::eventsRunForTheChosenDirections()
{
    QFETCH(bool, incoming);
    QFETCH(bool, answer);
    QFETCH(QStringList, switches);
    QFETCH(QStringList, events);

    // All three URLs are set in every row, so the switches alone decide which actions run.
    for (const char *event : {"started", "answered", "finished"})
        SetSettingsValue(QStringLiteral("cp_%1_url").arg(QLatin1String(event)),
                         QStringLiteral("https://crm.example/%1?d=%duration%").arg(QLatin1String(event)));
    for (const QString &key : switches)
        SetSettingsValue(key, true);
    QVERIFY(m_rig->LogIn(m_sim));

    const QVariantMap ringing = Channel("e1", "101", "5550100", incoming ? 1 : 2, {{"incoming", incoming ? 1 : 0}});
    // The same state is sent twice, here and again after the answer, so an action tied to each
    // update instead of to the change would open its link twice.
    QVERIFY(Push(QStringLiteral("event_call_started"), ringing));
    QVERIFY(Push(QStringLiteral("event_call_updated"), ringing));
    if (answer) {
        QVariantMap talking = ringing;
        talking.insert("state", 3);
        QVERIFY(Push(QStringLiteral("event_call_updated"), talking));
        QVERIFY(Push(QStringLiteral("event_call_updated"), talking));
    }
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "e1"}}));

    QStringList expected;
    for (const QString &event : events)
        expected << QStringLiteral("https://crm.example/%1?d=0").arg(event);
    // The order counts as well as the number. For a row without events the comparison holds at
    // once, so it rests on the pause inside Opened().
    QTRY_COMPARE(Opened(), expected);
}

void TestCallPopup::pbxValuesWaitForThePbxLeg()
{
    // The queue name and the call id are values the PBX leg brings, so each URL shows how its
    // action behaves while that leg is absent.
    SetSettingsValue(QStringLiteral("cp_started_url"), QStringLiteral("https://crm.example/start?q=%queue_name%"));
    SetSettingsValue(QStringLiteral("cp_finished_url"), QStringLiteral("https://crm.example/end?id=%callid%"));
    SetSettingsValue(QStringLiteral("cp_started_inbound"), true);
    SetSettingsValue(QStringLiteral("cp_finished_enable"), true);
    QVERIFY(m_rig->LogIn(m_sim));

    // A softphone call without its PBX leg: the started action waits.
    m_rig->calls->softphone->AddLeg(7, true, 2, QStringLiteral("w1"), QStringLiteral("5550100"));
    QVERIFY(m_rig->calls->phone->callList().value(0));
    QVERIFY(Opened().isEmpty());
    // The uid "w1" is the one the softphone leg carries, which joins the PBX leg to the existing
    // call. The channel names no queue, so the placeholder is replaced by nothing.
    QVERIFY(Push(QStringLiteral("event_call_started"), Channel("w1", "101", "5550100", 1, {{"incoming", 1}})));
    QVERIFY(Push(QStringLiteral("event_call_updated"), Channel("w1", "101", "5550100", 1, {{"incoming", 1}})));
    QTRY_COMPARE(Opened(), QStringList{QStringLiteral("https://crm.example/start?q=")});

    // The finished action runs without the PBX leg, with what is known.
    m_rig->calls->softphone->AddLeg(8, true, 2, QStringLiteral("w2"), QStringLiteral("5550101"));
    m_rig->calls->softphone->RemoveLeg(8);
    // The second call never had a PBX leg: its started action did not run at all, and its finished
    // action ran with an empty call id.
    QTRY_COMPARE(Opened(), (QStringList{QStringLiteral("https://crm.example/start?q="),
                                        QStringLiteral("https://crm.example/end?id=")}));
}

TAVELO_TEST_MAIN(TestCallPopup)
#include "tst_callpopup.moc"

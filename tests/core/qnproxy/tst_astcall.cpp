/*
 * Feeds PBX call-event maps to AstCall and compares its public fields after construction and after
 * later updateCall events. One simulated PBX and one logged-in server fixture are set up once and
 * shared, because locations are resolved against the server's conferences, the queue list and the
 * DID ranges loaded at login. In the data-driven tests a _data slot fills a table and the slot of
 * the same name runs once per row. The globals gEdition and gPhone->m_callbackNumbers affect the
 * results, so init() resets both before each run. The last test hands records to gPhone and checks
 * what deleting them does to the phone's calls.
 */
#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

using testkit::PbxSimulator;

namespace {

/// A call map with the keys every row shares; extra keys are merged in, an
/// invalid QVariant removes the key.
QVariantMap callEvent(const QVariantMap &extra = {})
{
    // Without extras this is an internal call on extension 102, while the fixture is logged in as
    // 101. So the default record is not an own channel and gets no location, and a test has to ask
    // for either.
    QVariantMap map{{"uid", "pbx-1"},
                    {"sip_call_id", "sip-1"},
                    {"number", "102"},
                    {"time", 1700000000},
                    {"pbx_user", 1},
                    {"ctype", 1},
                    {"state", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // Removing the key, rather than storing an empty value, lets a row test an absent pbx_user
        // or state separately from one that is 0.
        if (it.value().isValid())
            map.insert(it.key(), it.value());
        else
            map.remove(it.key());
    }
    return map;
}

// Value for the nested "agent" key of an event. All three keys are set here, so a row that needs
// one missing writes its own map.
QVariantMap agentFields(int dynamic, int onCall, const QString &queue = QStringLiteral("Sales Queue"))
{
    return QVariantMap{{"dynamic", dynamic}, {"on_call", onCall}, {"queue", queue}};
}

} // namespace

class TestAstCall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void ownChannelRule_data();
    void ownChannelRule();
    void constructionFields_data();
    void constructionFields();
    void stateMapping_data();
    void stateMapping();
    void kindDecidesConnectedPartyAndConference();
    void agentMap_data();
    void agentMap();
    void location_data();
    void location();
    void locationTimeFollowsChanges();
    void didLookedUpOnce();
    void destructionDetachesOnlyOwnLegs();

private:
    // Members are destroyed in reverse order, so the simulator declared first outlives the fixture
    // that is connected to it.
    PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
};

void TestAstCall::initTestCase()
{
    // Registration lets a Call pointer be stored as a signal argument, which QSignalSpy does with
    // the arguments it records.
    qRegisterMetaType<Call *>("Call*");
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    g_LoginProfile = QStringLiteral("profiles/test");
    // A supervisor's login also loads the DID ranges the location reads.
    gEdition = EditionSupervisor;
    qnpapi::init();
    m_fx = std::make_unique<ServerFixture>();

    // A failure in initTestCase makes Qt Test skip the test functions, so nothing below runs
    // without a working simulator.
    QVERIFY(m_sim.Start());
    // A DID range written with a leading zero; the look-up matches numbers of the same length only.
    m_sim.SetReply("dids", {{"dids", QVariantList{QVariantMap{{"destination", "500"},
                                                              {"did_number", "015550000"},
                                                              {"did_number_end", "015550099"}}}}});
    // The "dids" reply has to be in place before Connect, since the login fetches the ranges.
    m_sim.ConfigureClient();
    m_fx->windows->SetLoginInProgress(true);
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"),
                          QStringLiteral("alice-pw"), QString());
    // Login completes through the event loop, so the check is retried while events are processed,
    // for up to 20 seconds instead of the macro's default of 5.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->windows->IsLoggedIn(), 20000);
    // The own-channel rows rely on this extension: "101" is the logged-in user and "102" is
    // somebody else.
    QCOMPARE(m_fx->server->GetUsername(false), QStringLiteral("101"));

    // A conference running in room 800 and a dynamic one.
    m_sim.PushEvent({{"type", "event"}, {"event", "event_conf_started"}, {"uid", "conf-800"}, {"number", "800"},
                     {"name", "Board Room"}});
    m_sim.PushEvent({{"type", "event"}, {"event", "event_conf_started"}, {"uid", "dyn-1"}, {"number", "9001"},
                     {"dynamic_conf", 1}, {"name", "ignored"}});
    // Wait for the conference pushed last. Once dyn-1 is known, the earlier conf-800 must have
    // been handled too, so a plain QVERIFY is enough for it.
    QTRY_VERIFY(m_fx->server->findAstConfByUid(QStringLiteral("dyn-1")));
    QVERIFY(m_fx->server->findAstConfByUid(QStringLiteral("conf-800")));

    // Lets the location rows resolve "Sales Queue" to number 600. The queue "Night" is not added,
    // which is what its row depends on.
    g_CallCenterManager->AddQueue(new Queue{QStringLiteral("Sales Queue"), QStringLiteral("600")});
}

void TestAstCall::cleanupTestCase()
{
    // The fixture goes first, while the profile and edition it was running with are still set.
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
}

void TestAstCall::init()
{
    // Tests leave these globals changed: constructionFields ends with the office edition, and
    // ownChannelRule leaves its callback numbers behind. Qt Test calls init() before each data row
    // as well, so no row inherits them.
    gEdition = EditionSupervisor;
    gPhone->m_callbackNumbers.clear();
}

void TestAstCall::ownChannelRule_data()
{
    QTest::addColumn<QString>("number");
    // A QVariant column, because a row must be able to carry "key missing" (invalid), a number or
    // a text.
    QTest::addColumn<QVariant>("pbxUser");
    QTest::addColumn<QStringList>("callbackNumbers");
    QTest::addColumn<bool>("expectedOwn");

    // Two ways lead to an own channel. The number is the user's extension and pbx_user is set, or
    // the number is among the callback numbers, whatever pbx_user says.
    QTest::newRow("own extension, PBX user") << "101" << QVariant(1) << QStringList() << true;
    QTest::newRow("own extension, pbx_user 0") << "101" << QVariant(0) << QStringList() << false;
    QTest::newRow("own extension, pbx_user missing") << "101" << QVariant() << QStringList() << false;
    // The extension rule fails here because of pbx_user 0, so the true result can come from the
    // callback list alone.
    QTest::newRow("own extension, pbx_user 0, also a callback number")
        << "101" << QVariant(0) << QStringList{"101"} << true;
    QTest::newRow("callback mobile number") << "+385915550101" << QVariant(0) << QStringList{"+385915550101"}
                                            << true;
    QTest::newRow("other user's extension") << "102" << QVariant(1) << QStringList{"+385915550101"} << false;
    // A pbx_user sent as text counts like the number 1.
    QTest::newRow("own extension as text 1") << "101" << QVariant(QStringLiteral("1")) << QStringList() << true;
}

void TestAstCall::ownChannelRule()
{
    QFETCH(QString, number);
    QFETCH(QVariant, pbxUser);
    QFETCH(QStringList, callbackNumbers);
    QFETCH(bool, expectedOwn);

    QMap<QString, int> callbacks;
    // The map's values merely have to be ints; the expected results depend on its keys, the
    // numbers.
    int device = 20;
    for (const QString &callback : callbackNumbers)
        callbacks.insert(callback, device++);
    // Must be set before the AstCall is built, because own is checked straight after construction
    // with no update in between.
    gPhone->m_callbackNumbers = callbacks;

    // The role does not matter for the rule.
    for (int edition : {int(EditionOffice), int(EditionSupervisor)}) {
        gEdition = edition;
        AstCall call(callEvent({{"number", number}, {"pbx_user", pbxUser}}));
        QCOMPARE(call.own, expectedOwn);
        QCOMPARE(call.type, DevCall::AstLeg);
        // A new record is not tied to a phone call. The id is filled in by gPhone->newDevCall, as
        // destructionDetachesOnlyOwnLegs shows.
        QVERIFY(call.callUid.isEmpty());
    }
}

void TestAstCall::constructionFields_data()
{
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<bool>("external");
    QTest::addColumn<bool>("inboundTrunk");
    QTest::addColumn<bool>("outboundTrunk");
    QTest::addColumn<QString>("did");
    QTest::addColumn<QString>("callOriginator");

    // Each row sends both a DID and an originator, so the expected columns show which one is kept:
    // the DID with the inbound flag, the originator on an outbound trunk.
    const QVariantMap trunkKeys{{"did", "015550042"}, {"call_originator", "104"}};
    QVariantMap row = trunkKeys;
    row.insert("pbx_user", QVariant());
    // A missing pbx_user counts as 0, so the call is external. External without the inbound flag
    // means outbound trunk, hence originator "104" is kept and the DID dropped.
    QTest::newRow("pbx_user and pbx_inbound_call missing: outbound trunk")
        << row << true << false << true << "" << "104";
    row = trunkKeys;
    row.insert("pbx_user", 0);
    row.insert("pbx_inbound_call", 1);
    QTest::newRow("external inbound") << row << true << true << false << "015550042" << "";
    row = trunkKeys;
    row.insert("pbx_user", 1);
    QTest::newRow("internal") << row << false << false << false << "" << "";
    row = trunkKeys;
    row.insert("pbx_user", 1);
    row.insert("pbx_inbound_call", 1);
    // The inbound flag is independent of pbx_user: this call is not external, yet inboundTrunk is
    // set and the DID kept. An outbound trunk does need an external call.
    QTest::newRow("internal with inbound flag keeps the DID") << row << false << true << false << "015550042" << "";
    row = trunkKeys;
    row.insert("pbx_user", 0);
    row.insert("pbx_inbound_call", 0);
    QTest::newRow("external, pbx_inbound_call 0") << row << true << false << true << "" << "104";
}

void TestAstCall::constructionFields()
{
    QFETCH(QVariantMap, extra);
    QFETCH(bool, external);
    QFETCH(bool, inboundTrunk);
    QFETCH(bool, outboundTrunk);
    QFETCH(QString, did);
    QFETCH(QString, callOriginator);

    // These keys are the same for every row and are checked below against values that callEvent
    // does not supply by default.
    extra.insert("callrecord", 2);
    extra.insert("incoming", 1);
    extra.insert("did_called", "+38515550001");
    extra.insert("trunk", "trunk-a");
    extra.insert("cdr_uid", "cdr-7");
    gEdition = EditionOffice;
    AstCall call(callEvent(extra));
    QCOMPARE(call.external, external);
    QCOMPARE(call.inboundTrunk, inboundTrunk);
    QCOMPARE(call.outboundTrunk, outboundTrunk);
    QCOMPARE(call.did, did);
    QCOMPARE(call.callOriginator, callOriginator);

    QCOMPARE(call.uid, QStringLiteral("pbx-1"));
    QCOMPARE(call.sipCallId, QStringLiteral("sip-1"));
    QCOMPARE(call.number, QStringLiteral("102"));
    QCOMPARE(call.time, 1700000000u);
    QCOMPARE(call.callRecord, 2);
    QVERIFY(call.incoming);
    QCOMPARE(call.didCalled, QStringLiteral("+38515550001"));
    QCOMPARE(call.cdrUid, QStringLiteral("cdr-7"));
    QCOMPARE(call.getTrunk(), QStringLiteral("trunk-a"));
    QVERIFY(call.agentId.isEmpty());

    // Every update rewrites state, cdr_uid, queue and the trunk from the new event.
    call.updateCall(callEvent({{"queue", "Sales Queue"}}));
    QCOMPARE(call.queue, QStringLiteral("Sales Queue"));
    // This event has neither cdr_uid nor trunk. A missing key empties the field, so "cdr-7" and
    // "trunk-a" do not survive from construction.
    QVERIFY(call.cdrUid.isEmpty());
    QVERIFY(call.getTrunk().isEmpty());
    call.updateCall(callEvent({{"cdr_uid", "cdr-8"}}));
    // The same rule in the other direction: the queue set by the previous event is gone because
    // this one does not name it.
    QVERIFY(call.queue.isEmpty());
    QCOMPARE(call.cdrUid, QStringLiteral("cdr-8"));
    // Construction-only fields stay.
    QCOMPARE(call.callRecord, 2);
    QCOMPARE(call.sipCallId, QStringLiteral("sip-1"));
}

void TestAstCall::stateMapping_data()
{
    QTest::addColumn<QVariantList>("states"); // PBX states of successive events; invalid = key missing
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<bool>("expectedAnswered");

    // PBX states 1 and 2 map to themselves, 3 becomes 5 and also sets answered, and other values
    // or a missing key give 0.
    QTest::newRow("1 ringing in") << QVariantList{1} << 1 << false;
    QTest::newRow("2 ringing out") << QVariantList{2} << 2 << false;
    QTest::newRow("3 talking") << QVariantList{3} << 5 << true;
    QTest::newRow("4 unknown") << QVariantList{4} << 0 << false;
    QTest::newRow("0") << QVariantList{0} << 0 << false;
    // 5 is the record's own value for talking, not a PBX state, so it must not pass through the
    // mapping unchanged.
    QTest::newRow("5 is not talking") << QVariantList{5} << 0 << false;
    QTest::newRow("missing") << QVariantList{QVariant()} << 0 << false;
    // The state follows the latest event but answered is latched: 1, 3, 2 ends in state 2, with
    // answered still true from the 3.
    QTest::newRow("answered stays after the state drops") << QVariantList{1, 3, 2} << 2 << true;
    QTest::newRow("answered stays after a missing state") << QVariantList{3, QVariant()} << 0 << true;
    QTest::newRow("ringing, then unknown") << QVariantList{1, 9} << 0 << false;
}

void TestAstCall::stateMapping()
{
    QFETCH(QVariantList, states);
    QFETCH(int, expectedState);
    QFETCH(bool, expectedAnswered);

    // The first state goes through the constructor and the rest through updateCall, so both paths
    // must share one mapping.
    AstCall call(callEvent({{"state", states.first()}}));
    for (int i = 1; i < states.size(); ++i)
        call.updateCall(callEvent({{"state", states.at(i)}}));
    QCOMPARE(call.state, expectedState);
    QCOMPARE(call.answered, expectedAnswered);
}

// One record lives through four events of changing ctype. Each event sends fields that its kind
// should ignore, or omits fields that its kind should clear.
void TestAstCall::kindDecidesConnectedPartyAndConference()
{
    AstCall call(callEvent({{"ctype", 1}, {"connectedNum", "103"}, {"connectedName", "Zoe"}, {"confid", "c1"}}));
    QCOMPARE(call.ctype, 1);
    QCOMPARE(call.connectedNum, QStringLiteral("103"));
    QCOMPARE(call.connectedName, QStringLiteral("Zoe"));
    // The event did carry confid "c1", but kind 1 does not read it.
    QVERIFY(call.confId.isEmpty());

    // Kind 2: only the conference id changes.
    call.updateCall(callEvent({{"ctype", 2}, {"connectedNum", "999"}, {"connectedName", "X"}, {"confid", "c2"},
                               {"agent", agentFields(1, 1)}}));
    QCOMPARE(call.ctype, 2);
    QCOMPARE(call.confId, QStringLiteral("c2"));
    QCOMPARE(call.connectedNum, QStringLiteral("103"));
    QCOMPARE(call.connectedName, QStringLiteral("Zoe"));
    // The agent map in this event has dynamic 1 and would set the flag on kind 1.
    QVERIFY(!call.dynamicAgent);

    // Kind 1 again takes the party afresh, empty when missing; the conference id stays.
    call.updateCall(callEvent({{"ctype", 1}}));
    QVERIFY(call.connectedNum.isEmpty());
    QVERIFY(call.connectedName.isEmpty());
    QCOMPARE(call.confId, QStringLiteral("c2"));

    // Other kinds carry neither.
    call.updateCall(callEvent({{"ctype", 3}, {"connectedNum", "105"}, {"confid", "c3"}}));
    QCOMPARE(call.ctype, 3);
    // The party was already empty, so this shows that "105" is not taken over, just as "c3" does
    // not replace "c2".
    QVERIFY(call.connectedNum.isEmpty());
    QCOMPARE(call.confId, QStringLiteral("c2"));
}

void TestAstCall::agentMap_data()
{
    QTest::addColumn<QVariantList>("events"); // successive events, each {"ctype", "agent"}
    QTest::addColumn<bool>("dynamicAgent");
    QTest::addColumn<bool>("agentOnCall");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<QString>("agentQueue");

    // Packs one event's two varying keys; agentMap() merges them over the callEvent defaults.
    auto ev = [](int ctype, const QVariant &agent) {
        return QVariant(QVariantMap{{"ctype", ctype}, {"agent", agent}});
    };
    // The queue is read whatever dynamic says, but on_call 1 counts for dynamic agents alone, so
    // agentOnCall stays false.
    QTest::newRow("dynamic 0 leaves on_call unread") << QVariantList{ev(1, agentFields(0, 1))} << false << false
                                                     << false << "Sales Queue";
    QTest::newRow("dynamic missing") << QVariantList{ev(1, QVariantMap{{"on_call", 1}, {"queue", "Q"}})} << false
                                     << false << false << "Q";
    QTest::newRow("dynamic 1 marks incoming and reads on_call")
        << QVariantList{ev(1, agentFields(1, 1))} << true << true << true << "Sales Queue";
    // The second event says dynamic 0 and is not believed: dynamicAgent and incoming stay true.
    // on_call and queue are still read, giving false and "Other".
    QTest::newRow("once dynamic, dynamic is not read again")
        << QVariantList{ev(1, agentFields(1, 1)), ev(1, agentFields(0, 0, "Other"))} << true << false << true << "Other";
    QTest::newRow("dynamic 0 then 1") << QVariantList{ev(1, agentFields(0, 1)), ev(1, agentFields(1, 0))} << true << false
                                      << true << "Sales Queue";
    QTest::newRow("agent data ignored on kind 2")
        << QVariantList{ev(2, agentFields(1, 1))} << false << false << false << "";
    // An empty map is treated like no agent data, so the values of the first event are kept
    // instead of being reset.
    QTest::newRow("empty agent map changes nothing")
        << QVariantList{ev(1, agentFields(1, 1)), ev(1, QVariantMap())} << true << true << true << "Sales Queue";
    // A text does not convert to a map and yields an empty one, so this behaves like having no
    // agent data.
    QTest::newRow("agent that is not a map") << QVariantList{ev(1, QStringLiteral("x"))} << false << false << false
                                             << "";
}

void TestAstCall::agentMap()
{
    QFETCH(QVariantList, events);
    QFETCH(bool, dynamicAgent);
    QFETCH(bool, agentOnCall);
    QFETCH(bool, incoming);
    QFETCH(QString, agentQueue);

    // Built with kind 3 and incoming 0, so that every agent event of the row arrives through
    // updateCall, and a true incoming can only come from a dynamic agent.
    AstCall call(callEvent({{"incoming", 0}, {"ctype", 3}}));
    for (const QVariant &event : events)
        call.updateCall(callEvent(event.toMap()));
    QCOMPARE(call.dynamicAgent, dynamicAgent);
    QCOMPARE(call.agentOnCall, agentOnCall);
    QCOMPARE(call.incoming, incoming);
    QCOMPARE(call.agentQueue, agentQueue);
}

void TestAstCall::location_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");

    const int sup = EditionSupervisor;
    const QVariantMap external{{"pbx_user", 0}};
    // Starts from pbx_user 0, because internal calls get no location. A key in the argument
    // overrides the base.
    auto with = [&external](const QVariantMap &more) {
        QVariantMap map = external;
        for (auto it = more.begin(); it != more.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    };

    // Conference wins over queue: the event names a queue as well, and it is ignored. The row
    // "queue" shows in turn that a queue wins over the connected party.
    QTest::newRow("room conference") << sup << with({{"ctype", 2}, {"confid", "conf-800"}, {"queue", "Sales Queue"}})
                                     << true << "Conference" << "Board Room" << "800";
    // The name pushed with dyn-1 is not used; dynamic conferences get a fixed text here, while the
    // number 9001 is kept.
    QTest::newRow("dynamic conference") << sup << with({{"ctype", 2}, {"confid", "dyn-1"}}) << true << "Conference"
                                        << "Instant conference" << "9001";
    // A conference the server does not know still sets the type, with name and number left empty.
    // An unknown queue likewise keeps its type and its name, but has no number.
    QTest::newRow("unknown conference") << sup << with({{"ctype", 2}, {"confid", "nope"}}) << true << "Conference"
                                        << "" << "";
    QTest::newRow("queue") << sup << with({{"queue", "Sales Queue"}, {"connectedNum", "102"}}) << true << "Queue"
                           << "Sales Queue" << "600";
    QTest::newRow("unknown queue") << sup << with({{"queue", "Night"}}) << true << "Queue" << "Night" << "";
    // The connected number equals the DID, so the call has not moved on yet. 015550042 lies in the
    // range 015550000 to 015550099, whose destination 500 is the main menu.
    QTest::newRow("at a DID with a destination")
        << sup
        << with({{"pbx_inbound_call", 1}, {"did", "015550042"}, {"connectedNum", "015550042"}})
        << true << "IVR" << "Main Menu" << "500";
    // Eight digits against a nine-digit range: no match although the numeric value would fit, so
    // the DID itself serves as name and number.
    QTest::newRow("at a DID of another length")
        << sup << with({{"pbx_inbound_call", 1}, {"did", "15550042"}, {"connectedNum", "15550042"}}) << true << "DID"
        << "15550042" << "15550042";
    QTest::newRow("at a DID without destination")
        << sup << with({{"pbx_inbound_call", 1}, {"did", "+4930123"}, {"connectedNum", "+4930123"}}) << true << "DID"
        << "+4930123" << "+4930123";
    // The connected number differs from the DID, so the range is not consulted and the party 102
    // decides.
    QTest::newRow("past its DID, at a user")
        << sup << with({{"pbx_inbound_call", 1}, {"did", "015550042"}, {"connectedNum", "102"}}) << true << "User"
        << "Bob Example" << "102";
    QTest::newRow("user") << sup << with({{"connectedNum", "103"}}) << true << "User" << QString::fromUtf8("Zoë Åkesson")
                          << "103";
    QTest::newRow("IVR destination") << sup << with({{"connectedNum", "500"}}) << true << "IVR" << "Main Menu"
                                     << "500";
    QTest::newRow("room destination") << sup << with({{"connectedNum", "801"}}) << true << "Conference"
                                      << "Daily Stand-up" << "801";
    QTest::newRow("other") << sup << with({{"connectedNum", "+15550100"}}) << true << "Other" << "+15550100"
                           << "+15550100";
    QTest::newRow("other, no connected party") << sup << with({{"ctype", 3}}) << true << "Other" << "" << "";
    // The remaining rows get no location: the call is internal, or the edition is not supervisor.
    QTest::newRow("internal call has none") << sup << QVariantMap{{"pbx_user", 1}, {"connectedNum", "103"}} << false
                                            << "" << "" << "";
    QTest::newRow("standard user has none") << int(EditionOffice) << with({{"connectedNum", "103"}}) << false << ""
                                            << "" << "";
    QTest::newRow("agent has none") << int(EditionAgent) << with({{"queue", "Sales Queue"}}) << false << "" << ""
                                    << "";
    QTest::newRow("receptionist has none") << int(EditionReceptionist) << with({{"connectedNum", "103"}}) << false
                                           << "" << "" << "";
}

void TestAstCall::location()
{
    QFETCH(int, edition);
    QFETCH(QVariantMap, extra);
    QFETCH(bool, isSet);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, number);

    gEdition = edition;
    AstCall call(callEvent(extra));
    QCOMPARE(call.location.isSet, isSet);
    QCOMPARE(call.location.type, type);
    QCOMPARE(call.location.name, name);
    QCOMPARE(call.location.number, number);
    // A location set at construction takes its time from the event, and an unset one keeps 0.
    QCOMPARE(call.location.time, isSet ? 1700000000u : 0u);
}

void TestAstCall::locationTimeFollowsChanges()
{
    const QVariantMap atUser{{"pbx_user", 0}, {"connectedNum", "102"}, {"time", 1600000000}};
    AstCall call(callEvent(atUser));
    QCOMPARE(call.location.time, 1600000000u);

    // Same place again: the time at which the call got there stays.
    call.updateCall(callEvent(atUser));
    QCOMPARE(call.location.time, 1600000000u);
    QCOMPARE(call.location.number, QStringLiteral("102"));

    // A new number.
    const uint before = uint(QDateTime::currentSecsSinceEpoch());
    // The event carries the callEvent default time 1700000000, but a move after construction is
    // stamped with the current clock. Hence the check against a before and after bracket.
    call.updateCall(callEvent({{"pbx_user", 0}, {"connectedNum", "103"}}));
    const uint movedAt = call.location.time;
    QVERIFY(movedAt >= before && movedAt <= uint(QDateTime::currentSecsSinceEpoch()));

    // Unchanged again, then a new type and number.
    call.location.time = 1;
    call.updateCall(callEvent({{"pbx_user", 0}, {"connectedNum", "103"}}));
    // The 1 planted above is a marker: any restamping would overwrite it, so it proves that an
    // unchanged place leaves the time alone.
    QCOMPARE(call.location.time, 1u);
    call.updateCall(callEvent({{"pbx_user", 0}, {"ctype", 2}, {"confid", "nope"}}));
    QCOMPARE(call.location.type, QStringLiteral("Conference"));
    QVERIFY(call.location.time >= before);

    // Roles other than supervisor do not move the location at all.
    gEdition = EditionOffice;
    call.location.time = 2;
    call.updateCall(callEvent({{"pbx_user", 0}, {"connectedNum", "105"}}));
    QCOMPARE(call.location.time, 2u);
    // For a supervisor this event would have moved the call to 105. The marker 2 and the old type
    // show that the update left the location untouched.
    QCOMPARE(call.location.type, QStringLiteral("Conference"));
}

void TestAstCall::didLookedUpOnce()
{
    const QVariantMap atDid{{"pbx_user", 0},
                            {"pbx_inbound_call", 1},
                            {"did", "015550042"},
                            {"connectedNum", "015550042"}};
    AstCall call(callEvent(atDid));
    // The destination is resolved during construction and stored in the location, separately from
    // the displayed name and number.
    QVERIFY(call.location.didResolved);
    QCOMPARE(call.location.didNumber, QStringLiteral("500"));
    QCOMPARE(call.location.didName, QStringLiteral("Main Menu"));

    // The cached answer is used on later events, not a new look-up.
    call.location.didName = QStringLiteral("cached");
    call.updateCall(callEvent(atDid));
    QCOMPARE(call.location.name, QStringLiteral("cached"));
    QCOMPARE(call.location.number, QStringLiteral("500"));

    // Moving on and coming back keeps the cache too.
    call.updateCall(callEvent({{"pbx_user", 0}, {"pbx_inbound_call", 1}, {"connectedNum", "102"}}));
    QCOMPARE(call.location.type, QStringLiteral("User"));
    call.updateCall(callEvent(atDid));
    QCOMPARE(call.location.name, QStringLiteral("cached"));
}

void TestAstCall::destructionDetachesOnlyOwnLegs()
{
    QSignalSpy finished(gPhone, &Phone::callFinished);

    auto *own = new AstCall(callEvent({{"uid", "own-1"}, {"number", "101"}}));
    QVERIFY(own->own);
    // Creates a phone call for the leg and links the two: the phone call holds the record's uid,
    // and the record's callUid holds the phone call's.
    gPhone->newDevCall(own);
    QCOMPARE(gPhone->callList().size(), 1);
    Call *phoneCall = gPhone->callList().first();
    QCOMPARE(phoneCall->getAstUid(), QStringLiteral("own-1"));
    QCOMPARE(own->callUid, phoneCall->uid);
    // Deleting an own leg ends its phone call too: callFinished fires once and the list is empty.
    delete own;
    QCOMPARE(finished.count(), 1);
    QVERIFY(gPhone->callList().isEmpty());

    // A record of another user's channel never reaches the phone, even with an owner id.
    auto *other = new AstCall(callEvent({{"uid", "other-1"}, {"number", "102"}}));
    QVERIFY(!other->own);
    gPhone->newDevCall(other);
    // Copied before the delete, because the id is needed afterwards to find the phone call.
    const QString otherCallId = other->callUid;
    delete other;
    // Still 1: deleting the foreign record finished nothing, and its phone call can still be
    // found.
    QCOMPARE(finished.count(), 1);
    QVERIFY(gPhone->FindCall(otherCallId));
    // The phone call outlived its record, so it is ended by hand. This leaves gPhone without it,
    // and the second signal shows that the spy was still counting.
    gPhone->destroyCall(otherCallId);
    QCOMPARE(finished.count(), 2);
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included here, after
// the full definition.
TAVELO_TEST_MAIN(TestAstCall)
#include "tst_astcall.moc"

// The CRM pop-up of a call, with the CRM client logged in to a local HTTPS
// CRM service and the call model fed by the PBX simulator: the customer's
// record opens at the moment the user chose, at most once; a call log the
// service created opens instead of the record; a customer already in the
// contact store needs no search; a softphone call searches once its PBX leg
// exists.

#include "core/contacts/contactmanager.h"
#include "core/crm/crmpopup.h"
#include "core/phone/call.h"
#include "tests/core/crm/crmrig.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"

using callmodel::Channel;
using callmodel::Event;
using testkit::CrmServiceFake;
using testkit::PbxSimulator;

namespace {

// Serves both as the page the service reports for Ann and as the page in her stored contact row,
// so either source must lead to this same link.
const QString kRecord = QStringLiteral("https://crm.example/customers/17");

// Her work number is the one every call in these tests carries, once written with blanks as "+1
// 555 0100".
CrmServiceFake::Customer Ann()
{
    CrmServiceFake::Customer ann;
    ann.id = QStringLiteral("c-17");
    ann.name = QStringLiteral("Ann Customer");
    ann.type = QStringLiteral("Lead");
    ann.webpage = kRecord;
    ann.workphone = QStringLiteral("+15550100");
    return ann;
}

} // namespace

class TestCrmPopup final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordOpensAtTheChosenMoment_data();
    void recordOpensAtTheChosenMoment();
    void recordOpensAtTheEndAfterFiveSecondsOfTalk();
    void customerInTheContactStore_data();
    void customerInTheContactStore();
    void softphoneCallSearchesOnceItsPbxLegExists();
    void inactiveCrmLeavesCallsAlone();

private:
    // Passes the model's own result back, so a QVERIFY around it fails at the event that was not
    // accepted.
    bool Push(const QString &name, const QVariantMap &keys)
    {
        return m_rig->calls->Push(m_sim, Event(name, keys));
    }
    // Holds all links since init() made the launcher, repeats included. Comparing the whole list
    // therefore checks the count as well as the address: a record opened twice fails even though
    // the link is right.
    QStringList Opened() const { return crmtest::OpenedLinks(*m_launcher); }

    // Started once in initTestCase() and shared by all tests, while the three objects below are
    // rebuilt for every test and data row.
    PbxSimulator m_sim;
    std::unique_ptr<CrmServiceFake> m_service;
    std::unique_ptr<testkit::RecordingLauncher> m_launcher;
    std::unique_ptr<crmtest::Rig> m_rig;
};

void TestCrmPopup::initTestCase()
{
    // Qt needs the type registered under this name to carry a Call pointer as an argument of a
    // queued signal.
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

// The service gets its customers and is started before the rig is built on it.
void TestCrmPopup::init()
{
    m_service = std::make_unique<CrmServiceFake>();
    crmtest::KnowAlice(*m_service);
    m_service->customers = {Ann()};
    QVERIFY(m_service->Start());
    m_launcher = std::make_unique<testkit::RecordingLauncher>();
    m_rig = std::make_unique<crmtest::Rig>(*m_service);
}

void TestCrmPopup::cleanup()
{
    // Torn down in reverse order of creation: the rig was built on a reference to the service, so
    // it has to go while the service still exists.
    m_rig.reset();
    m_launcher.reset();
    m_service.reset();
}



// The same number means different things per direction: 0 opens on the answer for incoming calls
// and never for outgoing ones, 2 is the other way round, and 1 opens while ringing for both.
void TestCrmPopup::recordOpensAtTheChosenMoment_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("mode"); // "inbound_url_popup" or "outbound_url_popup"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("crmName");
    QTest::addColumn<QString>("opensAt"); // "ringing", "answer" or "" (never)

    QTest::newRow("incoming 0: on the answer") << true << 0 << true << "" << "answer";
    QTest::newRow("incoming 0, never answered: not even at the end") << true << 0 << false << "" << "";
    QTest::newRow("incoming 1: at once") << true << 1 << true << "" << "ringing";
    QTest::newRow("incoming 2: never") << true << 2 << true << "" << "";
    // The call ends right after the answer, so it stays below the five seconds of talk;
    // recordOpensAtTheEndAfterFiveSecondsOfTalk() covers the long call.
    QTest::newRow("incoming 3, a short call: never") << true << 3 << true << "" << "";
    QTest::newRow("outgoing 0: never") << false << 0 << true << "" << "";
    QTest::newRow("outgoing 1: when dialled") << false << 1 << true << "" << "ringing";
    QTest::newRow("outgoing 2: on the answer") << false << 2 << true << "" << "answer";
    QTest::newRow("unknown mode") << true << 7 << true << "" << "";
    // Differs from "incoming 1: at once" in the CRM name alone, so the name is what holds the
    // pop-up back. The customer must still be found.
    QTest::newRow("AppliedEpic opens nothing") << true << 1 << true << "AppliedEpic" << "";
}

void TestCrmPopup::recordOpensAtTheChosenMoment()
{
    QFETCH(bool, incoming);
    QFETCH(int, mode);
    QFETCH(bool, answer);
    QFETCH(QString, crmName);
    QFETCH(QString, opensAt);

    SetSettingsValue(incoming ? QStringLiteral("inbound_url_popup") : QStringLiteral("outbound_url_popup"), mode);
    QVERIFY(m_rig->LogIn(m_sim));
    m_rig->crm->LoadConfigFromServer({{"config", QVariantMap{{"crm_name", crmName}}}});
    // The fourth argument is the channel's state: 1 for the ringing incoming call, 2 for the
    // outgoing one being dialled. The answer below sets it to 3.
    const QVariantMap ringing =
        Channel("p1", "101", "+15550100", incoming ? 1 : 2, {{"incoming", incoming ? 1 : 0}});
    QVERIFY(Push(QStringLiteral("event_call_started"), ringing));
    Call *call = m_rig->CallWithUid(QStringLiteral("p1"));
    QVERIFY(call);
    // The customer arrives asynchronously. Without this wait the rows that expect nothing would
    // pass at once on a list that is empty only because the search is still running.
    QTRY_VERIFY(call->getCrmContactInfo());
    QTRY_COMPARE(Opened(), opensAt == QLatin1String("ringing") ? QStringList{kRecord} : QStringList());

    if (answer) {
        QVariantMap talking = ringing;
        talking.insert("state", 3);
        QVERIFY(Push(QStringLiteral("event_call_updated"), talking));
        // The same update again: a call that is already talking must not open its record a second
        // time.
        QVERIFY(Push(QStringLiteral("event_call_updated"), talking));
    }
    const QStringList onceOpened = opensAt.isEmpty() ? QStringList() : QStringList{kRecord};
    QTRY_COMPARE(Opened(), opensAt == QLatin1String("ringing") || opensAt == QLatin1String("answer") ? onceOpened
                                                                                                 : QStringList());
    // The end of the call is a further chance to open the record. In the row "incoming 0, never
    // answered" the list must stay empty here too, and in the others it must not grow.
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "p1"}}));
    QVERIFY(!m_rig->CallWithUid(QStringLiteral("p1")));
    QTRY_COMPARE(Opened(), onceOpened);
}

void TestCrmPopup::recordOpensAtTheEndAfterFiveSecondsOfTalk()
{
    SetSettingsValue(QStringLiteral("inbound_url_popup"), 3);
    SetSettingsValue(QStringLiteral("outbound_url_popup"), 3);
    QVERIFY(m_rig->LogIn(m_sim));
    // One incoming and one outgoing call, both talking.
    const QVariantMap in = Channel("t1", "101", "+15550100", 3, {{"incoming", 1}});
    // Starts at state 2 and reaches 3 by an update, while the incoming call is at 3 from its first
    // event. The blanks in the number must not keep the customer from being found.
    const QVariantMap out = Channel("t2", "101", "+1 555 0100", 2);
    QVERIFY(Push(QStringLiteral("event_call_started"), in));
    QVERIFY(Push(QStringLiteral("event_call_started"), out));
    QVariantMap talking = out;
    talking.insert("state", 3);
    QVERIFY(Push(QStringLiteral("event_call_updated"), talking));
    QVERIFY(Push(QStringLiteral("event_call_updated"), in));
    // Both customers have to be known before the calls end, since the record to open comes from
    // them.
    QTRY_VERIFY(m_rig->CallWithUid(QStringLiteral("t1"))->getCrmContactInfo());
    QTRY_VERIFY(m_rig->CallWithUid(QStringLiteral("t2"))->getCrmContactInfo());
    QVERIFY(m_rig->CallWithUid(QStringLiteral("t1"))->answered);
    QVERIFY(m_rig->CallWithUid(QStringLiteral("t2"))->answered);
    // Just over five seconds, counted after both calls were seen as answered. Events keep running
    // meanwhile, so a record opened too early would show in the next check.
    QTest::qWait(5200);
    QVERIFY(Opened().isEmpty());
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "t1"}}));
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "t2"}}));
    // The same link twice: the limit of one opening holds per call, not per customer.
    QTRY_COMPARE(Opened(), (QStringList{kRecord, kRecord}));
}

void TestCrmPopup::customerInTheContactStore_data()
{
    QTest::addColumn<bool>("automaticCallLog");
    QTest::addColumn<QList<QByteArray>>("requests"); // to the service after the login
    QTest::addColumn<QString>("opened");             // %1: the service's URL

    QTest::newRow("no search, the record opens") << false << QList<QByteArray>{} << kRecord;
    // The service's URL can't be filled in here, because QtTest runs this function before init()
    // creates the service; the test puts it in place of %1.
    QTest::newRow("automatic call log: created at once, the log opens")
        << true << QList<QByteArray>{"/calllog&async=no"} << "%1/calllogs/log-1";
}

void TestCrmPopup::customerInTheContactStore()
{
    QFETCH(bool, automaticCallLog);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QString, opened);

    SetSettingsValue(QStringLiteral("inbound_url_popup"), 1);
    // The rows share one name and so describe one contact. That name differs from the service's
    // "Ann Customer", which lets the last check tell where the customer came from.
    testkit::AppendContactRows({{"Ann Stored", "crm_numbers", "Work=+15550100"},
                                {"Ann Stored", "crm_id", "c-17"},
                                {"Ann Stored", "crm_webpage", kRecord},
                                {"Ann Stored", "crm_contact_type", "Lead"}});
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(m_rig->calls->contacts->FindContactByPhoneNumber(QStringLiteral("+15550100")));
    m_rig->crm->LoadConfigFromServer(
        {{"config", QVariantMap{{"automatic_call_log", automaticCallLog ? "yes" : "no"}}}});
    // Taken after the login, whose own requests must not count as requests made for the call.
    const int before = m_service->requests().size();

    QVERIFY(Push(QStringLiteral("event_call_started"), Channel("k1", "101", "+15550100", 1, {{"incoming", 1}})));
    Call *call = m_rig->CallWithUid(QStringLiteral("k1"));
    QVERIFY(call);
    QTRY_COMPARE(Opened(), QStringList{opened.arg(m_service->Url())});
    QList<QByteArray> sent;
    for (int i = before; i < m_service->requests().size(); ++i)
        sent << m_service->requests().at(i).target;
    // An empty list in the first row shows that not even a search was sent. With the call log on,
    // creating the log is the one request allowed.
    QCOMPARE(sent, requests);
    if (automaticCallLog) {
        // Compared byte for byte, so key order and blanks count too.
        QCOMPARE(m_service->requests().last().body,
                 QByteArray(R"({"customerid": "c-17", "customertype": "Lead", "direction": "INBOUND"})"));
        QCOMPARE(call->getCrmContactInfo()->callLogId, QStringLiteral("log-1"));
    }
    QVERIFY(call->getCrmContactInfo());
    QCOMPARE(call->getCrmContactInfo()->name, QStringLiteral("Ann Stored"));
}

void TestCrmPopup::softphoneCallSearchesOnceItsPbxLegExists()
{
    QVERIFY(m_rig->LogIn(m_sim));
    // The leg carries the id "sp1", the uid of the channel pushed later, which is how the two come
    // together as one call.
    m_rig->calls->softphone->AddLeg(7, true, 2, QStringLiteral("sp1"), QStringLiteral("+15550100"));
    Call *call = m_rig->calls->phone->callList().value(0);
    QVERIFY(call);
    // Leaves time for a search that should not happen; checking at once would prove little.
    QTest::qWait(200);
    QVERIFY(m_service->RequestsTo("/customers/search").isEmpty());

    QVERIFY(Push(QStringLiteral("event_call_started"), Channel("sp1", "101", "+15550100", 1, {{"incoming", 1}})));
    // Checked on the Call fetched before the event, so the PBX leg has joined the existing
    // softphone call.
    QVERIFY(call->astCall);
    QTRY_VERIFY(call->getCrmContactInfo());
    // Repeats the event with the customer already known; the count below must stay at 1.
    QVERIFY(Push(QStringLiteral("event_call_updated"), Channel("sp1", "101", "+15550100", 1, {{"incoming", 1}})));
    QTest::qWait(200);
    QCOMPARE(m_service->RequestsTo("/customers/search").size(), 1);
    QCOMPARE(call->name, QStringLiteral("Ann Customer"));
}

// The pop-up mode is 1 and the call is talking, which would open a record with the CRM on. The
// service must not receive a single request, not even for a login.
void TestCrmPopup::inactiveCrmLeavesCallsAlone()
{
    SetSettingsValue(QStringLiteral("crm_enabled"), 0);
    SetSettingsValue(QStringLiteral("inbound_url_popup"), 1);
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(!m_rig->crm->IsActive());
    QVERIFY(Push(QStringLiteral("event_call_started"), Channel("i1", "101", "+15550100", 3, {{"incoming", 1}})));
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "i1"}}));
    QVERIFY(Opened().isEmpty());
    QVERIFY(m_service->requests().isEmpty());
}

TAVELO_TEST_MAIN(TestCrmPopup)
#include "tst_crmpopup.moc"

// Conference rooms, IVRs, DID ranges, the destination table and the other
// clients of the account, as the configuration load builds them.

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qndestination.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/serverfixture.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/testmain.h"

#include <memory>

using sessionfeed::Event;
using sessionfeed::Feed;
using sessionfeed::Reply;
using sessionfeed::UserEntry;

namespace {

// Leaves a key out of the map when its variant is invalid, so one helper makes ranges, single
// numbers and an entry without a number. Numbers passed as int stay int in the reply.
QVariantMap Did(const QString &destination, const QVariant &first, const QVariant &last = QVariant())
{
    QVariantMap did{{QStringLiteral("destination"), destination}};
    if (first.isValid())
        did.insert(QStringLiteral("did_number"), first);
    if (last.isValid())
        did.insert(QStringLiteral("did_number_end"), last);
    return did;
}

// Number and name: the shape shared by the IVR list and the conference list.
QVariantMap Named(const QString &number, const QString &name)
{
    return QVariantMap{{QStringLiteral("number"), number}, {QStringLiteral("name"), name}};
}

// All clients have the same user, agent and build number; only id, type and name vary.
// otherClients() can so tell which of two entries with one id was kept by its name alone.
QVariantMap Client(const QString &uid, const QString &type, const QString &name = QStringLiteral("Vantory Web"))
{
    return QVariantMap{{QStringLiteral("username"), QStringLiteral("alice@example.com")},
                       {QStringLiteral("agent"), QStringLiteral("Mozilla/5.0")},
                       {QStringLiteral("client_uuid"), uid},
                       {QStringLiteral("client_name"), name},
                       {QStringLiteral("client_type"), type},
                       {QStringLiteral("client_build_number"), QStringLiteral("1207")}};
}

/// The DID ranges of the look-up table below.
QVariantList DidFixture()
{
    // Each entry is a case of its own: a leading zero, a single number, two overlapping ranges, an
    // end before the start, numbers instead of text and no number at all. "DFirst" gives the range
    // 4711 to 4711, the same as "DSingle", and comes later on purpose.
    return {Did("D050", "050", "059"),     Did("D700", "700", "709"),  Did("DSingle", "4711"),
            Did("DOverlapA", "800", "899"), Did("DOverlapB", "850", "859"), Did("DReversed", "990", "980"),
            Did("DNumbers", 123, 125),      Did("DNoNumber", QVariant()),  Did("DFirst", "4711", "4711")};
}

} // namespace

// Most tests feed replies straight into the server: Load() acts as a login, Reload() as a reload
// of the same session. The difference matters throughout, as a login's load frees tables that a
// reload keeps or updates.
class TestDestinations final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void didRangeKeys();
    void didLookUp_data();
    void didLookUp();
    void didTableReplacedOnlyByTheNextDidReply();
    void ivrs();
    void roomsKeptAcrossReloads();
    void destinationTable_data();
    void destinationTable();
    void destinationTableFollowsReloads();
    void destinationNames_data();
    void destinationNames();
    void otherClients();

private:
    /// A first configuration load with these replies.
    void Load(const QList<QVariantMap> &replies);
    /// A reload with these replies.
    void Reload(const QList<QVariantMap> &replies);

    // Holds the server and the call center whose queues enter the destination table. It is new for
    // every data row.
    std::unique_ptr<ServerFixture> m_fx;
};

void TestDestinations::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    // The DID ranges are for the supervisor, so the tests run as one; cleanup() sets the standard
    // edition again for whatever follows.
    gEdition = EditionSupervisor;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    m_fx = std::make_unique<ServerFixture>();
    // After the main window, which starts on the login page without a profile.
    g_LoginProfile = QStringLiteral("profiles/test");
}

void TestDestinations::cleanup()
{
    // Destroyed before the profile and the edition are set back, so the server never runs on with
    // another role.
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
}

void TestDestinations::Load(const QList<QVariantMap> &replies)
{
    sessionfeed::LoadConfiguration(*m_fx->server, replies);
}

// Plays a reload by hand: the request, a "begin" marker, the replies and a closing marker. The
// request comes first so that the server is expecting a reload when the marker arrives.
void TestDestinations::Reload(const QList<QVariantMap> &replies)
{
    Server &server = *m_fx->server;
    server.GetQuarnexConfiguration(true);
    const QString action = QStringLiteral("multiple_requests");
    const QVariantMap id{{QStringLiteral("actionid"), QStringLiteral("tavelo_reload")}};
    // Both markers carry the same action id; only the opening one has a state. The copy keeps "id"
    // free of it for the closing one.
    QVariantMap begin = id;
    begin.insert(QStringLiteral("state"), QStringLiteral("begin"));
    Feed(server, Reply(action, begin));
    for (const QVariantMap &reply : replies)
        Feed(server, reply);
    // The marker without a state ends the batch. What depends on all replies together, such as the
    // destination table, is checked only after it.
    Feed(server, Reply(action, id));
}

// ---------------------------------------------------------------------------
// DID ranges

void TestDestinations::didRangeKeys()
{
    // Nine entries give eight keys, as 4711 comes twice. A key is "first-last" with the digits as
    // sent, so "050" keeps its zero; the map returns its keys in text order, which is the order
    // expected below.
    Load({Reply("dids", {{"dids", DidFixture()}})});
    const QVariantMap dids = m_fx->server->GetDIDs();
    QCOMPARE(dids.keys(), (QStringList{"0-0", "050-059", "123-125", "4711-4711", "700-709", "800-899", "850-859",
                                       "990-990"}));
    // The same key again keeps the last destination.
    QCOMPARE(dids.value("4711-4711").toString(), QStringLiteral("DFirst"));
    // 990 to 980 runs backwards, so its end is replaced by its start and the range holds one
    // number.
    QCOMPARE(dids.value("990-990").toString(), QStringLiteral("DReversed"));
    // An entry without a number is stored under "0-0", but the look-up must not find it;
    // didLookUp() has rows for "0" and "000".
    QCOMPARE(dids.value("0-0").toString(), QStringLiteral("DNoNumber"));
}

void TestDestinations::didLookUp_data()
{
    // An empty destination means that nothing was found.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("destination");

    QTest::newRow("inside a range with leading zeros") << "055" << "D050";
    QTest::newRow("first of the range") << "050" << "D050";
    QTest::newRow("last of the range") << "059" << "D050";
    // 55 and 055 have the same value, but the range is written with three digits. The number of
    // digits has to match, not only the value.
    QTest::newRow("same value, fewer digits") << "55" << "";
    QTest::newRow("past the range") << "060" << "";
    QTest::newRow("plain range") << "705" << "D700";
    QTest::newRow("single number") << "4711" << "DFirst";
    QTest::newRow("next to a single number") << "4712" << "";
    QTest::newRow("range from numbers in the reply") << "124" << "DNumbers";
    QTest::newRow("reversed range holds only its first number") << "990" << "DReversed";
    // 985 lies between 980 and 990, yet the reversed range was cut down to 990 alone.
    QTest::newRow("inside a reversed range") << "985" << "";
    // 855 lies in 800-899 and in 850-859. The first comes earlier both in the reply and in key
    // order, and its wider range hides the narrower one.
    QTest::newRow("overlap: the range met first wins") << "855" << "DOverlapA";
    // A number with a letter is no match, even though its first two digits fit the range from 050
    // to 059.
    QTest::newRow("letters") << "05a" << "";
    // This and the next row ask for the value under which the entry without a number is stored.
    QTest::newRow("all zeros") << "000" << "";
    QTest::newRow("zero") << "0" << "";
    QTest::newRow("empty") << "" << "";
}

void TestDestinations::didLookUp()
{
    QFETCH(QString, number);
    QFETCH(QString, destination);
    Load({Reply("dids", {{"dids", DidFixture()}})});
    QCOMPARE(m_fx->server->FindDIDDestination(number), destination);
}

void TestDestinations::didTableReplacedOnlyByTheNextDidReply()
{
    // Three logins on one server: the first brings a DID table, the second none, the third another
    // one.
    Load({Reply("dids", {{"dids", QVariantList{Did("D1", "100", "199")}}})});
    QCOMPARE(m_fx->server->FindDIDDestination("150"), QStringLiteral("D1"));
    // The next login's load frees the directory, not the DID table.
    Load({Reply("extensions", {{"extensions", QVariantList{UserEntry("101", "Ana")}}})});
    QCOMPARE(m_fx->server->FindDIDDestination("150"), QStringLiteral("D1"));
    Load({Reply("dids", {{"dids", QVariantList{Did("D2", "200", "299")}}})});
    // The new reply replaces the table as a whole. It is not merged, or 150 would still lead to
    // "D1".
    QVERIFY(m_fx->server->FindDIDDestination("150").isEmpty());
    QCOMPARE(m_fx->server->FindDIDDestination("250"), QStringLiteral("D2"));
}

// ---------------------------------------------------------------------------
// IVRs and rooms

void TestDestinations::ivrs()
{
    // 500 comes twice and the later name wins, as with the DID keys. The name with an accent
    // checks that text beyond ASCII arrives whole.
    Load({Reply("cmd_ivrs", {{"ivrs", QVariantList{Named("500", "Main Menu"), Named("501", "Après-vente"),
                                                   Named("500", "Main Menu (new)")}}})});
    QCOMPARE(m_fx->server->GetIVRs(),
             (QMap<QString, QString>{{"500", "Main Menu (new)"}, {"501", QString::fromUtf8("Après-vente")}}));

    // A failed reply empties the table it finds filled. A new load frees the
    // table before its replies are read, so the filled table comes from a
    // successful reply read just before the failed one.
    Load({Reply("cmd_ivrs", {{"ivrs", QVariantList{Named("500", "Main Menu")}}}),
          Reply("cmd_ivrs", {{"success", 0}, {"ivrs", QVariantList{Named("502", "Night")}}})});
    // Neither the old 500 nor the 502 inside the failed reply may be left: the content of a failed
    // reply is not read.
    QVERIFY(m_fx->server->GetIVRs().isEmpty());
}

void TestDestinations::roomsKeptAcrossReloads()
{
    Load({Reply("cmd_meetme_list", {{"conferences", QVariantList{Named("800", "Board Room"), Named("801", "Stand-up")}}})});
    AstConf *board = m_fx->server->findAstConfByNumber("800");
    QVERIFY(board);
    QCOMPARE(board->name, QStringLiteral("Board Room"));
    QVERIFY(!board->dynamic);
    // Gives the room a running conference with one participant, which is state that the room list
    // does not carry and a reload could lose.
    board->setID(QStringLiteral("conf-1"));
    board->bridgeEnter(QStringLiteral("p1"), QStringLiteral("102"), QStringLiteral("Ben"));

    Reload({Reply("cmd_meetme_list", {{"conferences", QVariantList{Named("800", "Boardroom 2"), Named("802", "New")}}})});
    // The very same object has to come back, as pointers to a room may be held elsewhere. Only its
    // name is updated; the participant stays.
    QCOMPARE(m_fx->server->findAstConfByNumber("800"), board);
    QCOMPARE(board->name, QStringLiteral("Boardroom 2"));
    QCOMPARE(board->participants.size(), 1);
    QVERIFY(m_fx->server->findAstConfByNumber("801")); // no longer listed, still known
    QVERIFY(m_fx->server->findAstConfByNumber("802"));

    // Unlike a failed IVR reply, a failed room list changes nothing: "Renamed" is not taken over
    // and no room goes.
    Reload({Reply("cmd_meetme_list", {{"success", 0}, {"conferences", QVariantList{Named("800", "Renamed")}}})});
    QCOMPARE(board->name, QStringLiteral("Boardroom 2"));
    // 800, 801 and 802: the rooms of both successful lists together.
    QCOMPARE(m_fx->server->GetConferences(false).size(), 3);
}

// ---------------------------------------------------------------------------
// Destination table

void TestDestinations::destinationTable_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("name");
    // The number of the destination type as the table has it: 0 user, 1 queue, 2 IVR, 3
    // conference. Rows that expect no entry use -1, which is then not compared.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("kindText");

    QTest::newRow("user under the alias") << "101" << true << "Boss" << 0 << "User";
    QTest::newRow("user") << "102" << true << QString::fromUtf8("Łukasz Nowak") << 0 << "User";
    // The data makes numbers collide on purpose. 800 is a user and a room, 600 a room and a queue,
    // 555 all four. The rows together give the order: a room replaces a user, a queue a room, and
    // an IVR all of them.
    QTest::newRow("room replaces a user") << "800" << true << "Board Room" << 3 << "Conference";
    QTest::newRow("queue replaces a room") << "600" << true << "Sales Queue" << 1 << "Queue";
    QTest::newRow("IVR replaces everything") << "555" << true << "Night IVR" << 2 << "IVR";
    QTest::newRow("dynamic conference not listed") << "8999" << false << "" << -1 << "";
    QTest::newRow("unknown") << "4711" << false << "" << -1 << "";
    // "10" is the beginning of 101 and 102, but only a whole number counts.
    QTest::newRow("not exact") << "10" << false << "" << -1 << "";
}

void TestDestinations::destinationTable()
{
    QFETCH(QString, number);
    QFETCH(bool, found);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, kindText);

    // Stored before the load, which reads the aliases when it creates the users.
    SetProfileSettingsValue(QStringLiteral("aliases"), QVariantMap{{"101", "Boss"}});
    // Queues do not come from the replies of this load, so they are added to the call center
    // beforehand; the table takes them from there.
    m_fx->callCenter->AddQueue(new Queue{QStringLiteral("Sales Queue"), QStringLiteral("600")});
    m_fx->callCenter->AddQueue(new Queue{QStringLiteral("Night Queue"), QStringLiteral("555")});
    const QVariantList users{UserEntry("101", "Ana"), UserEntry("102", QString::fromUtf8("Łukasz Nowak")),
                             UserEntry("800", "Room User"), UserEntry("555", "Night User")};
    Load({Reply("extensions", {{"extensions", users}}),
          Reply("cmd_meetme_list", {{"conferences", QVariantList{Named("800", "Board Room"), Named("600", "Queue Room"),
                                                                 Named("555", "Night Room")}}}),
          Reply("cmd_ivrs", {{"ivrs", QVariantList{Named("555", "Night IVR")}}})});
    // The conference starts between two loads, so a rebuild has the chance to pick it up. The
    // reload after it carries users only: the rows for rooms and IVRs also show that what the
    // first load brought is entered again.
    Feed(*m_fx->server, Event("event_conf_started", {{"uid", "dyn-1"}, {"number", "8999"}, {"dynamic_conf", 1}}));
    // The table is rebuilt by the next load: a dynamic conference never enters it.
    Reload({Reply("extensions", {{"extensions", users}})});

    const QNDestination *destination = m_fx->server->FindDestination(number);
    QCOMPARE(destination != nullptr, found);
    // Filled with a text that no row expects, to show that the call also empties both results when
    // it finds nothing.
    QString gotName = QStringLiteral("stale");
    QString gotKind = QStringLiteral("stale");
    QCOMPARE(m_fx->server->getDestinationInfo(number, gotName, gotKind), found);
    QCOMPARE(gotName, name);
    QCOMPARE(gotKind, kindText);
    // The rows without an entry end here, with a null pointer that must not be used.
    if (destination) {
        QCOMPARE(destination->GetName(), name);
        QCOMPARE(int(destination->GetType()), kind);
        QCOMPARE(destination->GetNumber(), number);
    }
}

void TestDestinations::destinationTableFollowsReloads()
{
    Load({Reply("extensions", {{"extensions", QVariantList{UserEntry("101", "Ana"), UserEntry("102", "Ben")}}})});
    QVERIFY(m_fx->server->FindDestination("102"));
    QVERIFY(!m_fx->server->FindDestination("103"));

    // The new list has 101 and 103 but not 102. The table has to lose the vanished user as well as
    // gain the new one, since an entry left over would offer a number that no longer exists.
    Reload({Reply("extensions", {{"extensions", QVariantList{UserEntry("101", "Ana"), UserEntry("103", "Cleo")}}})});
    QVERIFY(!m_fx->server->FindDestination("102"));
    QCOMPARE(m_fx->server->FindDestination("103")->GetName(), QStringLiteral("Cleo"));

    // Log-out frees the table.
    m_fx->server->FreeResources();
    QVERIFY(!m_fx->server->FindDestination("101"));
}

void TestDestinations::destinationNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    // These numbers are not those of the destination table: here 0 is a user, 1 a room, 2 a
    // dynamic conference and 3 nothing found.
    QTest::addColumn<int>("kind");

    QTest::newRow("user, by alias") << "101" << "Boss" << 0;
    QTest::newRow("room") << "800" << "Board Room" << 1;
    // Listed here but not in the destination table. It gets a general name, as the event that
    // starts it brings none.
    QTest::newRow("dynamic conference") << "8999" << "Conference Call" << 2;
    // 500 is loaded as an IVR, yet this look-up covers users and conferences only, so the answer
    // is the same as for an unknown number.
    QTest::newRow("IVR is not named here") << "500" << "" << 3;
    QTest::newRow("unknown") << "4711" << "" << 3;
}

void TestDestinations::destinationNames()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(int, kind);

    SetProfileSettingsValue(QStringLiteral("aliases"), QVariantMap{{"101", "Boss"}});
    Load({Reply("extensions", {{"extensions", QVariantList{UserEntry("101", "Ana")}}}),
          Reply("cmd_meetme_list", {{"conferences", QVariantList{Named("800", "Board Room")}}}),
          Reply("cmd_ivrs", {{"ivrs", QVariantList{Named("500", "Main Menu")}}})});
    // Sent after the load, because a dynamic conference is known from its event and not from the
    // room list.
    Feed(*m_fx->server, Event("event_conf_started", {{"uid", "dyn-1"}, {"number", "8999"}, {"dynamic_conf", 1}}));

    // -1 is not a result of the look-up, so a kind of 3 proves that it was written also when
    // nothing was found.
    int gotKind = -1;
    QCOMPARE(m_fx->server->FindDestinationName(number, &gotKind), name);
    QCOMPARE(gotKind, kind);
    // The kind is optional; a null pointer gives the same name.
    QCOMPARE(m_fx->server->FindDestinationName(number, nullptr), name);
}

// ---------------------------------------------------------------------------
// Other clients

void TestDestinations::otherClients()
{
    // Nothing but the id: the client has to be listed with empty texts, not left out.
    QVariantMap bare{{"client_uuid", "u-bare"}};
    Load({Reply("qnproxy_clients_list",
                {{"clients", QVariantList{Client("u-web", "tavelo_web"), Client("u-helper", "helper"),
                                          Client("u-mobile", "tavelo_mobile", "Vantory Mobile"), bare,
                                          Client("u-web", "tavelo_web", "Vantory Web 2")}}})});
    const Server &server = *m_fx->server;
    // Five entries leave three clients: the helper is not listed and "u-web" counts once.
    QCOMPARE(server.GetQNProxyClients().size(), 3);
    QVERIFY(!server.FindQNProxyClient("u-helper"));
    const QNProxyClient *web = server.FindQNProxyClient("u-web");
    QVERIFY(web);
    // The entry that comes last for an id sets the data.
    QCOMPARE(web->GetName(), QStringLiteral("Vantory Web 2"));
    QCOMPARE(web->GetUsername(), QStringLiteral("alice@example.com"));
    QCOMPARE(web->GetAgent(), QStringLiteral("Mozilla/5.0"));
    QCOMPARE(web->GetUID(), QStringLiteral("u-web"));
    QCOMPARE(web->GetType(), QStringLiteral("tavelo_web"));
    QCOMPARE(web->GetBuildNumber(), QStringLiteral("1207"));
    const QNProxyClient *empty = server.FindQNProxyClient("u-bare");
    QVERIFY(empty && empty->GetName().isEmpty() && empty->GetType().isEmpty());

    // The next login starts from an empty table.
    Load({Reply("qnproxy_clients_list", {{"clients", QVariantList{Client("u-other", "tavelo_web")}}})});
    // Only the new client is there; the three from the load before are gone.
    QCOMPARE(m_fx->server->GetQNProxyClients().size(), 1);
    QVERIFY(m_fx->server->FindQNProxyClient("u-other"));
}

// Supplies main() for the class; the generated .moc follows because a Q_OBJECT class declared in a
// .cpp file needs it there.
TAVELO_TEST_MAIN(TestDestinations)
#include "tst_destinations.moc"

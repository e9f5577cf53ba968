// The PBX system configuration ("cmd_quarnex_config") as the configuration
// load applies it: access codes, SIP settings, chat domain, contact-store
// settings, parking lots and the features switched off per role.

#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "tests/kit/signalrecorder.h"

#include <memory>

using sessionfeed::Reply;

namespace {

// Builds one entry of the reply's "fields" list. The value is text in every row, so the tests
// decide how numbers, blanks and role lists reach the load: "2,4" and "2, 4" are different inputs.
QVariantMap Field(const QString &name, const QString &value)
{
    return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

// start and end are variants so that a test can send a number, a number as text, a word or
// nothing: parkingLots() uses 751, "761", "abc" and an invalid QVariant.
QVariantMap Lot(const QString &name, const QString &ext, const QVariant &start, const QVariant &end)
{
    return QVariantMap{{QStringLiteral("name"), name},
                       {QStringLiteral("ext"), ext},
                       {QStringLiteral("start"), start},
                       {QStringLiteral("end"), end}};
}

/// "name ext start-end" for each lot.
QStringList Describe(const QList<ParkingLot> &lots)
{
    // The two-argument arg() fills %1 and %2 in one pass, then each further call fills the lowest
    // marker left: start goes to %3 and end to %4. A lot "Sales" with ext 750 and range 751 to 759
    // reads "Sales 750 751-759".
    QStringList described;
    for (const ParkingLot &lot : lots)
        described << QStringLiteral("%1 %2 %3-%4").arg(lot.name, lot.ext).arg(lot.start).arg(lot.end);
    return described;
}

// Asks the server about the feature numbers 1 to 8 and returns those switched off in rising order,
// so the expected lists have to be written in rising order too. A feature numbered above 8 would
// go unnoticed until the bound is raised.
QList<int> DisabledFeatures(const Server &server)
{
    QList<int> disabled;
    for (int feature = 1; feature <= 8; ++feature) {
        if (server.isFeatureDisabled(Server::Feature(feature)))
            disabled << feature;
    }
    return disabled;
}

} // namespace

// Qt Test takes the private slots as test functions, fills those with a "_data" partner from its
// rows, and calls init() and cleanup() around each row. Rows therefore share nothing through the
// fixture; what can leak between them are the global and static values, which init() and cleanup()
// set back.
class TestConfiguration final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accessCodes_data();
    void accessCodes();
    void fieldsLeftOutKeepDefaults();
    void featureSwitches_data();
    void featureSwitches();
    void featuresRebuiltByEveryLoad();
    void contactStoreSettings_data();
    void contactStoreSettings();
    void parkingLots();
    void sipSettingsAndChatDomain();
    void pbxSipProxyFillsOnlyAnEmptyOne_data();
    void pbxSipProxyFillsOnlyAnEmptyOne();

private:
    void Load(const QVariantMap &config);

    // Built anew by init() and destroyed by cleanup(). A test that calls Load() twice uses the
    // same server for both, which is how it sees what a second load replaces.
    std::unique_ptr<ServerFixture> m_fx;
};

// Puts the globals in a known state before the fixture is built, so that the server and windows
// start from these values and not from those of the row before.
void TestConfiguration::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    // Sync off and a limit of -1 are the opposite of what a load without these fields is expected
    // to leave, which is sync on and limit 0. The row "fields missing" can therefore pass only if
    // the load really writes both.
    ContactManager::setOutlookSync(false);
    ContactManager::ContactsLimit = -1;
    // Differs from the "011" that sipSettingsAndChatDomain() sends, so a load that left the code
    // alone would be noticed there.
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_fx = std::make_unique<ServerFixture>();
    // After the main window, which starts on the login page without a profile.
    g_LoginProfile = QStringLiteral("profiles/test");
}

// The fixture goes first, while the profile it worked with is still set. The edition and the chat
// switch are not part of the fixture and would carry over: a row that turned chat off would leave
// it off for the next one.
void TestConfiguration::cleanup()
{
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
    JabberClient::ChatDisabled = false;
}

// Wraps the map as the only reply of a complete configuration load. Calling it again on the same
// server acts as the load of a new login, not as a reload, so values missing from the second map
// go back to their defaults.
void TestConfiguration::Load(const QVariantMap &config)
{
    sessionfeed::LoadConfiguration(*m_fx->server, {Reply(QStringLiteral("cmd_quarnex_config"), config)});
}

// ---------------------------------------------------------------------------

void TestConfiguration::accessCodes_data()
{
    // "field" and "value" are what the PBX sends, "code" and "stored" what is looked up
    // afterwards. They are separate so that a row with an ignored name can check that a known code
    // kept its default.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");

    // Codes that get a star put in front of the value sent: "4711" is stored as "*4711".
    const char *const starred[] = {
        "cmd_vm_transfer", "cmd_voicemail",  "cmd_monitoring", "cmd_instant_recording", "cmd_speakerphone_page",
        "cmd_speakerphone_page_single", "cmd_call_pickup", "cmd_dnd_on", "cmd_dnd_off", "cmd_cf", "cmd_cf_off",
        "cmd_fm", "cmd_fm_off", "cmd_gh", "cmd_gh_off", "cmd_pauserec", "cmd_unpauserec", "cmd_cidlist"};
    for (const char *name : starred)
        QTest::newRow(name) << name << "4711" << name << "*4711";
    // The parking codes are stored without a star, since they are plain extensions: "800" stays
    // "800".
    for (const char *name : {"cmd_cpark", "cmd_cpark_start", "cmd_cpark_end"})
        QTest::newRow(name) << name << "800" << name << "800";
    // The port is trimmed, while the starred codes further down keep their blanks.
    QTest::newRow("sip_port trimmed") << "sip_port" << " 5070\t" << "sip_port" << "5070";
    // An empty value counts as sent. It replaces the default and leaves only the star, where a
    // missing field would leave "*123".
    QTest::newRow("empty starred value") << "cmd_voicemail" << "" << "cmd_voicemail" << "*";
    QTest::newRow("value kept as written") << "cmd_cf" << " 7 " << "cmd_cf" << "* 7 ";
    // Names are compared with their case. The capital form changes nothing, so the lookup finds
    // the default "*123" and not "*999".
    QTest::newRow("name in capitals ignored") << "CMD_VOICEMAIL" << "999" << "cmd_voicemail" << "*123";
    QTest::newRow("unknown name ignored") << "cmd_voicemail_x" << "999" << "cmd_voicemail" << "*123";
}

void TestConfiguration::accessCodes()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, code);
    QFETCH(QString, stored);
    Load({{"fields", QVariantList{Field(field, value)}}});
    QCOMPARE(m_fx->server->GetAccessCode(code), stored);
    // One announcement per load, also in the rows whose field is ignored. Listeners can rely on it
    // as the sign that the codes may be read.
    QCOMPARE(m_fx->announced->Count("accessCodesLoaded"), 1);
}

void TestConfiguration::fieldsLeftOutKeepDefaults()
{
    // One field is sent so that the reply is a valid, applied configuration; all that follows the
    // first check is what the load sets for fields that are absent.
    Load({{"fields", QVariantList{Field("cmd_voicemail", "97")}}});
    const Server &server = *m_fx->server;
    QCOMPARE(server.GetAccessCode("cmd_voicemail"), QStringLiteral("*97"));
    QCOMPARE(server.GetAccessCode("cmd_vm_transfer"), QStringLiteral("*125"));
    QCOMPARE(server.GetAccessCode("cmd_gh_off"), QStringLiteral("*511"));
    QCOMPARE(server.GetAccessCode("sip_port"), QStringLiteral("5060"));
    QVERIFY(!server.IsSipTls());
    QVERIFY(server.GetSIPConfig().isEmpty());
    // Without "parking_lots" there is still one lot, made from the three parking codes; 700, 701
    // and 720 are their defaults.
    QCOMPARE(Describe(server.GetParkingLots()), QStringList{"Default 700 701-720"});
    QVERIFY(DisabledFeatures(server).isEmpty());
}

void TestConfiguration::featureSwitches_data()
{
    // The expected numbers are those DisabledFeatures() returns, in rising order.
    QTest::addColumn<int>("edition");
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<QList<int>>("disabled");

    // The value lists the roles for which the feature is off. The rows show which number stands
    // for which edition: 2 agent, 3 receptionist, 4 supervisor, 6 standard user.
    const QVariantList voicemail24{Field("tavelo_disable_voicemail", "2,4")};
    const QVariantList voicemailBlank{Field("tavelo_disable_voicemail", "2, 4")};
    QTest::newRow("2,4: agent") << int(EditionAgent) << voicemail24 << QList<int>{4};
    QTest::newRow("2,4: supervisor") << int(EditionSupervisor) << voicemail24 << QList<int>{4};
    QTest::newRow("2,4: receptionist") << int(EditionReceptionist) << voicemail24 << QList<int>();
    QTest::newRow("2,4: standard user") << int(EditionOffice) << voicemail24 << QList<int>();
    QTest::newRow("2, 4: agent") << int(EditionAgent) << voicemailBlank << QList<int>{4};
    // The list is split at the commas and the parts are not trimmed. "2, 4" gives "2" and " 4";
    // the agent still matches the first, but the supervisor's "4" does not equal " 4".
    QTest::newRow("2, 4: supervisor not matched") << int(EditionSupervisor) << voicemailBlank << QList<int>();
    // ",6," splits into an empty part, "6" and another empty part. The empty ones match no role
    // and do not spoil the match of the one between them.
    QTest::newRow("empty parts around the role")
        << int(EditionOffice) << QVariantList{Field("tavelo_disable_qos", ",6,")} << QList<int>{7};
    // One switch gives two disabled features: 8 for the directory itself and 1 for chat. The next
    // row shows that it does not work the other way round.
    QTest::newRow("directory off takes chat along")
        << int(EditionOffice) << QVariantList{Field("tavelo_disable_directory", "6")} << QList<int>{1, 8};
    QTest::newRow("chat only") << int(EditionOffice) << QVariantList{Field("tavelo_disable_chat", "3,6")}
                               << QList<int>{1};
    // Sends all eight switches at once, so that a misspelt or forgotten name in the load shows up
    // as a gap in the list.
    QTest::newRow("every feature by name")
        << int(EditionReceptionist)
        << QVariantList{Field("tavelo_disable_chat", "3"),        Field("tavelo_disable_access_codes", "3"),
                        Field("tavelo_disable_phone_dnd", "3"),   Field("tavelo_disable_voicemail", "3"),
                        Field("tavelo_disable_agent_pause", "3"), Field("tavelo_disable_osc", "3"),
                        Field("tavelo_disable_qos", "3"),         Field("tavelo_disable_directory", "3")}
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("unknown switch ignored")
        << int(EditionOffice) << QVariantList{Field("tavelo_disable_everything", "6")} << QList<int>();
    QTest::newRow("switch name in capitals ignored")
        << int(EditionOffice) << QVariantList{Field("TAVELO_DISABLE_CHAT", "6")} << QList<int>();
    QTest::newRow("empty role list") << int(EditionOffice) << QVariantList{Field("tavelo_disable_chat", "")}
                                     << QList<int>();
}

void TestConfiguration::featureSwitches()
{
    QFETCH(int, edition);
    QFETCH(QVariantList, fields);
    QFETCH(QList<int>, disabled);
    // Set before the load because the role list is judged for the edition that is running; init()
    // left the standard user's here.
    gEdition = edition;
    Load({{"fields", fields}});
    QCOMPARE(DisabledFeatures(*m_fx->server), disabled);
    // The configuration load keeps the chat thread from running when chat is off.
    QCOMPARE(JabberClient::ChatDisabled, disabled.contains(1));
    // Switched-off features, chat included, must not keep the load from completing the login.
    QVERIFY(m_fx->windows->IsLoggedIn());
}

void TestConfiguration::featuresRebuiltByEveryLoad()
{
    // Each load starts from an empty set. The second one gives {6} and not {3, 6}, and the third,
    // whose configuration is empty, leaves nothing switched off.
    Load({{"fields", QVariantList{Field("tavelo_disable_phone_dnd", "6")}}});
    QCOMPARE(DisabledFeatures(*m_fx->server), QList<int>{3});
    Load({{"fields", QVariantList{Field("tavelo_disable_osc", "6")}}});
    QCOMPARE(DisabledFeatures(*m_fx->server), QList<int>{6});
    Load({});
    QVERIFY(DisabledFeatures(*m_fx->server).isEmpty());
}

void TestConfiguration::contactStoreSettings_data()
{
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<bool>("outlookSync");
    QTest::addColumn<int>("limit");

    // The defaults: sync on and limit 0. Both differ from the values init() put there.
    QTest::newRow("fields missing") << QVariantList() << true << 0;
    QTest::newRow("sync off, limit") << QVariantList{Field("tavelo_outlook_sync", "0"),
                                                     Field("tavelo_contacts_limit", "250")}
                                     << false << 250;
    QTest::newRow("sync on") << QVariantList{Field("tavelo_outlook_sync", "1")} << true << 0;
    // Sync is on for "1" or for a missing field; a word that reads like a yes switches it off.
    QTest::newRow("sync with a word is off") << QVariantList{Field("tavelo_outlook_sync", "yes")} << false << 0;
    // A text that is no number gives 0, the same limit as a missing field, and leaves the sync
    // setting at its default.
    QTest::newRow("limit not a number") << QVariantList{Field("tavelo_contacts_limit", "lots")} << true << 0;
}

void TestConfiguration::contactStoreSettings()
{
    QFETCH(QVariantList, fields);
    QFETCH(bool, outlookSync);
    QFETCH(int, limit);
    Load({{"fields", fields}});
    QCOMPARE(ContactManager::OutlookSync(), outlookSync);
    QCOMPARE(ContactManager::ContactsLimit, limit);
    // Holds in every row: odd or missing settings still have to leave an initialized contact
    // store.
    QVERIFY(m_fx->contacts->IsInitialized());
}

void TestConfiguration::parkingLots()
{
    // Mixes good and bad numbers. "8x" is not a number, so the default lot ends at 0, and the same
    // happens to the start "abc" and the missing end of "Broken". Bad lots are kept with zeros,
    // not dropped.
    Load({{"fields", QVariantList{Field("cmd_cpark", "800"), Field("cmd_cpark_start", "801"),
                                  Field("cmd_cpark_end", "8x")}},
          {"parking_lots", QVariantList{Lot("Sales", "750", 751, 759), Lot("Text slots", "760", "761", "769"),
                                        Lot("Broken", "770", "abc", QVariant())}}});
    QCOMPARE(Describe(m_fx->server->GetParkingLots()),
             (QStringList{"Default 800 801-0", "Sales 750 751-759", "Text slots 760 761-769", "Broken 770 0-0"}));
    // 755 is not listed anywhere as such; it counts because it lies between 751 and 759 of
    // "Sales". The same number is asked for again after that lot is gone.
    QVERIFY(m_fx->server->IsParkingExt(QStringLiteral("755")));

    // A second system configuration replaces the extra lots; the codes are reset by the new login's load.
    Load({{"parking_lots", QVariantList{Lot("Support", "780", 781, 785)}}});
    QCOMPARE(Describe(m_fx->server->GetParkingLots()), (QStringList{"Default 700 701-720", "Support 780 781-785"}));
    QVERIFY(!m_fx->server->IsParkingExt(QStringLiteral("755")));
}

void TestConfiguration::sipSettingsAndChatDomain()
{
    // The ports are numbers and the host is text, and the map has to come back from the server
    // exactly as it was sent, types included.
    const QVariantMap sipConfig{{"server", "sip.example.com"}, {"udp_port", 5062}, {"tls_port", 5063}};
    Load({{"sip_config", sipConfig},
          {"fields", QVariantList{Field("tavelo_sip_tls", "1"), Field("jabberid", "chat.example.com"),
                                  Field("international", "011")}}});
    const Server &server = *m_fx->server;
    QVERIFY(server.IsSipTls());
    QCOMPARE(server.GetSIPConfig(), sipConfig);
    QCOMPARE(server.GetJabberDomain(), QStringLiteral("chat.example.com"));
    // The dialing code ends up in two places, the running value used for phone numbers and the
    // stored setting. Both are checked because either could be updated without the other.
    QCOMPARE(PhoneUtils::internationalDialingCode, QStringLiteral("011"));
    QCOMPARE(GetSettingsValue(QStringLiteral("international_dialing_code")).toString(), QStringLiteral("011"));
    // Stored globally, not in the profile.
    QVERIFY(!GetProfileSettingsValue(QStringLiteral("international_dialing_code")).isValid());

    // "2" is not taken as a yes, so TLS goes off again. The reply has no "sip_config" either,
    // which has to clear the map of the load before.
    Load({{"fields", QVariantList{Field("tavelo_sip_tls", "2")}}});
    QVERIFY(!m_fx->server->IsSipTls());
    QVERIFY(m_fx->server->GetSIPConfig().isEmpty());
}

void TestConfiguration::pbxSipProxyFillsOnlyAnEmptyOne_data()
{
    // "typed" is the proxy entered at login, "fromPbx" the one in the system configuration and
    // "used" what the server reports in the end. What was typed wins unless it is empty or blank.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fromPbx");
    QTest::addColumn<QString>("used");

    QTest::newRow("none typed: the PBX's, trimmed") << "" << " proxy.example.com " << "proxy.example.com";
    QTest::newRow("blank typed counts as none") << "  " << "proxy.example.com" << "proxy.example.com";
    QTest::newRow("typed one kept") << "typed.example.com:5080" << "proxy.example.com" << "typed.example.com:5080";
    // With neither side giving a proxy, the address of the server itself is used; the simulator
    // runs on this machine, hence the loopback address.
    QTest::newRow("blank from the PBX ignored") << "" << "   " << "127.0.0.1";
}

void TestConfiguration::pbxSipProxyFillsOnlyAnEmptyOne()
{
    QFETCH(QString, typed);
    QFETCH(QString, fromPbx);
    QFETCH(QString, used);

    // The typed proxy travels through a real login, so this test needs the simulator and cannot
    // use Load().
    testkit::PbxSimulator sim;
    // The simulator has to run, and its reply has to be set, before the login starts, because the
    // login itself fetches the configuration.
    QVERIFY(sim.Start());
    // Without "sip_config" the softphone's proxy is the stored SIP proxy (or the server).
    sim.SetReply("cmd_quarnex_config",
                 {{"sip_config", QVariant()}, {"fields", QVariantList{Field("tavelo_sip_proxy", fromPbx)}}});
    m_fx->windows->SetLoginInProgress(true);
    QVERIFY(sessionfeed::LogIn(sim, *m_fx->server, *m_fx->windows, QStringLiteral("alice@example.com"),
                               QStringLiteral("alice-pw"), typed));
    // Confirms the premise of the test: had the server got a "sip_config", the result would not
    // show which stored proxy was taken.
    QVERIFY(m_fx->server->GetSIPConfig().isEmpty());
    m_fx->server->formatSIPUri(false);
    QCOMPARE(m_fx->server->GetSIPProxy(), used);
}

// The test class is declared in a .cpp file with Q_OBJECT, so the generated .moc has to be
// included at the end, after the full class declaration.
TAVELO_TEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"

// The directory the session holds after the configuration load: users from
// the "extensions" reply (first load and reload), and a whole login against
// the PBX simulator with users, hints, rooms, IVRs, DIDs, destinations, the
// other clients and the access codes.

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qndestination.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/fakewindows.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/serverfixture.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "core/qnproxy/defaultavatars.h"
#include "tests/kit/signalrecorder.h"

// Qt
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <memory>

using sessionfeed::Event;
using sessionfeed::Reply;
using sessionfeed::UserEntry;

namespace {

// Takes the entry by value, so the caller's map stays as it is. A valid value is set or replaced
// and an invalid one removes the key: {"department", QVariant()} makes an entry without a
// department, which is not the same as one whose department is "".
QVariantMap With(QVariantMap entry, const QVariantMap &changes)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value().isValid())
            entry.insert(it.key(), it.value());
        else
            entry.remove(it.key());
    }
    return entry;
}

// The JSON form of a configuration field, for the company file. The texts are read as Latin-1, so
// names with other letters have to be built with fromUtf8() instead.
QJsonObject Field(const char *name, const char *value)
{
    return QJsonObject{{QStringLiteral("name"), QString::fromLatin1(name)},
                       {QStringLiteral("value"), QString::fromLatin1(value)}};
}

// Sorted as text, so that a comparison says which users there are and does not depend on the order
// in which the server lists them.
QStringList Extensions(const QList<User *> &users)
{
    QStringList extensions;
    for (const User *user : users)
        extensions << user->GetExtension();
    extensions.sort();
    return extensions;
}

/// The test kit's company with the system configuration, the other clients,
/// an avatar, a suspended and a hidden extension added.
QString WriteCompany()
{
    // QJsonObject and QJsonArray hand out copies. Each level that is changed has to be put back
    // into the one above: the entry into the list, the list into the directory and the directory
    // into the company. A missing step would lose the change without an error.
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    QJsonObject directory = company.value(QStringLiteral("directory")).toObject();
    QJsonArray extensions = directory.value(QStringLiteral("extensions")).toArray();
    // Position 1 is extension 102. This rests on the order of the built-in company, so an entry
    // added before it there would give the avatar to somebody else.
    QJsonObject bob = extensions.at(1).toObject();
    // The part before ".png" is the hash that the test also uses as the file name of its local
    // picture.
    bob.insert(QStringLiteral("avatar"), QStringLiteral("b0b5e1f.png"));
    extensions.replace(1, bob);
    // Suspended and hidden entries are two separate reasons for leaving a user out, so there is
    // one of each, at the end of the list where the positions of the others stay the same.
    extensions.append(QJsonObject{{"extension", "106"}, {"name", "Suspended Sam"}, {"department", "Sales"},
                                  {"suspend", 1}});
    extensions.append(QJsonObject{{"extension", "107"}, {"name", "Hidden Hana"}, {"department", "Sales"},
                                  {"show_in_app", 0}});
    directory.insert(QStringLiteral("extensions"), extensions);
    // One range of a hundred numbers leading to the IVR 500 and one single number without an end,
    // both with a leading zero that has to survive the way through JSON.
    directory.insert(QStringLiteral("dids"),
                     QJsonArray{QJsonObject{{"destination", "500"}, {"did_number", "015550000"},
                                            {"did_number_end", "015550099"}},
                                QJsonObject{{"destination", "105"}, {"did_number", "015550105"}}});
    // One field of each kind: codes that get a star, parking codes that do not, a port with blanks
    // around it, the dialing code and a feature that is off for the roles 6 and 4. The extra
    // parking lot has its limits as numbers and an accent in its name.
    directory.insert(
        QStringLiteral("config"),
        QJsonObject{{"fields", QJsonArray{Field("cmd_voicemail", "97"), Field("cmd_cpark", "900"),
                                          Field("cmd_cpark_start", "901"), Field("cmd_cpark_end", "919"),
                                          Field("cmd_call_pickup", "8"), Field("sip_port", " 5070 "),
                                          Field("international", "011"), Field("tavelo_disable_qos", "6,4")}},
                    {"parking_lots", QJsonArray{QJsonObject{{"name", QString::fromUtf8("Réception")},
                                                            {"ext", "950"},
                                                            {"start", 951},
                                                            {"end", 959}}}}});
    // One client to be listed and one helper to be left out.
    directory.insert(QStringLiteral("clients"),
                     QJsonArray{QJsonObject{{"username", "alice@example.com"},
                                            {"client_uuid", "c-mobile"},
                                            {"client_name", "Vantory Mobile"},
                                            {"client_type", "tavelo_mobile"},
                                            {"client_build_number", "412"}},
                                QJsonObject{{"username", "alice@example.com"},
                                            {"client_uuid", "c-helper"},
                                            {"client_name", "Vantory Helper"},
                                            {"client_type", "helper"}}});
    // Last step of putting the copies back; from here the document is complete.
    company.insert(QStringLiteral("directory"), directory);

    // The simulator reads its company from a file, so each call writes one into a folder of its
    // own.
    const QString path =
        testkit::TestEnvironment::NewFolder(QStringLiteral("directory-company")) + QStringLiteral("/company.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(company).toJson());
    return path;
}

} // namespace

// Two ways lead into the server. The tests up to the trace test feed replies directly through
// Load() and Reload(); those starting with "sim" log in over a connection to the simulator, where
// replies arrive later and have to be waited for.
class TestDirectory final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void extensionMaps_data();
    void extensionMaps();
    void profileMarksOnFirstLoad();
    void marksIgnoreCase_data();
    void marksIgnoreCase();
    void extensionListedTwice();
    void largeDirectoryKeepsListOrder();
    void reloadUpdatesInPlace();
    void reloadWithoutDirectoryKeepsUsers();
    void directoryOfEitherFormLoadsTheSameUsers();
    void directoryTraceMasksSecretsOfEntries();

    void simLoginHoldsTheDirectory();
    void simReloadRemovesVanishedUser();
    void simGeneratedCompany();
    void simNamesEscapedOrRawUtf8_data();
    void simNamesEscapedOrRawUtf8();

private:
    // The hints default to an empty map, but the reply with them is still sent.
    void Load(const QVariantList &extensions, const QVariantMap &hints = {});
    void Reload(const QVariantList &extensions);
    bool LogIn(testkit::PbxSimulator &sim, const QString &email, const QString &password);

    // New for every data row; one test also replaces it half-way to compare two first loads.
    std::unique_ptr<ServerFixture> m_fx;
};

// Starts each row with empty settings. Marks such as favorites and aliases are read by the first
// load, so any left over from another row would change the users.
void TestDirectory::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    m_fx = std::make_unique<ServerFixture>();
    // After the main window, which starts on the login page without a profile.
    g_LoginProfile = QStringLiteral("profiles/test");
}

// The profile name and the edition are globals and outlive the fixture, so they are set back once
// it is gone.
void TestDirectory::cleanup()
{
    m_fx.reset();
    g_LoginProfile.clear();
    gEdition = EditionOffice;
}

// Sends the users and then their hints, as a first load of a session. As the hint reply is always
// there, a user missing from it ends as idle, with hint 0, and not as unknown.
void TestDirectory::Load(const QVariantList &extensions, const QVariantMap &hints)
{
    sessionfeed::LoadConfiguration(*m_fx->server, {Reply("extensions", {{"extensions", extensions}}),
                                                   Reply("cmd_hints", {{"hints", hints}})});
}

// The steps of a reload: request, opening marker, user list, closing marker without a state. No
// hints are sent, so users already known have to keep theirs and a new one has none yet.
void TestDirectory::Reload(const QVariantList &extensions)
{
    Server &server = *m_fx->server;
    server.GetQuarnexConfiguration(true);
    sessionfeed::Feed(server, Reply("multiple_requests", {{"actionid", "tavelo_reload"}, {"state", "begin"}}));
    sessionfeed::Feed(server, Reply("extensions", {{"extensions", extensions}}));
    sessionfeed::Feed(server, Reply("multiple_requests", {{"actionid", "tavelo_reload"}}));
}

void TestDirectory::reloadWithoutDirectoryKeepsUsers()
{
    // Both users have to outlive two incomplete reloads; afterwards a complete one shows that the
    // list is still taken seriously.
    Load({UserEntry("101", "Ana"), UserEntry("102", "Ben")}, {});
    Server &server = *m_fx->server;
    // A reload whose "extensions" reply is missing, then one whose reply failed.
    server.GetQuarnexConfiguration(true);
    // Opening and closing marker with nothing between them. Taking the missing reply for an empty
    // directory would remove everyone.
    sessionfeed::Feed(server, Reply("multiple_requests", {{"actionid", "tavelo_reload"}, {"state", "begin"}}));
    sessionfeed::Feed(server, Reply("multiple_requests", {{"actionid", "tavelo_reload"}}));
    QVERIFY(server.FindUser("101"));
    QVERIFY(server.FindUser("102"));
    server.GetQuarnexConfiguration(true);
    sessionfeed::Feed(server, Reply("multiple_requests", {{"actionid", "tavelo_reload"}, {"state", "begin"}}));
    // The failed reply carries an empty list, which would also remove everyone if it were applied.
    sessionfeed::Feed(server, Reply("extensions", {{"success", 0}, {"extensions", QVariantList()}}));
    sessionfeed::Feed(server, Reply("multiple_requests", {{"actionid", "tavelo_reload"}}));
    QVERIFY(server.FindUser("101"));
    // A reload that does carry the directory still applies it.
    Reload({UserEntry("101", "Ana")});
    QVERIFY(server.FindUser("101"));
    // 102 goes only now, because a successful list without it has arrived.
    QVERIFY(!server.FindUser("102"));
}

// The steps shared by the simulator tests. The simulator has to be running already, and aliases or
// favorites have to be stored before the call, as the login loads the directory.
bool TestDirectory::LogIn(testkit::PbxSimulator &sim, const QString &email, const QString &password)
{
    m_fx->windows->SetLoginInProgress(true);
    // Set again before the next setting is written, because profile settings go to the profile
    // named here.
    g_LoginProfile = QStringLiteral("profiles/test");
    // Offline: the login does not wait for a chat server.
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    return sessionfeed::LogIn(sim, *m_fx->server, *m_fx->windows, email, password);
}

// ---------------------------------------------------------------------------
// The "extensions" reply

namespace {

/// What a user of the directory holds of its entry, as one text per user in list order.
QStringList Snapshot(const Server &server)
{
    QStringList users;
    // The name is taken in both forms, as written and simplified for searching, since either could
    // be built differently on the two ways of reading.
    for (const User *user : server.GetUsers()) {
        QStringList numbers;
        // Each number is an entry of its own with its label, so it is written as JSON to compare
        // both parts.
        for (const QVariant &number : user->GetMobileNumbers())
            numbers.append(QString::fromUtf8(json_serialize(number)));
        users.append(QStringList{user->GetExtension(), user->GetName(false), user->GetName(true), user->GetProtocol(),
                                 user->GetDepartments().join(QLatin1Char('|')), user->GetEmail(),
                                 user->GetVideoSupport(), QString::number(user->GetHint()),
                                 QString::number(user->IsPhoneDND()), user->GetAvatarServerFileName(),
                                 numbers.join(QLatin1Char('|'))}
                         .join(QLatin1Char(';')));
    }
    // Each text begins with the extension, so this sorts by user and makes the comparison
    // independent of the server's order.
    users.sort();
    return users;
}

} // namespace

void TestDirectory::directoryOfEitherFormLoadsTheSameUsers()
{
    // The usual reply is read straight from its line; one with a field of
    // another form goes the general way. Both give the same users.
    QVariantList entries;
    // Forty users, 200 to 239, with each property varying at its own step so that many
    // combinations occur. The names hold quotes, accents, a letter beyond Latin-1 and an emoji,
    // which are the hard cases for reading text straight from a line.
    for (int i = 0; i < 40; ++i) {
        const QString extension = QString::number(200 + i);
        QVariantMap entry = With(UserEntry(extension, QString::fromUtf8("Zoë \"%1\" Łukasz ✓ 😀").arg(i),
                                           {QVariantMap{{QStringLiteral("+44 (7700) 9%1").arg(i, 5, 10, QLatin1Char('0')),
                                                         "Mobile"}}}),
                                 {{"protocol", i % 3 ? "sip" : "pjsip"},
                                  {"email", QStringLiteral("u%1@example.com").arg(i)},
                                  {"videosupport", i % 2 ? "yes" : "no"},
                                  {"avatar", i % 4 ? QString() : QStringLiteral("%1abc.png").arg(i)},
                                  {"dnd", i % 5 == 0 ? 1 : 0},
                                  {"show_in_app", i % 7 == 3 ? 0 : 1},
                                  {"voicemail", "yes"}});
        // Users 201, 207, 213 and so on give their departments as a list instead of a single text.
        if (i % 6 == 1)
            entry = With(entry, {{"department", QVariant()}, {"departments", QStringList{"A", "B"}}});
        entries.append(entry);
    }
    const QVariantMap hints{{"200", 1}, {"205", 8}, {"239", 4}};
    Load(entries, hints);
    const QStringList read = Snapshot(*m_fx->server);
    // show_in_app is 0 where i % 7 is 3, that is for i = 3, 10, 17, 24, 31 and 38: six of the
    // forty are left out.
    QCOMPARE(read.size(), 40 - 6);

    // The second load has to be a first load too, or it would update the users already there. The
    // old fixture is destroyed before the new one is made, so that two never exist together.
    m_fx.reset();
    m_fx = std::make_unique<ServerFixture>();
    // Building the fixture opens the login page, which leaves no profile, so the name has to be
    // set again as in init().
    g_LoginProfile = QStringLiteral("profiles/test");
    QVariantList general = entries;
    // A nested map under an unknown key changes the form of the whole reply. The entry chosen is
    // 210, which is hidden, so the addition cannot show in the users themselves.
    general[10] = With(general.at(10).toMap(), {{"extra", QVariantMap{{"a", 1}}}});
    Load(general, hints);
    // The first result serves as the expected one. It is not compared with fixed texts here;
    // extensionMaps() does that for single properties.
    QCOMPARE(Snapshot(*m_fx->server), read);
}

void TestDirectory::directoryTraceMasksSecretsOfEntries()
{
    // An entry that holds a secret key: the trace shows it masked, the user is loaded.
    m_fx->log->ClearChannel(DiagnosticLog::ChannelQNProxy);
    // The second user has no such key and shows that the entries after a masked one are still
    // read.
    Load({With(UserEntry("301", "Ana"), {{"pin", "739184"}}), UserEntry("302", "Ben")}, {});
    QVERIFY(m_fx->server->FindUser("301"));
    QVERIFY(m_fx->server->FindUser("302"));
    // Joined without a separator, so that a text divided between two trace entries would still be
    // found.
    const QString trace = m_fx->log->Entries(DiagnosticLog::ChannelQNProxy).join(QString());
    // Looks for the masked form first: a trace that did not hold the entry at all would pass the
    // next check without proving anything.
    QVERIFY(trace.contains(QStringLiteral("\"pin\": \"*****\"")));
    QVERIFY2(!trace.contains(QStringLiteral("739184")), qPrintable(trace));
}

void TestDirectory::extensionMaps_data()
{
    // "changes" is applied to a complete entry by With(), where an invalid value takes the key
    // away. Rows whose user is not listed leave the departments empty, as they are not compared.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("departments");

    QTest::newRow("plain entry") << QVariantMap() << true << QStringList{"Sales"};
    QTest::newRow("show_in_app 0") << QVariantMap{{"show_in_app", 0}} << false << QStringList();
    // A missing key means shown. Only an explicit 0 hides the user.
    QTest::newRow("show_in_app missing") << QVariantMap{{"show_in_app", QVariant()}} << true << QStringList{"Sales"};
    QTest::newRow("suspend 1") << QVariantMap{{"suspend", 1}} << false << QStringList();
    // Every value other than 0 counts as suspended, not just 1.
    QTest::newRow("suspend 2") << QVariantMap{{"suspend", 2}} << false << QStringList();
    QTest::newRow("suspend missing") << QVariantMap{{"suspend", QVariant()}} << true << QStringList{"Sales"};
    // When both keys are there, the single text is used and the list ignored.
    QTest::newRow("department wins over departments")
        << QVariantMap{{"departments", QStringList{"A", "B"}}} << true << QStringList{"Sales"};
    // The key is there, so it counts, and gives a list with one empty name. With no key at all, as
    // in the last row, the list itself is empty.
    QTest::newRow("empty department is one empty name") << QVariantMap{{"department", ""}} << true << QStringList{""};
    QTest::newRow("departments list") << QVariantMap{{"department", QVariant()}, {"departments", QStringList{"A", "B"}}}
                                      << true << QStringList{"A", "B"};
    QTest::newRow("no department keys") << QVariantMap{{"department", QVariant()}} << true << QStringList();
}

void TestDirectory::extensionMaps()
{
    QFETCH(QVariantMap, changes);
    QFETCH(bool, listed);
    QFETCH(QStringList, departments);

    // Every property has a value that differs from what an empty user would have, so one that was
    // not read is noticed.
    const QVariantMap entry = With(UserEntry("103", QString::fromUtf8("Zoë Åkesson")),
                                   {{"protocol", "pjsip"},
                                    {"email", "zoe@example.com"},
                                    {"videosupport", "yes"},
                                    {"dnd", 1},
                                    {"mobile_phones", QVariantList{QVariantMap{{"+44 (7700) 900-103", "Mobile"}}}}});
    // 104 is listed in every row. It shows that an entry left out does not disturb the one after
    // it.
    Load({With(entry, changes), UserEntry("104", "Other")}, {{"103", 8}});
    User *user = m_fx->server->FindUser("103");
    QCOMPARE(user != nullptr, listed);
    QCOMPARE(m_fx->server->GetUsers().size(), listed ? 2 : 1);
    // The number is indexed without blanks, brackets and dashes: "+44 (7700) 900-103" is found as
    // "+447700900103". A user who is left out must not leave a number behind.
    QCOMPARE(m_fx->server->GetMobileNumberExtension("+447700900103"), listed ? QStringLiteral("103") : QString());
    // For a row with an unlisted user everything has been checked.
    if (!user)
        return;
    QCOMPARE(user->GetDepartments(), departments);
    QCOMPARE(user->GetName(false), QString::fromUtf8("Zoë Åkesson"));
    // The reply has it in small letters; the user holds it in capitals.
    QCOMPARE(user->GetProtocol(), QStringLiteral("PJSIP"));
    QCOMPARE(user->GetEmail(), QStringLiteral("zoe@example.com"));
    QCOMPARE(user->GetVideoSupport(), QStringLiteral("yes"));
    QVERIFY(user->IsPhoneDND());
    // Comes from the hint reply, not from the entry.
    QCOMPARE(user->GetHint(), 8);
    QCOMPARE(m_fx->server->FindUser("104")->GetHint(), 0); // missing from the hints: idle
    QVERIFY(!m_fx->server->FindUser("104")->IsPhoneDND());
    QVERIFY(!user->own);
}

void TestDirectory::profileMarksOnFirstLoad()
{
    // The three marks are stored in spellings that differ from the extensions in the reply.
    // Favorites and hidden users have to match all the same; aliases do not.
    SetProfileSettingsValue(QStringLiteral("favorites"), QStringList{"SALES1", "201"});
    SetProfileSettingsValue(QStringLiteral("privacy/hidden"), QStringList{"Sales1"});
    // 201 has an alias and is a favorite from the start, but is not in the first list. It joins by
    // the reload further down.
    SetProfileSettingsValue(QStringLiteral("aliases"), QVariantMap{{"sales1", "Desk"}, {"201", "Boss"}, {"SUPPORT", "x"}});
    Load({UserEntry("sales1", "Sales desk"), UserEntry("support", "Support desk"), UserEntry("202", "Plain")});
    const Server &server = *m_fx->server;
    User *sales = server.FindUser("sales1");
    // "SALES1" and "Sales1" in the settings both match the extension "sales1".
    QVERIFY(sales->IsFavorite() && sales->hidden);
    QCOMPARE(sales->GetName(false), QStringLiteral("Desk"));
    User *support = server.FindUser("support");
    QVERIFY(!support->IsFavorite() && !support->hidden);
    QCOMPARE(support->GetAlias(false), QString()); // alias keys are exact
    QVERIFY(!server.FindUser("202")->IsFavorite());
    // A reload neither re-reads nor applies the marks.
    SetProfileSettingsValue(QStringLiteral("favorites"), QStringList{"202", "201"});
    SetProfileSettingsValue(QStringLiteral("privacy/hidden"), QStringList());
    Reload({UserEntry("sales1", "Sales desk"), UserEntry("support", "Support desk"), UserEntry("202", "Plain"),
            UserEntry("201", "New")});
    // The marks that sales1 got on the first load stay, on the same object as before.
    QVERIFY(sales->IsFavorite() && sales->hidden);
    QVERIFY(!server.FindUser("202")->IsFavorite());
    User *added = server.FindUser("201");
    // Was in the favorites both before and after the change, and still is not marked, as a reload
    // adds users without looking at the lists. For the same reason its name is "New" and not the
    // alias "Boss".
    QVERIFY(!added->IsFavorite());
    QCOMPARE(added->GetName(false), QStringLiteral("New"));
}

void TestDirectory::marksIgnoreCase_data()
{
    // The row gives the extension as the PBX writes it and the two marks as the profile stores
    // them.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("favorite");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<bool>("marked");
    QTest::newRow("stored upper, extension lower") << "desk2" << "DESK2" << "DESK2" << true;
    QTest::newRow("stored lower, extension upper") << "DESK2" << "desk2" << "desk2" << true;
    // Neither side is all small or all capital, so changing the case of only one of them before
    // comparing would not be enough.
    QTest::newRow("mixed both ways") << "DeSk2" << "dEsK2" << "DESK2" << true;
    // Guards against a comparison that matches too much.
    QTest::newRow("another extension") << "desk2" << "desk3" << "desk3" << false;
}

void TestDirectory::marksIgnoreCase()
{
    QFETCH(QString, extension);
    QFETCH(QString, favorite);
    QFETCH(QString, hidden);
    QFETCH(bool, marked);
    SetProfileSettingsValue(QStringLiteral("favorites"), QStringList{favorite});
    SetProfileSettingsValue(QStringLiteral("privacy/hidden"), QStringList{hidden});
    Load({UserEntry(extension, "Second desk")});
    const User *user = m_fx->server->FindUser(extension);
    QVERIFY(user);
    QCOMPARE(user->IsFavorite(), marked);
    QCOMPARE(user->hidden, marked);
}

void TestDirectory::extensionListedTwice()
{
    // Two entries with one extension and different numbers. The result has to be one user with the
    // data of the second, not a mixture.
    Load({UserEntry("101", "First", {QVariantMap{{"+1 555 0100", "Mobile"}}}),
          UserEntry("101", "Second", {QVariantMap{{"+1 555 0199", "Mobile"}}})});
    QCOMPARE(m_fx->server->GetUsers().size(), 1);
    QCOMPARE(m_fx->server->FindUser("101")->GetName(false), QStringLiteral("Second"));
    // The first entry's number left the index together with its data.
    QVERIFY(m_fx->server->GetMobileNumberExtension("+15550100").isEmpty());
    // The number of the later entry leads to the user; the index follows the data that won.
    QCOMPARE(m_fx->server->GetMobileNumberExtension("+15550199"), QStringLiteral("101"));
}

void TestDirectory::largeDirectoryKeepsListOrder()
{
    // A directory large enough to be read in slices: the result is the one
    // of reading it in list order (an extension listed again in a later part
    // of the list ends with that entry's data, hidden and suspended entries
    // are left out wherever they are).
    constexpr int kEntries = 3500;
    // The list is kept as it was sent, so that the expected result can be worked out from it below
    // by a plain loop and compared with what the server made of it.
    QVariantList entries;
    QVariantMap hints;
    for (int i = 0; i < kEntries; ++i) {
        // Entries 0 to 2999 give the extensions 1000 to 3999, and entries 3000 to 3499 repeat 1000
        // to 1499. The repeats lie far behind the first mention, so the two are not read close
        // together.
        const QString extension = QString::number(1000 + i % 3000);
        // The number contains the index, padded to seven digits, and is therefore different for
        // every entry, also for two with the same extension. That tells which of them a user's
        // number came from.
        QVariantMap entry = UserEntry(extension, QStringLiteral("User %1").arg(i),
                                      {QVariantMap{{QStringLiteral("+385 91 %1").arg(i, 7, 10, QLatin1Char('0')), "Mobile"}}},
                                      i % 2 ? QStringLiteral("Sales") : QString::fromUtf8("Réception"));
        // The steps 97 and 89 have no common factor with the other patterns, so hidden and
        // suspended entries fall on varying positions and combinations of the rest.
        if (i % 97 == 5)
            entry.insert("show_in_app", 0);
        if (i % 89 == 7)
            entry.insert("suspend", 1);
        // Every fifth entry uses the list of departments; the single text has to go, as it would
        // win over the list.
        if (i % 5 == 0) {
            entry.remove("department");
            entry.insert("departments", QStringList{"Sales", "Support"});
        }
        entry.insert("dnd", i % 3 == 0 ? 1 : 0);
        entry.insert("email", QStringLiteral("user%1@example.com").arg(i));
        entry.insert("videosupport", i % 4 ? QStringLiteral("yes") : QString());
        if (i % 7 == 0)
            entry.insert("protocol", QStringLiteral("pjsip"));
        entries.append(entry);
        // A repeated extension writes its hint twice, but 3000 is a multiple of 10, so i % 10 is
        // the same both times and the expected hint is clear.
        hints.insert(extension, i % 10);
    }
    Load(entries, hints);

    const Server &server = *m_fx->server;
    // The expected result is worked out by the simplest means. Entry 3012 is hidden (3012 = 31 *
    // 97 + 5), so 1012 keeps the data of entry 12. Entry 5 is hidden as well, but its repeat 3005
    // is not, so 1005 ends with entry 3005.
    QMap<QString, int> lastListed; // extension -> index of the entry it ends with
    for (int i = 0; i < kEntries; ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        // The same defaults as in the server: shown unless 0, and not suspended if the key is
        // missing.
        if (entry.value("show_in_app", 1).toInt() != 0 && entry.value("suspend").toInt() == 0)
            lastListed.insert(entry.value("extension").toString(), i);
    }
    QCOMPARE(server.GetUsers().size(), lastListed.size());
    for (auto it = lastListed.constBegin(); it != lastListed.constEnd(); ++it) {
        const QVariantMap entry = entries.at(it.value()).toMap();
        const User *user = server.FindUser(it.key());
        // Stops here with the extension in the message; the checks after it use the pointer.
        QVERIFY2(user, qPrintable(it.key()));
        QCOMPARE(user->GetName(false), entry.value("name").toString());
        // The second form of the name is the normalized one, which matters for the entries with
        // "User" names only as a check that it was filled at all.
        QCOMPARE(user->GetName(true), NormalizeUnicode(entry.value("name").toString()));
        // Follows the rule that the single text wins if present, and otherwise uses the list.
        QCOMPARE(user->GetDepartments(), entry.contains("department") ? QStringList{entry.value("department").toString()}
                                                                      : entry.value("departments").toStringList());
        QCOMPARE(user->GetHint(), hints.value(it.key()).toInt());
        QCOMPARE(user->GetProtocol(), entry.value("protocol").toString().toUpper());
        QCOMPARE(user->GetExtension(), it.key());
        QCOMPARE(user->GetEmail(), entry.value("email").toString());
        QCOMPARE(user->GetVideoSupport(), entry.value("videosupport").toString());
        QCOMPARE(user->IsPhoneDND(), entry.value("dnd").toInt() == 1);
        QVERIFY(!user->own);
        // The number is the key and its label the value, so the first key of the first map is the
        // number as the PBX wrote it. The look-up has to accept it with its blanks.
        const QString number = entry.value("mobile_phones").toList().value(0).toMap().firstKey();
        QCOMPARE(server.findUserByPhoneNumber(number), user);
    }
    // An extension listed twice keeps only the number of the entry it ends with.
    QVERIFY(!server.findUserByPhoneNumber(QStringLiteral("+385 91 0000000")));
    // Entry 3000 repeats extension 1000 (3000 % 3000 is 0), so its number leads there, while the
    // number of entry 0 has left the index.
    QCOMPARE(server.findUserByPhoneNumber(QStringLiteral("+385 91 0003000")), server.FindUser("1000"));
    // The chat client gets every user's extension once.
    QStringList chatExtensions = server.jabberClient()->GetExtensions();
    // The size is compared before the content, which makes an extension passed twice easy to
    // recognize.
    QCOMPARE(chatExtensions.size(), lastListed.size());
    // A QMap returns its keys sorted, so the list from the chat client is sorted the same way
    // before the comparison.
    std::sort(chatExtensions.begin(), chatExtensions.end());
    QCOMPARE(chatExtensions, QStringList(lastListed.keys()));
}

void TestDirectory::reloadUpdatesInPlace()
{
    // The hints 9 and 4 are neither idle nor unknown, so it can be seen later that the reload left
    // them alone.
    Load({UserEntry("101", "Ana"), UserEntry("102", "Ben", {QVariantMap{{"+385 91 555 0102", "Mobile"}}}),
          UserEntry("103", "Cleo")},
         {{"101", 9}, {"102", 0}, {"103", 4}});
    Server &server = *m_fx->server;
    User *ana = server.FindUser("101");
    // From here on the users get state that the PBX does not send with the directory: presence,
    // blocking, a recent description and call-back wishes. A reload that made new records would
    // lose it.
    ana->SetJabberPresence(2, QStringLiteral("Lunch"), QStringLiteral("Tavelo"));
    ana->SetBlocked(true);
    ana->SetRecentDescription(QStringLiteral("Yesterday"));
    ana->SetCallBack(User::CallbackWhenAvailable);
    server.FindUser("102")->SetCallBack(User::CallbackWhenOnline);
    // The first load made announcements of its own; only those after this point are compared.
    m_fx->announced->Mark();

    // Each entry stands for one case: 101 changed, 103 unchanged, 102 now suspended and 104 new.
    // The order differs from the first list as well.
    Reload({With(UserEntry("101", "Ana Novak", {}, "Support"), {{"dnd", 1}, {"avatar", "a.png"}}),
            UserEntry("103", "Cleo"), With(UserEntry("102", "Ben"), {{"suspend", 1}}), UserEntry("104", "Dora")});

    // The pointer was taken before the reload and is still used below, which is valid only because
    // the record is updated in place.
    QCOMPARE(server.FindUser("101"), ana); // the same record, updated
    QCOMPARE(ana->GetName(false), QStringLiteral("Ana Novak"));
    QCOMPARE(ana->GetDepartments(), QStringList{"Support"});
    QVERIFY(ana->IsPhoneDND());
    QCOMPARE(ana->GetAvatarServerFileName(), QStringLiteral("a.png"));
    // Neither the entry nor the reload brought a hint, so the one from the first load has to be
    // kept.
    QCOMPARE(ana->GetHint(), 9);
    QCOMPARE(ana->presence, 2);
    QVERIFY(ana->IsBlocked());
    QCOMPARE(ana->GetRecentDescription(), QStringLiteral("Yesterday"));
    QCOMPARE(ana->GetCallBack(), User::CallbackWhenAvailable);
    QCOMPARE(server.FindUser("103")->GetHint(), 4);

    // Suspended now: gone, with its number; the callback list keeps it.
    QVERIFY(!server.FindUser("102"));
    QVERIFY(server.GetMobileNumberExtension("+385915550102").isEmpty());
    // The list holds extensions and not pointers, so it can keep 102 after the user is gone.
    QCOMPARE(User::m_CallbackUsers, (QStringList{"101", "102"}));
    QCOMPARE(m_fx->announced->TextsSinceMark("userRemoved"), QStringList{"userRemoved(102)"});

    // New: state not known until its hint arrives, and in the chat side panel.
    User *dora = server.FindUser("104");
    QVERIFY(dora);
    // -1 is the unknown state. It differs from the 0 of a first load, where the hint reply covers
    // all users.
    QCOMPARE(dora->GetHint(), -1);
    QCOMPARE(m_fx->announced->TextsSinceMark("userAppearanceChanged"), QStringList{"userAppearanceChanged(104)"});
    // The PBX's answer for one extension, after which the state of the new user is known.
    sessionfeed::Feed(server, Reply("cmd_ext_hint", {{"ext", "104"}, {"hint", 1}}));
    QCOMPARE(dora->GetHint(), 1);
    QCOMPARE(Extensions(server.GetUsers()), (QStringList{"101", "103", "104"}));
}

// ---------------------------------------------------------------------------
// Against the PBX simulator

void TestDirectory::simLoginHoldsTheDirectory()
{
    // The folder must exist before the picture is saved, and the picture before the login, so that
    // the server finds the avatar locally while it loads the users.
    QVERIFY(QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars")));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 40, 40));
    // The file name is built from the same hash as in the company file; a different one would
    // leave the avatar to be fetched.
    QVERIFY(picture.save(DefaultAvatars::AvatarPath(QStringLiteral("b0b5e1f")), "png"));
    // An alias with a letter beyond Latin-1, for a user whose own name has one too. Both names are
    // checked below.
    SetProfileSettingsValue(QStringLiteral("aliases"), QVariantMap{{"104", QString::fromUtf8("Łukasz (Support)")}});
    SetProfileSettingsValue(QStringLiteral("favorites"), QStringList{"103"});

    gEdition = EditionSupervisor; // the supervisor also gets the DID ranges
    testkit::PbxSimulator sim;
    // WriteCompany() is used here for its extra entries; the other simulator tests need only the
    // built-in or a generated company.
    QVERIFY(sim.Start(WriteCompany()));
    QVERIFY(LogIn(sim, QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")));
    const Server &server = *m_fx->server;

    // Users: the suspended and the hidden extension are left out; names intact.
    QCOMPARE(Extensions(server.GetUsers()), (QStringList{"101", "102", "103", "104", "105"}));
    QCOMPARE(server.FindUser("103")->GetName(false), QString::fromUtf8("Zoë Åkesson"));
    // The form for searching has no accents, so "Zoë Åkesson" becomes "Zoe Akesson".
    QCOMPARE(server.FindUser("103")->GetName(true), QStringLiteral("Zoe Akesson"));
    // The name from the PBX remains available next to the alias, which takes its place in
    // GetName().
    QCOMPARE(server.FindUser("104")->GetQuarnexName(false), QString::fromUtf8("Łukasz Nowak"));
    QCOMPARE(server.FindUser("104")->GetName(false), QString::fromUtf8("Łukasz (Support)"));
    QCOMPARE(server.FindUser("105")->GetName(false), QString::fromUtf8("José Álvarez"));
    QCOMPARE(server.FindUser("105")->GetDepartments(), (QStringList{"Sales", "Support"}));
    QVERIFY(server.FindUser("103")->IsFavorite());
    QVERIFY(server.FindUser("103")->IsPhoneDND());

    // Hints, the own entry and its departments.
    QCOMPARE(server.FindUser("101")->GetHint(), 0);
    QCOMPARE(server.FindUser("103")->GetHint(), 4);
    QCOMPARE(server.FindUser("104")->GetHint(), 1);
    QCOMPARE(server.FindUser("105")->GetHint(), 8);
    // 101 is the extension of the account that logged in. The tests with Load() have no such user.
    QVERIFY(server.FindUser("101")->own);
    QVERIFY(server.FindUser("101")->IsOurUser());
    QVERIFY(!server.FindUser("102")->own);
    // Taken from the own entry, which is in "Sales" only. 103 and 105 are therefore in
    // "my_departments", 105 through the first of its two departments, and 104 is not.
    QCOMPARE(server.GetMyDepartments(), QStringList{"Sales"});
    QVERIFY(server.FindUser("103")->IsMemberOfDepartment("my_departments"));
    QVERIFY(!server.FindUser("104")->IsMemberOfDepartment("my_departments"));
    QVERIFY(server.FindUser("105")->IsMemberOfDepartment("my_departments"));

    // Avatars: the local one is loaded and its variants written.
    const User *bob = server.FindUser("102");
    QVERIFY(bob->IsAvatarLoaded());
    QCOMPARE(bob->GetAvatarHash(), QStringLiteral("b0b5e1f"));
    // The size of the picture saved above shows that the file itself was read and not replaced by
    // a drawn default.
    QCOMPARE(bob->GetAvatar().size(), QSize(48, 48));
    // A variant made while loading; the test itself wrote only the file without a suffix.
    QVERIFY(QFile::exists(DefaultAvatars::AvatarPath(QStringLiteral("b0b5e1f_20_gs"))));
    // A user without an avatar also counts as loaded, so nothing keeps waiting for a picture.
    QVERIFY(server.FindUser("101")->IsAvatarLoaded()); // no avatar at all

    // Mobile numbers through the index.
    QCOMPARE(server.GetMobileNumberExtension("+385915550101"), QStringLiteral("101"));
    // The blanks in the number do not matter for this look-up.
    QCOMPARE(server.findUserByPhoneNumber("+44 7700 900103"), server.FindUser("103"));

    // Rooms, IVRs, DIDs and the destination table.
    QCOMPARE(server.GetConferences(false).size(), 2);
    QCOMPARE(server.findAstConfByNumber("800")->name, QStringLiteral("Board Room"));
    QCOMPARE(server.GetIVRs().value("500"), QStringLiteral("Main Menu"));
    // 015550042 lies between 015550000 and 015550099, the range that leads to 500.
    QCOMPARE(server.FindDIDDestination("015550042"), QStringLiteral("500"));
    QCOMPARE(server.FindDIDDestination("015550105"), QStringLiteral("105"));
    // The same digits without the leading zero are one digit short and must not match.
    QVERIFY(server.FindDIDDestination("15550042").isEmpty());
    QString name;
    QString kind;
    // Name and kind are filled by each call and compared before the next one overwrites them.
    QVERIFY(server.getDestinationInfo("500", name, kind));
    QCOMPARE(name, QStringLiteral("Main Menu"));
    QCOMPARE(kind, QStringLiteral("IVR"));
    QVERIFY(server.getDestinationInfo("801", name, kind));
    QCOMPARE(name, QStringLiteral("Daily Stand-up"));
    QCOMPARE(kind, QStringLiteral("Conference"));
    // The destination table uses the alias as well, not the name from the PBX.
    QCOMPARE(server.FindDestination("104")->GetName(), QString::fromUtf8("Łukasz (Support)"));
    // A suspended user must not be offered as a destination either.
    QVERIFY(!server.FindDestination("106"));
    int destinationKind = -1;
    QCOMPARE(server.FindDestinationName("800", &destinationKind), QStringLiteral("Board Room"));
    // The kind of this look-up, where 1 is a room; it is not the type number of the destination
    // table.
    QCOMPARE(destinationKind, 1);

    // The other clients, without the helper.
    const QList<QNProxyClient *> clients = server.GetQNProxyClients();
    QCOMPARE(clients.size(), 1);
    QCOMPARE(clients.first()->GetName(), QStringLiteral("Vantory Mobile"));
    QCOMPARE(clients.first()->GetBuildNumber(), QStringLiteral("412"));

    // Access codes, parking lots and the disabled features.
    QCOMPARE(server.GetAccessCode("cmd_voicemail"), QStringLiteral("*97"));
    QCOMPARE(server.GetAccessCode("cmd_call_pickup"), QStringLiteral("*8"));
    // Not in the company file, so this is the default.
    QCOMPARE(server.GetAccessCode("cmd_vm_transfer"), QStringLiteral("*125"));
    QCOMPARE(server.GetAccessCode("cmd_cpark"), QStringLiteral("900"));
    QCOMPARE(server.GetAccessCode("sip_port"), QStringLiteral("5070"));
    QCOMPARE(GetSettingsValue("international_dialing_code").toString(), QStringLiteral("011"));
    // The first lot comes from the three parking codes, the second from the list in the
    // configuration.
    const QList<ParkingLot> lots = server.GetParkingLots();
    QCOMPARE(lots.size(), 2);
    QCOMPARE(lots.at(0).ext, QStringLiteral("900"));
    // The suffix makes the constant unsigned like the member, as QCOMPARE wants both sides to be
    // of one type.
    QCOMPARE(lots.at(0).end, 919u);
    QCOMPARE(lots.at(1).name, QString::fromUtf8("Réception"));
    // The field says "6,4" and this login is a supervisor, whose number is 4.
    QVERIFY(server.isFeatureDisabled(Server::FeatureQoS));
    QVERIFY(!server.isFeatureDisabled(Server::FeatureChat));
    QCOMPARE(server.GetSIPConfig().value("tls_port").toInt(), 5061);
}

void TestDirectory::simReloadRemovesVanishedUser()
{
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    QVERIFY(LogIn(sim, QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")));
    Server &server = *m_fx->server;
    // Confirms the starting point; otherwise a user who was never loaded would pass for one
    // removed.
    QVERIFY(server.FindUser("103"));
    QCOMPARE(server.GetMobileNumberExtension("+447700900103"), QStringLiteral("103"));

    // The PBX drops 103 and adds 106, then announces a reload.
    QVariantList extensions;
    // The new list is made from the company the simulator started with, so that 103 and 106 are
    // the only differences.
    const QJsonArray company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany())
                                   .object()
                                   .value("directory")
                                   .toObject()
                                   .value("extensions")
                                   .toArray();
    for (const QJsonValue &value : company) {
        if (value.toObject().value("extension").toString() != QLatin1String("103"))
            extensions << value.toObject().toVariantMap();
    }
    extensions << QVariantMap{{"extension", "106"}, {"name", QString::fromUtf8("Søren Jensen")}, {"department", "Sales"}};
    // The reply has to be in place before the event, since the server asks for the directory once
    // it hears of the reload.
    sim.SetReply("extensions", {{"extensions", extensions}});
    server.SetReloadSecondLength(1);
    QVERIFY(sessionfeed::Push(sim, server, Event("reload")));

    // The server asks for the hint of a user it did not know; this command is the sign that the
    // new list has been read.
    QVERIFY(sim.WaitForCommand("cmd_ext_hint"));
    // Waits with the event loop running, because the reload finishes some time after the command
    // was received.
    QTRY_VERIFY(!server.FindUser("103"));
    QVERIFY(server.GetMobileNumberExtension("+447700900103").isEmpty());
    QVERIFY(m_fx->announced->Texts("userRemoved").contains("userRemoved(103)"));
    User *soren = server.FindUser("106");
    QVERIFY(soren);
    QCOMPARE(soren->GetName(false), QString::fromUtf8("Søren Jensen"));
    QTRY_COMPARE(soren->GetHint(), 0); // from the PBX's answer to "cmd_ext_hint"
    // Waiting for the command only showed that some hint was asked for. The loop goes through all
    // commands to make sure that it was for 106.
    bool asked = false;
    for (const QVariant &command : sim.ReceivedCommands()) {
        const QVariantMap map = command.toMap();
        if (map.value("action") == "cmd_ext_hint")
            asked = asked || map.value("ext").toString() == QLatin1String("106");
    }
    QVERIFY(asked);
    // The destination table has been rebuilt with the new user and without the old one.
    QCOMPARE(server.FindDestination("106")->GetName(), QString::fromUtf8("Søren Jensen"));
    QVERIFY(!server.FindDestination("103"));
    // The mark of the own user has to survive the reload, although the list says nothing about it.
    QVERIFY(server.FindUser("101")->own);
}

void TestDirectory::simGeneratedCompany()
{
    const QString file =
        testkit::TestEnvironment::NewFolder(QStringLiteral("generated-company")) + QStringLiteral("/company.json");
    // Runs the simulator program built with the tests to write a company of 60 extensions, which
    // is then used as a file like any other.
    QProcess generator;
    generator.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                    {"--generate-company", "60", "--out", file});
    // Thirty seconds is the limit for the generator; it fails the test where an endless wait would
    // block it.
    QVERIFY(generator.waitForFinished(30000));
    QCOMPARE(generator.exitCode(), 0);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file is also read by the test, and what it says is the expected result. The generated
    // names and numbers need not be known here.
    const QJsonObject directory = QJsonDocument::fromJson(written.readAll()).object().value("directory").toObject();

    testkit::PbxSimulator sim;
    QVERIFY(sim.Start(file));
    QVERIFY(LogIn(sim, QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    const Server &server = *m_fx->server;

    int shown = 0;
    int withMobile = 0;
    for (const QJsonValue &value : directory.value("extensions").toArray()) {
        const QJsonObject entry = value.toObject();
        const QString extension = entry.value("extension").toString();
        const User *user = server.FindUser(extension);
        // A missing show_in_app counts as 1 and a missing suspend as 0, the same rule as in
        // extensionMaps().
        const bool listed = entry.value("show_in_app").toInt(1) != 0 && entry.value("suspend").toInt() == 0;
        // Checks both directions: a listed user must be there and an unlisted one must not.
        QVERIFY2((user != nullptr) == listed, qPrintable(extension));
        if (!user)
            continue;
        ++shown;
        QCOMPARE(user->GetName(false), entry.value("name").toString());
        // An extension without a hint gives 0 here, which is also what the server sets after a
        // first load.
        QCOMPARE(user->GetHint(), directory.value("hints").toObject().value(extension).toInt());
        const QJsonArray mobiles = entry.value("mobile_phones").toArray();
        if (!mobiles.isEmpty()) {
            ++withMobile;
            // The number is the key of the first map, in the spelling of the generator.
            QCOMPARE(server.findUserByPhoneNumber(mobiles.at(0).toObject().keys().first()), user);
        }
    }
    // No users beyond those found in the loop.
    QCOMPARE(server.GetUsers().size(), shown);
    // Makes sure that the loop met both cases it is there for: at least one entry that is not
    // shown and at least one with a mobile number.
    QVERIFY(shown < 60 && withMobile > 0);
    QVERIFY(server.FindUser("100")->own);

    QCOMPARE(server.GetQNProxyClients().size(), 2);
    QVERIFY(!server.FindQNProxyClient("0d9b7c3e-2f41-4a6b-b8d5-9e7a1c4f2b60"));
    QCOMPARE(server.GetAccessCode("cmd_voicemail"), QStringLiteral("*97"));
    QCOMPARE(server.GetAccessCode("cmd_pauserec"), QStringLiteral("*1"));
    QCOMPARE(server.GetParkingLots().size(), 3);
    QVERIFY(!server.isFeatureDisabled(Server::FeatureAgentPause)); // only for receptionists
    QCOMPARE(server.GetConferences(false).size(), 2);
    QCOMPARE(server.FindDestination("501")->GetType(), QNDestination::TypeIVR);
}

void TestDirectory::simNamesEscapedOrRawUtf8_data()
{
    // Both rows send the same event; only the way the letters are written on the line differs.
    QTest::addColumn<bool>("raw");
    QTest::newRow("escaped, as the PBX writes") << false;
    QTest::newRow("raw UTF-8") << true;
}

void TestDirectory::simNamesEscapedOrRawUtf8()
{
    // A name with letters inside and beyond Latin-1 arrives whole either way.
    QFETCH(bool, raw);
    testkit::PbxSimulator sim;
    QVERIFY(sim.Start());
    QVERIFY(LogIn(sim, QStringLiteral("alice@example.com"), QStringLiteral("alice-pw")));
    Server &server = *m_fx->server;
    // Covers three ranges: a letter within Latin-1, one beyond it and an emoji, which takes two
    // UTF-16 units and so two escapes in JSON.
    const QString name = QString::fromUtf8("Zoë's Łaptop 😀");
    const QVariantMap event = Event("event_client_connected", {{"client_type", "tavelo_mobile"},
                                                               {"username", "alice@example.com"},
                                                               {"agent", ""},
                                                               {"client_uuid", "c-1"},
                                                               {"client_name", name},
                                                               {"client_build_number", "7"}});
    // Read before the event is sent, so that exactly this event can be waited for.
    const int before = server.ProcessedEventCount();
    if (raw) {
        // Qt writes JSON as UTF-8 without escaping such letters, which gives the raw form. The
        // check after it confirms that before the line is used.
        const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(event)).toJson(QJsonDocument::Compact);
        QVERIFY(line.contains(name.toUtf8()));
        // Sent as it is, so the line break that ends a message has to be added here.
        sim.PushRaw(line + '\n');
    } else {
        sim.PushEvent(event);
    }
    // The event travels over the connection and is handled later; looking for the client before
    // the count has risen would be too early.
    QTRY_COMPARE(server.ProcessedEventCount(), before + 1);
    QNProxyClient *client = server.FindQNProxyClient(QStringLiteral("c-1"));
    QVERIFY(client);
    QCOMPARE(client->GetName(), name);
}

// Supplies main(); the .moc after it is needed because the test class is declared in this source
// and not in a header.
TAVELO_TEST_MAIN(TestDirectory)
#include "tst_directory.moc"

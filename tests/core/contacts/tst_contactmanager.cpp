/*
 * Tests the contact store from its table rows up to whole synchronisations with a vCard folder and
 * a fake Google server. A test either puts rows into the contact table and loads them with Load,
 * or writes files into m_folder and lets a run read them, mostly through Sync. The results are
 * read back through the look-ups of the store, the table rows and the settings that record how a
 * run ended. A run shows itself by two syncStateChanged signals, one at its start and one at its
 * end, so the signal counts below are twice the number of runs.
 */
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/base/json.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/heapinuse.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>

#include <memory>


using Row = SyncContactsThread::Row;
using testkit::TestEnvironment;

namespace {

// Replaces the whole contents, as WriteOnly empties an existing file, and closes the file when the
// QFile goes out of scope, so the text is written out on return. A QVERIFY that fails here records
// the failure and leaves just this function; the calling test runs on.
void WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// Qt Test takes the private slots as tests, with init before and cleanup after a test, once per
// data row, so a row starts with its own store. The helpers further down are plain methods and are
// not run as tests.
class TestContactManager final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void numberLookup_data();
    void numberLookup();
    void numberLookupMatchesBothPasses_data();
    void numberLookupMatchesBothPasses();
    void rowsOfOneNameMakeOneContact();
    void numbersFaxSummaryAndEmails();
    void crmContactWinsTheNumber();
    void loadReadsAtMostTheRowLimit_data();
    void loadReadsAtMostTheRowLimit();
    void createTableKeepsOrRecreates();
    void phoneTypes_data();
    void phoneTypes();

    void syncBuildsTheStoreFromTheVCardFolder();
    void addressBookChangeStartsASync();
    void addressBookChangesReachTheStore_data();
    void addressBookChangesReachTheStore();
    void addressBookChangeDuringASyncIsNotLost();
    void loginSyncOnlyWhenNeeded();
    void failedSyncIsRecordedWithItsText();
    void destroyingTheStoreDuringASyncWaitsForIt();
    void syncMergesGoogleContacts();
    void googleFailureKeepsItsLastContacts();
    void stopDuringTheGoogleWaitKeepsTheTable();
    void syncKeepsNothingOfWhatItRead();

private:
    /// Google's fake: a refresh token for the account, and the people the
    /// contacts page lists (status 0: the page never comes).
    void ServeGoogle(const QByteArray &people, int status = 200);
    /// The contact's numbers as "label=number" texts, sorted.
    static QStringList Numbers(const Contact *contact);

    // Null until the first ServeGoogle of a test; later calls in the same test use the same fake.
    std::unique_ptr<testkit::HttpsFake> m_google;
    /// A started store over these rows.
    void Load(const QList<Row> &rows);
    /// Starts a synchronisation and waits for its end.
    bool Sync();

    // A run still under way may be asking the fake, so the store has to go before m_google. Being
    // declared after it, the store is also destroyed first if cleanup did not run.
    std::unique_ptr<ContactManager> m_store;
    // The address book folder of the current test, entered in the settings before the store is
    // made.
    QString m_folder;
};

void TestContactManager::init()
{
    TestEnvironment::ClearSettings();
    // The limit and the dialling code are static and outlive the store, so a value changed by one
    // test is put back here for the next.
    ContactManager::ContactsLimit = 0;
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_folder = TestEnvironment::NewFolder(QStringLiteral("addressbook"));
    SetSettingsValue(QStringLiteral("address_book_folder"), m_folder);
    m_store = std::make_unique<ContactManager>();
    testkit::ClearContactRows();
}

void TestContactManager::cleanup()
{
    // Destroying the store waits for a run that is still going, and that run may need the fake's
    // answers, so the fake goes second.
    m_store.reset();
    m_google.reset();
    // The token is written to the secret store and not to the settings, so it has to be taken out
    // separately, or the next test would find it.
    SecretStore::instance()->Remove(QStringLiteral("google_refresh_token_2"));
}

// May be called again within a test: the fake keeps running and gets a new answer, which is how
// googleFailureKeepsItsLastContacts turns 200 into 503.
void TestContactManager::ServeGoogle(const QByteArray &people, int status)
{
    if (!m_google) {
        m_google = std::make_unique<testkit::HttpsFake>();
        QVERIFY(m_google->Start());
    }
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    SetSettingsValue(QStringLiteral("google_accounts_url"), m_google->Url());
    SetSettingsValue(QStringLiteral("google_people_url"), m_google->Url());
    SetSettingsValue(QStringLiteral("google_email"), QStringLiteral("me@x.example"));
    SetSettingsValue(QStringLiteral("google_client_id"), QStringLiteral("id-1"));
    SetSettingsValue(QStringLiteral("google_client_secret"), QStringLiteral("secret_1"));
    // The value holds the account's address in front of the token, the same address as in
    // google_email.
    SecretStore::instance()->Write(QStringLiteral("google_refresh_token_2"), QStringLiteral("me@x.example:rt-1"));
    // Copies people and status, because the handler is called after this function has returned.
    // The token request gets 200 whatever the status is, so 503 or 0 strikes the contacts page
    // alone and the run gets past the token first.
    m_google->handler = [people, status](const testkit::HttpsFake::Request &request) -> testkit::HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1"})"};
        return {status, "{\"connections\": " + people + "}"};
    };
}

// Sorted, so that a comparison does not depend on the order inside the map. A null contact gives
// an empty list, which makes the comparison fail instead of crashing the test.
QStringList TestContactManager::Numbers(const Contact *contact)
{
    QStringList numbers;
    if (!contact)
        return numbers;
    for (auto it = contact->numbers.cbegin(); it != contact->numbers.cend(); ++it)
        numbers << it.key() + QLatin1Char('=') + it.value();
    numbers.sort();
    return numbers;
}

// Adds to the rows already in the table. They go in before LoadContacts, which builds the contacts
// from what the table holds at that moment.
void TestContactManager::Load(const QList<Row> &rows)
{
    testkit::AppendContactRows(rows);
    m_store->init();
    m_store->LoadContacts();
}

// True means that the run ended, not that it succeeded: with Google answering 503 it is still
// true, and LastContactSync2 tells the two apart.
bool TestContactManager::Sync()
{
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    m_store->init();
    m_store->RefreshContacts(false);
    // Works whether the start signal comes inside RefreshContacts or later. In the first case the
    // first wait ends with the second signal and the count is 2; in the other it ends with the
    // first signal and a second wait follows. The last signal has to carry false, which means at
    // rest.
    return states.wait(10000) && (states.count() == 2 || states.wait(10000)) && !states.last().at(0).toBool();
}

void TestContactManager::numberLookup_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("as stored") << "+1 (212) 555 1234" << "Ann";
    QTest::newRow("without blanks") << "+12125551234" << "Ann";
    QTest::newRow("with dashes") << "+1-212-555-1234" << "Ann";
    // Without blanks this is 0012125551234, which is not stored; with 00 changed to a plus it is
    // +12125551234, Ann's Work number.
    QTest::newRow("dialing code for plus") << "001 212 555 1234" << "Ann";
    QTest::newRow("plus for dialing code") << "+387 61 123 456" << "Ann";
    QTest::newRow("stored with dialing code") << "0038761123456" << "Ann";
    QTest::newRow("second contact") << "(030) 123-45" << "Bo";
    // The whole number has to match; the tail of +12125551234 is not enough.
    QTest::newRow("part of a number") << "555 1234" << "";
    QTest::newRow("unknown") << "+49 30 999" << "";
    // The other form of +3012345 is 003012345, one zero more than Bo's 03012345, so nobody is
    // found.
    QTest::newRow("swap gives no other form") << "+3012345" << "";
}

void TestContactManager::numberLookup()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    Load({{"Ann", "numbers", "Work=+1 (212) 555 1234|Mobile=00 387 61 123 456"}, {"Bo", "numbers", "Home=03012345"}});
    const Contact *contact = m_store->FindContactByPhoneNumber(number);
    // No contact is compared as an empty name, which is what the rows with an empty name stand
    // for.
    QCOMPARE(contact ? contact->name : QString(), name);
}

void TestContactManager::numberLookupMatchesBothPasses_data()
{
    // The rows give a dialling code but no expected names; the test works those out with a plain
    // search of its own.
    QTest::addColumn<QString>("code");
    QTest::newRow("00") << "00";
    QTest::newRow("011") << "011";
    QTest::newRow("no dialling code") << "";
    QTest::newRow("code with a plus") << "+1";
}

void TestContactManager::numberLookupMatchesBothPasses()
{
    // The one-probe look-up answers as the two passes do: the number as
    // stored (a CRM contact first), then its other prefix form; also after the
    // dialling code changed since the store was loaded.
    QFETCH(QString, code);
    PhoneUtils::internationalDialingCode = code;
    Load({{"Ann", "numbers", "Work=+1 (212) 555 1234|Mobile=00 387 61 123 456|Home=011 44 20 7946"},
          {"Bo", "numbers", "Home=03012345|Other=+3012345|Fax=12345"},
          {"Cy", "numbers", "Work=+15550100|Home=0015550100"},
          {"Zed", "crm_numbers", "Work=+1 555 0100"},
          {"Eve", "numbers", "Work=+|Home=00"}});
    const QList<Contact *> all = m_store->GetContacts();
    // A slow search that the store's answer is held against. The nesting of the loops is the rule:
    // first the form of the number, then CRM before the others, then the order of the list. With
    // the code 00, +15550100 gives Zed, whose CRM number beats Cy's equal one, but 0015550100
    // gives Cy, who has that very form, before Zed's number is tried through the other prefix.
    const auto reference = [&all](QString number) -> QString {
        PhoneUtils::preparePhoneNumber(number);
        for (int pass = 0; pass < 2; ++pass) {
            // changePrefix rewrites number in place, so the second pass compares the other form.
            // When it returns false there is no other form, and the search ends without a name.
            if (pass == 1 && !PhoneUtils::changePrefix(number))
                return QString();
            for (bool crm : {true, false}) {
                for (const Contact *contact : all) {
                    if (contact->isCRM != crm)
                        continue;
                    // Taken by value, because preparePhoneNumber edits the text it is given and
                    // the contact's own number has to stay as stored.
                    for (QString stored : contact->numbers) {
                        PhoneUtils::preparePhoneNumber(stored);
                        if (stored == number)
                            return contact->name;
                    }
                }
            }
        }
        return QString();
    };
    // Besides stored numbers and their other forms, the list has near misses that differ by a zero
    // or a plus, and bare prefixes such as + and 00, which Eve holds as whole numbers.
    const QStringList numbers{"+1 (212) 555 1234", "0012125551234", "01112125551234", "+12125551234",
                              "+387 61 123 456",   "0038761123456", "01138761123456", "+44 20 7946",
                              "011 44 20 7946",    "004420 7946",   "03012345",       "+3012345",
                              "003012345",         "0113012345",    "12345",          "+12345",
                              "0012345",           "+1 555 0100",   "0015550100",     "01115550100",
                              "+",                 "00",            "011",            "",
                              "+1",                "+10015550100",  "555 1234",       "+49 30 999"};
    for (const QString &number : numbers) {
        const Contact *found = m_store->FindContactByPhoneNumber(number);
        QCOMPARE(found ? found->name : QString(), reference(number));
    }
    // A dialling code changed after the load is still honoured.
    PhoneUtils::internationalDialingCode = code == QLatin1String("00") ? QStringLiteral("011") : QStringLiteral("00");
    // Nothing was loaded again, so the pointers in all are still good. The reference reads the
    // dialling code through PhoneUtils at the call, so both sides answer for the new code.
    for (const QString &number : numbers) {
        const Contact *found = m_store->FindContactByPhoneNumber(number);
        QCOMPARE(found ? found->name : QString(), reference(number));
    }
}

void TestContactManager::rowsOfOneNameMakeOneContact()
{
    Load({{"Ann", "numbers", "Work=111"},
          {"Ann", "google_numbers", "mobile=222"},
          {"Cy", "google_numbers", ""},
          {"Dee", "numbers", "Work=333"},
          {"Dee", "google_numbers", "work=444"},
          {"Dee", "crm_numbers", "Fax=555"},
          {"Dee", "crm_id", "c-9"},
          {"Dee", "crm_webpage", "https://crm.example/9"},
          {"Dee", "crm_company", "ACME"},
          {"Dee", "crm_contact_type", "Lead"},
          {"Dee", "unknown_field", "x"}});
    // Eleven rows with three different names.
    QCOMPARE(m_store->GetContacts().size(), 3);

    const Contact *ann = m_store->FindContact(QStringLiteral("Ann"));
    QVERIFY(ann);
    // One google_numbers row is enough for this, though the contact's first row is a plain numbers
    // row.
    QVERIFY(ann->isGoogle);
    QVERIFY(!ann->isCRM);
    QCOMPARE(ann->numbers.size(), 2);
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("222")), ann);

    // A Google contact without numbers is still a Google contact.
    const Contact *cy = m_store->FindContact(QStringLiteral("Cy"));
    QVERIFY(cy && cy->isGoogle && cy->numbers.isEmpty());
    QCOMPARE(cy->summary, QStringLiteral("No phone numbers"));

    // Rows from the CRM make a CRM contact, never a Google one.
    const Contact *dee = m_store->FindContact(QStringLiteral("Dee"));
    QVERIFY(dee);
    QVERIFY(dee->isCRM);
    // Dee has a google_numbers row too, and the CRM rows outweigh it. Its number is still held:
    // the 3 below are 333, 444 and 555, and unknown_field adds nothing.
    QVERIFY(!dee->isGoogle);
    QCOMPARE(dee->crmId, QStringLiteral("c-9"));
    QCOMPARE(dee->crmWebPage, QStringLiteral("https://crm.example/9"));
    QCOMPARE(dee->crmCompany, QStringLiteral("ACME"));
    QCOMPARE(dee->crmContactType, QStringLiteral("Lead"));
    QCOMPARE(dee->numbers.size(), 3);
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("555")), dee);
    // The list holds non-const pointers, so the comparison needs the cast. It shows that the
    // look-up and the list give out the same object, not two copies.
    QVERIFY(m_store->GetContacts().contains(const_cast<Contact *>(dee)));

    // Names are exact.
    QVERIFY(!m_store->FindContact(QStringLiteral("ann")));
    QVERIFY(!m_store->FindContact(QStringLiteral("Ann ")));
}

void TestContactManager::numbersFaxSummaryAndEmails()
{
    // Set before the contacts are loaded. The small b in bo is there to show that a favourite is
    // matched with its letter case, so Bo is none.
    SetSettingsValue(QStringLiteral("favorite_contacts"), QStringList{"Ann", "bo"});
    Load({{"Ann", "numbers", "Work=111|Mobile=111|Fax Work=222|broken|a=b=c|Home="},
          {"Ann", "email", "a@x.example||b@x.example"},
          {"Ann", "crm_email", "a@x.example"},
          {"Ann", "google_numbers", "HomeFAX=333"},
          {"Bo", "numbers", "Work=444"}});
    const Contact *ann = m_store->FindContact(QStringLiteral("Ann"));
    QVERIFY(ann);
    // The same number under a second label is held once, under the first.
    QCOMPARE(ann->numbers.values(QStringLiteral("Work")), QStringList{"111"});
    QVERIFY(!ann->numbers.contains(QStringLiteral("Mobile")));
    // Entries without exactly one "=" are ignored; an empty number is kept.
    QCOMPARE(ann->numbers.size(), 4);
    // The default, absent, tells a missing label from one held with an empty number. The four
    // entries counted above are Work, Fax Work, Home and HomeFAX.
    QCOMPARE(ann->numbers.value(QStringLiteral("Home"), QStringLiteral("absent")), QString());
    // A label with fax in it, in capitals or not, puts its number here as well as in numbers, so
    // these two are also among the four.
    QCOMPARE(ann->faxNumbers.size(), 2);
    QCOMPARE(ann->faxNumbers.value(QStringLiteral("Fax Work")), QStringLiteral("222"));
    QCOMPARE(ann->faxNumbers.value(QStringLiteral("HomeFAX")), QStringLiteral("333"));
    // The empty part between the two bars is dropped, and the address that the CRM row repeats is
    // held once.
    QCOMPARE(ann->emails, (QStringList{"a@x.example", "b@x.example"}));
    QVERIFY(ann->summary.endsWith(QLatin1String(" ...")));
    // Which number the summary shows is left open; it just has to be a pair the contact holds. For
    // example, "Work: 111 ..." loses its last 4 characters and is split at the colon into Work and
    // 111.
    const QString first = ann->summary.chopped(4);
    QVERIFY2(ann->numbers.contains(first.section(QStringLiteral(": "), 0, 0), first.section(QStringLiteral(": "), 1)),
             qPrintable(ann->summary));
    QVERIFY(ann->isFavorite);

    const Contact *bo = m_store->FindContact(QStringLiteral("Bo"));
    // With a single number there is nothing more to hint at, so the summary has no dots at the
    // end.
    QCOMPARE(bo->summary, QStringLiteral("Work: 444"));
    QVERIFY(!bo->isFavorite);
}

void TestContactManager::crmContactWinsTheNumber()
{
    // Without blanks both numbers are equal, and Ann's row comes first, so Zed is found for being
    // a CRM contact and not for its place. The second look-up gets there through the other prefix
    // form and has to prefer the CRM contact too.
    Load({{"Ann", "numbers", "Work=+1 555 0100"}, {"Zed", "crm_numbers", "Work=+15550100"}});
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("+15550100"))->name, QStringLiteral("Zed"));
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("0015550100"))->name, QStringLiteral("Zed"));
}

void TestContactManager::loadReadsAtMostTheRowLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("contacts");
    QTest::newRow("none") << 0 << 6;
    QTest::newRow("negative is none") << -1 << 6;
    // Reading stops after the row that goes past the limit, so a limit of 2 lets 3 rows in.
    QTest::newRow("rows, plus one") << 2 << 3;
    QTest::newRow("above the rows") << 10 << 6;
}

void TestContactManager::loadReadsAtMostTheRowLimit()
{
    QFETCH(int, limit);
    QFETCH(int, contacts);
    ContactManager::ContactsLimit = limit;
    // One row per contact, so the number of contacts is the number of rows read.
    Load({{"A", "numbers", "w=1"}, {"B", "numbers", "w=2"}, {"C", "numbers", "w=3"},
          {"D", "numbers", "w=4"}, {"E", "numbers", "w=5"}, {"F", "numbers", "w=6"}});
    QCOMPARE(m_store->GetContacts().size(), contacts);
}

void TestContactManager::createTableKeepsOrRecreates()
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("sqlite"));
    QVERIFY(db.isOpen());
    const QString statement = QStringLiteral("CREATE TABLE notes(id INTEGER, text TEXT)");
    ContactManager::CreateDBTable(QStringLiteral("notes"), statement, db);
    QTaveloSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("insert into notes values(1, 'kept')")));
    // Gives -1 when the query fails, so a missing table is not mistaken for an empty one, which
    // gives 0.
    auto rows = [&db] {
        QTaveloSqlQuery count(db);
        return count.exec(QStringLiteral("select count(*) from notes")) && count.next() ? count.value(0).toInt() : -1;
    };
    // Only the letter case differs: the table and its rows stay.
    ContactManager::CreateDBTable(QStringLiteral("NOTES"), statement.toLower(), db);
    QCOMPARE(rows(), 1);
    // Another column: made anew, empty.
    ContactManager::CreateDBTable(QStringLiteral("notes"), QStringLiteral("CREATE TABLE notes(id INTEGER, text TEXT, at INTEGER)"), db);
    QCOMPARE(rows(), 0);
    // SQLite refuses an insert with more values than the table has columns, so three values going
    // in show that the new column is there.
    QVERIFY(query.exec(QStringLiteral("insert into notes values(1, 'x', 2)")));
    // The chat-history search table exists in the application database.
    QVERIFY(query.exec(QStringLiteral("insert into chat_history values(1, 'hello world', 101, 'pbx')")));
    // In SQLite match needs a full-text table, so this checks the kind of table and not just its
    // presence. One word of the stored text is enough to find the row.
    QVERIFY(query.exec(QStringLiteral("select ext from chat_history where data match 'hello'")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 101);
}

void TestContactManager::phoneTypes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shortType");
    QTest::addColumn<QString>("displayType");
    // Contains main but counts as work, so it has to be told apart from the plain Main further
    // down, which gives main and Primary.
    QTest::newRow("company main") << "company main" << "work" << "CompanyMain";
    QTest::newRow("assistant") << "ASSISTANT" << "other" << "Assistant";
    QTest::newRow("work") << "Work" << "work" << "Business";
    QTest::newRow("business2") << "Business2" << "work" << "Business2";
    QTest::newRow("work fax") << "fax work" << "work_fax" << "BusinessFax";
    QTest::newRow("home2") << "Home2" << "home" << "Home2";
    QTest::newRow("home fax") << "Home Fax" << "home_fax" << "HomeFax";
    QTest::newRow("mobile") << "mobile" << "mobile" << "Mobile";
    QTest::newRow("pager") << "Pager" << "pager" << "Pager";
    QTest::newRow("main") << "Main" << "main" << "Primary";
    // A fax that is neither work nor home has no short type of its own and falls to other, while
    // the display type still says that it is a fax.
    QTest::newRow("primary fax") << "Primary Fax" << "other" << "OtherFax";
    QTest::newRow("unknown") << "Boat" << "other" << "Other";
}

void TestContactManager::phoneTypes()
{
    QFETCH(QString, label);
    QFETCH(QString, shortType);
    QFETCH(QString, displayType);
    // The flag chooses between the short type and the display type. Labels are compared without
    // regard to letter case, as ASSISTANT and mobile in the rows show.
    QCOMPARE(ContactManager::GetPhoneType(label, false), shortType);
    QCOMPARE(ContactManager::GetPhoneType(label, true), displayType);
}

void TestContactManager::syncBuildsTheStoreFromTheVCardFolder()
{
    // Rows of the previous run go.
    Load({{"Old Entry", "numbers", "Work=999"}});
    QDir().mkpath(m_folder + QStringLiteral("/work"));
    WriteFile(m_folder + QStringLiteral("/ann.vcf"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
              "TEL;TYPE=WORK,VOICE:+1 (212) 555-1234\r\nTEL;TYPE=CELL:00 387 '61 123 456\r\n"
              "item1.TEL;TYPE=fax,work:+1 212 555 9999\r\nTEL;TYPE=HOME;TYPE=FAX:777\r\nTEL:888\r\n"
              "EMAIL;TYPE=INTERNET:ann@x.exam\r\n ple\r\nEMAIL:ann2@x.example\r\nEND:VCARD\r\n");
    // Lies in a subfolder, which is read too, and holds several cards. The first has no FN, so its
    // name comes from N, and its number loses the tel: in front; the second has an escaped comma
    // in its name; the third has no name at all, so its 66 is not stored.
    WriteFile(m_folder + QStringLiteral("/work/two.vcf"),
              "BEGIN:VCARD\nVERSION:4.0\nN:O'Brien;;;;\nTEL;VALUE=uri;TYPE=\"voice,main-number\":tel:+353-1-555\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:4.0\nFN:Desk\\, Front\nTEL;TYPE=pager:55\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:4.0\nN:;;;;\nTEL:66\nEND:VCARD\n");
    // A complete card, but not in a .vcf file, so it must not turn up among the rows.
    WriteFile(m_folder + QStringLiteral("/notes.txt"), "BEGIN:VCARD\nN:Not;Read\nEND:VCARD\n");

    QVERIFY(Sync());
    // 1 stands for a run that succeeded, and the 0 below for one that was not cut off, so the next
    // login has no reason to start another.
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 1);
    QCOMPARE(GetSettingsValue(QStringLiteral("ContactSyncInterrupted")).toInt(), 0);
    QVERIFY(GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString().startsWith(QLatin1String("Last successfull sync: ")));

    QList<Row> rows = testkit::ContactRows();
    QStringList texts;
    for (const Row &row : rows)
        texts << row.name + QLatin1Char('/') + row.field + QLatin1Char('/') + row.value;
    // Pins the order as well: the numbers and addresses of a card stay as the file lists them, and
    // its numbers row comes before its email row.
    QCOMPARE(texts, (QStringList{
                         "Ann Lee/numbers/Work=+1 (212) 555-1234|Mobile=00 387 61 123 456|Fax Work=+1 212 555 9999|"
                         "Fax Home=777|Other=888",
                         "Ann Lee/email/ann@x.example|ann2@x.example",
                         "O'Brien/numbers/Main=+353-1-555",
                         "Desk, Front/numbers/Pager=55",
                     }));

    QVERIFY(!m_store->FindContact(QStringLiteral("Old Entry")));
    const Contact *ann = m_store->FindContact(QStringLiteral("Ann Lee"));
    QVERIFY(ann);
    // Stored as 00 387 61 123 456 and asked for with a plus, so this goes through the other prefix
    // form.
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("+38761123456")), ann);
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("0012125551234")), ann);
    QCOMPARE(ann->faxNumbers.size(), 2);
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("+353 1 555"))->name, QStringLiteral("O'Brien"));
}

void TestContactManager::addressBookChangeStartsASync()
{
    // RefreshContacts is not called in this test, so the run seen below can come just from the new
    // file being noticed after init.
    m_store->init();
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    WriteFile(m_folder + QStringLiteral("/new.vcf"), "BEGIN:VCARD\nN:Roe;Jane\nTEL:5550100\nEND:VCARD\n");
    // Two signals are one whole run, so the contact should be loaded before the look-up below uses
    // its result.
    QTRY_COMPARE_WITH_TIMEOUT(states.count(), 2, 10000);
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("555 0100"))->name, QStringLiteral("Jane Roe"));
}

void TestContactManager::addressBookChangesReachTheStore_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a file written in place") << 0;
    QTest::newRow("the folder made after start-up") << 1;
    QTest::newRow("a collection made after start-up") << 2;
}

void TestContactManager::addressBookChangesReachTheStore()
{
    QFETCH(int, change);
    const QString ann = m_folder + QStringLiteral("/ann.vcf");
    QString folder = m_folder;
    if (change == 0) {
        WriteFile(ann, "BEGIN:VCARD\nN:Lee;Ann\nTEL:5550100\nEND:VCARD\n");
        QVERIFY(Sync());
        QVERIFY(m_store->FindContact(QStringLiteral("Ann Lee")));
    } else if (change == 1) {
        // Neither later nor contacts exists yet, so the run finds no folder, and the store has to
        // notice when both are made. The setting is changed before Sync, which calls init on the
        // store.
        folder = m_folder + QStringLiteral("/later/contacts");
        SetSettingsValue(QStringLiteral("address_book_folder"), folder);
        QVERIFY(Sync());
    } else {
        QVERIFY(Sync());
        folder = m_folder + QStringLiteral("/collection");
    }
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    if (change == 0) {
        // The same file, rewritten: no folder changes.
        QFile file(ann);
        // ReadWrite keeps the old text and writes over it from the start. The new text is one
        // character longer, Anna for Ann, so nothing of the old one is left at the end.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("BEGIN:VCARD\nN:Lee;Anna\nTEL:5550101\nEND:VCARD\n");
        file.close();
    } else {
        QVERIFY(QDir().mkpath(folder));
        WriteFile(folder + QStringLiteral("/jane.vcf"), "BEGIN:VCARD\nN:Roe;Jane\nTEL:5550102\nEND:VCARD\n");
    }
    const QString name = change == 0 ? QStringLiteral("Anna Lee") : QStringLiteral("Jane Roe");
    // Waits for the contact and not for a number of signals, because making folders and writing a
    // file are separate changes and may lead to more than one run. For the same reason the count
    // below is a minimum.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->FindContact(name), 10000);
    QTRY_VERIFY(!m_store->IsSyncing());
    QVERIFY(states.size() >= 2);
    // The rewritten file has to replace the contact, not add a second one beside it.
    if (change == 0)
        QVERIFY(!m_store->FindContact(QStringLiteral("Ann Lee")));
}

void TestContactManager::addressBookChangeDuringASyncIsNotLost()
{
    WriteFile(m_folder + QStringLiteral("/ann.vcf"), "BEGIN:VCARD\nN:Lee;Ann\nTEL:0100\nEND:VCARD\n");
    ServeGoogle("[]");
    // The address book is read first; a file arrives while Google is still asked.
    const auto answer = m_google->handler;
    // Keeps the file from being written a second time when the later run asks for the contacts
    // page again.
    bool written = false;
    m_google->handler = [&, answer](const testkit::HttpsFake::Request &request) {
        // Requests for the token are passed straight on, so the file is written during the request
        // for contacts.
        if (request.target != "/o/oauth2/token" && !written) {
            written = true;
            WriteFile(m_folder + QStringLiteral("/bo.vcf"), "BEGIN:VCARD\nN:;Bo\nTEL:0200\nEND:VCARD\n");
            // Time for the address book to notice the file meanwhile (it gives no sign of
            // it; noticed after the run instead, the change is read by a run all the same).
            QTest::qWait(2 * VCardAddressBook::kSettleMs + 300);
        }
        return answer(request);
    };
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    m_store->init();
    m_store->RefreshContacts(false);
    // The first run read the folder before this file was there, so finding Bo takes a second run,
    // which nothing in the test asks for.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->FindContact(QStringLiteral("Bo")), 15000);
    QVERIFY(written);
    QTRY_VERIFY(!m_store->IsSyncing());
    QVERIFY(m_store->FindContact(QStringLiteral("Ann Lee")));
    // One run more, not one per event.
    QCOMPARE(states.size(), 4);
}

void TestContactManager::loginSyncOnlyWhenNeeded()
{
    m_store->init();
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    // Never synchronised: the login starts one.
    m_store->RefreshContacts(true);
    QTRY_COMPARE(states.count(), 2);
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 1);
    // Done, and not interrupted: nothing until a day has passed.
    m_store->RefreshContacts(true);
    m_store->onRefreshContactsTimer();
    // Gives a run that should not have started time to show itself; without the pause the count
    // could be checked too early and pass.
    QTest::qWait(200);
    QCOMPARE(states.count(), 2);
    // An interrupted run is taken up again at the next login.
    SetSettingsValue(QStringLiteral("ContactSyncInterrupted"), 1);
    m_store->RefreshContacts(true);
    QTRY_COMPARE(states.count(), 4);
    // The daily check after more than a day.
    SetSettingsValue(QStringLiteral("LastContactSyncTimestamp"), uint(QDateTime::currentSecsSinceEpoch()) - 86401);
    // A day has 86400 seconds, so the stamp lies one second past it. The same call did nothing
    // above, when the stamp was fresh.
    m_store->onRefreshContactsTimer();
    QTRY_COMPARE(states.count(), 6);
}

void TestContactManager::failedSyncIsRecordedWithItsText()
{
    m_store->init();
    // Hands the failure straight to the method that ends a run, so the test needs neither a server
    // nor a thread.
    m_store->loadingContactsThreadFinished(false, QStringLiteral("Google timeout."));
    const QString info = GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString();
    // The whole text has to match: the error as given, then in brackets the time, a day name of
    // three letters and a date of three digit pairs.
    QVERIFY2(QRegExp(QStringLiteral("Google timeout\\. \\(on \\d\\d:\\d\\d [A-Z][a-z]{2} \\d\\d/\\d\\d/\\d\\d\\)")).exactMatch(info),
             qPrintable(info));
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 0);
    // A failed run is stamped with the present time too. The margin of five seconds leaves room
    // for a slow machine.
    const qint64 stamp = GetSettingsValue(QStringLiteral("LastContactSyncTimestamp")).toLongLong();
    QVERIFY(qAbs(stamp - QDateTime::currentSecsSinceEpoch()) < 5);
}

void TestContactManager::destroyingTheStoreDuringASyncWaitsForIt()
{
    // Many files make it likely that the run is still busy when the store is destroyed. In the
    // card %1 stands twice and one arg fills both places, so p7.vcf has 7 in its name and as its
    // number.
    for (int i = 0; i < 200; ++i)
        WriteFile(m_folder + QStringLiteral("/p%1.vcf").arg(i),
                  QStringLiteral("BEGIN:VCARD\nN:P;%1\nTEL:%1\nEND:VCARD\n").arg(i).toUtf8());
    m_store->init();
    m_store->RefreshContacts(false);
    // If the run were not under way here, the reset below would show nothing.
    QVERIFY(m_store->IsSyncing());
    // Has to return after the thread has ended, since Qt aborts the program when a QThread is
    // destroyed while it runs.
    m_store.reset();
    // The global pointer is cleared along with the store, so code that tests it does not reach a
    // destroyed object.
    QVERIFY(!g_pContactManager);
}

void TestContactManager::syncMergesGoogleContacts()
{
    WriteFile(m_folder + QStringLiteral("/ann.vcf"), "BEGIN:VCARD\nN:Lee;Ann\nTEL;TYPE=work:0100\nEND:VCARD\n");
    // Ann Lee is in both sources and becomes one contact: Mobile=0101 is added, while Work=0100,
    // known from the folder, is not held twice. The entry with an address but no name is left out,
    // and Gus stays without a number, which makes two contacts.
    ServeGoogle(R"([{"names": [{"displayName": "Ann Lee"}], "phoneNumbers": [{"formattedType": "Mobile", "value": "0101"},
                                                                             {"formattedType": "Work", "value": "0100"}]},
                    {"emailAddresses": [{"value": "nobody@x.example"}]},
                    {"names": [{"displayName": "Gus"}], "emailAddresses": [{"value": "gus@x.example"}]}])");
    QVERIFY(Sync());
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 1);
    QCOMPARE(m_store->GetContacts().size(), 2);
    const Contact *ann = m_store->FindContact(QStringLiteral("Ann Lee"));
    QVERIFY(ann && ann->isGoogle);
    QCOMPARE(Numbers(ann), (QStringList{"Mobile=0101", "Work=0100"}));
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("0101")), ann);
    const Contact *gus = m_store->FindContact(QStringLiteral("Gus"));
    QVERIFY(gus && gus->isGoogle && gus->numbers.isEmpty());
    QCOMPARE(gus->emails, QStringList{"gus@x.example"});
}

void TestContactManager::googleFailureKeepsItsLastContacts()
{
    WriteFile(m_folder + QStringLiteral("/ann.vcf"), "BEGIN:VCARD\nN:Lee;Ann\nTEL:0100\nEND:VCARD\n");
    ServeGoogle(R"([{"names": [{"displayName": "Gus"}], "phoneNumbers": [{"formattedType": "Home", "value": "0400"}],
                     "emailAddresses": [{"value": "gus@x.example"}]}])");
    // Stores Gus once, so that the failing run below has earlier Google rows to keep.
    QVERIFY(Sync());
    QVERIFY(m_store->FindContact(QStringLiteral("Gus")));

    // Google fails for a while; the address book changed meanwhile.
    QFile::remove(m_folder + QStringLiteral("/ann.vcf"));
    WriteFile(m_folder + QStringLiteral("/bo.vcf"), "BEGIN:VCARD\nN:;Bo\nTEL:0200\nEND:VCARD\n");
    // The token is still handed out; it is the contacts page that now answers 503.
    ServeGoogle("[]", 503);
    QVERIFY(Sync());
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 0);
    QVERIFY2(GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString().startsWith(QLatin1String("Google Contacts failed: ")),
             qPrintable(GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString()));
    // A failed run is not an interrupted one: it went on to the end and stored what the address
    // book had.
    QCOMPARE(GetSettingsValue(QStringLiteral("ContactSyncInterrupted")).toInt(), 0);
    const Contact *gus = m_store->FindContact(QStringLiteral("Gus"));
    QVERIFY(gus && gus->isGoogle);
    QCOMPARE(gus->emails, QStringList{"gus@x.example"});
    QCOMPARE(m_store->FindContactByPhoneNumber(QStringLiteral("0400")), gus);
    // The address book's part was replaced, with Ann Lee gone and Bo new, while Google's part
    // stayed as it was.
    QVERIFY(!m_store->FindContact(QStringLiteral("Ann Lee")));
    QVERIFY(m_store->FindContact(QStringLiteral("Bo")));
}

void TestContactManager::stopDuringTheGoogleWaitKeepsTheTable()
{
    Load({{"Old Entry", "numbers", "Work=999"}});
    WriteFile(m_folder + QStringLiteral("/ann.vcf"), "BEGIN:VCARD\nN:Lee;Ann\nTEL:0100\nEND:VCARD\n");
    ServeGoogle("[]", 0);
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    m_store->RefreshContacts(false);
    // The token and the contacts page make two requests. At that point the folder has been read,
    // and the run is waiting for an answer that does not come.
    QTRY_COMPARE_WITH_TIMEOUT(m_google->requests.size(), 2, 10000);
    QElapsedTimer timer;
    timer.start();
    m_store->StopSyncing();
    QTRY_COMPARE(states.count(), 2);
    // The stop has to break off the wait itself and not let it run into a timeout.
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 0);
    QVERIFY(GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString().startsWith(QLatin1String("Synchronisation stopped.")));
    // A stopped run is marked, unlike a failed one, so the next login takes it up again, as
    // loginSyncOnlyWhenNeeded checks.
    QCOMPARE(GetSettingsValue(QStringLiteral("ContactSyncInterrupted")).toInt(), 1);
    QVERIFY(m_store->FindContact(QStringLiteral("Old Entry")));
    // This card was read before the stop, so its absence shows that the table is not changed until
    // Google's part is over.
    QVERIFY(!m_store->FindContact(QStringLiteral("Ann Lee")));
}

void TestContactManager::syncKeepsNothingOfWhatItRead()
{
    // 20,000 contacts without a name: read, and none of them stored.
    QByteArray people = "[";
    for (int i = 0; i < 20000; ++i) {
        // An arg call fills the lowest place number left: the first puts in the comma, which the
        // first entry goes without, and the second puts i into both the number and the address.
        people += QStringLiteral(R"(%1{"phoneNumbers": [{"formattedType": "Mobile", "value": "+1 555 %2"}],)"
                                 R"( "emailAddresses": [{"value": "p%2@x.example"}]})")
                      .arg(i ? QStringLiteral(",") : QString())
                      .arg(i)
                      .toUtf8();
    }
    people += "]";
    ServeGoogle(people);
    m_store->init();
    // Measured after the page has been built and the store set up, so neither counts as kept by
    // the run.
    const qint64 before = testkit::HeapInUse();
    QVERIFY(Sync());
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 1);
    QVERIFY(m_store->GetContacts().isEmpty());
    const qint64 kept = testkit::HeapInUse() - before;
    // An entry is over 100 bytes long, so 20,000 of them make a page of more than 2,000,000 bytes.
    // Holding on to that text alone would already break the limit of 1,048,576.
    QVERIFY2(kept < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes kept after the sync").arg(kept)));
}

TAVELO_TEST_MAIN(TestContactManager)
#include "tst_contactmanager.moc"

/*
 * Checks how a call history entry builds its caption, conference mark, contact look-up mark,
 * duration text and date line. One simulated login is made for the whole run, because users, rooms
 * and the dynamic conference come from the session and captions are resolved against them.
 * Contacts are the part that changes between tests, so they are emptied before each one. An entry
 * fixes its texts when it is constructed; the tests then change its fields or the contact store
 * and call the update methods to see what follows and what stays.
 */
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QLocale>

#include <memory>

using testkit::PbxSimulator;

namespace {

// Builds a contact with a single number. The text is stored as given, so a row can use blanks,
// brackets or another prefix form and leave the comparison to the look-up.
Contact contact(const QString &name, const QString &number)
{
    Contact entry;
    entry.name = name;
    entry.numbers.insert(QStringLiteral("mobile"), number);
    return entry;
}

} // namespace

class TestRecent final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void caption_data();
    void caption();
    void rerunAfterNumberChange();
    void contactReResolution();
    void featureCodeNeverReResolved();
    void durationText_data();
    void durationText();
    void dateLine();
    void damagedTypeKeepsEmptyTexts();

private:
    // Declared before the fixture, so the simulator would outlive the client connected to it even
    // without the explicit reset in cleanupTestCase.
    PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
};

void TestRecent::initTestCase()
{
    // Settings are cleared before the add-on key is written, or the key would be lost. With the
    // value present, the end of the login does not stop at the browser add-on question.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    g_LoginProfile = QStringLiteral("profiles/test");
    gEdition = EditionOffice;
    qnpapi::init();
    // Needed by the row with two prefix forms: "+385..." and "00385..." are the same number only
    // while "00" is the international prefix.
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_fx = std::make_unique<ServerFixture>();

    // A logged-in session names users and conference rooms.
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
    m_fx->windows->SetLoginInProgress(true);
    m_fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"),
                          QStringLiteral("alice-pw"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->windows->IsLoggedIn(), 20000);
    // Makes 9001 a conference known only through this event. The "dynamic conference" row of
    // caption() relies on it.
    m_sim.PushEvent({{"type", "event"}, {"event", "event_conf_started"}, {"uid", "dyn-1"}, {"number", "9001"},
                     {"dynamic_conf", 1}});
    // The event travels over the socket, so the tests may start only once the server object has
    // taken it in.
    QTRY_VERIFY(m_fx->server->findAstConfByUid(QStringLiteral("dyn-1")));
}

void TestRecent::cleanupTestCase()
{
    // The fixture goes first, while the login profile it worked with is still set.
    m_fx.reset();
    g_LoginProfile.clear();
}

void TestRecent::init()
{
    // Runs before each test and also before each data row, so a "Jane Roe" added for one row
    // cannot name the number in the next.
    testkit::ClearContacts(*g_pContactManager);
}

void TestRecent::caption_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("contactNumber"); // a contact "Jane Roe" with this number, when not empty
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("isConference");
    // True where the caption rests on the contact store, whether a contact was found or the bare
    // number was left. False where the directory, a room or the call itself supplied the name.
    QTest::addColumn<bool>("contactLookup");

    QTest::newRow("outgoing is captioned from to") << "101" << "102" << int(Recent::Outgoing) << "" << ""
                                                   << "Bob Example (102)" << false << false;
    QTest::newRow("incoming is captioned from from") << "102" << "101" << int(Recent::Incoming) << "" << ""
                                                     << "Bob Example (102)" << false << false;
    QTest::newRow("missed is captioned from from") << "104" << "101" << int(Recent::Missed) << "Someone" << ""
                                                   << QString::fromUtf8("Łukasz Nowak (104)") << false << false;
    QTest::newRow("directory name wins over the call's name")
        << "102" << "101" << int(Recent::Incoming) << "Robert" << "" << "Bob Example (102)" << false << false;
    QTest::newRow("call's name") << "+15550100" << "101" << int(Recent::Incoming) << "Jane" << ""
                                 << "Jane (+15550100)" << false << false;
    // A name that only repeats the number counts as no name: the caption is "+15550100", not
    // "+15550100 (+15550100)", and the contact look-up stays open.
    QTest::newRow("name equal to the number") << "+15550100" << "101" << int(Recent::Incoming) << "+15550100" << ""
                                              << "+15550100" << false << true;
    QTest::newRow("no name, no contact") << "101" << "+15550100" << int(Recent::Outgoing) << "" << ""
                                         << "+15550100" << false << true;
    QTest::newRow("contact") << "+15550100" << "101" << int(Recent::Incoming) << "" << "+1 555-0100"
                             << "Jane Roe (+15550100)" << false << true;
    // With "00" as international prefix, "+385915550199" reads as 00385915550199, which is the
    // contact's number without its blanks. The caption keeps the form the call used.
    QTest::newRow("contact under the other prefix form") << "+385915550199" << "101" << int(Recent::Missed) << ""
                                                         << "00385 91 555 0199" << "Jane Roe (+385915550199)"
                                                         << false << true;
    QTest::newRow("call's name beats the contact") << "+15550100" << "101" << int(Recent::Incoming) << "Jane"
                                                   << "+15550100" << "Jane (+15550100)" << false << false;
    QTest::newRow("room") << "101" << "800" << int(Recent::Outgoing) << "" << "" << "Board Room (800)" << true
                          << false;
    QTest::newRow("dynamic conference") << "9001" << "101" << int(Recent::Incoming) << "" << ""
                                        << "Conference Call (9001)" << true << false;
    // 7777 is neither a user nor a room here, so the mark comes from the word "Conference" in the
    // call's name. The next row shows that the small-letter form does not count.
    QTest::newRow("call's name with Conference") << "101" << "7777" << int(Recent::Outgoing) << "Sales Conference"
                                                 << "" << "Sales Conference (7777)" << true << false;
    QTest::newRow("Conference is case-sensitive") << "101" << "7777" << int(Recent::Outgoing) << "sales conference"
                                                  << "" << "sales conference (7777)" << false << false;
    // The directory knows 105 as a user, and that outranks the call's name both for the caption
    // and for the conference mark.
    QTest::newRow("user named like a conference is no conference")
        << "101" << "105" << int(Recent::Outgoing) << "Conference" << ""
        << QString::fromUtf8("José Álvarez (105)") << false << false;
}

void TestRecent::caption()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, contactNumber);
    QFETCH(QString, caption);
    QFETCH(bool, isConference);
    QFETCH(bool, contactLookup);

    // The contact has to be stored before the entry is constructed, since the caption is resolved
    // in the constructor.
    if (!contactNumber.isEmpty())
        testkit::AddContact(*g_pContactManager, contact(QStringLiteral("Jane Roe"), contactNumber));

    const Recent entry(from, to, Recent::Type(type), 1700000000u, type == Recent::Missed, 42, name);
    QCOMPARE(entry.caption, caption);
    QCOMPARE(entry.isConference, isConference);
    QCOMPARE(entry.contactLookup, contactLookup);
    // Captioning must leave the raw call data alone: later updates start again from these fields.
    QCOMPARE(entry.from, from);
    QCOMPARE(entry.to, to);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.time, 1700000000u);
    QCOMPARE(entry.duration, 42);
    QCOMPARE(entry.missed, type == Recent::Missed);
}

void TestRecent::rerunAfterNumberChange()
{
    // 800 is a room, so the entry starts with the conference mark set and the contact look-up
    // closed.
    Recent entry(QStringLiteral("800"), QStringLiteral("101"), Recent::Incoming, 1700000000u, false, 0, QString());
    QCOMPARE(entry.caption, QStringLiteral("Board Room (800)"));
    QVERIFY(entry.isConference);
    QVERIFY(!entry.contactLookup);

    // The call replaced the number at its end: caption follows, the conference mark stays.
    entry.from = QStringLiteral("+15550100");
    // Changing the field alone does nothing; the caption follows on this call. The new number has
    // no name anywhere, so the look-up mark turns on.
    entry.UpdateCaptionAndDescription();
    QCOMPARE(entry.caption, QStringLiteral("+15550100"));
    QVERIFY(entry.isConference);
    QVERIFY(entry.contactLookup);

    // A name found later leaves the look-up mark as it was.
    entry.from = QStringLiteral("102");
    entry.UpdateCaptionAndDescription();
    QCOMPARE(entry.caption, QStringLiteral("Bob Example (102)"));
    // The mark is set but not taken back by an update, so it stays true although the directory now
    // names 102.
    QVERIFY(entry.contactLookup);
}

void TestRecent::contactReResolution()
{
    // No contact exists yet, so the entry falls back to the number and stays open for later
    // contact changes.
    Recent entry(QStringLiteral("+15550100"), QStringLiteral("101"), Recent::Missed, 1700000000u, true, 0,
                 QString());
    QCOMPARE(entry.caption, QStringLiteral("+15550100"));
    QVERIFY(entry.contactLookup);

    // Written with brackets and blanks on purpose: without them "+1 (555) 0100" is +15550100, the
    // caller's number.
    testkit::AddContact(*g_pContactManager, contact(QStringLiteral("Jane Roe"), QStringLiteral("+1 (555) 0100")));
    entry.UpdateCaptionWithContactInformation();
    QCOMPARE(entry.caption, QStringLiteral("Jane Roe (+15550100)"));

    // Removing the contact must take its name away again, so the update has to fall back to the
    // number rather than keep the last name found.
    testkit::ClearContacts(*g_pContactManager);
    entry.UpdateCaptionWithContactInformation();
    QCOMPARE(entry.caption, QStringLiteral("+15550100"));

    // An entry named by the directory or the call is never re-resolved.
    Recent named(QStringLiteral("+15550100"), QStringLiteral("101"), Recent::Incoming, 1700000000u, false, 0,
                 QStringLiteral("Jane"));
    // The contact has the caller's exact number, so an unchanged caption shows that the entry was
    // passed over and not that the look-up missed.
    testkit::AddContact(*g_pContactManager, contact(QStringLiteral("Jane Roe"), QStringLiteral("+15550100")));
    named.UpdateCaptionWithContactInformation();
    QCOMPARE(named.caption, QStringLiteral("Jane (+15550100)"));
}

void TestRecent::featureCodeNeverReResolved()
{
    // The contact is in place before the entry exists, because "*97" gets its one look-up during
    // construction.
    testkit::AddContact(*g_pContactManager, contact(QStringLiteral("Voicemail"), QStringLiteral("*97")));
    Recent entry(QStringLiteral("101"), QStringLiteral("*97"), Recent::Outgoing, 1700000000u, false, 5, QString());
    // Looked up once, when the caption is built ...
    QCOMPARE(entry.caption, QStringLiteral("Voicemail (*97)"));
    QVERIFY(!entry.contactLookup);

    // ... and left alone afterwards.
    testkit::ClearContacts(*g_pContactManager);
    // The contact is gone by now. Resolving again would leave a bare "*97", so keeping the name
    // proves the call did nothing.
    entry.UpdateCaptionWithContactInformation();
    QCOMPARE(entry.caption, QStringLiteral("Voicemail (*97)"));
}

void TestRecent::durationText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    // Missed calls have no duration text, whatever the seconds say.
    QTest::newRow("missed, long") << int(Recent::Missed) << 3725 << "";
    QTest::newRow("missed, zero") << int(Recent::Missed) << 0 << "";
    QTest::newRow("zero") << int(Recent::Incoming) << 0 << "0 sec";
    QTest::newRow("59") << int(Recent::Incoming) << 59 << "59 sec";
    // Parts that are zero are left out, so 60 gives "1 min" and 3601 gives "1 h 1 sec" without
    // minutes. Only a total of zero prints "0 sec".
    QTest::newRow("60") << int(Recent::Outgoing) << 60 << "1 min";
    QTest::newRow("61") << int(Recent::Outgoing) << 61 << "1 min 1 sec";
    QTest::newRow("3600") << int(Recent::Incoming) << 3600 << "1 h";
    QTest::newRow("3601") << int(Recent::Incoming) << 3601 << "1 h 1 sec";
    QTest::newRow("3660") << int(Recent::Incoming) << 3660 << "1 h 1 min";
    // 3725 = 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("3725") << int(Recent::Outgoing) << 3725 << "1 h 2 min 5 sec";
    QTest::newRow("7200") << int(Recent::Outgoing) << 7200 << "2 h";
    // Hours are not carried into days: 90061 = 25 * 3600 + 60 + 1.
    QTest::newRow("over a day") << int(Recent::Incoming) << 90061 << "25 h 1 min 1 sec";
}

void TestRecent::durationText()
{
    QFETCH(int, type);
    QFETCH(int, seconds);
    QFETCH(QString, expected);

    // The missed flag is false for the Missed rows too, so the empty text there comes from the
    // type and not from the flag.
    Recent entry(QStringLiteral("+15550100"), QStringLiteral("101"), Recent::Type(type), 1700000000u, false, seconds,
                 QStringLiteral("Jane"));
    QCOMPARE(entry.durationText, expected);
    QCOMPARE(entry.duration, seconds);

    // Later updates recompute the text the same way.
    entry.updateDuration(0);
    QCOMPARE(entry.durationText, type == Recent::Missed ? QString() : QStringLiteral("0 sec"));
    entry.updateDuration(seconds);
    QCOMPARE(entry.durationText, expected);
}

void TestRecent::dateLine()
{
    // Built in local time, turned into epoch seconds for the entry and expected back as local
    // time, so the result does not depend on the time zone of the machine. The 30 seconds are
    // dropped from the line.
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 30));
    const Recent entry(QStringLiteral("102"), QStringLiteral("101"), Recent::Incoming,
                       uint(start.toSecsSinceEpoch()), false, 0, QString());
    // Day and month names follow the system language, so the expected text is built from the same
    // locale. 5 March 2024 is a Tuesday, day 2 in Qt's count from Monday.
    const QLocale locale = QLocale::system();
    QCOMPARE(entry.description, QStringLiteral("%1 05. %2, 14:07")
                                    .arg(locale.dayName(2, QLocale::LongFormat),
                                         locale.monthName(3, QLocale::LongFormat)));
}

void TestRecent::damagedTypeKeepsEmptyTexts()
{
    // A matching contact is present, so an empty caption cannot be explained by a failed look-up.
    testkit::AddContact(*g_pContactManager, contact(QStringLiteral("Jane Roe"), QStringLiteral("+15550100")));
    // 7 stands for a damaged stored value: it is none of the types the other tests use. The entry
    // must survive it with empty texts instead of a guessed direction.
    Recent entry(QStringLiteral("+15550100"), QStringLiteral("101"), Recent::Type(7), 1700000000u, false, 61,
                 QStringLiteral("Jane"));
    QVERIFY(entry.caption.isEmpty());
    QVERIFY(entry.description.isEmpty());
    QVERIFY(!entry.isConference);
    QVERIFY(!entry.contactLookup);
    entry.UpdateCaptionWithContactInformation();
    QVERIFY(entry.caption.isEmpty());
    // The duration does not depend on the direction, so 61 seconds are still written out.
    QCOMPARE(entry.durationText, QStringLiteral("1 min 1 sec"));
}

TAVELO_TEST_MAIN(TestRecent)
#include "tst_recent.moc"

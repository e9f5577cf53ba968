// The update check against a local HTTPS stand-in for the release service.

#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/kvt.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/settings.h"
#include "core/base/updater.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>

namespace {

// Unsigned, like the stored times it is compared with. Cast it to a signed type before arithmetic
// that may go below zero.
quint64 now()
{
    return static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
}

} // namespace

// Runs real Updater objects against a local HTTPS server. The server lives as long as the test
// object, while settings, network manager and service addresses are set up again for every row. A
// test usually marks the last contact as recent, builds an Updater, lets its first step pass, and
// then arranges the settings and the answer it wants to examine.
class TestUpdater final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void serviceAddresses_data();
    void serviceAddresses();
    void versions_data();
    void versions();
    void staleOfferIsDroppedAtStart_data();
    void staleOfferIsDroppedAtStart();
    void manualCheck_data();
    void manualCheck();
    void automaticCheckOncePerDay_data();
    void automaticCheckOncePerDay();
    void notice_data();
    void notice();
    void deadline();

private:
    // Made in init() and destroyed in cleanup(), so no connection or setting read by one row's
    // manager reaches the next.
    std::unique_ptr<NetworkAccessManager> m_network;
    testkit::HttpsFake m_fake;
    // What the server answers next. Set it before the step that triggers a request.
    testkit::HttpsFake::Response m_response;
};

void TestUpdater::initTestCase()
{
    QVERIFY(m_fake.Start());
    // The handler reads m_response when a request arrives, not now, so one handler serves all the
    // tests.
    m_fake.handler = [this](const testkit::HttpsFake::Request &) { return m_response; };
}

// The order matters: clearing comes first because it would wipe the values set after it, the CA
// file is set before the network manager is built so that the manager can find it from the start,
// and the server variable is set before KVT::init(), which derives the addresses from it.
void TestUpdater::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue("extra_ca_certificates", testkit::HttpsFake::CaFile());
    SetSettingsValue("last_session_email", "alice@example.com");
    SetSettingsValue("language", "de");
    m_network = std::make_unique<NetworkAccessManager>();
    qputenv("TAVELO_KVT_SERVER", (m_fake.Url() + "/kvt/").toLatin1());
    KVT::init();
    // The last two values come back in the request as tenant and pbx_version, which manualCheck()
    // compares.
    g_PbxInfo = PbxInfo{"5", "1002", "67.3"};
    // The server outlives the rows, so its request log and answer must be reset, or the request
    // counts would include earlier rows.
    m_fake.requests.clear();
    m_response = {};
}

// Runs after every row, also after a failed one. The updaters are locals of the test functions and
// already destroyed, so both globals are set to null to keep them from pointing at dead objects.
void TestUpdater::cleanup()
{
    m_network.reset();
    g_pNetworkAccessManager = nullptr;
    gUpdater = nullptr;
    g_PbxInfo = {};
    qunsetenv("TAVELO_KVT_SERVER");
}

void TestUpdater::serviceAddresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("update");
    QTest::newRow("one slash dropped") << "https://kvt.test/" << "https://kvt.test/update";
    // Exactly one trailing slash is removed before "/update" is appended, so of two slashes one
    // remains and the path begins with "//".
    QTest::newRow("of two, one stays") << "https://kvt.test//" << "https://kvt.test//update";
    QTest::newRow("none") << "https://kvt.test/api" << "https://kvt.test/api/update";
}

void TestUpdater::serviceAddresses()
{
    QFETCH(QString, base);
    QFETCH(QString, update);
    // Replaces the address set by init(); it takes effect through the second KVT::init().
    qputenv("TAVELO_KVT_SERVER", base.toLatin1());
    KVT::init();
    QCOMPARE(KVT::UpdaterUrl, update);
    // QString::replace() changes the string in place. From here on the variable ends in /branding,
    // which is what the next line replaces, so these two lines cannot be swapped.
    QCOMPARE(KVT::BrandingUrl, update.replace("/update", "/branding"));
    QCOMPARE(KVT::FeedbackUrl, update.replace("/branding", "/feedbackurl"));
}

void TestUpdater::versions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "5.3.7" << "5.3.7" << 0;
    // As text "10" would sort before "7"; as numbers 10 is greater, so 5.3.10 is the newer one.
    QTest::newRow("parts compare as numbers") << "5.3.10" << "5.3.7" << 1;
    QTest::newRow("shorter padded, newer") << "5.4" << "5.3.7" << 1;
    // The missing part counts as 0: 5.3.0 against 5.3.7 gives -1.
    QTest::newRow("shorter padded, older") << "5.3" << "5.3.7" << -1;
    QTest::newRow("trailing zero") << "5.3.7.0" << "5.3.7" << 0;
}

void TestUpdater::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(Updater::CompareVersions(a, b), order);
    // Swapping the arguments must flip the sign, so each row checks both directions.
    QCOMPARE(Updater::CompareVersions(b, a), -order);
}

void TestUpdater::staleOfferIsDroppedAtStart_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("kept");
    // The installed version is 5.3.7. An offer has to be strictly newer to survive the start; an
    // equal one has already been installed.
    QTest::newRow("this version") << "5.3.7" << false;
    QTest::newRow("older") << "5.3" << false;
    QTest::newRow("newer") << "5.3.10" << true;
}

void TestUpdater::staleOfferIsDroppedAtStart()
{
    QFETCH(QString, offered);
    QFETCH(bool, kept);
    SetSettingsValue("app_new_version", offered);
    SetSettingsValue("app_new_version_force_date", 1900000000);
    SetSettingsValue("ignore_new_version", 1);
    // Nothing is due, so the first step sends nothing.
    SetSettingsValue("last_portal_sync", now());
    // The stored offer must be in the settings before this line, since it is judged during
    // construction or in the first step.
    Updater updater;
    // Its first step, with nothing due.
    QCoreApplication::processEvents();
    QCOMPARE(Updater::getNewVersion(), kept ? offered : QString());
    // Deadline and ignore flag belong to the offer and go with it. A removed key also reads as 0
    // here.
    QCOMPARE(GetSettingsValue("app_new_version_force_date").toULongLong(), kept ? 1900000000ULL : 0ULL);
    QCOMPARE(GetSettingsValue("ignore_new_version").toInt(), kept ? 1 : 0);
    // Gives a request sent by mistake time to reach the server before the log is checked.
    QTest::qWait(200);
    QVERIFY(m_fake.requests.isEmpty());
}

// "answered" tells whether the service gave a usable answer, "box" is the message the user sees,
// empty for none, and "offered" is the version stored afterwards. Rows with a failed check expect
// 5.3.9, the offer manualCheck() stores beforehand.
void TestUpdater::manualCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("offered");

    const QByteArray offer = json_serialize(QVariantMap{
        {"code", 0},
        {"version", "5.4.1"},
        {"link", "https://dl.test/vantory-5.4.1.deb"},
        {"cl_link", "https://dl.test/changes"},
        {"message", "Please update"},
        {"change_log", QByteArray("<b>Fixes</b>").toBase64()}});
    // Code 0 announces an offer and code 1 says there is none. An offer shows no box, because it
    // opens the update window instead.
    QTest::newRow("offered") << 200 << offer << true << QString() << "5.4.1";
    QTest::newRow("none") << 200 << QByteArray(R"({"code": 1})") << true << "There are no updates available."
                          << QString();
    QTest::newRow("not JSON is a failed check")
        << 200 << QByteArray("<html>busy</html>") << false << "The update service sent an answer that cannot be read."
        << "5.3.9";
    QTest::newRow("no code is a failed check") << 200 << QByteArray(R"({"version": "9.9"})") << false
                                               << "The update service sent an answer that cannot be read." << "5.3.9";
    // The code must be a JSON number. Converting the text "0" would turn this answer into a valid
    // offer of 9.9.
    QTest::newRow("code as text is a failed check")
        << 200 << QByteArray(R"({"code": "0", "version": "9.9"})") << false
        << "The update service sent an answer that cannot be read." << "5.3.9";
    QTest::newRow("not found") << 404 << QByteArray() << false << "There are no updates for Vantory." << "5.3.9";
}

void TestUpdater::manualCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answered);
    QFETCH(QString, box);
    QFETCH(QString, offered);

    // An offer known from before, which a failed check leaves alone.
    SetSettingsValue("last_portal_sync", now());
    Updater updater;
    // Its first step, with nothing due.
    QCoreApplication::processEvents();
    // Stored after the first step, so the start-up check of old offers plays no part in the
    // result.
    SetSettingsValue("app_new_version", "5.3.9");
    SetSettingsValue("update_reminder", 1700000000);
    m_response.status = status;
    m_response.body = body;
    // Must be armed before the check: a message box nobody answers would block the test.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    testkit::SignalRecorder signals_(&updater);
    // Moved far into the past only after the first step, which would otherwise send an automatic
    // check of its own. The old value also shows later whether the check renewed it.
    SetSettingsValue("last_portal_sync", 1000);

    updater.checkForUpdates(true);
    // Runs the event loop while waiting; the request and its answer need it to make progress.
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("checkFinished"), 1, 15000);
    QCOMPARE(signals_.Texts("checkFinished"), QStringList{QStringLiteral("checkFinished(true,%1)").arg(answered ? "true" : "false")});

    // The request: a JSON object with the installation's facts.
    QCOMPARE(m_fake.requests.size(), 1);
    const testkit::HttpsFake::Request &request = m_fake.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/kvt/update"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Tavelo-desktop"));
    const QVariantMap sent = json_parse(request.body).toMap();
    QCOMPARE(sent.value("tenant").toString(), QStringLiteral("1002"));
    QCOMPARE(sent.value("pbx_version").toString(), QStringLiteral("67.3"));
    QCOMPARE(sent.value("installed").toString(), QStringLiteral("5.3.7"));
    QCOMPARE(sent.value("brand").toString(), QStringLiteral("4"));
    QCOMPARE(sent.value("email").toString(), QStringLiteral("alice@example.com"));
    QCOMPARE(sent.value("lang").toString(), QStringLiteral("de"));
    QCOMPARE(sent.value("platform").toString(), QStringLiteral("linux"));
    // Only its presence is checked, as the value depends on the machine.
    QVERIFY(sent.contains("os_version"));

    // Retried, because the box may appear after checkFinished has been emitted.
    QTRY_COMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(Updater::getNewVersion(), offered);
    // Only an answer counts as a contact with the service.
    QCOMPARE(GetSettingsValue("last_portal_sync").toULongLong() >= now() - 60, answered);
    // An answer clears the reminders (code 1) or keeps them (code 0); a failure changes nothing.
    QCOMPARE(GetSettingsValue("update_reminder").toULongLong(),
             answered && offered.isEmpty() ? 0ULL : 1700000000ULL);

    const QList<testkit::SignalRecorder::Emission> windows = signals_.Of("updateWindowRequested");
    if (offered == QLatin1String("5.4.1")) {
        QCOMPARE(windows.size(), 1);
        const QVariantList args = windows.first().arguments;
        QCOMPARE(args.at(0).toString(), QStringLiteral("5.4.1"));
        // The change log travels as Base64 and reaches the window decoded.
        QCOMPARE(args.at(1).toString(), QStringLiteral("<b>Fixes</b>"));
        QCOMPARE(args.at(2).toString(), QStringLiteral("https://dl.test/changes"));
        QCOMPARE(args.at(3).toString(), QStringLiteral("https://dl.test/vantory-5.4.1.deb"));
        QCOMPARE(args.at(4).toInt(), 0);
        QCOMPARE(args.at(5).toString(), QStringLiteral("Please update"));
        // False here, true once the deadline has passed; deadline() checks the other case.
        QCOMPARE(args.at(6).toBool(), false);
        QVERIFY(signals_.Count("newVersionNotificationChanged") >= 1);
    } else {
        QVERIFY(windows.isEmpty());
    }
}

void TestUpdater::automaticCheckOncePerDay_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("sent");
    // Just under a day, by more than a loaded machine takes from here to the
    // updater's first step (a second under it could pass a day by then).
    QTest::newRow("a day less 2 minutes") << qint64(86400 - 120) << false;
    // The limit is inclusive: an age of exactly 86400 s is due.
    QTest::newRow("86400 s") << qint64(86400) << true;
    // A negative age puts the last contact an hour ahead. It counts as due, so a clock that was
    // set back does not hold up the checks.
    QTest::newRow("in the future") << qint64(-3600) << true;
}

void TestUpdater::automaticCheckOncePerDay()
{
    QFETCH(qint64, age);
    QFETCH(bool, sent);
    m_response.body = R"({"code": 0, "version": "5.4.0"})";
    // Signed arithmetic, as the age may be negative: -3600 gives now plus one hour.
    SetSettingsValue("last_portal_sync", static_cast<quint64>(qint64(now()) - age));
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    // The first hourly step runs as soon as the event loop does.
    Updater updater;
    // Attached after construction yet in time, since the first step needs the event loop, which
    // has not run since.
    testkit::SignalRecorder signals_(&updater);
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("checkFinished"), 1, 15000);
        QCOMPARE(Updater::getNewVersion(), QStringLiteral("5.4.0"));
    } else {
        // There is no signal to wait for when nothing is sent, so the loop just runs long enough
        // for the first step to happen.
        QTest::qWait(500);
    }
    QCOMPARE(m_fake.requests.size(), sent ? 1 : 0);
    // An automatic check opens no window and shows no box.
    QCOMPARE(signals_.Count("updateWindowRequested"), 0);
    QCOMPARE(boxes.count(), 0);
}

void TestUpdater::notice_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<quint64>("deadline");
    QTest::addColumn<int>("ignore");
    QTest::addColumn<int>("reminderDays");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no offer") << "" << quint64(0) << 0 << 0 << false;
    QTest::newRow("offer") << "5.4" << quint64(0) << 0 << 0 << true;
    QTest::newRow("ignored") << "5.4" << quint64(0) << 1 << 0 << false;
    // A deadline overrides the ignore flag, even with 30 days still to go.
    QTest::newRow("ignored, but a deadline") << "5.4" << now() + 86400 * 30 << 1 << 0 << true;
    QTest::newRow("reminder in 14 days") << "5.4" << quint64(0) << 0 << 14 << false;
    QTest::newRow("reminder due today") << "5.4" << quint64(0) << 0 << -0 << true;
}

void TestUpdater::notice()
{
    QFETCH(QString, offered);
    QFETCH(quint64, deadline);
    QFETCH(int, ignore);
    QFETCH(int, reminderDays);
    QFETCH(bool, shown);
    SetSettingsValue("last_portal_sync", now());
    Updater updater;
    // Its first step, with nothing due.
    QCoreApplication::processEvents();
    SetSettingsValue("app_new_version", offered);
    SetSettingsValue("app_new_version_force_date", deadline);
    // Stores the ignore flag with no delay, so each row starts from a known reminder state.
    updater.setReminder(0, ignore == 1);
    if (reminderDays > 0) {
        // The first argument is in weeks: 14 / 7 = 2 has to land on the date 14 days from today.
        // Use multiples of 7 in new rows, as the division drops the rest.
        updater.setReminder(reminderDays / 7, ignore == 1);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(GetSettingsValue("update_reminder").toLongLong()).date(),
                 QDate::currentDate().addDays(reminderDays));
    }
    QCOMPARE(Updater::shouldDisplayNotification(), shown);
    // Clears both the ignore flag and the reminder, after which the notice depends only on whether
    // an offer exists.
    updater.resetReminders();
    QCOMPARE(Updater::shouldDisplayNotification(), !offered.isEmpty());
}

void TestUpdater::deadline()
{
    SetSettingsValue("last_portal_sync", now());
    Updater updater;
    // Its first step, with nothing due.
    QCoreApplication::processEvents();
    SetSettingsValue("app_new_version", "5.4");
    // The extra 60 s keep a full day ahead while the next lines run; with exactly one day, the
    // time they take could already reduce the count.
    SetSettingsValue("app_new_version_force_date",
                     static_cast<quint64>(QDateTime::currentDateTime().addDays(1).addSecs(60).toSecsSinceEpoch()));
    QVERIFY(Updater::isForcedUpdateAvailable());
    QCOMPARE(Updater::getDaysLeft(), 1);
    QVERIFY(!Updater::isForcedUpdateLimitReached());

    // Three days late still reports 0 days left, not -3; being late is told by
    // isForcedUpdateLimitReached().
    SetSettingsValue("app_new_version_force_date", now() - 86400 * 3);
    QCOMPARE(Updater::getDaysLeft(), 0);
    QVERIFY(Updater::isForcedUpdateLimitReached());

    // Past the deadline every step says so, and the check it then makes is
    // a manual one: an offer opens the window modally.
    m_response.body = R"({"code": 0, "version": "5.4", "deadline": 1000})";
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways("OK");
    testkit::SignalRecorder signals_(&updater);
    // Called directly instead of waiting for the timer. The last contact was only just recorded,
    // so the daily rule alone would send nothing: the request comes from the passed deadline.
    updater.onInternalTimer();
    QTRY_COMPARE_WITH_TIMEOUT(signals_.Count("updateWindowRequested"), 1, 15000);
    // The text names the installed version first and then the offered one. The driver's OK lets
    // the updater go on.
    QCOMPARE(boxes.texts(),
             QStringList{"Vantory 5.3.7 cannot be used anymore. You must update to version 5.4. Press OK to continue. "
                         "For any further information please contact your Administrator."});
    QCOMPARE(signals_.Of("updateWindowRequested").first().arguments.at(6).toBool(), true);
}

TAVELO_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"

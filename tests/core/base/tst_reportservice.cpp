// The usage report: the installation id and the report posted to a local
// HTTPS stand-in for the counter service.

#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/reportservice.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>

// POSIX
#include <sys/stat.h>

namespace {

// Unsigned, so reportIsDue() casts the result to qint64 before it subtracts an age.
quint64 now()
{
    return static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
// runs on. The file is closed when the function returns, so the content is on disk before a
// service looks for it.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing file and an empty one both give an empty array, so a comparison with a non-empty text
// also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In the form the service itself makes: lower case, with braces. The braces count, since
// reportFields() expects the hash of this whole text.
const char *const kUuid = "{4a1f0c2e-9b7d-4e3a-8c55-0d2f6a7b8c91}";

} // namespace

// Each data row gets its own folder, settings and network manager from init(), while one fake
// server lives through the whole run. A test first writes the settings and source files it needs
// and then makes a ReportService, because the constructor already chooses the installation id.
class TestReportService final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void validUuid_data();
    void validUuid();
    void idChoice_data();
    void idChoice();
    void sharedFile_data();
    void sharedFile();
    void sharedFileNeverFollowsALink();
    void reportIsDue_data();
    void reportIsDue();
    void reportFields_data();
    void reportFields();

private:
    // Not assigned anywhere in this class: it keeps the default-constructed paths, which cleanup()
    // puts back.
    ReportService::Sources m_sources;
    QString m_folder;
    std::unique_ptr<NetworkAccessManager> m_network;
    testkit::HttpsFake m_fake;
};

void TestReportService::initTestCase()
{
    QVERIFY(m_fake.Start());
    // The answer is the same for any request, so the tests judge what was sent from the list of
    // requests the fake keeps.
    m_fake.handler = [](const testkit::HttpsFake::Request &) { return testkit::HttpsFake::Response{200, "{}"}; };
}

// Qt Test calls this before each data row, so no id, timestamp or request of one row reaches the
// next.
void TestReportService::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_folder = testkit::TestEnvironment::NewFolder("ids");
    // A reference to the paths the service reads. All four are redirected, or the ids of the
    // machine running the test would decide the results.
    ReportService::Sources &sources = ReportService::IdSources();
    sources.productUuid = m_folder + "/product_uuid";
    sources.machineId = m_folder + "/machine-id";
    sources.productSerial = m_folder + "/product_serial";
    // Named but not created: whether this folder exists is itself an input, and the tests that
    // want it make it with mkpath().
    sources.sharedFolder = m_folder + "/shared";
    m_fake.requests.clear();
    SetSettingsValue("extra_ca_certificates", testkit::HttpsFake::CaFile());
    // With the slash appended here, reportFields() still expects the request target to begin with
    // a single one.
    SetSettingsValue("usage_counter_server", m_fake.Url() + "/");
    // Made after the two settings above, so that the fake's CA and address are in place before the
    // manager exists.
    m_network = std::make_unique<NetworkAccessManager>();
    g_PbxInfo = {};
    // reportFields() changes the edition and cleanup() leaves it alone, so it is set back here.
    gEdition = EditionOffice;
}

void TestReportService::cleanup()
{
    m_network.reset();
    // The manager is gone by now, and the service was a local of the test function; clearing both
    // globals leaves no dangling pointer for the next row.
    g_pNetworkAccessManager = nullptr;
    g_pReportService = nullptr;
    g_PbxInfo = {};
    g_bDeveloperMode = false;
    ReportService::IdSources() = m_sources;
}

void TestReportService::validUuid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("braces, mixed case") << "{4A1f0C2e-9b7d-4E3a-8c55-0d2f6a7b8c91}" << true;
    QTest::newRow("parentheses") << "(4a1f0c2e-9b7d-4e3a-8c55-0d2f6a7b8c91)" << true;
    QTest::newRow("bare") << "4a1f0c2e-9b7d-4e3a-8c55-0d2f6a7b8c91" << true;
    QTest::newRow("nil") << "{00000000-0000-0000-0000-000000000000}" << false;
    // The nil value and this one are well formed, yet refused as ids. Lower case shows that the
    // check does not depend on capital F.
    QTest::newRow("all F, lower case") << "ffffffff-ffff-ffff-ffff-ffffffffffff" << false;
    QTest::newRow("not hexadecimal") << "4a1f0c2e-9b7d-4e3a-8c55-0d2f6a7b8cxz" << false;
    QTest::newRow("extra characters") << "4a1f0c2e-9b7d-4e3a-8c55-0d2f6a7b8c91aa" << false;
    // Refused here although a machine id has just this form: idChoice() expects the service to put
    // in the dashes before it uses one.
    QTest::newRow("32 digits without dashes") << "4a1f0c2e9b7d4e3a8c550d2f6a7b8c91" << false;
    QTest::newRow("empty") << "" << false;
}

void TestReportService::validUuid()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(ReportService::IsValidUUID(text), valid);
}

// The rows follow the order of preference: stored id, board UUID, machine id, serial number,
// shared file, per-user id. An empty source means that its file is not written, and an empty id
// that a new one is made, whose value cannot be known beforehand.
void TestReportService::idChoice_data()
{
    QTest::addColumn<QVariantMap>("previous");
    QTest::addColumn<QByteArray>("productUuid");
    QTest::addColumn<QByteArray>("machineId");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<bool>("sharedFolder");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");

    const QByteArray board = "6f3c2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6\n";
    // As an id its 32 digits are split 8-4-4-4-12, which gives
    // 01234567-89ab-cdef-0123-456789abcdef.
    const QByteArray machine = "0123456789abcdef0123456789abcdef\n";
    // "old-id" is no valid UUID and is kept all the same: a stored id with a type is not checked
    // again.
    QTest::newRow("previous id stays, better sources or not")
        << QVariantMap{{"id", "old-id"}, {"type", "tavelo_user"}} << board << machine << QByteArray("S1") << true
        << "tavelo_user" << "old-id";
    QTest::newRow("previous with only an id: chosen anew")
        << QVariantMap{{"id", "old-id"}} << board << machine << QByteArray() << false << "motherboard"
        << "6f3c2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6";
    QTest::newRow("previous with an empty type: chosen anew")
        << QVariantMap{{"id", "old-id"}, {"type", ""}} << QByteArray() << machine << QByteArray() << false
        << "motherboard" << "01234567-89ab-cdef-0123-456789abcdef";
    QTest::newRow("the nil board UUID is passed over for the machine id")
        << QVariantMap() << QByteArray("00000000-0000-0000-0000-000000000000") << machine << QByteArray() << false
        << "motherboard" << "01234567-89ab-cdef-0123-456789abcdef";
    // Two steps in one row: a machine id that is not hexadecimal is passed over, and the serial
    // number wins over the shared folder, which exists here. Its line end is cut off.
    QTest::newRow("serial number") << QVariantMap() << QByteArray() << QByteArray("garbage") << QByteArray("SN-42\n")
                                   << true << "osx_serial" << "SN-42";
    QTest::newRow("shared file") << QVariantMap() << QByteArray() << QByteArray() << QByteArray() << true
                                 << "tavelo_system" << "";
    QTest::newRow("per user") << QVariantMap() << QByteArray() << QByteArray() << QByteArray() << false
                              << "tavelo_user" << "";
}

void TestReportService::idChoice()
{
    QFETCH(QVariantMap, previous);
    QFETCH(QByteArray, productUuid);
    QFETCH(QByteArray, machineId);
    QFETCH(QByteArray, serial);
    QFETCH(bool, sharedFolder);
    QFETCH(QString, type);
    QFETCH(QString, id);
    if (!previous.isEmpty())
        SetSettingsValue("rsid", previous);
    if (!productUuid.isEmpty())
        writeFile(m_folder + "/product_uuid", productUuid);
    if (!machineId.isEmpty())
        writeFile(m_folder + "/machine-id", machineId);
    if (!serial.isEmpty())
        writeFile(m_folder + "/product_serial", serial);
    if (sharedFolder)
        QDir().mkpath(m_folder + "/shared");

    // Everything above has to be in place by this line, since the choice is made during
    // construction.
    ReportService service;
    QCOMPARE(service.InstallationIdType(), type);
    if (!id.isEmpty())
        QCOMPARE(service.InstallationId(), id);
    else
        QVERIFY(ReportService::IsValidUUID(service.InstallationId()));
    if (type == QLatin1String("tavelo_system"))
        QCOMPARE(QString::fromLatin1(readFile(m_folder + "/shared/tavelo.id")), service.InstallationId());
    // lu_rsid is written only when a per-user id is newly made. In the row with a stored
    // tavelo_user id it must stay unset.
    if (type == QLatin1String("tavelo_user"))
        QCOMPARE(GetSettingsValue("lu_rsid").toString(), previous.isEmpty() ? service.InstallationId() : QString());
    // Stored for the next start, which keeps it.
    const QVariantMap stored = GetSettingsValue("rsid").toMap();
    QCOMPARE(stored.value("id").toString(), service.InstallationId());
    QCOMPARE(stored.value("type").toString(), type);
    // No installation switches developer mode on.
    QVERIFY(!g_bDeveloperMode);
    // 30 minutes in milliseconds; the timer already runs after construction, without a further
    // call.
    QCOMPARE(service.Timer().interval(), 1800000);
    QVERIFY(service.Timer().isActive());
}

void TestReportService::sharedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    QTest::newRow("valid with CRLF, not rewritten") << QByteArray(kUuid) + "\r\n" << true;
    QTest::newRow("invalid content replaced") << QByteArray("hello") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestReportService::sharedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    QDir().mkpath(m_folder + "/shared");
    const QString path = m_folder + "/shared/tavelo.id";
    writeFile(path, content);
    // With no other source in the folder, construction already settles on the shared file, as the
    // "shared file" row of idChoice() shows. The call below may thus find a file that is already
    // repaired; the checks hold either way.
    ReportService service;
    const QString id = service.CreateUUID(true);
    if (kept) {
        QCOMPARE(id, QString::fromLatin1(kUuid));
        // Compared with the line end included, so a rewrite with the bare id would fail.
        QCOMPARE(readFile(path), content);
    } else {
        QVERIFY(ReportService::IsValidUUID(id));
        // 32 digits, 4 dashes and 2 braces.
        QCOMPARE(id.size(), 38);
        QCOMPARE(QString::fromLatin1(readFile(path)), id);
        // The next call reads the same id.
        QCOMPARE(service.CreateUUID(true), id);
    }
}

void TestReportService::sharedFileNeverFollowsALink()
{
    // Without the administrator's folder, none is made (no folder writable by everyone appears).
    ReportService first;
    QVERIFY(first.CreateUUID(true).isEmpty());
    QVERIFY(!QFileInfo::exists(m_folder + "/shared"));

    // Another user's link in the shared folder would make the client truncate
    // the link's target: it is not followed, and the target stays as it was.
    QDir().mkpath(m_folder + "/shared");
    const QString victim = m_folder + "/victim.txt";
    writeFile(victim, "precious");
    QVERIFY(QFile::link(victim, m_folder + "/shared/tavelo.id"));
    QVERIFY(first.CreateUUID(true).isEmpty());
    QCOMPARE(readFile(victim), QByteArray("precious"));

    // A file the client creates is readable by the other users, writable by its owner only.
    QFile::remove(m_folder + "/shared/tavelo.id");
    // The remove() above deleted the link, not its target, so the name is free and a regular file
    // can be created.
    QVERIFY(!first.CreateUUID(true).isEmpty());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(m_folder + "/shared/tavelo.id").constData(), &info), 0);
    // 0022 covers the write bits of group and others: mode 0644 gives 0, while 0664 would give
    // 0020 and fail.
    QCOMPARE(int(info.st_mode & 0777) & 0022, 0);
}

void TestReportService::reportIsDue_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("due");
    // A margin below the 82800 s limit: the clock ticks on while a loaded
    // machine runs the test.
    QTest::newRow("82740 s") << qint64(82740) << false;
    // 23 hours. Time passing during the test only makes the report older, so this row needs no
    // margin.
    QTest::newRow("82800 s") << qint64(82800) << true;
    // A negative age stores no rsinfo at all, as on a first start.
    QTest::newRow("never") << qint64(-1) << true;
}

void TestReportService::reportIsDue()
{
    QFETCH(qint64, age);
    QFETCH(bool, due);
    if (age >= 0)
        SetSettingsValue("rsinfo", QVariantMap{{"timestamp", static_cast<quint64>(qint64(now()) - age)}});
    ReportService service;
    QCOMPARE(service.HasReportExpired(), due);
    // Called whether or not a report is due: SendReport() has to hold back by itself.
    service.SendReport();
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requests.size(), due ? 1 : 0, 15000);
    // When nothing is due, the wait above succeeds at once with 0 requests. The 300 ms give an
    // unwanted request time to arrive before the count is checked again.
    QTest::qWait(due ? 0 : 300);
    QCOMPARE(m_fake.requests.size(), due ? 1 : 0);
    // A report just sent is not due again.
    QVERIFY(!service.HasReportExpired());
}

void TestReportService::reportFields_data()
{
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QVariant>("sentTenant");
    QTest::addColumn<QString>("previousHash");
    QTest::addColumn<QString>("old");

    const QString hash = QString::fromLatin1(SHA1Hash(QString::fromLatin1(kUuid)));
    QTest::newRow("numeric tenant, first report") << "1002" << QVariant(1002) << QString() << QString();
    QTest::newRow("no tenant") << "" << QVariant() << QString() << QString();
    // A tenant that is no number is sent as 0, unlike an empty one, for which an invalid QVariant
    // is expected.
    QTest::newRow("tenant not a number") << "acme" << QVariant(0) << QString() << QString();
    QTest::newRow("another previous hash is sent as old") << "1" << QVariant(1) << "0123abcd" << "0123abcd";
    // The old hash is compared without regard to case, so the installation's own hash is not
    // reported as a change of id.
    QTest::newRow("the same hash in capitals is not") << "1" << QVariant(1) << hash.toUpper() << QString();
}

void TestReportService::reportFields()
{
    QFETCH(QString, tenant);
    QFETCH(QVariant, sentTenant);
    QFETCH(QString, previousHash);
    QFETCH(QString, old);

    // A timestamp of 1000 lies in 1970, so the report is due. The key "other" means nothing to the
    // report and shows that the stored map is updated, not replaced.
    QVariantMap previous{{"timestamp", 1000}, {"other", "kept"}};
    if (!previousHash.isEmpty())
        previous.insert("hash", previousHash);
    SetSettingsValue("rsinfo", previous);
    // Id and type are both given, so the service keeps this id and the hash can be worked out
    // beforehand.
    SetSettingsValue("rsid", QVariantMap{{"id", kUuid}, {"type", "tavelo_user"}});
    g_PbxInfo = PbxInfo{"5.2", tenant, "67.3"};
    gEdition = EditionSupervisor;

    ReportService service;
    service.SendReport();
    // On a timeout this returns from the test, so first() below is not reached with an empty list.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requests.size(), 1, 15000);
    const testkit::HttpsFake::Request &request = m_fake.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/counter/v2/tavelo.json"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The whole body is JSON, despite the form content type checked above.
    const QVariantMap report = json_parse(request.body).toMap();
    const QString hash = QString::fromLatin1(SHA1Hash(QString::fromLatin1(kUuid)));
    QCOMPARE(report.value("hash").toString(), hash);
    QCOMPARE(report.value("quarnex_version").toString(), QStringLiteral("67.3"));
    QCOMPARE(report.value("qnproxy_api").toString(), QStringLiteral("5.2"));
    QCOMPARE(report.value("edition").toInt(), 4);
    QCOMPARE(report.value("platform").toInt(), 1);
    QCOMPARE(report.value("os").toString(), GetOSVersionName());
    // Version and build are literals here, so they have to change together with the program's own.
    QCOMPARE(report.value("version").toString(), QStringLiteral("5.3.7"));
    QCOMPARE(report.value("build").toString(), QStringLiteral("207"));
    QCOMPARE(report.value("commit").toString(), QString::fromLatin1(tavelo::kRevision));
    QCOMPARE(report.value("brand").toInt(), 4);
    QCOMPARE(report.value("alg").toString(), QStringLiteral("tavelo_user"));
    QCOMPARE(report.value("arch").toInt(), 64);
    QCOMPARE(report.value("tenant"), sentTenant);
    QCOMPARE(report.value("old").toString(), old);
    // value() gives an empty string for a missing key too; contains() makes sure that the key
    // itself is left out.
    QCOMPARE(report.contains("old"), !old.isEmpty());
    QVERIFY(!report.contains("error"));

    const QVariantMap stored = GetSettingsValue("rsinfo").toMap();
    // The 60 seconds allow for a slow run, and the old timestamp of 1000 is far outside them.
    QVERIFY(stored.value("timestamp").toULongLong() >= now() - 60);
    QCOMPARE(stored.value("hash").toString(), hash);
    QCOMPARE(stored.value("quarnex_version").toString(), QStringLiteral("67.3"));
    QCOMPARE(stored.value("api_version").toString(), QStringLiteral("5.2"));
    QCOMPARE(stored.value("other").toString(), QStringLiteral("kept"));
}

TAVELO_TEST_MAIN(TestReportService)
#include "tst_reportservice.moc"

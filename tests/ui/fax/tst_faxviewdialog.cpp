/*
 * Checks the fax history dialog against a PBX simulator that serves a fixed set of faxes. Each
 * test that needs a session calls LogIn(), which hands the records of faxes() to the simulator;
 * the period test instead feeds the configuration straight into the fixture. The dialog then
 * fetches its lists asynchronously, so tests wait for the rows before they look one up by uid. A
 * double click starts a download, whose effects are checked in the row, in the "Fax" folder, in
 * the "FaxFiles" profile setting and in the recorded launcher calls. init() and cleanup() reset
 * the login state around each test, and the simulator object is shared by them all.
 */
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"
#include "tests/ui/voicefaxsession.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/waitdialog.h"
#include "ui/fax/faxviewdialog.h"

// Qt
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

const QByteArray kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n";
// The length of 8 is passed because the header holds NUL bytes; built from the plain literal, the
// array would end after "II*".
const QByteArray kTiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray("tiff body");

// Seconds, not milliseconds: the fax dates and the filter spans are in the same unit.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QJsonObject faxes()
{
    // The records differ in ways the tests rely on: in-1 sends its date as a string, in-2 has an
    // empty caller, in-3 belongs to another extension and in-4 is 40 days old. Listed by age they
    // run in-3, in-1, in-2, in-4, which is not the order given here.
    const QJsonArray inbound{
        QJsonObject{{"uid", "in-2"}, {"date", now() - 7200}, {"ext", "101"}, {"callerid", ""},
                    {"file", QString::fromLatin1(kTiff.toBase64())}},
        QJsonObject{{"uid", "in-1"}, {"date", QString::number(now() - 3600)}, {"ext", "101"},
                    {"callerid", "Carol <5551234>"}, {"file", QString::fromLatin1(kPdf.toBase64())}},
        QJsonObject{{"uid", "in-3"}, {"date", now() - 60}, {"ext", "102"}, {"callerid", "For Bob"}},
        QJsonObject{{"uid", "in-4"}, {"date", now() - 40 * 86400}, {"ext", "101"}, {"callerid", "UnKnOwN caller"}}};
    const QJsonArray outbound{QJsonObject{{"uid", "out-1"}, {"date", now() - 100}, {"ext", "5550100"},
                                          {"pages_sent", 2}, {"pages_total", 3}, {"status", "failed"}}};
    // FAX_REPORT has to be among the features, as without it the period filter has no effect and
    // the start stays 0 (see periodStart).
    return {{"faxes", QJsonObject{{"inbound", inbound}, {"outbound", outbound}}},
            {"replies", QJsonObject{{"cmd_sys_features", QJsonObject{{"features", QJsonArray{"FAX_REPORT"}}}}}}};
}

// Reads the texts from top to bottom as the tree is sorted at the moment, so the result also shows
// the row order.
QStringList column(const QTreeWidget *tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(column));
    return texts;
}

// Finds a row by uid rather than by index, since sorting and reloading move the rows. An unknown
// uid gives null, so a test waits for the list to fill before it uses the result.
QTreeWidgetItem *row(const QTreeWidget *tree, const QString &uid)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (FaxViewDialog::InfoOf(tree->topLevelItem(i))->uid == uid)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// A file that cannot be opened gives an empty array, which differs from both sample documents.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

/// The fax history on a session logged in to the PBX simulator: the lists
/// and their period, downloading into the "Fax" folder with free names,
/// remembering and forgetting the files, and replies that carry no document.
class TestFaxViewDialog final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every test function, and around each data row of
    // periodStart().
    void init();
    void cleanup();

    void periodStart_data();
    void periodStart();
    void listsShowTheOwnFaxesNewestFirst();
    void downloadsAreNamedRememberedAndOpened();
    void forgottenFilesAreDroppedOnOpening();
    void replyWithoutDocumentRecordsNothing();
    void cancelledDownloadWritesNothing();

private:
    bool LogIn();

    // Kept for the whole run; cleanup() passes it to voicefax::Finish() after each test.
    testkit::PbxSimulator m_sim;
    // Created anew by init(), so LogIn() may dereference it in any test.
    std::unique_ptr<ServerFixture> m_fx;
};

void TestFaxViewDialog::init()
{
    m_fx = voicefax::Prepare();
    // The remembered files are a profile setting, so the profile is set before a test reads or
    // writes them.
    g_LoginProfile = QStringLiteral("alice@example.com");
    SetLoggedIn(true);
    // Files left by an earlier test would take the names: with an old Fax.pdf in place, the first
    // download would become "Fax (1).pdf".
    QDir(g_AppSettingsFolderPath + QStringLiteral("/Fax")).removeRecursively();
}

void TestFaxViewDialog::cleanup()
{
    SetLoggedIn(false);
    voicefax::Finish(m_sim, m_fx);
}

// Not part of init(), because periodStart() needs no simulator session. A test wraps the call in
// QVERIFY so that it stops when the login fails.
bool TestFaxViewDialog::LogIn()
{
    return voicefax::LogIn(m_sim, *m_fx, faxes());
}

void TestFaxViewDialog::periodStart_data()
{
    QTest::addColumn<bool>("faxReport");
    QTest::addColumn<int>("filter");
    // The expected distance from now in seconds; -1 marks rows where the start must be exactly 0,
    // meaning no limit.
    QTest::addColumn<qint64>("span");
    QTest::newRow("no fax report, last week") << false << 1 << qint64(-1);
    QTest::newRow("no fax report, last year") << false << 4 << qint64(-1);
    QTest::newRow("all") << true << 0 << qint64(-1);
    // The spans are whole days of 86400 seconds: 7 days make 604800, 30 make 2592000, 180 make
    // 15552000 and 365 make 31536000. Calendar months play no part.
    QTest::newRow("last week") << true << 1 << qint64(604800);
    QTest::newRow("last month") << true << 2 << qint64(2592000);
    QTest::newRow("last 6 months") << true << 3 << qint64(15552000);
    QTest::newRow("last year") << true << 4 << qint64(31536000);
    // An index beyond the known periods acts like "all" and does not fall back to the last month.
    QTest::newRow("stored value out of range") << true << 7 << qint64(-1);
}

void TestFaxViewDialog::periodStart()
{
    QFETCH(bool, faxReport);
    QFETCH(int, filter);
    QFETCH(qint64, span);
    const QVariantList features = faxReport ? QVariantList{QStringLiteral("FAX_REPORT")} : QVariantList{};
    // The features have to be loaded before GetFilterTimestamp() is called, since its result
    // depends on them as well as on the stored filter.
    sessionfeed::LoadConfiguration(*m_fx->server, {sessionfeed::Reply(QStringLiteral("cmd_sys_features"),
                                                                      {{QStringLiteral("features"), features}})});
    SetSettingsValue(QStringLiteral("fax_filter"), filter);
    const qint64 start = FaxViewDialog::GetFilterTimestamp();
    // The clock is read once by the dialog's code and once here, so a limited period may differ by
    // up to 2 seconds. The unlimited one has no such slack.
    if (span < 0)
        QCOMPARE(start, qint64(0));
    else
        QVERIFY(qAbs(start - (now() - span)) <= 2);
}

void TestFaxViewDialog::listsShowTheOwnFaxesNewestFirst()
{
    QVERIFY(LogIn());
    FaxViewDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fax History"));
    // The test stores no filter beforehand, so index 2, the last month, is the default.
    QCOMPARE(dialog.cboFilter->currentIndex(), 2);
    // Two of the four inbound faxes remain: in-4 with its 40 days lies outside the 30, and in-3 is
    // for extension 102.
    QTRY_COMPARE(dialog.treeInbound->topLevelItemCount(), 2);
    QTRY_COMPARE(dialog.treeOutbound->topLevelItemCount(), 1);
    // Last month only; another extension's fax is left out.
    const QVariantMap request = voicefax::Requests(m_sim, QStringLiteral("cmd_get_fax_list")).last().toMap();
    // The request was built a little earlier than this check, hence the 5 seconds of tolerance.
    QVERIFY(qAbs(request.value("from_timestamp").toLongLong() - (now() - 2592000)) <= 5);
    // List requests carry no actionid, unlike a file request, which uses it for the uid.
    QVERIFY(!request.contains("actionid"));
    // in-1 is one hour old and in-2 two, so Carol comes first although her date arrived as a
    // string. The empty caller of in-2 is shown as "Unknown".
    QCOMPARE(column(dialog.treeInbound, 0), (QStringList{"Carol <5551234>", "Unknown"}));
    QCOMPARE(column(dialog.treeInbound, 1), (QStringList{"101", "101"}));
    QCOMPARE(dialog.treeInbound->topLevelItem(0)->text(2),
             QDateTime::fromSecsSinceEpoch(FaxViewDialog::InfoOf(dialog.treeInbound->topLevelItem(0))->time)
                 .toString(QStringLiteral("dd MMMM yyyy, hh:mm")));
    QCOMPARE(dialog.lblInfo->text(), QStringLiteral("Received: 2"));

    // Resorted by another column and back, the newest is on top again.
    dialog.treeInbound->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(column(dialog.treeInbound, 0).first(), QStringLiteral("Unknown"));
    // Ascending order on the date column puts the newest fax on top, so the rows do not follow the
    // usual meaning of that order.
    dialog.treeInbound->sortByColumn(2, Qt::AscendingOrder);
    QCOMPARE(column(dialog.treeInbound, 0).first(), QStringLiteral("Carol <5551234>"));

    // "All" is stored and asks again from 0: the older fax comes too.
    dialog.cboFilter->setCurrentIndex(0);
    QCOMPARE(GetSettingsValue(QStringLiteral("fax_filter")).toInt(), 0);
    // in-4 joins the list now that there is no lower limit, while in-3 stays out because its
    // extension has nothing to do with the period.
    QTRY_COMPARE(dialog.treeInbound->topLevelItemCount(), 3);
    // The outbound list's request may reach the simulator after the inbound list's answer came back.
    QTRY_COMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_get_outbound_fax_list")).last().toMap().value("from_timestamp").toInt(), 0);
    // The last row is in-4, the oldest. Its caller "UnKnOwN caller" is reduced to "Unknown"
    // whatever the case of its letters.
    QCOMPARE(column(dialog.treeInbound, 0).last(), QStringLiteral("Unknown"));

    emit dialog.lblOutbound->clicked();
    QCOMPARE(dialog.tabWidget->currentIndex(), 1);
    // The info line follows the visible tab: it counted the received faxes before the click and
    // counts the sent ones now.
    QCOMPARE(dialog.lblInfo->text(), QStringLiteral("Sent: 1"));
    const QTreeWidgetItem *sent = dialog.treeOutbound->topLevelItem(0);
    QCOMPARE((QStringList{sent->text(0), sent->text(1), sent->text(2)}), (QStringList{"5550100", "2/3", "failed"}));
}

void TestFaxViewDialog::downloadsAreNamedRememberedAndOpened()
{
    QVERIFY(LogIn());
    testkit::RecordingLauncher launcher;
    testkit::MessageBoxDriver boxes;
    // The message boxes run their own modal loop, so without a standing answer the first one would
    // block the test.
    boxes.pressAlways(QStringLiteral("OK"));
    FaxViewDialog dialog;
    QTRY_COMPARE(dialog.treeInbound->topLevelItemCount(), 2);
    QTRY_COMPARE(dialog.treeOutbound->topLevelItemCount(), 1);
    const QString folder = g_AppSettingsFolderPath + QStringLiteral("/Fax");

    // The PDF, the TIFF and a sent fax: named by their kind, first free name.
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-1")), 0);
    // The name appears in the row once the reply has been handled; inbound rows have it in column
    // 3, outbound rows in column 4.
    QTRY_COMPARE(row(dialog.treeInbound, QStringLiteral("in-1"))->text(3), QStringLiteral("Fax.pdf"));
    const QVariantMap fetch = voicefax::Requests(m_sim, QStringLiteral("cmd_get_fax_file")).first().toMap();
    QCOMPARE(fetch.value("uid").toString(), QStringLiteral("in-1"));
    // The uid doubles as the actionid, which ties the reply to the download that asked for it.
    QCOMPARE(fetch.value("actionid").toString(), QStringLiteral("in-1"));
    QCOMPARE(fileBytes(folder + QStringLiteral("/Fax.pdf")), kPdf);
    QVERIFY(dialog.waitDialog()->isHidden());
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-2")), 0);
    // The extension follows the content: in-1 and in-2 are requested in the same way, yet the TIFF
    // bytes give "Fax.tif".
    QTRY_COMPARE(row(dialog.treeInbound, QStringLiteral("in-2"))->text(3), QStringLiteral("Fax.tif"));
    QCOMPARE(fileBytes(folder + QStringLiteral("/Fax.tif")), kTiff);
    dialog.itemDoubleClicked(row(dialog.treeOutbound, QStringLiteral("out-1")), 0);
    // Fax.pdf is taken by in-1, so the second PDF gets the number. Fax.tif took no number because
    // its full name was still free.
    QTRY_COMPARE(row(dialog.treeOutbound, QStringLiteral("out-1"))->text(4), QStringLiteral("Fax (1).pdf"));
    // The folder holds private documents, so neither the group nor others may read it.
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    const QVariantMap remembered = GetProfileSettingsValue(QStringLiteral("FaxFiles")).toMap();
    // Keyed by uid, with the path in native separators, so the expected value has to be converted
    // in the same way.
    QCOMPARE(remembered.value("in-1").toString(), QDir::toNativeSeparators(folder + QStringLiteral("/Fax.pdf")));
    QCOMPARE(remembered.value("out-1").toString(), QDir::toNativeSeparators(folder + QStringLiteral("/Fax (1).pdf")));
    // Each of the three downloads was also opened once.
    QCOMPARE(launcher.calls().size(), 3);
    QCOMPARE(launcher.calls().first().url, QUrl::fromLocalFile(folder + QStringLiteral("/Fax.pdf")));

    // A file on disk opens without asking the PBX.
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-1")), 0);
    // Compared without waiting: the file is opened within the double click itself, and the request
    // count stays at 3.
    QCOMPARE(launcher.calls().size(), 4);
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_get_fax_file")).size(), 3);

    // A file deleted meanwhile is said so, forgotten and fetched again.
    QVERIFY(QFile::remove(folder + QStringLiteral("/Fax.pdf")));
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-1")), 0);
    QCOMPARE(boxes.texts().value(0), QStringLiteral("%1 does not exist anymore.")
                                         .arg(QDir::toNativeSeparators(folder + QStringLiteral("/Fax.pdf"))));
    QTRY_COMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_get_fax_file")).size(), 4);
    // The name is "Fax.pdf" again because the deletion made it free.
    QTRY_COMPARE(row(dialog.treeInbound, QStringLiteral("in-1"))->text(3), QStringLiteral("Fax.pdf"));
    QVERIFY(QFile::exists(folder + QStringLiteral("/Fax.pdf")));

    // Not logged in: nothing opens, also for a file on disk.
    SetLoggedIn(false);
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-2")), 0);
    QCOMPARE(boxes.texts().last(), QStringLiteral("You are not logged in."));
    // Five calls are three downloads, one reopening and one repeated download; the refused double
    // click adds none.
    QCOMPARE(launcher.calls().size(), 5);
}

void TestFaxViewDialog::forgottenFilesAreDroppedOnOpening()
{
    QVERIFY(LogIn());
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("kept"));
    // An empty file will do, since only its existence counts when the dialog opens.
    QFile kept(folder + QStringLiteral("/kept.pdf"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    const QVariantMap stored{{"in-1", folder + QStringLiteral("/kept.pdf")}, {"in-2", folder + QStringLiteral("/gone.tif")}};
    // Stored before the dialog exists, because the entries are checked while it opens. gone.tif is
    // never created, so in-2 is the entry to drop.
    SetProfileSettingsValue(QStringLiteral("FaxFiles"), stored);
    {
        FaxViewDialog dialog;
        QTRY_COMPARE(dialog.treeInbound->topLevelItemCount(), 2);
        QCOMPARE(row(dialog.treeInbound, QStringLiteral("in-1"))->text(3), QStringLiteral("kept.pdf"));
        QCOMPARE(row(dialog.treeInbound, QStringLiteral("in-2"))->text(3), QString());
    }
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("FaxFiles")).toMap().keys(), QStringList{"in-1"});

    // Nothing dropped: the setting is not written.
    SetProfileSettingsValue(QStringLiteral("FaxFiles"), QVariantMap{{"in-1", folder + QStringLiteral("//kept.pdf")}});
    { FaxViewDialog dialog; }
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("FaxFiles")).toMap().value("in-1").toString(),
             folder + QStringLiteral("//kept.pdf"));
}

void TestFaxViewDialog::replyWithoutDocumentRecordsNothing()
{
    QVERIFY(LogIn());
    testkit::RecordingLauncher launcher;
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    FaxViewDialog dialog;
    QTRY_COMPARE(dialog.treeInbound->topLevelItemCount(), 2);
    // Set up before the double click, as it applies to the next file request; the one for in-2
    // further down is not failed by it.
    QVERIFY(m_sim.FailNext(QStringLiteral("cmd_get_fax_file"), {{"error_code", 164}, {"message", "Fax not found."}}));
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-1")), 0);
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.texts().first(), QStringLiteral("Fax not found."));
    // An error ends the download as well: the pending uid is cleared, so another fax can be
    // fetched.
    QVERIFY(dialog.PendingDownload().isEmpty());
    QVERIFY(!QFileInfo::exists(g_AppSettingsFolderPath + QStringLiteral("/Fax/Fax.tif")));
    QVERIFY(!QFileInfo::exists(g_AppSettingsFolderPath + QStringLiteral("/Fax/Fax.pdf")));
    QVERIFY(GetProfileSettingsValue(QStringLiteral("FaxFiles")).toMap().isEmpty());
    QCOMPARE(row(dialog.treeInbound, QStringLiteral("in-1"))->text(3), QString());
    QVERIFY(launcher.calls().isEmpty());

    // The same for a reply that says success but holds no document.
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-2")), 0);
    // Takes the actionid from the pending download so that the reply is accepted as the awaited
    // one, and leaves out file_content on purpose.
    QVariantMap empty{{"action", "cmd_get_fax_file"}, {"actionid", dialog.PendingDownload()}, {"success", 1}};
    QCOMPARE(empty.value("actionid").toString(), QStringLiteral("in-2"));
    QTRY_COMPARE(boxes.count(), 1); // the real reply has not been handled yet
    // Called directly, so the box has been shown and answered by the time the call returns, which
    // is why the count can be compared at once.
    dialog.OnFaxFileReceived(empty);
    QCOMPARE(boxes.count(), 2);
    QVERIFY(GetProfileSettingsValue(QStringLiteral("FaxFiles")).toMap().isEmpty());
}

void TestFaxViewDialog::cancelledDownloadWritesNothing()
{
    QVERIFY(LogIn());
    testkit::RecordingLauncher launcher;
    FaxViewDialog dialog;
    QTRY_COMPARE(dialog.treeInbound->topLevelItemCount(), 2);
    // The simulator still receives the command but gives no answer, which keeps the wait dialog
    // open long enough to press Cancel.
    m_sim.SetSilent({QStringLiteral("cmd_get_fax_file")});
    dialog.itemDoubleClicked(row(dialog.treeInbound, QStringLiteral("in-1")), 0);
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_get_fax_file")));
    QVERIFY(dialog.waitDialog()->isVisible());
    QVERIFY(testkit::MessageBoxDriver::pressButton(QStringLiteral("Cancel")));
    QVERIFY(dialog.PendingDownload().isEmpty());
    // A complete and valid reply for the same uid. Just the cleared pending download tells the
    // dialog to ignore it, as it would otherwise write Fax.pdf and open it.
    QVariantMap late{{"action", "cmd_get_fax_file"}, {"actionid", "in-1"}, {"success", 1},
                     {"file_content", QString::fromLatin1(kPdf.toBase64())}};
    dialog.OnFaxFileReceived(late);
    QVERIFY(!QFileInfo::exists(g_AppSettingsFolderPath + QStringLiteral("/Fax/Fax.pdf")));
    QVERIFY(launcher.calls().isEmpty());
}

// The class is defined in a .cpp file, so its moc output has to be included at the end.
TAVELO_TEST_MAIN(TestFaxViewDialog)
#include "tst_faxviewdialog.moc"

/*
 * Opens the real update window over a local HTTPS server and checks what it shows, stores,
 * downloads and hands on. Before every test row a fresh server, network manager and launcher are
 * set up, and a counter takes the place of quitting the program; afterwards they are torn down in
 * reverse order, once the open windows are gone. The tests steer the server through one shared
 * response, which is read anew at each request, and steer the window through settings stored
 * before it opens. Since a closed window deletes itself, the tests hold it in a QPointer and wait
 * for that to become null.
 */
#include "core/base/globals.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/settings.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/mainwindow/updatedialog.h"

// Qt
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWebEngineSettings>
#include "ui/common/qtavelowebview.h"
#include "tests/ui/common/webenginetest.h"

#include <memory>

namespace {

// 16 bytes repeated 4096 times, 65,536 bytes in all, so a truncated or appended file shows up in
// the byte comparison.
const QByteArray kInstaller = QByteArray("installer bytes ").repeated(4096);

// Returns the entries in index order, so comparing the list also fixes the positions that
// closingStoresTheChoice selects by number.
QStringList choices(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

/// The update window: change log, choices and reminders, and the download
/// against a local HTTPS server (saved privately, opened by the desktop,
/// cancelled, failed and retried), with and without a forced deadline.
class TestUpdateDialog final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row, not just around each test function, so
    // no row sees the settings or requests of another.
    void init();
    void cleanup();

    void changeLogPage_data();
    void changeLogPage();
    void choicesFollowTheDeadline_data();
    void choicesFollowTheDeadline();
    void closingStoresTheChoice_data();
    void closingStoresTheChoice();
    void hidingIsNotClosing();
    void downloadSavesPrivatelyAndOpens();
    void cancelDuringDownloadClosesQuietly();
    void failedDownloadAsksToRetry();
    void forcedUpdatePastDeadlineQuitsOnClose();
    void onlyHttpsFilesAreDownloaded_data();
    void onlyHttpsFilesAreDownloaded();
    void progressIgnoresUnknownTotals();

private:
    UpdateDialog *Make(const QString &downloadUrl);
    QString Url(const QString &path) const { return m_server->Url() + path; }

    std::unique_ptr<testkit::HttpsFake> m_server;
    std::unique_ptr<NetworkAccessManager> m_network;
    std::unique_ptr<testkit::RecordingLauncher> m_launcher;
    int m_quits = 0;
    // What the server answers next. Tests change it after init; a status of 0 leaves the request
    // open without an answer.
    testkit::HttpsFake::Response m_response;
};

// The order matters: settings are cleared before any are written, and the certificate setting is
// in place before the network manager is constructed. If the server does not start, QVERIFY leaves
// init and Qt Test skips the test body.
void TestUpdateDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_quits = 0;
    // Quitting is counted instead of carried out, so a test can go on after it and check how often
    // it was asked for.
    UpdateDialog::SetQuitFunction([this] { ++m_quits; });
    m_server = std::make_unique<testkit::HttpsFake>();
    QVERIFY(m_server->Start());
    m_response = {200, kInstaller, "application/octet-stream", false};
    // The handler captures this and copies m_response at each request, so a status set in a test
    // body still takes effect although the handler was installed earlier.
    m_server->handler = [this](const testkit::HttpsFake::Request &) { return m_response; };
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    m_network = std::make_unique<NetworkAccessManager>();
    m_launcher = std::make_unique<testkit::RecordingLauncher>();
    SetSettingsValue(QStringLiteral("app_new_version"), QStringLiteral("5.4.0"));
}

// Windows go first, while the quit function and the network objects still exist: closing a forced
// window past its deadline calls the quit function, and a window may still have a download
// running.
void TestUpdateDialog::cleanup()
{
    // Windows still open are closed; the deferred deletions run.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<UpdateDialog *>(widget))
            widget->close();
    QCoreApplication::sendPostedEvents();
    // A general flush holds back deletions posted at the current event loop level; naming the
    // event type makes them run here, before the objects below are released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_launcher.reset();
    m_network.reset();
    m_server.reset();
    // Removed last, because the installed function captures this test object and closing windows
    // above may still call it.
    UpdateDialog::SetQuitFunction(nullptr);
}

// With false as the last argument the call returns while the window is open, so the test can go on
// to press its buttons. The forced test passes true and gets a modal window instead.
UpdateDialog *TestUpdateDialog::Make(const QString &downloadUrl)
{
    return UpdateDialog::Offer(QStringLiteral("5.4.0"), QStringLiteral("<p>Faster login</p>"),
                               QStringLiteral("www.example.com/changes"), downloadUrl, 0,
                               QStringLiteral("A new version is out"), false);
}

void TestUpdateDialog::changeLogPage_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    // An address alone makes no page: without a log the result is empty, link included.
    QTest::newRow("empty log, empty page") << QString() << QStringLiteral("https://x") << QString();
    QTest::newRow("no address, no link") << QStringLiteral("<p>A</p>") << QString() << QStringLiteral("<p>A</p>");
    QTest::newRow("address without scheme")
        << QStringLiteral("<p>A</p>") << QStringLiteral("www.example.com/cl")
        << QStringLiteral("<p>A</p>\r\n<div>For a more detailed Change log please visit: <a "
                          "href=\"http://www.example.com/cl\">this link</a></div>\r\n");
    // The scheme is recognised whatever its case; a case-sensitive check would put a second scheme
    // in front.
    QTest::newRow("capital HTTPS kept")
        << QStringLiteral("<p>A</p>") << QStringLiteral("HTTPS://example.com/cl")
        << QStringLiteral("<p>A</p>\r\n<div>For a more detailed Change log please visit: <a "
                          "href=\"HTTPS://example.com/cl\">this link</a></div>\r\n");
}

void TestUpdateDialog::changeLogPage()
{
    QFETCH(QString, log);
    QFETCH(QString, address);
    QFETCH(QString, body);
    const QString page = UpdateDialog::ChangeLogPage(log, address);
    // An empty body in the table means that no page at all is expected. It needs its own exact
    // comparison, since contains() is true for an empty string on any page.
    if (body.isEmpty()) {
        QCOMPARE(page, QString());
        return;
    }
    QVERIFY(!page.contains(QLatin1String("{{body}}")));
    QVERIFY2(page.contains(body), qPrintable(page));
    QVERIFY(page.startsWith(QLatin1String("<!DOCTYPE html>")));
}

// The deadline is in seconds since the epoch, with 0 for none; an empty note means that the label
// stays hidden.
void TestUpdateDialog::choicesFollowTheDeadline_data()
{
    QTest::addColumn<qint64>("deadline");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("note");
    const QStringList all{"Download & Install", "Remind me again in 1 week", "Remind me again in 2 weeks",
                          "Ignore this version"};
    QTest::newRow("no deadline") << qint64(0) << all << QString();
    QTest::newRow("deadline in three days")
        // Noon three days on: the days left are calendar days, and a time near
        // midnight plus a margin would be four of them.
        << QDateTime(QDate::currentDate().addDays(3), QTime(12, 0)).toSecsSinceEpoch() << QStringList{"Download & Install"}
        << QStringLiteral("NOTE: You have 3 days to update Vantory. After this period, you will be forced to use new "
                          "version.");
    QTest::newRow("deadline passed")
        << QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch() << QStringList{"Download & Install"}
        << QStringLiteral("Vantory 5.3.7 cannot be used anymore. You must update to version 5.4.0. Press OK to "
                          "continue. For any further information please contact your Administrator.");
}

void TestUpdateDialog::choicesFollowTheDeadline()
{
    QFETCH(qint64, deadline);
    QFETCH(QStringList, offered);
    QFETCH(QString, note);
    SetSettingsValue(QStringLiteral("app_new_version_force_date"), deadline);
    // Set to 1 beforehand, so that the 0 read after opening shows that the window cleared it and
    // not that it was unset.
    SetSettingsValue(QStringLiteral("ignore_new_version"), 1);
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/Vantory.deb")));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Update Vantory"));
    QCOMPARE(dialog->lblVersion->text(), QStringLiteral("Vantory 5.4.0 is available."));
    QCOMPARE(dialog->lblComp->text(), QStringLiteral("A new version is out"));
    QCOMPARE(choices(dialog->cboOption), offered);
    QCOMPARE(dialog->lblDaysLeft->isVisible(), !note.isEmpty());
    if (!note.isEmpty())
        QCOMPARE(dialog->lblDaysLeft->text(), note);
    QVERIFY(!dialog->progressBar->isVisible());
    // The release service's change log is shown with scripts off.
    QVERIFY(dialog->changeLogHtml().contains(QLatin1String("<p>Faster login</p>")));
    QVERIFY(!webtest::Page(dialog->changeLogView)->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    // Opening the window clears the reminders.
    QCOMPARE(GetSettingsValue(QStringLiteral("ignore_new_version")).toInt(), 0);
    // Opening alone does not quit, even in the row whose deadline has passed.
    QCOMPARE(m_quits, 0);
}

// The choice is the index in the option list: 0 downloads, 1 and 2 remind, 3 ignores. A reminder
// of 0 days means that none is stored.
void TestUpdateDialog::closingStoresTheChoice_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("pressOK");
    QTest::addColumn<int>("reminderDays");
    QTest::addColumn<int>("ignore");
    QTest::newRow("remind in 1 week by OK") << 1 << true << 7 << 0;
    QTest::newRow("remind in 2 weeks by closing") << 2 << false << 14 << 0;
    QTest::newRow("ignore this version") << 3 << true << 0 << 1;
    // Closed rather than confirmed, because OK on this choice would start the download.
    QTest::newRow("closed on download and install") << 0 << false << 0 << 0;
}

void TestUpdateDialog::closingStoresTheChoice()
{
    QFETCH(int, choice);
    QFETCH(bool, pressOK);
    QFETCH(int, reminderDays);
    QFETCH(int, ignore);
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/Vantory.deb")));
    dialog->cboOption->setCurrentIndex(choice);
    if (pressOK)
        dialog->btnOK->click();
    else
        dialog->close();
    // Still valid to read here: the window hides at once, but its deletion waits for the event
    // loop, which the next line runs.
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(dialog.isNull());
    // The reminder is stored as a point in time, not a number of days. One week gives now plus 7 *
    // 86400 = 604,800 seconds; the 60 seconds of tolerance cover the time between storing and
    // checking.
    const qint64 reminder = GetSettingsValue(QStringLiteral("update_reminder")).toLongLong();
    if (reminderDays == 0)
        QCOMPARE(reminder, qint64(0));
    else
        QVERIFY(qAbs(reminder - QDateTime::currentSecsSinceEpoch() - reminderDays * 86400LL) < 60);
    QCOMPARE(GetSettingsValue(QStringLiteral("ignore_new_version")).toInt(), ignore);
    QVERIFY(m_server->requests.isEmpty());
}

void TestUpdateDialog::hidingIsNotClosing()
{
    // A forced update past its deadline: closing would quit, hiding must not.
    SetSettingsValue(QStringLiteral("app_new_version_force_date"),
                     QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch());
    // The unanswered request keeps the window in its downloading stage for as long as the test
    // needs.
    m_response.status = 0;
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/Vantory.deb")));
    dialog->btnOK->click();
    QTRY_COMPARE(m_server->requests.size(), 1);
    dialog->showMinimized();
    dialog->hide();
    // Gives a mistaken close time to show itself; the flush after it would then delete the window
    // and make the pointer null.
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog.isNull());
    QCOMPARE(dialog->stage(), int(UpdateDialog::Downloading));
    QCOMPARE(m_quits, 0);
    dialog->show();
    dialog->close();
    // Checked without running the event loop: the close itself calls the quit function, and the
    // earlier hiding added nothing to the count.
    QCOMPARE(m_quits, 1);
}

void TestUpdateDialog::downloadSavesPrivatelyAndOpens()
{
    // A file of that name left from an earlier download is replaced.
    QVERIFY(QDir().mkpath(UpdateDialog::DownloadFolder()));
    // The saved name is the last part of the download address, so this must match the path passed
    // to Make below.
    const QString target = UpdateDialog::DownloadFolder() + QStringLiteral("/Vantory-5.4.0.deb");
    {
        // The inner scope closes the file, which writes the old content out before the download
        // replaces it.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/downloads/Vantory-5.4.0.deb")));
    dialog->btnOK->click();
    QCOMPARE(dialog->stage(), int(UpdateDialog::Downloading));
    QCOMPARE(dialog->btnOK->text(), QStringLiteral("Cancel"));
    QVERIFY(!dialog->cboOption->isVisible());
    QVERIFY(dialog->progressBar->isVisible());
    // Ten seconds instead of the default five of QTRY_COMPARE, since this covers the TLS handshake
    // and the whole transfer.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->stage(), int(UpdateDialog::Downloaded), 10000);

    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.first().method, QByteArray("GET"));
    QCOMPARE(m_server->requests.first().target, QByteArray("/downloads/Vantory-5.4.0.deb"));
    QCOMPARE(m_server->requests.first().headers.value("user-agent"), QByteArray("Vantory v5.3.7"));
    QCOMPARE(dialog->filePath(), target);
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), kInstaller);
    // The mask keeps the two read bits of interest, and an empty result means that neither group
    // nor others can read the file.
    QCOMPARE(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // Without the execute bit, group and others cannot enter the folder, whatever the modes of the
    // files in it.
    QCOMPARE(QFileInfo(UpdateDialog::DownloadFolder()).permissions() &
                 (QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(dialog->btnOK->text(), QStringLiteral("Restart application and Install"));
    QCOMPARE(dialog->lblComp->text(), QStringLiteral("Ready to install"));
    QVERIFY(!dialog->progressBar->isVisible());

    // Installing hands the file to the desktop (it is never run) and quits.
    dialog->btnOK->click();
    QCOMPARE(m_launcher->calls().size(), 1);
    QCOMPARE(m_launcher->calls().first().kind, QStringLiteral("url"));
    QCOMPARE(m_launcher->calls().first().url, QUrl::fromLocalFile(target));
    QCOMPARE(m_quits, 1);
}

void TestUpdateDialog::cancelDuringDownloadClosesQuietly()
{
    m_response.status = 0; // the download never ends
    testkit::MessageBoxDriver boxes;
    // No box is expected. Should one appear, it is answered instead of blocking the test, and the
    // count below reports it.
    boxes.pressAlways(QStringLiteral("No"));
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/Vantory.deb")));
    dialog->btnOK->click();
    // Waits until the server has the request, so that the second click cancels a running transfer.
    QTRY_COMPARE(m_server->requests.size(), 1);
    dialog->btnOK->click();
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(dialog.isNull());
    // Leaves time for a late error from the aborted request to bring up a retry box.
    QTest::qWait(100);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(m_quits, 0);
    QCOMPARE(GetSettingsValue(QStringLiteral("update_reminder")).toLongLong(), qint64(0));
}

void TestUpdateDialog::failedDownloadAsksToRetry()
{
    m_response.status = 500;
    testkit::MessageBoxDriver boxes;
    // First request, 500, Yes; second request, 500, No and the window closes: two requests and two
    // boxes.
    boxes.pressInOrder({QStringLiteral("Yes"), QStringLiteral("No")});
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/Vantory.deb")));
    dialog->btnOK->click();
    // Yes downloads again; No closes.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
    QCOMPARE(m_server->requests.size(), 2);
    QCOMPARE(boxes.count(), 2);
    QVERIFY2(boxes.texts().first().startsWith(QLatin1String("Download failed: ")), qPrintable(boxes.texts().first()));
    QVERIFY(boxes.texts().first().endsWith(QLatin1String(". Retry again?")));
    QCOMPARE(m_quits, 0);
}

void TestUpdateDialog::forcedUpdatePastDeadlineQuitsOnClose()
{
    SetSettingsValue(QStringLiteral("app_new_version_force_date"),
                     QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch());
    m_response.status = 503;
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("No"));
    bool wasModal = false;
    // Queued before Offer, which blocks in the modal window's own event loop; the timer fires
    // inside that loop. Were the window not modal, wasModal would still be false when Offer
    // returns.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<UpdateDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        wasModal = true;
        dialog->btnOK->click();
    });
    QPointer<UpdateDialog> dialog =
        UpdateDialog::Offer(QStringLiteral("5.4.0"), QString(), QString(), Url(QStringLiteral("/Vantory.deb")), 0,
                            QString(), true);
    QVERIFY(wasModal);
    // The failed download was not retried, and its close ended the program.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(m_quits, 1);
}

// Each row breaks one rule: the scheme is not https, or the path has no file name to save under.
void TestUpdateDialog::onlyHttpsFilesAreDownloaded_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:1/Vantory.deb");
    QTest::newRow("no file name") << QStringLiteral("https://127.0.0.1:1/");
    QTest::newRow("file url") << QStringLiteral("file:///tmp/Vantory.deb");
}

void TestUpdateDialog::onlyHttpsFilesAreDownloaded()
{
    QFETCH(QString, address);
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QPointer<UpdateDialog> dialog = Make(address);
    dialog->btnOK->click();
    QTRY_VERIFY(dialog.isNull());
    // Comparing the whole list shows that exactly one box appeared and that it quotes the address
    // unchanged.
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("The update cannot be downloaded from this address: %1").arg(address)});
    QVERIFY(m_launcher->calls().isEmpty());
}

void TestUpdateDialog::progressIgnoresUnknownTotals()
{
    QPointer<UpdateDialog> dialog = Make(Url(QStringLiteral("/Vantory.deb")));
    // Called by name through the meta-object system; in the same thread this runs at once, so the
    // value can be read on the next line. 30 of 120 bytes gives 25 percent.
    QMetaObject::invokeMethod(dialog, "onUpdateProgressBar", Q_ARG(qint64, 30), Q_ARG(qint64, 120));
    QCOMPARE(dialog->progressBar->value(), 25);
    // A total of 0 would divide by zero, and Qt reports -1 when the size is unknown. Both leave
    // the bar at its last value, 25.
    QMetaObject::invokeMethod(dialog, "onUpdateProgressBar", Q_ARG(qint64, 90), Q_ARG(qint64, 0));
    QMetaObject::invokeMethod(dialog, "onUpdateProgressBar", Q_ARG(qint64, 90), Q_ARG(qint64, -1));
    QCOMPARE(dialog->progressBar->value(), 25);
}

TAVELO_TEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"

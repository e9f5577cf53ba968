// The About box: the facts block as logged in and after a log-out, the
// tenant row, and the copy to the clipboard.

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/preferences/aboutdialog.h"

// Qt
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>

// Checks the text an AboutDialog builds from process-wide state: stored settings, the login flag,
// gEdition and g_PbxInfo. The tests set that state first and construct the dialog afterwards, then
// read its information text back as plain lines. QtTest runs init() and cleanup() around each data
// row, so a row starts from the same seeds whatever ran before it. Some lines are checked by fixed
// index, others by search or by their distance from a line already found.
class TestAboutDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void facts_data();
    void facts();
    void copyInfo();
};

void TestAboutDialog::init()
{
    // Clearing comes before the seeds, or it would wipe them; it also drops the tenant code an
    // earlier row of facts() stored.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("last_session_id"), QStringLiteral("uuid-42"));
    SetSettingsValue(QStringLiteral("last_session_extension"), QStringLiteral("101"));
    SetSettingsValue(QStringLiteral("last_session_phone_devices"), QStringLiteral("Softphone (default), Deskphone"));
    SetSettingsValue(QStringLiteral("last_session_qnproxy_commit"), QStringLiteral("abc123"));
    g_PbxInfo.pbxVersion = QStringLiteral("6.1");
    g_PbxInfo.apiVersion = QStringLiteral("5.2");
}

void TestAboutDialog::cleanup()
{
    // Only globals are put back here; stored settings wait for the next init(). QtTest calls this
    // after a failed check too.
    SetLoggedIn(false);
    gEdition = EditionOffice;
    g_PbxInfo = PbxInfo();
}

void TestAboutDialog::facts_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<int>("edition");
    // The cast matches the int column, as QtTest checks the type of each value streamed into a
    // row.
    QTest::newRow("logged in") << true << "" << int(EditionOffice);
    QTest::newRow("logged out, tenant") << false << "acme" << int(EditionAgent);
}

void TestAboutDialog::facts()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, tenant);
    QFETCH(int, edition);
    SetLoggedIn(loggedIn);
    gEdition = edition;
    SetSettingsValue(QStringLiteral("last_session_tenant_code"), tenant);
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About..."));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblApplication"))->text(), QStringLiteral("Vantory v5.3.7"));
    // The dialog is never shown, so isVisible() would be false for any label; isHidden() is true
    // only for one hidden explicitly.
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lblVersion"))->isHidden());
    const QString role = GetEditionName(edition);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblEdition"))->text(), role + QStringLiteral(" edition"));
    // value() yields an empty string past the end, so a text that is too short fails a comparison
    // instead of crashing.
    const QStringList rows = dialog.information()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(rows.value(0), QStringLiteral("Application information"));
    QCOMPARE(rows.value(1), QStringLiteral("Vantory v5.3.7"));
    QCOMPARE(rows.value(2), role + QStringLiteral(" edition"));
    // Revision and time of the build, both as the build fixed them (the log's
    // start line names the same revision).
    QCOMPARE(rows.value(3), QStringLiteral("Revision: %1").arg(QLatin1String(tavelo::kRevision)));
    const QDateTime built = QDateTime::fromString(QString::fromLatin1(tavelo::kBuildTime), Qt::ISODate);
    // Without a UTC marker the string would parse as local time and toLocalTime() below would
    // shift nothing.
    QVERIFY2(built.isValid() && built.timeSpec() == Qt::UTC, tavelo::kBuildTime);
    QCOMPARE(rows.value(4), QStringLiteral("Built on date: %1")
                                .arg(QLocale::c().toString(built.toLocalTime(), QStringLiteral("MMM dd yyyy, hh:mm:ss"))));
    QVERIFY(rows.contains(QStringLiteral("PBX version: 6.1")));
    QVERIFY(rows.contains(QStringLiteral("API version: 5.2")));
    QVERIFY(rows.contains(QStringLiteral("Proxy Commit: abc123")));
    QVERIFY(rows.contains(tenant.isEmpty() ? QStringLiteral("Multi-Tenant: No") : QStringLiteral("Multi-Tenant: Yes")));
    QVERIFY(rows.contains(loggedIn ? QStringLiteral("Session state: Logged In") : QStringLiteral("Session state: Logged Out")));
    const int devices = rows.indexOf(QStringLiteral("Devices: Softphone (default), Deskphone"));
    // A missing row gives -1, and devices + 1 would then point at the heading, row 0.
    QVERIFY(devices > 0);
    // The data pairs the tenant with the logged-out state, so each branch also fixes the session
    // label; a row mixing them differently must revisit both.
    if (tenant.isEmpty()) {
        QVERIFY(!rows.join(QLatin1Char('\n')).contains(QStringLiteral("Tenant code")));
        QCOMPARE(rows.value(devices + 1), QStringLiteral("Session ID: uuid-42"));
    } else {
        QCOMPARE(rows.value(devices + 1), QStringLiteral("Tenant code: acme"));
        QCOMPARE(rows.value(devices + 2), QStringLiteral("Last Session ID: uuid-42"));
    }
    // An empty line before each later heading; the libraries last.
    QCOMPARE(rows.value(rows.indexOf(QStringLiteral("PBX information")) - 1), QString());
    QVERIFY(rows.last().startsWith(QStringLiteral("Video codec: v1.6.0.0")));
    for (const char *library : {"GUI backend: v", "Audio backend: v", "Chat backend: v", "Video backend: v"}) {
        bool found = false;
        // The size test demands text after the "v": "GUI backend: v" has 14 characters, so its row
        // needs at least 15.
        for (const QString &row : rows)
            found = found || (row.startsWith(QLatin1String(library)) && row.size() > int(qstrlen(library)));
        QVERIFY2(found, library);
    }
    // Shown from its first line.
    QCOMPARE(dialog.information()->textCursor().position(), 0);
}

void TestAboutDialog::copyInfo()
{
    AboutDialog dialog;
    // Emptied first, so text left from earlier cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // Two clicks must give two confirmations, hence pressAlways() and the two expected texts.
    for (int i = 0; i < 2; ++i)
        dialog.findChild<QPushButton *>(QStringLiteral("btnCopyInfo"))->click();
    QCOMPARE(QApplication::clipboard()->text(), dialog.information()->toPlainText());
    const QString copied = QStringLiteral("Product information has been successfully copied to the clipboard.");
    QCOMPARE(boxes.texts(), (QStringList{copied, copied}));
}

TAVELO_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"

/*
 * Drives the send-fax window from the filled form to the fax listed by the PBX simulator. init()
 * logs in the main session; OnSendFax() checks the form, then opens a second login for the fax
 * alone and ends in a modal report. Because reports, message boxes and file dialogs block in their
 * own loops, a test arms its handler before it triggers them. Results are read from the requests
 * the simulator recorded, from its own fax list and from the session log of the dialog. The window
 * can delete itself, so the test class holds it in a QPointer and cleanup() deletes whatever is
 * left.
 */
#include "core/contacts/contactmanager.h"
#include "core/phone/phoneutils.h"
#include "core/base/settings.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"
#include "tests/ui/voicefaxsession.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/waitdialog.h"
#include "ui/contacts/searchboxwidget.h"
#include "ui/fax/faxdocumentsinfo.h"
#include "ui/fax/faxreportdialog.h"
#include "ui/fax/sendfaxdialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

namespace {

/// A PDF document of the given pages.
QString makePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // A QPdfWriter starts with its first page open, so three pages need just two calls of
        // newPage(). Calling it for page 0 too would leave a blank page in front.
        if (page > 0)
            writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(page + 1));
    }
    // Ends the document so that the file is complete when the caller hands its path on.
    painter.end();
    return path;
}

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What watchReports() has seen: count adds up over all reports, while the other fields hold the
// values of the latest one. The watcher keeps a pointer to it, so it has to outlive the watcher.
struct Report
{
    int count = 0;
    // Taken from the Retry button, which is hidden in the report of a fax that went out.
    bool success = false;
    QString message;
    QString html;
};

/// Watches for the reports of a sending and closes each (with Retry when asked).
void watchReports(Report *report, bool retryFirst)
{
    testkit::OnNextModal<FaxReportDialog>([report, retryFirst](FaxReportDialog *dialog) {
        ++report->count;
        report->success = dialog->btnRetry->isHidden();
        report->message = dialog->lblMessage->text();
        report->html = dialog->html();
        if (retryFirst) {
            // Armed again before Retry is pressed, so that the report of the second sending finds
            // a watcher. Passing false makes that one close its report, which ends the chain after
            // one retry.
            watchReports(report, false);
            dialog->btnRetry->click();
        } else {
            dialog->close();
        }
    });
}

} // namespace

/// The send-fax window on a session logged in to the PBX simulator: the form
/// and its checks, the sending over a second, restricted session with its
/// progress, the report and Retry, cancelling on the main session, and a
/// handed-in document that cannot be copied.
class TestSendFaxDialog final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the test slots in the order of their declaration, so moving one here also
    // changes when it runs.
    void init();
    void cleanup();

    void sendsWithCoverPageOverAFaxSession();
    void failedFaxOffersRetry();
    // (before a test that leaves a report watcher armed)
    void windowClosedDuringItsLoops_data();
    void windowClosedDuringItsLoops();
    void cancelAsksTheMainSession();
    void formIsCheckedBeforeSending_data();
    void formIsCheckedBeforeSending();
    void uncopiedDocumentClosesTheWindow();
    void fileFormatAndCoverStatus_data();
    void fileFormatAndCoverStatus();
    void hintShowsTheFaxEntry();
    void contactFillsTheRecipient();

private:
    // Opens the window and keeps it in m_dialog; a null result means it did not appear or has
    // already gone.
    SendFaxDialog *Open(const QString &filePath);

    testkit::PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
    // Turns null by itself when the window is deleted. Tests use this to see it go, and cleanup()
    // can delete it without knowing whether it still exists.
    QPointer<SendFaxDialog> m_dialog;
    QString m_folder;
};

void TestSendFaxDialog::init()
{
    m_fx = voicefax::Prepare();
    m_folder = testkit::TestEnvironment::NewFolder(QStringLiteral("faxes"));
    // When the login fails here, Qt Test skips the test function, so the tests can count on a main
    // session.
    QVERIFY(voicefax::LogIn(m_sim, *m_fx, {}));
    // The sender fields are kept per login profile.
    g_LoginProfile = QStringLiteral("alice@example.com");
}

void TestSendFaxDialog::cleanup()
{
    // The window goes before the session it works on is taken down. Deleting a null pointer does
    // nothing, so a window that has deleted itself needs no special case.
    delete m_dialog;
    voicefax::Finish(m_sim, m_fx);
}

SendFaxDialog *TestSendFaxDialog::Open(const QString &filePath)
{
    // The arguments are the document's display name, the file to send and the recipient's contact
    // name. The window shows itself; nothing here calls show().
    m_dialog = new SendFaxDialog(QStringLiteral("Quarterly report.docx"), filePath, QString(), nullptr);
    // Also stops waiting when the window has vanished, as it does after a failed copy, instead of
    // using up the 5 seconds. m_dialog is then null, and so is the result.
    if (!QTest::qWaitFor([this] { return !m_dialog || m_dialog->isVisible(); }, 5000))
        return nullptr;
    return m_dialog;
}

void TestSendFaxDialog::sendsWithCoverPageOverAFaxSession()
{
    const QString document = makePdf(m_folder + QStringLiteral("/letter.pdf"), 2);
    SendFaxDialog *dialog = Open(document);
    QVERIFY(dialog);
    // The handed-in document: shown by name, copied to the working copy.
    QVERIFY(dialog->txtPDF->isHidden());
    QCOMPARE(dialog->txtDocument->text(), QStringLiteral("Quarterly report.docx"));
    // The dialog sends its working copy and not the file it was given, so both path and content
    // are checked.
    QCOMPARE(dialog->FilePath(), SendFaxDialog::WorkingCopyPath());
    QCOMPARE(fileBytes(SendFaxDialog::WorkingCopyPath()), fileBytes(document));
    // The sender from the directory and the PBX's company.
    QCOMPARE(dialog->txtFromName->text(), QStringLiteral("Alice Example"));
    QCOMPARE(dialog->txtFromEmail->text(), QStringLiteral("alice@example.com"));
    QCOMPARE(dialog->txtFromCompany->text(), QStringLiteral("Example Ltd"));
    QCOMPARE(dialog->cboCallerID->count(), 1);

    dialog->sbContacts->SetText(QStringLiteral("Bob Example"));
    // The blanks are there to be trimmed: the number expected further down is built from
    // "555-0100" without them.
    dialog->cboNumbers->setEditText(QStringLiteral(" 555-0100 "));
    dialog->txtComments->setText(QStringLiteral("Please sign"));
    // Urgent is the first cover flag and comment the third, which gives the cover_status "1 3"
    // checked below.
    dialog->chkUrgent->setChecked(true);
    dialog->chkComment->setChecked(true);
    dialog->cboResolution->setCurrentIndex(1);
    Report report;
    // Armed before the sending starts, because the report blocks in a modal loop until someone
    // closes it.
    watchReports(&report, false);
    dialog->OnSendFax();
    QTRY_COMPARE_WITH_TIMEOUT(report.count, 1, 20000);
    QVERIFY(report.success);
    QCOMPARE(report.message, QStringLiteral("Fax sent successfully"));
    // Two pages and the cover page.
    QVERIFY2(report.html.contains(QLatin1String("3 / 3")), qPrintable(report.html));

    // A second login, restricted and named as the fax connection, with events on.
    const QVariantList logins = voicefax::Requests(m_sim, QStringLiteral("auth"));
    // One login is the main session from init(), the other the fax connection.
    QCOMPARE(logins.size(), 2);
    const QVariantMap faxLogin = logins.last().toMap();
    QCOMPARE(faxLogin.value("restricted_mode").toInt(), 1);
    QCOMPARE(faxLogin.value("client_name").toString(), QStringLiteral("Vantory v5.3.7 - fax connection"));
    QCOMPARE(faxLogin.value("email").toString(), QStringLiteral("alice@example.com"));
    // Progress arrives as events on this connection, so it must not turn them off.
    QVERIFY(!faxLogin.contains("no_events"));

    const QVariantList sent = voicefax::Requests(m_sim, QStringLiteral("cmd_send_fax"));
    QCOMPARE(sent.size(), 1);
    const QVariantMap command = sent.first().toMap();
    QString number = QStringLiteral("555-0100");
    // The expected number goes through the same formatting as the dialog's, so the test does not
    // depend on its result.
    PhoneUtils::FormatNumber(number);
    QCOMPARE(QByteArray::fromBase64(command.value("data").toByteArray()), fileBytes(document));
    QCOMPARE(command.value("number").toString(), number);
    QCOMPARE(command.value("file_format").toString(), QStringLiteral("pdf"));
    // The single entry of the caller list stands for no caller ID of one's own, so an empty string
    // is sent.
    QCOMPARE(command.value("callerid").toString(), QString());
    // The command carries no actionid, unlike the request for a fax file in the history.
    QVERIFY(!command.contains("actionid"));
    const QVariantMap params = command.value("params").toMap();
    QCOMPARE(params.value("from_name").toString(), QStringLiteral("Alice Example"));
    QCOMPARE(params.value("to_name").toString(), QStringLiteral("Bob Example"));
    QCOMPARE(params.value("to_fax").toString(), number);
    QCOMPARE(params.value("comment").toString(), QStringLiteral("Please sign"));
    QCOMPARE(params.value("cover_status").toString(), QStringLiteral("1 3"));
    QCOMPARE(params.value("resolution").toInt(), 1);
    // The test never touches the cover page box, so a cover page is the default. It also explains
    // the total of 3 for a document of two pages.
    QCOMPARE(params.value("cover_page").toInt(), 1);
    QCOMPARE(params.value("from_company").toString(), QStringLiteral("Example Ltd"));

    // The session log holds the progress events between its two markers.
    const QString log = dialog->SessionLog();
    QVERIFY(log.startsWith(QLatin1String("======= Started Fax Sending =======\n")));
    QVERIFY(log.endsWith(QLatin1String("======= Completed Fax Sending =======\n")));
    QCOMPARE(log.count(QLatin1String("\"event_async_req_status\"")), 5); // dialling, 3 pages, sent
    // The pattern allows blanks around the colon, so the check does not hang on how the log lays
    // out its JSON.
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral("\"total_pages\" *: *3"))), qPrintable(log));
    // The fax connection lives for one sending and is closed once the fax is done.
    QCOMPARE(dialog->faxConnection()->GetConnectionState(), QNClient::StateDisconnected);
    QVERIFY(dialog->waitDialog()->isHidden());
    // The sender fields are kept for the next fax, stored under the profile set in init().
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("fax_from_name")).toString(), QStringLiteral("Alice Example"));
    // The PBX lists the fax as sent.
    const QVariantList outbound = m_sim.Control({{"cmd", "faxes"}}).value("outbound").toList();
    QCOMPARE(outbound.size(), 1);
    QCOMPARE(outbound.first().toMap().value("status").toString(), QStringLiteral("Sent"));
}

void TestSendFaxDialog::failedFaxOffersRetry()
{
    SendFaxDialog *dialog = Open(QString());
    QVERIFY(dialog);
    QVERIFY(dialog->txtDocument->isHidden());
    // With no document handed in, the window offers the path field in place of the fixed name.
    dialog->txtPDF->setText(makePdf(m_folder + QStringLiteral("/one.pdf"), 1));
    dialog->sbContacts->SetText(QStringLiteral("Bob"));
    dialog->cboNumbers->setEditText(QStringLiteral("5550100"));
    // Without the cover page the fax has a single page, so the failure at page 1 hits the document
    // itself.
    dialog->chkSendCoverPage->setChecked(false);
    // Applies to the next fax alone, which is why the retry can succeed with nothing reset in
    // between.
    QVERIFY(m_sim.Control({{"cmd", "fax_next"}, {"fail_at_page", 1}, {"state_text", "destination_not_recognized"}})
                .value("ok")
                .toBool());
    Report report;
    watchReports(&report, true);
    dialog->OnSendFax();
    // The retry sends the same form again over a new fax connection, and that one goes out.
    QTRY_COMPARE_WITH_TIMEOUT(report.count, 2, 30000);
    QVERIFY(report.success);
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_send_fax")).size(), 2);
    // The main login plus one for each of the two sendings: a retry does not reuse the earlier fax
    // connection.
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("auth")).size(), 3);
    // The log starts afresh with each sending, so after two of them it holds one start marker.
    QCOMPARE(dialog->SessionLog().count(QLatin1String("======= Started Fax Sending =======")), 1);
    const QVariantList outbound = m_sim.Control({{"cmd", "faxes"}}).value("outbound").toList();
    QCOMPARE(outbound.size(), 2);
    // The failed fax stays in the PBX's list beside the repeated one and shows the state text it
    // was given.
    QCOMPARE(outbound.first().toMap().value("status").toString(), QStringLiteral("destination_not_recognized"));
    QCOMPARE(outbound.first().toMap().value("pages_sent").toInt(), 1);
}

void TestSendFaxDialog::cancelAsksTheMainSession()
{
    SendFaxDialog *dialog = Open(makePdf(m_folder + QStringLiteral("/held.pdf"), 1));
    QVERIFY(dialog);
    dialog->sbContacts->SetText(QStringLiteral("Bob"));
    dialog->cboNumbers->setEditText(QStringLiteral("5550100"));
    // Keeps the fax from completing after dialling, so there is time to press Cancel.
    QVERIFY(m_sim.Control({{"cmd", "fax_next"}, {"hold", true}}).value("ok").toBool());
    // No report comes: the watcher stays armed after the test, so its record outlives it.
    static Report report;
    // Being static, it would keep the values of an earlier run of this function.
    report = Report();
    watchReports(&report, false);
    dialog->OnSendFax();
    // Cancel is pressed only after dialling has shown up in the log, when the PBX has a fax under
    // way that can be cancelled.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->SessionLog().contains(QLatin1String("Dialing...")), 20000);
    QVERIFY(dialog->waitDialog()->isVisible());
    QVERIFY(testkit::MessageBoxDriver::pressButton(QStringLiteral("Cancel")));
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cancel_async_req")));
    const QVariantMap cancel = voicefax::Requests(m_sim, QStringLiteral("cancel_async_req")).first().toMap();
    // The request names the fax by the id the PBX gave it, here the first one of the session.
    QCOMPARE(cancel.value("id").toString(), QStringLiteral("fax-1"));
    QTRY_COMPARE(dialog->faxConnection()->GetConnectionState(), QNClient::StateDisconnected);
    // A report would come a little later than the disconnect, so the test gives it 200 ms before
    // it states that there was none.
    QTest::qWait(200);
    QCOMPARE(report.count, 0);
    const QVariantList outbound = m_sim.Control({{"cmd", "faxes"}}).value("outbound").toList();
    QCOMPARE(outbound.first().toMap().value("status").toString(), QStringLiteral("Canceled"));
}

void TestSendFaxDialog::formIsCheckedBeforeSending_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("fromEmail");
    QTest::addColumn<QString>("toEmail");
    // The text of the one message box the row must lead to. In each row a single value is wrong,
    // so the message shows which check caught it.
    QTest::addColumn<QString>("text");
    // Exactly the longest numbers allowed, 50 digits for the fax and 30 for the phone; the rows
    // add one digit to go over the limit.
    const QString fax50(50, QLatin1Char('5'));
    const QString phone30(30, QLatin1Char('4'));
    QTest::newRow("no file") << "" << "Ann" << "Bob" << "5" << "" << "" << "" << "Please specify PDF file.";
    QTest::newRow("blank sender") << "x.pdf" << "  " << "Bob" << "5" << "" << "" << ""
                                  << "Please specify sender name.";
    QTest::newRow("blank recipient") << "x.pdf" << "Ann" << " " << "5" << "" << "" << ""
                                     << "Please specify recipient name.";
    QTest::newRow("no fax number") << "x.pdf" << "Ann" << "Bob" << "  " << "" << "" << ""
                                   << "Please specify recipient fax number.";
    QTest::newRow("fax of 51") << "x.pdf" << "Ann" << "Bob" << fax50 + "5" << "" << "" << ""
                               << "Fax number is invalid.";
    // The fax field holds 52 characters with its two blanks and still passes, so the length is
    // measured after trimming.
    QTest::newRow("fax of 50 passes, phone of 31") << "x.pdf" << "Ann" << "Bob" << " " + fax50 + " " << phone30 + "4"
                                                   << "" << "" << "Phone number is invalid. It cannot be larger than 30 characters.";
    QTest::newRow("phone of 30 passes, sender e-mail without dot")
        << "x.pdf" << "Ann" << "Bob" << "5" << phone30 << "ann@example" << "" << "Invalid e-mail address.";
    // The sender's address is valid here, so the message can come only from the recipient's.
    QTest::newRow("recipient e-mail without @") << "x.pdf" << "Ann" << "Bob" << "5" << "" << "ann@a.b" << "bob.example"
                                                << "Invalid e-mail address.";
    // The form is in order and the file is missing, which is noticed before a fax connection is
    // opened.
    QTest::newRow("all passes, unreadable file") << "missing.pdf" << "Ann" << "Bob" << "5" << "" << "" << ""
                                                 << "Failed to open file.";
}

void TestSendFaxDialog::formIsCheckedBeforeSending()
{
    QFETCH(QString, pdf);
    QFETCH(QString, fromName);
    QFETCH(QString, toName);
    QFETCH(QString, fax);
    QFETCH(QString, phone);
    QFETCH(QString, fromEmail);
    QFETCH(QString, toEmail);
    QFETCH(QString, text);
    // Only x.pdf is created, so the row with missing.pdf names a file that is not there.
    makePdf(m_folder + QStringLiteral("/x.pdf"), 1);
    SendFaxDialog *dialog = Open(QString());
    QVERIFY(dialog);
    // An empty name leaves the field empty; joined with the folder it would be a path and pass the
    // first check.
    dialog->txtPDF->setText(pdf.isEmpty() ? QString() : m_folder + QLatin1Char('/') + pdf);
    dialog->txtFromName->setText(fromName);
    dialog->sbContacts->SetText(toName);
    dialog->cboNumbers->setEditText(fax);
    dialog->cboPhones->setEditText(phone);
    dialog->txtFromEmail->setText(fromEmail);
    dialog->txtToEmail->setText(toEmail);
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    dialog->OnSendFax();
    // Compares the whole list, so a second box after the first error would fail the test as well.
    QCOMPARE(boxes.texts(), QStringList{text});
    // Nothing went out; the sender fields were stored all the same.
    QTest::qWait(50);
    // The one login is that of init(); a fax connection would make it two.
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("auth")).size(), 1);
    // Stored as typed, even the two blanks of the "blank sender" row, so storing comes before the
    // checks and without trimming.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("fax_from_name")).toString(), fromName);
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("fax_from_email")).toString(), fromEmail);
}

void TestSendFaxDialog::uncopiedDocumentClosesTheWindow()
{
    // An earlier working copy, and a handed-in "document" that cannot be copied.
    QFile earlier(SendFaxDialog::WorkingCopyPath());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("%PDF-earlier");
    earlier.close();
    // A folder exists under its path but cannot be copied as a file, which makes the copy fail
    // without touching any permissions.
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("not-a-file"));
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // Created here and not through Open(), as this window is meant to go away and never to be
    // used.
    m_dialog = new SendFaxDialog(QStringLiteral("doc"), folder, QString(), nullptr);
    QTRY_VERIFY(!m_dialog);
    QCOMPARE(boxes.count(), 1);
    // Only the start and the end of the text are compared, which leaves the error code between
    // them open.
    QVERIFY(boxes.texts().first().startsWith(QLatin1String("Error ")));
    QVERIFY(boxes.texts().first().endsWith(QStringLiteral(": Failed to copy PDF file %1.").arg(folder)));
    // The failed copy must leave the earlier working copy as it was, neither emptied nor removed.
    QCOMPARE(fileBytes(SendFaxDialog::WorkingCopyPath()), QByteArray("%PDF-earlier"));
    QVERIFY(voicefax::Requests(m_sim, QStringLiteral("cmd_send_fax")).isEmpty());
}

void TestSendFaxDialog::fileFormatAndCoverStatus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("format");
    QTest::newRow("pdf") << "/a/b.pdf" << "pdf";
    QTest::newRow("ps") << "/a/b.ps" << "ps";
    QTest::newRow("PS upper") << "/a/B.PS" << "ps";
    QTest::newRow("mixed") << "/a/b.pS" << "ps";
    // The dot counts: "b.eps" and "bps" both end in "ps" but lack ".ps", so they are sent as PDF,
    // the format for everything that is not PostScript.
    QTest::newRow("eps") << "/a/b.eps" << "pdf";
    QTest::newRow("no dot") << "/a/bps" << "pdf";
}

void TestSendFaxDialog::fileFormatAndCoverStatus()
{
    QFETCH(QString, path);
    QFETCH(QString, format);
    QCOMPARE(SendFaxDialog::FileFormat(path), format);
    // Each set flag adds its position, counted from 1 and separated by blanks, so flags two and
    // five give "2 5" and no flags give an empty string.
    QCOMPARE(SendFaxDialog::CoverStatus({false, false, false, false, false}), QString());
    QCOMPARE(SendFaxDialog::CoverStatus({true, true, true, true, true}), QStringLiteral("1 2 3 4 5"));
    QCOMPARE(SendFaxDialog::CoverStatus({false, true, false, false, true}), QStringLiteral("2 5"));
}

void TestSendFaxDialog::hintShowsTheFaxEntry()
{
    SendFaxDialog *dialog = Open(QString());
    QVERIFY(dialog);
    QString overlay;
    QRect geometry;
    bool fixed = false;
    QString title;
    // Captures by reference, which works because the info window runs and closes inside the click
    // below; the values are complete when emit returns.
    testkit::OnNextModal<FaxDocumentsInfo>([&](FaxDocumentsInfo *info) {
        overlay = info->lblOverlay->text();
        geometry = info->lblOverlay->geometry();
        // Equal minimum and maximum sizes mean that the user cannot resize the window. The overlay
        // needs this, as it sits at fixed coordinates.
        fixed = info->minimumSize() == info->maximumSize() && info->height() >= 816;
        title = info->windowTitle();
        info->close();
    });
    emit dialog->label_5->clicked();
    QCOMPARE(overlay, QStringLiteral("Vantory Fax"));
    QCOMPARE(geometry, QRect(245, 613, 160, 14));
    QVERIFY(fixed);
    QCOMPARE(title, QStringLiteral("Fax documents info - Vantory"));
    // Closing the info window leaves the send window open.
    QVERIFY(dialog->isVisible());
}

void TestSendFaxDialog::contactFillsTheRecipient()
{
    Contact dana;
    dana.name = QStringLiteral("Dana Field");
    // The labels mix their case on purpose: "Work Fax" and "home fax" both count as fax numbers,
    // "work" does not.
    dana.AddNumber(QStringLiteral("work"), QStringLiteral("5551000"));
    dana.AddNumber(QStringLiteral("Work Fax"), QStringLiteral("5552000"));
    dana.AddNumber(QStringLiteral("home fax"), QStringLiteral("5553000"));
    dana.emails = QStringList{QStringLiteral("dana@example.com"), QStringLiteral("d2@example.com")};
    // Stored before the window is created, since the constructor looks the contact up by the name
    // it is given.
    testkit::AddContact(*m_fx->contacts, dana);
    m_dialog = new SendFaxDialog(QString(), QString(), QStringLiteral("Dana Field"), nullptr);
    QTRY_VERIFY(m_dialog->isVisible());
    QStringList phones;
    for (int i = 0; i < m_dialog->cboPhones->count(); ++i)
        phones.append(m_dialog->cboPhones->itemText(i));
    QStringList faxNumbers;
    for (int i = 0; i < m_dialog->cboNumbers->count(); ++i)
        faxNumbers.append(m_dialog->cboNumbers->itemText(i));
    // Every number as a phone, only those under a fax label as fax numbers.
    QCOMPARE(QSet<QString>(phones.begin(), phones.end()), (QSet<QString>{"5551000", "5552000", "5553000"}));
    // Compared as sets, so the order of the numbers in the lists is left open; the next check
    // needs only the first one to be selected.
    QCOMPARE(QSet<QString>(faxNumbers.begin(), faxNumbers.end()), (QSet<QString>{"5552000", "5553000"}));
    QCOMPARE(m_dialog->cboNumbers->currentText(), faxNumbers.first());
    // Of several addresses the first is taken.
    QCOMPARE(m_dialog->txtToEmail->text(), QStringLiteral("dana@example.com"));
    QCOMPARE(m_dialog->sbContacts->GetText(), QStringLiteral("Dana Field"));

    // A name of no contact empties the recipient's numbers and e-mail.
    m_dialog->OnChangeContact(QStringLiteral("Nobody"));
    // Both counts are zero or more, so a sum of 0 means that both lists are empty.
    QCOMPARE(m_dialog->cboPhones->count() + m_dialog->cboNumbers->count(), 0);
    QVERIFY(m_dialog->txtToEmail->text().isEmpty());
}

// The two functions that follow are already declared in the class, so they may be defined after
// the main function.
TAVELO_TEST_MAIN(TestSendFaxDialog)
void TestSendFaxDialog::windowClosedDuringItsLoops_data()
{
    // Names the modal loop in which the window is closed and so picks the branch of the test.
    QTest::addColumn<QString>("loop");
    QTest::newRow("file dialog") << "file";
    QTest::newRow("message box of the form check") << "box";
    QTest::newRow("the report, with Retry pressed") << "report";
}

void TestSendFaxDialog::windowClosedDuringItsLoops()
{
    // The window is closed (it deletes itself) while one of its modal loops
    // runs: it goes once the loop has returned, and does nothing more.
    QFETCH(QString, loop);
    // Valid only until the window closes; from then on the test asks m_dialog, which turns null.
    SendFaxDialog *dialog = Open(QString());
    QVERIFY(dialog);
    bool closed = false;
    // Shared by the three handlers. The flag proves that a handler really ran, as a loop that
    // never opened would otherwise pass unnoticed.
    auto closeWindow = [&] {
        m_dialog->close();
        closed = true;
        // Tries to deliver the pending deletion at once, inside the modal loop, which is the
        // moment when a window deleted too early would leave its own running code without an
        // object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    if (loop == QLatin1String("file")) {
        testkit::OnNextModal<QFileDialog>([&](QFileDialog *files) {
            closeWindow();
            files->reject();
        });
        // Returns once the file dialog has been rejected, so the flag needs no waiting in this
        // branch.
        dialog->OnBrowsePDF();
    } else if (loop == QLatin1String("box")) {
        testkit::OnNextModal<QMessageBox>([&](QMessageBox *box) {
            closeWindow();
            box->accept();
        });
        dialog->OnSendFax(); // no document: the form check's box
    } else {
        dialog->txtPDF->setText(makePdf(m_folder + QStringLiteral("/one.pdf"), 1));
        dialog->sbContacts->SetText(QStringLiteral("Bob"));
        dialog->cboNumbers->setEditText(QStringLiteral("5550100"));
        // The fax has to fail, since only the report of a failed fax offers the Retry button
        // pressed below.
        QVERIFY(m_sim.Control({{"cmd", "fax_next"}, {"fail_at_page", 1}, {"state_text", "busy"}})
                    .value("ok")
                    .toBool());
        testkit::OnNextModal<FaxReportDialog>([&](FaxReportDialog *report) {
            closeWindow();
            // Retry is pressed on the report of a window already closed; it must not start another
            // sending.
            report->btnRetry->click();
        });
        dialog->OnSendFax();
        // Unlike the other two branches, the sending runs on after OnSendFax() returns, so the
        // report has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
    }
    QVERIFY(closed);
    QTRY_VERIFY(m_dialog.isNull());
    // A closed window sends nothing again.
    QTest::qWait(300);
    // The report branch has sent its one fax before the window closed and the other two none; a
    // second command would be the retry.
    QVERIFY(voicefax::Requests(m_sim, QStringLiteral("cmd_send_fax")).size() <= 1);
}

#include "tst_sendfaxdialog.moc"

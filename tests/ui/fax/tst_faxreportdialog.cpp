/*
 * Checks the report first as plain text filling, through the static FillTemplate, and then as
 * whole dialogs built from names, page counts, a success flag and a status. The PDF and print
 * buttons stay disabled until the page has loaded, so the tests that save wait for the button
 * before they call SavePdfTo. Saving ends with a message box and the pdfSaved signal, whose second
 * argument tells success; the box has to be answered by a handler set up beforehand.
 */
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/fax/faxreportdialog.h"

// Qt
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineView>

namespace {

/// The text of a PDF file as pdftotext reads it (empty when it cannot).
QString pdfText(const QString &path)
{
    QProcess process;
    // The final "-" sends the text to standard output, and "-layout" keeps the page's arrangement,
    // so a label and its value stay on one line.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Covers a missing program too: waitForFinished then returns false, and the empty text makes
    // the caller's checks fail.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QString();
    // Ligatures of the PDF's font ("ffi") come back as the plain letters.
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

/// The fax report: status texts, the filled page (its values shown as text,
/// never as markup), Retry, and the PDF written by the page and reported
/// only once the file is there.
class TestFaxReportDialog final : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreFilledInAsText_data();
    void valuesAreFilledInAsText();
    void failedSendingOffersRetry();
    void reportIsSavedAsPdf();
    void failedPdfWriteIsReported();
};

void TestFaxReportDialog::valuesAreFilledInAsText_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every placeholder")
        << "{{from_name}}|{{to_name}}|{{when_datetime}}|{{pages_sent}} / {{pages_total}}|{{status}}" << "Ann"
        << "Ann|Bob|Tue Mar 10 09:41:00 2026|2 / 3|Sent";
    // Angle brackets, ampersand and quotes of the value are escaped, while the template's own <p>
    // stays markup.
    QTest::newRow("markup shows literally") << "<p>{{from_name}}</p>" << "<b>Ann</b> & \"Co\""
                                            << "<p>&lt;b&gt;Ann&lt;/b&gt; &amp; &quot;Co&quot;</p>";
    QTest::newRow("script cannot enter") << "{{from_name}}" << "<script>alert(1)</script>"
                                         << "&lt;script&gt;alert(1)&lt;/script&gt;";
    // Every occurrence of a placeholder is filled, and the next row shows that names must match in
    // case; others stay in the page.
    QTest::newRow("placeholder twice") << "{{from_name}}-{{from_name}}" << "A" << "A-A";
    QTest::newRow("other case left") << "{{From_Name}}" << "A" << "{{From_Name}}";
}

void TestFaxReportDialog::valuesAreFilledInAsText()
{
    QFETCH(QString, page);
    QFETCH(QString, from);
    QFETCH(QString, expected);
    // Only the page and the sender vary by row. The other values are fixed, with "2" for
    // pages_sent and "3" for pages_total, so a swap of the two would show.
    QCOMPARE(FaxReportDialog::FillTemplate(page, from, QStringLiteral("Bob"), QStringLiteral("Tue Mar 10 09:41:00 2026"),
                                           QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("Sent")),
             expected);
}

void TestFaxReportDialog::failedSendingOffersRetry()
{
    FaxReportDialog failed(QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("0"), QStringLiteral("0"), false,
                           nullptr, QStringLiteral("destination_not_recognized"));
    // The PBX's code is shown as its text; a free text as it comes.
    QCOMPARE(failed.lblMessage->text(), QStringLiteral("Destination not recognized"));
    // isHidden() and not isVisible(), because the dialog is never shown here and isVisible() would
    // be false for all its widgets.
    QVERIFY(!failed.btnRetry->isHidden());
    // The constructor has just returned and no events have run, so the page can't have finished
    // loading yet.
    QVERIFY(!failed.btnPDF->isEnabled() && !failed.btnPrint->isEnabled());
    QVERIFY(failed.html().contains(QLatin1String("0 / 0")));
    QVERIFY(failed.html().contains(QLatin1String("Destination not recognized")));
    QVERIFY(!failed.m_bRetry);
    failed.btnRetry->click();
    QVERIFY(failed.m_bRetry);

    FaxReportDialog sent(QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("3"), QStringLiteral("3"), true,
                         nullptr, QStringLiteral("Fax sent successfully"));
    QVERIFY(sent.btnRetry->isHidden());
    QCOMPARE(sent.lblMessage->text(), QStringLiteral("Fax sent successfully"));
}

void TestFaxReportDialog::reportIsSavedAsPdf()
{
    FaxReportDialog report(QStringLiteral("Ann <&> Co"), QStringLiteral("Bob Example"), QStringLiteral("0"),
                           QStringLiteral("0"), false, nullptr, QStringLiteral("insufficient_account_balance"));
    // The page loads asynchronously, so the wait keeps the event loop running, for up to 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(report.btnPDF->isEnabled(), 30000);
    QVERIFY(report.btnPrint->isEnabled());
    QVERIFY(report.lblStatus->isHidden());
    // A second load of the view changes nothing.
    report.reportLoaded(false);
    QVERIFY(report.btnPDF->isEnabled());
    QVERIFY(report.lblStatus->isHidden());

    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("report")) + QStringLiteral("/FaxReport.pdf");
    bool fileThereAtTheBox = false;
    QString boxText;
    // Set up before saving starts. The file is looked at from inside the box's handler, because a
    // look after the wait would not tell whether it was there when success was announced. accept()
    // then ends the modal box so that saving can go on.
    testkit::OnNextModal<QMessageBox>([&](QMessageBox *box) {
        boxText = box->text();
        // size() is 0 for a missing file as well as for an empty one, so both count as not
        // written.
        fileThereAtTheBox = QFile(path).size() > 0;
        box->accept();
    });
    QSignalSpy saved(&report, &FaxReportDialog::pdfSaved);
    report.SavePdfTo(path);
    QVERIFY(saved.wait(30000));
    QCOMPARE(saved.first().at(1).toBool(), true);
    QCOMPARE(boxText, QStringLiteral("PDF file have been saved successfully."));
    QVERIFY(fileThereAtTheBox);

    const QString text = pdfText(path);
    QVERIFY2(text.contains(QLatin1String("Fax Report")), qPrintable(text));
    // The name reads back with its plain characters: escaped for the page, then shown as text in
    // the PDF.
    QVERIFY2(text.contains(QLatin1String("Ann <&> Co")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("Bob Example")));
    // The gaps between label and numbers depend on the layout, so blanks are removed first: "Pages
    // Sent:   0 / 0" becomes "PagesSent:0/0".
    QVERIFY2(QString(text).remove(QLatin1Char(' ')).contains(QLatin1String("PagesSent:0/0")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("Insufficient account balance")));
}

void TestFaxReportDialog::failedPdfWriteIsReported()
{
    FaxReportDialog report(QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("1"), QStringLiteral("1"), true,
                           nullptr, QStringLiteral("Fax sent successfully"));
    QTRY_VERIFY_WITH_TIMEOUT(report.btnPDF->isEnabled(), 30000);
    // The folder "missing" is not created, so the file can't be written at this path.
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("report")) + QStringLiteral("/missing/r.pdf");
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QSignalSpy saved(&report, &FaxReportDialog::pdfSaved);
    report.SavePdfTo(path);
    // The signal comes after a failure too, with false as its second argument; without it this
    // wait would run out.
    QVERIFY(saved.wait(30000));
    QCOMPARE(saved.first().at(1).toBool(), false);
    // Exactly one box, naming the full path, and no message of success beside it.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Failed to save PDF file %1.").arg(path)});
    QVERIFY(!QFile::exists(path));
}

TAVELO_TEST_MAIN(TestFaxReportDialog)
#include "tst_faxreportdialog.moc"

#include "ui/fax/faxreportdialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "ui/common/webview.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

FaxReportDialog::FaxReportDialog(QString fromName, QString toName, QString pagesSent, QString pagesTotal,
                                 bool success, QWidget *parent, QString status)
    : QDialog(parent)
    , m_view(std::make_unique<WebView>(nullptr, WebView::Kind::Plain))
{
    setWindowTitle(tr("Fax report"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"
                                 " QPushButton { border: 1px solid #C8C8C8; border-radius: 12px; padding: 4px 14px; }"
                                 " QPushButton#btnClose { background: #1588C9; color: white; border-color: #1588C9; }"));
    auto *layout = new QVBoxLayout(this);
    lblMessage = new QLabel(tr("Failed to send fax."), this);
    lblMessage->setWordWrap(true);
    lblStatus = new QLabel(tr("Generating report, please wait..."), this);
    layout->addWidget(lblMessage);
    layout->addWidget(lblStatus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnRetry = new QPushButton(tr("Retry"), this);
    btnPrint = new QPushButton(tr("Print"), this);
    btnPDF = new QPushButton(tr("Save PDF"), this);
    btnClose = new QPushButton(tr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    for (QPushButton *button : {btnRetry, btnPrint, btnPDF, btnClose})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    const QString shownStatus = TranslateStatus(status);
    lblMessage->setText(shownStatus);
    btnRetry->setVisible(!success);

    connect(btnRetry, &QPushButton::clicked, this, &FaxReportDialog::onRetry);
    connect(btnPrint, &QPushButton::clicked, this, &FaxReportDialog::print);
    connect(btnPDF, &QPushButton::clicked, this, &FaxReportDialog::saveToPDF);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_view.get(), &WebView::loadFinished, this, &FaxReportDialog::reportLoaded);
    connect(m_view.get(), &WebView::pdfPrintingFinished, this, [this](const QString &path, bool ok) {
        if (ok)
            MsgBoxInformation(tr("PDF file have been saved successfully."), QMessageBox::Ok, title());
        else
            MsgBoxError(tr("Failed to save PDF file %1.").arg(path), QMessageBox::Ok, title());
        emit pdfSaved(path, ok);
    });
    btnPrint->setEnabled(false);
    btnPDF->setEnabled(false);

    QFile file(QStringLiteral(":/web/fax_report_template.html"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowError(tr("Failed to open file."));
    } else {
        QByteArray bytes = file.readAll();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        m_html = FillTemplate(QString::fromLatin1(bytes), fromName, toName, QDateTime::currentDateTime().toString(),
                              pagesSent, pagesTotal, shownStatus);
        // The report loads in a view that is not shown: its engine is made now.
        m_view->setHtml(m_html, QUrl());
        m_view->CreateEngine();
    }
    adjustSize();
}

FaxReportDialog::~FaxReportDialog() = default;

QString FaxReportDialog::TranslateStatus(const QString &status)
{
    // The fax service reports its refusals with the PBX's call failure codes.
    return Call::getCallFailedErrorMessage(status);
}

QString FaxReportDialog::FillTemplate(const QString &templateText, const QString &fromName, const QString &toName,
                                      const QString &when, const QString &pagesSent, const QString &pagesTotal,
                                      const QString &status)
{
    QString html = templateText;
    const QList<QPair<QString, QString>> values{{QStringLiteral("{{from_name}}"), fromName},
                                                {QStringLiteral("{{to_name}}"), toName},
                                                {QStringLiteral("{{when_datetime}}"), when},
                                                {QStringLiteral("{{pages_sent}}"), pagesSent},
                                                {QStringLiteral("{{pages_total}}"), pagesTotal},
                                                {QStringLiteral("{{status}}"), status}};
    for (const auto &value : values)
        html.replace(value.first, value.second.toHtmlEscaped(), Qt::CaseSensitive);
    return html;
}

void FaxReportDialog::reportLoaded(bool ok)
{
    if (m_view->property("webview_loaded").toBool())
        return;
    m_view->setProperty("webview_loaded", true);
    m_view->showMinimized();
    btnPrint->setEnabled(ok);
    btnPDF->setEnabled(ok);
    if (ok) {
        lblStatus->hide();
        adjustSize();
    } else {
        ShowError(tr("Failed to generate Fax Report."));
    }
}

void FaxReportDialog::ShowError(const QString &text)
{
    lblStatus->setStyleSheet(QStringLiteral("color: red;"));
    lblStatus->setText(text);
    lblStatus->show();
}

void FaxReportDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print Fax Sent Report"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The page prints itself; a rendered widget of the view comes out blank.
    QEventLoop loop;
    m_view->print(&printer, [&loop](bool) { loop.quit(); });
    loop.exec();
}

void FaxReportDialog::saveToPDF()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save fax report to PDF"),
                                                      QDir::homePath() + QStringLiteral("/Downloads/FaxReport.pdf"),
                                                      tr("PDF files (*.pdf)"));
    if (path.isEmpty())
        return;
    SavePdfTo(path);
}

void FaxReportDialog::SavePdfTo(const QString &path)
{
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                             QPageLayout::Point);
    m_view->printToPdf(path, layout);
}

void FaxReportDialog::onRetry()
{
    m_bRetry = true;
    close();
}

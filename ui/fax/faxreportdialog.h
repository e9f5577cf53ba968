#pragma once

// Qt
#include <QDialog>
#include <QString>

// std
#include <memory>

class QLabel;
class QPushButton;
class WebView;

/// The report that ends a fax sending: the outcome, a one-page report page
/// (from ":/web/fax_report_template.html") to print or save as PDF, and Retry
/// after a failure.
class FaxReportDialog final : public QDialog
{
    Q_OBJECT

public:
    FaxReportDialog(QString fromName, QString toName, QString pagesSent, QString pagesTotal, bool success,
                    QWidget *parent, QString status);
    ~FaxReportDialog() override;

    /// The text shown for a PBX status code ("limit_exceeded" ...); other statuses unchanged.
    static QString TranslateStatus(const QString &status);
    /// The template with its placeholders replaced by the values, each HTML-escaped.
    static QString FillTemplate(const QString &templateText, const QString &fromName, const QString &toName,
                                const QString &when, const QString &pagesSent, const QString &pagesTotal,
                                const QString &status);

    /// Writes the report page as PDF (A4, portrait, no margins) and tells the
    /// outcome once the file is written.
    void SavePdfTo(const QString &path);
    /// The page shown in the report view (for tests).
    QString html() const { return m_html; }
    WebView *view() const { return m_view.get(); }

    /// Set by Retry; read by the send-fax window after the report closed.
    bool m_bRetry = false;

    QLabel *lblMessage = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnRetry = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnPDF = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void print();
    void saveToPDF();
    void onRetry();
    void reportLoaded(bool ok);
    void ShowError(const QString &text);

signals:
    /// A PDF write ended (after its message box). Nothing else listens: the box
    /// has told the user; the report window stays open.
    void pdfSaved(const QString &path, bool success);

private:
    std::unique_ptr<WebView> m_view;
    QString m_html;
};

#pragma once

// Qt
#include <QObject>

/// The usage report sent to the maker's counter service.
class ReportService final : public QObject
{
    Q_OBJECT

public:
    explicit ReportService(QObject *parent = nullptr);
    ~ReportService() override;

    /// True when the usage report is due.
    bool HasReportExpired() const;

public slots:
    /// Sends the usage report.
    void SendReport();
};

extern ReportService *g_pReportService;

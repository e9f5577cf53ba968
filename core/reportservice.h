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
};

extern ReportService *g_pReportService;

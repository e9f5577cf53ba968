/*
 * Publishes the newest ReportService through g_pReportService and answers that no usage report is
 * due.
 */
#include "core/reportservice.h"

ReportService *g_pReportService = nullptr;

ReportService::ReportService(QObject *parent)
    : QObject(parent)
{
    g_pReportService = this;
}

ReportService::~ReportService() = default;

bool ReportService::HasReportExpired() const
{
    return false;
}

void ReportService::SendReport()
{
}

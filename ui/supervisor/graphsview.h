#pragma once

// Qt
#include <QDateTime>
#include <QList>
#include <QTime>
#include <QTimer>

#include "ui/supervisor/chartpageview.h"

// std
#include <functional>

class TimeInterval;

/// The supervisor's call-statistics charts: the day in 15-minute buckets
/// from midnight, filled from the PBX statistics, drawn by the page
/// ":/web/supervisor/statistics.html" over at most 15 buckets.
class GraphsView final : public ChartPageView
{
    Q_OBJECT

public:
    explicit GraphsView(QWidget *parent = nullptr);
    ~GraphsView() override;

    /// The most buckets one chart shows.
    static constexpr int kShownBuckets = 15;

    /// Rebuilds today's buckets and starts the 30 s timer.
    void init();
    /// Stops the timer.
    void finish();
    /// Stores one figure ("answered", "unanswered", "awt", "maxwt") for the bucket at "HH-MM".
    void displayStatsOnGraph(const QString &type, const QString &time, int value);
    void UpdateCharts(bool totalsAndWaits, bool answeredAndUnanswered);
    void GenerateTimeIntervals();

    /// Connects the view to the call-centre core.
    void ConnectSignals();

    const QList<TimeInterval *> &buckets() const { return m_intervals; }
    QTimer *timer() { return &m_timer; }

    /// The clock; tests replace it.
    static std::function<QDateTime()> Now;

public slots:
    void UpdateChartsTitles();
    void OnTimer();

protected:
    void Redraw() override { UpdateCharts(true, true); }
    void RetranslateUi() override { RetranslateOptions(); }

private:
    void ClearIntervals();

    QList<TimeInterval *> m_intervals;
    int m_bucketMinutes = 15;
    QTimer m_timer;
};

extern GraphsView *g_pGraphsView;

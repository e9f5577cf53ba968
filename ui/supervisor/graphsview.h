#pragma once

// Qt
#include <QDateTime>
#include <QList>
#include <QTime>
#include <QTimer>
#include <QWidget>

// std
#include <functional>

class QLabel;
class QRadioButton;
class QTimeEdit;
class QWebEngineView;
class TimeInterval;

/// The supervisor's call-statistics charts: the day in 15-minute buckets
/// from midnight, filled from the PBX statistics, drawn by the page
/// ":/web/supervisor/statistics.html" over at most 15 buckets.
class GraphsView final : public QWidget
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
    QLabel *invalidTimeLabel() const { return lblInvalidTime; }
    QRadioButton *currentTimeOption() const { return radioButtonCurrentTime; }
    QRadioButton *specifiedTimeOption() const { return radioButtonSpecifiedTime; }
    QTimeEdit *timeField() const { return timeEdit; }
    QTimer *timer() { return &m_timer; }
    QWebEngineView *webView() const { return m_webView; }

    /// The clock; tests replace it.
    static std::function<QDateTime()> Now;

public slots:
    void UpdateChartsTitles();
    void OnTimer();
    void OnChangeDisplayOption(bool checked);
    void OnStartTimeChanged(const QTime &time);

signals:
    /// Every script sent to the page, in order.
    void scriptIssued(const QString &script);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Run(const QString &script);
    void RetranslateUi();
    void ClearIntervals();

    QRadioButton *radioButtonCurrentTime = nullptr;
    QRadioButton *radioButtonSpecifiedTime = nullptr;
    QTimeEdit *timeEdit = nullptr;
    QLabel *lblInvalidTime = nullptr;
    QWebEngineView *m_webView = nullptr;
    QList<TimeInterval *> m_intervals;
    int m_bucketMinutes = 15;
    QTimer m_timer;
};

extern GraphsView *g_pGraphsView;

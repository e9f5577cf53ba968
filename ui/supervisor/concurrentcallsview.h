#pragma once

// Qt
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include "ui/supervisor/chartpageview.h"

// std
#include <functional>

class CCTimeInterval;
class QComboBox;
class QGroupBox;
class QLabel;

/// The number of concurrent calls over a sliding window of 10 to 180
/// minutes, sampled every 10 seconds, drawn by
/// "qrc:/web/supervisor/concurrentcalls.html". Built without a tab and fed
/// by nothing yet: it reads and stores its options and loads its page.
class ConcurrentCallsView final : public ChartPageView
{
    Q_OBJECT

public:
    explicit ConcurrentCallsView(QWidget *parent = nullptr);
    ~ConcurrentCallsView() override;

    void StartTimer(bool start);
    /// Sets the current count and the last sample's count, and redraws.
    void InsertCall(int count);
    void PopulateComboBoxes(const QString &intervalSize, const QString &samplingRate);
    void UpdateCharts();

    /// Nothing feeds the view yet; kept for the window's start-up sequence.
    void ConnectSignals() {}

    int samplingRate() const { return m_samplingRate; }
    int intervalSize() const { return m_intervalSize; }
    int windowLength() const { return m_windowLength; }
    const QList<CCTimeInterval *> &samples() const { return m_samples; }
    QComboBox *intervalBox() const { return cboIntervalSize; }
    QComboBox *samplingBox() const { return cboSamplingRate; }
    QTimer *timer() { return &m_timer; }

    /// The clock; tests replace it.
    static std::function<QDateTime()> Now;

public slots:
    void OnIntervalSizeChanged(const QString &text);
    void OnSamplingRateChanged(const QString &text);
    void GenerateTimeIntervals();
    void OnTimer();
    void UpdateChartTitles();

protected:
    void Redraw() override { UpdateCharts(); }
    void RetranslateUi() override;

private:
    void StoreOptions();
    static QStringList RatesFor(int intervalMinutes);

    QGroupBox *groupBox = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *cboIntervalSize = nullptr;
    QLabel *label = nullptr;
    QComboBox *cboSamplingRate = nullptr;
    QList<CCTimeInterval *> m_samples;
    QTimer m_timer;
    int m_currentCount = 0;
    int m_samplingRate = 10;
    int m_intervalSize = 10;
    int m_windowLength = 60;
};

extern ConcurrentCallsView *g_pConcurrentCallsView;

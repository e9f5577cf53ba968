#pragma once

// Qt
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QWidget>

// std
#include <functional>

class CCTimeInterval;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QWebEngineView;

/// The number of concurrent calls over a sliding window of 10 to 180
/// minutes, sampled every 10 seconds, drawn by
/// "qrc:/web/supervisor/concurrentcalls.html". Built without a tab and fed
/// by nothing yet: it reads and stores its options and loads its page.
class ConcurrentCallsView final : public QWidget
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
    QLabel *invalidTimeLabel() const { return lblInvalidTime; }
    QRadioButton *specifiedTimeOption() const { return radioButtonSpecifiedTime; }
    QTimeEdit *timeField() const { return timeEdit; }
    QTimer *timer() { return &m_timer; }

    /// The clock; tests replace it.
    static std::function<QDateTime()> Now;

public slots:
    void OnIntervalSizeChanged(const QString &text);
    void OnSamplingRateChanged(const QString &text);
    void OnChangeDisplayOption(bool checked);
    void OnStartTimeChanged(const QTime &time);
    void GenerateTimeIntervals();
    void OnTimer();
    void UpdateChartTitles();

signals:
    /// Every script sent to the page, in order.
    void scriptIssued(const QString &script);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Run(const QString &script);
    void RetranslateUi();
    void StoreOptions();
    static QStringList RatesFor(int intervalMinutes);

    QGroupBox *groupBox = nullptr;
    QRadioButton *radioButtonCurrentTime = nullptr;
    QRadioButton *radioButtonSpecifiedTime = nullptr;
    QTimeEdit *timeEdit = nullptr;
    QLabel *lblInvalidTime = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *cboIntervalSize = nullptr;
    QLabel *label = nullptr;
    QComboBox *cboSamplingRate = nullptr;
    QWebEngineView *m_webView = nullptr;
    QList<CCTimeInterval *> m_samples;
    QTimer m_timer;
    int m_currentCount = 0;
    int m_samplingRate = 10;
    int m_intervalSize = 10;
    int m_windowLength = 60;
};

extern ConcurrentCallsView *g_pConcurrentCallsView;

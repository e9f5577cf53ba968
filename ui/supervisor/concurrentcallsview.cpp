/*
 * Charts the day's number of concurrent calls from samples ten seconds apart, beginning at
 * midnight. StartTimer fills m_samples with zero counts up to the present and starts the timer;
 * OnTimer then appends samples carrying m_currentCount, while InsertCall changes that count and
 * the newest sample. These changes end in UpdateCharts, which picks a range, thins it by the
 * sampling rate and sends it to the web page as a script. The view owns the samples and deletes
 * them itself. Generating, adding and drawing do nothing outside the supervisor edition.
 */
#include "ui/supervisor/concurrentcallsview.h"

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "ui/supervisor/cctimeinterval.h"
#include "ui/common/webview.h"
#include "ui/supervisor/pagescript.h"

// Qt
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

ConcurrentCallsView *g_pConcurrentCallsView = nullptr;

std::function<QDateTime()> ConcurrentCallsView::Now = []() { return QDateTime::currentDateTime(); };

namespace {

// Entries have to stay a number, a space and "min": Leading reads the number back, and
// PopulateComboBoxes searches for the text rebuilt from the stored number.
const QStringList kIntervalSizes{QStringLiteral("10 min"), QStringLiteral("15 min"), QStringLiteral("20 min"),
                                 QStringLiteral("30 min"), QStringLiteral("60 min"), QStringLiteral("120 min"),
                                 QStringLiteral("180 min")};

/// The number before the unit ("60 min" -> 60); 0 when there is none.
int Leading(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0).toInt();
}

} // namespace

ConcurrentCallsView::ConcurrentCallsView(QWidget *parent)
    : ChartPageView(QStringLiteral("concurrent_calls_display"), QStringLiteral("concurrent_calls_display_time"), parent)
{
    g_pConcurrentCallsView = this;
    setObjectName(QStringLiteral("ConcurrentCallsView"));
    auto *layout = new QVBoxLayout(this);
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *grid = new QGridLayout(groupBox);
    lblInvalidTime->setStyleSheet(QStringLiteral("color: Red"));
    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    cboIntervalSize = new QComboBox(groupBox);
    cboIntervalSize->setObjectName(QStringLiteral("cboIntervalSize"));
    label = new QLabel(groupBox);
    label->setObjectName(QStringLiteral("label"));
    cboSamplingRate = new QComboBox(groupBox);
    cboSamplingRate->setObjectName(QStringLiteral("cboSamplingRate"));
    grid->addWidget(radioButtonCurrentTime, 0, 0, 1, 3);
    grid->addWidget(radioButtonSpecifiedTime, 1, 0);
    grid->addWidget(timeEdit, 1, 1);
    grid->addWidget(lblInvalidTime, 1, 2);
    grid->addWidget(label_2, 2, 0);
    grid->addWidget(cboIntervalSize, 2, 1);
    grid->addWidget(label, 3, 0);
    grid->addWidget(cboSamplingRate, 3, 1);
    layout->addWidget(groupBox);
    layout->addWidget(m_webView);
    RetranslateUi();
    LoadDisplayOptions();

    QString interval = GetSettingsValue(QStringLiteral("interval_size"), QStringLiteral("10")).toString();
    QString rate = GetSettingsValue(QStringLiteral("sampling_rate"), QStringLiteral("10")).toString();
    // If either value is empty both go back to 10, so that interval and rate still fit together.
    if (interval.isEmpty() || rate.isEmpty()) {
        interval = QStringLiteral("10");
        rate = QStringLiteral("10");
    }
    // The rate stays positive: the chart uses every (rate / 10)-th sample.
    m_samplingRate = qMax(10, rate.toInt());
    m_intervalSize = qMax(10, interval.toInt());
    // Six samples make a minute, so 60 minutes give a window of 360 samples.
    m_windowLength = m_intervalSize * 6;
    // Runs before the boxes are connected, because filling them changes their index and would
    // store half-set options.
    PopulateComboBoxes(interval, rate);

    connect(cboIntervalSize, QOverload<const QString &>::of(&QComboBox::currentIndexChanged), this,
            &ConcurrentCallsView::OnIntervalSizeChanged);
    connect(cboSamplingRate, QOverload<const QString &>::of(&QComboBox::currentIndexChanged), this,
            &ConcurrentCallsView::OnSamplingRateChanged);
    connect(&m_timer, &QTimer::timeout, this, &ConcurrentCallsView::OnTimer);
    m_webView->load(QUrl(QStringLiteral("qrc:/web/supervisor/concurrentcalls.html")));
}

ConcurrentCallsView::~ConcurrentCallsView()
{
    qDeleteAll(m_samples);
    if (g_pConcurrentCallsView == this)
        g_pConcurrentCallsView = nullptr;
}

void ConcurrentCallsView::RetranslateUi()
{
    groupBox->setTitle(tr("Display options"));
    RetranslateOptions();
    label_2->setText(tr("Interval size:"));
    label->setText(tr("Sampling rate:"));
}

QStringList ConcurrentCallsView::RatesFor(int intervalMinutes)
{
    // Longer intervals offer coarser rates, which holds a full window of the offered sizes to 360
    // points: 60 min at 10 sec, 120 min at 20 sec and 180 min at 30 sec each give 360.
    if (intervalMinutes < 120)
        return {QStringLiteral("10 sec"), QStringLiteral("20 sec"), QStringLiteral("30 sec")};
    if (intervalMinutes < 180)
        return {QStringLiteral("20 sec"), QStringLiteral("30 sec"), QStringLiteral("60 sec")};
    if (intervalMinutes < 240)
        return {QStringLiteral("30 sec"), QStringLiteral("60 sec"), QStringLiteral("120 sec")};
    return {};
}

void ConcurrentCallsView::PopulateComboBoxes(const QString &intervalSize, const QString &samplingRate)
{
    cboIntervalSize->addItems(kIntervalSizes);
    cboSamplingRate->addItems(RatesFor(intervalSize.toInt()));
    const int interval = cboIntervalSize->findText(intervalSize + QStringLiteral(" min"));
    if (interval >= 0)
        cboIntervalSize->setCurrentIndex(interval);
    const int rate = cboSamplingRate->findText(samplingRate + QStringLiteral(" sec"));
    if (rate >= 0)
        cboSamplingRate->setCurrentIndex(rate);
}

void ConcurrentCallsView::StoreOptions()
{
    SetSettingsValue(QStringLiteral("interval_size"), QString::number(Leading(cboIntervalSize->currentText())));
    SetSettingsValue(QStringLiteral("sampling_rate"), QString::number(Leading(cboSamplingRate->currentText())));
}

void ConcurrentCallsView::OnIntervalSizeChanged(const QString &text)
{
    const int minutes = Leading(text);
    if (minutes <= 0)
        return;
    {
        // Emptying the list reports an empty rate; it is refilled at once.
        const QSignalBlocker blocker(cboSamplingRate);
        cboSamplingRate->clear();
        cboSamplingRate->addItems(RatesFor(minutes));
        // A new interval puts the rate back to the first of its list: choosing "120 min" sets 20
        // sec, whatever was selected before.
        cboSamplingRate->setCurrentIndex(0);
    }
    const int rate = Leading(cboSamplingRate->currentText());
    if (rate > 0)
        m_samplingRate = rate;
    // Reads both boxes, so it has to follow the refill of the rate list.
    StoreOptions();
    m_windowLength = minutes * 6;
    m_intervalSize = minutes;
    UpdateCharts();
}

void ConcurrentCallsView::OnSamplingRateChanged(const QString &text)
{
    const int rate = Leading(text);
    if (rate <= 0)
        return;
    StoreOptions();
    m_samplingRate = rate;
    UpdateCharts();
}

void ConcurrentCallsView::StartTimer(bool start)
{
    if (!start) {
        m_timer.stop();
        return;
    }
    // A second start must not reach GenerateTimeIntervals, which would discard the counts gathered
    // so far.
    if (m_timer.isActive())
        return;
    GenerateTimeIntervals();
    m_timer.start(5000);
}

void ConcurrentCallsView::InsertCall(int count)
{
    if (!IsSupervisorEdition())
        return;
    // The argument is the present total, not a change. It is kept for samples still to come and
    // also written into the newest one.
    m_currentCount = count;
    if (!m_samples.isEmpty())
        m_samples.last()->count = count;
    UpdateCharts();
}

void ConcurrentCallsView::GenerateTimeIntervals()
{
    if (!IsSupervisorEdition())
        return;
    qDeleteAll(m_samples);
    m_samples.clear();
    m_currentCount = 0;
    const QDateTime now = Now();
    // The limit is exclusive and 10 seconds ahead, so the newest sample can lie slightly in the
    // future: at 09:00:04 the list ends with 09:00:10, at 09:00:00 with 09:00:00 itself.
    const QDateTime limit = now.addSecs(10);
    for (QDateTime t(now.date(), QTime(0, 0)); t < limit; t = t.addSecs(10))
        m_samples.append(new CCTimeInterval(t, m_currentCount));
    UpdateCharts();
}

void ConcurrentCallsView::OnTimer()
{
    if (!IsSupervisorEdition())
        return;
    const QDateTime now = Now();
    const QTime time = now.time();
    // Nothing is added when the newest sample falls in the same 5-second block. With 09:00:10 as
    // the last one, a tick at 09:00:14 compares 10 / 5 = 2 with 14 / 5 = 2 and returns.
    if (!m_samples.isEmpty() && m_samples.last()->time.date() == now.date()
        && m_samples.last()->time.time().hour() == time.hour()
        && m_samples.last()->time.time().minute() == time.minute()
        && m_samples.last()->time.time().second() / 5 == time.second() / 5)
        return;
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) {
        GenerateTimeIntervals();
        return;
    }
    // Ticks come about every 5 seconds but samples lie 10 apart: second 24 rounds down to 20 and
    // is kept, 29 rounds down to 25 and is skipped.
    const QTime rounded(time.hour(), time.minute(), time.second() - time.second() % 5);
    if (rounded.second() % 10 != 0)
        return;
    m_samples.append(new CCTimeInterval(QDateTime(now.date(), rounded), m_currentCount));
    UpdateCharts();
}

void ConcurrentCallsView::UpdateChartTitles()
{
    // The title is part of the chart script, so renewing it takes a full redraw.
    UpdateCharts();
}

void ConcurrentCallsView::UpdateCharts()
{
    if (!IsSupervisorEdition())
        return;
    int first = 0;
    int count = 0;
    ChooseRange(
        m_samples.size(), m_windowLength, [this](int i) { return m_samples.at(i)->time.time(); }, m_samplingRate,
        &first, &count);
    const int step = qMax(1, m_samplingRate / 10);
    // Only whole minutes divisible by this step get a label: 1 for intervals up to 30 minutes, 2
    // for 60, 4 for 120 and 6 for 180.
    const int labelStep = m_intervalSize < 30 ? 1 : m_intervalSize / 30;
    QString data;
    int used = 0;
    int maxCount = 0;
    for (int i = first; i < first + count; ++i) {
        // The index counts from the start of the list, not from first, so the same samples are
        // kept while the window moves. With a rate of 30, 09:00 chosen and no gaps, the range
        // begins at 08:59:40, index 3238; step 3 skips it and 3239, and the first point is 3240,
        // which is 09:00:00.
        if (i % step != 0)
            continue;
        const CCTimeInterval *sample = m_samples.at(i);
        const QTime t = sample->time.time();
        const QString label = (t.second() == 0 && t.minute() % labelStep == 0) ? sample->GetTime() : QString();
        data += QStringLiteral("['%1', %2],").arg(label).arg(sample->count);
        maxCount = qMax(maxCount, sample->count);
        ++used;
    }
    if (data.endsWith(QLatin1Char(',')))
        data.chop(1);
    // A lone point is followed by a second one with count 0, placed one sampling period after the
    // newest sample. It brings its own comma, since the trailing one was chopped above.
    if (used == 1)
        data += QStringLiteral(",['%1', %2]")
                    .arg(m_samples.last()->time.addSecs(m_samplingRate).toString(QStringLiteral("hh:mm:ss")))
                    .arg(0);
    // Without samples this yields an empty array and 5 as the second argument. The title is filled
    // in last, so a percent sign in it is not taken for a placeholder.
    Run(QStringLiteral("UpdateConcurrentCallsChart(new Array(%1), %2, `%3`);")
            .arg(data)
            .arg(maxCount + 5)
            .arg(pagescript::Literal(tr("Concurrent Calls"))));
}

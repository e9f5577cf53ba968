#include "ui/supervisor/graphsview.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "ui/common/webview.h"
#include "ui/supervisor/pagescript.h"
#include "ui/supervisor/timeinterval.h"

// Qt
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

GraphsView *g_pGraphsView = nullptr;

std::function<QDateTime()> GraphsView::Now = []() { return QDateTime::currentDateTime(); };

namespace {

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

const char kRadioStyle[] = "QRadioButton{font-size:13px;}"
                           "QRadioButton::indicator:unchecked{image:url(:/images2/unchecked.png);}"
                           "QRadioButton::indicator:checked{image:url(:/images2/checked.png);}";

} // namespace

GraphsView::GraphsView(QWidget *parent)
    : ChartPageView(QStringLiteral("graphs_display"), QStringLiteral("graphs_display_time"), parent)
{
    g_pGraphsView = this;
    setObjectName(QStringLiteral("GraphsView"));
    setStyleSheet(QStringLiteral(".QWidget{background-color:#F2F2F2;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("widget"));
    bar->setFixedHeight(100);
    bar->setStyleSheet(QStringLiteral(".QWidget{background-color:#F2F2F2;border-bottom:1px solid #eee;}"));
    auto *barLayout = new QHBoxLayout(bar);
    auto *options = new QVBoxLayout;
    for (QRadioButton *b : {radioButtonCurrentTime, radioButtonSpecifiedTime}) {
        b->setStyleSheet(QLatin1String(kRadioStyle));
        options->addWidget(b);
    }
    barLayout->addLayout(options);
    timeEdit->setStyleSheet(QStringLiteral("background-color:white;"));
    barLayout->addWidget(timeEdit);
    barLayout->addWidget(lblInvalidTime);
    barLayout->addStretch();
    layout->addWidget(bar);
    layout->addWidget(m_webView);
    RetranslateUi();
    LoadDisplayOptions();
    connect(&m_timer, &QTimer::timeout, this, &GraphsView::OnTimer);

    QFile page(QStringLiteral(":/web/supervisor/statistics.html"));
    if (page.open(QIODevice::ReadOnly))
        m_webView->setHtml(QString::fromUtf8(page.readAll()), QUrl(QStringLiteral("qrc:///web/supervisor/")));
}

GraphsView::~GraphsView()
{
    ClearIntervals();
    if (g_pGraphsView == this)
        g_pGraphsView = nullptr;
}

void GraphsView::ConnectSignals()
{
    if (!g_CallCenterManager)
        return;
    connect(g_CallCenterManager, &CallCenterManager::chartsReset, this, &GraphsView::init, Qt::UniqueConnection);
    connect(g_CallCenterManager, &CallCenterManager::chartPoint, this, &GraphsView::displayStatsOnGraph,
            Qt::UniqueConnection);
    connect(g_CallCenterManager, &CallCenterManager::chartTitlesChanged, this, &GraphsView::UpdateChartsTitles,
            Qt::UniqueConnection);
}

void GraphsView::ClearIntervals()
{
    qDeleteAll(m_intervals);
    m_intervals.clear();
}

void GraphsView::init()
{
    if (!IsSupervisorEdition())
        return;
    GenerateTimeIntervals();
    m_timer.start(30000);
}

void GraphsView::finish()
{
    m_timer.stop();
}

void GraphsView::GenerateTimeIntervals()
{
    if (!IsSupervisorEdition())
        return;
    ClearIntervals();
    const QDateTime now = Now();
    const QDateTime limit = now.addSecs(30);
    for (QDateTime t(now.date(), QTime(0, 0)); t < limit; t = t.addSecs(m_bucketMinutes * 60))
        m_intervals.append(new TimeInterval(t));
    UpdateCharts(true, true);
    UpdateChartsTitles();
}

void GraphsView::OnTimer()
{
    if (!IsSupervisorEdition())
        return;
    const QDateTime now = Now();
    const QTime time = now.time();
    if (time.minute() % m_bucketMinutes != 0)
        return;
    if (!m_intervals.isEmpty()) {
        const QDateTime &last = m_intervals.last()->start;
        if (last.time().hour() == time.hour() && last.time().minute() == time.minute())
            return;
    }
    m_intervals.append(new TimeInterval(QDateTime(now.date(), QTime(time.hour(), time.minute()))));
    UpdateCharts(true, true);
}

void GraphsView::displayStatsOnGraph(const QString &type, const QString &time, int value)
{
    if (!IsSupervisorEdition())
        return;
    // "HH-MM": anything else (no "-", no numbers) is dropped.
    const QStringList parts = time.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts.at(0).toInt(&hourOk);
    const int minute = parts.at(1).toInt(&minuteOk);
    const QTime at(hour, minute);
    if (!hourOk || !minuteOk || !at.isValid())
        return;
    const QDateTime start(Now().date(), at);
    TimeInterval *bucket = nullptr;
    for (TimeInterval *candidate : qAsConst(m_intervals)) {
        if (candidate->start == start) {
            bucket = candidate;
            break;
        }
    }
    if (!bucket)
        return;
    if (type == QLatin1String("answered"))
        bucket->answered = value;
    else if (type == QLatin1String("unanswered"))
        bucket->unanswered = value;
    else if (type == QLatin1String("awt"))
        bucket->averageWait = value;
    else if (type == QLatin1String("maxwt"))
        bucket->maximumWait = value;
    bucket->total = bucket->answered + bucket->unanswered;
    UpdateCharts(true, true);
}

void GraphsView::UpdateCharts(bool totalsAndWaits, bool answeredAndUnanswered)
{
    if (!IsSupervisorEdition())
        return;
    int first = 0;
    int count = 0;
    ChooseRange(
        m_intervals.size(), kShownBuckets, [this](int i) { return m_intervals.at(i)->start.time(); }, 900, &first,
        &count);

    QStringList totals;
    QStringList averages;
    QStringList maxima;
    QStringList labels;
    QStringList averageTips;
    QStringList maximumTips;
    QStringList answered;
    QStringList unanswered;
    int maxTotal = 0;
    double maxWait = 0;
    int maxAnswered = 0;
    int maxUnanswered = 0;
    for (int i = 0; i < count; ++i) {
        const TimeInterval *bucket = m_intervals.at(first + i);
        const int p = i + 1;
        const QString label = bucket->GetTime();
        totals.append(QStringLiteral("['%1', %2]").arg(label).arg(bucket->total));
        averages.append(QStringLiteral("[%1, %2]").arg(p).arg(Number(bucket->averageWait)));
        maxima.append(QStringLiteral("[%1, %2]").arg(p).arg(Number(bucket->maximumWait)));
        labels.append(QStringLiteral("[%1, '%2']").arg(p).arg(label));
        averageTips.append(tr("[%1, `Average Wait Time: %2s`").arg(p).arg(Number(bucket->averageWait))
                           + QStringLiteral(", 'awt']"));
        maximumTips.append(tr("[%1, `Max. Wait Time: %2s`").arg(p).arg(Number(bucket->maximumWait))
                           + QStringLiteral(", 'mwt']"));
        answered.append(QStringLiteral("['%1', %2]").arg(label).arg(bucket->answered));
        unanswered.append(QStringLiteral("['%1', %2]").arg(label).arg(bucket->total - bucket->answered));
        maxTotal = qMax(maxTotal, bucket->total);
        maxWait = qMax(maxWait, bucket->maximumWait);
        maxAnswered = qMax(maxAnswered, bucket->answered);
        maxUnanswered = qMax(maxUnanswered, bucket->total - bucket->answered);
    }
    QString total = totals.join(QLatin1Char(','));
    QString average = averages.join(QLatin1Char(','));
    QString maximum = maxima.join(QLatin1Char(','));
    QString label = labels.join(QLatin1Char(','));
    QString averageTip = averageTips.join(QLatin1Char(','));
    QString maximumTip = maximumTips.join(QLatin1Char(','));
    QString answeredData = answered.join(QLatin1Char(','));
    QString unansweredData = unanswered.join(QLatin1Char(','));
    if (count == 1) {
        // One bucket: a second, empty point, so that a line can be drawn.
        const QString next = m_intervals.at(first)->start.addSecs(15 * 60).toString(QStringLiteral("hh:mm"));
        const QString bar = QStringLiteral(",['%1', %2]").arg(next).arg(0);
        total += bar;
        answeredData += bar;
        unansweredData += bar;
        average += QStringLiteral(",[%1, %2]").arg(2).arg(0);
        maximum += QStringLiteral(",[%1, %2]").arg(2).arg(0);
        label += QStringLiteral(",[%1, '%2']").arg(2).arg(next);
        averageTip += tr(",[%1, `Average Wait Time: 0s`").arg(2) + QStringLiteral(", 'awt']");
        maximumTip += tr(",[%1, `Max. Wait Time: 0s`").arg(2) + QStringLiteral(", 'mwt']");
    }
    if (totalsAndWaits) {
        Run(QStringLiteral("UpdateTotalCallsChart(new Array(%1), %2);").arg(total).arg(maxTotal + 5));
        Run(QStringLiteral("UpdateAverageWaitTimeChart(new Array(%1), new Array(%2), new Array(%3), new Array(%4), "
                           "new Array(%5), %6, `%7`);")
                .arg(average, maximum, label, averageTip, maximumTip, Number(maxWait + 5),
                     pagescript::Literal(tr("Max Wait Time / Average Wait Time (seconds)"))));
    }
    if (answeredAndUnanswered) {
        Run(QStringLiteral("UpdateAnsweredCallsChart(new Array(%1), %2);").arg(answeredData).arg(maxAnswered + 5));
        Run(QStringLiteral("UpdateAbandonedCallsChart(new Array(%1), %2);").arg(unansweredData).arg(maxUnanswered + 5));
    }
}

void GraphsView::UpdateChartsTitles()
{
    if (!IsSupervisorEdition())
        return;
    Run(QStringLiteral("UpdateChartsTitles(`%1`, `%2`, `%3`, `%4`)")
            .arg(pagescript::Literal(tr("Total Calls")), pagescript::Literal(tr("Answered Calls")),
                 pagescript::Literal(tr("Unanswered Calls")),
                 pagescript::Literal(tr("Max Wait Time / Average Wait Time (seconds)"))));
    UpdateCharts(true, true);
}


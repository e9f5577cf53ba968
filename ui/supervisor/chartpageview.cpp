/*
 * Holds the display options, the web view and the range selection that chart pages share. A
 * derived page places the widgets created here in its own layout and calls LoadDisplayOptions
 * once. After that, a change of option is stored and leads to Redraw, for which ChooseRange picks
 * the entries and Run passes a script to the page.
 */
#include "ui/supervisor/chartpageview.h"

#include "core/base/settings.h"
#include "ui/common/webview.h"
#include "ui/supervisor/pagescript.h"

// Qt
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>

ChartPageView::ChartPageView(const QString &displayKey, const QString &timeKey, QWidget *parent)
    : QWidget(parent)
    , m_displayKey(displayKey)
    , m_timeKey(timeKey)
{
    radioButtonCurrentTime = new QRadioButton(this);
    radioButtonCurrentTime->setObjectName(QStringLiteral("radioButtonCurrentTime"));
    radioButtonSpecifiedTime = new QRadioButton(this);
    radioButtonSpecifiedTime->setObjectName(QStringLiteral("radioButtonSpecifiedTime"));
    timeEdit = new QTimeEdit(this);
    timeEdit->setObjectName(QStringLiteral("timeEdit"));
    lblInvalidTime = new QLabel(this);
    lblInvalidTime->setObjectName(QStringLiteral("lblInvalidTime"));
    m_webView = new WebView(this, WebView::Kind::Plain);
    m_webView->setObjectName(QStringLiteral("webView"));
}

ChartPageView::~ChartPageView() = default;

void ChartPageView::LoadDisplayOptions()
{
    const bool latest = GetSettingsValue(m_displayKey, 0).toInt() == 0;
    radioButtonCurrentTime->setChecked(latest);
    radioButtonSpecifiedTime->setChecked(!latest);
    timeEdit->setEnabled(!latest);
    timeEdit->setTime(GetSettingsValue(m_timeKey, QTime(9, 0)).toTime());
    // Connected only once the stored values are in place: setTime emits timeChanged, which would
    // otherwise write the setting back and redraw during set-up.
    connect(radioButtonCurrentTime, &QRadioButton::clicked, this, &ChartPageView::OnChangeDisplayOption);
    connect(radioButtonSpecifiedTime, &QRadioButton::clicked, this, &ChartPageView::OnChangeDisplayOption);
    connect(timeEdit, &QTimeEdit::timeChanged, this, &ChartPageView::OnStartTimeChanged);
}

void ChartPageView::OnChangeDisplayOption(bool checked)
{
    // Both buttons lead here and the argument does not tell which one was clicked, so the buttons
    // themselves are read.
    Q_UNUSED(checked)
    SetSettingsValue(m_displayKey, radioButtonCurrentTime->isChecked() ? 0 : 1);
    timeEdit->setEnabled(radioButtonSpecifiedTime->isChecked());
    Redraw();
}

void ChartPageView::OnStartTimeChanged(const QTime &time)
{
    Q_UNUSED(time)
    SetSettingsValue(m_timeKey, timeEdit->time());
    Redraw();
}

// Begins with the last entries as the default: n = 100 and window = 60 give first 40 and count 60.
void ChartPageView::ChooseRange(int n, int window, const std::function<QTime(int)> &timeOf, int slotSeconds,
                                int *first, int *count)
{
    *first = qMax(0, n - window);
    *count = n - *first;
    lblInvalidTime->hide();
    if (!radioButtonSpecifiedTime->isChecked())
        return;
    const QTime chosen = timeEdit->time();
    for (int i = 0; i < n; ++i) {
        // secsTo is negative for entries after the chosen time, so they qualify too. With
        // 10-second slots and 09:00:00 chosen, 08:59:50 gives 10 and fails, while 09:00:00 gives 0
        // and is taken.
        if (timeOf(i).secsTo(chosen) < slotSeconds) {
            *first = i;
            *count = qMin(window, n - i);
            return;
        }
    }
    // Also reached when n is 0; the default range stays in force.
    lblInvalidTime->show();
}

void ChartPageView::Run(const QString &script)
{
    emit scriptIssued(script);
    pagescript::Run(m_webView, script);
}

void ChartPageView::RetranslateOptions()
{
    // metaObject() is virtual, so the lookup context is the derived class's name; "GraphsView" in
    // the macros only marks the texts for extraction.
    const char *context = metaObject()->className();
    radioButtonCurrentTime->setText(
        QCoreApplication::translate(context, QT_TRANSLATE_NOOP("GraphsView", "Display graphs until the current time")));
    radioButtonSpecifiedTime->setText(
        QCoreApplication::translate(context, QT_TRANSLATE_NOOP("GraphsView", "Display graphs from the specified time:")));
    lblInvalidTime->setText(QCoreApplication::translate(context, QT_TRANSLATE_NOOP("GraphsView", "(invalid time)")));
}

void ChartPageView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

void ChartPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Run(QStringLiteral("resizeCharts(%1, %2);").arg(m_webView->width()).arg(m_webView->height()));
}

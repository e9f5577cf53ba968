/*
 * Drives the wallboard web page by building script calls from the queues' figures and the
 * supervisor settings. updateQueues rebuilds everything in a fixed order: visible boxes, queue
 * tables, field values, font size and labels; updateQueue and setFieldValue then refresh single
 * tables or boxes. Scripts pass through Issue, which runs them once the page has loaded; until
 * then the caller stores them in m_pending, and OnLoadFinished replays what is left. Texts are
 * escaped for the kind of quote that surrounds them.
 */
#include "ui/supervisor/wallboardview.h"

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/texthelpers.h"
#include "ui/common/webview.h"
#include "ui/supervisor/queuesview.h"

// Qt
#include <QEvent>
#include <QVBoxLayout>

WallboardView *g_pWallboardView = nullptr;

namespace {

QString Backquoted(const QString &text)
{
    return QLatin1Char('`') + WallboardView::EscapeForBackquotes(text) + QLatin1Char('`');
}

QString SingleQuoted(const QString &text)
{
    return QLatin1Char('\'') + JSEscapeString(text) + QLatin1Char('\'');
}

} // namespace

WallboardView::WallboardView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new WebView(this, WebView::Kind::Plain);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->setStyleSheet(QStringLiteral("background:transparent"));
    layout->addWidget(m_webView);
    g_pWallboardView = this;
    // Connected before load() starts, so the end of the load cannot be missed.
    connect(m_webView, &WebView::loadFinished, this, &WallboardView::OnLoadFinished);
    m_webView->load(QUrl(QStringLiteral("qrc:/web/supervisor/wallboard.html")));
    connect(&m_slideshowTimer, &QTimer::timeout, this, &WallboardView::OnSlideShowTimer);
}

WallboardView::~WallboardView()
{
    // A newer view may have taken over the global pointer; only the view it still names clears it.
    if (g_pWallboardView == this)
        g_pWallboardView = nullptr;
}

// In a back-quoted literal a back quote ends the text and a dollar sign with a brace starts a
// substitution, so both get a backslash: "cost $5" becomes "cost \$5". JSEscapeString runs first
// so that it does not process the backslashes added here.
QString WallboardView::EscapeForBackquotes(const QString &text)
{
    QString out = JSEscapeString(text);
    out.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    out.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return out;
}

// Only the first successful load counts. A failed one leaves the scripts waiting, and a later
// reload replays nothing.
void WallboardView::OnLoadFinished(bool ok)
{
    if (!ok || m_loaded)
        return;
    m_loaded = true;
    for (const QString &script : m_pending.Take())
        m_webView->runJavaScript(script);
}

// The signal is emitted even when the page cannot run the script yet; false tells the caller to
// store it.
bool WallboardView::Issue(const QString &script)
{
    emit scriptRun(script);
    if (!m_loaded)
        return false;
    m_webView->runJavaScript(script);
    return true;
}

void WallboardView::RunSetting(const QString &name, const QString &script)
{
    if (!Issue(script))
        m_pending.Setting(name, script);
}

void WallboardView::RunRowScript(const QString &queueName, const QString &kind, const QString &script)
{
    if (!Issue(script))
        m_pending.Row(queueName, kind, script);
}

void WallboardView::updateQueues()
{
    if (!IsSupervisorEdition() || !g_pSupervisorSettingsManager)
        return;
    // Both settings default to 1, so with nothing stored every field gets a box. The per-field
    // settings matter only once the show-all setting is 0.
    const bool showAll = GetSettingsValue(QStringLiteral("supervisor/ShowAllWallboardFields"), 1).toInt() != 0;
    QStringList boxes;
    for (const QString &key : g_pSupervisorSettingsManager->GetQueueFields()) {
        if (showAll ||
            GetSettingsValue(QStringLiteral("supervisor/queues/wallboard_field_visible_") + key, 1).toInt() == 1)
            boxes.append(Backquoted(key));
    }
    RunSetting(QStringLiteral("SetVisibleBoxes"),
               QStringLiteral("SetVisibleBoxes(new Array(%1));").arg(boxes.join(QLatin1Char(','))));

    QList<Queue *> shown;
    if (g_CallCenterManager) {
        for (Queue *queue : g_CallCenterManager->getQueuesSortedByName()) {
            if (g_pSupervisorSettingsManager->IsWallboardQueueVisible(queue->name))
                shown.append(queue);
        }
    }
    QStringList names;
    for (const Queue *queue : qAsConst(shown))
        names.append(SingleQuoted(queue->name));
    const QString create = QStringLiteral("CreateQueueTables(new Array(%1));").arg(names.join(QLatin1Char(',')));
    // Before the page has loaded the new tables make every earlier queue script moot.
    if (!Issue(create))
        m_pending.NewTable(create);
    // The values follow the tables because they address boxes inside them; the font size and
    // labels come last for the same reason.
    for (Queue *queue : qAsConst(shown))
        updateQueue(queue);
    resizeTimerTimeout();
    UpdateLabels();
}

void WallboardView::updateQueue(Queue *queue)
{
    if (!queue)
        return;
    // The empty text makes setFieldValue show the plain number.
    for (const QString &key : QueuesView::RefreshOrder())
        setFieldValue(queue->name, key, QueuesView::FieldValue(queue, key), QString());
}

void WallboardView::setFieldValue(const QString &queueName, const QString &key, int value, const QString &text)
{
    if (!IsSupervisorEdition())
        return;
    // The text only replaces what is displayed; the threshold below still compares the number. A
    // value of 90 with the text "1:30" shows "1:30" but is judged as 90.
    const QString shown = text.isEmpty() ? QString::number(value) : text;
    const ThresholdQueueFieldInfo *threshold =
        g_pSupervisorSettingsManager ? g_pSupervisorSettingsManager->FindThresholdQueueFieldInfo(key) : nullptr;
    QString header = QStringLiteral("#1588C9");
    QString contentText = QStringLiteral("#434343");
    // A matching threshold colours both the header and the figure; without one the default blue
    // and grey stay.
    if (threshold && threshold->Compare(value)) {
        header = threshold->GetThresholdHeaderColor();
        contentText = header;
    }
    // The kind includes the field key, so before the load each field keeps its own latest colour
    // and value instead of replacing another field's.
    RunRowScript(queueName, QStringLiteral("colour ") + key,
                 QStringLiteral("SetBoxColor(%1, %2, %3, %4, %5, %6);")
                     .arg(Backquoted(queueName), Backquoted(key), Backquoted(header),
                          Backquoted(QStringLiteral("#E6E6E6")), Backquoted(contentText),
                          Backquoted(QStringLiteral("#FFFFFF"))));
    // The box is addressed by queue name and key joined with an underscore: queue "Sales", key
    // "calls" and value 3 give SetFieldValue('Sales_calls', '3'). Passing all the texts to one
    // arg() call matters, as chained calls would also replace a "%2" found inside a queue name.
    RunRowScript(queueName, QStringLiteral("value ") + key,
                 QStringLiteral("SetFieldValue('%1_%2', '%3');")
                     .arg(JSEscapeString(queueName), JSEscapeString(key), JSEscapeString(shown)));
}

// Sends the titles of all queue fields, hidden ones included, in the order of GetQueueFields. It
// goes through all the manager's queues, not just those shown on the wallboard.
void WallboardView::UpdateLabels()
{
    if (!IsSupervisorEdition() || !g_pSupervisorSettingsManager || !g_CallCenterManager)
        return;
    QStringList titles;
    for (const QString &key : g_pSupervisorSettingsManager->GetQueueFields())
        titles.append(Backquoted(g_pSupervisorSettingsManager->GetQueueFieldName(key)));
    const QString list = titles.join(QLatin1Char(','));
    for (const Queue *queue : g_CallCenterManager->queues())
        RunRowScript(queue->name, QStringLiteral("labels"),
                     QStringLiteral("UpdateJSLabels(%1,%2)").arg(Backquoted(queue->name), list));
}

void WallboardView::StartSlideshowTimer(bool on)
{
    if (!IsSupervisorEdition())
        return;
    if (!on) {
        m_slideshowTimer.stop();
        return;
    }
    // A stored step of 0 or less would make a busy timer: one second at least.
    const int seconds = GetSettingsValue(QStringLiteral("supervisor/slideshow_timeout"), 10).toInt();
    // Starting a running timer restarts it with the new interval, so calling this again applies a
    // changed setting. A stored 10 gives 10000 ms, a stored 0 gives 1000 ms.
    m_slideshowTimer.start(qMax(1, seconds) * 1000);
}

// Ticks before the page has loaded share one pending entry, so they add up to a single slide, not
// a burst of them.
void WallboardView::OnSlideShowTimer()
{
    if (IsSupervisorEdition())
        RunRowScript(QString(), QStringLiteral("slide"), QStringLiteral("slideLeft()"));
}

void WallboardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Waits for the next turn of the event loop, when the layout has passed the new size on to the
    // web view. With this view as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, &WallboardView::resizeTimerTimeout);
}

void WallboardView::resizeTimerTimeout()
{
    // Does nothing until the server's state has loaded; updateQueues and later resizes ask again.
    if (IsSupervisorEdition() && g_pServer && g_pServer->IsAsteriskStateLoaded())
        RunRowScript(QString(), QStringLiteral("resize"), QStringLiteral("resizeFont();"));
}

void WallboardView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

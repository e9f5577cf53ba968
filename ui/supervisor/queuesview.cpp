#include "ui/supervisor/queuesview.h"

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "ui/supervisor/supervisorlistform.h"
#include "ui/supervisor/treeitem.h"
#include "ui/supervisor/wallboardview.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

QueuesView *g_pQueuesView = nullptr;

namespace {

/// The fixed column order of the statistics.
const QStringList &ColumnOrder()
{
    static const QStringList keys{
        "calls_offered", "calls_answered", "calls_unanswered", "calls_waiting",         "agents_idle",
        "agents_busy",   "agents_paused",  "awt",              "mwt",                   "percent_calls_answered",
        "percent_calls_unanswered",        "percent_service_level"};
    return keys;
}

} // namespace

QueuesView::QueuesView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QueuesView"));
    m_tree = supervisorlist::MakePageList(this, QStringLiteral("treeQueues"), 1);
    m_tree->setHeaderLabels({tr("Queue")});
    const supervisorlist::BottomPanel panel = supervisorlist::MakeBottomPanel(this, QStringLiteral("lblQueues"));
    m_lblQueues = panel.countLabel;
    m_lblQueues->setText(tr("Total number of queues:"));
    m_lblQueues->setStyleSheet(supervisorlist::CountLabelStyle());
    m_btnClose = supervisorlist::MakeCloseButton(panel.panel);
    panel.row->addWidget(m_btnClose);
    this->layout()->addWidget(panel.panel);
    supervisorlist::SetUpTree(m_tree, false);
    m_tree->sortByColumn(0, Qt::DescendingOrder);
    g_pQueuesView = this;
    QTimer::singleShot(0, this, &QueuesView::resizeList);
}

QueuesView::~QueuesView()
{
    if (g_pQueuesView == this)
        g_pQueuesView = nullptr;
}

void QueuesView::ConnectSignals()
{
    if (!g_CallCenterManager)
        return;
    connect(g_CallCenterManager, &CallCenterManager::supervisorQueuesChanged, this, &QueuesView::updateQueues,
            Qt::UniqueConnection);
    connect(g_CallCenterManager, &CallCenterManager::supervisorQueueChanged, this, &QueuesView::updateQueue,
            Qt::UniqueConnection);
}

const QStringList &QueuesView::RefreshOrder()
{
    static const QStringList keys{
        "calls_waiting",  "agents_idle", "agents_busy", "agents_paused",          "calls_offered",
        "calls_answered", "calls_unanswered",           "awt",                    "mwt",
        "percent_calls_answered",        "percent_calls_unanswered",              "percent_service_level"};
    return keys;
}

int QueuesView::FieldValue(const Queue *queue, const QString &key)
{
    if (!queue)
        return 0;
    if (key == QLatin1String("calls_offered"))
        return queue->total;
    if (key == QLatin1String("calls_answered"))
        return queue->answered;
    if (key == QLatin1String("calls_unanswered"))
        return queue->total - queue->answered - queue->waiting;
    if (key == QLatin1String("calls_waiting"))
        return queue->waiting;
    if (key == QLatin1String("agents_idle"))
        return queue->available;
    if (key == QLatin1String("agents_busy"))
        return queue->busy;
    if (key == QLatin1String("agents_paused"))
        return queue->paused;
    if (key == QLatin1String("awt"))
        return queue->dailyAwt;
    if (key == QLatin1String("mwt"))
        return queue->maxwt;
    if (key == QLatin1String("percent_calls_answered"))
        return int(queue->getAnswCallsInPercents());
    if (key == QLatin1String("percent_calls_unanswered"))
        return int(queue->getUnAnswCallsInPercents());
    if (key == QLatin1String("percent_service_level"))
        return int(queue->getServiceLevelInPercents(queue->serviceLevels.value(SupervisorSettingsManager::ServiceLevel, 0)));
    return 0;
}

void QueuesView::updateQueues()
{
    if (!IsSupervisorEdition())
        return;
    const bool showAll = GetSettingsValue(QStringLiteral("supervisor/ShowAllOverviewFields"), 1).toInt() != 0;
    m_columns.clear();
    m_rows.clear();
    m_tree->clear();
    QStringList shown;
    const QStringList fields = g_pSupervisorSettingsManager ? g_pSupervisorSettingsManager->GetQueueFields()
                                                             : QStringList();
    for (const QString &key : ColumnOrder()) {
        if (!fields.contains(key))
            continue;
        const bool visible =
            showAll ||
            GetSettingsValue(QStringLiteral("supervisor/queues/overview_field_visible_") + key, 1).toInt() == 1;
        if (visible)
            shown.append(key);
    }
    m_tree->setColumnCount(shown.size() + 1);
    QStringList titles{tr("Name")};
    for (int i = 0; i < shown.size(); ++i) {
        titles.append(g_pSupervisorSettingsManager->GetQueueFieldName(shown.at(i)));
        m_columns.insert(shown.at(i), i + 1);
    }
    m_tree->setHeaderLabels(titles);

    m_resort = false;
    if (g_CallCenterManager) {
        for (Queue *queue : g_CallCenterManager->queues()) {
            if (!g_pSupervisorSettingsManager->IsQueueVisible(queue->name))
                continue;
            auto *row = new TreeItem(nullptr, QueueItem);
            row->setText(0, queue->name);
            row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(queue));
            m_rows.insert(queue->name, row);
            m_tree->addTopLevelItem(row);
            updateQueue(queue);
        }
    }
    m_lblQueues->setText(tr("Total number of queues: %1").arg(m_tree->topLevelItemCount()));
    m_resort = true;
    supervisorlist::SortByCurrentColumn(m_tree);
    resizeList();
    if (g_pWallboardView)
        g_pWallboardView->updateQueues();
}

void QueuesView::updateQueue(Queue *queue)
{
    if (!IsSupervisorEdition() || !queue)
        return;
    if (QTreeWidgetItem *row = m_rows.value(queue->name)) {
        for (const QString &key : RefreshOrder())
            setFieldValue(row, key, FieldValue(queue, key), QString());
        if (m_resort)
            supervisorlist::SortByCurrentColumn(m_tree);
    }
    if (g_pWallboardView)
        g_pWallboardView->updateQueue(queue);
}

void QueuesView::setFieldValue(QTreeWidgetItem *row, const QString &key, int value, const QString &text)
{
    const auto column = m_columns.constFind(key);
    if (!row || column == m_columns.constEnd())
        return;
    row->setText(*column, text.isEmpty() ? QString::number(value) : text);
    row->setData(*column, Qt::UserRole, value);
    for (int i = 1; i < row->columnCount(); ++i)
        row->setTextAlignment(i, Qt::AlignCenter);
    const ThresholdQueueFieldInfo *threshold =
        g_pSupervisorSettingsManager ? g_pSupervisorSettingsManager->FindThresholdQueueFieldInfo(key) : nullptr;
    if (threshold && threshold->Compare(value))
        row->setForeground(*column, QColor(threshold->GetThresholdHeaderColor()));
    else
        row->setForeground(*column, Qt::black);
}

void QueuesView::ClearQueues()
{
    if (!IsSupervisorEdition())
        return;
    m_tree->clear();
    m_rows.clear();
    m_lblQueues->setText(tr("Total number of queues: 0"));
}

void QueuesView::UpdateLabels()
{
    if (!IsSupervisorEdition())
        return;
    m_lblQueues->setText(tr("Total number of queues: %1").arg(m_tree->topLevelItemCount()));
    static const QHash<QString, const char *> longTitles{
        {"calls_offered", QT_TR_NOOP("Total Calls")},
        {"calls_answered", QT_TR_NOOP("Calls Answered")},
        {"calls_unanswered", QT_TR_NOOP("Calls Unanswered")},
        {"calls_waiting", QT_TR_NOOP("Calls Waiting")},
        {"agents_idle", QT_TR_NOOP("Members Idle")},
        {"agents_busy", QT_TR_NOOP("Members Busy")},
        {"agents_paused", QT_TR_NOOP("Members Paused")},
        {"awt", QT_TR_NOOP("AWT")},
        {"mwt", QT_TR_NOOP("Max Wait Time")},
        {"percent_calls_answered", QT_TR_NOOP("Calls Answered (%)")},
        {"percent_calls_unanswered", QT_TR_NOOP("Calls Unanswered (%)")},
        {"percent_service_level", QT_TR_NOOP("Service Level (%)")}};
    for (auto it = m_columns.constBegin(); it != m_columns.constEnd(); ++it)
        m_tree->headerItem()->setText(it.value(), tr(longTitles.value(it.key())));
}

void QueuesView::updateHeaderStyle(const QString &styleSheet)
{
    m_tree->header()->setStyleSheet(styleSheet);
}

void QueuesView::resizeList()
{
    if (m_tree->columnCount() > 1)
        supervisorlist::EvenColumnWidths(m_tree);
}

void QueuesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &QueuesView::resizeList);
}

void QueuesView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        m_tree->headerItem()->setText(0, tr("Queue"));
        m_btnClose->setText(tr("Close"));
    }
}

#include "ui/supervisor/supervisormainview.h"

#include "ui/supervisor/agentstatsview.h"
#include "ui/supervisor/alertsview.h"
#include "ui/supervisor/arview.h"
#include "ui/supervisor/concurrentcallsview.h"
#include "ui/supervisor/graphsview.h"
#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/incomingcallsview.h"
#include "ui/supervisor/messagesview.h"
#include "ui/supervisor/outgoingcallsview.h"
#include "ui/supervisor/queuecallsview.h"
#include "ui/supervisor/queuesview.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/supervisor/wallboardview.h"

// Qt
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

SupervisorMainView *g_pSupervisorMainView = nullptr;

namespace {

/// The pages of the tab widget with their texts, in tab order.
struct PageEntry final {
    const char *objectName;
    const char *text;
    const char *key;
};

const PageEntry kTabs[] = {
    {"tabQueues", QT_TRANSLATE_NOOP("SupervisorMainView", "Queues"), "queues"},
    {"tabWallboard", QT_TRANSLATE_NOOP("SupervisorMainView", "Wallboard"), "wallboard"},
    {"tabAgents", QT_TRANSLATE_NOOP("SupervisorMainView", "Agents"), "agents"},
    {"tabGraphs", QT_TRANSLATE_NOOP("SupervisorMainView", "Graphs"), "graphs"},
    {"tabAgentRTS", QT_TRANSLATE_NOOP("SupervisorMainView", "Agent Inbound Stats"), "agent_inbound_stats"},
    {"tabQueueCalls", QT_TRANSLATE_NOOP("SupervisorMainView", "Queue Calls"), "queue_calls"},
    {"tabInboundCalls", QT_TRANSLATE_NOOP("SupervisorMainView", "Inbound Calls"), "inbound_calls"},
    {"tabOutboundCalls", QT_TRANSLATE_NOOP("SupervisorMainView", "Outbound Calls"), "outbound_calls"},
    {"tabAlerts", QT_TRANSLATE_NOOP("SupervisorMainView", "Alerts"), "alerts"},
};

} // namespace

SupervisorMainView::SupervisorMainView(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // The container and its form.
    g_pSupervisorMainView = this;
    setObjectName(QStringLiteral("MainView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(m_stackedWidget);
    auto *page2 = new QWidget(m_stackedWidget);
    page2->setObjectName(QStringLiteral("page_2"));
    auto *pageLayout = new QVBoxLayout(page2);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_stackedWidget->addWidget(page2);
    m_tabWidget = new QTabWidget(page2);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    pageLayout->addWidget(m_tabWidget);
    for (const char *name : {"tabQueues", "tabWallboard", "tabAgents", "tabGraphs", "tabAgentRTS", "tabQueueCalls",
                             "tabInboundCalls", "tabOutboundCalls", "tabAR", "tabMessages", "tabAlerts",
                             "tabConcurrent"})
        m_tabWidget->addTab(AddPage(QString::fromLatin1(name)), QString::fromLatin1(name));
    m_tabWidget->tabBar()->hide();
    m_tabWidget->setCurrentIndex(0);

    // The views, each in its page, in this order.
    const auto place = [this](const char *pageName, QWidget *view) {
        m_pages.value(QString::fromLatin1(pageName))->layout()->addWidget(view);
    };
    place("tabQueues", new QueuesView(m_pages.value(QStringLiteral("tabQueues"))));
    place("tabWallboard", new WallboardView(m_pages.value(QStringLiteral("tabWallboard"))));
    place("tabAgents", new AgentsView(m_pages.value(QStringLiteral("tabAgents"))));
    place("tabGraphs", new GraphsView(m_pages.value(QStringLiteral("tabGraphs"))));
    place("tabAgentRTS", new AgentStatsView(m_pages.value(QStringLiteral("tabAgentRTS"))));
    place("tabQueueCalls", new QueueCallsView(m_pages.value(QStringLiteral("tabQueueCalls"))));
    place("tabInboundCalls", new IncomingCallsView(m_pages.value(QStringLiteral("tabInboundCalls"))));
    place("tabOutboundCalls", new OutgoingCallsView(m_pages.value(QStringLiteral("tabOutboundCalls"))));
    place("tabAR", new ARView(m_pages.value(QStringLiteral("tabAR"))));
    place("tabMessages", new MessagesView(m_pages.value(QStringLiteral("tabMessages"))));
    place("tabAlerts", new AlertsView(m_pages.value(QStringLiteral("tabAlerts"))));
    place("tabConcurrent", new ConcurrentCallsView(m_pages.value(QStringLiteral("tabConcurrent"))));
    // A new alert brings its page to the front.
    connect(g_pAlertsView, &AlertsView::alertsTabRequested, this, [this] { SetActiveTab(AlertsTab); });

    // Only nine pages are tabs; the others keep their views but are never shown.
    for (int i = m_tabWidget->count() - 1; i >= 0; --i)
        m_tabWidget->removeTab(i);
    for (const PageEntry &entry : kTabs)
        m_tabWidget->addTab(m_pages.value(QString::fromLatin1(entry.objectName)), tr(entry.text));
    m_tabWidget->setCurrentIndex(0);

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &SupervisorMainView::onCurrentChanged);

    // The counters.
    if (g_pQueuesView)
        g_pQueuesView->UpdateLabels();
    if (g_pAgentStatsView)
        g_pAgentStatsView->UpdateAgentsLabel();
    if (g_pARView)
        g_pARView->UpdateARLabel();
    if (g_pMessagesView)
        g_pMessagesView->UpdateMessagesLabel();
}

SupervisorMainView::~SupervisorMainView()
{
    if (g_pSupervisorMainView == this)
        g_pSupervisorMainView = nullptr;
}

QWidget *SupervisorMainView::AddPage(const QString &objectName)
{
    auto *page = new QWidget(this);
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages.insert(objectName, page);
    return page;
}

QWidget *SupervisorMainView::page(const QString &objectName) const
{
    return m_pages.value(objectName, nullptr);
}

void SupervisorMainView::ConnectSignals()
{
    if (g_pQueuesView)
        g_pQueuesView->ConnectSignals();
    if (g_pAgentsView)
        g_pAgentsView->ConnectSignals();
    if (g_pAgentStatsView)
        g_pAgentStatsView->ConnectSignals();
    if (g_pQueueCallsView)
        g_pQueueCallsView->ConnectSignals();
    if (g_pIncomingCallsView)
        g_pIncomingCallsView->ConnectSignals();
    if (g_pOutgoingCallsView)
        g_pOutgoingCallsView->ConnectSignals();
    if (g_pGraphsView)
        g_pGraphsView->ConnectSignals();
    if (g_pARView)
        g_pARView->ConnectSignals();
    if (g_pAlertsView)
        g_pAlertsView->ConnectSignals();
    if (g_pConcurrentCallsView)
        g_pConcurrentCallsView->ConnectSignals();
}

void SupervisorMainView::setSelectedTab(const QString &key)
{
    for (const PageEntry &entry : kTabs) {
        if (key == QLatin1String(entry.key)) {
            m_tabWidget->setCurrentWidget(m_pages.value(QString::fromLatin1(entry.objectName)));
            return;
        }
    }
}

void SupervisorMainView::SetActiveTab(int type)
{
    QString key;
    if (type == AlertsTab)
        key = QStringLiteral("alerts");
    else if (type == WallboardTab)
        key = QStringLiteral("wallboard");
    else
        return;
    setSelectedTab(key);
    if (g_pSupervisorWindow)
        g_pSupervisorWindow->selectAlertsOrWallboardLbl(key);
}

void SupervisorMainView::onCurrentChanged(int index)
{
    Q_UNUSED(index)
}

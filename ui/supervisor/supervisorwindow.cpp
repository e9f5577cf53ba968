#include "ui/supervisor/supervisorwindow.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/supervisor/agentstatsview.h"
#include "ui/supervisor/agentsview.h"
#include "ui/supervisor/alertsview.h"
#include "ui/supervisor/arview.h"
#include "ui/supervisor/concurrentcallsview.h"
#include "ui/supervisor/graphsview.h"
#include "ui/supervisor/incomingcallsview.h"
#include "ui/supervisor/messagesview.h"
#include "ui/supervisor/outgoingcallsview.h"
#include "ui/supervisor/queuecallsview.h"
#include "ui/supervisor/queuesview.h"
#include "ui/supervisor/supervisordialogs.h"
#include "ui/supervisor/supervisormainview.h"
#include "ui/supervisor/wallboardview.h"

// Qt
#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

SupervisorWindow *g_pSupervisorWindow = nullptr;

namespace {

const char *const kSelectedTab = "selectedTab";

QString LabelStyle(const QString &background, const QString &text)
{
    return QStringLiteral("QLabel{background-color:%1;color:%2;font-family:%3;font-size:17px;padding-left:10px;"
                          "padding-right:10px;}")
        .arg(background, text, QStringLiteral("Helvetica Neue"));
}

/// The eleven tab labels: object name, text, key.
struct LabelEntry final {
    const char *objectName;
    const char *text;
    const char *key;
};

const LabelEntry kLabels[] = {
    {"lblQueues", QT_TRANSLATE_NOOP("SupervisorWindow", "Queues"), "queues"},
    {"lblWallboard", QT_TRANSLATE_NOOP("SupervisorWindow", "Wallboard"), "wallboard"},
    {"lblAgents", QT_TRANSLATE_NOOP("SupervisorWindow", "Agents"), "agents"},
    {"lblGraphs", QT_TRANSLATE_NOOP("SupervisorWindow", "Graphs"), "graphs"},
    {"lblAgentInboundStats", QT_TRANSLATE_NOOP("SupervisorWindow", "Agent Inbound Stats"), "agent_inbound_stats"},
    {"lblQueueCalls", QT_TRANSLATE_NOOP("SupervisorWindow", "Queue Calls"), "queue_calls"},
    {"lblInboundCalls", QT_TRANSLATE_NOOP("SupervisorWindow", "Inbound Calls"), "inbound_calls"},
    {"lblOutboundCalls", QT_TRANSLATE_NOOP("SupervisorWindow", "Outbound Calls"), "outbound_calls"},
    {"lblAlerts", QT_TRANSLATE_NOOP("SupervisorWindow", "Alerts"), "alerts"},
    {"lblAssistanceReq", QT_TRANSLATE_NOOP("SupervisorWindow", "Assistance Requests"), "assistance_requests"},
    {"lblMessages", QT_TRANSLATE_NOOP("SupervisorWindow", "Messages"), "messages"},
};

} // namespace

SupervisorWindow::SupervisorWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // The form; the window is published before the views exist.
    g_pSupervisorWindow = this;
    setObjectName(QStringLiteral("SupervisorWindow"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *band = new QWidget(central);
    band->setObjectName(QStringLiteral("widget"));
    band->setStyleSheet(QStringLiteral("QWidget{background-color:#1588C9;}"));
    auto *bandLayout = new QHBoxLayout(band);
    m_title = new QLabel(band);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setStyleSheet(QStringLiteral("color:white;font-size:24px;"));
    bandLayout->addWidget(m_title);
    bandLayout->addStretch(1);
    auto *more = new QTaveloLabel(band);
    more->setObjectName(QStringLiteral("lblMoreOptions"));
    more->setPixmap(QPixmap(QStringLiteral(":/images3/more.png")));
    QList<QTaveloLabel *> moreLabels;
    for (const char *name : {"label_2", "lblMoreOptions", "label_3"}) {
        QTaveloLabel *label = name == QLatin1String("lblMoreOptions") ? more : new QTaveloLabel(band);
        label->setObjectName(QString::fromLatin1(name));
        if (label != more)
            label->setFixedWidth(10);
        label->setCursor(Qt::PointingHandCursor);
        bandLayout->addWidget(label);
        moreLabels.append(label);
    }
    layout->addWidget(band);
    auto *tabs = new QWidget(central);
    tabs->setObjectName(QStringLiteral("tabsWidget"));
    tabs->setStyleSheet(QStringLiteral("QWidget#tabsWidget{background-color:#1588C9;}"));
    auto *tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    QList<QWidget *> holders;
    for (const LabelEntry &entry : kLabels) {
        auto *holder = new QWidget(tabs);
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QTaveloLabel(holder);
        label->setObjectName(QString::fromLatin1(entry.objectName));
        label->setMinimumHeight(63);
        label->setCursor(Qt::PointingHandCursor);
        holderLayout->addWidget(label);
        tabsLayout->addWidget(holder);
        holders.append(holder);
        m_labels.append(label);
    }
    tabsLayout->addStretch(1);
    layout->addWidget(tabs);
    auto *host = new QWidget(central);
    host->setObjectName(QStringLiteral("widget_2"));
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    layout->addWidget(host, 1);
    setCentralWidget(central);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The actions and the views.
    m_actShowDirectory = new QAction(this);
    m_actFullScreen = new QAction(this);
    m_actPreferences = new QAction(this);
    m_actSlideShow = new QAction(this);
    m_actZoomIn = new QAction(this);
    m_actZoomOut = new QAction(this);
    m_actDefaultSize = new QAction(this);
    m_actSendMessage = new QAction(this);
    RetranslateUi();
    m_mainView = new SupervisorMainView(host);
    hostLayout->addWidget(m_mainView);

    // 90 % of the primary screen, centred.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const int width = int(area.width() * 0.9);
        const int height = int(area.height() * 0.9);
        setGeometry(int((area.width() - area.width() * 0.9) / 2), int((area.height() - area.height() * 0.9) / 2),
                    width, height);
    }

    // The menu.
    m_actFullScreen->setCheckable(true);
    m_actSlideShow->setCheckable(true);
    connect(m_actShowDirectory, &QAction::triggered, this, &SupervisorWindow::onShowDirectory);
    connect(m_actFullScreen, &QAction::triggered, this, &SupervisorWindow::onFullScreen);
    connect(m_actPreferences, &QAction::triggered, this, &SupervisorWindow::onPreferences);
    connect(m_actSlideShow, &QAction::triggered, this, &SupervisorWindow::onSlideShow);
    connect(m_actZoomIn, &QAction::triggered, this, &SupervisorWindow::onZoomIn);
    connect(m_actZoomOut, &QAction::triggered, this, &SupervisorWindow::onZoomOut);
    connect(m_actDefaultSize, &QAction::triggered, this, &SupervisorWindow::onDefaultSize);
    connect(m_actSendMessage, &QAction::triggered, this, &SupervisorWindow::onSendMessage);
    m_menu = new QMenu(this);
    m_menu->addAction(m_actPreferences);
    m_menu->addSeparator();
    m_menu->addAction(m_actFullScreen);
    m_menu->addAction(m_actSlideShow);
    m_menu->addSeparator();
    m_menu->addAction(m_actZoomIn);
    m_menu->addAction(m_actZoomOut);
    m_menu->addAction(m_actDefaultSize);
    m_menu->addSeparator();
    m_menu->addAction(m_actShowDirectory);
    m_wasMaximized = false;

    // 6.-8. The tab labels; Queues is selected first.
    for (int i = 0; i < m_labels.size(); ++i) {
        QTaveloLabel *label = m_labels.at(i);
        label->setProperty(kSelectedTab, QString::fromLatin1(kLabels[i].key));
        holders.at(i)->setVisible(i < 9);
        connect(label, &QTaveloLabel::clicked, this, &SupervisorWindow::onLabelsClicked);
        StyleLabel(label, false);
    }
    m_lblQueues = m_labels.at(0);
    m_lblWallboard = m_labels.at(1);
    m_lblAlerts = m_labels.at(8);
    emit m_lblQueues->clicked();

    for (QTaveloLabel *label : qAsConst(moreLabels))
        connect(label, &QTaveloLabel::clicked, this, &SupervisorWindow::onMoreOptionsLblClicked);
    UpdateUIFont();

    ClearUI();
}

SupervisorWindow::~SupervisorWindow()
{
    if (g_pSupervisorWindow == this)
        g_pSupervisorWindow = nullptr;
}

void SupervisorWindow::ConnectSignals()
{
    m_mainView->ConnectSignals();
    if (!g_CallCenterManager)
        return;
    connect(g_CallCenterManager, &CallCenterManager::supervisorCleared, this, &SupervisorWindow::ClearUI,
            Qt::UniqueConnection);
    connect(g_CallCenterManager, &CallCenterManager::supervisorWindowRequested, this,
            &SupervisorWindow::ShowWindow, Qt::UniqueConnection);
}

void SupervisorWindow::ShowWindow()
{
    show();
    activateWindow();
    raise();
}

void SupervisorWindow::RetranslateUi()
{
    setWindowTitle(tr("%1 - Supervisor Panel").arg(QString::fromLatin1(tavelo::kDisplayName)));
    m_title->setText(tr("Supervisor"));
    for (int i = 0; i < m_labels.size(); ++i)
        m_labels.at(i)->setText(tr(kLabels[i].text));
    m_actShowDirectory->setText(tr("Show users"));
    m_actFullScreen->setText(tr("Full Screen"));
    m_actPreferences->setText(tr("Preferences"));
    m_actSlideShow->setText(tr("Slide Show"));
    m_actZoomIn->setText(tr("Zoom In"));
    m_actZoomOut->setText(tr("Zoom Out"));
    m_actDefaultSize->setText(tr("Default size"));
    m_actSendMessage->setText(tr("Send message"));
}

void SupervisorWindow::ClearUI()
{
    if (g_pQueuesView)
        g_pQueuesView->ClearQueues();
    if (g_pQueueCallsView)
        g_pQueueCallsView->clearList();
    if (g_pIncomingCallsView)
        g_pIncomingCallsView->clearList();
    if (g_pOutgoingCallsView)
        g_pOutgoingCallsView->clearList();
    if (g_pAgentStatsView)
        g_pAgentStatsView->ClearList();
    if (g_pARView)
        g_pARView->ClearList();
    if (g_pMessagesView)
        g_pMessagesView->ClearList();
    if (g_pGraphsView)
        g_pGraphsView->finish();
    if (g_pConcurrentCallsView)
        g_pConcurrentCallsView->StartTimer(false);
}

QFont SupervisorWindow::GetDefaultFont()
{
    QFont font(QStringLiteral("Helvetica Neue"), 14, QFont::Normal, false);
    return font;
}

QFont SupervisorWindow::GetCurrentFont() const
{
    const QFont defaults = GetDefaultFont();
    const QString family = GetSettingsValue(QStringLiteral("supervisor/font_family"), defaults.family()).toString();
    const int style = GetSettingsValue(QStringLiteral("supervisor/font_style"), int(defaults.style())).toInt();
    const int size = GetSettingsValue(QStringLiteral("supervisor/font_size"), defaults.pointSize()).toInt();
    const int weight = GetSettingsValue(QStringLiteral("supervisor/font_weight"), defaults.weight()).toInt();
    QFont font(family, size, weight, false);
    font.setStyle(QFont::Style(style));
    return font;
}

QString SupervisorWindow::ListStyle(const QFont &font)
{
    const QString styleWord = font.style() != QFont::StyleNormal ? QStringLiteral("italic") : QStringLiteral("normal");
    QString decoration;
    if (font.strikeOut())
        decoration += QStringLiteral("line-through");
    if (font.underline())
        decoration += QStringLiteral(" underline");
    QString style = QStringLiteral(
        "QTreeWidget {border:none;}QTreeWidget::item:selected{background-color:transparent;color:#1588C9;}"
        "QTreeView{font-family:%1;font-size: %2pt;font-style: %3;text-decoration:%5;font-weight:400;color:#292727;"
        "background-color:white;alternate-background-color:#F2F2F2;}QTreeView::item{height:40px;color:#292727;}"
        "QTreeView::item::first {border: 0px;  padding: 0 12px; }QTreeView::item::hover {background:transparent; }");
    style.replace(QStringLiteral("%1"), font.family());
    style.replace(QStringLiteral("%2"), QString::number(font.pointSize()));
    style.replace(QStringLiteral("%3"), styleWord);
    style.replace(QStringLiteral("%5"), decoration);
    return style;
}

QString SupervisorWindow::HeaderStyle(const QFont &font)
{
    return QStringLiteral(
               "QHeaderView{background-color:#F2F2F2;padding-top:15px;padding-bottom:15px;text-transform:uppercase;"
               "border-bottom:1px solid #949494;}QHeaderView::section{height:63px;font-size:%1pt;font-family:%2;"
               "font-weight: %3;border:none;border-left:1px solid #949494;background-color:#F2F2F2;border-top:1px "
               "solid #F2F2F2;color:#292727;}QHeaderView::section:first{border-left:0px solid #F2F2F2;padding: 0 "
               "18px;/*change_header_left_padding*/}")
        .arg(QString::number(font.pointSize()), font.family(), QStringLiteral("400"));
}

void SupervisorWindow::UpdateUIFont()
{
    const QFont font = GetCurrentFont();
    const QString list = ListStyle(font);
    const QString header = HeaderStyle(font);
    if (g_pQueuesView) {
        g_pQueuesView->setStyleSheet(list);
        g_pQueuesView->updateHeaderStyle(header);
    }
    if (g_pAgentStatsView) {
        g_pAgentStatsView->setStyleSheet(list);
        g_pAgentStatsView->updateHeader(font.pointSize() * 2, header);
    }
    if (g_pQueueCallsView) {
        g_pQueueCallsView->setStyleSheet(list);
        g_pQueueCallsView->updateHeaderStyle(header);
    }
    if (g_pOutgoingCallsView) {
        g_pOutgoingCallsView->setStyleSheet(list);
        g_pOutgoingCallsView->updateHeaderStyle(header);
    }
    if (g_pMessagesView)
        g_pMessagesView->setStyleSheet(list);
    if (g_pARView)
        g_pARView->setStyleSheet(list);
    if (g_pIncomingCallsView) {
        g_pIncomingCallsView->setStyleSheet(list);
        g_pIncomingCallsView->updateHeaderStyle(header);
    }
    if (g_pAgentsView) {
        g_pAgentsView->setStyleSheet(list);
        g_pAgentsView->setFont(font);
    }
    if (g_pAlertsView) {
        g_pAlertsView->setStyleSheet(list);
        g_pAlertsView->updateHeaderStyle(header);
    }
}

void SupervisorWindow::selectAlertsOrWallboardLbl(const QString &key)
{
    if (key == QLatin1String("alerts"))
        emit m_lblAlerts->clicked();
    else if (key == QLatin1String("wallboard"))
        emit m_lblWallboard->clicked();
}

void SupervisorWindow::StyleLabel(QTaveloLabel *label, bool selected)
{
    label->setStyleSheet(selected ? LabelStyle(QStringLiteral("#F2F2F2"), QStringLiteral("#292727"))
                                  : LabelStyle(QStringLiteral("#1588C9"), QStringLiteral("white")));
}

void SupervisorWindow::onLabelsClicked()
{
    auto *sender = qobject_cast<QTaveloLabel *>(QObject::sender());
    if (!sender)
        return;
    for (QTaveloLabel *label : qAsConst(m_labels))
        StyleLabel(label, label == sender);
    m_mainView->setSelectedTab(sender->property(kSelectedTab).toString());
}

void SupervisorWindow::onMoreOptionsLblClicked()
{
    m_menu->popup(QCursor::pos());
}

void SupervisorWindow::Zoom(bool in)
{
    QTabWidget *tabs = m_mainView->tabWidget();
    QWidget *current = tabs->currentWidget();
    if (current == m_mainView->page(QStringLiteral("tabWallboard")) ||
        current == m_mainView->page(QStringLiteral("tabGraphs"))) {
        const QString text = in ? tr("Zoom In is not available in %1 panel.") : tr("Zoom Out is not available in %1 panel.");
        MsgBoxInformation(text.arg(tabs->tabText(tabs->currentIndex())), QMessageBox::Ok,
                          QString::fromLatin1(tavelo::kDisplayName));
        return;
    }
    const QFont font = GetCurrentFont();
    QFontDatabase database;
    QList<int> sizes = database.pointSizes(font.family());
    // A family the system lacks lists no sizes: use the family it falls back to.
    if (sizes.isEmpty())
        sizes = database.pointSizes(QFontInfo(font).family());
    std::sort(sizes.begin(), sizes.end());
    const int index = sizes.indexOf(font.pointSize());
    if (index < 0)
        return;
    const int next = in ? index + 1 : index - 1;
    if (next < 0 || next >= sizes.size())
        return;
    SetSettingsValue(QStringLiteral("supervisor/font_size"), sizes.at(next));
    UpdateUIFont();
}

void SupervisorWindow::onZoomIn()
{
    Zoom(true);
}

void SupervisorWindow::onZoomOut()
{
    Zoom(false);
}

void SupervisorWindow::onDefaultSize()
{
    const QFont font = GetDefaultFont();
    SetSettingsValue(QStringLiteral("supervisor/font_family"), font.family());
    SetSettingsValue(QStringLiteral("supervisor/font_size"), font.pointSize());
    SetSettingsValue(QStringLiteral("supervisor/font_style"), 0);
    SetSettingsValue(QStringLiteral("supervisor/font_weight"), 50);
    UpdateUIFont();
}

void SupervisorWindow::onFullScreen()
{
    if (isFullScreen()) {
        if (m_wasMaximized)
            showMaximized();
        else
            showNormal();
    } else {
        m_wasMaximized = isMaximized();
        showFullScreen();
    }
    m_actFullScreen->setChecked(isFullScreen());
}

void SupervisorWindow::onSlideShow()
{
    const bool on = m_actSlideShow->isChecked();
    if (g_pWallboardView)
        g_pWallboardView->StartSlideshowTimer(on);
    if (on)
        m_mainView->SetActiveTab(SupervisorMainView::WallboardTab);
}

void SupervisorWindow::onPreferences()
{
    bool fontChanged = false;
    if (!supervisordialogs::Preferences(this, &fontChanged))
        return;
    if (m_actSlideShow->isChecked() && g_pWallboardView)
        g_pWallboardView->StartSlideshowTimer(true);
    if (fontChanged)
        UpdateUIFont();
}

void SupervisorWindow::onShowDirectory()
{
    if (g_pMainWindow)
        g_pMainWindow->ShowApplication(true, true);
    if (g_pContactsView)
        g_pContactsView->showDirectory();
}

void SupervisorWindow::onSendMessage()
{
    supervisordialogs::SendMessage(this);
}

void SupervisorWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_actFullScreen->setChecked(isFullScreen());
    else if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

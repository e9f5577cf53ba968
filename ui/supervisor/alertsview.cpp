/*
 * Shows the supervisor's alerts in a sortable two-column list and keeps them as a history in the
 * profile settings. An alert arrives through the signals bound in ConnectSignals and enters
 * InsertAlert, which puts it into m_history, a tree row and the settings, then announces it.
 * LoadAlerts goes the other way and rebuilds history and rows from the settings. m_history stays
 * newest first, whatever order the user picks for the rows. Adding and loading do nothing outside
 * the supervisor edition.
 */
#include "ui/supervisor/alertsview.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/supervisor/supervisorwindow.h"

// Qt
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

AlertsView *g_pAlertsView = nullptr;

std::function<void(QWidget *)> AlertsView::RequestAttention = [](QWidget *window) { QApplication::alert(window, 0); };
std::function<void()> AlertsView::Beep = []() { QApplication::beep(); };

namespace {

const char kKey[] = "supervisor_alerts";

/// An alert row: the time column sorts by the Unix time it carries.
class AlertRow final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Column 0 compares the seconds in Qt::UserRole, because its visible text begins with the
    // month name: as text, "Apr 01, 2024" would come before "Jan 05, 2024".
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return data(0, Qt::UserRole).toUInt() < other.data(0, Qt::UserRole).toUInt();
        return text(column) < other.text(column);
    }
};

} // namespace

AlertsView::AlertsView(QWidget *parent)
    : QWidget(parent)
{
    g_pAlertsView = this;
    setObjectName(QStringLiteral("AlertsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(22, 22));
    tree->setRootIsDecorated(false);
    tree->setSortingEnabled(true);
    tree->setAllColumnsShowFocus(true);
    tree->setHeaderLabels({tr("Date/Time"), tr("Alert")});
    tree->setColumnWidth(0, 200);
    tree->header()->setStyleSheet(QStringLiteral("QHeaderView::section{padding-left:15px;}"));
    tree->sortByColumn(0, Qt::DescendingOrder);
    layout->addWidget(tree);

    auto *footer = new QWidget(this);
    footer->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    footer->setFixedHeight(100);
    auto *footerLayout = new QHBoxLayout(footer);
    auto *icon = new QLabel(footer);
    icon->setPixmap(QPixmap(QStringLiteral(":/images3/info_1.png")));
    icon->setMaximumSize(20, 20);
    icon->setScaledContents(true);
    lblAlertsCount = new QLabel(tr("Total alerts: 0"), footer);
    lblAlertsCount->setObjectName(QStringLiteral("lblAlertsCount"));
    btnClose = new QPushButton(tr("Close"), footer);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedSize(120, 35);
    btnClose->setCursor(Qt::PointingHandCursor);
    btnClose->setStyleSheet(QStringLiteral(
        "background-color: #1588C9;\nborder: none;\ncolor: white;\nborder-radius: 15px;\nfont-size:17px;"));
    footerLayout->addWidget(icon);
    footerLayout->addWidget(lblAlertsCount);
    footerLayout->addStretch();
    footerLayout->addWidget(btnClose);
    layout->addWidget(footer);
    connect(btnClose, &QPushButton::clicked, this, []() {
        if (g_pSupervisorWindow)
            g_pSupervisorWindow->close();
    });
}

AlertsView::~AlertsView()
{
    // A newer view may have taken over the global pointer, so only the view it points to clears
    // it.
    if (g_pAlertsView == this)
        g_pAlertsView = nullptr;
}

void AlertsView::ConnectSignals()
{
    // Without the manager nothing gets connected, and the call has to be repeated once it exists.
    // Qt::UniqueConnection allows such repeats: a second connection would store and announce an
    // alert twice.
    if (!g_CallCenterManager)
        return;
    connect(g_CallCenterManager, &CallCenterManager::supervisorAlertRaised, this, &AlertsView::InsertAlert,
            Qt::UniqueConnection);
    connect(g_CallCenterManager, &CallCenterManager::supervisorAlertsReloaded, this, &AlertsView::LoadAlerts,
            Qt::UniqueConnection);
}

// Touches the tree only: callers keep m_history in step and sort after adding. The date goes in
// twice, as text for display and as raw seconds for sorting and for finding the oldest row.
void AlertsView::AddRow(quint32 date, const QString &message)
{
    auto *row = new AlertRow;
    row->setText(0, QDateTime::fromSecsSinceEpoch(date).toString(QStringLiteral("MMM dd, yyyy hh:mm")));
    row->setData(0, Qt::UserRole, date);
    row->setText(1, message);
    tree->addTopLevelItem(row);
}

void AlertsView::InsertAlert(const QString &text)
{
    if (!IsSupervisorEdition())
        return;
    // The core may raise an alert before its first statistics load: the
    // stored history is read first so that storing keeps its records.
    if (!m_loaded)
        LoadAlerts();
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    // At 50 records the last one, the oldest, is dropped first, so that prepending the new one
    // leaves 50 again.
    if (m_history.size() >= kMaxAlerts) {
        m_history.removeLast();
        QTreeWidgetItem *oldest = nullptr;
        // Row positions follow the sorting chosen in the header, so the oldest row is found by its
        // stored time and not by its place. Deleting the item also takes it out of the tree.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = tree->topLevelItem(i);
            if (!oldest || item->data(0, Qt::UserRole).toUInt() < oldest->data(0, Qt::UserRole).toUInt())
                oldest = item;
        }
        delete oldest;
    }
    m_history.prepend(QVariantMap{{QStringLiteral("message"), text}, {QStringLiteral("date"), now}});
    AddRow(now, text);
    tree->sortItems(tree->sortColumn(), tree->header()->sortIndicatorOrder());
    // The whole list is written for each alert, before any window reacts to it.
    SetProfileSettingsValue(QString::fromLatin1(kKey), m_history);

    if (SupervisorSettingsManager::bAlertBringAppToFront) {
        if (g_pSupervisorWindow) {
            g_pSupervisorWindow->show();
            g_pSupervisorWindow->activateWindow();
            g_pSupervisorWindow->raise();
        }
        // Calling an empty std::function would throw, hence this test and the one for Beep.
        if (RequestAttention)
            RequestAttention(g_pMainWindow);
    }
    if (SupervisorSettingsManager::bAlertSystemBeep && Beep)
        Beep();
    emit alertsTabRequested();
    updateAlertsLabel();
}

void AlertsView::LoadAlerts()
{
    if (!IsSupervisorEdition())
        return;
    // Set even when nothing is stored, so that InsertAlert does not load again.
    m_loaded = true;
    const QVariant stored = GetProfileSettingsValue(QString::fromLatin1(kKey));
    // A stored value of another type counts as an empty history.
    m_history = stored.type() == QVariant::List ? stored.toList() : QVariantList();
    tree->clear();
    for (const QVariant &record : qAsConst(m_history)) {
        const QVariantMap map = record.toMap();
        AddRow(map.value(QStringLiteral("date")).toUInt(), map.value(QStringLiteral("message")).toString());
    }
    tree->sortItems(tree->sortColumn(), tree->header()->sortIndicatorOrder());
    updateAlertsLabel();
}

void AlertsView::updateAlertsLabel()
{
    // Counts the records, not the rows, so m_history has to be up to date before the call.
    lblAlertsCount->setText(tr("Total alerts: %1").arg(m_history.size()));
    lblAlertsCount->setStyleSheet(QStringLiteral("font-family:%1;font-weight:200;font-size:18px;color:#292727")
                                      .arg(QStringLiteral("Helvetica Neue")));
}

void AlertsView::updateHeaderStyle(const QString &css)
{
    // Replaces the sheet set in the constructor, so the 15px section padding is lost unless css
    // sets it again.
    tree->header()->setStyleSheet(css);
}

#pragma once

// Qt
#include <QVariantList>
#include <QWidget>

// std
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

/// The Alerts page of the supervisor console: the call-centre alerts of the
/// login profile, newest first, at most 50, kept under "supervisor_alerts".
class AlertsView final : public QWidget
{
    Q_OBJECT

public:
    explicit AlertsView(QWidget *parent = nullptr);
    ~AlertsView() override;

    /// The most records the history holds.
    static constexpr int kMaxAlerts = 50;

    /// Adds, stores and announces one alert (supervisor role only).
    void InsertAlert(const QString &text);
    /// Replaces the history and the rows with the stored history (supervisor role only).
    void LoadAlerts();
    void updateAlertsLabel();
    void updateHeaderStyle(const QString &css);

    /// Connects the view to the call-centre core (start-up calls it once all engines exist).
    void ConnectSignals();

    QTreeWidget *list() const { return tree; }
    QLabel *countLabel() const { return lblAlertsCount; }
    QVariantList history() const { return m_history; }

    /// How an alert asks for attention and beeps; tests replace them.
    static std::function<void(QWidget *)> RequestAttention;
    static std::function<void()> Beep;

signals:
    /// The console is to show its Alerts page (the view container's SetActiveTab(AlertsTab)).
    void alertsTabRequested();

private:
    void AddRow(quint32 date, const QString &message);

    QTreeWidget *tree = nullptr;
    QLabel *lblAlertsCount = nullptr;
    QPushButton *btnClose = nullptr;
    QVariantList m_history;
    bool m_loaded = false;
};

extern AlertsView *g_pAlertsView;

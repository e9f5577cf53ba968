#pragma once

// Qt
#include <QDateTime>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTaveloLabel;
class QTreeWidget;

/// The agent panel's alert history: the alerts the panel raised, newest
/// first, at most 50, kept in the login profile's "agent_alerts" as
/// "<seconds>_<seen>_<Base64 of the UTF-8 text>". New alerts show red until
/// the window is next closed.
class AgentAlertDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AgentAlertDialog(QWidget *parent = nullptr);
    ~AgentAlertDialog() override;

    /// The most entries a new alert leaves (a longer stored list keeps its length).
    static constexpr int kMaxAlerts = 50;

    /// Rebuilds the list; with reload it first reads the stored entries.
    void UpdateAlerts(bool reload);
    /// Adds an alert at the front; with popup brings the window forward with a beep.
    void AddNewAlert(const QString &text, bool popup);

    /// The time text of an alert added at `when`, seen at `reference`: "hh:mm"
    /// the same day, "Yesterday, hh:mm" the day after, "MMM dd, hh:mm" otherwise.
    static QString TimeText(const QDateTime &when, const QDateTime &reference);

    QStringList Entries() const { return m_entries; }
    QTreeWidget *list() const { return m_tree; }

public slots:
    void onClear();
    void onSettings();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
    void Store();

    QStringList m_entries;
    QLabel *m_title = nullptr;
    QTaveloLabel *m_lblClear = nullptr;
    QTaveloLabel *m_lblSettings = nullptr;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_btnClose = nullptr;
};

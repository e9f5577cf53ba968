#pragma once

// Qt
#include <QHash>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

/// The agents' requests for assistance, each of which a supervisor can mark
/// as completed; at most 50.
class ARView final : public QWidget
{
    Q_OBJECT

public:
    explicit ARView(QWidget *parent = nullptr);
    ~ARView() override;

    static constexpr int kMaxRequests = 50;

    /// Adds one request; notes are Base64 of Latin-1 bytes (supervisor role only).
    void InsertRequest(const QString &id, const QString &agentName, const QString &agentId, quint32 time,
                       const QString &notes, const QString &completedBy);
    /// Sets the completion state of a known request (supervisor role only).
    void UpdateRequest(const QString &id, const QString &completedBy);
    void ClearList();
    void UpdateARLabel();

    /// Nothing feeds the list yet; kept for the window's start-up sequence.
    void ConnectSignals() {}

    QTreeWidget *list() const { return tree; }
    QLabel *countLabel() const { return lblAR; }
    QAction *completeAction() const { return m_complete; }
    /// Enables the menu's action for the current row (what the context menu shows).
    void PrepareMenu();

public slots:
    void OnCustomContextMenuRequested(const QPoint &pos);
    void OnCompleteRequestClicked();
    void resizeList();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ApplyCompletion(QTreeWidgetItem *row, const QString &completedBy);

    QLabel *lblAR = nullptr;
    QTreeWidget *tree = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_complete = nullptr;
    QHash<QString, QTreeWidgetItem *> m_rows;
};

extern ARView *g_pARView;

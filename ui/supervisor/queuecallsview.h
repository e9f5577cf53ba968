#pragma once

#include "core/callcenter/queue.h"

// Qt
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The supervisor's "Queue Calls" page: every call waiting in, or answered
/// from, a watched queue, with its time in state counting up and its
/// estimated answer time counting down once a second. Rows point at the
/// call-centre model's queue calls; the manager removes a row before it frees
/// the call. Take, Monitor and Transfer act on the selected call.
class QueueCallsView final : public QWidget
{
    Q_OBJECT

public:
    explicit QueueCallsView(QWidget *parent = nullptr);
    ~QueueCallsView() override;

    void updateCalls();
    void clearList();
    void addCall(Queue::Call *call, bool sort);
    void answerCall(Queue::Call *call);
    void removeCall(Queue::Call *call);
    void updatePositions(const QString &queueName);
    Queue::Call *getQueueForItem(QTreeWidgetItem *row) const;
    void UpdateQueueCallsLabel();
    bool DisplayNotification();
    void updateHeaderStyle(const QString &styleSheet);

    /// Connects the page to the call-centre manager (start-up calls it once it exists).
    void ConnectSignals();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *countLabel() const { return m_lblQueueCalls; }
    QTimer *timer() { return &m_timer; }
    QMenu *contextMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

public slots:
    void OnTimer();
    void resizeList();
    void OnCustomContextMenuRequested(const QPoint &pos);
    void OnTransferCallClicked();
    void OnTakeCallClicked();
    void OnSpyCallClicked();

private:
    void RetranslateUi();
    void ApplyPermissions();
    QTreeWidgetItem *FindRow(const Queue::Call *call) const;
    void SortList();
    static QString PositionText(const Queue::Call *call);

    QTreeWidget *m_tree = nullptr;
    QLabel *m_lblQueueCalls = nullptr;
    QPushButton *m_btnTransfer = nullptr;
    QPushButton *m_btnTakeCall = nullptr;
    QPushButton *m_btnSpyCall = nullptr;
    QPushButton *m_btnClose = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actTransfer = nullptr;
    QAction *m_actTake = nullptr;
    QAction *m_actSpy = nullptr;
    QTimer m_timer;
};

extern QueueCallsView *g_pQueueCallsView;

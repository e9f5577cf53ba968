#pragma once

#include "core/callcenter/queue.h"
#include "ui/supervisor/supervisorcalllist.h"

/// The supervisor's "Queue Calls" page: every call waiting in, or answered
/// from, a watched queue, with its time in state counting up and its
/// estimated answer time counting down once a second. Rows point at the
/// call-centre model's queue calls; the manager removes a row before it frees
/// the call. Take, Monitor and Transfer act on the selected call.
class QueueCallsView final : public SupervisorCallList
{
    Q_OBJECT

public:
    explicit QueueCallsView(QWidget *parent = nullptr);
    ~QueueCallsView() override;

    void updateCalls();
    void addCall(Queue::Call *call, bool sort);
    void answerCall(Queue::Call *call);
    void removeCall(Queue::Call *call);
    void updatePositions(const QString &queueName);
    Queue::Call *getQueueForItem(QTreeWidgetItem *row) const;
    void updateCallsLabel() override;

    /// Connects the page to the call-centre manager (start-up calls it once it exists).
    void ConnectSignals();

public slots:
    void OnTimer() override;
    void OnTransferCallClicked();
    void OnTakeCallClicked();
    void OnSpyCallClicked();

protected:
    void RetranslateUi() override;
    void ApplyPermissions() override;

private:
    QTreeWidgetItem *FindRow(const Queue::Call *call) const;
    void SortList();
    static QString PositionText(const Queue::Call *call);

    Control m_transfer;
    Control m_take;
    Control m_spy;
};

extern QueueCallsView *g_pQueueCallsView;

#pragma once

// Qt
#include <QTimer>
#include <QWidget>

class AstCall;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The supervisor's "Inbound Calls" page: the calls reaching the PBX over a
/// trunk, with the trunk and DID, the caller, where the call is now and how
/// long it has been there and in all. Rows point at the session's call
/// records; the session removes a row before it frees the record.
class IncomingCallsView final : public QWidget
{
    Q_OBJECT

public:
    explicit IncomingCallsView(QWidget *parent = nullptr);
    ~IncomingCallsView() override;

    /// Adds a row for an inbound trunk call; other calls are not listed.
    void addCall(AstCall *call);
    /// Refreshes the call's row.
    void updateCall(AstCall *call);
    /// Removes the call's row.
    void removeCall(AstCall *call);
    QTreeWidgetItem *findItem(AstCall *call) const;
    void updateItem(QTreeWidgetItem *row, AstCall *call);
    void updateCallsLabel();
    void clearList();
    bool displayNotification();
    void updateHeaderStyle(const QString &styleSheet);

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *countLabel() const { return m_lblInbound; }
    QTimer *timer() { return &m_timer; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

public slots:
    void OnTimer();
    void OnTransferCallClicked();
    void resizeList();
    void OnCustomContextMenuRequested(const QPoint &pos);

private:
    void RetranslateUi();
    void ApplyPermissions();
    static void WriteDurations(QTreeWidgetItem *row, const AstCall *call, qint64 now);

    QTreeWidget *m_tree = nullptr;
    QLabel *m_lblInbound = nullptr;
    QPushButton *m_btnTransfer = nullptr;
    QPushButton *m_btnClose = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actTransfer = nullptr;
    QTimer m_timer;
};

extern IncomingCallsView *g_pIncomingCallsView;

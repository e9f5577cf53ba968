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

/// The supervisor's "Outbound Calls" page: the calls users place over a
/// trunk, with who placed them, where they are now and how long they last.
/// Rows point at the session's call records; the session removes a row
/// before it frees the record. Take, Monitor, Hangup and Transfer act on the
/// selected call; a question asked first keeps the call's id, not the row.
class OutgoingCallsView final : public QWidget
{
    Q_OBJECT

public:
    explicit OutgoingCallsView(QWidget *parent = nullptr);
    ~OutgoingCallsView() override;

    /// Adds a row for an outbound trunk call; other calls are not listed.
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
    QLabel *countLabel() const { return m_lblOutbound; }
    QTimer *timer() { return &m_timer; }
    QMenu *contextMenu() const { return m_menu; }

protected:
    void changeEvent(QEvent *event) override;

public slots:
    void OnTimer();
    void OnCustomContextMenuRequested(const QPoint &pos);
    void OnTransferCallClicked();
    void OnTakeCallClicked();
    void OnSpyCallClicked();
    void OnHangupCallClicked();

private:
    void RetranslateUi();
    void ApplyPermissions();
    /// The selected row's call after the action check, or null.
    AstCall *SelectedCall();
    static QString OriginatorText(const AstCall *call);

    QTreeWidget *m_tree = nullptr;
    QLabel *m_lblOutbound = nullptr;
    QPushButton *m_btnTransfer = nullptr;
    QPushButton *m_btnTakeCall = nullptr;
    QPushButton *m_btnSpyCall = nullptr;
    QPushButton *m_btnHangupCall = nullptr;
    QPushButton *m_btnClose = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actTransfer = nullptr;
    QAction *m_actTake = nullptr;
    QAction *m_actSpy = nullptr;
    QAction *m_actHangup = nullptr;
    QTimer m_timer;
};

extern OutgoingCallsView *g_pOutgoingCallsView;

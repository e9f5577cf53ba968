#pragma once

// Qt
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QTreeWidget>

class QTaveloTreeItem;
class User;

/// A people list of the contacts panel: rows of users and contacts painted
/// by TreeItemDelegate, the hover of their call icons, the drag of the
/// selected people out of the list, and the drop of a call on a person to
/// transfer it.
class QTaveloTreeWidget final : public QTreeWidget
{
    Q_OBJECT

public:
    enum Type : int { Users = 0, Contacts = 1, Favorites = 2 };

    explicit QTaveloTreeWidget(QWidget *parent = nullptr);

    void SetType(Type type) { m_type = type; }
    Type GetType() const { return m_type; }
    /// The last left-press position (viewport coordinates), (0, 0) before the first.
    QPoint GetMouseClickPosition() const { return m_mouseClickPosition; }

    /// The drag text of the rows: "user | <extension>" and "contact | <name>" joined by " || ".
    static QString DragPayload(const QList<QTreeWidgetItem *> &rows);
    /// Whether a move from the press position to pos starts a drag.
    static bool IsDragDistance(const QPoint &press, const QPoint &pos, int startDragDistance);

    /// The directory user whose call icon is under the mouse, or none.
    static User *m_pMouseOverUser;
    /// Where the attended-transfer icon was last drawn on the selected row.
    static QRect m_SupervisedTransferIconRect;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

public slots:
    /// The drop handling, run 100 ms after a drop.
    void OnDropTimer();
    void OnResetPhoneIconTimeout();

private:
    void Hover(const QPoint &pos);
    void StartDrag();

    Type m_type = Users;
    QPoint m_mouseClickPosition;
    QTimer m_resetTimer;
};
